/*
 * Drives pausing, run states, queued command words, suspension and the top-level stop by direct
 * calls on a driver, so each effect can be checked right after the call that makes it. The pause
 * and run-state tests swap whole stacks and compare both the stack's size and its published
 * mirror, which a stop from another thread reads. The last two tests put a second thread beside
 * the test's own, one to be held in the suspend loop, the other to keep the stack busy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/settings.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::MakeProc;
using testsupport::TestDriver;
using Clock = std::chrono::steady_clock;

TEST(LogoRunControl, PauseInsideAProcedureSavesTheStackAndContinueRestoresIt) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  testsupport::CapturingConsole console;
  dr.ent = &console;

  // At the command line a pause does nothing.
  ASSERT_TRUE(dr.CreateCommandScope({"pause"}));
  dr.PauseExecution();
  EXPECT_EQ(console.out, "");
  EXPECT_FALSE(dr.savedRunState);

  auto proc = MakeProc(dr, "Walk", {}, {{"pause", "fd 1"}});
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  auto stack = dr.Stack;
  auto scope = dr.S;
  dr.PauseExecution();
  EXPECT_EQ(console.out, "PAUSED IN Walk\r\n");
  ASSERT_TRUE(dr.savedRunState);
  EXPECT_EQ(dr.savedRunState->LastProcName, "Walk");
  // The pause installs a new stack, and the published size must follow it: ThrowTopLevel waits on
  // that mirror, not on the stack itself.
  EXPECT_EQ(dr.StackSize(), 0);
  EXPECT_EQ(dr.PublishedStackSize(), 0);
  // Typed commands run on the fresh stack meanwhile.
  ASSERT_TRUE(dr.CreateCommandScope({"print 1"}));
  // A second pause replaces the saved state; only a real procedure pauses.
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  auto second = dr.Stack;
  dr.PauseExecution();
  // The same stack object, not a copy; the state saved by the first pause is gone and can't be
  // continued.
  EXPECT_EQ(dr.savedRunState->Stack, second);

  dr.ResumeExecution();
  EXPECT_EQ(dr.Stack, second);
  EXPECT_TRUE(dr.hasResumed);
  EXPECT_FALSE(dr.savedRunState);
  // The command scope and the procedure scope pushed after the first pause.
  EXPECT_EQ(dr.PublishedStackSize(), 2);
  // Cleared by hand, as ResumeExecution only ever sets it; else the next check would see the old
  // value.
  dr.hasResumed = false;
  dr.ResumeExecution();  // nothing saved: nothing happens
  EXPECT_FALSE(dr.hasResumed);
  (void)stack;
  (void)scope;
}

TEST(LogoRunControl, RunStatesComeBackWithoutResuming) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  EXPECT_EQ(dr.GetRunState()->LastProcName, "main");
  ASSERT_TRUE(dr.CreateCommandScope({"load"}));
  auto proc = MakeProc(dr, "loader", {}, {{"fd 1", "rt 1"}});
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  // The state shares the driver's stack, so other code needs another stack installed first, or its
  // scopes would land on the saved one.
  auto state = dr.GetRunState();
  EXPECT_EQ(state->LastProcName, "loader");
  // A loader runs other code on a stack of its own, then gives the state back.
  dr.InstallStack(std::make_shared<LogoStack>());
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  dr.SetRunState(state);
  // The command and loader scopes; the one pushed on the other stack went with it.
  EXPECT_EQ(dr.StackSize(), 2);
  EXPECT_EQ(dr.PublishedStackSize(), 2);
  EXPECT_EQ(dr.S->ProcRef, proc);
  EXPECT_FALSE(dr.hasResumed);
}

TEST(LogoRunControl, CommandWordsActOneAtATime) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  EXPECT_TRUE(dr.SendCommand("suspend"));
  EXPECT_TRUE(dr.SendCommand("defines-off"));
  // An unknown word still takes a place in the queue, and a CheckCommands call to remove it.
  EXPECT_TRUE(dr.SendCommand("bogus"));
  EXPECT_FALSE(dr.SendCommand("resume"));  // capacity 3
  dr.CheckCommands();
  EXPECT_TRUE(dr.Paused);
  // One word is taken per call, so defines-off still waits behind the suspend just done.
  EXPECT_FALSE(dr.DisableDefineMsgs);
  dr.CheckCommands();
  EXPECT_TRUE(dr.DisableDefineMsgs);
  dr.CheckCommands();
  dr.CheckCommands();  // empty: returns at once
  EXPECT_TRUE(dr.SendCommand("resume"));
  EXPECT_TRUE(dr.SendCommand("defines-on"));
  dr.CheckCommands();
  dr.CheckCommands();
  EXPECT_FALSE(dr.Paused);
  EXPECT_FALSE(dr.DisableDefineMsgs);
}

TEST(LogoRunControl, SuspendedDriverWaitsUntilReleased) {
  struct Host : DriverHost {
    // Atomic, as the waiting thread reads it through HasCBreak while the test's thread writes it.
    std::atomic<bool> brk{false};
    bool HasCBreak(LogoDriver&) override { return brk; }
  };
  auto host = std::make_shared<Host>();
  DriverServices services;
  services.Host = host;
  TestDriver d(services);
  LogoDriver& dr = *d.d;
  dr.CheckPaused();  // not suspended: returns at once

  for (int way = 0; way < 3; ++way) {
    // Set before the thread starts, or CheckPaused could return at once and the hold below would
    // fail.
    dr.Paused = true;
    host->brk = false;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      dr.CheckPaused();
      done = true;
    });
    EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); })) << way;
    if (way == 0) dr.Paused = false;
    // Setting this flag wakes nobody: the waiter sees it when its sleep slice ends and the loop
    // looks again.
    if (way == 1) host->brk = true;
    if (way == 2) dr.HaltImmediate = true;
    EXPECT_TRUE(utils::testing::WaitUntil([&] { return done.load(); })) << way;
    waiter.join();
    // Only after the join: Paused is still true in way 2, so a halt cleared too early could leave
    // the waiter held.
    dr.HaltImmediate = false;
  }
}

TEST(LogoRunControl, ThrowTopLevelSetsTheHaltAndWaitsBriefly) {
  struct Host : DriverHost {
    int splits = 0;
    void CheckSplit(LogoDriver&) override { ++splits; }
  };
  auto host = std::make_shared<Host>();
  DriverServices services;
  services.Host = host;
  TestDriver d(services);
  LogoDriver& dr = *d.d;
  auto clock = std::make_shared<types::FakePacingClock>();
  dr.SleepAccumulator.clock = clock;
  // Sums every sleep since the clock was made; the idle stop adds none, so the later sum is the
  // busy stop's alone.
  auto slept = [&] {
    std::chrono::nanoseconds sum{0};
    for (auto s : clock->Sleeps()) sum += s;
    return sum;
  };
  dr.ThrowTopLevel();  // idle: no wait
  EXPECT_TRUE(dr.HaltImmediate);
  EXPECT_EQ(slept(), std::chrono::nanoseconds(0));
  EXPECT_EQ(host->splits, 1);

  // A busy driver on its own thread; the stop comes from this one and reads only the mirror.
  dr.HaltImmediate = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::thread runner([&] {
    auto proc = MakeProc(dr, "spin", {}, {{"fd 1", "rt 1"}});
    // With 100 scopes below, the loop's push and pop move the size between 100 and 101, so the
    // mirror can't touch 0 and end the wait early.
    for (int i = 0; i < 100; ++i) (void)dr.CreateProcScope(proc, nullptr);
    ready = true;
    while (!stop) {
      (void)dr.CreateProcScope(proc, nullptr);
      (void)dr.DestroyScope();
    }
  });
  while (!ready) std::this_thread::yield();
  dr.ThrowTopLevel();
  // The runner's loop doesn't look at the halt, so it needs a flag of its own to end before the
  // join.
  stop = true;
  runner.join();
  // The stack never empties: the stop waits its brief bound and no longer.
  EXPECT_GE(slept(), std::chrono::milliseconds(9));
  // Steps of 1 ms up to a deadline 10 ms ahead make about ten sleeps; the bounds allow one step
  // either way.
  EXPECT_LE(slept(), std::chrono::milliseconds(11));
  dr.CoroutineId = "worker";
  dr.Stack->Empty();
  dr.ThrowTopLevel();
  EXPECT_EQ(host->splits, 2);  // only the main driver splits the screen
}

}  // namespace
}  // namespace gq::logo
