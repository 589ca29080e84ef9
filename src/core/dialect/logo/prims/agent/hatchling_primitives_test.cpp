#include "core/dialect/logo/prims/agent/hatchling_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/rate_limiter.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace hatchling_primitives_test {

namespace sb = servicebus;
using utils::testing::WaitUntil;

// A console whose text the hatchlings' threads write under a lock.
struct LockedConsole : interfaces::StubInterpretable {
  std::mutex mu;
  std::string out;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
  std::string Text() {
    std::lock_guard lock(mu);
    return out;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string all = Text(), line;
    for (char c : all) {
      if (c == '\r' || c == '\n') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
};

// A world whose hatch rate is the fastest; every routine is stopped and joined when it goes.
struct Hatchery {
  testsupport::BufferWorldDriver<LockedConsole> w;
  std::shared_ptr<testsupport::RecordingSubscriber> bus =
      std::make_shared<testsupport::RecordingSubscriber>();
  Hatchery() {
    types::HatchLimiter().AdjustRate(1000);
    types::SetBlockHatchesFor("*", false);
    SetWorkspaceServices(std::make_shared<ConcurrencyWorkspaceServices>());
    sb::Subscribe(0, sb::RemoveModel, bus);
  }
  ~Hatchery() {
    StopAndJoinAllCoroutines(*w.d);
    sb::Unsubscribe(0, bus.get());
    types::HatchLimiter().AdjustRate(100);
    SetWorkspaceServices(nullptr);
  }
  LogoDriver& d() { return *w.d; }
  // The line's own output; what hatchlings print is read with Printed.
  std::string Run(const std::string& line, const std::string& as = "verire") {
    HaltImmediateOf(d()) = false;
    const size_t before = w.console.Text().size();
    w.d->Reset();
    w.d->SetTurtle(as);
    auto r = w.d->RunCommandLines({line});
    std::string s = w.console.Text().substr(before);
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  HatchlingManagerPtr Manager(const std::string& parent = "verire") {
    auto m = GetHatchlingManager(d(), parent);
    EXPECT_TRUE(m) << parent;
    return m ? *m : nullptr;
  }
  bool Exists(const std::string& name) { return w.buffer->GetTurtle(name).has_value(); }
  bool PrintedLine(const std::string& line) {
    return WaitUntil([&] {
      auto lines = w.console.Lines();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }
};

TEST(Hatchlings, StartFromTheParentAndVanishWithTheirTurtle) {
  Hatchery h;
  // The hatchling may print before the line returns: what it printed is looked for on its own.
  EXPECT_EQ(
      h.Run("make \"x 7 setx 30 hatch [print (list :x xcor hatchlingname myworker)]").find('!'),
      std::string::npos);
  ASSERT_TRUE(h.PrintedLine("7 30 .verire_1"));
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0 && !h.Exists(".verire_1"); }));
  EXPECT_EQ(h.bus->Texts(sb::RemoveModel), std::vector<std::string>{".verire_1"});
  // Names are never reused: the parent's count goes on.
  ASSERT_EQ(h.Run("hatch [print hatchlingname myworker]").find('!'), std::string::npos);
  EXPECT_TRUE(h.PrintedLine(".verire_2"));
}

TEST(Hatchlings, StateCommandCarriesItsContext) {
  Hatchery h;
  ASSERT_EQ(h.Run("hatch [wait 100000]"), "");
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 1; }));
  auto child = h.w.T(".verire_1");
  ASSERT_TRUE(child);
  std::lock_guard lock(child->tm);
  EXPECT_TRUE(child->Hide);
  EXPECT_EQ(child->Parent, "verire");
  ASSERT_FALSE(child->Track.empty());
  const auto& last = child->Track.back();
  ASSERT_EQ(last->Type, types::TURTLE_SET_STATE);
  ASSERT_TRUE(last->Ex().AValue && last->CmdCtx);
  EXPECT_TRUE(last->Ex().AValue->Hide);
  ASSERT_EQ(last->CmdCtx->Content.size(), 2u);
  EXPECT_EQ(last->CmdCtx->Content[0]->Content, "setstate");
}

TEST(Hatchlings, LimitQueuesOldestFirstOneStartPerFreedPlace) {
  Hatchery h;
  (void)h.Run("sethatchlimit 2 repeat 5 [make \"i repcount hatch [print :i wait 100000]]");
  auto m = h.Manager();
  ASSERT_TRUE(h.PrintedLine("1") && h.PrintedLine("2"));
  EXPECT_EQ(m->Count(), 2);
  EXPECT_EQ(m->QueuedCount(), 3u);
  EXPECT_EQ(h.Run("print hatchlingcount print hatchlimit"), "2\r\n2\r\n");
  for (int started = 3; started <= 5; ++started) {
    auto running = m->GetRunning();
    ASSERT_FALSE(running.empty());
    running.front().Coroutine->Stop();
    ASSERT_TRUE(h.PrintedLine(std::to_string(started)));
    ASSERT_TRUE(WaitUntil([&] { return m->Count() == 2; }));
    EXPECT_EQ(m->QueuedCount(), static_cast<size_t>(5 - started));
  }
  // A cleared queue never starts.
  ASSERT_EQ(h.Run("hatch [print \"late] clearhatchqueue"), "");
  EXPECT_EQ(m->QueuedCount(), 0u);
}

TEST(Hatchlings, NoLimitBelowOneForNewAndWaitingRequests) {
  Hatchery h;
  ASSERT_EQ(h.Run("sethatchlimit 1 repeat 3 [hatch [wait 100000]]"), "");
  auto m = h.Manager();
  ASSERT_TRUE(WaitUntil([&] { return m->Count() == 1 && m->QueuedCount() == 2; }));
  ASSERT_EQ(h.Run("sethatchlimit -1 print hatchlimit"), "-1\r\n");
  // The waiting requests are not stranded: the next end starts them all.
  m->GetRunning().front().Coroutine->Stop();
  EXPECT_TRUE(WaitUntil([&] { return m->Count() == 2 && m->QueuedCount() == 0; }));
  ASSERT_EQ(h.Run("hatch [wait 100000] hatch [wait 100000]"), "");
  EXPECT_TRUE(WaitUntil([&] { return m->Count() == 4; }));
  // The limit is the parent's: set from a hatchling, it reaches verire and its MaxHatchlings.
  ASSERT_EQ(h.Run("hatch [sethatchlimit 3]"), "");
  EXPECT_TRUE(WaitUntil([&] { return m->Limit() == 3; }));
  auto verire = h.w.T("verire");
  std::lock_guard lock(verire->hMutex);
  EXPECT_EQ(verire->MaxHatchlings, 3);
}

TEST(Hatchlings, PrimitiveErrorsAndEdges) {
  Hatchery h;
  (void)h.w.buffer->GetTurtleOrCreate("a_b");
  (void)h.w.buffer->GetTurtleOrCreate("plain");
  struct Case {
    const char* line;
    const char* as;
    const char* out;
  };
  for (const Case& c : {
           Case{"hatch [fd 1]", "a_b", "!no such turtle"},
           Case{"print hatchlings", "a_b", "!no such turtle"},
           Case{"print hatchlingcount", "a_b", "!no such turtle"},
           Case{"clearhatchqueue", "a_b", "!no such turtle"},
           Case{"print hatchlingp \"plain", "verire", "FALSE\r\n"},
           Case{"print hatchlingp \".nobody", "verire", "FALSE\r\n"},
           Case{"print emptyp hatchlingworker \".nobody", "verire", "TRUE\r\n"},
           Case{"print emptyp hatchlingname 99999", "verire", "TRUE\r\n"},
           Case{"sethatchrate 5000 print hatchrate", "verire", "1000\r\n"},
           Case{"sethatchrate 0 print hatchrate", "verire", "1\r\n"},
           Case{"sethatchrate 250.7 print hatchrate", "verire", "250\r\n"},
           Case{"sethatchlimit 0 print hatchlimit", "verire", "0\r\n"},
           Case{"merge", "verire", "!I DON'T HAVE A PARENT"},
       }) {
    EXPECT_EQ(h.Run(c.line, c.as), c.out) << c.line << " as " << c.as;
  }
  types::HatchLimiter().AdjustRate(1000);
  ASSERT_EQ(h.Run("hatch [wait 100000]"), "");
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 1; }));
  EXPECT_EQ(h.Run("print hatchlingp \".verire_1"), "TRUE\r\n");
  const std::string id = h.Run("print hatchlingworker \".verire_1");
  EXPECT_EQ(id, h.Manager()->GetRunning().front().Coroutine->CoroutineID + "\r\n");
  EXPECT_EQ(h.Run("print hatchlings"), ".verire_1\r\n");
}

TEST(Hatchlings, MergedDrawingStaysWithTheParent) {
  Hatchery h;
  auto trackOf = [&](const std::string& name) {
    auto t = h.w.T(name);
    std::lock_guard lock(t->tm);
    return t->Track;
  };
  const size_t before = trackOf("verire").size();
  ASSERT_EQ(h.Run("hatch [make \"a 1]"), "");
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0 && !h.Exists(".verire_1"); }));
  EXPECT_EQ(trackOf("verire").size(), before);
  // The child's track (its hide and its state command) goes between a save and a restore.
  ASSERT_EQ(h.Run("hatch [merge]"), "");
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0 && !h.Exists(".verire_2"); }));
  auto track = trackOf("verire");
  ASSERT_EQ(track.size(), before + 4);
  EXPECT_EQ(track[before]->Type, types::TURTLE_SAVE);
  EXPECT_EQ(track[before + 2]->Type, types::TURTLE_SET_STATE);
  EXPECT_EQ(track.back()->Type, types::TURTLE_RESTORE);
}

TEST(Hatchlings, StopSparesSystemHatchlingsAndTheHaltEndsTheRest) {
  Hatchery h;
  (void)h.w.buffer->GetTurtleOrCreate("systemnest");
  CoroutineSeed seed;
  seed.Turtle = "systemnest";
  ASSERT_TRUE(SpawnCoroutineSeeded(h.d(), seed, *h.d().Parse("hatch [wait 100000]"), true));
  ASSERT_EQ(h.Run("sethatchlimit 1 hatch [wait 100000] hatch [wait 100000]"), "");
  auto sys = h.Manager("systemnest");
  auto user = h.Manager();
  ASSERT_TRUE(WaitUntil([&] { return sys->Count() == 1 && user->Count() == 1; }));
  EXPECT_EQ(user->QueuedCount(), 1u);
  sys->Stop(false);
  EXPECT_EQ(sys->Count(), 1);
  // The halt drops the managers and stops every user hatchling; the queue never starts.
  HaltWorkspace(h.d());
  EXPECT_TRUE(WaitUntil([&] { return user->Count() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return !h.Exists(".verire_1"); }));
  EXPECT_EQ(sys->Count(), 1);
  EXPECT_FALSE(h.Exists(".verire_2"));
  // Hatching works again afterwards, with a fresh manager.
  EXPECT_EQ(h.Run("hatch [print \"again]").find('!'), std::string::npos);
  EXPECT_TRUE(h.PrintedLine("again"));
  EXPECT_NE(h.Manager().get(), user.get());
  sys->Stop(true);
  EXPECT_TRUE(WaitUntil([&] { return sys->Count() == 0; }));
}

TEST(Hatchlings, EachLaunchWaitsForAPermitOfTheHatchRate) {
  Hatchery h;
  auto clock = std::make_shared<types::FakePacingClock>();
  types::ReplaceHatchLimiter(types::NewRateLimiter(100, clock));
  const auto before = clock->Slept();
  ASSERT_EQ(h.Run("sethatchlimit 0 repeat 20 [hatch []]"), "");
  // 20 permits at 10 ms each; the feeder may run two ahead of the takers.
  const auto slept = clock->Slept() - before;
  EXPECT_GE(slept, std::chrono::milliseconds(180));
  EXPECT_LE(slept, std::chrono::milliseconds(220));
  types::ReplaceHatchLimiter(nullptr);
}

TEST(Hatchlings, AWaitForAPermitEndsOnTheHalt) {
  Hatchery h;
  // A limiter whose feeder never gives a second permit in time.
  types::ReplaceHatchLimiter(types::NewRateLimiter(1));
  std::thread halter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WORKSPACESERVICES()->SetBlockHatchesFor("*", true);
  });
  // The first hatch waits for its permit until the block ends the wait; the others find the
  // block at once. None is launched and none waits.
  ASSERT_EQ(h.Run("repeat 5 [hatch []]"), "");
  halter.join();
  WORKSPACESERVICES()->SetBlockHatchesFor("*", false);
  EXPECT_EQ(h.Manager()->Count(), 0);
  EXPECT_EQ(h.Manager()->QueuedCount(), 0u);
  EXPECT_TRUE(h.w.buffer->GetTurtleIDsByParent("verire").empty());
  types::ReplaceHatchLimiter(nullptr);
}

TEST(Hatchlings, EndsRaceQueuedStartsAndLimitChanges) {
  Hatchery h;
  ASSERT_EQ(h.Run("sethatchlimit 3 repeat 40 [hatch [repeat 3 [make \"q repcount]]]"), "");
  auto m = h.Manager();
  std::thread limits([&] {
    for (int i = 0; i < 50; ++i) m->SetLimit(1 + i % 4);
  });
  limits.join();
  m->SetLimit(0);
  ASSERT_EQ(h.Run("hatch []"), "");
  EXPECT_TRUE(WaitUntil([&] { return m->Count() == 0 && m->QueuedCount() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return h.w.buffer->GetTurtleIDsByParent("verire").empty(); }));
}

// Hatchlings on their threads call the same primitives at once, each through its own objects of
// the shared table: a count of inputs beyond the usual one, a control function, a list function.
// A later hatchling runs its first command on the driver an earlier one left to the pool.
TEST(Hatchlings, RunTheSharedVocabularyAtOnceAndOnPooledDrivers) {
  Hatchery h;
  const std::string body =
      "[make \"n 0 repeat 3000 [make \"n :n + (sum 1 1 1) - 2 + (item 1 [1]) - (product 1 1)] "
      "print (list \"n :n first [yes no])]";
  // What hatchlings print may come before the line returns: it is looked for on its own.
  ASSERT_EQ(h.Run("sethatchlimit 0 repeat 4 [hatch " + body + "]").find('!'), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0; }));
  const auto done = [&] {
    const auto lines = h.w.console.Lines();
    return std::count(lines.begin(), lines.end(), "n 3000 yes");
  };
  EXPECT_TRUE(WaitUntil([&] { return done() == 4; })) << h.w.console.Text();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(h.Run("hatch [print (list \"first (sum 2 3 4) last [a b])]").find('!'),
              std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0; }));
  }
  const auto lines = h.w.console.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "first 9 b"), 3) << h.w.console.Text();
}

// A hatchling's recursion goes as deep as the main driver's: the deepest the scope bound allows
// returns, one level more ends with "stack exceeded".
TEST(HatchlingDepth, RecursesAsDeepAsTheScopeBoundAllows) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a million levels under the race checker take too long; the depth is no race";
#endif
  Hatchery h;
  ASSERT_TRUE(StoreProcForTurtle(h.d(), "verire", "down", {"n"},
                                 {"if :n = 0 [output 0]", "output 1 + down :n - 1"}));
  ASSERT_EQ(h.Run("hatch [print down 1048573]"), "");
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto lines = h.w.console.Lines();
        return std::find(lines.begin(), lines.end(), "1048573") != lines.end();
      },
      std::chrono::minutes(5)));
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0; }, std::chrono::minutes(5)));
  // The catch's block is the one scope more.
  ASSERT_EQ(h.Run("hatch [catch \"error [print down 1048573] print error]"), "");
  ASSERT_TRUE(WaitUntil([&] { return h.Manager()->Count() == 0; }, std::chrono::minutes(5)));
  const std::string text = types::LowerCase(h.w.console.Text());
  EXPECT_NE(text.find("stack exceeded"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

}  // namespace hatchling_primitives_test
}  // namespace gq::logo
