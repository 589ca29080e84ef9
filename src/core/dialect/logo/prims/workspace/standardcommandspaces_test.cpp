// The space commands on the slot's own world, as the program runs them.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

// Adds a way to read a turtle's space under its lock; the name is returned by value, so nothing
// guarded by the lock leaves the function.
struct SpacesWorld : testsupport::BufferWorldDriver<> {
  static std::string SpaceOf(types::Turtle& t) {
    std::lock_guard lock(t.tm);
    return t.Space;
  }
};

// The cases share one world and depend on their order: the second newspace fails because the first
// stored "Garden" as "garden", and joe can only be sent there once it exists.
TEST(SpacesOnTheWorld, CommandsDefineSelectDeleteAndList) {
  SpacesWorld w;
  // joe has to exist first, since the space commands refuse a turtle that is not live.
  w.buffer->GetTurtleOrCreate("joe");
  struct Case {
    std::string line, as, want;
  } cases[] = {
      {"newspace \"Garden", "verire", ""},
      {"newspace \"GARDEN", "verire", "!SPACE ALREADY DEFINED"},
      {"selectspace \"moon", "verire", "!NO SUCH SPACE"},
      {"selectspace \"garden", "joe", ""},
      {"deletespace \"Home", "verire", "!DEFAULT SPACE CANNOT BE REMOVED"},
      {"deletespace \"moon", "verire", "!SPACE NOT DEFINED"},
      {"newspace \"bay", "verire", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(w.Run(c.line, c.as), c.want) << c.as << ": " << c.line;
  EXPECT_EQ(w.SpaceOf(*w.T("joe")), "garden");
  // The name column takes 20 characters, then a blank, then 30 for the turtles, so the row of the
  // empty space bay still ends in padding.
  EXPECT_EQ(w.Run("listspaces"),
            "SPACE                TURTLES                       \r\n"
            "-----                -------                       \r\n"
            "bay                                                \r\n"
            "garden               joe                           \r\n"
            "home                 libby, verire, snappy         \r\n");

  // The turtles of a removed space go home; clearing leaves home alone.
  EXPECT_EQ(w.Run("deletespace \"garden"), "");
  EXPECT_EQ(w.SpaceOf(*w.T("joe")), "home");
  EXPECT_FALSE(types::ExistsSpace("garden"));
  // Moves a turtle out of home first, so that clearing has one to send back.
  EXPECT_EQ(w.Run("selectspace \"bay"), "");
  EXPECT_EQ(w.Run("clearspaces"), "");
  EXPECT_EQ(w.SpaceOf(*w.T("verire")), "home");
  EXPECT_EQ(w.Run("print spaces"), "home\r\n");
}

// The first select runs as the default turtle and must leave the flag alone; the second runs as
// snappy, whose space the camera follows here, and must set it.
TEST(SpacesOnTheWorld, OnlyTheCameraMovingAsksForANewScene) {
  SpacesWorld w;
  ASSERT_EQ(w.Run("newspace \"garden"), "");
  // Reset after newspace, so that only the selects below can set the flag.
  settings::InvalidateSceneCache = false;
  EXPECT_EQ(w.Run("selectspace \"garden"), "");
  EXPECT_FALSE(settings::InvalidateSceneCache.load());
  EXPECT_EQ(w.Run("selectspace \"garden", "snappy"), "");
  // The exchange reads the flag and clears it in one step, so it does not stay set for a later
  // test.
  EXPECT_TRUE(settings::InvalidateSceneCache.exchange(false));
  // The world shows the camera's space from its next pass on.
  EXPECT_EQ(w.buffer->GetSpaceName(), "garden");
}

}  // namespace
}  // namespace gq::logo
