/*
 * Pins the fixed answers of InertInterpretable through StubInterpretable, including memory that
 * reads zero whatever is written and the speed that follows from it. A probe subclass records each
 * write before passing it on, which shows what SetSpeed writes although nothing can be read back.
 * The last test routes verbose output into a local list to see which writes are reported.
 */
#include "core/interfaces/inert.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/switches.h"
#include "log/log.h"

namespace gq::interfaces {
namespace {

// Records the memory words written, to see what the default bodies write.
class MemoryProbe : public StubInterpretable {
 public:
  void SetMemory(int64_t address, uint64_t value) override {
    writes.emplace_back(address, value);
    InertInterpretable::SetMemory(address, value);
  }
  std::vector<std::pair<int64_t, uint64_t>> writes;
};

TEST(InertInterpretable, FixedAnswers) {
  StubInterpretable ent;
  std::ostringstream sink;
  std::istringstream source("layers");
  EXPECT_FALSE(ent.AnalyzeRecording("rec", {}));
  EXPECT_FALSE(ent.BackVideo());
  EXPECT_FALSE(ent.ForwardVideo());
  EXPECT_FALSE(ent.ForwardVideo1x());
  EXPECT_FALSE(ent.ReplayVideo());
  EXPECT_FALSE(ent.InFunction());
  EXPECT_FALSE(ent.IsSilent());
  EXPECT_FALSE(ent.IsRemote());
  EXPECT_FALSE(ent.Is6502Executing());
  EXPECT_FALSE(ent.IsZ80Executing());
  EXPECT_EQ(ent.DoCycles6502(), 0);
  EXPECT_EQ(ent.DoCyclesZ80(), 0);
  EXPECT_EQ(ent.SendRemoteCommand("x"), 0);
  EXPECT_TRUE(ent.GetLiveBlocks().empty());
  EXPECT_EQ(ent.GetPlayer(), nullptr);
  EXPECT_EQ(ent.GetMusicVolume(), std::make_pair(1.0f, false));
  EXPECT_TRUE(ent.SliceRecording("a", "b", 1, 2).has_value());
  EXPECT_TRUE(ent.ThawStreamLayers(source).has_value());
  ent.FreezeStreamLayers(sink);
  EXPECT_TRUE(sink.str().empty());
}

TEST(InertInterpretable, MemoryWordsReadZeroSoSpeedIs256) {
  MemoryProbe ent;
  for (int64_t address : {0, 54, 241, 65024}) EXPECT_EQ(ent.GetMemory(address), 0u);
  EXPECT_EQ(ent.GetSpeed(), 256);

  struct Case {
    int64_t speed;
    uint64_t word;
  };
  // The word is (256 - speed) modulo 256, so 0 and 256 both write 0, while 300 gives -44, which
  // wraps to 212.
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 255}, {200, 56}, {256, 0}, {300, 212}}) {
    ent.writes.clear();
    ent.SetSpeed(c.speed);
    // A wrong count ends the test here, because the next check indexes the first write.
    ASSERT_EQ(ent.writes.size(), 1u) << c.speed;
    EXPECT_EQ(ent.writes[0], std::make_pair(kSpeedWord, c.word)) << c.speed;
    // Nothing is stored, so the speed still reads as 256.
    EXPECT_EQ(ent.GetSpeed(), 256);
  }
}

TEST(InertInterpretable, SetMemoryReportsOnlyWords54And55WhenVerbose) {
  std::vector<std::string> lines;
  log::SetVerboseSink([&](std::string_view text) { lines.emplace_back(text); });
  StubInterpretable ent;

  settings::Verbose = false;
  ent.SetMemory(54, 1);
  EXPECT_TRUE(lines.empty());

  settings::Verbose = true;
  // Word 53 and the silent write must add no line.
  ent.SetMemory(53, 9);
  ent.SetMemory(54, 7);
  ent.SetMemory(55, 8);
  ent.SetMemorySilent(55, 3);
  // The sink's lambda refers to the local list, so it is removed before that list goes out of
  // scope.
  settings::Verbose = false;
  log::SetVerboseSink(nullptr);

  EXPECT_EQ(lines, (std::vector<std::string>{"Set 54, 7\n", "Set 55, 8\n"}));
  EXPECT_EQ(ent.GetMemory(54), 0u);
}

}  // namespace
}  // namespace gq::interfaces
