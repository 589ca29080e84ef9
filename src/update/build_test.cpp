/*
 * Pins the exact banner text and follows the channel from stable to testing and back.
 */
#include "update/build.h"

#include <gtest/gtest.h>

namespace gq::update {
namespace {

TEST(BuildIdentity, BannerAndChannel) {
  EXPECT_EQ(GetHumanVersion(),
            "Fernwick version 0.0.1alpha, build 202203280217 (built on 2022-03-28_02:17:57AM "
            "(UTC) from git revision 0000000000000000000000000000000000000000)");
  EXPECT_EQ(GetBuildNumber().size(), 12u);
  EXPECT_EQ(Channel(), "stable");
  UseTestingChannel(true);
  EXPECT_EQ(Channel(), "testing");
  // The flag outlives this test, so it is set back to stable.
  UseTestingChannel(false);
  EXPECT_EQ(Channel(), "stable");
}

}  // namespace
}  // namespace gq::update
