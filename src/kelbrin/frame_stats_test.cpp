// The frame-timing record: its line format and flags, the flush once a second of frames and at
// the end, and the environment variable that turns it on.

#include "kelbrin/frame_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "utils/testing/scoped_home.h"

namespace gq::kelbrin {
namespace {

// A missing file also reads as "", so an empty result does not prove that the file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FrameStats, LinesHoldStartDurationAndFlags) {
  utils::testsupport::TempFolder dir;
  const std::string path = dir.Path() + "/frames.txt";
  {
    // The inner scope ends the recorder, whose destructor writes the lines that the last check
    // reads.
    FrameStats stats(path);
    stats.Record(1000, 1250, 0);
    stats.Record(2000, 2100, FrameStats::kDrawn);
    stats.Record(3000, 3300, FrameStats::kDrawn | FrameStats::kGraphics | FrameStats::kText);
    stats.Record(4000, 4001, FrameStats::kText);
    stats.Record(
        5000, 5002,
        FrameStats::kDrawn | FrameStats::kGraphics | FrameStats::kText | FrameStats::kArea);
    EXPECT_EQ(Read(path), "") << "nothing is written before a second has passed";
  }
  // The second number is end minus start, 1250 - 1000 = 250, and the letters keep the order d, g,
  // t, a.
  EXPECT_EQ(Read(path), "1000 250 -\n2000 100 d\n3000 300 dgt\n4000 1 t\n5000 2 dgta\n");
}

TEST(FrameStats, AppendsOnceASecondOfFramesHasPassed) {
  utils::testsupport::TempFolder dir;
  const std::string path = dir.Path() + "/frames.txt";
  FrameStats stats(path);
  const int64_t s = 1'000'000'000;
  // The first start, 5 s, becomes the time base. The next is only half a second later and stays in
  // memory; the one at 6 s reaches the limit exactly and is written together with both earlier
  // entries.
  stats.Record(5 * s, 5 * s + 10, FrameStats::kDrawn);
  stats.Record(5 * s + s / 2, 5 * s + s / 2 + 10, FrameStats::kDrawn);
  EXPECT_EQ(Read(path), "");
  stats.Record(6 * s, 6 * s + 10, 0);
  EXPECT_EQ(Read(path), "5000000000 10 d\n5500000000 10 d\n6000000000 10 -\n");
  // One nanosecond after the last flush, so only the explicit Flush writes it.
  stats.Record(6 * s + 1, 6 * s + 2, 0);
  ASSERT_TRUE(stats.Flush());
  ASSERT_TRUE(stats.Flush()) << "a flush with nothing kept writes nothing";
  EXPECT_EQ(Read(path), "5000000000 10 d\n5500000000 10 d\n6000000000 10 -\n6000000001 1 -\n");
}

TEST(FrameStats, AFileThatCannotBeWrittenFailsTheFlush) {
  utils::testsupport::TempFolder dir;
  // Append mode creates a missing file but not a missing folder, so opening fails.
  FrameStats stats(dir.Path() + "/missing/frames.txt");
  stats.Record(1, 2, 0);
  EXPECT_FALSE(stats.Flush());
}

TEST(FrameStats, TheEnvironmentVariableTurnsItOnAndEmptiesTheFile) {
  utils::testsupport::TempFolder dir;
  const std::string path = dir.Path() + "/frames.txt";
  std::ofstream(path) << "old\n";
  const char* before = std::getenv("GQ_FRAME_STATS");
  // Copied because later setenv calls may invalidate the pointer from getenv.
  const std::string saved = before ? before : "";

  unsetenv("GQ_FRAME_STATS");
  EXPECT_EQ(FrameStats::FromEnvironment(), nullptr);
  setenv("GQ_FRAME_STATS", "", 1);
  EXPECT_EQ(FrameStats::FromEnvironment(), nullptr);
  setenv("GQ_FRAME_STATS", (dir.Path() + "/missing/frames.txt").c_str(), 1);
  EXPECT_EQ(FrameStats::FromEnvironment(), nullptr);
  setenv("GQ_FRAME_STATS", path.c_str(), 1);
  auto stats = FrameStats::FromEnvironment();
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->Path(), path);
  // The old line is gone before anything is recorded, so FromEnvironment itself emptied the file.
  EXPECT_EQ(Read(path), "");

  if (before) {
    setenv("GQ_FRAME_STATS", saved.c_str(), 1);
  } else {
    unsetenv("GQ_FRAME_STATS");
  }
}

}  // namespace
}  // namespace gq::kelbrin
