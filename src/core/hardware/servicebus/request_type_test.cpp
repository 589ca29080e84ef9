/*
 * Fixes the numbers and names of sample message kinds, and checks that the range from 0 to
 * LastSBRT - 1 is named without gaps or repeats.
 */
#include "core/hardware/servicebus/request_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gq::servicebus {
namespace {

// The samples are spread over the range, so a kind inserted or removed in the middle shifts the
// later ones and fails here: one added just after ExecCommandOnMain (48) would move UpdateCamera
// from 59 to 60.
TEST(ServiceBusRequestType, NumbersAndNamesAreFixed) {
  struct Case {
    ServiceBusRequestType kind;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {DiskIIEject, 0, "DiskIIEject"},
      {DiskIIQueryWriteProtect, 6, "DiskIIQueryWriteProtect"},
      {LaunchEmulator, 9, "LaunchEmulator"},
      {MousePosition, 21, "MousePosition"},
      {GamePadEvent, 38, "GamePadEvent"},
      {ExecCommandOnMain, 48, "ExecCommandOnMain"},
      {UpdateCamera, 59, "UpdateCamera"},
      {LogoParseError, 92, "LogoParseError"},
      {GQUICommand, 98, "GQUICommand"},
      {UserLoggedIn, 105, "UserLoggedIn"},
      {SyncTurtleTrack, 139, "SyncTurtleTrack"},
      {StopAudio, 152, "StopAudio"},
      {OnNearMissile, 168, "OnNearMissile"},
      {SetVisibleBounds, 180, "SetVisibleBounds"},
      {UpdateTerrainDelta, 188, "UpdateTerrainDelta"},
      {BreakRequested, 191, "BreakRequested"},
      {SetWebVolume, 193, "SetWebVolume"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.number) << c.name;
    EXPECT_EQ(ServiceBusRequestTypeName(c.kind), c.name);
  }
  // LastSBRT is one past the last kind, so the highest valid number is 193.
  EXPECT_EQ(static_cast<int>(LastSBRT), 194);
}

TEST(ServiceBusRequestType, EveryKindHasItsOwnNameAndNothingElseHasOne) {
  std::set<std::string> names;
  for (int k = 0; k < LastSBRT; ++k) {
    ASSERT_TRUE(IsServiceBusRequestType(k));
    const auto name = ServiceBusRequestTypeName(static_cast<ServiceBusRequestType>(k));
    ASSERT_FALSE(name.empty()) << k;
    // emplace reports false when the name is already in the set, which exposes two kinds sharing a
    // name.
    EXPECT_TRUE(names.emplace(name).second) << name;
  }
  for (int k : {-1, static_cast<int>(LastSBRT), 1000}) {
    EXPECT_FALSE(IsServiceBusRequestType(k));
    EXPECT_EQ(ServiceBusRequestTypeName(static_cast<ServiceBusRequestType>(k)), "");
  }
}

}  // namespace
}  // namespace gq::servicebus
