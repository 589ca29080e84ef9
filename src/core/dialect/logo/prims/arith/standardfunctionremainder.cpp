#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The remainder of the last two inputs' floors, with the sign of the dividend.
class StandardFunctionREMAINDER final : public NumberFunction {
 public:
  StandardFunctionREMAINDER() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const auto& ta = in[in.size() - 2];
    const auto& tb = in.back();
    int64_t wa = 0, wb = 0;
    if (HeldWhole(ta, wa) && HeldWhole(tb, wb)) {
      if (wb == 0) return Fail(std::string(kDivisionByZero));
      return IntegerToken(wb == -1 ? 0 : wa % wb);
    }
    const double fa = std::floor(types::AsExtended(ta)), fb = std::floor(types::AsExtended(tb));
    if (BeyondInt64(fa) || BeyondInt64(fb)) return Wide(ta, fa, tb, fb);
    const int64_t a = types::AsInteger(in[in.size() - 2]);
    const int64_t b = types::AsInteger(in.back());
    if (b == 0) return Fail(std::string(kDivisionByZero));
    // -1 divides everything; a % -1 would trap on the most negative value.
    return IntegerToken(b == -1 ? 0 : a % b);
  }

 private:
  // Operands past the 64-bit range: the exact floors, a - b * (a / b cut towards zero).
  static Result<types::TokenPtr> Wide(const types::TokenPtr& ta, double fa,
                                      const types::TokenPtr& tb, double fb) {
    auto f = ExactFloorsOf(ta, fa, tb, fb);
    if (!f) return std::unexpected(f.error());
    auto q = ExactTruncQuotient(f->A, f->B);
    if (!q) return std::unexpected(q.error());
    auto product = q->Mul(f->B);
    if (!product) return std::unexpected(product.error());
    auto rest = f->A.Sub(*product);
    if (!rest) return std::unexpected(rest.error());
    return DecimalToken(*rest);
  }
};

LegacyFunctionPtr NewStandardFunctionREMAINDER() {
  return std::make_shared<StandardFunctionREMAINDER>();
}

}  // namespace gq::logo
