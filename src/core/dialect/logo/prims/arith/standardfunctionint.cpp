#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The floor of the last input, as a whole number.
class StandardFunctionINT final : public NumberFunction {
 public:
  StandardFunctionINT() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // A whole number int64_t holds is its own floor, exactly: past 2^53 its double is not it.
    if (int64_t whole = 0; HeldWhole64(in.back(), whole)) return IntegerToken(whole);
    const double x = types::AsExtended(in.back());
    if (!BeyondInt64(x)) return IntegerToken(FloorToInt(x));
    // Past the 64-bit range the floor is taken of the exact decimal.
    auto exact = ExactOperand(in.back(), x);
    if (!exact) return std::unexpected(exact.error());
    return DecimalToken(exact->Floor());
  }
};

LegacyFunctionPtr NewStandardFunctionINT() { return std::make_shared<StandardFunctionINT>(); }

}  // namespace gq::logo
