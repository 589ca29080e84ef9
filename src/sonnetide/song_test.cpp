/*
 * Checks loading, note parsing and playback of text songs against a clock that the tests move by
 * hand. Each test loads a short song from a string, pulls samples to make lines fall due, then
 * reads the song's counters and the oscillator of its first voice. As time stands still between
 * steps, the number of lines played is exact and does not depend on the speed of the machine.
 */
#include "sonnetide/song.h"

#include <gtest/gtest.h>

#include <sstream>

namespace gq::sonnetide {
namespace {

// The clock given to each song reads now_ through this fixture, so a song must not outlive its
// test, and all songs of one test share the same time.
class SongTest : public ::testing::Test {
 protected:
  std::shared_ptr<Song> Make() {
    auto s = NewSong("", [this] { return now_; });
    EXPECT_TRUE(s.has_value());
    return *s;
  }
  // Advances the clock by one line and pulls one sample.
  void NextLine(Song& s) {
    // A step of exactly one line length is enough, because a line is due once the clock equals its
    // due time. It holds only if the previous line was played at the current time.
    now_ += s.GetSpeed();
    s.PullSampleStereo();
  }
  // Any start value works, since a song takes its first due time from the clock when it is
  // created.
  int64_t now_ = 1000;
};

const char* kBasic =
    "INSTRUMENT lead WAVE=SQUARE:VOLUME=0.5\n"
    "TRACK t1 INSTRUMENT=lead LENGTH=2\n"
    "C4\n"
    "E4 V80\n"
    "PATTERN p1 t1\n"
    "SONG p1\n";

// Follows one song from its first line to silence: two lines with notes, 62 without, then the end
// of the order.
TEST_F(SongTest, PlaysItsLinesAndStopsAfterTheOrder) {
  auto s = Make();
  ASSERT_TRUE(s->LoadString(kBasic));
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(s->GetPatternIndex(), 0);
  EXPECT_EQ(s->GetCurrentSongPattern()->Name, "p1");
  EXPECT_EQ(s->GetVoice(0)->Label(), "voice0");
  EXPECT_EQ(s->GetVoice(7)->sampleRate, 44100);
  s->PullSampleStereo();  // line 0 is due at once
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetOSC(0)->Frequency, 261.6);
  EXPECT_EQ(s->GetVoice(0)->GetOSC(0)->GetWaveform(), SQUARE);
  // The clock has not moved, so this pull only mixes, and the note index stays at 1.
  s->PullSampleStereo();  // not due yet
  EXPECT_EQ(s->GetNoteIndex(), 1);
  NextLine(*s);
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetOSC(0)->Frequency, 329.6);
  // V80 is hex for 128.
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetVolume(), 128.0 / 255);
  for (int i = 2; i < 64; ++i) NextLine(*s);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetOSC(0)->Frequency, 329.6);  // 62 lines without notes
  // The 65th line finds the pattern used up and no further entry in the order, and the song does
  // not loop.
  NextLine(*s);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->PullSampleMono(), 0.0f);
  EXPECT_EQ(s->PullSampleStereo(), (std::array<float, 2>{0, 0}));
}

TEST_F(SongTest, LoadErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The song x in the fifth case is never reached, because the second TRACK line already reports
  // the first track's length. In the sixth, track b has no LENGTH and is held to the 1 given for
  // track a.
  const std::vector<Case> cases = {
      {"TRACK t1 LENGTH=3\nC4\nE4\nPATTERN p1 t1\nSONG p1\n",
       "Invalid tracklength for t1 expected 3 got 2"},
      {"TRACK t1 LENGTH=1\nC4\nPATTERN p1 t2\nSONG p1\n", "Trackname t2 does not exist..."},
      {"TRACK t1 LENGTH=1\nC4\nPATTERN p1 t1\nSONG p1 p9\n",
       "Error: Song specifies a pattern p9 that does not exist!"},
      {"TRACK t1 LENGTH=1\nC4\nPATTERN p1 t1\n", "Missing SONG directive?"},
      {"TRACK a LENGTH=16\nC4\nTRACK b\nC4\nSONG x\n",
       "Invalid tracklength for a expected 16 got 1"},
      {"TRACK a LENGTH=1\nC4\nTRACK b\nC4\nC4\nSPEED 5\n",
       "Invalid tracklength for b expected 1 got 2"},
      {"", "Missing SONG directive?"},
  };
  for (const Case& c : cases) {
    auto s = Make();
    auto st = s->LoadString(c.text);
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().Message, c.error) << c.text;
  }
  auto s = Make();
  ASSERT_FALSE(s->LoadString("TRACK t1 LENGTH=1\nC4\nPATTERN p1 t1\nSONG p1 p9\n"));
  // The order is stored before its names are checked, so the failed load leaves it readable.
  EXPECT_EQ(s->GetOrder(), (std::vector<std::string>{"p1", "p9"}));
  EXPECT_FALSE(NewSong("/no/such/file.song").has_value());
}

// The track names its instrument by number, and its notes then switch by number, by a name in the
// wrong case and by a given alias.
TEST_F(SongTest, InstrumentsAliasesAndSwitches) {
  auto s = Make();
  ASSERT_TRUE(
      s->LoadString("INSTRUMENT one WAVE=SQUARE\n"
                    "INSTRUMENT two WAVE=NOISE\n"
                    "INSTRUMENT bass:BassGuitar WAVE=TRISAW\n"
                    "INSTRUMENT PIANO WAVE=PULSE\n"
                    "TRACK lead INSTRUMENT=01 LENGTH=4\n"
                    "C4\n"
                    "D4 I02\n"
                    "E4 IPIANO\n"
                    "F4 Ibass\n"
                    "PATTERN p lead\n"
                    "SONG p\n"));
  EXPECT_EQ(s->GetAliases()->at("01"), "one");
  EXPECT_EQ(s->GetAliases()->at("02"), "two");
  EXPECT_EQ(s->GetAliases()->at("bass"), "BassGuitar");
  // The third instrument has an alias of its own but still counts, so the fourth gets 04 and there
  // is no 03.
  EXPECT_EQ(s->GetAliases()->at("04"), "PIANO");
  EXPECT_EQ(s->GetTracks().at("lead")->Instrument, "one");
  Oscillator* o = s->GetVoice(0)->GetOSC(0);
  s->PullSampleMono();
  EXPECT_EQ(o->GetWaveform(), SQUARE);
  NextLine(*s);
  EXPECT_EQ(o->GetWaveform(), NOISE);
  NextLine(*s);
  EXPECT_EQ(o->GetWaveform(), NOISE);  // "piano" in lower case finds no PIANO: kept
  NextLine(*s);
  EXPECT_EQ(o->GetWaveform(), TRISAW);
  // A switch made by a note is written back to the track and holds the full name, not the alias.
  EXPECT_EQ(s->GetTracks().at("lead")->Instrument, "BassGuitar");

  auto t = Make();
  ASSERT_TRUE(
      t->LoadString("INSTRUMENT lead WAVE=SQUARE\nTRACK lead INSTRUMENT=lead "
                    "LENGTH=4\nC4\nC4\nC4\nC4\nPATTERN p lead\nSONG p\n"));
  EXPECT_EQ(t->GetTracks().at("lead")->Instrument, "lead");
  // An alias counts modulo 256 in two hex digits: the tenth instrument is '0a'.
  std::string many;
  for (int i = 1; i <= 10; ++i) many += "INSTRUMENT i" + std::to_string(i) + " WAVE=SINE\n";
  auto u = Make();
  // The load fails for want of a SONG line, yet the instruments read before that remain and can be
  // inspected.
  ASSERT_FALSE(u->LoadString(many));
  EXPECT_EQ(u->GetAliases()->at("0a"), "i10");
}

TEST_F(SongTest, NoteLines) {
  struct Case {
    const char* text;
    std::string note;
    int64_t octave;
    double volume;
    double pan;
    std::string inst;
  };
  // Covers the edges of the parser: unknown names become rests, "C#" loses its last character as
  // if it were an octave, V and P need two digits to count, and bad hex digits add up to -17.
  const std::vector<Case> cases = {
      {"Db4", "", 0, -1, 0, ""},
      {"C#4", "C#", 4, -1, 0, ""},
      {"c#4 v00 pff", "C#", 4, 0, (255 - 128) / 255.0, ""},
      {"C", "", 0, -1, 0, ""},
      {"C#", "C", 0, -1, 0, ""},
      {"-- VFF P00 IDrum", "", 0, 1, -128 / 255.0, "drum"},
      {"A4 V P8", "A", 4, -1, 0, ""},
      {"H4", "", 0, -1, 0, ""},
      {"G9", "G", 9, -1, 0, ""},
      {"E4 VZZ", "E", 4, -17 / 255.0, 0, ""},
  };
  for (const Case& c : cases) {
    const Note n = NewNote(c.text);
    EXPECT_EQ(n.Note, c.note) << c.text;
    // The octave is compared only when there is a note, as a rest has no use for it.
    if (!c.note.empty()) EXPECT_EQ(n.Octave, c.octave) << c.text;
    EXPECT_DOUBLE_EQ(n.Volume, c.volume) << c.text;
    EXPECT_DOUBLE_EQ(n.Panning, c.pan) << c.text;
    EXPECT_EQ(n.Inst, c.inst) << c.text;
  }
}

// Two notes fill a pattern of 64 lines by alternating, even lines C4 and odd lines G4. Looping the
// track does not loop the song, which still stops after the pattern.
TEST_F(SongTest, LoopingTrackRepeatsWithinThePattern) {
  auto s = Make();
  ASSERT_TRUE(s->LoadString("TRACK t LENGTH=2 LOOP=1\nC4\nG4\nPATTERN p t\nSONG p\n"));
  s->PullSampleMono();
  std::vector<double> f;
  f.push_back(s->GetVoice(0)->GetOSC(0)->Frequency);
  for (int i = 1; i < 64; ++i) {
    NextLine(*s);
    f.push_back(s->GetVoice(0)->GetOSC(0)->Frequency);
  }
  for (size_t i = 0; i < f.size(); ++i) EXPECT_DOUBLE_EQ(f[i], i % 2 == 0 ? 261.6 : 392.0) << i;
  NextLine(*s);
  EXPECT_FALSE(s->IsPlaying());
  s->Looping = true;
  s->Start();
  // Seventy lines go past the 64 of the pattern, so the song must have wrapped round to the first
  // entry of its order to be still playing.
  for (int i = 0; i < 70; ++i) NextLine(*s);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(s->GetPatternIndex(), 0);
}

// Also shows that speed reads the same in decimal and hex, and that an INSTRUMENT line does not
// end the track around it.
TEST_F(SongTest, SpeedAndInstrumentLinesBetweenNotes) {
  auto a = Make();
  ASSERT_TRUE(a->LoadString("SPEED 125\nTRACK t LENGTH=1\nC4\nPATTERN p t\nSONG p\n"));
  auto b = Make();
  ASSERT_TRUE(b->LoadString("SPEED 0x7D\nTRACK t LENGTH=1\nC4\nPATTERN p t\nSONG p\n"));
  EXPECT_EQ(a->GetSpeed(), 125);
  EXPECT_EQ(b->GetSpeed(), 125);
  // 8 lines a second: after one second of pulls, 8 lines played.
  a->PullSampleMono();
  for (int ms = 1; ms <= 1000; ++ms) {
    now_ += 1;
    a->PullSampleMono();
  }
  EXPECT_EQ(a->GetNoteIndex(), 9);

  auto c = Make();
  ASSERT_TRUE(
      c->LoadString("TRACK t LENGTH=3\nC4\nINSTRUMENT x WAVE=NOISE\nD4\nE4\nPATTERN p "
                    "t\nPATTERNLENGTH 8\nSONG p p\n"));
  EXPECT_EQ(c->GetTracks().at("t")->NoteCount, 3);
  EXPECT_EQ(c->GetPatternLength(), 8);
  EXPECT_EQ(c->GetOrder(), (std::vector<std::string>{"p", "p"}));
  auto d = Make();
  // Patterns without tracks are valid and can be named in the order.
  ASSERT_TRUE(d->LoadString("PATTERN a\nPATTERN b\nSONG a a\nSONG b\n"));
  EXPECT_EQ(d->GetOrder(), std::vector<std::string>{"b"});  // the second SONG replaces the first
}

// A rest carries the default panning of 0, which is applied, and a volume of -1, which leaves the
// voice's volume as it was.
TEST_F(SongTest, RestsRecentreThePanOnly) {
  auto s = Make();
  ASSERT_TRUE(s->LoadString("TRACK t LENGTH=2\nC4 PFF V40\n--\nPATTERN p t\nSONG p\n"));
  s->PullSampleMono();
  // PFF is (255 - 128) / 255.
  EXPECT_NEAR(s->GetVoice(0)->GetPan(), 127.0 / 255, 1e-12);
  NextLine(*s);
  EXPECT_EQ(s->GetVoice(0)->GetPan(), 0.0);
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetOSC(0)->Frequency, 261.6);
  EXPECT_DOUBLE_EQ(s->GetVoice(0)->GetVolume(), 64.0 / 255);
}

TEST_F(SongTest, LeftOpenCasesDoNothingHarmful) {
  // Nine tracks in a pattern: the ninth has no voice and is not played.
  std::string text;
  std::string names;
  for (int i = 0; i < 9; ++i) {
    text += "TRACK t" + std::to_string(i) + " LENGTH=1\nC4\n";
    names += " t" + std::to_string(i);
  }
  // The pattern lists ten tracks in all, so both the ninth and the empty looping one lie beyond
  // the eight voices.
  text += "TRACK empty LENGTH=0 LOOP=1\nPATTERN p" + names + " empty\nSONG p\n";
  auto s = Make();
  ASSERT_TRUE(s->LoadString(text));
  for (int i = 0; i < 10; ++i) NextLine(*s);
  // A looping track without notes is silent.
  auto e = Make();
  ASSERT_TRUE(e->LoadString("TRACK empty LENGTH=0 LOOP=1\nPATTERN p empty\nSONG p\n"));
  for (int i = 0; i < 5; ++i) NextLine(*e);
  // The voice was never given a note, so its oscillator still has the frequency it was created
  // with.
  EXPECT_EQ(e->GetVoice(0)->GetOSC(0)->Frequency, 440);
  // Controls on a song without an order change nothing.
  auto n = Make();
  n->Start();
  n->Stop();
  n->Play();
  EXPECT_EQ(n->GetCurrentSongPattern(), nullptr);
  for (int i = 0; i < 3; ++i) NextLine(*n);
  // Without a current pattern PlayLine returns before it touches any counter, so the index keeps
  // its initial -1.
  EXPECT_EQ(n->GetPatternIndex(), -1);
  // An order naming a pattern that is gone stops the song when it is reached.
  auto g = Make();
  ASSERT_TRUE(g->LoadString("TRACK t LENGTH=1\nC4\nPATTERN p t\nPATTERNLENGTH 1\nSONG p\n"));
  // With one line per pattern, the first step plays p and the second reaches the missing name and
  // stops; the other two pulls find the song already stopped.
  g->SetOrder({"p", "gone"});
  for (int i = 0; i < 4; ++i) NextLine(*g);
  EXPECT_FALSE(g->IsPlaying());
  std::istringstream in(kBasic);
  auto r = Make();
  EXPECT_TRUE(r->LoadReader(in));
}

}  // namespace
}  // namespace gq::sonnetide
