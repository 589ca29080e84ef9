/*
 * Runs the shared sequence of the type setters and limits their numbers before narrowing them.
 */
#include "core/dialect/logo/prims/view/type_setting_command.h"

#include <cmath>
#include <limits>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {

// The input is checked before the turtle is looked up, and the value is recorded before the render
// that has to replay it.
Result<int64_t> TypeSettingCommand::Execute(LogoDriver& d, types::Turtle* handed,
                                            const types::TokenList& in, const std::string&) {
  auto value = OneInput(in);
  if (!value) return std::unexpected(value.error());
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  Record(**t, *value);
  BringUpDisplay(d);
  return RenderReporting(**t);
}

// Limited before the cast, since converting an out-of-range double to an integer is undefined.
// -2.5 gives -3.
int32_t FlooredInt32(double v) {
  return static_cast<int32_t>(Within(std::floor(v), -2147483648.0, 2147483647.0));
}

float WithinFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(Within(v, -kMax, kMax));
}

}  // namespace gq::logo
