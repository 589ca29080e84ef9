/*
 * Checks how VMMediaChange treats disk images, programs, binaries and packs on slot 0, with a
 * small table of file types in place of the default one. A test hands it a path, then compares the
 * settings it left, the messages a subscribed drive kept or the pending launch with the expected
 * ones. The settings outlive a test, so the fixture puts those it names in a known state
 * beforehand and sets some again afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/producer.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

namespace sb = servicebus;
using testsupport::TestInterpreter;

// Answers nothing; keeps what is sent.
class DiskDrive : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    Sent.push_back({r.Type, *r.Payload.Get<sb::DiskTargetString>()});
    return {};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest&) override {}
  std::mutex mu;
  std::vector<std::pair<sb::ServiceBusRequestType, sb::DiskTargetString>> Sent;
};

class MediaChange : public testsupport::ProducerTest {
 protected:
  void SetUp() override {
    ProducerTest::SetUp();
    PlaceBareVM(std::make_shared<TestInterpreter>(ram));
    // A table with disk and program rows of its own.
    p->Media.IsBootable = [](const std::string& x) { return x == "dsk" || x == "po"; };
    // A .po image ranks as high capacity at any size, a .dsk only above the limit, so both grounds
    // can be tested apart.
    p->Media.HighCapacity = [](const std::string& x, int64_t size) {
      return x == "po" || size > 143360;
    };
    p->Media.IsBinary = [](const std::string& x) { return x == "bin"; };
    p->Media.Launchable = [](const std::string& x) -> std::pair<std::string, std::string> {
      if (x == "rst") return {"fp", "@play{\"%f\"} again %f\r\n"};
      return {};
    };
    p->Media.Runnable = [](const std::string& x) -> std::string {
      if (x == "bas") return "fp";
      if (x == "lgo") return "logo";
      if (x == "pas") return "pascal";
      return {};
    };
    for (auto kind : {sb::DiskIIInsertFilename, sb::SmartPortInsertFilename}) {
      sb::Subscribe(0, kind, drive);
    }
    settings::BlueScreen = false;
    settings::SpecFile[0].Set("apple2e-en.yaml");
    for (auto* t : {&settings::PureBootVolume[0], &settings::PureBootVolume2[0],
                    &settings::PureBootSmartVolume[0], &settings::Pakfile[0]}) {
      t->Set("");
    }
    settings::CobblestowPath.Set("");
    settings::SplashDisk.Set("");
  }
  void TearDown() override {
    // Taken off the bus before the base tears down, so that later tests' messages do not reach
    // this drive.
    sb::Unsubscribe(0, drive.get());
    settings::BlueScreen = true;
    settings::SpecFile[0].Set("apple2e-en.yaml");
    settings::CobblestowPath.Set("");
    ProducerTest::TearDown();
  }
  // Flattens the pending launch to dialect|directory|command, or none. The record stays until
  // cleared, so a test that expects none after a launch resets it first.
  std::string Launch() {
    auto l = settings::VMLaunch[0].Get();
    return l ? l->Dialect + "|" + l->WorkingDir + "|" + l->RunCommand : "none";
  }
  std::shared_ptr<DiskDrive> drive = std::make_shared<DiskDrive>();
};

TEST_F(MediaChange, DiskImagesAreRecordedAndInserted) {
  const std::string small = home.Put("disks/game.dsk", std::string(1000, 'x'));
  const std::string big = home.Put("disks/hard.dsk", std::string(200000, 'x'));
  settings::Pakfile[0].Set("old.pak");
  settings::CobblestowPath.Set("/old.pak");
  settings::PureBootSmartVolume[0].Set("smart");

  // Drive 2 goes first because it leaves the smart volume alone; drive 1 then clears it.
  ASSERT_TRUE(p->VMMediaChange(0, 2, small));
  EXPECT_EQ(settings::PureBootVolume2[0].Get(), "local:" + small);
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "smart");
  EXPECT_EQ(settings::Pakfile[0].Get(), "");
  EXPECT_EQ(settings::CobblestowPath.Get(), "");
  ASSERT_TRUE(p->VMMediaChange(0, 1, small));
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "local:" + small);
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "");
  ASSERT_TRUE(p->VMMediaChange(0, 2, big));  // high capacity: the drive is ignored
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "local:" + big);
  ASSERT_EQ(drive->Sent.size(), 3u);
  EXPECT_EQ(drive->Sent[0],
            std::make_pair(sb::DiskIIInsertFilename, sb::DiskTargetString{1, "local:" + small}));
  EXPECT_EQ(drive->Sent[1],
            std::make_pair(sb::DiskIIInsertFilename, sb::DiskTargetString{0, "local:" + small}));
  EXPECT_EQ(drive->Sent[2],
            std::make_pair(sb::SmartPortInsertFilename, sb::DiskTargetString{0, "local:" + big}));
  EXPECT_FALSE(settings::SlotRestart.load());
}

TEST_F(MediaChange, MissingFilesBlueScreenAndOtherProfiles) {
  const std::string gone = home.Path() + "/nowhere/x.dsk";
  ASSERT_TRUE(p->VMMediaChange(0, 1, gone));  // recorded by name
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "local:" + gone);
  // The extension is lowered to po, which ranks as high capacity even at 0 bytes, so the read
  // error comes back before the volume is recorded or a message sent.
  auto flagged = p->VMMediaChange(0, 1, home.Path() + "/nowhere/x.PO");
  ASSERT_FALSE(flagged);
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "");
  EXPECT_EQ(drive->Sent.size(), 1u);

  settings::BlueScreen = true;
  ASSERT_TRUE(p->VMMediaChange(0, 1, "/a/b.dsk"));
  EXPECT_EQ(settings::SplashDisk.Get(), "local:/a/b.dsk");
  EXPECT_EQ(drive->Sent.size(), 1u);
  settings::BlueScreen = false;

  settings::SpecFile[0].Set("bbc-b.yaml");
  // Only the extension is lowered for the lookup; the recorded name keeps its case. The profile
  // switch replaces the insert message, so the count stays at 1.
  ASSERT_TRUE(p->VMMediaChange(0, 1, "/a/c.DSK"));
  EXPECT_EQ(settings::SpecFile[0].Get(), "apple2e-en.yaml");
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "local:/a/c.DSK");
  EXPECT_TRUE(settings::SlotRestart.load());
  EXPECT_EQ(drive->Sent.size(), 1u);
}

TEST_F(MediaChange, BadDrivesAndSlotsFail) {
  struct Case {
    int64_t slot;
    int64_t drive;
    std::string message;
  };
  // The bad drives lie just outside the valid 1 and 2, and slots 1 and -1 just outside a table
  // whose only slot is 0.
  for (const Case& c : {Case{0, 0, "invalid drive"}, Case{0, 3, "invalid drive"},
                        Case{1, 1, "no such slot"}, Case{-1, 1, "no such slot"}}) {
    auto r = p->VMMediaChange(c.slot, c.drive, "/a/b.dsk");
    ASSERT_FALSE(r) << c.slot << " " << c.drive;
    EXPECT_EQ(r.error().Message, c.message);
  }
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "");
  EXPECT_TRUE(drive->Sent.empty());
}

TEST_F(MediaChange, ProgramsFileSafeLaunches) {
  struct Case {
    std::string file;
    std::string launch;
  };
  // The expected text has the form Launch gives. In the first row the path becomes
  // /fs/C:/games/x.bas, its directory loses the leading slash, and the command quotes the full
  // path. A Logo word with a space is set between bars, so a bar in the name is refused, as is a
  // space for the launcher.
  const Case cases[] = {
      {"C:\\games\\x.bas", "fp|fs/C:/games|run \"/fs/C:/games/x.bas\""},
      {"/home/u/prog.LGO", "logo|fs/home/u|load \"/fs/home/u/prog.LGO"},
      {"/home/u/two words.lgo", "logo|fs/home/u|load |/fs/home/u/two words.lgo|"},
      {"/home/u/tune.rst",
       "fp|fs/home/u|@play{\"/fs/home/u/tune.rst\"} again /fs/home/u/tune.rst\r\n"},
      // Names no literal can hold launch nothing.
      {"/home/u/x\"; rm.bas", "none"},
      {"/home/u/a|b.lgo", "none"},
      {"/home/u/two words.rst", "none"},
      {"/home/u/other.pas", "none"},
      {"/home/u/unknown.xyz", "none"},
  };
  for (const auto& c : cases) {
    // Both are reset for each row, or an earlier launch would pass for this one's.
    settings::VMLaunch[0].Set(nullptr);
    settings::SlotRestart = false;
    ASSERT_TRUE(p->VMMediaChange(0, 1, c.file)) << c.file;
    EXPECT_EQ(Launch(), c.launch) << c.file;
    EXPECT_EQ(settings::SlotRestart.load(), c.launch != "none") << c.file;
  }
}

TEST_F(MediaChange, BinaryProgramsRunThroughBrun) {
  // The file must exist, because a binary is read before its launch is filed. Its directory keeps
  // a slash at both ends, unlike that of the other programs.
  const std::string host = home.Put("apple/game.bin", "\x01\x02");
  ASSERT_TRUE(p->VMMediaChange(0, 1, host));
  const std::string dir = "/fs" + home.Path() + "/apple/";
  EXPECT_EQ(Launch(), "fp|" + dir + "|PRINT CHR$(4);\"BRUN game\"");
  settings::VMLaunch[0].Set(nullptr);
  ASSERT_TRUE(p->VMMediaChange(0, 1, home.Path() + "/apple/missing.bin"));
  EXPECT_EQ(Launch(), "none");
  const std::string quoted = home.Put("apple/a\"b.bin", "\x01");
  ASSERT_TRUE(p->VMMediaChange(0, 1, quoted));
  EXPECT_EQ(Launch(), "none");
}

TEST_F(MediaChange, PacksRebootOnAProducerThreadAfterTheCallReturns) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<bool> rebooted{false};
  std::thread::id where;
  // Holds the reboot until the test lets it go, so the checks after the call run while it is
  // unfinished. The wait has a limit, so an early exit from the test cannot leave the thread
  // blocked for good.
  p->PackReboot = [&](int64_t) {
    std::unique_lock lock(m);
    where = std::this_thread::get_id();
    cv.wait_for(lock, utils::testing::kPatience, [&] { return release; });
    rebooted = true;
  };
  ASSERT_TRUE(p->VMMediaChange(0, 1, "/home/u/demo.PAK"));
  EXPECT_FALSE(rebooted.load());
  EXPECT_EQ(settings::CobblestowPath.Get(), "/fs/home/u/demo.PAK");
  EXPECT_EQ(p->Context.load(), 0);
  {
    // The flag changes under the lock so that the hook cannot miss the notice between testing it
    // and going to sleep.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return rebooted.load(); }));
  // The hook sets rebooted while it holds the lock, so taking it here waits for the hook to let go
  // and makes its write to where visible.
  std::lock_guard lock(m);
  EXPECT_NE(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace gq::core
