/*
 * Drives the tracker without a user: keys go straight into HandleKey or wait in the global key
 * buffer, and the outcome is read from the text screen, the song and the deck's fields. The
 * fixture makes both sleepers return at once and supplies a fake slot and a user file area.
 * Prompts and Run block the calling thread, so their keys must be queued before the call. The slot
 * flags are global too; a test that raises one lowers it again or leaves that to TearDown.
 */
#include "patterndeck/pattern_deck.h"

#include <gtest/gtest.h>

#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/key_codes.h"
#include "files/testing/testutil.h"

namespace gq::patterndeck {
namespace {

using tracker::PMBoundPattern;

// Stands in for the slot's interpreter: tests set the directory that file names are resolved
// against and count how often the music is stopped.
class Slot : public apple2helpers::testsupport::FakeInterpreter {
 public:
  std::string GetWorkDir() override { return WorkDir; }
  void StopMusic() override { ++Stops; }
  std::string WorkDir;
  int Stops = 0;
};

class Deck : public apple2helpers::testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    slot = std::make_shared<Slot>();
    ConsoleTest::SetUp();
    area.SetUp();
    settings::SlotRestart = false;
    settings::SlotMenu = false;
    settings::SlotInterrupt = false;
    ins = std::static_pointer_cast<Slot>(slot);
    deck = NewPatternDeck(ins.get(), nullptr);
    deck->Sleep = [](std::chrono::milliseconds) {};
    deck->Song->SetSleeper([](std::chrono::nanoseconds) {});
    apple2helpers::TEXTMAX(*slot);
  }
  void TearDown() override {
    deck->Song->Stop();
    deck.reset();
    settings::SlotRestart = false;
    area.TearDown();
    ConsoleTest::TearDown();
  }
  void Keys(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) settings::KeyBuffer.Push(c);
  }
  void Type(const std::string& s) {
    for (char c : s) settings::KeyBuffer.Push(static_cast<unsigned char>(c));
  }
  types::PackedChar At(int x, int y) { return types::decodePackedCharLegacy(Cell(x, y)); }
  // Looks in pattern 0 only. Null stands both for a missing track and for a row without a note, so
  // tests use it to ask whether anything was written.
  tracker::TNote* NoteAt(int track, int row) {
    auto& t = deck->Song->Patterns[0]->Tracks[track];
    return t ? t->Notes[row].get() : nullptr;
  }
  void Draw() {
    deck->refresh = true;
    deck->FullRefresh();
  }

  // A test fixture used as a plain member: TestBody is pure virtual and needs a body here, and the
  // using lines make the inherited functions callable from Deck.
  struct Area : files::testsupport::UserAreaTest {
    void TestBody() override {}
    using UserAreaTest::Put;
    using UserAreaTest::SetUp;
    using UserAreaTest::TearDown;
  } area;
  std::shared_ptr<Slot> ins;
  std::shared_ptr<PatternDeck> deck;
};

TEST_F(Deck, PanesAtTheirPlaces) {
  deck->ctx = ctxTrackEdit;
  Draw();
  // Row takes the line first and then the column, At the column first. Numbers on the screen are
  // hexadecimal: volume 80 is the default 128, tempo 78 is 120.
  EXPECT_EQ(Row(47, 11), "Ctrl+Shift+H for help");
  EXPECT_EQ(Row(1, 11).substr(0, 3), "###");
  EXPECT_EQ(Row(6, 10).substr(0, 16), " Pattern    : 00");
  EXPECT_EQ(Row(7, 10).substr(0, 16), " Pattern Pos: 00");
  EXPECT_EQ(Row(8, 10).substr(0, 16), " Volume     : 80");
  EXPECT_EQ(Row(11, 10).substr(0, 16), " Tempo      : 78");
  EXPECT_EQ(Row(7, 50), " Name        : piano");
  EXPECT_EQ(Row(9, 50), " Tone On     : true");
  EXPECT_EQ(Row(13, 50), " Env Coarse. : 10");
  EXPECT_EQ(Row(17, 11), "Song: untitled");
  EXPECT_EQ(Row(18, 11).substr(0, 6), "00----");
  // The centre row is row 00 of the pattern, drawn double height at y 32.
  EXPECT_EQ(Row(32, 18).substr(0, 12), "00---..--...");
  EXPECT_EQ(At(18, 32).Height, 2);
  EXPECT_EQ(Row(34, 18).substr(0, 2), "01");
  EXPECT_EQ(At(20, 34).Shade, 0u);
  EXPECT_EQ(At(20, 37).Shade, 1u);  // row 04 starts a beat
  // Above row 00: no row numbers, blank cells of shade 6.
  EXPECT_EQ(Row(20, 18), "");
  EXPECT_EQ(At(25, 20).Shade, 6u);
  EXPECT_EQ(At(30, 34).BG, 6u);  // odd track
  EXPECT_EQ(At(20, 34).BG, 2u);
  // The loop draws the pane that owns the keyboard last; its cursor stays.
  deck->running = true;
  deck->refresh = true;
  deck->cTrack = 1;
  deck->cTrackSub = 3;
  ASSERT_TRUE(deck->Pass());
  // The pattern's left edge 20, plus 10 for track 1, plus subcolumn 3 gives 33, the first
  // instrument digit.
  EXPECT_EQ(Screen().CX.load(), 33);
  EXPECT_EQ(Screen().CY.load(), 32);
}

TEST_F(Deck, NoCurrentPatternShowsInvalidCellsAndMinusOne) {
  deck->Song->PatternList[0] = -1;
  Draw();
  EXPECT_EQ(Row(6, 10).substr(0, 17), " Pattern    : -01");
  EXPECT_EQ(Row(7, 10).substr(0, 17), " Pattern Pos: -01");
  EXPECT_EQ(At(20, 25).BG, 8u);
  EXPECT_EQ(At(30, 25).BG, 9u);
  EXPECT_EQ(Row(32, 18), "");
  // Position -1 puts row 00 directly under the centre, at 34, and so row 12, shown as 0c, at 46.
  EXPECT_EQ(Row(34, 18).substr(0, 2), "00");
  EXPECT_EQ(Row(46, 18).substr(0, 2), "0c");
}

TEST_F(Deck, SongPaneScrollsThirtyNineSlots) {
  deck->Song->PatternListIndex = 39;
  deck->Song->PatternList[39] = 0x2a;
  Draw();
  // The pane is 78 wide and a slot takes two columns, so slots 0 to 38 fit. Slot 39 needs a scroll
  // of one and is drawn at (39 - 1) * 2 = 76.
  EXPECT_EQ(deck->slXOffset, 1);
  EXPECT_EQ(Row(18, 11 + 76, "TEXT").substr(0, 2), "2a");
  deck->Song->PatternListIndex = 0;
  Draw();
  EXPECT_EQ(deck->slXOffset, 0);
}

TEST_F(Deck, HighContrastRepaintsWithTheOtherColours) {
  settings::HighContrastUI = true;
  deck->CheckPalette();
  EXPECT_EQ(deck->BG, 15);
  EXPECT_EQ(deck->TrackBGAlt, 15);
  EXPECT_EQ(At(11, 47).BG, 15u);
  // The setting outlives the deck, so it is put back before the test ends; the second call also
  // checks the change in the other direction.
  settings::HighContrastUI = false;
  deck->CheckPalette();
  EXPECT_EQ(deck->BG, 5);
}

TEST_F(Deck, NoteKeysWriteSoundAndAdvance) {
  EXPECT_EQ(getNoteKeys().size(), 38u);
  deck->HandleKey('z');
  ASSERT_TRUE(NoteAt(0, 0));
  EXPECT_EQ(NoteAt(0, 0)->StringNote(), "C-4");
  EXPECT_EQ(NoteAt(0, 0)->GetVolume(), 15);
  EXPECT_EQ(deck->Song->PatternPos, 1);
  EXPECT_EQ(deck->cTrackSub, 0);
  // C4 has period 1,020,484 / (16 * 261.626), rounded to 244, which fits in the fine register
  // alone.
  EXPECT_EQ(deck->Drv->Reg(0, 0), 244);  // sounded on the tracker's card
  deck->HandleKey('I');                  // upper case folds: C two octaves up
  EXPECT_EQ(NoteAt(0, 1)->StringNote(), "C-6");
  // Read-only: sounds, writes nothing, does not move.
  deck->HandleKey('\\');
  deck->HandleKey('x');
  EXPECT_FALSE(NoteAt(0, 2));
  EXPECT_EQ(deck->Song->PatternPos, 2);
  deck->HandleKey('\\');
  // A muted track is read-only too.
  deck->HandleKey(kTrackSwitch0 + 0);
  deck->HandleKey('x');
  EXPECT_FALSE(NoteAt(0, 2));
}

// A cell has ten subcolumns: 0 to 2 for the note, 3 and 4 instrument, 5 and 6 volume, 7 to 9
// command. Digits move the cursor right and stay on the row, so keys typed in turn fill the cell,
// and the last one goes on to the next track.
TEST_F(Deck, CellColumns) {
  deck->Song->PatternPos = 5;
  deck->cTrackSub = 1;
  deck->HandleKey('b');  // the lower G
  EXPECT_EQ(NoteAt(0, 5)->StringNote(), "G-4");
  EXPECT_EQ(deck->cTrackSub, 2);
  deck->Song->PatternPos = 5;
  // 7 is not taken as an octave: the note keeps 4, yet the cursor moves on.
  deck->HandleKey('7');
  EXPECT_EQ(NoteAt(0, 5)->GetOctave(), 4);
  EXPECT_EQ(deck->cTrackSub, 3);
  deck->cTrackSub = 2;
  deck->HandleKey('2');
  EXPECT_EQ(NoteAt(0, 5)->GetOctave(), 2);
  deck->cTrackSub = 3;
  deck->HandleKey('1');
  deck->HandleKey('F');
  EXPECT_EQ(NoteAt(0, 5)->GetInstrument(), 0x1f);
  EXPECT_EQ(deck->Inst, 0x1f);
  deck->HandleKey('0');
  deck->HandleKey('9');
  EXPECT_EQ(NoteAt(0, 5)->GetVolume(), 9);
  EXPECT_EQ(deck->Volume, 9);
  deck->HandleKey('c');
  EXPECT_EQ(NoteAt(0, 5)->StringCommand(), "C00");
  deck->HandleKey('1');
  deck->HandleKey('3');
  EXPECT_EQ(NoteAt(0, 5)->StringCommand(), "C13");
  EXPECT_EQ(deck->cTrack, 1);
  EXPECT_EQ(deck->cTrackSub, 0);
  // Backspace on the note keeps the command and steps down.
  deck->cTrack = 0;
  deck->HandleKey(settings::kKeyBackspace);
  EXPECT_EQ(NoteAt(0, 5)->StringNote(), "---");
  EXPECT_EQ(NoteAt(0, 5)->StringCommand(), "C13");
  EXPECT_EQ(deck->Song->PatternPos, 6);
  // Note off.
  deck->HandleKey('`');
  EXPECT_EQ(NoteAt(0, 6)->StringNote(), "xxx");
  EXPECT_EQ(deck->Song->PatternPos, 7);
}

TEST_F(Deck, UndoClipboardsAndOrderEditing) {
  deck->HandleKey('z');
  deck->HandleKey(settings::CtrlKey('D'));
  EXPECT_FALSE(NoteAt(0, 0));
  deck->HandleKey(settings::CtrlShiftKey('Z'));
  EXPECT_TRUE(NoteAt(0, 0));
  // A second undo clears the track again: undo swaps between two states. The third one returns the
  // note, which the copy below needs.
  deck->HandleKey(settings::CtrlShiftKey('Z'));
  EXPECT_FALSE(NoteAt(0, 0));
  deck->HandleKey(settings::CtrlShiftKey('Z'));
  deck->HandleKey(settings::CtrlKey('C'));
  deck->cTrack = 3;
  deck->HandleKey(settings::CtrlKey('V'));
  deck->HandleKey(settings::CtrlKey('V'));
  EXPECT_TRUE(NoteAt(3, 0));
  auto& l = deck->Song->PatternList;
  l[1] = 5;
  l[1023] = 7;
  deck->viewPLIndex = 1;
  // Inserting at 1 moves the later slots up by one, so 5 goes to slot 2 and the 7 in the last slot
  // falls off. Deleting shifts them down again but cannot bring the 7 back.
  deck->insertBlankPattern();
  EXPECT_EQ(l[1], -1);
  EXPECT_EQ(l[2], 5);
  EXPECT_EQ(l[1023], -1);
  deck->deletePattern();
  EXPECT_EQ(l[1], 5);
  EXPECT_EQ(l[1022], -1);
}

TEST_F(Deck, InstrumentStepping) {
  auto& in = deck->Song->Instruments;
  for (int i = 16; i < 256; ++i) in[i].reset();
  // Instruments 0 to 15 are left, so a step down from 0 wraps to 255 and passes over the missing
  // ones to 15.
  deck->HandleKey(settings::kKeyWordLeft);
  EXPECT_EQ(deck->Inst, 15);
  deck->HandleKey(settings::kKeyWordRight);
  EXPECT_EQ(deck->Inst, 0);
  // A song without instruments: one full turn, then it stops.
  for (auto& i : in) i.reset();
  deck->Inst = 3;
  deck->HandleKey(settings::kKeyWordRight);
  EXPECT_EQ(deck->Inst, 3);
  deck->HandleKey(settings::kKeyWordLeft);
  EXPECT_EQ(deck->Inst, 0);
  Draw();  // a missing instrument shows empty fields
  EXPECT_EQ(Row(7, 50), " Name        :");
}

TEST_F(Deck, InstrumentPane) {
  deck->ctx = ctxInstEdit;
  deck->HandleKey(settings::kKeyDown);
  EXPECT_EQ(deck->InstParam_, ipAmplitude);
  deck->HandleKey(settings::kKeyRight);
  EXPECT_EQ(deck->Song->Instruments[0]->Voice.Amplitude, 15);
  deck->HandleKey(settings::kKeyLeft);
  EXPECT_EQ(deck->Song->Instruments[0]->Voice.Amplitude, 14);
  deck->HandleKey(settings::kKeyUp);
  deck->HandleKey(settings::kKeyUp);
  EXPECT_EQ(deck->InstParam_, ipEnvShape);
  deck->Song->Instruments[0]->Voice.EnvShape = 15;
  deck->HandleKey(settings::kKeyRight);
  EXPECT_EQ(deck->Song->Instruments[0]->Voice.EnvShape, 0);
  deck->InstParam_ = ipName;
  // The prompt starts from the old name "piano": delete it first.
  Keys({127, 127, 127, 127, 127});
  Type("abcdefghijklmnopqrstuvwxy");
  Keys({settings::kKeyReturn});
  // The keys must be queued by now: this call opens the prompt and returns only when the line is
  // finished. Of the 25 letters typed the name keeps 20.
  deck->HandleKey(settings::kKeyReturn);
  EXPECT_EQ(deck->Song->Instruments[0]->Name, "abcdefghijklmnopqrst");
  deck->HandleKey(settings::kKeyTab);
  EXPECT_EQ(deck->ctx, ctxTrackEdit);
}

TEST_F(Deck, SongPaneDigitsAndTitle) {
  deck->ctx = ctxSongEdit;
  deck->viewPLIndex = 1;
  deck->Song->PatternListIndex = 1;
  deck->HandleKey('1');
  deck->HandleKey('f');
  EXPECT_EQ(deck->Song->PatternList[1], 0x1f);
  EXPECT_EQ(deck->viewPLIndex, 2);
  EXPECT_EQ(deck->viewPLSubIndex, 0);
  deck->HandleKey(settings::kKeyUp);
  EXPECT_EQ(deck->Song->PatternList[2], 0);
  // Two steps down from 0 end at 254: the number wraps to the high end instead of stopping at 0.
  deck->HandleKey(settings::kKeyDown);
  deck->HandleKey(settings::kKeyDown);
  EXPECT_EQ(deck->Song->PatternList[2], 254);
  deck->HandleKey(settings::kKeyPageUp);
  EXPECT_EQ(deck->SongParam_, spName);
  deck->HandleKey(settings::kKeyBackspace);
  Type("!");
  // No loop is running to read the buffer, so the test hands the key on itself.
  deck->HandleKey(*settings::KeyBuffer.Pop());
  EXPECT_EQ(deck->Song->Name, "untitle!");
  deck->running = true;
  deck->HandleKey(settings::kKeyEscape);  // nothing on the title line
  EXPECT_TRUE(deck->running);
  deck->HandleKey(settings::kKeyReturn);
  EXPECT_EQ(deck->SongParam_, spList);
  deck->running = true;
  deck->HandleKey(settings::kKeyEscape);
  EXPECT_FALSE(deck->running);
}

TEST_F(Deck, PromptsReadLinesFromTheKeyBuffer) {
  // Return and line feed both accept the line, while escape gives an empty one, not the default.
  // An arrow is no editing key here: its code is added to the text as UTF-8. Two deletes and an x
  // turn def into dx.
  struct Case {
    std::vector<uint32_t> keys;
    std::string want;
  } cases[] = {
      {{13}, "def"},
      {{27}, ""},
      {{127, 127, 'x', 10}, "dx"},
      {{settings::kKeyLeft, 13}, "def\xee\x80\x80"},
  };
  for (const auto& c : cases) {
    settings::KeyBuffer.Clear();
    for (uint32_t k : c.keys) settings::KeyBuffer.Push(k);
    EXPECT_EQ(deck->GetCRTLine("? ", "def"), c.want);
  }
  // A stopping slot ends the wait.
  settings::KeyBuffer.Clear();
  settings::SlotRestart = true;
  EXPECT_EQ(deck->GetCRTLine("? ", "def"), "");
  settings::SlotRestart = false;
  ins->WorkDir = "/local/music/";
  // A name without a leading slash is appended to the work directory, which brings its own
  // trailing slash; an absolute name is left alone.
  EXPECT_EQ(deck->Resolve("song.sng"), "/local/music/song.sng");
  EXPECT_EQ(deck->Resolve("/a/b.sng"), "/a/b.sng");
  ins->WorkDir = "";
  EXPECT_EQ(deck->Resolve("song.sng"), "//song.sng");
}

TEST_F(Deck, RunStartsAndEndsOnEveryWayOut) {
  // Quit: the answer starts empty; "yes" keeps the tracker running, "Y" ends it.
  Keys({settings::kKeyEscape});
  Type("yes");
  Keys({13, settings::kKeyEscape, 'Y', 13});
  deck->Run(*slot);
  EXPECT_EQ(settings::KeyBuffer.Front(), std::nullopt);
  EXPECT_FALSE(settings::PatternDeckEnabled[0].load());
  EXPECT_FALSE(settings::DisableMetaMode[0].load());
  EXPECT_GE(ins->Stops, 1);
  EXPECT_EQ(deck->CurrentFile, "/local/untitled.sng");
  // A slot restart ends the run from inside the loop.
  auto second = NewPatternDeck(ins.get(), deck->Song);
  // With no keys queued the loop goes idle and sleeps; this sleeper raises the restart flag, which
  // ends Run. TearDown lowers it again.
  second->Sleep = [](std::chrono::milliseconds) { settings::SlotRestart = true; };
  ins->WorkDir = "/music/";
  second->Run(*slot);
  EXPECT_FALSE(settings::PatternDeckEnabled[0].load());
  EXPECT_EQ(second->CurrentFile, "/music/untitled.sng");
  // No longer subscribed: a drop reaches no tracker.
  servicebus::InjectServiceBusMessage(0, servicebus::TrackerLoadSong, std::string("/x.sng"));
  EXPECT_TRUE(second->events.empty());
}

TEST_F(Deck, DroppedSongsLoadOnTheLoopInOrder) {
  auto a = tracker::NewSong(120, deck->Drv);
  a->Name = "first";
  auto b = tracker::NewSong(120, deck->Drv);
  b->Name = "second";
  area.Put("a.sng", tracker::EncodeSong(*a));
  area.Put("b.sng", tracker::EncodeSong(*b));
  servicebus::ServiceBusRequest r;
  r.Type = servicebus::TrackerLoadSong;
  r.Payload = std::string("/a.sng");
  deck->InjectServiceBusRequest(r);
  r.Payload = std::string("/b.sng");
  deck->InjectServiceBusRequest(r);
  r.Payload = std::string("/missing.sng");
  deck->InjectServiceBusRequest(r);
  EXPECT_EQ(deck->Song->Name, "untitled");
  deck->running = true;
  deck->Pass();
  // One pass drains all three requests in order: the first song is replaced by the second, and the
  // missing file changes nothing.
  EXPECT_EQ(deck->Song->Name, "second");
  EXPECT_EQ(deck->CurrentFile, "/local/b.sng");
  // Sent from another thread: queued for the loop too.
  r.Payload = std::string("/a.sng");
  // The deck was built on the test's thread, which therefore counts as the loop's, so a request
  // handled on another thread must wait for the next pass. The join makes sure it has been
  // delivered before the check.
  std::thread([&] { deck->HandleServiceBusRequest(r); }).join();
  EXPECT_EQ(deck->Song->Name, "second");
  deck->Pass();
  EXPECT_EQ(deck->Song->Name, "first");
  // Bytes that are not a song leave the song and the file name.
  area.Put("bad.sng", "nope");
  r.Payload = std::string("/bad.sng");
  deck->InjectServiceBusRequest(r);
  deck->Pass();
  EXPECT_EQ(deck->Song->Name, "first");
  EXPECT_EQ(deck->CurrentFile, "/local/a.sng");
  deck->HandleKey(settings::CtrlShiftKey('E'));
}

}  // namespace
}  // namespace gq::patterndeck
