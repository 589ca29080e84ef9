// setspotexp: the spot's exponent, 0 to 128.

#include <cmath>
#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/light_config.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {
namespace {

// Reads the exponent, limits it and writes it into the turtle's light through ChangeLight, which
// returns false when the turtle is not a light. Input errors come before turtle errors, and the
// render result is ignored.
class StandardCommandSETSPOTEXP final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const double raw = types::AsExtended(*value);
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const double v = Within(raw, 0, 128);
    // The change touches SpotExponent alone, so the light's colours and cutoff are left as they
    // were. On refusal nothing is rendered.
    if (!ChangeLight(**t, [v](settings::LogoLightConfig& l) { l.SpotExponent = v; }))
      return Fail(std::string(kNotALight));
    (void)RenderFor(**t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETSPOTEXP() {
  return std::make_shared<StandardCommandSETSPOTEXP>();
}

}  // namespace gq::logo
