// Formal saves and snapshots: a read-only example forked before anything is written, the window
// picture with a window side that serves it, one that never does and none at all, and saves
// failing at every host step.

#include "core/dialect/logo/workspace/formal_save.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "files/testing/host_faults.h"
#include "files/testing/testutil.h"
#include "files/users.h"
#include "utils/strings.h"

namespace gq::logo {
namespace formal_save_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The window side as the frame callback serves it: the picture asked for through the flag, and
// one texture request per pass, each answered.
class FakeWindow {
 public:
  explicit FakeWindow(bool serves) {
    settings::WindowDrawing = true;
    if (!serves) return;
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (settings::ScreenShotNeeded.load()) {
          settings::ScreenShotJPEGData.Set(
              std::vector<uint8_t>{'p', 'n', 'g', static_cast<uint8_t>('0' + pictures_)});
          ++pictures_;
          settings::ScreenShotNeeded = false;
        }
        if (auto request = settings::TextureRequests.TryPop()) {
          purged_.push_back(request->Source);
          if (request->Resp) request->Resp->TryPush(settings::TextureResponse{});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~FakeWindow() {
    thread_ = {};
    settings::WindowDrawing = false;
    settings::ScreenShotNeeded = false;
    while (settings::TextureRequests.TryPop()) {
    }
  }
  // Read once the window has stopped.
  std::vector<std::string> Purged() {
    thread_ = {};
    return purged_;
  }

 private:
  int pictures_ = 0;
  std::vector<std::string> purged_;
  std::jthread thread_;
};

class FormalSave : public files::testsupport::UserAreaTest {
 protected:
  FormalSave()
      : UserAreaTest(
            {{"bootsystem/boot/examples/spiral.gqp/spiral.lgo", "TO spin\r\nprint 1\r\nEND\r\n"},
             {"bootsystem/boot/examples/spiral.gqp/autosave/autosave_00001.lgo",
              "TO spin\r\nEND\r\n"}}) {}
  void SetUp() override {
    UserAreaTest::SetUp();
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
    t.d->ent = &console;
    settings::SuppressAutoSave = false;
    settings::WindowDrawing = false;
    ASSERT_TRUE(files::USERS()->Add("ann").has_value());
    ASSERT_TRUE(files::USERS()->Select("ann").has_value());
    user = files::USERS()->ActiveUser();
    ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "square", {}, {"print 4"}).has_value());
  }
  void TearDown() override {
    t.d->ent = nullptr;
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
  LogoDriver& d() { return *t.d; }
  std::string Host(const std::string& rel) { return user->HostFolder() + "/" + rel; }
  std::string Read(const std::string& rel) { return files::testsupport::Slurp(Host(rel)); }

  testsupport::CapturingConsole console;
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    return s;
  }()};
  std::shared_ptr<files::User> user;
};

// An example on the read-only boot volume becomes the user's own copy under its own name before
// the main text, the old save and the snapshot are written, all into the copy.
TEST_F(FormalSave, AReadOnlyExampleIsForkedFirst) {
  user->SwitchSpace("spiral", "/examples/spiral.gqp");
  FakeWindow window(true);
  ASSERT_TRUE(FormalSaveSpace(d()).has_value());
  EXPECT_EQ(user->CurrentSpace(), (std::pair<std::string, std::string>{"spiral", "/spiral.gqp"}));
  EXPECT_NE(Read("spiral.gqp/spiral.lgo").find("TO square"), std::string::npos);
  EXPECT_EQ(Read("spiral.gqp/oldsaves/spiral_00001.lgo"), "TO spin\r\nprint 1\r\nEND\r\n");
  EXPECT_EQ(Read("spiral.gqp/autosave/autosave_00001.lgo"), "TO spin\r\nEND\r\n");
  EXPECT_EQ(Read("spiral.gqp/snapshots/snapshot.png"), "png0");
  EXPECT_EQ(window.Purged(), Lines{"/spiral.gqp/snapshots/snapshot.png"});
}

TEST_F(FormalSave, AnAutosaveOfAReadOnlyExampleLandsInTheFork) {
  user->SwitchSpace("spiral", "/examples/spiral.gqp");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(user->CurrentSpace().second, "/spiral.gqp");
  // The example's own autosave came along; the new one follows it.
  EXPECT_NE(Read("spiral.gqp/autosave/autosave_00002.lgo").find("TO square"), std::string::npos);
  EXPECT_TRUE(fs::exists(Host("spiral.gqp/spiral.lgo")));
  EXPECT_EQ(user->UndoPointer, 1);
}

TEST_F(FormalSave, SnapshotsKeepTheEarlierPicture) {
  FakeWindow window(true);
  ASSERT_TRUE(FormalSnapShot(d()).has_value());
  ASSERT_TRUE(FormalSnapShot(d()).has_value());
  const std::string folder = "untitled_gyroquill/untitled/snapshots/";
  EXPECT_EQ(Read(folder + "snapshot.png"), "png1");
  EXPECT_EQ(Read(folder + "snapshot_00001.png"), "png0");
  EXPECT_EQ(window.Purged().size(), 2u);
}

// Nothing waits for a window that is not there, for one that never answers (the wait ends on
// the halt), or on the window's own thread.
TEST_F(FormalSave, PicturesNeverWaitForever) {
  // The waits keep time on the driver's clock: here one that moves only when they sleep, and
  // whose sleeps may raise the halt.
  auto clock = std::make_shared<types::FakePacingClock>();
  d().SleepAccumulator.clock = clock;
  const auto slept = [&] { return clock->Slept(); };
  EXPECT_TRUE(FormalSaveSpace(d()).has_value());
  EXPECT_TRUE(fs::exists(Host("untitled_gyroquill/untitled/untitled.lgo")));
  EXPECT_FALSE(fs::exists(Host("untitled_gyroquill/untitled/snapshots/snapshot.png")));
  EXPECT_FALSE(ScreenShot(d()).has_value());
  EXPECT_EQ(slept(), std::chrono::nanoseconds(0)) << "no wait for a window that is not there";

  {
    FakeWindow silent(false);
    // The halt comes while the picture is waited for.
    clock->OnSleep([&] {
      if (clock->Sleeps().size() == 3) d().HaltImmediate = true;
    });
    EXPECT_FALSE(ScreenShot(d()).has_value());
    clock->OnSleep(nullptr);
    EXPECT_GT(slept(), std::chrono::nanoseconds(0));
    EXPECT_LT(slept(), kCaptureWait) << "the wait ended on the halt";
    EXPECT_FALSE(settings::ScreenShotNeeded.load());
    EXPECT_FALSE(settings::DisableOverlays.load());
    d().HaltImmediate = false;
  }
  d().SleepAccumulator.clock = types::SystemPacingClock();

  FakeWindow window(true);
  settings::WindowThreadHash = std::hash<std::thread::id>{}(std::this_thread::get_id());
  EXPECT_FALSE(FormalSnapShot(d()).has_value());
  EXPECT_FALSE(ScreenShot(d()).has_value());
  settings::WindowThreadHash = 0;
  EXPECT_TRUE(ScreenShot(d()).has_value());
}

// A formal save failing at any host step leaves the main text whole, with its old bytes unless
// the save reported success, and never without its old save.
TEST_F(FormalSave, AFailedStepLeavesTheMainTextWhole) {
  ASSERT_TRUE(FormalSaveSpace(d()).has_value());
  const std::string main = "untitled_gyroquill/untitled/untitled.lgo";
  using files::testsupport::HostFaults;
  for (const files::HostStep step :
       {files::HostStep::kWrite, files::HostStep::kSync, files::HostStep::kRename}) {
    int steps = 0;
    {
      HostFaults count(step, 0);
      ASSERT_TRUE(StoreProcForTurtle(d(), "verire",
                                     "count" + std::to_string(static_cast<int>(step)), {}, {"fd 1"})
                      .has_value());
      ASSERT_TRUE(FormalSaveSpace(d()).has_value());
      steps = count.Seen();
    }
    for (int nth = 1; nth <= steps; ++nth) {
      const std::string before = Read(main);
      fs::remove_all(Host("untitled_gyroquill/untitled/oldsaves"));
      ASSERT_TRUE(
          StoreProcForTurtle(d(), "verire", "p" + std::to_string(nth), {}, {"fd 1"}).has_value());
      Status st;
      {
        HostFaults fail(step, nth);
        st = FormalSaveSpace(d());
      }
      const std::string after = Read(main);
      const std::string what =
          std::string(files::testsupport::StepName(step)) + " " + std::to_string(nth);
      if (!st) {
        // The folder entry of a replaced main text may fail to sync after the rename.
        EXPECT_TRUE(after == before || step == files::HostStep::kSync) << what;
      } else {
        EXPECT_NE(after.find("TO p" + std::to_string(nth)), std::string::npos) << what;
      }
      if (after != before)
        EXPECT_EQ(Read("untitled_gyroquill/untitled/oldsaves/untitled_00001.lgo"), before) << what;
      EXPECT_TRUE(after == before || after.find("TO p" + std::to_string(nth)) != std::string::npos)
          << what;
    }
  }
}

}  // namespace formal_save_test
}  // namespace gq::logo
