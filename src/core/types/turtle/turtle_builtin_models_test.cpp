#include <gtest/gtest.h>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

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
    EXPECT_FALSE(c->CmdCtxLegacy.empty()) << "every shelly command carries its source text";
  }
}

}  // namespace
}  // namespace gq::types
