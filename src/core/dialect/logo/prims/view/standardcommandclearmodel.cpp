// resetmodel: the running turtle wears its default model again.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

// Works on the turtle that CallTurtle picks from the driver and the one handed in, and ignores its
// inputs.
class StandardCommandCLEARMODEL final : public ViewCommand {
 public:
  std::string Syntax() override { return "RETURN"; }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::shapes::ClearModel(**t);
    // Unlike commands that drop the render result, this one returns a failure to the caller. The
    // model has already been cleared by then, so an error here does not bring the old one back.
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandCLEARMODEL() {
  return std::make_shared<StandardCommandCLEARMODEL>();
}

}  // namespace gq::logo
