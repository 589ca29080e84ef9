// arrowp, arrowsize, arrowdistance and arrowcolor of the current turtle.

#include <memory>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// Answers four questions about the current turtle's arrows through one Query, which picks the view
// getter by the mode given at construction. Base class code supplies the turtle, so Query only
// reads it and wraps the value in a token.
class StandardFunctionARROWS final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionARROWS(std::string mode)
      : TurtleQueryFunction("ARROWS"), Mode(std::move(mode)) {}
  const std::string Mode;

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    if (Mode == "enabled") return types::NewBoolToken(types::view::ArrowEnabled(t));
    if (Mode == "size") return Float64Token(types::view::ArrowSize(t));
    if (Mode == "distance") return Float64Token(types::view::ArrowDistance(t));
    // The fallback: a mode other than the three above gives the color, as an integer.
    return IntToken(static_cast<int64_t>(types::view::ArrowColor(t)));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionARROWS(std::string mode) {
  return std::make_shared<StandardFunctionARROWS>(std::move(mode));
}

}  // namespace gq::logo
