#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/types/lower_case.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

// A built-in model is read on first use; before and after that it is listed and kept from
// being redefined or removed, whatever case its name is given in.
TEST(TurtleBuiltinModels, KeptWhetherReadYetOrNot) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : {"Shelly", "astronaut"}) {
      auto listed = ListModels(false);
      EXPECT_NE(std::find(listed.begin(), listed.end(), LowerCase(name)), listed.end()) << name;
      auto mine = std::make_shared<TurtleModel>();
      EXPECT_FALSE(SetModelByName(name, mine)) << name << " pass " << pass;
      auto removed = RemoveModelByName(name);
      ASSERT_FALSE(removed) << name;
      EXPECT_EQ(removed.error().Message, "SYSTEM MODEL");
      auto m = GetModelByName(name);
      ASSERT_TRUE(m && *m) << name;
      EXPECT_TRUE((*m)->Immutable);
      EXPECT_NE(*m, mine);
    }
  }
}

// Every built-in model reads, is immutable and draws without an error; all but "invisible" draw
// something.
TEST(TurtleBuiltinModels, AllSevenDraw) {
  for (const char* name : {"verire", "turtle", "astronaut", "plane", "spaceship", "shelly"}) {
    auto m = GetModelByName(name);
    ASSERT_TRUE(m) << name;
    EXPECT_TRUE((*m)->Immutable);
    EXPECT_GT((*m)->Commands.size(), 20u) << name;
    auto t = fixture::MakeTurtle("bob");
    ASSERT_TRUE(t->RenderCommands((*m)->Commands, false, 1)) << name;
    EXPECT_GT(t->vb->List.size(), 5u) << name;
  }
  ASSERT_TRUE(GetModelByName("Shelly"));
  for (const auto& c : (*GetModelByName("shelly"))->Commands) {
    EXPECT_FALSE(c->Ex().CmdCtxLegacy.empty()) << "every shelly command carries its source text";
  }
}

}  // namespace
}  // namespace gq::types
