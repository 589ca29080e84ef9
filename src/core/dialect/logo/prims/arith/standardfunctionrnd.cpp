#include <algorithm>
#include <cmath>
#include <string>

#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/prims/arith/logo_random.h"

namespace gq::logo {

// A random whole number below the last input, or a random fraction for 0.
class StandardFunctionRND final : public NumberFunction {
 public:
  StandardFunctionRND() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsExtended(in.back());
    const double u = RandomFraction();
    if (x == 0) return GeneralToken(u);
    if (!BeyondInt64(x)) return IntegerToken(TruncToInt(u * x));
    return Wide(in.back(), x);
  }

 private:
  // A bound past the 64-bit range: its exact whole part times a fraction of enough random digits
  // that every whole number below it can come out, cut towards zero.
  static Result<types::TokenPtr> Wide(const types::TokenPtr& t, double x) {
    auto bound = ExactOperand(t, x);
    if (!bound) return std::unexpected(bound.error());
    const decimal::Decimal whole = bound->Trunc();
    auto text = whole.Abs().Text();
    if (!text) return std::unexpected(text.error());
    std::string digits = "0.";
    while (digits.size() < text->size() + 20) {
      // Fifteen digits of each draw are sure.
      const auto draw = static_cast<int64_t>(RandomFraction() * 1e15);
      const std::string part = std::to_string(draw);
      digits += std::string(15 - std::min<size_t>(15, part.size()), '0') + part;
    }
    auto fraction = decimal::Decimal::Parse(digits);
    if (!fraction) return std::unexpected(fraction.error());
    auto scaled = fraction->Mul(whole);
    if (!scaled) return std::unexpected(scaled.error());
    return DecimalToken(scaled->Trunc());
  }
};

LegacyFunctionPtr NewStandardFunctionRND() { return std::make_shared<StandardFunctionRND>(); }

}  // namespace gq::logo
