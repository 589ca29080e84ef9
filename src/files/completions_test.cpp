/*
 * Checks prefix matching, completion in the root and the expiry of kept listings. The fixture
 * seeds a boot volume and installs a clock that reads its own member, so a test ages a listing by
 * adding to now instead of waiting.
 */
#include "files/completions.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "files/testing/testutil.h"
#include "files/userarea.h"

namespace gq::files {
namespace {

using Strings = std::vector<std::string>;

// A fresh user area with a small boot volume; the clock is the test's own.
class CompletionTest : public testsupport::UserAreaTest {
 protected:
  CompletionTest()
      : UserAreaTest({{"bootsystem/boot/startup.lgo", "s"},
                      {"bootsystem/boot/Extra.lgo", "e"},
                      {"bootsystem/boot/examples/x.lgo", "x"},
                      {"bootsystem/boot/explore/y.lgo", "y"}}) {}
  void SetUp() override {
    UserAreaTest::SetUp();
    SetCompletionClock([this] { return now; });
  }
  void TearDown() override {
    // The installed lambda holds this, so it must be gone before the fixture is destroyed.
    SetCompletionClock(nullptr);
    UserAreaTest::TearDown();
  }

  // Each test starts hours after the last, so no kept listing of another test is fresh.
  static inline int tests_ = 0;
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::now() + std::chrono::hours(++tests_);
};

TEST_F(CompletionTest, CompletesByPrefixInAnyCase) {
  Completions c = GetCompletions("boot/EX");
  EXPECT_EQ(c.Folders, (Strings{"boot/examples", "boot/explore"}));
  EXPECT_EQ(c.Files, (Strings{"boot/Extra"}));

  Completions all = GetCompletions("boot/");
  // The expected order is by byte: '.' sorts before the letters, and the capital 'E' below before
  // 's'.
  EXPECT_EQ(all.Folders, (Strings{"boot/..", "boot/examples", "boot/explore"}));
  EXPECT_EQ(all.Files, (Strings{"boot/Extra", "boot/startup"}));

  // A leading slash in the typed text stays in the result.
  EXPECT_EQ(GetCompletions("/boot/st").Files, (Strings{"/boot/startup"}));
}

TEST_F(CompletionTest, TextWithoutSlashCompletesInTheRoot) {
  home.Put("gyroquill/guest/exercise.lgo");
  Completions c = GetCompletions("ex");
  EXPECT_EQ(c.Folders, (Strings{"/examples"}));
  EXPECT_EQ(c.Files, (Strings{"/exercise"}));

  Completions all = GetCompletions("");
  EXPECT_EQ(all.Folders,
            (Strings{"/boot", "/environments", "/examples", "/fs", "/settings", "/turtorials"}));
  EXPECT_EQ(all.Files, (Strings{"/exercise"}));
}

TEST_F(CompletionTest, ListingIsKeptForAMinute) {
  home.Put("gyroquill/guest/work/one.lgo");
  EXPECT_EQ(GetCompletions("work/").Files, (Strings{"work/one"}));
  home.Put("gyroquill/guest/work/two.lgo");
  now += std::chrono::seconds(59);
  // Folder keys ignore case, so "Work/" finds the listing kept for "work/", which was made before
  // two.lgo existed.
  EXPECT_EQ(GetCompletions("Work/t").Files, Strings{});
  now += std::chrono::seconds(2);
  // 59 + 2 = 61 seconds, past the 60 a listing is kept, so the folder is read again.
  EXPECT_EQ(GetCompletions("work/t").Files, (Strings{"work/two"}));
}

}  // namespace
}  // namespace gq::files
