// setorbitdistance: pulls the turtle in or out until it is that far from its anchor point.

#include <cmath>
#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// Checks the distance, resolves the turtle and leaves the movement to SetOrbitDistance. The render
// afterwards is best effort: its result is dropped, so the command succeeds once the distance is
// set.
class StandardCommandSETORBITDISTANCE final : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const double distance = *value ? (*value)->AsExtended() : 0;
    // Both widths are tested because 1e300 is a finite double but lies beyond the range of a
    // float.
    if (!std::isfinite(distance) || !std::isfinite(static_cast<float>(distance)))
      return Fail(std::string(kNeedFinite));
    auto held = CallTurtle(d, handed);
    // The second lookup, by name, makes sure that the turtle moved is the one the world holds
    // under that name.
    if (held) held = WorldTurtle(d, types::id::Name(**held));
    if (!held) return std::unexpected(held.error());
    types::motion::SetOrbitDistance(**held, distance);
    (void)RenderFor(**held);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETORBITDISTANCE() {
  return std::make_shared<StandardCommandSETORBITDISTANCE>();
}

}  // namespace gq::logo
