#include "core/dialect/logo/prims/geometry/shape_relations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo::shape_relation_tests {
namespace {

// The cube from -1 to 1 on each axis, its axes along the coordinate axes.
const std::string kC = "[[0 0 0] [[0 1 0] [0 0 1] [1 0 0]] [1 1 1 1 1 1]]";
const std::string kAxes = "[[0 1 0] [0 0 1] [1 0 0]]";

class ShapeRelations : public ::testing::Test {
 protected:
  void SetUp() override { w = std::make_unique<testsupport::BufferWorldDriver<>>(); }
  std::string Show(const std::string& expr) { return w->Run("show " + expr); }
  // The reporter's own answer, its error text as the handler gives it: the console puts the
  // usage line of help in place of a text about the inputs.
  std::string Direct(const std::string& name, const std::string& args) {
    EXPECT_EQ(w->Run("make \"args [" + args + "]"), "");
    const VarFound found = GetVar(*w->d, "args");
    if (!found.Value || !found.Value->List) return "no inputs";
    const types::TokenList none;
    auto r =
        CommandTableOf(*w->d).at(name)->Handler(*w->d, nullptr, name, none, *found.Value->List);
    if (!r) return "!" + r.error().Message;
    return *r ? (*r)->Content : "nothing";
  }
  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
};

struct Case {
  std::string expr, out;
};

TEST_F(ShapeRelations, SpheresTestSixAxisPointsInTheTurtlesFrame) {
  // verire at home: right [1 0 0], up [0 0 1], forward [0 1 0].
  const Case cases[] = {
      {"overlapp [0 0 0] 1 [1.9 0 0] 1", "TRUE"},
      // The solids overlap along the diagonal, but no axis point is within the other.
      {"overlapp [0 0 0] 1 [1.3435 1.3435 0] 1", "FALSE"},
      {"overlapp [0 0 0] 1 [2 0 0] 1", "TRUE"},
      {"overlapp [0 0 0] 10 [1 0 0] 1", "TRUE"},
      {"overlapp [1 0 0] 1 [0 0 0] 10", "TRUE"},
      {"surroundp [0 0 0] 10 [1 0 0] 1", "TRUE"},
      {"surroundp [1 0 0] 1 [0 0 0] 10", "FALSE"},
      {"surroundp [0 0 0] 1 [0 0 0] 1", "TRUE"},
      // Only the axis points are tested: sphere 2 reaches past sphere 1 along the diagonal.
      {"surroundp [0 0 0] 1 [0.3 0.3 0.3] 0.55", "TRUE"},
      {"surroundp [0 0 0] 1 [0.5 0 0] 0", "TRUE"},
      {"surroundp [0 0 0] 1 [1.5 0 0] 0", "FALSE"},
      {"surroundp [0 0 0] -1 [0 0 0] 0", "FALSE"},
      {"surroundp [a 1 2] 0 [0 1 2] 0", "TRUE"},
      {"vicinityp [0 0 0] [3 4 0] 5", "TRUE"},
      {"vicinityp [0 0 0] [3 4 0] 4.99", "FALSE"},
      {"vicinityp [0 0 0] [0 0 0] -1", "FALSE"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.expr), c.out + "\r\n") << c.expr;
  EXPECT_EQ(Direct("vicinityp", "[0 0] [3 4 0] 5"), "!EXPECT LIST");
  EXPECT_EQ(Direct("vicinityp", "[0 0 0] [3 4] 5"), "!EXPECT LIST");
  EXPECT_EQ(Direct("overlapp", "[0 0 0] 1 [1 0] 1"), "!EXPECT LIST");
  // Turned 45 degrees about its up axis, the turtle's frame finds the diagonal sphere.
  w->T("verire")->AddCommand(types::TURTLE_RT, 45, 0);
  ASSERT_EQ(w->Run("updatestate"), "");
  EXPECT_EQ(Show("overlapp [0 0 0] 1 [1.3435 1.3435 0] 1"), "TRUE\r\n");
}

TEST_F(ShapeRelations, BoxesTestCornersAndAxisPoints) {
  const std::string plusA = "[[0 0 0] " + kAxes + " [3 3 1 1 1 1]]";
  const std::string plusB = "[[0 0 0] " + kAxes + " [1 1 3 3 1 1]]";
  const std::string half = "[[0 0 0] " + kAxes + " [0.5 0.5 0.5 0.5 0.5 0.5]]";
  const std::string moved = "[[2 0 0] " + kAxes + " [1 1 1 1 1 1]]";
  const Case cases[] = {
      {"convergep " + kC + " [[0 0 0] 0.1]", "TRUE"},
      {"convergep " + kC + " [[0 0 0] 5]", "TRUE"},
      {"convergep " + kC + " [[2 0 0] 1]", "TRUE"},
      // The sphere cuts an edge, yet no axis point is inside and no corner within.
      {"convergep " + kC + " [[1.3 1.3 0] 0.5]", "FALSE"},
      {"convergep " + kC + " [[0 0 0] 1]", "TRUE"},
      {"encompassp " + kC + " [[0 0 0] 1]", "TRUE"},
      {"encompassp " + kC + " [[0 0 0] 1.01]", "FALSE"},
      {"encirclep [[0 0 0] 1.732] " + kC, "FALSE"},
      {"encirclep [[0 0 0] 1.7321] " + kC, "TRUE"},
      {"intersectp " + kC + " " + moved, "TRUE"},
      {"intersectp " + plusA + " " + plusB, "FALSE"},
      {"envelopp " + kC + " " + kC, "TRUE"},
      {"envelopp " + kC + " " + half, "TRUE"},
      {"envelopp " + half + " " + kC, "FALSE"},
      // Right extents summing to zero: the box reaches without end along its right axis.
      {"encompassp [[0 0 0] " + kAxes + " [1 -1 1 1 1 1]] [[100 0 0] 0]", "TRUE"},
      {"encompassp [[0 0 0] " + kAxes + " [1 1 0 5 1 1]] [[0 4 0] 0]", "TRUE"},
      {"encompassp [[0 0 0] " + kAxes + " [1 1 0 5 1 1]] [[0 -4 0] 0]", "FALSE"},
      // Axes of length 2 double the reach.
      {"encompassp [[0 0 0] [[0 2 0] [0 0 2] [2 0 0]] [1 1 1 1 1 1]] [[1.9 0 0] 0]", "TRUE"},
      {"encompassp [[0 0 0] [[0 1 0] [0 0 1] [1 0 0] [9 9 9]] [1 1 1 1 1 1]] [[0 0 0] 1]", "TRUE"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.expr), c.out + "\r\n") << c.expr;
}

TEST_F(ShapeRelations, ErrorsComeInPhaseOrder) {
  const std::string sphere3 = "[[0 0 0] 1 2]";
  const std::string box2 = "[[0 0 0] " + kAxes + "]";
  const Case cases[] = {
      // Shapes of both arguments are tested before either is read, in argument order.
      {"encirclep " + sphere3 + " " + box2, "expect list of 2"},
      {"convergep " + box2 + " " + sphere3, "expect list of 3"},
      {"intersectp [[0 0] 1 2] " + box2, "expect list of 3"},
      {"intersectp " + kC + " [[0 0 0] " + kAxes + " [1 1 1 1 1]]", "expect list of 6"},
      // The box is read before the sphere, whatever the argument order.
      {"encirclep [[0 0] 1] [[0 0 0] " + kAxes + " [1 1 1]]", "expect list of 6"},
      {"convergep [[0 0 0] [[0 1 0] [0 0 0] [1 0 0]] [1 1 1 1 1 1]] [[0 0] 1]",
       "vector has zero length"},
      {"convergep [[0 0 0] [[0 1 0] x [1 0 0]] [1 1 1 1 1 1]] [[0 0 0] 1]", "EXPECT LIST"},
      {"convergep [[0 0 0] [[0 1 0] [0 0 1]] [1 1 1 1 1 1]] [[0 0 0] 1]", "EXPECT LIST"},
      {"convergep [[0 0 0] axes [1 1 1 1 1 1]] [[0 0 0] 1]", "expect list"},
      {"convergep [[0 0] " + kAxes + " [1 1 1 1 1 1]] [[0 0 0] 1]", "EXPECT LIST"},
      {"convergep " + kC + " [[0 0] 1]", "EXPECT LIST"},
      // Box 1 is read whole before box 2.
      {"envelopp [[0 0 0] " + kAxes + " [1]] [[0 0] " + kAxes + " [1 1 1 1 1 1]]",
       "expect list of 6"},
  };
  for (const auto& c : cases) {
    const size_t space = c.expr.find(' ');
    EXPECT_EQ(Direct(c.expr.substr(0, space), c.expr.substr(space + 1)), "!" + c.out) << c.expr;
  }
}

}  // namespace
}  // namespace gq::logo::shape_relation_tests
