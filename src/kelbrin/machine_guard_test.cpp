#include "kelbrin/machine_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "files/testing/testutil.h"
#include "kelbrin/peripherals.h"
#include "utils/testing/wait_until.h"

namespace gq::kelbrin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Counts every attempt to reach the network; a crash report must make none.
class WatchedNetwork final : public NetworkClient {
 public:
  void SetRecord(const ClientRecord&) override { Calls.fetch_add(1); }
  Status Connect(const std::string&) override {
    Calls.fetch_add(1);
    return Fail("offline");
  }
  std::string Username() const override { return "tester"; }
  std::atomic<int> Calls{0};
};

class MachineGuardTest : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    REBOOT_NEEDED = false;
    network = std::make_shared<WatchedNetwork>();
  }
  void TearDown() override {
    REBOOT_NEEDED = false;
    UserAreaTest::TearDown();
  }
  int Reports() const {
    const fs::path dir = home.Path() + "/gyroquill/CrashReports";
    if (!fs::exists(dir)) return 0;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().extension() == ".bson";
    return n;
  }

  core::testsupport::SlotServicesScope scope;
  core::testsupport::ProducerSettings saved;
  std::shared_ptr<WatchedNetwork> network;
};

TEST_F(MachineGuardTest, ReportStaysInTheUserAreaAndNothingIsSent) {
  auto made = core::NewProducer(memory::NewMemoryMap(), std::string(kBootstrapCommand));
  ASSERT_TRUE(made.has_value()) << made.error().Message;
  std::shared_ptr<core::Producer> producer = *made;
  MachineGuard guard(producer->AddressSpace(), network, std::this_thread::get_id());

  guard.HandleException("step failed", producer.get());
  producer->Shutdown();

  EXPECT_TRUE(REBOOT_NEEDED.load());
  EXPECT_EQ(network->Calls.load(), 0);
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(guard.LastReport().rfind(home.Path() + "/gyroquill/CrashReports/", 0), 0u)
      << guard.LastReport();
  std::ifstream in(guard.LastReport(), std::ios::binary);
  filerecord::BugReport report;
  report.UnBSON(std::string{std::istreambuf_iterator<char>(in), {}});
  EXPECT_EQ(report.Summary, "System crashed");
  EXPECT_EQ(report.Creator, "tester");
  EXPECT_TRUE(report.Body.starts_with("\nSystem crash  occurred in Slot#0\nstep failed\n"));
}

TEST_F(MachineGuardTest, ReportsPerRunAreCapped) {
  MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
  guard.MaxReports = 2;
  for (int i = 0; i < 5; ++i) guard.HandleException("again", nullptr);
  EXPECT_EQ(Reports(), 2);
  EXPECT_EQ(guard.Crashes.load(), 5);
  EXPECT_EQ(guard.LastReport(), "not kept: too many crash reports in this run");
}

TEST_F(MachineGuardTest, RunMakesAProducerAndShutsItDownOnStop) {
  MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
  std::jthread machine([&guard](std::stop_token stop) { guard.Run(stop); });
  EXPECT_TRUE(core::testsupport::WaitFor([] {
    auto p = ProducerMain();
    return p && p->GetVM(0) && p->NeedsPrompt.load();
  }));
  std::weak_ptr<core::Producer> producer = ProducerMain();
  EXPECT_TRUE(guard.RUNNING.load());
  machine.request_stop();
  machine.join();
  EXPECT_TRUE(guard.STOPPED.load());
  EXPECT_EQ(ProducerMain(), nullptr);
  EXPECT_TRUE(producer.expired());
  EXPECT_EQ(guard.Crashes.load(), 0);
}

// With the housekeeping apart, Run returns once the producer is published, and the producer runs
// on until Run's stop is raised or the housekeeping is joined: its shutdown then ends the guard's
// run on the housekeeping thread.
// The housekeeping thread made ahead of Run (PrepareHousekeeping) is the one Run hands over to.
TEST_F(MachineGuardTest, HousekeepingApartOutlivesRunUntilItsStop) {
  for (const bool byRunsStop : {true, false}) {
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(byRunsStop ? "Run's stop" : "the join");
      SCOPED_TRACE(prepared ? "made ahead" : "made by Run");
      MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
      guard.HousekeepingApart = true;
      if (prepared) guard.PrepareHousekeeping();
      std::stop_source stop;
      std::thread run([&] { guard.Run(stop.get_token()); });
      run.join();
      auto p = ProducerMain();
      ASSERT_NE(p, nullptr) << "published when Run returns";
      EXPECT_NE(p->GetVM(0), nullptr);
      std::weak_ptr<core::Producer> producer = p;
      p.reset();
      std::this_thread::sleep_for(20ms);
      EXPECT_NE(ProducerMain(), nullptr) << "still running after Run";
      EXPECT_FALSE(guard.STOPPED.load());
      if (byRunsStop) {
        stop.request_stop();
        EXPECT_TRUE(core::testsupport::WaitFor([&] { return guard.STOPPED.load(); }));
      }
      guard.JoinHousekeeping();
      EXPECT_TRUE(guard.STOPPED.load());
      EXPECT_EQ(ProducerMain(), nullptr);
      EXPECT_TRUE(producer.expired());
      EXPECT_EQ(guard.Crashes.load(), 0);
    }
  }
}

// A housekeeping thread made ahead of a Run that never comes ends with the guard.
TEST_F(MachineGuardTest, AHousekeepingThreadMadeAheadEndsWithoutARun) {
  MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
  guard.HousekeepingApart = true;
  guard.PrepareHousekeeping();
  guard.JoinHousekeeping();
  EXPECT_EQ(ProducerMain(), nullptr);
  EXPECT_TRUE(guard.STOPPED.load()) << "no run began";
}

// A watch of the teardown answers no while the machine runs, and ends when the machine marks the
// end of its teardown rather than at its deadline.
TEST_F(MachineGuardTest, AWatchOfTheTeardownEndsWhenTheMachineMarksItsEnd) {
  MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
  std::jthread machine([&guard](std::stop_token stop) { guard.Run(stop); });
  ASSERT_TRUE(core::testsupport::WaitFor([] {
    auto p = ProducerMain();
    return p && p->GetVM(0) && p->NeedsPrompt.load();
  }));
  EXPECT_FALSE(guard.WaitTornDown(std::chrono::steady_clock::now() + 20ms));

  std::atomic<bool> ended{false};
  std::jthread watcher([&] {
    EXPECT_TRUE(guard.WaitTornDown(std::chrono::steady_clock::now() + 1h));
    ended = true;
  });
  machine.request_stop();
  EXPECT_TRUE(core::testsupport::WaitFor([&] { return ended.load(); }));
  machine.join();
  // A watch the mark never woke is let go, so that the test ends.
  while (!ended.load()) {
    core::NoteSettleChange();
    std::this_thread::sleep_for(1ms);
  }
}

// With the housekeeping apart too: a run that never made a producer ends on Run's own thread,
// and the housekeeping thread waiting for one is let go.
TEST_F(MachineGuardTest, AProducerThatCannotBeMadeIsReportedAndTriedAgain) {
  scope.Services->MissingFonts = {"fonts/teletext.yaml"};
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "housekeeping apart" : "one thread");
    REBOOT_NEEDED = false;
    MachineGuard guard(memory::NewMemoryMap(), network, std::this_thread::get_id());
    guard.RetryPause = 5ms;
    guard.HousekeepingApart = apart;
    std::jthread machine([&guard](std::stop_token stop) { guard.Run(stop); });
    EXPECT_TRUE(core::testsupport::WaitFor([&] { return guard.Crashes.load() >= 2; }));
    EXPECT_TRUE(REBOOT_NEEDED.load());
    machine.request_stop();
    machine.join();
    EXPECT_TRUE(guard.STOPPED.load());
    guard.JoinHousekeeping();
    EXPECT_EQ(ProducerMain(), nullptr);
  }
}

TEST_F(MachineGuardTest, ShareControlWaitsForAProducerOnlyUntilStop) {
  std::stop_source stop;
  ShareControlPP control(stop.get_token());
  EXPECT_TRUE(control.Freeze(0).empty());
  std::atomic<bool> returned{false};
  std::jthread caller([&control, &returned] {
    control.StopTheWorld(0);
    returned = true;
  });
  // No producer ever comes: the call waits until the stop.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !returned.load(); }));
  stop.request_stop();
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return returned.load(); }));
  caller.join();
}

}  // namespace
}  // namespace gq::kelbrin
