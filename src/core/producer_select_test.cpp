/*
 * Exercises slot selection, creation on demand, pausing, input and remote shutdown through the
 * ProducerTest fixture. Tests either let the producer build a machine through the fixture's
 * services or place a bare one around a TestInterpreter, whose recorded calls and preset state
 * they then check. Settings are process-wide, so tests first set them to the opposite of what they
 * expect. Threaded cases poll with WaitFor, and CreationGate holds a build open so that the state
 * in the middle of it can be seen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/producer.h"
#include "core/testing/producer_testutil.h"
#include "core/types/entity_state.h"
#include "core/vm.h"

namespace gq::core {
namespace {

using testsupport::ProducerTest;
using testsupport::TestInterpreter;
using testsupport::WaitFor;
using types::EntityState;

// The record is published as a shared pointer to const, so it is filled in completely before Set.
void PendRunCommand(const std::string& command) {
  settings::VMLauncherConfig r;
  r.RunCommand = command;
  settings::VMLaunch[0].Set(std::make_shared<const settings::VMLauncherConfig>(r));
}

// Stop leaves the dead machine in the table, so this covers replacement of a dying machine and not
// of an empty slot. The pending record must be used up by that one creation.
TEST_F(ProducerTest, SelectCreatesAStoppedSlotFromThePendingRecordOnce) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto stopped = p->GetVM(0);
  p->Stop();
  PendRunCommand("print 1");
  // Context 3 and the two zero flags differ from the expected 0, 1 and 1, so the checks below
  // prove that Select wrote them.
  p->Context = 3;
  settings::ActiveState = 0;
  settings::LayerState = 0;

  p->Select(7);
  auto live = p->GetVM(0);
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, stopped);
  EXPECT_FALSE(live->IsDying());
  EXPECT_EQ(settings::VMLaunch[0].Get(), nullptr);
  EXPECT_FALSE(settings::VideoSuspended.load());
  EXPECT_EQ(p->Context.load(), 0);
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(settings::LayerState.load(), 1u);
  EXPECT_FALSE(live->GetInterpreter()->IsDisabled());

  const auto made = scope.Services->InterpreterCount();
  // The slot now holds a live machine, so a second selection must keep it and build nothing.
  p->Select(0);
  EXPECT_EQ(p->GetVM(0), live);
  EXPECT_EQ(scope.Services->InterpreterCount(), made);
}

TEST_F(ProducerTest, SelectStopsTheClockOnlyFor6502CodeWithoutRemoteInterpreter) {
  struct Case {
    EntityState state;
    bool remint;
    bool running_after;
    int starts;
  };
  // Columns are the state, the remote flag, whether the clock runs afterwards and how often it was
  // started. The third row is the odd one: 6502 code with a remote interpreter leaves the clock
  // running with 0 starts, whereas RUNNING and STOPPED start it once.
  const Case cases[] = {
      {EntityState::EXEC6502, false, false, 0}, {EntityState::DIRECTEXEC6502, false, false, 0},
      {EntityState::EXEC6502, true, true, 0},   {EntityState::RUNNING, false, true, 1},
      {EntityState::STOPPED, true, true, 1},
  };
  auto e = std::make_shared<TestInterpreter>();
  PlaceBareVM(e);
  for (const auto& c : cases) {
    e->state_ = c.state;
    e->disabled_ = true;
    settings::IsRemInt = c.remint;
    // Reset for each row, since the same clock and interpreter serve them all and the previous row
    // may have stopped the clock.
    scope.Clock->running_ = true;
    scope.Clock->starts_ = 0;
    p->Select(0);
    EXPECT_EQ(scope.Clock->running_.load(), c.running_after) << static_cast<int>(c.state);
    EXPECT_EQ(scope.Clock->starts_.load(), c.starts) << static_cast<int>(c.state);
    EXPECT_FALSE(e->IsDisabled());
    EXPECT_FALSE(e->IsWaitingForWorld());
  }
}

// Holds every new interpreter's creation until opened, so a test can see what a caller does while
// a slot is being built.
class CreationGate {
 public:
  explicit CreationGate(testsupport::TestServices& services) {
    // The hook captures this gate, so a creation must not reach it after the gate is gone.
    services.Prepare = [this](TestInterpreter&) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return open_; });
    };
  }
  // Opens on the way out too, so a failed ASSERT does not leave the building thread blocked for
  // good.
  ~CreationGate() { Open(); }
  void Open() {
    {
      // Changed under the mutex so that a waiter cannot miss the change between its test and its
      // sleep.
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The window thread never waits on the slot: an empty slot's interpreter is asked for once and
// built elsewhere, and a selection runs on a thread of the producer.
TEST_F(ProducerTest, WindowThreadHandsCreationOffAndNeverWaits) {
  p->SetWindowThread(std::this_thread::get_id());
  {
    CreationGate gate(*scope.Services);
    // The first call hands the creation off and the second finds it under way; both come back
    // empty while the gate is shut.
    EXPECT_EQ(p->GetInterpreter(0), nullptr);
    EXPECT_EQ(p->GetInterpreter(0), nullptr);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return p->GetInterpreter(0) != nullptr; }));
  }
  ASSERT_TRUE(WaitFor([&] { return !settings::VideoSuspended.load(); }));
  // One interpreter after two early calls and all the polling shows that the hand-off happened
  // once.
  EXPECT_EQ(scope.Services->InterpreterCount(), 1u);

  auto stopped = p->GetVM(0);
  p->Stop();
  {
    CreationGate gate(*scope.Services);
    p->Select(0);
    // Select came back while the replacement is still held at its creation.
    EXPECT_EQ(p->GetVM(0), stopped);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] {
      auto live = p->GetVM(0);
      // A new machine in the table is not enough, since Select still has work after creating it;
      // the video and state flags show that it got through that as well.
      return live && live != stopped && !settings::VideoSuspended.load() &&
             settings::ActiveState.load() == 1;
    }));
  }
  EXPECT_EQ(scope.Services->InterpreterCount(), 2u);
  // The default id takes the window-thread role away from the test thread again.
  p->SetWindowThread({});
}

TEST_F(ProducerTest, GetInterpreterFoldsEverySlotToZeroAndCreatesOnce) {
  // 5, -1 and 0 must all reach the same interpreter, with one creation between them.
  auto e = p->GetInterpreter(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(p->GetInterpreter(-1), e);
  EXPECT_EQ(p->GetInterpreter(0), e);
  EXPECT_EQ(scope.Services->InterpreterCount(), 1u);
  EXPECT_EQ(p->GetInterpreterList(), (std::vector<interfaces::InterpretablePtr>{e}));

  auto vm = p->GetVM(0);
  p->DropVM(0);
  // The dropped slot still has its place in the list, as a null entry.
  EXPECT_EQ(p->GetInterpreterList(), (std::vector<interfaces::InterpretablePtr>{nullptr}));
  // A dropped machine is not stopped; the producer no longer reaches it.
  (void)vm->Stop();
}

TEST_F(ProducerTest, GetInterpreterAnswersNoneWhenCreationFails) {
  // The named machine file cannot be loaded, so creation fails; the caller gets null and the table
  // stays empty.
  settings::SpecFile[0].Set("no-such-machine.yaml");
  EXPECT_EQ(p->GetInterpreter(0), nullptr);
  EXPECT_EQ(p->GetVM(0), nullptr);
}

TEST_F(ProducerTest, ActivateCreatesOnlyAMissingSlotAndEnablesIt) {
  p->Activate(4);
  auto vm = p->GetVM(0);
  ASSERT_NE(vm, nullptr);
  auto e = scope.Services->LastInterpreter();
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(settings::LayerState.load(), 1u);

  // Disabled by hand, so that the second Activate has something to undo while keeping the same
  // machine.
  e->disabled_ = true;
  p->Activate(0);
  EXPECT_EQ(p->GetVM(0), vm);
  EXPECT_FALSE(e->IsDisabled());
  EXPECT_TRUE(p->AmIActive(*e));
  // AmIActive compares the interpreter's id with ThreadActive[0], so changing the entry to 9 is
  // enough to make it false. It is put back afterwards.
  p->ThreadActive[0] = 9;
  EXPECT_FALSE(p->AmIActive(*e));
  p->ThreadActive[0] = 0;
}

TEST_F(ProducerTest, RunningIsJudgedOnTheInnermostInterpreter) {
  struct Case {
    EntityState top;
    bool with_child;
    EntityState child;
    bool running;
  };
  // The last two rows matter most: a running parent with a stopped child is false, and a stopped
  // parent with a running child is true, so the child's state decides.
  const Case cases[] = {
      {EntityState::STOPPED, false, EntityState::STOPPED, false},
      {EntityState::RUNNING, false, EntityState::STOPPED, true},
      {EntityState::DIRECTRUNNING, false, EntityState::STOPPED, true},
      {EntityState::RUNNING, true, EntityState::STOPPED, false},
      {EntityState::STOPPED, true, EntityState::DIRECTRUNNING, true},
  };
  // With no machine placed yet, an empty table must read as not running.
  EXPECT_FALSE(p->HasRunningInterpreters());
  for (const auto& c : cases) {
    auto top = std::make_shared<TestInterpreter>();
    top->state_ = c.top;
    if (c.with_child) {
      auto child = std::make_shared<TestInterpreter>();
      child->state_ = c.child;
      top->SetChild(child);
    }
    PlaceBareVM(top);
    EXPECT_EQ(p->HasRunningInterpreters(), c.running) << static_cast<int>(c.top);
  }
}

TEST_F(ProducerTest, StopResumeAndHaltTheWorld) {
  auto e = std::make_shared<TestInterpreter>();
  PlaceBareVM(e);
  settings::ActiveState = 1;
  settings::LayerState = 1;
  p->StopTheWorld(0);
  // Compares the whole list, so the order of the calls is checked along with their presence.
  EXPECT_EQ(e->Calls(), (std::vector<std::string>{"StopTheWorld", "SetDisabled true"}));
  EXPECT_EQ(settings::ActiveState.load(), 0u);
  EXPECT_EQ(settings::LayerState.load(), 0u);

  e->ClearCalls();
  p->ResumeTheWorld(0);
  EXPECT_EQ(e->Calls(), (std::vector<std::string>{"ResumeTheWorld", "SetDisabled false"}));
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(settings::LayerState.load(), 1u);

  e->ClearCalls();
  p->Halt(0);
  EXPECT_EQ(e->Calls(), (std::vector<std::string>{"Halt6502 0", "Halt"}));
  EXPECT_TRUE(p->Freeze(0).empty());

  // Slot numbers outside the table change nothing.
  e->ClearCalls();
  p->StopTheWorld(2);
  // This must return at once; waiting for slot -3 to be filled would hang the test.
  p->ResumeTheWorld(-3);
  p->Halt(1);
  EXPECT_TRUE(e->Calls().empty());
}

TEST_F(ProducerTest, ResumeTheWorldWaitsForTheSlot) {
  auto e = std::make_shared<TestInterpreter>();
  std::jthread later([&] {
    // The slot is polled every 50 ms, so a machine placed after about 80 ms is found at roughly
    // the third look, near 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    PlaceBareVM(e);
  });
  const auto start = std::chrono::steady_clock::now();
  p->ResumeTheWorld(0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
  EXPECT_TRUE(e->Called("ResumeTheWorld"));
}

// Nothing fills the slot here, so the wait can end only through the stop that Shutdown requests.
TEST_F(ProducerTest, ResumeTheWorldEndsOnShutdown) {
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p->Shutdown();
  });
  p->ResumeTheWorld(0);
  EXPECT_EQ(p->GetVM(0), nullptr);
}

TEST_F(ProducerTest, InjectCommandsKeepsWhatTheKeyBufferHolds) {
  p->InjectPace = std::chrono::milliseconds(1);
  const auto start = std::chrono::steady_clock::now();
  // Of the 40 characters 32 are kept and 8 dropped, yet at 1 ms each the call still lasts at least
  // 40 ms.
  p->InjectCommands(3, std::string(40, 'a'));
  // The pause follows every code point, dropped ones included.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(settings::KeyBuffer.Size(), 32u);

  settings::KeyBuffer.Clear();
  // The bytes C3 A9 are one UTF-8 code point, U+00E9, so four bytes arrive as three key codes.
  p->InjectCommands(0, "x\xc3\xa9y");
  EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{'x', 0xE9, 'y'}));
}

TEST_F(ProducerTest, ContextsStayAtZeroAndAllSlotsKeepInputContext) {
  EXPECT_TRUE(p->SetContext(3).has_value());
  EXPECT_EQ(p->GetContext(), 0);

  p->InputContext = 5;
  // -1 must leave the 5 alone, while the 2 further down is folded to 0.
  EXPECT_TRUE(p->SetInputContext(-1).has_value());
  EXPECT_EQ(p->InputContext.load(), 5);
  EXPECT_EQ(ram->GetKeyIndex(0), 0);
  EXPECT_TRUE(p->SetInputContext(2).has_value());
  EXPECT_EQ(p->InputContext.load(), 0);
  EXPECT_EQ(ram->GetKeyIndex(0), 0);
}

TEST_F(ProducerTest, ParseGoesToTheContextSlot) {
  auto e = std::make_shared<TestInterpreter>();
  PlaceBareVM(e);
  p->Parse("fd 10");
  EXPECT_TRUE(e->Called("Parse fd 10"));
}

TEST_F(ProducerTest, PostCallbackAndMasterLayerPosition) {
  std::vector<int64_t> posted;
  // Posting before a callback is set must do nothing rather than call an empty function.
  p->Post(0);
  p->SetPostCallback(0, [&](int64_t slot) { posted.push_back(slot); });
  ASSERT_TRUE(static_cast<bool>(p->GetMemoryCallback(0)));
  p->Post(0);
  // Slot 1 is outside the table, so the callback must not see it and posted stays at one entry.
  p->Post(1);
  EXPECT_EQ(posted, (std::vector<int64_t>{0}));

  EXPECT_FALSE(ProducerTestAccess::ForceUpdate(*p, 0));
  p->SetMasterLayerPos(0, 12.5, -3);
  EXPECT_EQ(p->GetMasterLayerPos(0), (std::pair<double, double>{12.5, -3}));
  EXPECT_TRUE(ProducerTestAccess::ForceUpdate(*p, 0));
  p->SetMasterLayerPos(1, 1, 1);
  // The write to slot 1 was ignored, and reading an invalid slot gives a pair of zeros.
  EXPECT_EQ(p->GetMasterLayerPos(1), (std::pair<double, double>{0, 0}));
}

TEST_F(ProducerTest, EndRemotesWithoutAMachineOnlyResetsContexts) {
  p->Context = 2;
  p->InputContext = 4;
  settings::ActiveState = 1;
  p->SetMasterLayerPos(0, 5, 5);
  p->EndRemotes();
  EXPECT_EQ(p->Context.load(), 0);
  EXPECT_EQ(p->InputContext.load(), 0);
  EXPECT_EQ(settings::ActiveState.load(), 0u);
  // The position is reset only for a slot with a running machine, so with none it keeps 5, 5 while
  // the contexts and ActiveState still drop to 0.
  EXPECT_EQ(p->GetMasterLayerPos(0), (std::pair<double, double>{5, 5}));
}

TEST_F(ProducerTest, EndRemotesEndsRemoteControlAndClearsTheScreen) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto e = scope.Services->LastInterpreter();
  e->remote_ = true;
  p->SetMasterLayerPos(0, 5, 5);
  // Clears what creation recorded, so that the first entry checked below comes from EndRemotes.
  e->ClearCalls();
  p->EndRemotes();
  EXPECT_FALSE(e->IsRemote());
  EXPECT_EQ(p->GetMasterLayerPos(0), (std::pair<double, double>{0, 0}));
  const auto calls = e->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "EndRemote");
  EXPECT_TRUE(e->Called("EndProgram"));
}

TEST_F(ProducerTest, EndRemotesPassesOverAStoppedMachine) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto e = scope.Services->LastInterpreter();
  e->remote_ = true;
  // The machine stays in the table but is dying, so neither EndRemote nor EndProgram may reach its
  // interpreter.
  p->Stop();
  e->ClearCalls();
  EXPECT_NO_THROW(p->EndRemotes());
  EXPECT_TRUE(e->Calls().empty());
  EXPECT_EQ(settings::ActiveState.load(), 0u);
}

TEST_F(ProducerTest, HousekeepingOutlivesAFailedPass) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto e = scope.Services->LastInterpreter();
  std::atomic<int> passes{0};
  e->OnEndProgram = [&] {
    // The first pass throws an int, which a handler for std::exception alone would miss; later
    // passes throw a runtime_error.
    if (passes.fetch_add(1) == 0) throw 7;
    throw std::runtime_error("second failure");
  };
  std::jthread run([this](std::stop_token stop) { p->RunUntil(stop); });
  for (int want = 1; want <= 3; ++want) {
    p->CallEndRemotes();
    // Waits for the flag to fall as well as for the pass, as raising it again too early could
    // merge two requests into one.
    EXPECT_TRUE(WaitFor([&] { return passes.load() >= want && !p->EndRemotesNeeded.load(); }))
        << "pass " << want;
  }
  run.request_stop();
  run.join();
  // The hook refers to the local counter, so it is removed before the counter goes out of scope,
  // and after the thread that calls it has ended.
  e->OnEndProgram = nullptr;
}

TEST_F(ProducerTest, DropVMEmptiesTheEntryWithoutStopping) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto vm = p->GetVM(0);
  p->DropVM(0);
  // Slot 3 is outside the table, so this call must change nothing.
  p->DropVM(3);
  EXPECT_EQ(p->GetVM(0), nullptr);
  EXPECT_FALSE(vm->IsDying());
  (void)vm->Stop();
}

}  // namespace
}  // namespace gq::core
