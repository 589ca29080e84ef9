#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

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

// A record handed out before a built-in model is read is the one the read fills: whoever asks
// first, the turtle wearing it and the store see the same commands.
TEST(TurtleBuiltinModels, APeekedRecordIsTheOneTheReadFills) {
  for (const char* name : {"Plane", "spaceship"}) {
    auto peeked = PeekModelByName(name);
    ASSERT_TRUE(peeked && *peeked) << name;
    EXPECT_EQ((*peeked)->Name, LowerCase(name));
    EXPECT_TRUE((*peeked)->Immutable);
    if (std::string(name) == "spaceship") ReadModel(*peeked);
    auto read = GetModelByName(name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, *peeked) << name;
    EXPECT_GT((*peeked)->Commands.size(), 20u) << name;
    EXPECT_EQ(*PeekModelByName(name), *peeked);
  }
  EXPECT_FALSE(PeekModelByName("nosuchmodel"));
  EXPECT_FALSE(SetModelByName("plane", std::make_shared<TurtleModel>()));
}

// A new turtle saves its model's commands, read or not when it was made.
TEST(TurtleBuiltinModels, ANewTurtleSavesItsModel) {
  auto t = NewTurtle(nullptr, nullptr, false, false, "verire");
  ASSERT_TRUE(t->TurtleDefinition);
  EXPECT_EQ(t->TurtleDefinition->Name, "verire");
  auto json = t->ToJSON();
  ASSERT_TRUE(json);
  EXPECT_NE(json->find("\"turtleDef\""), std::string::npos);
  EXPECT_GT(t->TurtleDefinition->Commands.size(), 20u);
  EXPECT_EQ(t->TurtleDefinition, *GetModelByName("verire"));
}

}  // namespace
}  // namespace gq::types
