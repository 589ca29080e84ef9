/*
 * Tests playback at three depths: single calls such as PatternAdvance and ExecCommand, whole rows
 * through PlayLine, and the live player thread. Results are read back from the mock driver's
 * registers and from the song's position. The fixture replaces the clock and the waits, so most
 * tests take no real time; those that start a player either pace it through a timing callback or
 * put the real waits back to check that a stop cuts them short.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "files/testing/testutil.h"
#include "patterndeck/tracker/song.h"
#include "utils/testing/wait_until.h"

namespace gq::patterndeck::tracker {
namespace {

using std::chrono::nanoseconds;

class Play : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    s = NewSong(120, drv);
    // The sleeper and clock are read without a lock, so they are set before any player starts. The
    // clock reads a fixture member, which is why TearDown stops and releases the song while that
    // member still exists.
    s->SetSleeper([](nanoseconds) {});
    s->SetClock([this] { return now.load(); });
  }
  void TearDown() override {
    s->Stop();
    s.reset();
    UserAreaTest::TearDown();
  }
  TNote& Cell(int pattern, int track, int row) {
    NotePtr& n = s->Patterns[pattern]->Tracks[track]->Notes[row];
    if (!n) n = std::make_unique<TNote>();
    return *n;
  }
  void Note(int pattern, int track, int row, const char* name, int octave, int inst) {
    TNote& n = Cell(pattern, track, row);
    n.Note = name;
    n.Octave = static_cast<uint8_t>(octave);
    n.Instrument = static_cast<uint8_t>(inst);
  }
  // Writes into the cell's existing note: a second call on the same cell replaces the command and
  // leaves the name and volume alone.
  void Command(int pattern, int track, int row, char cmd, int value) {
    TNote& n = Cell(pattern, track, row);
    n.Command = static_cast<uint8_t>(cmd);
    n.CommandValue = static_cast<uint8_t>(value);
  }
  // Three tracks share a register set, with levels in registers 8 to 10: track 4 reads set 1,
  // register 9. An enabled envelope shows as 0x10 on top of the level.
  int Level(int track) { return drv->Reg(track / 3, 8 + track % 3); }

  // Time stands still unless a test adds to it.
  std::atomic<int64_t> now{1'000'000'000};
  std::shared_ptr<mock::MockDriver> drv = mock::NewMockDriver(0xC400);
  std::shared_ptr<TSong> s;
};

TEST(SubTick, FollowsTheTempo) {
  EXPECT_EQ(TSong::SubTick(120), nanoseconds(31'250'000));
  // 60,000,000,000 / (255 * 16) is 14,705,882.35, cut to whole nanoseconds.
  EXPECT_EQ(TSong::SubTick(255), nanoseconds(14'705'882));
  EXPECT_EQ(TSong::SubTick(0), TSong::SubTick(1));  // a divisor, never zero
}

TEST_F(Play, EndOfPatternByMode) {
  // Entries 0 and 1 are in use and entry 2 is still -1, so the song ends after entry 1. That is
  // why looping from entry 1, row 63 returns to entry 0.
  s->PatternList[1] = 3;
  struct Case {
    int mode;
    int entry;
    int row;
    int wantEntry;
    int wantRow;
  } cases[] = {{PMBoundPattern, 0, 62, 0, 63}, {PMBoundPattern, 0, 63, 0, 63},
               {PMLoopPattern, 1, 63, 1, 0},   {PMLoopSong, 0, 63, 1, 0},
               {PMLoopSong, 1, 63, 0, 0},      {PMLoopSong, 0, 10, 0, 11},
               {PMSingleSong, 0, 63, 1, 0}};
  for (const auto& c : cases) {
    s->PlayMode = c.mode;
    s->PatternListIndex = c.entry;
    s->PatternPos = c.row;
    s->PatternAdvance();
    EXPECT_EQ(s->PatternListIndex, c.wantEntry) << c.mode << " " << c.row;
    EXPECT_EQ(s->PatternPos, c.wantRow) << c.mode << " " << c.row;
  }
}

TEST_F(Play, ASinglePlayEndsByResettingTheSongInPlace) {
  s->Name = "tune";
  s->Tempo = 90;
  s->Instruments[0]->Name = "mine";
  s->Instruments[1]->Name = "other";
  s->PlayMode = PMSingleSong;
  s->PatternPos = 63;
  TSong* before = s.get();
  // Called off the player, so the reset ends by starting a new player in mode 0; hence the check
  // that one is alive.
  s->PatternAdvance();
  EXPECT_EQ(s.get(), before);
  EXPECT_EQ(s->Name, "untitled");
  EXPECT_EQ(s->Tempo, 120);
  EXPECT_EQ(s->Instruments[0]->Name, "mine");
  EXPECT_EQ(s->Instruments[1]->Name, "organ");
  EXPECT_EQ(s->GetPlayMode(), PMBoundPattern);
  EXPECT_EQ(s->PatternPos, -1);
  EXPECT_TRUE(s->PlayerAlive());
}

TEST_F(Play, RowsSendNotesSilencesAndVolumes) {
  Note(0, 0, 0, "C", 4, 0);  // piano: tone, envelope
  Note(0, 2, 0, "X", 1, 0);
  Cell(0, 3, 0).Volume = 7;  // no name: envelope off, level 7
  Note(0, 4, 0, "C", 4, 200);
  Cell(0, 4, 0).Volume = 9;
  s->Instruments[200].reset();  // a missing instrument sends nothing
  Note(0, 5, 0, "H", 4, 1);     // not in the note table
  // Gives track 2 a level and an envelope beforehand, so the zero checked below proves that "X"
  // clears both.
  drv->ApplyVoiceVolume(2, 12);
  drv->AppleVoiceEnvelope(2, true);
  const int64_t w = drv->Writes();
  EXPECT_FALSE(s->PlayLine(-1));
  EXPECT_GT(drv->Writes(), w);
  EXPECT_EQ(drv->Reg(0, 0), 244);  // C4
  EXPECT_EQ(drv->Reg(0, 1), 0);
  EXPECT_EQ(Level(0), 0x10 | 15);  // volume 15 when the note has none, envelope on
  EXPECT_EQ(Level(2), 0);
  EXPECT_EQ(Level(3), 7);
  // The note asks for volume 9, but without its instrument nothing is written and the level stays
  // 0.
  EXPECT_EQ(Level(4), 0);
  EXPECT_EQ(drv->Reg(1, 2), 0);
  EXPECT_EQ(Level(5), 0);
  EXPECT_GT(s->lastNoteEnds.load(), now.load());
  // A muted track plays nothing.
  s->TrackDisabled[3] = true;
  drv->ApplyVoiceVolume(3, 1);
  s->PlayLine(-1);
  EXPECT_EQ(Level(3), 1);
  // A track limit plays only that track.
  drv->ApplyVoiceVolume(0, 0);
  s->PlayLine(2);
  // Track 0 would be back at 0x1F had its note been sent again; 0x10 is the envelope bit left
  // after the level was set to 0.
  EXPECT_EQ(Level(0), 0x10);
}

TEST_F(Play, RowCommands) {
  // Entry 2 stays -1, so a jump to entry 5 has to fall back to entry 0. The value 0x40 is row 64,
  // one past the end, and must not jump.
  s->PatternList[1] = 1;
  struct Case {
    int mode;
    char cmd;
    int value;
    int wantEntry;
    int wantRow;
    bool jumped;
  } cases[] = {{PMLoopSong, 'b', 1, 1, 0, true},       {PMLoopSong, 'b', 5, 0, 0, true},
               {PMSingleSong, 'b', 1, 1, 0, true},     {PMLoopPattern, 'b', 1, 0, 0, true},
               {PMBoundPattern, 'b', 1, 0, 10, false}, {PMLoopPattern, 'j', 0x10, 0, 16, true},
               {PMLoopSong, 'j', 0x10, 1, 16, true},   {PMLoopSong, 'j', 0x40, 0, 10, false},
               {PMBoundPattern, 'j', 1, 0, 10, false}};
  for (const auto& c : cases) {
    s->PlayMode = c.mode;
    s->PatternListIndex = 0;
    s->PatternPos = 10;
    Command(0, 1, 10, c.cmd, c.value);
    EXPECT_EQ(s->PlayLine(-1), c.jumped) << c.cmd << c.value;
    EXPECT_EQ(s->PatternListIndex, c.wantEntry) << c.cmd << c.value << " mode " << c.mode;
    EXPECT_EQ(s->PatternPos, c.wantRow) << c.cmd << c.value << " mode " << c.mode;
  }
  // A jump past the last entry falls back to entry 0 instead of reading past the list.
  s->PlayMode = PMLoopSong;
  s->PatternList[1023] = 0;
  // Row 10 still holds the table's last command, j with value 1, which now aims at entry 1023 + 1
  // = 1024.
  s->PatternListIndex = 1023;
  s->PatternPos = 10;
  EXPECT_TRUE(s->PlayLine(-1));
  EXPECT_EQ(s->PatternListIndex, 0);
  s->JumpPattern(5000);
  // The row reached by the previous jump is empty; a recorded jump is taken even when no note
  // plays.
  EXPECT_TRUE(s->PlayLine(-1));
  EXPECT_EQ(s->PatternListIndex, 0);
}

TEST_F(Play, RegisterCommands) {
  s->PlayMode = PMLoopSong;
  drv->ApplyVoiceVolume(1, 8);
  // 1 - 3 = -2 takes level 8 to 6, and 0x31 below adds the 2 back.
  s->ExecCommand(1, 'c', 0x13);
  EXPECT_EQ(Level(1), 6);
  s->ExecCommand(1, 'c', 0x31);
  EXPECT_EQ(Level(1), 8);
  s->ExecCommand(1, 'e', 3);
  EXPECT_EQ(Level(1), 0x18);
  s->ExecCommand(1, 'n', 0xFF);
  EXPECT_EQ(drv->Reg(0, 14), 0x1F);
  drv->WritePSGRegister(0, 3, 4);
  // 0 - 2 takes the coarse byte from 4 to 2 and sets the fine byte to 255. The 't' that follows
  // adds 3 to the coarse byte only, so 'u' then steps the fine byte from 255 to 254.
  s->ExecCommand(1, 'r', 0x02);
  EXPECT_EQ(drv->Reg(0, 3), 2);
  EXPECT_EQ(drv->Reg(0, 2), 255);
  s->ExecCommand(1, 't', 0x30);
  EXPECT_EQ(drv->Reg(0, 3), 5);
  s->ExecCommand(1, 'u', 0x01);
  EXPECT_EQ(drv->Reg(0, 2), 254);
  s->ExecCommand(1, 'v', 0x1C);
  EXPECT_EQ(drv->Reg(0, 18), 0x0C);
  s->ExecCommand(1, 'w', 0x44);
  EXPECT_EQ(drv->Reg(0, 17), 0x44);
  s->ExecCommand(1, 'z', 0x50);
  EXPECT_EQ(drv->Reg(0, 16), 5);
  s->ExecCommand(1, 's', 17);
  // Register 7 is the AY mixer, where a clear bit switches a source on: bit 1 is the second
  // channel's tone, bit 4 its noise.
  EXPECT_EQ(drv->Reg(0, 7) & (2 | 16), 0);
  s->ExecCommand(1, 'f', 0x40);
  EXPECT_EQ(s->Tempo, 0x40);
  s->ExecCommand(1, 'f', 0);
  EXPECT_EQ(s->GetPlayMode(), PMBoundPattern);
  // The zero tempo above has paused the song, so a playing mode is set again for 'p' to have
  // something to change.
  s->PlayMode = PMLoopSong;
  s->ExecCommand(1, 'p', 1);
  EXPECT_EQ(s->GetPlayMode(), PMBoundPattern);
}

TEST_F(Play, BadRowsAndMissingTracksDoNotIndexOutOfRange) {
  for (int row : {-5, 64, 1000}) {
    s->PatternPos = row;
    std::array<std::optional<TNote>, MaxPatternTracks> notes;
    EXPECT_FALSE(s->GetNotes(notes)) << row;
    EXPECT_FALSE(s->PlayLine(-1));
  }
  s->PatternPos = 0;
  // An absent track is skipped, and track 3 after it must still sound, on the second register set.
  s->Patterns[0]->Tracks[2].reset();
  Note(0, 3, 0, "C", 4, 0);
  EXPECT_FALSE(s->PlayLine(-1));
  EXPECT_EQ(drv->Reg(1, 0), 244);
  s->SetTempo(0);
  EXPECT_EQ(s->Tempo, 1);
  s->SetTempo(1000);
  EXPECT_EQ(s->Tempo, 255);
}

// Paces the player: each sub-tick waits until the test allows it.
class Gate {
 public:
  void operator()(nanoseconds d, bool move) {
    std::unique_lock l(mu_);
    // The tick is recorded and announced before the player blocks, so WaitTicks(n) returns while
    // the player is still held in tick n.
    ticks.push_back({d, move});
    cv_.notify_all();
    // The five-second limit keeps a failing test from hanging.
    cv_.wait_for(l, std::chrono::seconds(5), [&] { return allowed_ > 0 || open_; });
    if (allowed_ > 0) --allowed_;
  }
  void Allow(int n) {
    std::lock_guard l(mu_);
    allowed_ += n;
    cv_.notify_all();
  }
  void Open() {
    std::lock_guard l(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool WaitTicks(size_t n) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return ticks.size() >= n; });
  }
  std::vector<std::pair<nanoseconds, bool>> Ticks() {
    std::lock_guard l(mu_);
    return ticks;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int allowed_ = 0;
  bool open_ = false;
  std::vector<std::pair<nanoseconds, bool>> ticks;
};

TEST_F(Play, ThePlayerPlaysTheFirstRowOnTheFourthSubTick) {
  auto gate = std::make_shared<Gate>();
  Note(0, 0, 0, "C", 4, 0);
  Note(0, 0, 1, "D", 4, 0);
  s->SetAltTimingFunc([gate](nanoseconds d, bool m) { (*gate)(d, m); });
  s->Start(PMLoopPattern);
  // Seven passes let the player into its eighth sub-tick and hold it there, so the position and
  // registers stand still while they are checked.
  gate->Allow(7);
  ASSERT_TRUE(gate->WaitTicks(8));
  auto ticks = gate->Ticks();
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(ticks[i].first, nanoseconds(31'250'000));
    EXPECT_EQ(ticks[i].second, i == 3 || i == 7) << i;
  }
  // Row 0 played on the fourth sub-tick and was stepped past; row 1 has played on the eighth, but
  // its step waits for the gate.
  EXPECT_EQ(s->PatternPos, 1);
  EXPECT_EQ(drv->Reg(0, 0), 217);  // D4, the row played on the eighth sub-tick
  EXPECT_TRUE(s->IsRunning());
  // A stop does not wake the gate, so it is opened first; otherwise the join would last until the
  // gate's own limit.
  gate->Open();
  s->Stop();
  EXPECT_FALSE(s->PlayerAlive());
  now += 1'000'000'000;
  EXPECT_FALSE(s->IsRunning());
}

TEST_F(Play, StopEndsALongSubTickAtOnce) {
  s->SetSleeper(nullptr);
  // Tempo 1 gives the longest sub-tick, 60 s / 16 = 3.75 s, and the null sleeper brings back the
  // real wait that a stop can interrupt.
  s->SetTempo(1);
  constexpr auto kSubTick = std::chrono::milliseconds(3750);
  const auto started = std::chrono::steady_clock::now();
  s->Start(PMLoopSong);
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return s->PlayerAlive(); }));
  s->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kSubTick)
      << "the stop waited out the sub-tick";
  EXPECT_FALSE(s->PlayerAlive());
}

TEST_F(Play, ResumeRetiresAndJoinsTheOldPlayer) {
  s->SetSleeper(nullptr);
  s->Start(PMLoopSong);
  for (int i = 0; i < 5; ++i) s->Resume();
  EXPECT_TRUE(s->PlayerAlive());
  EXPECT_EQ(s->GetPlayMode(), PMLoopSong);
  s->Pause();
  EXPECT_FALSE(s->PlayerAlive());
  EXPECT_TRUE(s->IsPaused());
  s->TogglePause();
  EXPECT_EQ(s->GetPlayMode(), PMLoopSong);
  s->PlayMode = PMSingleSong;
  s->TogglePause();
  EXPECT_EQ(s->GetPlayMode(), PMSingleSong);
}

TEST_F(Play, NoteEntryWhileThePlayerWaitsForTheRowsDoesNotDeadlock) {
  // Yielding in place of the sub-tick wait makes the player reach for the rows far more often, and
  // so compete with note entry.
  s->SetAltTimingFunc([](nanoseconds, bool) { std::this_thread::yield(); });
  s->Start(PMLoopPattern);
  for (int i = 0; i < 20; ++i) s->EnterNotes(0, "C4D4E4F4G4A4B4");
  s->Stop();
  EXPECT_FALSE(s->PlayerAlive());
}

TEST_F(Play, ASinglePlayOnThePlayerLeavesOneIdlePlayer) {
  s->SetAltTimingFunc([](nanoseconds, bool) { std::this_thread::yield(); });
  s->Name = "tune";
  s->EnterNotes(0, "C4D4");
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return s->GetPlayMode() == PMBoundPattern; }));
  // ResetToNew writes the name before it sets the mode.
  EXPECT_EQ(s->Name, "untitled");
  EXPECT_TRUE(s->PlayerAlive());
}

}  // namespace
}  // namespace gq::patterndeck::tracker
