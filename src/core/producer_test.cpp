/*
 * Drives a Producer through the life of slot 0: a pending launch record becomes a config, then a
 * machine is created, rebooted, reset, stopped or shut down. Tests mostly call CreateVM or
 * RebootVM and compare GetVM before and after, while the TestInterpreter's list of calls shows
 * what was asked of the machine. A few use PlaceBareVM instead, so one step can be examined with
 * no scheduler running. Outcomes also land in process-wide settings, which tests first set to the
 * opposite of the expected value. Work done on other threads is awaited with WaitFor.
 */
#include "core/producer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/launch_config.h"
#include "core/testing/producer_testutil.h"
#include "core/vm.h"
#include "filerecord/filerecord.h"
#include "files/kelcontainer.h"
#include "files/overlays.h"
#include "files/presentation_state.h"
#include "presentation/presentation.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using ::testing::HasSubstr;
using testsupport::ProducerTest;
using testsupport::TestInterpreter;
using testsupport::WaitFor;

// Fills Pakfile, ZXState and ForceSplash too, so a test that expects a config without pack, state
// or splash fails if one of them leaks through.
settings::VMLauncherConfig FullRecord() {
  settings::VMLauncherConfig r;
  r.WorkingDir = "/work";
  r.Disks = {"a.dsk", "b.dsk"};
  r.Pakfile = "/game.pak";
  r.SmartPort = "hd.po";
  r.RunFile = "run.lgo";
  r.RunCommand = "print 1";
  r.Dialect = "logo";
  r.ZXState = "zx";
  r.ForceSplash = true;
  return r;
}

// Stores a copy of the record, so a caller may change or drop its own afterwards; a record still
// pending in slot 0 is replaced.
void Pend(const settings::VMLauncherConfig& r) {
  settings::VMLaunch[0].Set(std::make_shared<const settings::VMLauncherConfig>(r));
}

TEST_F(ProducerTest, PendingRecordBecomesConfigOnceWithoutPackStateOrSplash) {
  Pend(FullRecord());
  auto c = ConfigFromPending(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->WorkingDir, "/work");
  EXPECT_EQ(c->Disks, (std::vector<std::string>{"a.dsk", "b.dsk"}));
  EXPECT_EQ(c->SmartPort, "hd.po");
  EXPECT_EQ(c->RunFile, "run.lgo");
  EXPECT_EQ(c->RunCommand, "print 1");
  EXPECT_EQ(c->Dialect, "logo");
  EXPECT_EQ(c->Pakfile, nullptr);
  EXPECT_FALSE(c->ResumeCPU);
  EXPECT_FALSE(c->VideoFrames.has_value());
  EXPECT_TRUE(c->Controls.empty());
  EXPECT_EQ(c->Pre, nullptr);
  EXPECT_FALSE(c->Forceboot);

  // Reading the record also took it: the pending entry is now null, so a second conversion, and
  // the boot config built from it, yield null instead of launching the same thing twice.
  EXPECT_EQ(settings::VMLaunch[0].Get(), nullptr);
  EXPECT_EQ(ConfigFromPending(0), nullptr);
  EXPECT_EQ(p->BuildBootConfig(0), nullptr);
  EXPECT_EQ(ConfigFromPending(3), nullptr);
}

TEST_F(ProducerTest, ARestartedSlotStartsItsLogoConsoleButDoesNotCheckAgain) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  // Fetched before the reboot, because LastInterpreter afterwards answers with the rebuilt slot's
  // interpreter.
  auto first = scope.Services->LastInterpreter();
  p->RebootVM(0);
  auto rebuilt = scope.Services->LastInterpreter();
  ASSERT_NE(rebuilt, first);
  // The boot check ran once this process (the fixture marks it done); the console starts anew.
  EXPECT_TRUE(WaitFor([&] { return rebuilt->Called("Bootstrap logo"); }));
  EXPECT_TRUE(WaitFor([&] { return rebuilt->Called("ResumeTheWorld"); }));
  // Asked after both waits, once the new slot has been seen running. Asked straight after
  // RebootVM, it could pass merely because nothing had run yet.
  EXPECT_FALSE(rebuilt->Called("BootCheck"));
  EXPECT_FALSE(first->Called("Bootstrap logo"))
      << "a slot made by the boot itself starts at its check";
}

TEST_F(ProducerTest, RebootConsumesThePendingRecordAndTheNextBootsWithout) {
  Pend(FullRecord());
  p->RebootVM(0);
  auto first = p->GetVM(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(settings::VMLaunch[0].Get(), nullptr);

  p->RebootVM(0);
  auto second = p->GetVM(0);
  ASSERT_NE(second, nullptr);
  // Holding first keeps the old machine allocated, so the new one cannot reuse its address and the
  // inequality really proves a new object.
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->IsDying());
  // At least one, not exactly one, since the counter is shared by the whole process.
  EXPECT_GE(settings::DyingMachines.load(), 1)
      << "run loops look for a dying machine while one exists";
  EXPECT_EQ(settings::VMLaunch[0].Get(), nullptr);
}

TEST_F(ProducerTest, CreateBuildsStartsAndStoresTheSlot) {
  // Raised beforehand so that finding it down at the end proves creation lowered it.
  settings::BlueScreen = true;
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto vm = p->GetVM(0);
  ASSERT_NE(vm, nullptr);
  EXPECT_FALSE(vm->IsDying());
  EXPECT_EQ(vm->GetProducer(), p.get());
  EXPECT_EQ(vm->SpecFile, "apple2e-en.yaml");
  EXPECT_NE(vm->GetInterpreter(), nullptr);
  EXPECT_FALSE(settings::VideoSuspended.load());
  EXPECT_FALSE(settings::BlueScreen.load());
}

TEST_F(ProducerTest, CreateRefusesSlotsOutsideTheTable) {
  // Slot 1 is the first index past the one-slot table and -1 covers the lower end. The refusal
  // must come before anything is built, hence the interpreter count of zero below.
  for (int64_t slot : {int64_t{1}, int64_t{-1}, int64_t{9}}) {
    auto st = p->CreateVM(slot, nullptr, nullptr);
    ASSERT_FALSE(st.has_value()) << slot;
    EXPECT_EQ(st.error().Message, "no slot " + std::to_string(slot));
  }
  EXPECT_EQ(p->GetVM(0), nullptr);
  EXPECT_EQ(scope.Services->InterpreterCount(), 0u);
}

TEST_F(ProducerTest, FailedProfileLeavesTheSlotEmptyAndVideoOn) {
  settings::SpecFile[0].Set("no-such-machine.yaml");
  // These three start at the opposite of what a failed creation must leave: 1 becomes 0 for both
  // state masks and false becomes true for FirstBoot. Without that, a failure path that skipped
  // its cleanup would go unnoticed.
  settings::ActiveState = 1;
  settings::LayerState = 1;
  settings::FirstBoot[0] = false;
  auto st = p->CreateVM(0, nullptr, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(p->GetVM(0), nullptr);
  EXPECT_FALSE(settings::VideoSuspended.load());
  EXPECT_TRUE(settings::FirstBoot[0].load());
  EXPECT_EQ(settings::ActiveState.load(), 0u);
  EXPECT_EQ(settings::LayerState.load(), 0u);
}

TEST_F(ProducerTest, ProfileComesFromThePack) {
  // The slot's own profile would fail: a created slot proves the pack's answer was used.
  settings::SpecFile[0].Set("no-such-machine.yaml");

  filerecord::FileRecord archive;
  auto hidden = files::NewKelContainer(archive, "/hidden.pak");
  ASSERT_TRUE(hidden.has_value());
  VMLauncherConfig config;
  config.Pakfile = *hidden;
  ASSERT_TRUE(p->CreateVM(0, &config, nullptr).has_value());
  ASSERT_NE(p->GetVM(0), nullptr);
  EXPECT_EQ(p->GetVM(0)->SpecFile, "apple2e-en.yaml");

  filerecord::FileRecord boot;
  boot.FileName = "demo.dsk";
  boot.Content = "D";
  // Both creations fail, and the message tells which profile was tried. "apple2-plus" gets the
  // ending added and is looked up as "apple2-plus.yaml"; "apple2-plus.yaml" is passed over, so the
  // error names the slot's "no-such-machine.yaml".
  for (const std::string profile : {"apple2-plus", "apple2-plus.yaml"}) {
    const std::string path = "/" + profile + ".pak";
    auto shown = files::NewKelContainerFromFile({boot}, path, profile);
    ASSERT_TRUE(shown.has_value());
    // The mapping is registered without the leading slash, as "apple2-plus.pak" for the path
    // "/apple2-plus.pak".
    files::AddMapping(path.substr(1), "", *shown);
    config.Pakfile = *shown;
    auto st = p->CreateVM(0, &config, nullptr);
    ASSERT_FALSE(st.has_value()) << profile;
    // A name with the ending keeps the slot's own profile.
    EXPECT_THAT(st.error().Message, HasSubstr(profile.ends_with(".yaml") ? "no-such-machine.yaml"
                                                                         : "apple2-plus.yaml"));
  }
}

TEST_F(ProducerTest, DefaultStateInitAppliesOnlyWithoutAPackState) {
  // ProducerSettings does not cover this balance, so the test saves it and puts it back itself.
  const double balance = settings::MockingBoardPSG0Bal.load();
  settings::MockingBoardPSG0Bal = 0.25;
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  EXPECT_EQ(settings::MockingBoardPSG0Bal.load(), -0.5);

  auto state = files::LoadDefaultState(p->GetVM(0)->GetInterpreter().get());
  ASSERT_NE(state, nullptr);
  p->SetPState(0, state, "/pack.pak");
  ASSERT_NE(p->GetPState(0), nullptr);
  // The first creation moved the balance to -0.5, so the marker is set again. This time 0.25 must
  // survive, because the stored pack state keeps the default init from being applied.
  settings::MockingBoardPSG0Bal = 0.25;
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  EXPECT_EQ(settings::MockingBoardPSG0Bal.load(), 0.25);
  p->ClearPState(0);
  settings::MockingBoardPSG0Bal = balance;
}

TEST_F(ProducerTest, ConcurrentCreatesLeaveOneLiveMachine) {
  std::mutex mu;
  std::vector<std::shared_ptr<VM>> made;
  // Prepare may run on both creating threads, hence the lock. The vector also keeps both machines
  // alive, so the one that loses the slot can still be asked whether it is dying.
  scope.Services->Prepare = [&](TestInterpreter& e) {
    std::lock_guard lock(mu);
    made.push_back(std::dynamic_pointer_cast<VM>(e.BoundVM()));
  };
  {
    // The inner block ends by joining both threads, so both creations are over before the results
    // are read.
    std::jthread a([&] { (void)p->CreateVM(0, nullptr, nullptr); });
    std::jthread b([&] { (void)p->CreateVM(0, nullptr, nullptr); });
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(made.size(), 2u);
  auto live = p->GetVM(0);
  // Either thread may win; the rule is that the machine in the table lives and the other is dying.
  ASSERT_TRUE(live == made[0] || live == made[1]);
  auto other = live == made[0] ? made[1] : made[0];
  EXPECT_FALSE(live->IsDying());
  EXPECT_TRUE(other->IsDying());
}

TEST_F(ProducerTest, CreateOnTheSchedulerOfAMachineBeingReplacedGivesUp) {
  // The first slot's scheduler asks for a new slot while another thread is replacing it: that
  // thread holds the creation lock and waits for this scheduler to end.
  auto armed = std::make_shared<std::atomic<bool>>(false);
  // True until the first interpreter is prepared. The exchange in Prepare gives the hook to that
  // one alone, so the replacement machine does not ask for a slot in turn.
  auto first = std::make_shared<std::atomic<bool>>(true);
  auto answer = std::make_shared<std::string>();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Producer* producer = p.get();
  // The flags are captured as shared pointer copies, so they stay valid for a handler on the
  // scheduler thread. The raw producer pointer owns nothing and relies on the fixture keeping p.
  scope.Services->Prepare = [=](TestInterpreter& e) {
    if (!first->exchange(false)) return;
    e.OnInteractive = [=, &e] {
      if (!armed->exchange(false)) return;
      entered->store(true);
      auto vm = e.BoundVM();
      // Holds the request back until the replacement has marked this machine as dying; asked
      // earlier, it would not meet the case under test.
      WaitFor([&] { return vm->IsDying(); });
      auto st = producer->CreateVM(0, nullptr, nullptr);
      *answer = st ? "created" : st.error().Message;
      answered->store(true);
    };
  };
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto old = p->GetVM(0);
  armed->store(true);
  // The handler must be inside the old scheduler before the replacement starts, or the machine
  // could end without having asked.
  ASSERT_TRUE(WaitFor([&] { return entered->load(); }));
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  // Checked without waiting: the replacing CreateVM returns only after the old scheduler has
  // ended, so the answer is already written. If the inner call waited for the creation lock
  // instead of giving up, the two threads would block each other.
  ASSERT_TRUE(answered->load());
  EXPECT_EQ(*answer, "slot 0 is being stopped");
  EXPECT_TRUE(old->IsDying());
  EXPECT_NE(p->GetVM(0), old);
  EXPECT_FALSE(p->GetVM(0)->IsDying());
}

TEST_F(ProducerTest, RebootOfADependantKeepsStatesAndRelinksUnderTheParent) {
  // The parent is held only by this test; the table's slot 0 holds the dependant, which is what
  // gets rebooted.
  auto parent = std::make_shared<VM>(0, ram, p.get());
  auto old = PlaceBareVM(std::make_shared<TestInterpreter>());
  parent->AddDependant(old);
  settings::ActiveState = 1;
  settings::LayerState = 1;

  p->RebootVM(0);
  auto fresh = p->GetVM(0);
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh, old);
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(settings::LayerState.load(), 1u);
  // Exactly one entry: the new machine takes the old one's place and is not added beside it.
  EXPECT_EQ(parent->GetDependants(), (std::vector<std::shared_ptr<VM>>{fresh}));
  EXPECT_EQ(fresh->GetParent(), parent);
}

TEST_F(ProducerTest, ResetHaltsTheChainBottomUpAndReloadsTheDefaultProfile) {
  auto top = std::make_shared<TestInterpreter>();
  auto child = std::make_shared<TestInterpreter>();
  top->SetChild(child);
  child->SetParent(top);
  // Linking the child is itself recorded on the top interpreter, so the list is emptied to leave
  // just what ResetSlot causes.
  top->ClearCalls();
  PlaceBareVM(top);
  settings::DefaultProfile.Set("apple2e-en.yaml");

  p->ResetSlot(0);
  const std::vector<std::string> unwind{"StopRecording", "Halt", "Halt6502 0", "SetChild none"};
  EXPECT_EQ(child->Calls(), unwind);
  auto expected = unwind;
  // Only the top interpreter goes on to load the default profile; the child's list ends with its
  // unwinding.
  expected.insert(expected.end(), {"SetSpec ", "LoadSpec apple2e-en.yaml", "PeripheralReset"});
  EXPECT_EQ(top->Calls(), expected);
}

TEST_F(ProducerTest, MinWait) {
  using std::chrono::milliseconds;
  // The pair holds a slot index and a wait. With no machine to serve, the index is -1 and the wait
  // one second; a disabled or world-stopped interpreter counts as none.
  EXPECT_EQ(p->GetMinWait(),
            (std::pair<int64_t, interfaces::Duration>{-1, std::chrono::seconds(1)}));

  auto e = std::make_shared<TestInterpreter>();
  PlaceBareVM(e);
  e->disabled_ = true;
  EXPECT_EQ(p->GetMinWait(),
            (std::pair<int64_t, interfaces::Duration>{-1, std::chrono::seconds(1)}));
  e->disabled_ = false;
  e->world_stopped_ = true;
  EXPECT_EQ(p->GetMinWait(),
            (std::pair<int64_t, interfaces::Duration>{-1, std::chrono::seconds(1)}));
  e->world_stopped_ = false;

  // A deadline already past gives a zero wait, again with index -1, since there is no slot to wait
  // for.
  e->SetWaitUntil(std::chrono::steady_clock::now() - milliseconds(5));
  EXPECT_EQ(p->GetMinWait(),
            (std::pair<int64_t, interfaces::Duration>{-1, interfaces::Duration::zero()}));

  // Time passes between setting the deadline and asking, so the result is a range: if 1 ms went
  // by, about 19 ms remain.
  e->SetWaitUntil(std::chrono::steady_clock::now() + milliseconds(20));
  auto [index, wait] = p->GetMinWait();
  EXPECT_EQ(index, 0);
  EXPECT_GT(wait, interfaces::Duration::zero());
  EXPECT_LE(wait, milliseconds(20));
}

TEST_F(ProducerTest, HousekeepingServesEndRemotesExceptWhilePaused) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto e = scope.Services->LastInterpreter();
  e->remote_ = true;

  // Paused before the loop starts, so neither request can be served ahead of the check.
  p->Paused = true;
  std::jthread run([this](std::stop_token stop) { p->RunUntil(stop); });
  p->RebootNeeded = true;
  p->CallEndRemotes();
  // 40 ms spans four of the fixture's 10 ms housekeeping periods, enough for an unpaused loop to
  // have acted.
  EXPECT_TRUE(utils::testing::HoldsFor(
      [&] { return p->EndRemotesNeeded.load() && p->RebootNeeded.load() && e->remote_.load(); },
      std::chrono::milliseconds(40)));

  p->Paused = false;
  // Only this flag is awaited. The checks after it therefore also require the remote to be ended
  // and the reboot request lowered by the time it clears.
  EXPECT_TRUE(WaitFor([&] { return !p->EndRemotesNeeded.load(); }));
  EXPECT_FALSE(e->remote_.load());
  EXPECT_TRUE(e->Called("EndProgram"));
  EXPECT_FALSE(p->RebootNeeded.load());
}

TEST_F(ProducerTest, StopKeepsTheStoppedMachineInTheTable) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto vm = p->GetVM(0);
  p->Stop();
  // Stopping, unlike a failed creation, does not empty the slot: the dying machine stays reachable
  // and is still counted.
  EXPECT_EQ(p->GetVM(0), vm);
  EXPECT_TRUE(vm->IsDying());
  EXPECT_EQ(p->GetNumInterpreters(), 1);
}

TEST_F(ProducerTest, SlotsSettleOnlyOnceTheShutdownHasTornThemDown) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto vm = p->GetVM(0);
  EXPECT_FALSE(p->SlotsSettled());
  // A stop outside the shutdown tears the slot down, but a new creation may still follow it.
  p->Stop();
  EXPECT_TRUE(vm->Settled());
  EXPECT_FALSE(p->SlotsSettled());
  // The fixture shuts the same producer down again in TearDown, so a second Shutdown has to be
  // harmless.
  p->Shutdown();
  EXPECT_TRUE(p->SlotsSettled());
}

TEST_F(ProducerTest, StopInterpreterAndTerminateWithoutIdentityReturnAtOnce) {
  // A nonzero marker, to show that StopInterpreter clears the entry even with no machine in the
  // slot. The TerminateSlot calls give nothing to compare; the test passes by their returning, for
  // an empty slot and for one outside the table.
  p->ThreadActive[0] = 5;
  p->StopInterpreter(0);
  EXPECT_EQ(p->ThreadActive[0].load(), 0u);
  p->TerminateSlot(0);
  p->TerminateSlot(4);
}

TEST_F(ProducerTest, NewProducerBootsTheSlotStartsServicesAndRaisesReady) {
  SetProducerIsReady(false);
  settings::BlueScreen = true;
  auto made = NewProducer(nullptr, "ignored");
  ASSERT_TRUE(made.has_value());
  auto np = *made;
  EXPECT_NE(np->GetVM(0), nullptr);
  EXPECT_NE(np->AddressSpace(), nullptr);
  EXPECT_TRUE(ProducerIsReady());
  EXPECT_FALSE(settings::BlueScreen.load());
  EXPECT_GT(np->LastExecute.load(), 0);
  // TearDown shuts down only the fixture's own producer, so this second one must be ended here.
  np->Shutdown();
  EXPECT_TRUE(np->GetVM(0)->IsDying());
}

TEST_F(ProducerTest, NewProducerFailsWithTheCreationError) {
  settings::SpecFile[0].Set("no-such-machine.yaml");
  auto made = NewProducer(nullptr, "");
  ASSERT_FALSE(made.has_value());
  EXPECT_THAT(made.error().Message, HasSubstr("no-such-machine.yaml"));
}

}  // namespace
}  // namespace gq::core
