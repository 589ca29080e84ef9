#include "core/slot_drives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/producer.h"
#include "core/settings/text.h"
#include "core/slot_bus_subscriber.h"
#include "core/testing/producer_testutil.h"
#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"

namespace gq::core {
namespace {

namespace sb = servicebus;

std::string GameDisk(const char* name) {
  disk::testing::DOSDisk d;
  d.AddFile(name, disk::FileTypeAPP,
            disk::testing::ProgramContent(disk::testing::ApplesoftHello()));
  const auto bytes = d.DOSOrder();
  return std::string(bytes.begin(), bytes.end());
}

bool Reads(const std::string& folder, const std::string& name) {
  return files::ReadBytesViaProvider(folder, name).has_value();
}

class Drives : public testsupport::ProducerTest {
 protected:
  void SetUp() override {
    ProducerTest::SetUp();
    for (auto kind : {sb::DiskIIInsertFilename, sb::SmartPortInsertFilename, sb::DiskIIEject,
                      sb::SmartPortEject}) {
      sb::Subscribe(0, kind, slot);
    }
  }
  void TearDown() override {
    sb::Unsubscribe(0, slot.get());
    EjectDisk(0);
    EjectDisk(1);
    settings::PureBootVolume[0].Set("");
    ProducerTest::TearDown();
  }
  std::shared_ptr<SlotBusSubscriber> slot = std::make_shared<SlotBusSubscriber>();
};

TEST(DriveImagePath, HostNamesMapUnderFs) {
  EXPECT_EQ(DriveImagePath("local:/home/u/a.dsk"), "/fs/home/u/a.dsk");
  EXPECT_EQ(DriveImagePath("local:C:\\games\\x.dsk"), "/fs/C:/games/x.dsk");
  EXPECT_EQ(DriveImagePath("/local/a.dsk"), "/local/a.dsk");
}

// Both drives hold an image of their own at once, read through /disk0/ and /disk1/; an eject
// empties one drive only, and what cannot be mounted leaves the drive as it was.
TEST_F(Drives, InsertedImagesAreReadInTheirDriveUntilEjected) {
  const std::string host = Put("games/one.dsk", GameDisk("ONE"));
  Put("games/two.dsk", GameDisk("TWO"));
  Put("games/bad.dsk", "no disk at all");

  auto a = InsertDisk(0, "local:" + host);
  ASSERT_TRUE(a) << a.error().Message;
  EXPECT_EQ(*a, "/disk0/");
  auto b = InsertDisk(1, "/games/two.dsk");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(*b, "/disk1/");
  EXPECT_TRUE(Reads("/disk0", "one.apl"));
  EXPECT_TRUE(Reads("/disk1", "two.apl"));
  EXPECT_FALSE(Reads("/disk0", "two.apl"));

  for (const auto& [drive, name] : std::vector<std::pair<int64_t, std::string>>{
           {0, "/games/bad.dsk"}, {0, "/games/none.dsk"}, {2, "/games/two.dsk"}, {-1, host}}) {
    EXPECT_FALSE(InsertDisk(drive, name)) << drive << " " << name;
  }
  EXPECT_TRUE(Reads("/disk0", "one.apl"));

  EjectDisk(0);
  EXPECT_FALSE(Reads("/disk0", "one.apl"));
  EXPECT_TRUE(Reads("/disk1", "two.apl"));
}

// A disk image handed to the slot as a media change (a drop on the window) is recorded as the
// boot volume and mounted through the slot's bus answer; the bus answers an insert with the
// folder, or with why it failed.
TEST_F(Drives, MediaChangeAndBusMessagesReachTheDrives) {
  const std::string host = Put("games/one.dsk", GameDisk("ONE"));
  const bool blue = settings::BlueScreen.exchange(false);  // a slot that has booted
  ASSERT_TRUE(p->VMMediaChange(0, 1, host));
  settings::BlueScreen = blue;
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "local:" + host);
  EXPECT_TRUE(Reads("/disk0", "one.apl"));

  auto answer = sb::SendServiceBusMessage(0, sb::DiskIIInsertFilename,
                                          sb::DiskTargetString{1, "/games/one.dsk"});
  ASSERT_FALSE(answer.Responses.empty());
  ASSERT_TRUE(answer.Responses[0]);
  EXPECT_EQ(*answer.Responses[0]->Payload.Get<std::string>(), "/disk1/");
  EXPECT_TRUE(Reads("/disk1", "one.apl"));
  answer = sb::SendServiceBusMessage(0, sb::DiskIIInsertFilename,
                                     sb::DiskTargetString{1, "/games/none.dsk"});
  ASSERT_TRUE(answer.Responses[0]);
  EXPECT_FALSE(answer.Responses[0]->Payload.Get<std::string>()->starts_with("/"));

  (void)sb::SendServiceBusMessage(0, sb::DiskIIEject, int64_t{1});
  EXPECT_FALSE(Reads("/disk1", "one.apl"));
  EXPECT_TRUE(Reads("/disk0", "one.apl"));
}

}  // namespace
}  // namespace gq::core
