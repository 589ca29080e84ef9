/*
 * Answers from the lateness that the driver records for its paced waits, and clears that record;
 * nothing is measured here.
 */
#include "core/dialect/logo/prims/agent/sleep_report_primitives.h"

#include <chrono>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace sleep_reports {
namespace {

using types::TokenList;
using types::TokenPtr;

Result<TokenPtr> SleepOverHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                  const TokenList&, const TokenList&) {
  // Only sleepoverp gets the flag; another word gets the number. The count is in nanoseconds, so
  // 12.9 ms late is 12,900,000 / 1,000,000 = 12.
  if (name == "sleepoverp") return types::NewBoolToken(LastSleepOverOf(d));
  // Whole milliseconds, truncated toward zero.
  return Float64Token(static_cast<double>(LastSleepDeltaOf(d).count() / 1'000'000));
}

Result<TokenPtr> ResetSleepHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                   const TokenList&, const TokenList&) {
  // Afterwards the lateness reads 0 and FALSE, and the driver's pacing records are gone too.
  ClearPacedSleepOf(d);
  return TokenPtr{};
}

}  // namespace
}  // namespace sleep_reports

void BindSleepReportPrimitives(PrimitiveBindings& b) {
  using namespace sleep_reports;
  b.Plain("sleepoverp", SleepOverHandler).Plain("resetsleep", ResetSleepHandler);
}

}  // namespace gq::logo
