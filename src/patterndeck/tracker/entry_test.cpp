#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "files/testing/testutil.h"
#include "patterndeck/tracker/song.h"

namespace gq::patterndeck::tracker {
namespace {

class Entry : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    s = NewSong(120, mock::NewMockDriver(0xC400));
    s->SetSleeper([](std::chrono::nanoseconds) {});
    // Entry starts a single play; the test holds it at its first sub-tick.
    s->SetAltTimingFunc([this](std::chrono::nanoseconds, bool) {
      std::unique_lock l(mu);
      cv.wait_for(l, std::chrono::seconds(5), [&] { return done; });
    });
  }
  void TearDown() override {
    Release();
    s.reset();
    UserAreaTest::TearDown();
  }
  // Lets a held player go, stops it, and holds the next one again.
  void Release() {
    {
      std::lock_guard l(mu);
      done = true;
    }
    cv.notify_all();
    s->Stop();
    std::lock_guard l(mu);
    done = false;
  }
  void Fresh() {
    Release();
    s->ResetToNew(120);
  }
  // The cells of track 0 as "row:note/volume/command" for rows that hold something.
  std::vector<std::string> Rows(int track = 0, int pattern = 0) {
    std::vector<std::string> out;
    const auto& t = s->Patterns[pattern]->Tracks[track];
    for (int r = 0; r < MaxTrackNotes; ++r) {
      const auto& n = t->Notes[r];
      if (!n) continue;
      out.push_back(std::to_string(r) + ":" + n->StringNote() + "/" + n->StringVolume() + "/" +
                    n->StringCommand());
    }
    return out;
  }
  std::shared_ptr<TSong> s;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

using V = std::vector<std::string>;

TEST_F(Entry, TextBecomesRows) {
  struct Case {
    const char* text;
    V rows;
  } cases[] = {
      // The end marker takes the row after the last note's length, so that note sounds whole.
      {"A4", {"0:A-4/0F/...", "1:---/--/P01"}},
      {"C4D4E4", {"0:C-4/0F/...", "1:D-4/0F/...", "2:E-4/0F/...", "3:---/--/P01"}},
      {"L2C4L2E4L2G4", {"0:C-4/0F/...", "3:E-4/0F/...", "6:G-4/0F/...", "9:---/--/P01"}},
      {"L3 C4 D4", {"0:C-4/0F/...", "4:D-4/0F/...", "8:---/--/P01"}},
      {"R2C4", {"3:C-4/0F/...", "4:---/--/P01"}},
      {"V9C4", {"0:C-4/09/...", "1:---/--/P01"}},
      {"V16C4", {"0:C-4/0F/...", "1:---/--/P01"}},
      {"C9H4", {"0:---/--/P01"}},
      // A silence does not advance: the marker merges into its row.
      {"C4X", {"0:C-4/0F/...", "1:xxx/--/P01"}},
      {"c4", {"0:---/--/P01"}},
      {"F#3 G#6 A7", {"0:F#3/0F/...", "1:G#6/0F/...", "2:---/--/P01"}},
  };
  for (const auto& c : cases) {
    Fresh();
    s->EnterNotes(0, c.text);
    EXPECT_EQ(Rows(), c.rows) << c.text;
    EXPECT_EQ(s->GetPlayMode(), PMSingleSong) << c.text;
  }
}

TEST_F(Entry, VolumeZeroTakesInstrumentZerosAmplitude) {
  s->Instruments[0]->Voice.Amplitude = 6;
  s->EnterNotes(0, "V0C4");
  EXPECT_EQ(Rows(), (V{"0:C-4/06/...", "1:---/--/P01"}));
  Fresh();
  s->Instruments[0].reset();
  s->EnterNotes(0, "C4");
  EXPECT_EQ(Rows(), (V{"0:C-4/0F/...", "1:---/--/P01"}));
}

TEST_F(Entry, MarkersPauseAndLoop) {
  s->EnterNotes(0, "PC4");
  EXPECT_EQ(Rows(), (V{"0:C-4/0F/...", "1:---/--/P01"}));
  EXPECT_EQ(s->GetPlayMode(), PMBoundPattern);
  Fresh();
  s->EnterNotes(0, "C4O");
  EXPECT_EQ(Rows(), (V{"0:C-4/0F/B00"}));
  // Once a marker is placed, a later entry adds none.
  s->EnterNotes(1, "D4");
  EXPECT_EQ(Rows(1), (V{"0:D-4/0F/..."}));
}

// The tracker's entry stays in the track once it has played, and a new one replaces it; a
// plain entry (a Logo note string) leaves a new song behind.
TEST_F(Entry, TrackerEntryIsKeptAfterItsPlay) {
  auto playOut = [&] {
    {
      std::lock_guard l(mu);
      done = true;
    }
    cv.notify_all();
    for (int i = 0; i < 500 && s->GetPlayMode() != PMBoundPattern; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(s->GetPlayMode(), PMBoundPattern);
    Release();
  };
  s->EnterNotesKept(0, "C4D4");
  EXPECT_EQ(Rows(), (V{"0:C-4/0F/...", "1:D-4/0F/..."}));
  EXPECT_EQ(s->GetPlayMode(), PMSingleSong);
  playOut();
  EXPECT_EQ(Rows(), (V{"0:C-4/0F/...", "1:D-4/0F/..."}));
  EXPECT_EQ(s->PatternPos, 0);

  s->EnterNotesKept(0, "E4");
  playOut();
  EXPECT_EQ(Rows(), (V{"0:E-4/0F/..."}));

  s->EnterNotes(0, "G4");
  playOut();
  EXPECT_TRUE(!s->Patterns[0]->Tracks[0] || Rows().empty());
}

TEST_F(Entry, LongTextGrowsThePatternListAndStopsAtTheLastPattern) {
  std::string text;
  for (int i = 0; i < 65; ++i) text += "C4";
  s->EnterNotes(2, text);
  EXPECT_EQ(s->PatternList[1], 1);
  EXPECT_EQ(s->PatternList[2], -1);
  EXPECT_TRUE(s->Patterns[1]->Tracks[2]->Notes[0]);
  Fresh();
  // 256 patterns of 64 rows and more: the rest of the text is dropped, nothing is written past.
  std::string longer = "L9";
  for (int i = 0; i < 600; ++i) longer += "D4";
  s->EnterNotes(0, longer);
  EXPECT_EQ(s->PatternList[255], 255);
  EXPECT_TRUE(s->Patterns[255]->Tracks[0]->Notes[32]);
  EXPECT_EQ(s->PatternList[256], -1);
}

// A new entry restarts the song at once when the old player has already ended.
TEST_F(Entry, ReentryWaitsOnlyForALivePlayer) {
  std::atomic<int> fixedWaits{0};
  s->SetSleeper([&](std::chrono::nanoseconds d) {
    if (d == std::chrono::milliseconds(5)) ++fixedWaits;
  });
  s->EnterNotes(0, "C4");
  Release();
  ASSERT_FALSE(s->PlayerAlive());
  s->EnterNotes(0, "D4");
  // The released player may have reached the first entry's ending, which starts the song anew
  // and so gives the new entry an ending of its own; the note is the same either way.
  const auto rows = Rows();
  EXPECT_TRUE(rows == V{"0:D-4/0F/..."} || rows == (V{"0:D-4/0F/...", "1:---/--/P01"}))
      << ::testing::PrintToString(rows);
  EXPECT_TRUE(s->PlayerAlive());
  Release();
  EXPECT_EQ(fixedWaits.load(), 0);
}

}  // namespace
}  // namespace gq::patterndeck::tracker
