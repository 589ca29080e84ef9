// arrowp, arrowsize, arrowdistance and arrowcolor of the current turtle.

#include <memory>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

class StandardFunctionARROWS final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionARROWS(std::string mode)
      : TurtleQueryFunction("ARROWS"), Mode(std::move(mode)) {}
  const std::string Mode;

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    if (Mode == "enabled") return types::NewBoolToken(t.ArrowEnabled);
    if (Mode == "size") return Float64Token(t.ArrowSize);
    if (Mode == "distance") return Float64Token(t.ArrowDistance);
    return IntToken(static_cast<int64_t>(t.ArrowColor));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionARROWS(std::string mode) {
  return std::make_shared<StandardFunctionARROWS>(std::move(mode));
}

}  // namespace gq::logo
