/*
 * Gives the view primitives their shared steps: finding the driver's slot, reducing the inputs to
 * one value that is no list, rendering with a reported failure, and clamping a number.
 */
#include "core/dialect/logo/prims/view/view_support.h"

#include <cmath>
#include <cstdio>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/switches.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {

int64_t ViewSlot(LogoDriver& d) { return EntOf(d) ? EntOf(d)->GetMemIndex() : 0; }

Result<types::TokenPtr> OneNumberInput(const types::TokenList& in) {
  if (in.Size() == 0) return Fail(std::string(kExpectNumber));
  auto v = ParseTokensForResult(in);
  if (!v) return v;
  if (!*v || (*v)->Type == types::TokenType::LIST) return Fail(std::string(kExpectNumber));
  return v;
}

Result<int64_t> RenderReporting(types::Turtle& t) {
  auto s = RenderFor(t);
  if (s) return 0;
  if (settings::Verbose.load()) std::printf("ERROR: %s\n", s.error().Message.c_str());
  return std::unexpected(s.error());
}

// NaN needs its own test because comparisons with it are false: it would pass both bounds and come
// back unchanged.
double Within(double v, double lo, double hi) {
  if (std::isnan(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

}  // namespace gq::logo
