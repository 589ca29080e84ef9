#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The first two inputs' floors divided, cut towards zero.
class StandardFunctionINTQUOTIENT final : public NumberFunction {
 public:
  StandardFunctionINTQUOTIENT() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double fa = types::AsFloat(in[0]);
    const double fb = types::AsFloat(in[1]);
    if (BeyondInt64(std::floor(fa)) || BeyondInt64(std::floor(fb)))
      return Wide(in[0], fa, in[1], fb);
    const int64_t a = types::AsInteger(in[0]);
    const int64_t b = types::AsInteger(in[1]);
    if (b == 0) return Fail(std::string(kDivisionByZero));
    if (b == -1) {
      // The negation of the most negative value wraps to itself.
      return IntegerToken(static_cast<int64_t>(0 - static_cast<uint64_t>(a)));
    }
    return IntegerToken(a / b);
  }

 private:
  // Operands past the 64-bit range: their exact floors divided, cut towards zero.
  static Result<types::TokenPtr> Wide(const types::TokenPtr& ta, double fa,
                                      const types::TokenPtr& tb, double fb) {
    auto f = ExactFloorsOf(ta, fa, tb, fb);
    if (!f) return std::unexpected(f.error());
    auto q = ExactTruncQuotient(f->A, f->B);
    if (!q) return std::unexpected(q.error());
    return DecimalToken(*q);
  }
};

LegacyFunctionPtr NewStandardFunctionINTQUOTIENT() {
  return std::make_shared<StandardFunctionINTQUOTIENT>();
}

}  // namespace gq::logo
