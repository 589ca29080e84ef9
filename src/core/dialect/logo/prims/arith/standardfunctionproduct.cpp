/*
 * Multiplies all the inputs together in decimal arithmetic, starting from one, and stops at the
 * first multiplication that fails, returning its error in place of a token.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Exact product of every input's decimal text.
class StandardFunctionPRODUCT final : public NumberFunction {
 public:
  StandardFunctionPRODUCT() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // One leaves the first factor unchanged; zero would make every product zero.
    decimal::Decimal total(1);
    for (const auto& t : in) {
      auto next = total.Mul(TextDecimal(t));
      if (!next) return std::unexpected(next.error());
      total = std::move(*next);
    }
    return DecimalToken(total);
  }
};

LegacyFunctionPtr NewStandardFunctionPRODUCT() {
  return std::make_shared<StandardFunctionPRODUCT>();
}

}  // namespace gq::logo
