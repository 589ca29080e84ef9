// What a user sees at the console of routines, pacing and the random source: a routine's error is
// printed, a halt ends a long pacing, and every process draws its own random numbers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/types/world/vector_buffer.h"
#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"
#include "utils/random.h"
#include "utils/testing/wait_until.h"

namespace gq::logo::headless {
namespace {

using utils::testing::WaitUntil;

class RoutineConsole : public files::testsupport::UserAreaTest {
 protected:
  static Result<std::unique_ptr<HeadlessConsole>> Boot() {
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = std::chrono::seconds(20);
    return HeadlessConsole::Boot(options);
  }
};

// The window shows a routine's error on its display; the console prints it on a line of its own.
TEST_F(RoutineConsole, ARoutinesErrorIsPrinted) {
  struct Case {
    const char* line;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"newworker [nosuchproc] wait 30", "Error: i don't know how to nosuchproc (in "},
      {"hatch [nosuchhatch] wait 30", "Error: i don't know how to nosuchhatch (in "},
      {"ask 5 [nosuchask] wait 30", "Error: i don't know how to nosuchask (in "},
  };
  auto booted = Boot();
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t mark = console.Transcript().size();
    ASSERT_EQ(console.TypeLine(c.line), Settled::Idle);
    EXPECT_TRUE(WaitUntil([&] {
      return console.TranscriptSince(mark).find(std::string("\n") + c.error) != std::string::npos;
    })) << console.TranscriptSince(mark);
  }
  // The console goes on as before.
  const size_t mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print 6 * 7"), Settled::Idle);
  EXPECT_NE(console.TranscriptSince(mark).find("\n42\n"), std::string::npos);
}

// setspeed keeps at most an hour per statement, paused before each statement: the halt ends the
// pacing with the pause, or the line that lowers the speed would wait that hour itself. A speed
// set after the halt holds.
// The slot's world outlives the console in the slot table; its missile thread must not, or it
// resets turtles from what the process's exit has already freed.
TEST_F(RoutineConsole, TheMissileThreadStopsWithTheSlot) {
  std::shared_ptr<types::VectorBuffer> world;
  {
    auto booted = Boot();
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    HeadlessConsole& console = **booted;
    ASSERT_EQ(console.TypeLine("newturtle \"gun pu bk 100"), Settled::Idle);
    ASSERT_EQ(
        console.TypeLine("ask \"gun [repeat 50 [newmissile \"shell \"ball [0 1 0] 2000 [300]]]"),
        Settled::Idle);
    world = types::VBuffer();
    ASSERT_NE(world, nullptr);
    // The world's missile thread starts with its first missile.
    EXPECT_TRUE(WaitUntil([&] { return world->MissilesRunning(); }));
  }
  EXPECT_FALSE(world->MissilesRunning());
}

TEST_F(RoutineConsole, AHaltEndsALongPacing) {
  auto booted = Boot();
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  ASSERT_EQ(console.TypeLine("setspeed 1e308"), Settled::Idle);
  console.SetLineTimeout(std::chrono::milliseconds(300));
  ASSERT_EQ(console.TypeLine("setspeed 0"), Settled::Halted);
  console.SetLineTimeout(std::chrono::seconds(20));
  size_t mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print 1"), Settled::Idle) << console.TranscriptSince(mark);
  EXPECT_NE(console.TranscriptSince(mark).find("\n1\n"), std::string::npos);
  ASSERT_EQ(console.TypeLine("setspeed 20"), Settled::Idle);
  mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print speed"), Settled::Idle);
  EXPECT_NE(console.TranscriptSince(mark).find("\n20\n"), std::string::npos)
      << console.TranscriptSince(mark);
}

constexpr const char* kChildMark = "GQ_RANDOM_CHILD";
constexpr const char* kDraws =
    "print (list random 1000000 random 1000000 random 1000000 random 1000000)";

// Run only as a child of the test below, in a fresh process: the console's draws, the draws
// again after rerandom, and the process's random name as it greets the network.
TEST_F(RoutineConsole, DISABLED_RandomChild) {
  if (!std::getenv(kChildMark)) GTEST_SKIP();
  auto booted = Boot();
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  std::vector<std::string> draws;
  for (const char* line : {"rerandom", kDraws, "rerandom", kDraws}) {
    const size_t mark = console.Transcript().size();
    ASSERT_EQ(console.TypeLine(line), Settled::Idle);
    const std::string out = console.TranscriptSince(mark);
    const size_t end = out.find('\n');
    if (end != std::string::npos && out.find('\n', end + 1) != std::string::npos) {
      draws.push_back(out.substr(end + 1, out.find('\n', end + 1) - end - 1));
    }
  }
  ASSERT_EQ(draws.size(), 2u);
  std::printf("draws: %s\nagain: %s\nname: %s\n", draws[0].c_str(), draws[1].c_str(),
              utils::RandStringRunes(16).c_str());
}

struct ChildDraws {
  std::string draws, again, name;
};

ChildDraws RunChild() {
  ChildDraws got;
  // The shell that runs the command has a /proc/self of its own.
  std::error_code failed;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed) return got;
  const std::string command = std::string(kChildMark) + "=1 '" + self +
                              "' --gtest_also_run_disabled_tests "
                              "--gtest_filter=RoutineConsole.DISABLED_RandomChild 2>/dev/null";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return got;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, child)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    for (auto [key, field] : {std::pair{"draws: ", &got.draws}, std::pair{"again: ", &got.again},
                              std::pair{"name: ", &got.name}}) {
      if (line.starts_with(key)) *field = line.substr(std::string(key).size());
    }
  }
  ::pclose(child);
  return got;
}

// Two fresh processes draw different numbers and greet with different names; within one,
// rerandom repeats its draws.
TEST_F(RoutineConsole, EveryProcessDrawsItsOwnRandomNumbers) {
  const ChildDraws first = RunChild();
  const ChildDraws second = RunChild();
  for (const auto* run : {&first, &second}) {
    ASSERT_FALSE(run->draws.empty());
    ASSERT_EQ(run->name.size(), 16u);
    EXPECT_EQ(run->draws, run->again);
  }
  EXPECT_NE(first.draws, second.draws);
  EXPECT_NE(first.name, second.name);
}

}  // namespace
}  // namespace gq::logo::headless
