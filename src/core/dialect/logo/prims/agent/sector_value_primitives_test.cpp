#include "core/dialect/logo/prims/agent/sector_value_primitives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/world/zones.h"

namespace gq::logo::sector_value_tests {
namespace {

class SectorValues : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)types::ClearZones();
    w = std::make_unique<testsupport::BufferWorldDriver<>>();
  }
  void TearDown() override {
    w.reset();
    (void)types::ClearZones();
  }
  std::string Run(const std::string& line) { return w->Run(line); }
  std::string Direct(const std::string& name, const std::string& args) {
    EXPECT_EQ(w->Run("make \"args [" + args + "]"), "");
    const VarFound found = GetVar(*w->d, "args");
    if (!found.Value || !found.Value->List) return "no inputs";
    w->d->SetTurtle("verire");
    const types::TokenList none;
    auto r =
        CommandTableOf(*w->d).at(name)->Handler(*w->d, nullptr, name, none, *found.Value->List);
    if (!r) return "!" + r.error().Message;
    return *r ? (*r)->Content : "";
  }
  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
};

TEST_F(SectorValues, ByPositionAndByIndex) {
  // A zone of 10 by 10 by 10 sectors of 10 at home: x 0..100, y 0..100, z -100..0.
  ASSERT_EQ(Run("newzone \"field [10 10 10] [10 10 10] selectzone \"field"), "");
  struct Case {
    std::string line, out;
  } cases[] = {
      {"setsectorpos [15 25 -35] \"food 3 show readsectorpos [15 25 -35] \"FOOD", "3\r\n"},
      // The same sector by its indices; k counts down from the zone's top face.
      {"show readsectorindex [1 2 3] \"food", "3\r\n"},
      {"show readsectorindex [1.9 2.5 3.2] \"food", "3\r\n"},
      {"setsectorindex [4 4 4] \"Wood [a b] show readsectorpos [45 45 -45] \"wood", "[a b]\r\n"},
      {"show readsectorpos [15 25 -35] \"never", "\r\n"},
      {"show readsectorindex [9 9 9] \"food", "\r\n"},
      // Outside the box: nothing stored, nothing said.
      {"setsectorpos [500 25 -35] \"food 9 show readsectorpos [500 25 -35] \"food", "\r\n"},
      // A first index of -1 addresses no sector; other indices are not checked against the grid.
      {"setsectorindex [-1 0 0] \"food 9 show readsectorindex [-1 0 0] \"food", "\r\n"},
      {"setsectorindex [20 0 0] \"food 8 show readsectorindex [20 0 0] \"food", "8\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // The handlers' own texts; the console shows the usage line of help instead.
  EXPECT_EQ(Direct("readsectorpos", "[15 25] food"), "!EXPECT LIST");
  EXPECT_EQ(Direct("setsectorpos", "[1 2] food 1"), "!EXPECT LIST");
  EXPECT_EQ(Run("show readsectorpos [15 25] \"food"), "!readsectorpos needs position name");
}

TEST_F(SectorValues, StoredValuesAreCopies) {
  ASSERT_EQ(Run("newzone \"field [10 10 10] [10 10 10] selectzone \"field"), "");
  ASSERT_EQ(Run("make \"v [1 2] setsectorpos [5 5 -5] \"v :v setitem 1 \"v 9"), "");
  EXPECT_EQ(Run("show readsectorpos [5 5 -5] \"v"), "[1 2]\r\n");
  EXPECT_EQ(Run("make \"r readsectorpos [5 5 -5] \"v setitem 1 \"r 7 show :r"), "[7 2]\r\n");
  EXPECT_EQ(Run("show readsectorpos [5 5 -5] \"v"), "[1 2]\r\n");
}

TEST_F(SectorValues, TheTurtleMustStandInItsSelectedZone) {
  EXPECT_EQ(Run("show readsectorpos [1 1 -1] \"food"), "!NOT IN ZONE");
  ASSERT_EQ(Run("newzone \"a [10 10 10] [10 10 10]"), "");
  EXPECT_EQ(Run("setsectorpos [1 1 -1] \"food 1"), "!NO ZONE SELECTED");
  ASSERT_EQ(Run("selectzone \"a setposition [200 200 0] updatestate"), "");
  ASSERT_EQ(Run("newzone \"b [1 1 1] [10 10 10]"), "");
  // Standing in b only while a is selected.
  EXPECT_EQ(Run("setsectorpos [1 1 -1] \"food 1"), "!NOT IN SPECIFIED ZONE");
  EXPECT_EQ(Run("show readsectorindex [0 0 0] \"food"), "!NOT IN SPECIFIED ZONE");
}

}  // namespace
}  // namespace gq::logo::sector_value_tests
