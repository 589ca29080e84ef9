// setspotcutoff: the cone's half angle; above 90 there is no cone (180).

#include <cmath>
#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/light_config.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {
namespace {

// Reads a number, limits it and writes it into the turtle's light through ChangeLight, whose false
// return becomes the refusal for a turtle that is not a light. The render result is ignored.
class StandardCommandSETSPOTCUTOFF final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const double raw = types::AsExtended(*value);
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    // The upper bound is left open so that anything above 90 reaches the next test instead of
    // being held at a limit.
    const double v = Within(raw, 0, HUGE_VAL);
    // 45 and 90 stay as they are, while 90.5 becomes 180.
    const double cutoff = v > 90 ? 180 : v;
    if (!ChangeLight(**t, [cutoff](settings::LogoLightConfig& l) { l.SpotCutoff = cutoff; }))
      return Fail(std::string(kNotALight));
    (void)RenderFor(**t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETSPOTCUTOFF() {
  return std::make_shared<StandardCommandSETSPOTCUTOFF>();
}

}  // namespace gq::logo
