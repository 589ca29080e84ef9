/*
 * Checks the tracker's song model and its stored forms: how notes display, what a new song holds,
 * pattern lookup and undo, the layout of the BSON document, and the loading of damaged or
 * oversized input. Stored songs are tested in two ways: by a round trip through Save and Load, and
 * by BSON built by hand, gzipped and given to LoadBuffer, which can hold values the song writer
 * would not produce. The expected instruments of a new song come from the embedded template files,
 * so a change there shows up here.
 */
#include "patterndeck/tracker/song.h"

#include <gtest/gtest.h>

#include "filerecord/bson.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "utils/gzip.h"

namespace gq::patterndeck::tracker {
namespace {

namespace bson = filerecord::bson;

// Provides the user file area that Save and Load work on. Songs made by NewOne within one test
// share the same mock driver, and each starts at tempo 120.
class Songs : public files::testsupport::UserAreaTest {
 protected:
  std::shared_ptr<mock::MockDriver> drv = mock::NewMockDriver(0xC400);
  std::shared_ptr<TSong> NewOne() { return NewSong(120, drv); }
};

// Instrument and volume show as two uppercase hex digits, so 0x1a gives "1A"; a command shows its
// letter in uppercase and its value in lowercase hex, so 'b' with 0x1F gives "B1f". The "X" note
// hides its octave and instrument but not its volume. A note without an octave shows as "---", and
// a command without a value as 00.
TEST(Notes, DisplayForms) {
  struct Case {
    const char* note;
    std::optional<uint8_t> oct, inst, vol, cmd, val;
    const char *sn, *si, *sv, *sc;
  } cases[] = {
      {"C", 4, 0, 15, std::nullopt, std::nullopt, "C-4", "00", "0F", "..."},
      {"D#", 2, 0x1a, std::nullopt, 'b', 0x1F, "D#2", "1A", "--", "B1f"},
      {"X", 1, 3, 2, 'f', 10, "xxx", "..", "02", "F0a"},
      {"E", std::nullopt, std::nullopt, std::nullopt, 'c', std::nullopt, "---", "..", "--", "C00"},
  };
  for (const auto& c : cases) {
    TNote n;
    n.Note = c.note;
    n.Octave = c.oct;
    n.Instrument = c.inst;
    n.Volume = c.vol;
    n.Command = c.cmd;
    n.CommandValue = c.val;
    EXPECT_EQ(n.StringNote(), c.sn) << c.note;
    EXPECT_EQ(n.StringInstrument(), c.si) << c.note;
    EXPECT_EQ(n.StringVolume(), c.sv) << c.note;
    EXPECT_EQ(n.StringCommand(), c.sc) << c.note;
  }
  NotePtr none;
  EXPECT_TRUE(IsEmpty(none));
  SetCommandValue(none, 3);
  EXPECT_TRUE(IsEmpty(none));  // a value alone does not count
  SetCommand(none, 'c');
  EXPECT_FALSE(IsEmpty(none));
  // Row 3 holds a volume without a note, so the search from row 0 passes it and stops at 5. The
  // search starts after the given row, hence -1 from row 5 itself.
  TTrack t;
  SetNote(t.Notes[5], "C");
  SetVolume(t.Notes[3], 4);
  EXPECT_EQ(t.NextNote(0), 5);
  EXPECT_EQ(t.NextNote(5), -1);
}

TEST_F(Songs, NewSongDefaults) {
  auto s = NewOne();
  EXPECT_EQ(s->Name, "untitled");
  EXPECT_EQ(s->Tempo, 120);
  EXPECT_EQ(s->PatternList[0], 0);
  // -1 marks an unused entry; a new song plays pattern 0 alone.
  for (int i = 1; i < MaxSongPatternList; ++i) ASSERT_EQ(s->PatternList[i], -1) << i;
  for (const auto& p : s->Patterns) {
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Speed, 120);
  }
  // The order is that of the sorted template file names, not of these display names, since
  // LoadDefaultInstruments gives out slots by file name.
  const char* names[] = {"piano",     "organ",   "flute",       "guitar", "bell", "toy piano",
                         "xylophone", "celesta", "bass drum",   "snare",  "hat",  "crash",
                         "static",    "wubwub",  "ocean waves", "swell"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s->Instruments[i]->Name, names[i]) << i;
  // The values run in the order tone, noise, noise period, envelope, coarse, fine, shape,
  // amplitude.
  EXPECT_EQ(s->Instruments[1]->Voice, (TVoiceConfig{true, false, 31, false, 0, 0, 0, 13}));
  EXPECT_EQ(s->Instruments[13]->Voice, (TVoiceConfig{true, false, 31, true, 5, 0, 14, 15}));
  EXPECT_EQ(s->Instruments[8]->Voice, (TVoiceConfig{false, true, 31, true, 3, 0, 0, 15}));
  // Slots past the sixteen template files hold the same plain voice.
  for (int i = 16; i < 256; ++i) {
    ASSERT_EQ(s->Instruments[i]->Name, "beep") << i;
    EXPECT_EQ(s->Instruments[i]->Voice, (TVoiceConfig{true, false, 0, false, 2, 255, 0, 15}));
  }
  EXPECT_EQ(s->GetPlayMode(), PMBoundPattern);
}

TEST_F(Songs, CurrentPatternIsNoneForBadEntries) {
  auto s = NewOne();
  s->PatternPos = 7;
  EXPECT_EQ(s->CurrentPatternPos(), std::make_pair(s->Patterns[0].get(), 7));
  // 256 is the first number past the last pattern. A bad entry must give the pair of null and -1,
  // not the stored position 7.
  for (int entry : {256, -1, 1000}) {
    s->PatternList[0] = entry;
    EXPECT_EQ(s->CurrentPatternPos(), std::make_pair(static_cast<TPattern*>(nullptr), -1)) << entry;
  }
  // A valid number can still point at an absent pattern.
  s->PatternList[0] = 3;
  s->Patterns[3].reset();
  EXPECT_EQ(s->CurrentPattern(), nullptr);
  // -1 and 1024 lie just outside the list of 1024 entries, so the index has to be checked before
  // the list is read.
  for (int index : {-1, 1024, 5000}) {
    s->PatternListIndex = index;
    EXPECT_EQ(s->CurrentPattern(), nullptr) << index;
  }
}

TEST_F(Songs, UndoSwapsSoASecondUndoRedoes) {
  auto s = NewOne();
  SetNote(s->Patterns[0]->Tracks[0]->Notes[0], "C");
  s->RememberPattern();
  s->Patterns[0]->Clear();
  // Undo exchanges the remembered pattern with the current one: the first call brings the note
  // back, the second brings back the cleared pattern.
  s->UndoPattern();
  EXPECT_TRUE(s->Patterns[0]->Tracks[0]->Notes[0]);
  s->UndoPattern();
  EXPECT_FALSE(s->Patterns[0]->Tracks[0]->Notes[0]);
  s->PatternList[0] = -1;
  s->RememberPattern();  // no current pattern number: nothing
  s->UndoPattern();
}

TEST_F(Songs, FileHoldsFixedListsWholeAndLeavesEmptyValuesOut) {
  auto s = NewOne();
  const std::string doc = SongBSON(*s);
  // Looked up by key, so the order of the top-level fields is not part of this test.
  std::map<std::string, bson::Element> top;
  for (const auto& e : bson::Read(doc)) top.emplace(std::string(e.Key), e);
  EXPECT_FALSE(top.count("l"));
  EXPECT_FALSE(top.count("m"));
  EXPECT_EQ(top.at("T").Kind, bson::kInt32);
  EXPECT_EQ(bson::Read(top.at("P").Value).size(), 256u);
  EXPECT_EQ(bson::Read(top.at("p").Value).size(), 1024u);
  EXPECT_EQ(bson::Read(top.at("i").Value).size(), 256u);
  auto d = bson::Read(top.at("D").Value);
  ASSERT_EQ(d.size(), 6u);
  for (const auto& e : d) EXPECT_EQ(e.AsBool(), false);
  // Inside a pattern: speed, six tracks of 64 rows, absent rows as null.
  auto p0 = bson::Read(bson::Read(top.at("P").Value)[0].Value);
  // Speed is 120 and therefore written, which makes it element 0 and the track list element 1.
  // With speed 0 the list would move to element 0.
  ASSERT_EQ(p0.size(), 2u);
  auto tracks = bson::Read(p0[1].Value);
  ASSERT_EQ(tracks.size(), 6u);
  auto rows = bson::Read(bson::Read(tracks[0].Value)[0].Value);
  ASSERT_EQ(rows.size(), 64u);
  EXPECT_EQ(rows[0].Kind, bson::kNull);
}

TEST_F(Songs, SaveAndLoadRoundTripTheStoredFields) {
  auto s = NewOne();
  s->Name = "tune";
  s->Tempo = 99;
  SetNote(s->Patterns[2]->Tracks[4]->Notes[63], "G#");
  SetOctave(s->Patterns[2]->Tracks[4]->Notes[63], 0);  // a set zero is stored
  SetCommand(s->Patterns[2]->Tracks[4]->Notes[63], 'j');
  s->PatternList[1] = 2;
  s->TrackDisabled[3] = true;
  s->Instruments[200].reset();
  s->Instruments[7]->Voice.Amplitude = 0;  // reads back as 15
  s->PatternListIndex = 1;
  s->PatternPos = 5;
  ASSERT_TRUE(s->Save("/tune.sng"));
  auto t = NewOne();
  ASSERT_TRUE(t->Load("/tune.sng"));
  EXPECT_EQ(t->Name, "tune");
  EXPECT_EQ(t->Tempo, 99);
  const auto& n = t->Patterns[2]->Tracks[4]->Notes[63];
  ASSERT_TRUE(n);
  EXPECT_EQ(n->StringNote(), "G#0");
  EXPECT_EQ(n->Command, 'j');
  EXPECT_EQ(t->PatternList, s->PatternList);
  EXPECT_EQ(t->TrackDisabled, s->TrackDisabled);
  EXPECT_FALSE(t->Instruments[200]);
  EXPECT_EQ(t->Instruments[7]->Voice.Amplitude, 15);
  EXPECT_EQ(t->Instruments[5]->Name, "toy piano");
  // The file holds 1 and 5, but a loaded song starts at the beginning.
  EXPECT_EQ(t->PatternListIndex, 0);
  EXPECT_EQ(t->PatternPos, 0);
  // Apart from the position and the amplitude fix-up, the documents are the same byte for byte.
  s->PatternListIndex = 0;
  s->PatternPos = 0;
  s->Instruments[7]->Voice.Amplitude = 15;
  EXPECT_EQ(SongBSON(*t), SongBSON(*s));
  t->Stop();
}

// A song file made by hand from a document.
std::string Packed(bson::Writer& w) { return utils::GZIPBytes(w.Finish()); }

TEST_F(Songs, AFailedLoadLeavesTheSongAsItWas) {
  auto s = NewOne();
  s->Name = "keep";
  SetNote(s->Patterns[0]->Tracks[0]->Notes[0], "C");
  bson::Writer big;
  // The document is built from the inside out, since a Writer needs the finished bytes of a child:
  // note, rows, track, tracks, pattern, patterns. The bad octave sits at the deepest level, so its
  // error has to travel through each reader.
  bson::Writer note;
  note.Int("O", 300);
  bson::Writer rows;
  rows.Document("0", note.Finish());
  bson::Writer track;
  track.Array("N", rows.Finish());
  bson::Writer tracks;
  tracks.Document("0", track.Finish());
  bson::Writer pat;
  pat.Array("T", tracks.Finish());
  bson::Writer pats;
  pats.Document("0", pat.Finish());
  big.Array("P", pats.Finish());
  // The cases fail at successive stages: unpacking, the outer frame, the closing zero of a
  // five-byte document, and a field's range.
  const std::string cases[] = {
      "plain text, not gzip", utils::GZIPBytes("not a document"),
      utils::GZIPBytes(std::string("\x05\x00\x00\x00\x01", 5)),
      Packed(big),  // an octave beyond a byte
  };
  for (const auto& bytes : cases) {
    EXPECT_FALSE(s->LoadBuffer(bytes, false));
    EXPECT_EQ(s->Name, "keep");
    EXPECT_TRUE(s->Patterns[0]->Tracks[0]->Notes[0]);
  }
  EXPECT_FALSE(s->Load("/missing.sng"));
  EXPECT_EQ(s->Name, "keep");
  s->Stop();
}

// DecodeSong accepts 300 or -5 as a tempo; after LoadBuffer it lies between 1 and 255. A missing
// tempo also ends up as 1.
TEST_F(Songs, HandMadeFilesAreCutToTheFixedSizesAndTempoClamped) {
  struct Case {
    std::optional<int64_t> tempo;
    int want;
  } cases[] = {{std::nullopt, 1}, {0, 1}, {-5, 1}, {300, 255}, {77, 77}};
  for (const auto& c : cases) {
    bson::Writer w;
    if (c.tempo) w.Int("T", *c.tempo);
    bson::Writer list;
    // 1100 entries exceed the 1024 slots. Entry 1023 is the last one kept and holds 1023 % 7 = 1.
    for (int i = 0; i < 1100; ++i) list.Int(std::to_string(i), i % 7);
    w.Array("p", list.Finish());
    bson::Writer d;
    for (int i = 0; i < 9; ++i) d.Bool(std::to_string(i), true);
    w.Array("D", d.Finish());
    auto s = NewOne();
    ASSERT_TRUE(s->LoadBuffer(Packed(w), false));
    EXPECT_EQ(s->Tempo, c.want);
    EXPECT_EQ(s->PatternList[1023], 1023 % 7);
    // The name is empty, not "untitled": fields absent from the file do not keep those of the song
    // that was there.
    EXPECT_EQ(s->Name, "");
    EXPECT_EQ(s->CurrentPattern(), nullptr);  // no patterns in the file
    EXPECT_EQ(s->TrackDisabled[5], true);
  }
}

TEST_F(Songs, InstrumentFiles) {
  TInstrument i;
  i.Name = "lead";
  i.Voice = {true, true, 3, false, 0, 9, 0, 12};
  ASSERT_TRUE(i.Save("/lead.snd"));
  auto text = files::ReadBytesViaProvider("/", "lead.snd");
  ASSERT_TRUE(text);
  // Compared as exact text, so key order counts too. The false envelope flag and the zero coarse
  // and shape values must not appear.
  EXPECT_EQ(
      text->Content,
      R"({"instrumentName":"lead","Oscillators":{"useTone":true,"useNoise":true,"noiseFreq":3,"envFine":9,"amp":12}})");
  TInstrument back;
  ASSERT_TRUE(back.Load("/lead.snd"));
  EXPECT_EQ(back, i);
  Put("noamp.snd", R"({"instrumentName":"x","Oscillators":{"useTone":true}})");
  Put("zero.snd", R"({"Oscillators":{"amp":0}})");
  // One file omits the amplitude and the other stores 0; both must load as 15.
  for (const char* f : {"/noamp.snd", "/zero.snd"}) {
    TInstrument t;
    ASSERT_TRUE(t.Load(f));
    EXPECT_EQ(t.Voice.Amplitude, 15) << f;
  }
  // A file that cannot be read must leave the instrument equal to its earlier value.
  TInstrument kept = i;
  EXPECT_FALSE(kept.Load("/nothing.snd"));
  EXPECT_EQ(kept, i);
  Put("bad.snd", "{not json");
  EXPECT_FALSE(kept.Load("/bad.snd"));
}

}  // namespace
}  // namespace gq::patterndeck::tracker
