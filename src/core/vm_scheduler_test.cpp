/*
 * Drives a VM slot's scheduler loop and its TaskGroup from outside and checks what can be
 * observed: replies, log lines, process-wide settings, recorded interpreter calls and the rests
 * taken on a pacing clock. Tests of the loop follow one path: build an interpreter, put it in a
 * slot, swap the clock if needed, Start, wait for a visible sign of progress, Stop, then check.
 * Interpreter state, callbacks and the clock are set before Start, because from then on the loop's
 * own thread uses them. Rest lengths are read off a fake clock whose sleeps return at once, while
 * promptness is shown with a clock whose rests last until a stop token fires. Settings such as
 * KeyBuffer and SlotRestart are shared by the whole process, so tests seed them first and the
 * fixture guards them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/testing/slot_testutil.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/vm.h"
#include "log/log.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using namespace std::chrono_literals;
using testsupport::SlotServicesScope;
using testsupport::TestDialect;
using testsupport::TestInterpreter;
using types::EntityState;
using SteadyClock = std::chrono::steady_clock;

// Restores the process-wide values the scheduler reads and writes, and collects the log.
class SlotScheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    // No boot check unless a test asks for one.
    settings::BootCheckDone.store(true);
    SetProducerIsReady(false);
    settings::SlotRestart.store(false);
  }

  // A slot over a fresh memory map, with the interpreter (when given) bound to it.
  std::shared_ptr<VM> MakeSlot(const std::shared_ptr<TestInterpreter>& interp,
                               Producer* producer = nullptr) {
    // Slots made here have index 0, which is why the tests look at element [0] of the per-slot
    // settings and use slot 0 on the service bus.
    auto vm = std::make_shared<VM>(0, ram_, producer);
    if (interp) {
      // The link is made in both directions: the slot holds the interpreter and the interpreter is
      // bound to the slot. The teardown test checks that both directions are undone again.
      vm->SetInterpreter(interp);
      interp->Bind(vm);
    }
    return vm;
  }

  // Every interpreter made here shares the fixture's memory map and dialect, so a count on
  // dialect_ covers a parent and its child together.
  std::shared_ptr<TestInterpreter> MakeInterpreter() {
    return std::make_shared<TestInterpreter>(ram_, dialect_);
  }

  // A substring-style query on the captured log; tests poll it while the loop's thread is still
  // writing, or read it once after Stop.
  bool Logged(std::string_view text) { return !log_.With(text).empty(); }

  // Declared first and therefore destroyed last: the services, the memory map, the dialect and the
  // log capture are gone before this member's own destructor runs.
  testsupport::SlotSettings saved_;
  SlotServicesScope services_;
  memory::MemoryMapRef ram_ = memory::NewMemoryMap();
  std::shared_ptr<TestDialect> dialect_ = std::make_shared<TestDialect>();

 private:
  testsupport::LogCapture log_;
};

// Stops the slot when the test leaves, whatever happened.
struct Running {
  // The argument has been moved into vm by the time the body runs, so Start has to go through the
  // member. The slot is running as soon as the object exists, which means clocks and callbacks
  // must be in place beforehand.
  explicit Running(std::shared_ptr<VM> slot) : vm(std::move(slot)) { vm->Start(nullptr); }
  // The result is dropped because a test may already have stopped the slot itself; a second Stop
  // is an ordinary case here. Locals declared before this object, such as flags captured by
  // callbacks, are still alive while it stops the slot.
  ~Running() { (void)vm->Stop(); }
  std::shared_ptr<VM> vm;
};

TEST(TaskGroupTest, FirstReasonStaysAndWaitJoins) {
  TaskGroup group;
  // Written by the group's thread and read by the test after Wait has joined it, so the final
  // check needs no polling.
  std::atomic<bool> saw_dying{false};
  group.Go([&]() -> Status {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is constantly false, so notifications cannot end this wait; it returns when
    // the group's stop token fires. That makes saw_dying proof that the kill reached this thread.
    cv.wait(lock, group.DyingSignal(), [] { return false; });
    saw_dying = true;
    return {};
  });
  // A thread that fails kills the group with its error.
  group.Go([]() -> Status { return Fail("first"); });
  // Waiting here settles which reason comes first. Without it, the Kill with "second" could
  // overtake the failing thread and the expected message would depend on timing.
  EXPECT_TRUE(testsupport::WaitFor([&] { return group.Dying(); }));
  group.Kill(Error{"second"});
  // A kill without a reason must not wipe out the error already held, just as a later error must
  // not replace it.
  group.Kill(std::nullopt);
  auto result = group.Wait();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message, "first");
  EXPECT_TRUE(saw_dying);
}

// Wait joins the threads of a killed group however long they take after the signal: one that
// ends at once and one that works on well past the time Wait watches them before it joins.
TEST(TaskGroupTest, WaitAfterKillReturnsOnlyOnceEveryThreadHasEnded) {
  for (const auto linger : {std::chrono::milliseconds(0), std::chrono::milliseconds(30)}) {
    SCOPED_TRACE(linger.count());
    TaskGroup group;
    std::atomic<int> ended{0};
    for (int i = 0; i < 2; ++i) {
      // i is captured by value since the loop changes it while the threads run; the rest is
      // captured by reference and outlives them because Wait joins before the scope ends.
      group.Go([&, i]() -> Status {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, group.DyingSignal(), [] { return false; });
        // Thread 0 ends right after the signal and thread 1 lingers, so in the 30 ms round a Wait
        // that returned early would see ended at 1 instead of 2.
        if (i == 1) std::this_thread::sleep_for(linger);
        ended++;
        return {};
      });
    }
    group.Kill(std::nullopt);
    // A kill with no reason counts as a clean end, so Wait reports success.
    EXPECT_TRUE(group.Wait());
    EXPECT_EQ(ended.load(), 2);
  }
}

TEST(TaskGroupTest, CleanThreadsLeaveNoReason) {
  TaskGroup group;
  std::atomic<int> ran{0};
  group.Go([&]() -> Status {
    ran++;
    return {};
  });
  EXPECT_TRUE(testsupport::WaitFor([&] { return ran.load() == 1; }));
  // A thread that returns success does not kill the group, even when it was the last one running;
  // the group is dying only after the explicit Kill below.
  EXPECT_FALSE(group.Dying());
  group.Kill(std::nullopt);
  EXPECT_TRUE(group.Dying());
  EXPECT_TRUE(group.Wait());
}

// A clock whose rests end only when their stop token fires (or after a long safety bound), so a
// slot that relied on its rests running out would stall on it.
class StopOnlyClock final : public types::PacingClock {
 public:
  TimePoint Now() override { return SteadyClock::now(); }
  // The requested length is ignored. resting_ rises before the wait and falls after it, so a test
  // that sees 1 knows the loop is about to rest or resting. rests_ goes up last, so a higher count
  // means a whole rest has ended.
  void SleepFor(std::chrono::nanoseconds, std::stop_token stop) override {
    resting_.fetch_add(1);
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The bound is twice the tests' patience: a rest nobody ends makes the timing checks fail, yet
    // the thread still comes back in the end rather than hanging the run.
    cv.wait_for(lock, stop, utils::testing::kPatience * 2, [] { return false; });
    resting_.fetch_sub(1);
    rests_.fetch_add(1);
  }
  void Yield() override {}
  // Number of threads inside SleepFor at this moment; with one scheduler thread on the clock it is
  // 0 or 1.
  std::atomic<int> resting_{0};
  // Number of rests that have ended, however they ended.
  std::atomic<int> rests_{0};
};

TEST_F(SlotScheduler, TasksAreAnsweredWithoutAnInterpreter) {
  Running slot(MakeSlot(nullptr));
  // Asking three times shows that an unknown action is an ordinary error reply and leaves the loop
  // alive for the next request.
  for (int i = 0; i < 3; ++i) {
    auto reply = slot.vm->ExecuteRequest("vm.test.unknown", {});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().Message, "unrecognised action: vm.test.unknown");
  }
  EXPECT_TRUE(Logged("entered mainloop"));
  EXPECT_TRUE(Logged("Received task request: vm.test.unknown"));
  EXPECT_TRUE(Logged("Responded to task: {Err:unrecognised action: vm.test.unknown Value:<nil>}"));
}

TEST_F(SlotScheduler, DisabledInterpreterStillAnswersWithinItsRest) {
  auto interp = MakeInterpreter();
  interp->disabled_ = true;
  // Rests that end only on a stop, or after more than the test's patience.
  auto vm = MakeSlot(interp);
  // The clock has to be exchanged before Running starts the slot; otherwise the first rests would
  // be taken on the slot's own clock.
  vm->SetPacingClock(std::make_shared<StopOnlyClock>());
  Running slot(vm);
  const auto start = SteadyClock::now();
  EXPECT_FALSE(slot.vm->ExecuteRequest("vm.test.unknown", {}));
  EXPECT_LT(SteadyClock::now() - start, utils::testing::kPatience);
  // A disabled interpreter gets no console step at all; the request was answered by the loop
  // itself.
  EXPECT_EQ(interp->interactive_.load(), 0);
}

// The rest each kind of idle pass takes, read off a clock whose sleeps return at once.
TEST_F(SlotScheduler, EachKindOfPassRestsItsOwnTime) {
  struct Case {
    const char* name;
    std::function<void(TestInterpreter&)> setup;  // none: the slot has no interpreter
    std::chrono::nanoseconds rest;
  };
  // Each row puts the interpreter in one condition and names the rest the loop must take for it.
  // The interpreter starts out as an idle console, which is why that row's setup does nothing.
  const Case cases[] = {
      {"no interpreter", nullptr, 5ms},
      {"idle console", [](TestInterpreter&) {}, 5ms},
      {"disabled", [](TestInterpreter& e) { e.disabled_ = true; }, 500ms},
      {"paused", [](TestInterpreter& e) { e.state_ = EntityState::PAUSED; }, 1ms},
      {"world stopped", [](TestInterpreter& e) { e.world_stopped_ = true; }, 1ms},
      {"remote", [](TestInterpreter& e) { e.remote_ = true; }, 2ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<types::FakePacingClock>();
    std::shared_ptr<TestInterpreter> interp;
    // An empty std::function tests false, so interp stays null and MakeSlot builds a slot with no
    // interpreter bound.
    if (c.setup) {
      interp = MakeInterpreter();
      c.setup(*interp);
    }
    auto vm = MakeSlot(interp);
    vm->SetPacingClock(clock);
    vm->Start(nullptr);
    ASSERT_TRUE(clock->WaitForSleeps(20, 2s));
    EXPECT_TRUE(vm->Stop());
    // Copied after Stop, when the loop no longer adds to the list. It may hold more than the 20
    // rests waited for, so the loop below checks just the first 20.
    const auto sleeps = clock->Sleeps();
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(sleeps[i], c.rest) << "sleep " << i;
    if (interp) {
      const int steps = interp->interactive_.load();
      // The comparison works both ways: the idle console must have stepped at least once, and each
      // of the other conditions must not have stepped at all.
      EXPECT_EQ(steps > 0, std::string(c.name) == "idle console") << steps;
    }
  }
}

// Typed keys are taken one per step with no rest between them; the step after the last key
// (where the console shows its prompt) is the first to rest.
TEST_F(SlotScheduler, TypedKeysAreTakenWithoutRestsBetweenThem) {
  // The key buffer belongs to the process, so keys left by another test would shift the step
  // counts; it is emptied here and again at the end.
  settings::KeyBuffer.Clear();
  auto clock = std::make_shared<types::FakePacingClock>();
  auto interp = MakeInterpreter();
  std::vector<std::size_t> sleepsAtStep;
  interp->OnInteractive = [&] {
    // The count is taken before the pop, so each entry says how many rests came before that step.
    // With the keys f, d and return, the entries begin 0, 0, 0, 0, 1.
    sleepsAtStep.push_back(clock->Sleeps().size());
    (void)settings::KeyBuffer.Pop();
  };
  for (const char c : std::string("fd\r"))
    ASSERT_TRUE(settings::KeyBuffer.Push(static_cast<uint32_t>(c)));
  auto vm = MakeSlot(interp);
  vm->SetPacingClock(clock);
  vm->Start(nullptr);
  // Three rests guarantee enough steps: steps 1 to 3 take keys, and steps 4, 5 and 6 each end in a
  // rest, so at least the five entries checked below exist.
  ASSERT_TRUE(clock->WaitForSleeps(3, 2s));
  EXPECT_TRUE(vm->Stop());
  // The callback captures locals by reference, so it is cleared once the loop has ended and
  // nothing can call it any more.
  interp->OnInteractive = nullptr;
  ASSERT_GE(sleepsAtStep.size(), 5u);
  // Three steps take the keys, the fourth finds none: no rest came before it.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sleepsAtStep[i], 0u) << "step " << i;
  EXPECT_EQ(sleepsAtStep[4], 1u);
  EXPECT_EQ(clock->Sleeps()[0], 5ms);
  settings::KeyBuffer.Clear();
}

// A console step that leaves the waiting keys alone (busy or held) still rests: no busy loop.
TEST_F(SlotScheduler, KeysLeftWaitingDoNotEndTheRests) {
  settings::KeyBuffer.Clear();
  // The default interactive step pops nothing, so this key stays in the buffer through every pass.
  ASSERT_TRUE(settings::KeyBuffer.Push('x'));
  auto clock = std::make_shared<types::FakePacingClock>();
  auto interp = MakeInterpreter();
  auto vm = MakeSlot(interp);
  vm->SetPacingClock(clock);
  vm->Start(nullptr);
  ASSERT_TRUE(clock->WaitForSleeps(5, 2s));
  EXPECT_TRUE(vm->Stop());
  const int steps = interp->interactive_.load();
  const auto sleeps = clock->Sleeps();
  // Each step is followed by a rest, except perhaps the last, which the stop may cut off. Five
  // rests therefore allow at most six steps; a loop that spun on the waiting key would go far
  // beyond that.
  EXPECT_LE(static_cast<std::size_t>(steps), sleeps.size() + 1);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(sleeps[i], 5ms) << "sleep " << i;
  settings::KeyBuffer.Clear();
}

TEST_F(SlotScheduler, EmptyStateRestsOnceBeforeTheConsoleSteps) {
  auto clock = std::make_shared<types::FakePacingClock>();
  auto interp = MakeInterpreter();
  interp->state_ = EntityState::EMPTY;
  auto vm = MakeSlot(interp);
  vm->SetPacingClock(clock);
  vm->Start(nullptr);
  ASSERT_TRUE(clock->WaitForSleeps(3, 2s));
  EXPECT_TRUE(vm->Stop());
  const auto sleeps = clock->Sleeps();
  // The first pass finds the EMPTY state and takes the short rest; the passes after it already
  // rest like an idle console.
  EXPECT_EQ(sleeps[0], 1ms);
  EXPECT_EQ(sleeps[1], 5ms);
  EXPECT_EQ(sleeps[2], 5ms);
}

// After a statement the scheduler rests in half-millisecond steps until the wake-up time.
TEST_F(SlotScheduler, StatementRestsInHalfMillisecondsUntilItsWakeUpTime) {
  auto clock = std::make_shared<types::FakePacingClock>();
  auto interp = MakeInterpreter();
  interp->state_ = EntityState::RUNNING;
  // The callback is stored inside the interpreter, so it captures a raw pointer; a shared_ptr
  // would make the interpreter own itself and never be freed.
  TestInterpreter* raw = interp.get();
  types::FakePacingClock* fake = clock.get();
  // The wake-up time is taken from the fake clock, the same one the loop rests on. With 2 ms to go
  // and rests of 500 us, each statement is followed by four rests.
  interp->OnStatement = [raw, fake] { raw->SetWaitUntil(fake->Now() + 2ms); };
  auto vm = MakeSlot(interp);
  vm->SetPacingClock(clock);
  vm->Start(nullptr);
  ASSERT_TRUE(clock->WaitForSleeps(12, 2s));
  EXPECT_TRUE(vm->Stop());
  const auto sleeps = clock->Sleeps();
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(sleeps[i], 500us) << "sleep " << i;
  // Four rests a statement: the statements came one per 2 ms of the clock.
  const int statements = interp->statements_.load();
  EXPECT_GE(statements, 3);
  // With 12 sleeps this allows 12 / 4 + 1 = 4 statements, the extra one being a statement whose
  // rests the stop cut short.
  EXPECT_LE(static_cast<std::size_t>(statements), sleeps.size() / 4 + 1);
  interp->OnStatement = nullptr;
}

TEST_F(SlotScheduler, IdleConsoleStepsAfterPreparingTheConsole) {
  auto interp = MakeInterpreter();
  // Raised beforehand so that finding it lowered later shows the loop cleared it.
  settings::BlueScreen.store(true);
  Running slot(MakeSlot(interp));
  // Waiting for a second step matters: with two steps done, an InitVDU count of 1 shows the
  // console is prepared once and not on every step.
  EXPECT_TRUE(testsupport::WaitFor([&] { return interp->interactive_.load() >= 2; }));
  EXPECT_EQ(dialect_->InitVDUCalls.load(), 1);
  EXPECT_TRUE(dialect_->PromptOnly.load());
  EXPECT_FALSE(settings::BlueScreen.load());
  EXPECT_GE(services_.Clock->starts_.load(), 1);
}

TEST_F(SlotScheduler, EmptyInterpreterIsStopped) {
  auto interp = MakeInterpreter();
  interp->state_ = EntityState::EMPTY;
  Running slot(MakeSlot(interp));
  EXPECT_TRUE(testsupport::WaitFor([&] { return interp->GetState() == EntityState::STOPPED; }));
  // The state was assigned directly to the field above, so a recorded call can only come from the
  // slot, which moved the interpreter on through its setter.
  EXPECT_TRUE(interp->Called("SetState 3"));
}

// A program statement that sets its wake-up time far ahead; stopping the slot ends the rest.
TEST_F(SlotScheduler, StopEndsTheRestAfterAStatement) {
  struct Case {
    EntityState state;
  };
  for (const Case c : {Case{EntityState::RUNNING}, Case{EntityState::DIRECTRUNNING}}) {
    // Lowered in each round, so the value found after Stop was raised during this round and not
    // left over from the one before.
    settings::SlotZPEmu[0].store(false);
    auto interp = MakeInterpreter();
    interp->state_ = c.state;
    TestInterpreter* raw = interp.get();
    interp->OnStatement = [raw] {
      // The wake-up lies at twice the patience, so a Stop that returns within the patience must
      // have interrupted the rest.
      raw->SetWaitUntil(SteadyClock::now() + utils::testing::kPatience * 2);
    };
    auto vm = MakeSlot(interp);
    vm->Start(nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return interp->statements_.load() == 1; }));
    const auto start = SteadyClock::now();
    EXPECT_TRUE(vm->Stop());
    EXPECT_LT(SteadyClock::now() - start, utils::testing::kPatience);
    // Cutting the rest short must not let the loop run another statement on its way out.
    EXPECT_EQ(interp->statements_.load(), 1);
    EXPECT_TRUE(settings::SlotZPEmu[0].load());
    EXPECT_TRUE(vm->IsDying());
    interp->OnStatement = nullptr;
  }
}

TEST_F(SlotScheduler, FailedStepRequestsARestartAndReleasesRequesters) {
  auto interp = MakeInterpreter();
  // Everything seeded here and in the next lines holds the opposite of what is expected after the
  // failure, so each later check shows a real change.
  settings::FirstBoot[0].store(false);
  settings::PureBootVolume[0].Set("local:/disks/a.dsk");
  settings::PureBootVolume2[0].Set("b.dsk");
  settings::PureBootSmartVolume[0].Set("c.po");
  settings::CobblestowPath.Set("/cobble");
  // Subscribed so that the message sent after the failure has a receiver to lose; Received being
  // false then shows that the subscription was dropped.
  servicebus::Subscribe(0, servicebus::DiskIIInsertBytes, interp);

  auto vm = MakeSlot(interp);
  TaskPerformer& performer = vm->Performer();
  // The step fails while a request waits in the queue.
  std::atomic<bool> in_step{false};
  interp->OnInteractive = [&performer, &in_step] {
    // The flag is raised before waiting, which fixes the order between the threads: the test sends
    // its request once the step is running, and the step throws once that request is in the queue.
    in_step = true;
    (void)utils::testing::WaitUntil([&] { return performer.Waiting() != 0; });
    throw Abort("step exploded");
  };
  Running slot(vm);
  ASSERT_TRUE(testsupport::WaitFor([&] { return in_step.load(); }));
  auto waiting = slot.vm->ExecuteRequest("vm.test.unknown", {});
  ASSERT_FALSE(waiting);
  // The request was queued but never served. Its caller must still be released with an error, or
  // ExecuteRequest would block for good on a loop that has ended.
  EXPECT_EQ(waiting.error().Message, kSlotNotRunning);

  EXPECT_TRUE(testsupport::WaitFor([] { return settings::SlotRestart.load(); }));
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return Logged("falling out of mainloop" + std::string(88, '!')); }));
  EXPECT_TRUE(Logged("panic trapped: step exploded"));
  EXPECT_TRUE(Logged("test stack"));
  EXPECT_TRUE(settings::FirstBoot[0].load());
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "");
  EXPECT_EQ(settings::PureBootVolume2[0].Get(), "");
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "");
  EXPECT_EQ(settings::CobblestowPath.Get(), "");
  EXPECT_FALSE(servicebus::SendServiceBusMessage(0, servicebus::DiskIIInsertBytes).Received);

  // Later requests end at once; the failed slot still stops cleanly, without a teardown.
  auto later = slot.vm->ExecuteRequest("vm.test.unknown", {});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().Message, kSlotNotRunning);
  EXPECT_TRUE(slot.vm->Stop());
  EXPECT_FALSE(Logged("TEAR DOWN IS HAPPENING!!!!"));
  // Even without the teardown, Stop lets the interpreter go, so it no longer points at the slot.
  EXPECT_EQ(interp->BoundVM(), nullptr);
  interp->OnInteractive = nullptr;
  servicebus::Unsubscribe(0, interp.get());
}

// An interpreter whose memory write aborts, so a "vm.memory.set" handler fails.
class FailingWrites : public TestInterpreter {
 public:
  using TestInterpreter::TestInterpreter;
  void SetMemory(int64_t, uint64_t) override { throw Abort("write exploded"); }
};

TEST_F(SlotScheduler, FailedTaskHandlerIsAnsweredAndRequestsARestart) {
  auto interp = std::make_shared<FailingWrites>(ram_, dialect_);
  Running slot(MakeSlot(interp));
  auto reply = slot.vm->ExecuteRequest("vm.memory.set", {int64_t{50}, int64_t{255}});
  ASSERT_FALSE(reply);
  // The request whose handler failed gets its own error, unlike requests that come after the loop
  // has ended, which get kSlotNotRunning as checked below.
  EXPECT_EQ(reply.error().Message, kTaskAborted);
  EXPECT_TRUE(testsupport::WaitFor([] { return settings::SlotRestart.load(); }));
  EXPECT_TRUE(testsupport::WaitFor([&] { return Logged("panic trapped: write exploded"); }));
  EXPECT_FALSE(Logged("Responded to task"));
  auto later = slot.vm->ExecuteRequest("vm.test.unknown", {});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().Message, kSlotNotRunning);
}

TEST_F(SlotScheduler, BootCheckWithoutATextLayerIsTrapped) {
  // The check is still to be done and the producer is ready, so the loop attempts it. The attempt
  // fails before BootCheck is called on the interpreter, and the done flag stays false.
  settings::BootCheckDone.store(false);
  SetProducerIsReady(true);
  auto interp = MakeInterpreter();
  Running slot(MakeSlot(interp));
  EXPECT_TRUE(testsupport::WaitFor([] { return settings::SlotRestart.load(); }));
  EXPECT_FALSE(interp->Called("BootCheck"));
  EXPECT_FALSE(settings::BootCheckDone.load());
}

TEST_F(SlotScheduler, StopRunsTheTeardownAndEndsBothThreads) {
  auto parent = MakeInterpreter();
  auto child = MakeInterpreter();
  parent->SetChild(child);
  child->SetParent(parent);
  settings::BlockUIRunning[0].store(true);
  settings::LayerState.store(5);
  settings::ActiveState.store(6);

  auto vm = MakeSlot(parent);
  // The slot was given the parent but answers with its child, so the child is the one that steps
  // and has its recording and music stopped.
  ASSERT_EQ(vm->GetInterpreter(), child);
  // Linking and binding have already been recorded on the parent; clearing them leaves just the
  // teardown's calls for the exact comparison below.
  parent->ClearCalls();
  vm->Start(nullptr);
  ASSERT_TRUE(testsupport::WaitFor([&] { return child->interactive_.load() >= 1; }));
  EXPECT_TRUE(vm->Stop());

  EXPECT_TRUE(Logged("TEAR DOWN IS HAPPENING!!!!"));
  EXPECT_TRUE(vm->IsDying());
  EXPECT_EQ(dialect_->DriverStops.load(), 1);
  EXPECT_EQ(services_.Clock->syncs_.load(), 1);
  EXPECT_FALSE(settings::BlockUIRunning[0].load());
  EXPECT_EQ(settings::LayerState.load(), 0u);
  EXPECT_EQ(settings::ActiveState.load(), 0u);
  const std::vector<std::string> child_calls = {"StopRecordingHard", "StopMusic", "SetChild none",
                                                "Bind none", "SetProducer none"};
  auto calls = child->Calls();
  // Plain "Bind" entries come from setting up the links and are filtered out. "Bind none" differs
  // as a string and stays, so the order of the teardown calls is still compared exactly.
  calls.erase(
      std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c == "Bind"; }),
      calls.end());
  EXPECT_EQ(calls, child_calls);
  EXPECT_EQ(parent->Calls(),
            (std::vector<std::string>{"SetChild none", "Bind none", "SetProducer none"}));
  EXPECT_EQ(vm->GetProducer(), nullptr);

  // The loop's thread is gone and holds the slot no more; nothing answers any longer.
  EXPECT_EQ(vm.use_count(), 1);
  auto reply = vm->ExecuteRequest("vm.test.unknown", {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().Message, kSlotNotRunning);
  EXPECT_TRUE(vm->Stop());
}

TEST_F(SlotScheduler, RequestStopMarksTheSlotDyingBeforeItReturns) {
  auto interp = MakeInterpreter();
  Running run(MakeSlot(interp));
  ASSERT_TRUE(testsupport::WaitFor([&] { return interp->interactive_.load() >= 1; }));
  // The counter is process-wide, so the check compares against its value just before the stop
  // instead of assuming it starts at zero.
  const auto dying = settings::DyingMachines.load();
  run.vm->RequestStop();
  // No other thread has to run first: a requester that comes next is refused at once.
  EXPECT_TRUE(run.vm->IsDying());
  EXPECT_EQ(settings::DyingMachines.load(), dying + 1);
  EXPECT_TRUE(run.vm->Performer().IsShutdown());
}

// An interpreter whose music takes a while to stop, so the teardown lasts.
class SlowMusic : public TestInterpreter {
 public:
  using TestInterpreter::TestInterpreter;
  // The delay comes before the base call, so the stop is recorded only after the wait is over.
  void StopMusic() override {
    std::this_thread::sleep_for(60ms);
    TestInterpreter::StopMusic();
  }
};

TEST_F(SlotScheduler, ConcurrentStopsAllWaitForTheEnd) {
  auto interp = std::make_shared<SlowMusic>(ram_, dialect_);
  auto vm = MakeSlot(interp);
  vm->Start(nullptr);
  ASSERT_TRUE(testsupport::WaitFor([&] { return interp->interactive_.load() >= 1; }));
  std::atomic<int> ended_before_return{0};
  auto stopper = [&] {
    EXPECT_TRUE(vm->Stop());
    // Read straight after Stop returns, on the same thread. A Stop that came back while the
    // teardown was still running would miss this line and leave the count below 2.
    if (Logged("falling out of mainloop")) ended_before_return++;
  };
  std::jthread first(stopper);
  // The second stop comes while the first is under way.
  ASSERT_TRUE(testsupport::WaitFor([&] { return vm->IsDying(); }));
  std::jthread second(stopper);
  first.join();
  second.join();
  EXPECT_EQ(ended_before_return.load(), 2);
}

class NamedDialect : public TestDialect {
 public:
  // The name is what the test varies; everything else, including the DriverStops counter, comes
  // from TestDialect.
  explicit NamedDialect(std::string name) : name_(std::move(name)) {}
  std::string GetShortName() override { return name_; }

 private:
  std::string name_;
};

TEST_F(SlotScheduler, TeardownStopsTheDriverOnlyOfALogoDialect) {
  struct Case {
    std::string dialect;
    int driver_stops;
  };
  // Both dialects go through the same teardown, and recording is stopped for both; the driver is
  // stopped once for "logo" and not at all for "fp".
  for (const auto& c : {Case{"logo", 1}, Case{"fp", 0}}) {
    auto dialect = std::make_shared<NamedDialect>(c.dialect);
    auto interp = std::make_shared<TestInterpreter>(ram_, dialect);
    auto vm = MakeSlot(interp);
    vm->Start(nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return interp->interactive_.load() >= 1; }));
    EXPECT_TRUE(vm->Stop());
    EXPECT_EQ(dialect->DriverStops.load(), c.driver_stops) << c.dialect;
    EXPECT_TRUE(interp->Called("StopRecordingHard")) << c.dialect;
  }
}

TEST_F(SlotScheduler, StopFromTheSchedulerThreadEndsTheLoop) {
  auto interp = MakeInterpreter();
  auto vm = MakeSlot(interp);
  // Raw pointers go into the callback so that it adds no owner: a captured shared_ptr would keep
  // use_count above the 1 expected at the end.
  VM* raw = vm.get();
  std::atomic<int> stops{0};
  std::atomic<bool> stopped_ok{false};
  std::atomic<bool> kept_until_teardown{false};
  TestInterpreter* e = interp.get();
  interp->OnInteractive = [raw, e, &stops, &stopped_ok, &kept_until_teardown] {
    // Just the first step asks for the stop. Any later step would still be counted, so stops being
    // 1 at the end shows the loop took no further step.
    if (stops.fetch_add(1) != 0) return;
    // Called on the loop's own thread, Stop cannot wait for that thread to end; it has to report
    // success and return into this step.
    stopped_ok = raw->OnSchedulerThread() && raw->Stop().has_value();
    // Only raised: the loop still runs here, so the interpreters are not let go yet.
    kept_until_teardown = e->BoundVM() != nullptr && !e->Called("SetProducer none");
  };
  vm->Start(nullptr);
  EXPECT_TRUE(testsupport::WaitFor([&] { return Logged("falling out of mainloop"); }));
  EXPECT_TRUE(stopped_ok.load());
  EXPECT_TRUE(kept_until_teardown.load());
  EXPECT_EQ(stops.load(), 1);
  EXPECT_TRUE(Logged("TEAR DOWN IS HAPPENING!!!!"));
  EXPECT_FALSE(vm->OnSchedulerThread());
  // A Stop from outside after the loop has ended by itself still succeeds, and afterwards the slot
  // is down to one owner.
  EXPECT_TRUE(vm->Stop());
  EXPECT_TRUE(vm->IsDying());
  EXPECT_EQ(vm.use_count(), 1);
  interp->OnInteractive = nullptr;
}

TEST_F(SlotScheduler, StopOfASlotNeverStartedClearsTheProducerEntry) {
  testsupport::DropRecorder producer;
  auto vm = MakeSlot(nullptr, &producer);
  EXPECT_TRUE(vm->Stop());
  // The producer is told to drop slot 0 exactly once, although no loop ever ran. The second slot
  // below has no producer, and its Stop must succeed all the same.
  EXPECT_EQ(producer.dropped, std::vector<int64_t>{0});

  auto orphan = MakeSlot(nullptr);
  EXPECT_TRUE(orphan->Stop());
}

// Every kind of idle pass rests until something happens: a queued task, Wake or the stop.
TEST_F(SlotScheduler, QueuedTasksAndWakesEndEveryKindOfRest) {
  struct Case {
    const char* name;
    std::function<void(TestInterpreter&)> setup;  // none: the slot has no interpreter
  };
  const Case cases[] = {
      {"no interpreter", nullptr},
      {"idle console", [](TestInterpreter&) {}},
      {"disabled", [](TestInterpreter& e) { e.disabled_ = true; }},
      {"paused", [](TestInterpreter& e) { e.state_ = EntityState::PAUSED; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<StopOnlyClock>();
    std::shared_ptr<TestInterpreter> interp;
    if (c.setup) {
      interp = MakeInterpreter();
      c.setup(*interp);
    }
    auto vm = MakeSlot(interp);
    vm->SetPacingClock(clock);
    Running slot(vm);
    const auto start = SteadyClock::now();
    for (int i = 0; i < 3; ++i) {
      // The request is sent while the loop is in a rest that ends on its token, so a prompt answer
      // shows that queuing a task fires it. Waiting again in each round makes sure that every new
      // rest can be interrupted too.
      ASSERT_TRUE(testsupport::WaitFor([&] { return clock->resting_.load() == 1; }));
      auto reply = vm->ExecuteRequest("vm.test.unknown", {});
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().Message, "unrecognised action: vm.test.unknown");
    }
    EXPECT_LT(SteadyClock::now() - start, utils::testing::kPatience);

    ASSERT_TRUE(testsupport::WaitFor([&] { return clock->resting_.load() == 1; }));
    // Read while the loop is resting, so the current rest is not counted yet; a higher value after
    // Wake means that this rest was ended.
    const int before = clock->rests_.load();
    vm->Wake();
    EXPECT_TRUE(testsupport::WaitFor([&] { return clock->rests_.load() > before; }));
  }
}

TEST_F(SlotScheduler, PendingTasksAreServedOneAtATimeWithoutWaiting) {
  // This slot is never started, so the test's own thread serves the queue and can look at it
  // between two calls.
  auto vm = MakeSlot(nullptr);
  vm->ExecutePendingTasks();  // nothing waiting: returns at once
  std::vector<std::shared_ptr<ResponseQueue>> replies;
  for (int i = 0; i < 2; ++i) {
    // The task is built by hand with its own response queue, since ExecuteRequest would wait for a
    // reply that nothing sends until ExecutePendingTasks is called.
    auto task = std::make_shared<Task>(
        Task{"vm.test.unknown", {}, std::make_shared<ResponseQueue>(kResponseCapacity)});
    replies.push_back(task->Response);
    vm->TaskRequest(task);
  }
  vm->ExecutePendingTasks();
  // One call answers one task, oldest first: after the first call the queue sizes are 1 and 0 with
  // one task waiting, and after the second both replies are there.
  EXPECT_EQ(replies[0]->Size(), 1u);
  EXPECT_EQ(replies[1]->Size(), 0u);
  EXPECT_EQ(vm->Performer().Waiting(), 1u);
  vm->ExecutePendingTasks();
  EXPECT_EQ(replies[1]->Size(), 1u);
  EXPECT_FALSE(Logged("Received task request"));
}

// The console's step goes on to the next typed key only where the loop would come straight back
// to it: a waiting task, a stop of the interpreter's kind, another console or a child, and any
// thread but the scheduler's each send it back to the loop.
TEST_F(SlotScheduler, ConsoleGoesOnOnlyWhereTheLoopWouldComeBack) {
  settings::KeyBuffer.Clear();
  auto clock = std::make_shared<types::FakePacingClock>();
  auto interp = MakeInterpreter();
  auto other = MakeInterpreter();
  // A stopped interpreter without a child is the idle console, the starting point that each case
  // departs from and returns to.
  interp->SetState(EntityState::STOPPED);
  auto vm = MakeSlot(interp);
  vm->SetPacingClock(clock);
  struct Case {
    const char* name;
    // set brings about one condition and undo takes it back, so the cases run one after another on
    // the same slot without affecting each other.
    std::function<void()> set;
    std::function<void()> undo;
    bool goesOn;
  };
  // Kept outside the case so that the reply can be checked after the loop has stopped.
  std::shared_ptr<ResponseQueue> reply;
  const std::vector<Case> cases = {
      {"nothing else", [] {}, [] {}, true},
      {"a task waits",
       [&] {
         auto task = std::make_shared<Task>(
             Task{"vm.test.unknown", {}, std::make_shared<ResponseQueue>(kResponseCapacity)});
         reply = task->Response;
         // Queued from another thread: on this one the request would be answered inline.
         std::thread([&] { vm->TaskRequest(task); }).join();
       },
       [&] { vm->ExecutePendingTasks(); }, false},
      {"paused", [&] { interp->SetState(EntityState::PAUSED); },
       [&] { interp->SetState(EntityState::STOPPED); }, false},
      {"disabled", [&] { interp->SetDisabled(true); }, [&] { interp->SetDisabled(false); }, false},
      {"waiting for the world", [&] { interp->StopTheWorld(); }, [&] { interp->ResumeTheWorld(); },
       false},
      {"a child", [&] { interp->SetChild(other); }, [&] { interp->SetChild(nullptr); }, false},
  };
  std::vector<bool> answers, afterwards;
  std::atomic<bool> asked{false};
  // The questions are asked from inside a step because the answer depends on being on the
  // scheduler's thread. Results are only collected here and are compared on the test's thread
  // after Stop.
  interp->OnInteractive = [&] {
    if (asked.load()) return;
    for (const Case& c : cases) {
      c.set();
      answers.push_back(vm->ConsoleGoesOn(*interp));
      c.undo();
      // Asked again after each undo: a true answer here shows that the condition, and not
      // something left behind by an earlier case, caused the refusal.
      afterwards.push_back(vm->ConsoleGoesOn(*interp));
    }
    answers.push_back(vm->ConsoleGoesOn(*other));
    // Set last, so the test's thread does not go on until the answers are complete, and later
    // steps return at once without asking again.
    asked.store(true);
  };
  vm->Start(nullptr);
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return asked.load(); }));
  EXPECT_FALSE(vm->ConsoleGoesOn(*interp)) << "off the scheduler thread";
  EXPECT_TRUE(vm->Stop());
  interp->OnInteractive = nullptr;
  // Six cases and the question about the other interpreter make seven answers; checking the size
  // first keeps the indexing below within bounds.
  ASSERT_EQ(answers.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(answers[i], cases[i].goesOn) << cases[i].name;
    EXPECT_TRUE(afterwards[i]) << "after " << cases[i].name;
  }
  EXPECT_FALSE(answers.back()) << "another interpreter's console";
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Size(), 1u) << "the task was answered";
}

}  // namespace
}  // namespace gq::core
