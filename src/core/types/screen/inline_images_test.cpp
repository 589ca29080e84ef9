#include "core/types/screen/inline_images.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings/settings.h"

namespace gq::types {
namespace {

TEST(InlineImageManager, KeepsNothingThatIsAdded) {
  InlineImageManager im;
  for (char32_t ch : {U'a', U'\u263A', U'\0'}) {
    im.Add(ch, "images/smile.png");
    EXPECT_EQ(im.Count(), 0);
    EXPECT_TRUE(im.GetMap().empty());
  }
  im.Add(U'b', std::string(500, 'x'));
  im.Empty();
  EXPECT_EQ(im.Count(), 0);
  EXPECT_TRUE(im.GetMap().empty());
}

TEST(InlineImageManager, GetImageGivesNothingAtOrPastTheCountAndNulsBelowIt) {
  const InlineImageManager im;
  for (int num : {0, 1, 1000}) {
    const auto [ch, source] = im.GetImage(num);
    EXPECT_EQ(ch, U'\0');
    EXPECT_TRUE(source.empty());
  }

  switches::Verbose = false;
  ::testing::internal::CaptureStdout();
  const auto [ch, source] = im.GetImage(-1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ch, U'\0');
  EXPECT_EQ(source, std::u32string(100, U'\0'));

  switches::Verbose = true;
  ::testing::internal::CaptureStdout();
  im.GetImage(-5);
  const std::string traced = ::testing::internal::GetCapturedStdout();
  switches::Verbose = false;
  EXPECT_EQ(traced, "Map entry " + std::string(1, '\0') + " -> " + std::string(100, '\0') + "\n");
}

}  // namespace
}  // namespace gq::types
