/*
 * Runs Logo lines through a buffer-backed world and compares the exact text that comes back, to
 * pin down how zones, sectors and a turtle's zone selection behave. The fixture builds a fresh
 * world for each test and clears the zones before and after it, since they live outside that
 * world. Tests put turtles at chosen points, then run lines as one of them, so each result depends
 * on the position and selection left by earlier lines. The later tests add a round trip through a
 * saved file and two routines sharing one turtle.
 */
#include <gtest/gtest.h>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/zones.h"
#include "files/testing/testutil.h"
#include "utils/testing/wait_until.h"

namespace gq::logo::zone_tests {
namespace {

// Holds the working directory in memory; a bare file name given to savezone ends up under it, as
// local/me/field.zon.
struct ZoneConsole : testsupport::VectorLayerConsole {
  std::string workdir = "/local/me";
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class ZonePrims : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    Put("local/me/keep", "");
    (void)types::ClearZones();
    w = std::make_unique<testsupport::BufferWorldDriver<ZoneConsole>>();
  }
  void TearDown() override {
    // The world goes before the zones are cleared and the user area is torn down, so nothing in it
    // outlives what it uses.
    w.reset();
    (void)types::ClearZones();
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    return w->Run(line, as);
  }
  // Places the turtle as its last render left it.
  void Place(const std::string& name, types::Vec3 p) {
    // A turtle not yet in the buffer is created first, which is how near and far come into being.
    if (!w->T(name)) (void)w->buffer->GetTurtleOrCreate(name);
    auto t = w->T(name);
    ASSERT_TRUE(t);
    // Both copies of the position change under the turtle's own lock, so they agree whichever one
    // is read.
    std::lock_guard lock(t->tm);
    t->Position = p;
    t->LastOrientation.Position = p;
  }

  std::unique_ptr<testsupport::BufferWorldDriver<ZoneConsole>> w;
};

TEST_F(ZonePrims, MakingListingAndSelecting) {
  Place("verire", {0, 0, 0});
  ASSERT_EQ(Run("newzone \"field [4 4 4] [10 10 10]"), "");
  EXPECT_EQ(Run("listzones"), "field      [4 4 4] [10 10 10] [0 0 -40] [40 40 0]\r\n");
  EXPECT_EQ(Run("show zones"), "[[field [4 4 4] [10 10 10] [0 0 -40] [40 40 0]]]\r\n");
  EXPECT_EQ(Run("show whichzones"), "[field]\r\n");
  // Expected text starting with an exclamation mark is an error and has no line end. The order
  // matters: the last case selects the zone, ignoring letter case, and the sector checks below
  // rely on that selection.
  struct Case {
    std::string line, out;
  } cases[] = {
      {"newzone \"Field [1 1 1] [1 1 1]", "!ZONE ALREADY EXISTS"},
      {"newzone \"other [1 1] [1 1 1]", "!2ND ARGUMENT SHOULD BE LIST OF 3"},
      {"newzone \"other [1 1 1] 5", "!3RD ARGUMENT SHOULD BE LIST OF 3"},
      {"selectzone [field]", "!I NEED A VALUE"},
      {"selectzone \"FIELD show whichsector", "[0 0 -1]\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // Sectors count from the zone's corner, with z counted downwards: in sectors of 10, the point
  // 15, 25, -35 gives 1, 2, 3.
  struct At {
    types::Vec3 p;
    std::string sector;
  } places[] = {{{5, 5, -5}, "[0 0 0]\r\n"}, {{15, 25, -35}, "[1 2 3]\r\n"}};
  for (const auto& a : places) {
    Place("verire", a.p);
    EXPECT_EQ(Run("show whichsector"), a.sector);
  }
  Place("verire", {100, 100, 0});
  EXPECT_EQ(Run("selectzone \"field"), "!TURTLE NOT IN ZONE");
  EXPECT_EQ(Run("show whichzones"), "[]\r\n");
  ASSERT_EQ(Run("clearzones"), "");
  EXPECT_EQ(Run("show zones"), "[]\r\n");
}

TEST_F(ZonePrims, SectorValuesByTurtle) {
  Place("verire", {0, 0, 0});
  ASSERT_EQ(Run("newzone \"field [4 4 4] [10 10 10]"), "");
  Place("verire", {5, 5, -5});
  EXPECT_EQ(Run("putsector \":Food 3"), "!NO ZONE SELECTED");
  // Storing drops the leading colon and folds case, so the key becomes food. Reading folds case
  // but keeps the colon, so :food finds nothing and shows an empty line.
  ASSERT_EQ(Run("selectzone \"field putsector \":Food 3"), "");
  EXPECT_EQ(Run("show readsector \"FOOD"), "3\r\n");
  EXPECT_EQ(Run("show readsector \":food"), "\r\n");
  EXPECT_EQ(Run("show sectorkeys"), "[food]\r\n");

  // near shares sector 0 0 0 with the first turtle, while far, at x 15, is in 1 0 0. Values belong
  // to the sector, but each turtle must select the zone for itself.
  Place("near", {6, 6, -6});
  Place("far", {15, 5, -5});
  ASSERT_EQ(Run("selectzone \"field", "near"), "");
  ASSERT_EQ(Run("selectzone \"field", "far"), "");
  EXPECT_EQ(Run("show readsector \"food", "near"), "3\r\n");
  EXPECT_EQ(Run("show readsector \"food", "far"), "\r\n");

  ASSERT_EQ(Run("clearsector"), "");
  EXPECT_EQ(Run("show sectorkeys"), "[]\r\n");
  EXPECT_EQ(Run("show readsector \"food", "near"), "\r\n");

  Place("verire", {500, 5, -5});
  for (const char* line : {"putsector \"a 1", "show readsector \"a", "show sectorkeys",
                           "show whichsector", "clearsector"}) {
    EXPECT_EQ(Run(line), "!NOT IN ZONE") << line;
  }
  Place("verire", {5, 5, -5});
  // The new zone is one sector of 10 starting at x 5, so x 25 lies outside it yet still inside
  // field. That gives a different error from being in no zone at all.
  ASSERT_EQ(Run("newzone \"other [1 1 1] [10 10 10]"), "");
  ASSERT_EQ(Run("selectzone \"other"), "");
  Place("verire", {25, 5, -5});
  EXPECT_EQ(Run("show readsector \"a"), "!NOT IN SELECTED ZONE");
}

TEST_F(ZonePrims, SavedZonesLoadUnderAnotherName) {
  Place("verire", {0, 0, 0});
  ASSERT_EQ(Run("newzone \"field [4 4 4] [10 10 10]"), "");
  Place("verire", {5, 5, -5});
  ASSERT_EQ(Run("selectzone \"field putsector \"food [1 [2 3]]"), "");
  Place("verire", {15, 5, -5});
  // Erasing a missing key still creates sector 1 0 0, which the saved file must then contain.
  ASSERT_EQ(Run("selectzone \"field erasekey \"nothing"), "");
  ASSERT_EQ(Run("savezone \"field \"field"), "");
  EXPECT_NE(files::testsupport::Slurp(Guest("local/me/field.zon")).find("1_0_0"), std::string::npos)
      << "the erase made its sector";
  ASSERT_EQ(Run("loadzone \"copy \"field"), "");
  // The value was stored in sector 0 0 0, so the turtle has to return there before reading the
  // copy.
  Place("verire", {5, 5, -5});
  ASSERT_EQ(Run("selectzone \"copy"), "");
  EXPECT_EQ(Run("show readsector \"food"), "[1 [2 3]]\r\n");
  EXPECT_EQ(Run("show zones"),
            "[[copy [4 4 4] [10 10 10] [0 0 -40] [40 40 0]] "
            "[field [4 4 4] [10 10 10] [0 0 -40] [40 40 0]]]\r\n");
  EXPECT_EQ(Run("savezone \"none \"x"), "!zone not found");
}

// Two routines of one turtle: one selects zones and moves (so render passes rewrite its pose),
// the other reads and writes the sector it is in. Both run to their ends.
TEST_F(ZonePrims, TwoRoutinesOfOneTurtleSelectAndUseItsZonesAtOnce) {
  ASSERT_EQ(Run("pu setpos [5 5]"), "");
  ASSERT_EQ(Run("newzone \"a [4 4 4] [10 10 10] newzone \"b [4 4 4] [10 10 10] selectzone \"a"),
            "");
  // The flag is set only after the whole loop, so an error in any pass would leave it unset and
  // fail the check below.
  ASSERT_EQ(Run("newworker [repeat 300 [selectzone \"b fd 1 selectzone \"a bk 1] "
                "make \"moved \"yes]"),
            "");
  ASSERT_EQ(Run("newworker [repeat 300 [putsector \"k 1 ignore readsector \"k ignore "
                "whichsector ignore sectorkeys] make \"used \"yes]"),
            "");
  // newworker returns while its routine is still running, so the flags can be read only once no
  // routine is left.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return GetAllCoroutineIds(*w->d).empty(); }));
  EXPECT_EQ(Run("print :moved print :used"), "yes\r\nyes\r\n");
  EXPECT_EQ(Run("selectzone \"a putsector \"k 2 show readsector \"k"), "2\r\n");
  StopAndJoinAllCoroutines(*w->d);
}

}  // namespace
}  // namespace gq::logo::zone_tests
