/*
 * Checks where OnDropFiles sends each kind of name, using a recording subscriber on slot 0's Logo
 * and tracker messages and the resulting start-up command. That command and the tracker switch are
 * process-wide, so the fixture resets them before and after each test. The disk image test also
 * swaps the global media change and puts the default back.
 */
#include "kelbrin/drop_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::kelbrin {
namespace {

namespace sb = servicebus;

// Keeps what is injected; handles nothing at once.
class Catcher : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  // Counts direct requests apart from the queued ones kept in Injected, so a test can prove that
  // the handler only queued.
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest&) override {
    ++Sent;
    return {};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest& r) override { Injected.push_back(r); }
  std::vector<sb::ServiceBusRequest> Injected;
  int Sent = 0;
};

class Drop : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::StartupCommandOverride.Set("");
    // Off by default here, so a test that expects a song to arrive must turn the tracker on
    // itself.
    settings::PatternDeckEnabled[0] = false;
    sb::Subscribe(0, sb::LogoLoadFile, catcher);
    sb::Subscribe(0, sb::TrackerLoadSong, catcher);
  }
  void TearDown() override {
    sb::Unsubscribe(0, catcher.get());
    settings::StartupCommandOverride.Set("");
    settings::PatternDeckEnabled[0] = false;
  }
  std::shared_ptr<Catcher> catcher = std::make_shared<Catcher>();
};

TEST(DropPaths, HostPathsMapUnderFs) {
  EXPECT_EQ(DropVirtualPath("/home/u/a.lgo"), "/fs/home/u/a.lgo");
  EXPECT_EQ(DropVirtualPath("C:\\games\\x.lgo"), "/fs\\games\\x.lgo");
}

TEST_F(Drop, OnlyTheFirstLogoFileLoadsWhateverItsCase) {
  testing::internal::CaptureStdout();
  OnDropFiles({"/home/u/MYPROG.LGO", "/home/u/other.lgo"}, false);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Matched only up to " at ", because the mouse position that follows is not under test.
  EXPECT_NE(printed.find("Dropped [/home/u/MYPROG.LGO /home/u/other.lgo] at "), std::string::npos);
  ASSERT_EQ(catcher->Injected.size(), 1u);
  EXPECT_EQ(catcher->Sent, 0);  // queued only
  EXPECT_EQ(catcher->Injected[0].Type, sb::LogoLoadFile);
  const auto* details = catcher->Injected[0].Payload.Get<sb::LoadLogoDetails>();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->Filename, "/fs/home/u/MYPROG.LGO");
  EXPECT_TRUE(details->Partial);
  // The path keeps its upper case; only the extension is lowered, and only for choosing the
  // destination. A plain Logo word has an opening quote and no closing one.
  EXPECT_EQ(settings::StartupCommandOverride.Get(), "LOAD \"/fs/home/u/MYPROG.LGO");
}

TEST_F(Drop, DrivePathsTurnTheirBackslashes) {
  OnDropFiles({"C:\\games\\x.lgo"}, true);
  ASSERT_EQ(catcher->Injected.size(), 1u);
  EXPECT_EQ(catcher->Injected[0].Payload.Get<sb::LoadLogoDetails>()->Filename, "/fs/games/x.lgo");
}

TEST_F(Drop, NamesThatAreNoWordLoadButStartNothing) {
  // Within a bar-quoted word, the bar in this name would end the word and leave print 1 to run as
  // a command, so no start-up command is set.
  OnDropFiles({"/home/u/a|print 1|.lgo"}, false);
  ASSERT_EQ(catcher->Injected.size(), 1u);
  EXPECT_EQ(settings::StartupCommandOverride.Get(), "");
  // Spaces can be held between bars, so this name does become a command.
  OnDropFiles({"/home/u/two words.gqp"}, false);
  EXPECT_EQ(settings::StartupCommandOverride.Get(), "LOAD |/fs/home/u/two words.gqp|");
}

TEST_F(Drop, SongsGoOnlyToARunningTrackerAndPicturesNowhere) {
  OnDropFiles({"/home/u/tune.sng"}, false);
  OnDropFiles({"/home/u/pic.png"}, false);
  OnDropFiles({"/home/u/disk.dsk"}, false);
  EXPECT_TRUE(catcher->Injected.empty());
  // Only the switch changes, so the arrival of the second song shows that the first was held back
  // by the tracker being off.
  settings::PatternDeckEnabled[0] = true;
  OnDropFiles({"/home/u/tune.SNG"}, false);
  ASSERT_EQ(catcher->Injected.size(), 1u);
  EXPECT_EQ(catcher->Injected[0].Type, sb::TrackerLoadSong);
  EXPECT_EQ(*catcher->Injected[0].Payload.Get<std::string>(), "/fs/home/u/tune.SNG");
  EXPECT_EQ(settings::StartupCommandOverride.Get(), "");
}

// A disk image, in any case, is a media change with its host path: nothing is queued for Logo.
TEST_F(Drop, DiskImagesGoToTheMediaChange) {
  std::vector<std::string> changed;
  SetDropMediaChange([&](const std::string& host) -> Status {
    changed.push_back(host);
    return {};
  });
  OnDropFiles({"/home/u/Game.DSK", "/home/u/b.dsk"}, false);
  OnDropFiles({"/home/u/big.po"}, true);
  OnDropFiles({"/home/u/a.lgo"}, false);
  // The lambda refers to a local vector, so it is removed before the assertions, where a failed
  // ASSERT could return early and leave it installed.
  SetDropMediaChange(nullptr);
  EXPECT_EQ(changed, (std::vector<std::string>{"/home/u/Game.DSK", "/home/u/big.po"}));
  ASSERT_EQ(catcher->Injected.size(), 1u);
  EXPECT_EQ(catcher->Injected[0].Type, sb::LogoLoadFile);
}

}  // namespace
}  // namespace gq::kelbrin
