/*
 * Subtracts in decimal arithmetic rather than in doubles, and passes a failed subtraction on as
 * the call's error.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Exact a - b of the first two inputs.
class StandardFunctionDIFFERENCE final : public NumberFunction {
 public:
  StandardFunctionDIFFERENCE() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // Reading both inputs as decimals keeps 0.3 - 0.1 at 0.2, where doubles give
    // 0.19999999999999998.
    auto out = TextDecimal(in[0]).Sub(TextDecimal(in[1]));
    if (!out) return std::unexpected(out.error());
    return DecimalToken(*out);
  }
};

LegacyFunctionPtr NewStandardFunctionDIFFERENCE() {
  return std::make_shared<StandardFunctionDIFFERENCE>();
}

}  // namespace gq::logo
