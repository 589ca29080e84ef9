#include "core/dialect/logo/prims/geometry/proximity_reporters.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo::proximity_tests {
namespace {

class Proximity : public ::testing::Test {
 protected:
  void SetUp() override { w = std::make_unique<testsupport::BufferWorldDriver<>>(); }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    return w->Run(line, as);
  }
  // The handler's own answer to "name args", its error as the handler gives it: the console
  // puts the usage line of help in place of a text about the inputs.
  std::string Direct(const std::string& call, const std::string& as = "verire") {
    const size_t space = call.find(' ');
    const std::string name = call.substr(0, space);
    EXPECT_EQ(w->Run("make \"args [" + call.substr(space + 1) + "]"), "");
    const VarFound found = GetVar(*w->d, "args");
    if (!found.Value || !found.Value->List) return "no inputs";
    w->d->SetTurtle(as);
    const types::TokenList none;
    auto r =
        CommandTableOf(*w->d).at(name)->Handler(*w->d, nullptr, name, none, *found.Value->List);
    if (!r) return "!" + r.error().Message;
    return *r ? RenderObject(*r, true) : "nothing";
  }
  // Moves the turtle there through its track and a render, as a program would.
  void Put(const std::string& name, const std::string& at) {
    if (!w->T(name)) (void)w->buffer->GetTurtleOrCreate(name);
    ASSERT_EQ(Run("setposition " + at + " updatestate", name), "") << name;
  }
  // Rewrites the last rendered pose without publishing it, as a render pass under way does.
  void Tear(const std::string& name, const types::Vec3& at, const types::Vec3& right,
            const types::Vec3& view) {
    auto t = w->T(name);
    ASSERT_TRUE(t);
    std::lock_guard lock(t->tm);
    t->LastOrientation.Position = at;
    t->LastOrientation.RightDir = right;
    t->LastOrientation.ViewDir = view;
  }
  // bob at [0 10 0], verire at [0 3 0].
  void TwoTurtles() {
    Put("bob", "[0 10 0]");
    Put("verire", "[0 3 0]");
  }

  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
};

TEST_F(Proximity, NearnessSearches) {
  TwoTurtles();
  struct Case {
    std::string line, out;
  } cases[] = {
      {"show near [0 0 0] 10", "[verire]\r\n"},  // bob exactly 10 away is not near
      {"show near [0 0 0] 10.5", "[bob verire]\r\n"},
      {"show nearme 8", "[verire]\r\n"},
      {"show nearme 100", "[verire]\r\n"},
      {"show nearp 6", "FALSE\r\n"},
      {"show nearp 7.5", "TRUE\r\n"},
      {"show near [0 0 0] 0", "[]\r\n"},
      {"show near [0 0 0] -5", "[]\r\n"},
      {"show near [0 0] 5", "!near needs point distance"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line, "bob"), c.out) << c.line;
}

TEST_F(Proximity, NearnessPassesOverHiddenKinds) {
  TwoTurtles();
  Put("Zed", "[1 0 0]");
  Put("__aux", "[1 1 0]");
  Put("ghost", "[2 0 0]");
  Put("far", "[0 1 0]");
  ASSERT_EQ(Run("stealth", "ghost"), "");
  {
    auto far = w->T("far");
    std::lock_guard lock(far->tm);
    far->Space = "moon";
  }
  // Byte order puts a capital first; "__aux", the stealthy and the other space's turtle are out.
  EXPECT_EQ(Run("show near [0 0 0] 5"), "[Zed verire]\r\n");
}

TEST_F(Proximity, BearingFacingAndBounds) {
  struct Case {
    std::string line, out;
  } cases[] = {
      {"show towards [0 10]", "0\r\n"},
      {"show towards [10 0]", "90\r\n"},
      {"show towards [-10 0]", "270\r\n"},
      {"show towards [0 10 0 0]", "!towards needs position"},
      // Its own place has no bearing: the heading stands.
      {"show towards [0 0]", "0\r\n"},
      {"show facingp [0 10 0] 0", "FALSE\r\n"},
      {"show facingp [0 10 0] 1", "TRUE\r\n"},
      {"show facingp [10 0 0] 89", "FALSE\r\n"},
      {"show facingp [0 0 0] 360", "FALSE\r\n"},
      {"show facingp [0 10] 1", "!facingp needs position tolerance"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // The bounds as setbounds records them: a radius, one that also limits z, none and a box.
  auto t = w->T("verire");
  struct Bound {
    double radius;
    bool box;
    std::string out;
  } bounds[] = {
      {50, false, "50\r\n"},
      {-200, false, "-200\r\n"},
      {0, true, "[[-100 -100 -1000] [100 100 1000]]\r\n"},
  };
  for (const auto& b : bounds) {
    t->SetBoundsRadius(b.radius);
    if (b.box) t->SetBounds(-100, -100, -1000, 100, 100, 1000);
    EXPECT_EQ(Run("updatestate show bounds"), b.out) << b.radius;
  }
  // Facing down -y after a half turn: the point behind is now straight ahead.
  t->AddCommand(types::TURTLE_RT, 180, 0);
  ASSERT_EQ(Run("updatestate"), "");
  EXPECT_EQ(Run("show towards [0 10]"), "0\r\n");
  EXPECT_EQ(Run("show towards [0 -10]"), "180\r\n");
}

TEST_F(Proximity, VisibilityNeedsACamera) {
  ASSERT_TRUE(w->buffer->GetCamera());
  const std::string seen = Run("show visiblep");
  EXPECT_TRUE(seen == "TRUE\r\n" || seen == "FALSE\r\n") << seen;
  // A world whose camera turtle is gone: nothing sees the turtle.
  w->buffer->GetCamera()->IsCamera = false;
  EXPECT_EQ(Run("show visiblep"), "FALSE\r\n");
}

TEST_F(Proximity, CollisionAndVolumes) {
  TwoTurtles();
  struct Case {
    std::string line, out;
  } cases[] = {
      {"show collisionp \"verire 7", "TRUE\r\n"},
      {"show collisionp \"verire 6.9", "FALSE\r\n"},
      {"show collisionp \"bob 0", "TRUE\r\n"},
      {"show collisionp \"nobody 5", "!no such turtle"},
      {"show around [0 0 0] [0 1 0] 10 1", "[bob verire]\r\n"},
      {"show around [0 0 0] [0 1 0] 5 1", "[verire]\r\n"},
      {"show around [0 0 0] [0 1 0] 0 1", "[]\r\n"},
      {"show around [0 0 0] [0 0 0] 5 1", "!vector has zero length"},
      // Twice as long an axis vector reaches twice as far.
      {"show around [0 0 0] [0 2 0] 5 1", "[bob verire]\r\n"},
      {"show encroaching [0 0 0] [[0 1 0] [0 0 1] [1 0 0]] [1 2 3 4 5 6]", "[verire]\r\n"},
      {"show encroaching [0 0 0] [[0 1 0] [0 0 1]] [1 2 3 4 5 6]",
       "!arg 2 should be list of vectors: fwd, up, right"},
      {"show encroaching [0 0 0] [[0 1 0] [0 0 0] [1 0 0]] [1 2 3 4 5 6]",
       "!vector has zero length"},
      {"show inside [[5 20 5] [-5 5 -5]]", "[bob]\r\n"},
      {"show inside [[-5 5 -5] [5 20 5]]", "[bob]\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line, "bob"), c.out) << c.line;
  const Case errors[] = {
      {"encroaching [0 0 0] [[0 1 0] [0 0 1] [1 0 0]] [1 2 3 4 5]", "!expect 3rd arg to be list"},
      {"encroaching [0 0] [[0 1 0] [0 0 1] [1 0 0]] [1 2 3 4 5 6]", "!EXPECT LIST"},
      {"inside [[-5 0 -5]]", "!expect list"},
      {"inside [[-5 0] [5 5 5]]", "!EXPECT LIST"},
      {"around [0 0] [0 1 0] 1 1", "!EXPECT LIST"},
  };
  for (const auto& c : errors) EXPECT_EQ(Direct(c.line, "bob"), c.out) << c.line;
  // At the console a text about the inputs gives way to the usage line of help.
  EXPECT_EQ(Run("show inside [[-5 0 -5]]"), "!inside needs box");
}

TEST_F(Proximity, VolumesKeepTheirDegenerateForms) {
  TwoTurtles();
  Put("ghost", "[0 4 0]");
  ASSERT_EQ(Run("stealth", "ghost"), "");
  // Extents of nothing on every axis leave no axis bounded: every turtle of the space is in,
  // the camera too, but not the stealthy one.
  const std::string all =
      Run("show encroaching [100 100 100] [[0 1 0] [0 0 1] [1 0 0]] [0 0 0 0 0 0]");
  EXPECT_NE(all.find("bob"), std::string::npos) << all;
  EXPECT_NE(all.find("verire"), std::string::npos) << all;
  EXPECT_NE(all.find("snappy"), std::string::npos) << all;
  EXPECT_EQ(all.find("ghost"), std::string::npos) << all;
  EXPECT_EQ(all.find("libby"), std::string::npos) << all;
  // A turtle on the side wall is outside, one on a cap is inside.
  EXPECT_EQ(Run("show around [0 3 1] [0 1 0] 10 1"), "[]\r\n");
  EXPECT_EQ(Run("show around [0 3 0] [0 1 0] 7 0.5"), "[bob verire]\r\n");
  // The names come in the world's render order: dots at the ends do not count.
  Put(".amy", "[0 5 0]");
  Put("Zed", "[0 6 0]");
  EXPECT_EQ(Run("show around [0 3 0] [0 1 0] 7 0.5"), "[Zed .amy bob verire]\r\n");
  EXPECT_EQ(Run("show encroaching [0 0 0] [[0 1 0] [0 0 1] [1 0 0]] [1 1 0 20 1 1]"),
            "[Zed .amy bob verire]\r\n");
}

TEST_F(Proximity, ReportersReadThePublishedPose) {
  TwoTurtles();
  // A render pass under way has written half a pose: the reporters keep to the one published.
  Tear("bob", {500, 500, 500}, {0.7071, 0, -0.7071}, {0.7071, 0.7071, 0});
  Tear("verire", {-500, 0, 0}, {0.7071, -0.7071, 0}, {0.7071, 0.7071, 0});
  struct Case {
    std::string line, as, out;
  } cases[] = {
      {"show near [0 0 0] 10.5", "verire", "[bob verire]\r\n"},
      {"show nearme 8", "bob", "[verire]\r\n"},
      {"show collisionp \"verire 7", "bob", "TRUE\r\n"},
      {"show around [0 0 0] [0 1 0] 10 1", "bob", "[bob verire]\r\n"},
      {"show inside [[5 20 5] [-5 5 -5]]", "bob", "[bob]\r\n"},
      {"show towards [10 3]", "verire", "90\r\n"},
      {"show facingp [0 10 0] 1", "verire", "TRUE\r\n"},
      {"show overlapp [0 0 0] 1 [1.3435 1.3435 0] 1", "verire", "FALSE\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line, c.as), c.out) << c.line;
}

TEST_F(Proximity, ExtrapolateBarriersAndSpaces) {
  struct Case {
    std::string line, out;
  } cases[] = {
      {"show extrapolate [0 0 0] [3 4 0] 10", "[6 8 0]\r\n"},
      {"show extrapolate [1 1 1] [0 0 2] 0.5", "[1 1 1.5]\r\n"},
      // Ten decimals at most.
      {"show extrapolate [0 0 0] [1 1 1] 1", "[0.5773502692 0.5773502692 0.5773502692]\r\n"},
      {"show extrapolate [0 0 0] [-1 0 0] 0.00000000001", "[0 0 0]\r\n"},
      {"show extrapolate [0 0 0] [0 0 0] 1", "!vector has zero length"},
      {"show barriers", "[]\r\n"},
      {"setbarriers [[[30 30 30] [20 20 20]]] show barriers", "[]\r\n"},  // not yet rendered
      {"updatestate show barriers", "[[[20 20 20] [30 30 30]]]\r\n"},
      {"show barrierp [25 25 25]", "TRUE\r\n"},
      {"show barrierp [20 30 20]", "TRUE\r\n"},
      {"show barrierp [30.5 20 20]", "FALSE\r\n"},
      {"setbarriers [] updatestate show barriers", "[]\r\n"},
      {"show spacep \"HOME", "TRUE\r\n"},
      {"show spacep \"moon", "FALSE\r\n"},
      {"newspace \"Moon show spacep \"mOOn", "TRUE\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  ASSERT_EQ(Run("setbarriers [[[30 30 30] [20 20 20]]] updatestate"), "");
  EXPECT_EQ(Direct("setbarriers [[[0 0 0]]]"), "!expect list");
  EXPECT_EQ(Direct("setbarriers [[[0 0 0] [1 1 1]] [[0 0 0] [1 1]]]"), "!EXPECT LIST");
  EXPECT_EQ(Direct("barrierp [1 1]"), "!EXPECT LIST");
  // A refusal records nothing.
  EXPECT_EQ(Run("updatestate show barriers"), "[[[20 20 20] [30 30 30]]]\r\n");
  // A move that would end inside a barrier is refused.
  EXPECT_EQ(Run("setposition [25 25 25]"), "!I CAN'T GO THERE");
}

}  // namespace
}  // namespace gq::logo::proximity_tests
