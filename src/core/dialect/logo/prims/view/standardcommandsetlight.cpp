// setlight: makes the running turtle no light (0), a point light (1) or a spot light (2).

#include <cmath>
#include <memory>
#include <mutex>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/light_config.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// Reduces the one input to a kind of light and sets the turtle's light flag and light settings
// together under the turtle's lock. The role notice, the display and the render follow once the
// lock is released, and they run even when the kind changed nothing.
class StandardCommandSETLIGHT final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    if (!*value || (*value)->Type == types::TokenType::LIST) return Fail(std::string(kNeedValue));
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    // The remainder keeps the dividend's sign; a negative (or undefined) kind changes nothing.
    const double kind = std::fmod(std::floor((*value)->AsExtended()), 3.0);
    {
      std::lock_guard lock(types::id::Lock(**t));
      // An input of 4.7 floors to 4 and leaves 1, a point light. An input of -3 leaves -0.0, which
      // equals 0 and so removes the light.
      if (kind == 0) {
        types::view::IsLight(**t) = false;
        types::view::Lighting(**t).reset();
      } else if (kind == 1 || kind == 2) {
        types::view::IsLight(**t) = true;
        // A new config replaces the old one, so earlier colour or cone settings are dropped even
        // when the kind stays the same.
        types::view::Lighting(**t) = std::make_shared<settings::LogoLightConfig>(
            kind == 1 ? types::DefaultLightConfig() : DefaultSpotLightConfig());
      }
    }
    types::view::RolesChanged(**t);
    BringUpDisplay(d);
    return RenderReporting(**t);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETLIGHT() {
  return std::make_shared<StandardCommandSETLIGHT>();
}

}  // namespace gq::logo
