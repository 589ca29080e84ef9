/*
 * Turns a list of four percentages into components by dividing by 100 and stores them in the
 * colour that the subclass's Colour picks. The list is checked before the turtle is looked up, so
 * a malformed one gives its own error whatever the turtle is.
 */
#include "core/dialect/logo/prims/view/light_colour_command.h"

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/light_config.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {

Result<int64_t> LightColourCommand::Execute(LogoDriver& d, types::Turtle* handed,
                                            const types::TokenList& in, const std::string&) {
  static const std::string kNeedFour = "I NEED 4 VALUES";
  if (in.Size() == 0) return Fail(kNeedFour);
  auto value = ParseTokensForResult(in);
  if (!value) return std::unexpected(value.error());
  const types::TokenPtr& v = *value;
  if (!v || v->Type != types::TokenType::LIST || !v->List || v->List->Size() != 4)
    return Fail(kNeedFour);
  std::array<double, 4> colour{};
  for (size_t i = 0; i < 4; ++i) {
    colour[i] = Within(types::AsExtended(v->List->Get(static_cast<int64_t>(i))), 0, 100) / 100;
  }
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  if (!ChangeLight(**t, [&](settings::LogoLightConfig& l) { Colour(l) = colour; }))
    return Fail(std::string(kNotALight));
  (void)RenderFor(**t);
  return 0;
}

}  // namespace gq::logo
