/*
 * Answers queries for the turtle's direction vectors, with one class serving four variants that
 * the factory's mode number selects.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// forwarddir (0), updir (1), rightdir (2) or all three (3), as the last render left them.
class StandardFunctionORI final : public TurtleQueryFunction {
 public:
  // The name is "ORI" whatever the mode, so Mode alone tells two instances apart.
  explicit StandardFunctionORI(int64_t mode) : TurtleQueryFunction("ORI"), Mode(mode) {}
  const int64_t Mode;

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    const auto& o = types::motion::LastOrientation(t);
    auto list = [](const types::Vec3& v) { return ListOfFloat64s({v[0], v[1], v[2]}); };
    switch (Mode) {
      case 0:
        return list(o.ViewDir);
      case 1:
        return list(o.UpDir);
      case 2:
        return list(o.RightDir);
      // Any mode other than 0, 1 or 2 lands here, not just 3, and gives a list of three lists in
      // the order view, up, right.
      default:
        return ListOfTokens({list(o.ViewDir), list(o.UpDir), list(o.RightDir)});
    }
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionORI(int64_t mode) {
  return std::make_shared<StandardFunctionORI>(mode);
}

}  // namespace gq::logo
