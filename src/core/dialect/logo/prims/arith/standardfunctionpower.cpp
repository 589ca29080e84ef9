#include <cmath>
#include <limits>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {
namespace {

// The first input raised to the second; inputs past the second are left unread.
class StandardFunctionPOWER final : public NumberFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  StandardFunctionPOWER() : NumberFunction(2, std::numeric_limits<int64_t>::max()) {}

  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) override {
    if (auto counted = CheckCount(count, name); !counted) return std::unexpected(counted.error());
    // A binary result takes the record of an operand that nothing else holds.
    types::TokenPtr& spare = inputs[1].use_count() == 1 ? inputs[1] : inputs[0];
    return Power(inputs[0], inputs[1], &spare);
  }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    return Power(in[0], in[1], nullptr);
  }

 private:
  // x == floor(x) for a finite x, without a call: from 2^52 up every double is whole.
  static bool Whole(double x) {
    return std::fabs(x) >= 0x1p52 || x == static_cast<double>(static_cast<int64_t>(x));
  }

  static Result<types::TokenPtr> Power(const types::TokenPtr& tb, const types::TokenPtr& te,
                                       types::TokenPtr* spare) {
    const double base = types::AsFloat(tb);
    const double exponent = types::AsFloat(te);
    // A whole power of a whole number is exact, as ^ gives it; one too long to write keeps the
    // binary result. Whole decimals have whole doubles, so a fraction in either double rules the
    // exact power out before the decimals are read.
    if (std::isfinite(base) && std::isfinite(exponent) && exponent >= 0 && Whole(base) &&
        Whole(exponent)) {
      auto db = ExactOperand(tb, base);
      auto de = ExactOperand(te, exponent);
      if (db && de && db->IsInteger() && de->IsInteger()) {
        if (auto n = de->ToInt64()) {
          if (auto exact = db->PowInt(*n)) {
            if (exact->HasShortText() || exact->TextLength() <= decimal::Decimal::kMaxDigits)
              return DecimalToken(*exact);
          }
        }
      }
    }
    const double result = std::pow(base, exponent);
    return spare ? GeneralTokenIn(std::move(*spare), result) : GeneralToken(result);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionPOWER() { return std::make_shared<StandardFunctionPOWER>(); }

}  // namespace gq::logo
