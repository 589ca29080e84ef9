// The program end to end without a display: options, the boot thread, slot 0 booted by the
// machine thread, and a shutdown that joins every thread when the window closes.

#include "kelbrin/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "files/netcache/netcache.h"
#include "files/testing/testutil.h"
#include "kelbrin/api_network.h"
#include "kelbrin/machine_guard.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "utils/testing/wait_until.h"

namespace gq::kelbrin {
namespace {

using namespace std::chrono_literals;

// Refuses every connection, so a program given a server goes offline after its retries. Attempts
// is atomic because the boot thread counts while the test thread reads.
class RecordingNetwork final : public NetworkClient {
 public:
  void SetRecord(const ClientRecord& record) override { Host = record.Hostname; }
  Status Connect(const std::string&) override {
    Attempts.fetch_add(1);
    return Fail("offline");
  }
  std::string Username() const override { return "tester"; }
  std::atomic<int> Attempts{0};
  std::string Host;
};

// Shell::StartAudio destroys a speaker that cannot start, so the count lives in a shared counter
// that the test holds too. Stop() can be empty, since the shell keeps and stops only a speaker
// that started.
class FailingAudio final : public AudioPeripheral {
 public:
  explicit FailingAudio(std::shared_ptr<std::atomic<int>> starts) : starts_(std::move(starts)) {}
  Status StartAudio() override {
    starts_->fetch_add(1);
    return Fail("no output device");
  }
  void Stop() override {}

 private:
  std::shared_ptr<std::atomic<int>> starts_;
};

class ShellTest : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    // Left over from an earlier test, BootCheckDone could make SlotZeroBooted true too soon, and
    // EBOOT could hide that this run never went offline.
    settings::BootCheckDone = false;
    settings::EBOOT = false;
    core::SetProducerIsReady(false);
    window = std::make_shared<HeadlessWindow>();
    network = std::make_shared<RecordingNetwork>();
  }
  void TearDown() override {
    settings::EBOOT = false;
    settings::StartupCommandOverride.Set("");
    UserAreaTest::TearDown();
  }

  // Ram and Audio stay empty, so RunProgram makes the memory map itself and runs without audio.
  // The streams are the fixture's and must outlive the run.
  ShellDeps Deps() {
    ShellDeps deps;
    deps.Window = window;
    deps.Network = network;
    deps.Out = &out;
    deps.Err = &err;
    deps.WindowPoll = 1ms;
    return deps;
  }

  // Runs the program on a thread of its own, which stands in for the main thread.
  std::future<int> Start(std::vector<std::string> args, ShellDeps deps) {
    return std::async(std::launch::async,
                      [args, deps]() mutable { return RunProgram(args, std::move(deps)); });
  }

  core::testsupport::SlotServicesScope scope;
  core::testsupport::ProducerSettings saved;
  std::shared_ptr<HeadlessWindow> window;
  std::shared_ptr<RecordingNetwork> network;
  std::ostringstream out, err;
};

// The interpreter exists before the boot check is done, so both are asked for. Before the machine
// thread has made a producer the answer is simply false.
bool SlotZeroBooted() {
  auto p = ProducerMain();
  auto vm = p ? p->GetVM(0) : nullptr;
  return vm && vm->GetInterpreter() && settings::BootCheckDone.load();
}

TEST_F(ShellTest, BootsSlotZeroOfflineAndEndsCleanWhenTheWindowCloses) {
  auto starts = std::make_shared<std::atomic<int>>(0);
  ShellDeps deps = Deps();
  // The audio device fails to open: the program runs on without audio.
  deps.Audio = [starts] { return std::make_unique<FailingAudio>(starts); };
  // 1000 is the top of the range RunProgram clamps -fps to, so it reaches the window unchanged.
  // The space in the login name shows that the startup command keeps the name whole between its
  // bars.
  auto done = Start({"gyroquill", "-fps", "1000", "-login", "bob erall"}, std::move(deps));

  EXPECT_TRUE(core::testsupport::WaitFor(SlotZeroBooted, 10s));
  const vantor::WindowProperties props = window->Properties();
  EXPECT_EQ(props.Title, "Gyroquill");
  EXPECT_EQ(props.Width, 1024);
  EXPECT_EQ(props.Height, 576);
  EXPECT_TRUE(props.Resizable);
  EXPECT_FALSE(props.Fullscreen);
  EXPECT_EQ(props.VersionMajor, 2);
  EXPECT_EQ(props.VersionMinor, 0);
  EXPECT_EQ(props.FPS, 1000);
  EXPECT_FALSE(props.NoBorder);
  // 20 is the default BootFrames, and the boot thread starts the machine thread only after that
  // many frames.
  EXPECT_GE(window->FrameCount(), 20);
  // Without -server nothing is dialled.
  EXPECT_EQ(network->Attempts.load(), 0);
  EXPECT_TRUE(settings::EBOOT.load());
  EXPECT_EQ(starts->load(), 1);
  EXPECT_EQ(settings::StartupCommandOverride.Get(), "selectuser |bob erall| ");
  EXPECT_EQ(settings::Args.Get(),
            (std::vector<std::string>{"gyroquill", "-fps", "1000", "-login", "bob erall"}));
  // A weak pointer, so that the test does not keep the producer alive itself; expired() after the
  // run then proves that no owner is left.
  std::weak_ptr<core::Producer> producer = ProducerMain();

  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  // The machine thread shut its producer down and let go of it.
  EXPECT_EQ(ProducerMain(), nullptr);
  EXPECT_TRUE(producer.expired());
}

// The log lines of a run, kept while the scope lasts.
class LogCapture {
 public:
  LogCapture() {
    log::SetLogSink([this](std::string_view line) {
      // Lines come from the boot and machine threads while the test thread reads the text, so both
      // sides take the lock.
      std::lock_guard lock(mu_);
      text_ += line;
    });
  }
  // The sink points at this object, so it is removed before mu_ and text_ are destroyed.
  ~LogCapture() { log::SetLogSink(nullptr); }
  std::string Text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

TEST_F(ShellTest, TheServerOptionGreetsTheServiceOrSaysWhyItIsOffline) {
  LogCapture log;
  api::testsupport::FakeService service;
  ShellDeps deps = Deps();
  deps.Network = std::make_shared<ApiNetwork>();
  auto done = Start({"gyroquill", "-server", "127.0.0.1", "-port", std::to_string(service.Port())},
                    std::move(deps));
  ASSERT_TRUE(core::testsupport::WaitFor(SlotZeroBooted, 10s));
  // The connection loop stops at its first success, so a service that answers is greeted once, not
  // four times.
  ASSERT_EQ(service.ReceivedWithID("QCK").size(), 1u);
  EXPECT_FALSE(settings::EBOOT.load());
  EXPECT_TRUE(api::CONN()->TransportConnected());
  EXPECT_EQ(log.Text().find("working offline"), std::string::npos);
  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  // The API connection is process-wide; dropping it keeps later tests from finding this one.
  api::SetCONN(nullptr);
}

TEST_F(ShellTest, WithNothingListeningFourAttemptsThenOneOfflineLine) {
  LogCapture log;
  int port = 0;
  {
    // The service lives only long enough to yield a port number. RecordingNetwork never dials it,
    // so here the number matters only for the text of the log line.
    api::testsupport::FakeService gone;
    port = gone.Port();
  }
  auto done = Start({"gyroquill", "-server", "127.0.0.1", "-port", std::to_string(port)}, Deps());
  ASSERT_TRUE(core::testsupport::WaitFor(SlotZeroBooted, 10s));
  EXPECT_EQ(network->Attempts.load(), 4);
  EXPECT_TRUE(settings::EBOOT.load());
  EXPECT_TRUE(settings::DONTLOG.load());
  const std::string text = log.Text();
  const std::string line = "network: cannot reach 127.0.0.1:" + std::to_string(port) + " (offline)";
  EXPECT_NE(text.find(line + "; working offline"), std::string::npos) << text;
  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
}

TEST_F(ShellTest, WithoutAServerTheLogSaysSo) {
  LogCapture log;
  auto done = Start({"gyroquill"}, Deps());
  ASSERT_TRUE(core::testsupport::WaitFor(SlotZeroBooted, 10s));
  EXPECT_NE(log.Text().find("network: no server given; working offline"), std::string::npos);
  EXPECT_EQ(network->Attempts.load(), 0);
  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
}

TEST_F(ShellTest, ShutdownClosesTheTranscript) {
  auto done = Start({"gyroquill"}, Deps());
  ASSERT_TRUE(core::testsupport::WaitFor(SlotZeroBooted, 10s));
  const std::string path = home.Path() + "/transcript_1.txt";
  // Opened once the slot is up and never closed by the test: RunProgram's scope exit closes it
  // last, after the shell has stopped, so the line written below must be in the file.
  ASSERT_TRUE(logo::tsOpen(path).has_value());
  logo::tsOut("? print 7\r\n");
  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_FALSE(logo::tsIsOpen());
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "? print 7\r\n");
}

TEST_F(ShellTest, AProfileThatCannotLoadEndsTheProgramWithItsReason) {
  auto done = Start({"gyroquill", "-profile", "nosuch"}, Deps());
  // Should the program wait on, closing its window still ends it.
  utils::ScopeExit closer([&] { window->Close(); });
  ASSERT_EQ(done.wait_for(utils::testing::kPatience), std::future_status::ready);
  EXPECT_EQ(done.get(), 1);
  EXPECT_NE(err.str().find("gyroquill: the machine cannot start:"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nosuch.yaml"), std::string::npos) << err.str();
  // One report of the failure, not one a second.
  std::error_code ec;
  // With the error_code overload a missing directory gives an empty loop instead of an exception,
  // so no report at all counts as 0 and passes.
  int reports = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(home.Path() + "/gyroquill/CrashReports", ec)) {
    (void)e;
    ++reports;
  }
  EXPECT_LE(reports, 1);
  EXPECT_EQ(ProducerMain(), nullptr);
}

TEST_F(ShellTest, WindowClosedBeforeItsFirstFramesNeverStartsTheMachine) {
  ShellDeps deps = Deps();
  // Far more frames than the window draws in this test, so the boot thread is still polling
  // FrameCount() when the shutdown asks it to stop.
  deps.BootFrames = 1000000;
  auto done = Start({"gyroquill"}, std::move(deps));
  EXPECT_TRUE(core::testsupport::WaitFor([&] { return window->Exists(); }, 5s));
  window->Close();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_EQ(network->Attempts.load(), 0);
  EXPECT_EQ(scope.Services->InterpreterCount(), 0u);
  // The telling check: without -server Attempts would be 0 anyway, but a boot thread that got past
  // the frame wait would have set EBOOT.
  EXPECT_FALSE(settings::EBOOT.load());
}

TEST_F(ShellTest, CacheExtractWritesTheEntrysPlainFile) {
  files::Cache cache;
  cache.SetUserSource([] { return "user1"; });
  filerecord::FileRecord record;
  record.FilePath = "/games";
  record.FileName = "prog.lgo";
  record.Content = "to go\nend\n";
  ASSERT_TRUE(cache.Put("legacy", record));
  // The entry's path is made of the user, the name given to Put, the record's path and its file
  // name with ".obj" added.
  const std::string entry = home.Path() + "/gyroquill/FILECACHE/user1/legacy/games/prog.lgo.obj";
  const auto old = std::filesystem::current_path();
  // The extracted file lands in the current directory. That is process-wide, so the scope exit
  // puts the old one back even when an assertion ends the test early.
  std::filesystem::current_path(home.Path());
  auto back = utils::ScopeExit([&] { std::filesystem::current_path(old); });

  ShellDeps deps = Deps();
  deps.Services = ProgramOptionServices(network);
  auto done = Start({"gyroquill", "-cache-extract", entry}, std::move(deps));
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_EQ(out.str(), "Ok\n");
  std::ifstream in(home.Path() + "/prog.lgo");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "to go\nend\n");

  // deps was moved from, so it is built anew. Both runs share out and err, so the exact match on
  // err below also shows that the first run wrote nothing there.
  deps = Deps();
  deps.Services = ProgramOptionServices(network);
  auto failed = Start({"gyroquill", "-cache-extract", home.Path() + "/none.obj"}, std::move(deps));
  ASSERT_EQ(failed.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(failed.get(), 1);
  EXPECT_EQ(err.str(), "Extract failed\n");
  EXPECT_FALSE(window->Exists());
}

TEST_F(ShellTest, EarlyExitStartsNothing) {
  auto done = Start({"gyroquill", "-arch"}, Deps());
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_EQ(out.str(), "Platform: linux/amd64\n");
  // ProcessOptions returns an exit status before RunProgram reaches Create, so the window was
  // never made.
  EXPECT_FALSE(window->Exists());
}

}  // namespace
}  // namespace gq::kelbrin
