/*
 * Checks the geometry reporters in two ways: as Logo lines through a driver that has only this
 * family bound, and by calling a maker's reporter directly to see its error text or token types.
 * The cases fix the order in which errors are reported, the use of the rendered pose and the
 * filters and order of the near search.
 */
#include "core/dialect/logo/prims/geometry/geometry_prims.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

std::shared_ptr<PrimitiveRegistry> GeometryRegistry() {
  // Built on the first call and shared by the drivers of all the tests.
  static const std::shared_ptr<PrimitiveRegistry> registry =
      testsupport::BoundRegistry(BindGeometryPrimitives);
  return registry;
}

struct GeometryDriver : testsupport::TurtleWorldDriver {
  GeometryDriver() : TurtleWorldDriver(GeometryRegistry()) {}
};

// The reporter called directly, as the executor calls it once it has found the turtle.
std::string Call(LegacyFunctionPtr f, LogoDriver& d, const types::TokenPtr& point) {
  auto in = types::NewTokenList();
  in->Push(point);
  // No turtle is handed over, so the reporter has to find the current one through the driver.
  auto s = f->FunctionExecute(d, nullptr, in, "location");
  if (!s) return "error: " + s.error().Message;
  return RenderObject(f->GetStack()->Get(0), true);
}

TEST(RelativeGeometry, LocationFindsTheCurrentTurtleOrSaysWhy) {
  GeometryDriver g;
  // The point is 5 away but the answer is 1, so the distance does not show in it.
  EXPECT_EQ(g.Run("print location [0 5 0]"), "0 0 1");
  // A malformed point is reported before the turtle is looked for.
  g.d->SetTurtle("ghost");
  // Both the short list and the unknown turtle could fail here; the text shows which check comes
  // first.
  EXPECT_EQ(Call(NewStandardFunctionDIRECTION(), *g.d, ListOfFloat64s({1, 2})),
            "error: EXPECT LIST");
  EXPECT_EQ(Call(NewStandardFunctionDIRECTION(), *g.d, ListOfFloat64s({0, 5, 0})),
            "error: TURTLE NOT FOUND");
  EXPECT_EQ(Call(NewStandardFunctionTOWARDS(), *g.d, ListOfFloat64s({1, 2})), "error: EXPECT LIST");
  g.d->SetTurtle("verire");
  // The turtle is still in the world but marked as deleted, which gives another message than a
  // name that was never there.
  g.verire->Delete = true;
  EXPECT_EQ(Call(NewStandardFunctionDIRECTION(), *g.d, ListOfFloat64s({0, 5, 0})),
            "error: no such turtle");
  EXPECT_EQ(Call(NewStandardFunctionTOWARDS(), *g.d, ListOfFloat64s({0, 5, 0})),
            "error: no such turtle");
}

TEST(RelativeGeometry, LocationReadsOneRenderedPose) {
  GeometryDriver g;
  // The working axes are turned (as a figure step leaves them) while the rendered pose stays
  // at home: the answer follows the rendered pose alone.
  {
    std::lock_guard lock(g.verire->tm);
    g.verire->ViewDir = {1, 0, 0};
    g.verire->RightDir = {0, -1, 0};
  }
  EXPECT_EQ(g.Run("print location [0 5 0]"), "0 0 1");
  EXPECT_EQ(g.Run("print location [5 0 0]"), "1 0 0");
  EXPECT_EQ(g.Run("print direction [0 10 0]"), "[0 1 0] [0 0 1] [1 0 0]");
}

TEST(RelativeGeometry, NearListsTurtlesOfTheSpaceNearestFirst) {
  GeometryDriver g;
  auto place = [&](const std::string& name, types::Vec3 at, const std::string& space,
                   bool stealth) {
    auto t = g.world->Add(name);
    // The position is a queued command, so the turtle has to be rendered before its pose shows the
    // new place.
    t->AddCommandV(types::TURTLE_SPOS, at);
    (void)t->render();
    std::lock_guard lock(t->tm);
    t->Space = space;
    t->Stealth = stealth;
  };
  // With radius 5 about the origin, far is out by distance, ghost by stealth, moon by its space
  // and __tmp by its prefix; only 12 stays.
  place("far", {9, 0, 0}, "home", false);
  place("12", {2, 0, 0}, "home", false);
  place("ghost", {1, 0, 0}, "home", true);
  place("moon", {1, 0, 0}, "moon", false);
  place("__tmp", {1, 0, 0}, "home", false);
  for (const auto& t : {g.verire, g.snappy}) {
    std::lock_guard lock(t->tm);
    t->Space = "home";
  }
  g.snappy->Stealth = true;

  auto near = NewStandardFunctionNEAR();
  auto in = types::NewTokenList();
  in->Push(ListOfFloat64s({0, 0, 0}));
  in->Push(Float64Token(5));
  ASSERT_TRUE(near->FunctionExecute(*g.d, nullptr, in, "near"));
  const auto out = near->GetStack()->Get(0);
  ASSERT_TRUE(out && out->List);
  std::vector<std::string> names;
  for (const auto& t : out->List->Content) names.push_back(t->Content);
  // By distance verire at 0 comes before 12 at 2, while byte order of the names would put 12
  // first.
  EXPECT_EQ(names, (std::vector<std::string>{"verire", "12"}));
  // A name made of digits comes back as a number token, other names as identifiers.
  EXPECT_EQ(out->List->Get(1)->Type, types::TokenType::NUMBER);
  EXPECT_EQ(out->List->Get(0)->Type, types::TokenType::IDENTIFIER);
}

}  // namespace
}  // namespace gq::logo
