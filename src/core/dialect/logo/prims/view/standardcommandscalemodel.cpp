// setmodelscale: records the scale the turtle's model is drawn at.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

// Reads one input, stores it as the turtle's model scale and then renders for that turtle. The
// input is read before the turtle is looked up, so a bad input is reported first and leaves the
// scale alone.
class StandardCommandSCALEMODEL final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::shapes::SetModelScale(**t, types::AsFloat(*value));
    // The scale is already stored by now, so a render error is returned without undoing it.
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSCALEMODEL() {
  return std::make_shared<StandardCommandSCALEMODEL>();
}

}  // namespace gq::logo
