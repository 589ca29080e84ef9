#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The last input rounded to a whole number, halves away from zero.
class StandardFunctionROUND final : public NumberFunction {
 public:
  StandardFunctionROUND() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsFloat(in.back());
    if (!BeyondInt64(std::fabs(x) + 0.5)) {
      return IntegerToken(x >= 0 ? FloorToInt(x + 0.5) : -FloorToInt(std::fabs(x) + 0.5));
    }
    // Past the 64-bit range the exact decimal is rounded, its magnitude by half up.
    auto exact = ExactOperand(in.back(), x);
    if (!exact) return std::unexpected(exact.error());
    const bool negative = exact->Sign() < 0;
    static const decimal::Decimal kHalf = *decimal::Decimal::Parse("0.5");
    auto up = (negative ? exact->Neg() : *exact).Add(kHalf);
    if (!up) return std::unexpected(up.error());
    const decimal::Decimal whole = up->Floor();
    return DecimalToken(negative ? whole.Neg() : whole);
  }
};

LegacyFunctionPtr NewStandardFunctionROUND() { return std::make_shared<StandardFunctionROUND>(); }

}  // namespace gq::logo
