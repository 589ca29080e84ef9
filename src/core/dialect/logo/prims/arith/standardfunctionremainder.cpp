#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The remainder of the last two inputs' floors, with the sign of the dividend.
class StandardFunctionREMAINDER final : public NumberFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  StandardFunctionREMAINDER() : NumberFunction(2, 2) {}

  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) override {
    if (count != 2) {
      if (auto counted = CheckCount(count, name); !counted) return std::unexpected(counted.error());
    }
    types::TokenPtr& ta = inputs[count - 2];
    types::TokenPtr& tb = inputs[count - 1];
    int64_t whole = 0;
    // Two held whole numbers and a divisor not zero, the usual call, in line: Whole's first case.
    if (int64_t wa = 0, wb = 0; HeldWhole(ta, wa) && HeldWhole(tb, wb) && wb != 0) [[likely]] {
      whole = wb == -1 ? 0 : wa % wb;
      types::TokenPtr& spare = tb.use_count() == 1 ? tb : ta;
      return types::NewWholeNumberTokenIn(std::move(spare), types::TokenType::NUMBER, whole);
    }
    auto done = Whole(ta, tb, whole);
    if (!done) return std::unexpected(done.error());
    if (*done) return std::move(*done);
    // The result takes the record of an operand that nothing else holds.
    types::TokenPtr& spare = tb.use_count() == 1 ? tb : ta;
    return types::NewWholeNumberTokenIn(std::move(spare), types::TokenType::NUMBER, whole);
  }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    int64_t whole = 0;
    auto done = Whole(in[in.size() - 2], in.back(), whole);
    if (!done) return std::unexpected(done.error());
    if (*done) return std::move(*done);
    return IntegerToken(whole);
  }

 private:
  // The remainder in whole, with no token; or the token of one past the 64-bit range.
  static Result<types::TokenPtr> Whole(const types::TokenPtr& ta, const types::TokenPtr& tb,
                                       int64_t& whole) {
    // Whole numbers int64_t holds are taken exactly: past 2^53 their doubles are not them.
    int64_t wa = 0, wb = 0;
    if (HeldWhole64(ta, wa) && HeldWhole64(tb, wb)) {
      if (wb == 0) return Fail(std::string(kDivisionByZero));
      whole = wb == -1 ? 0 : wa % wb;
      return types::TokenPtr{};
    }
    const double fa = std::floor(types::AsExtended(ta)), fb = std::floor(types::AsExtended(tb));
    if (BeyondInt64(fa) || BeyondInt64(fb)) return Wide(ta, fa, tb, fb);
    const int64_t a = types::AsInteger(ta);
    const int64_t b = types::AsInteger(tb);
    if (b == 0) return Fail(std::string(kDivisionByZero));
    // -1 divides everything; a % -1 would trap on the most negative value.
    whole = b == -1 ? 0 : a % b;
    return types::TokenPtr{};
  }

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
