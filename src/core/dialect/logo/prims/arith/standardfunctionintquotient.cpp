#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The first two inputs' floors divided, cut towards zero.
class StandardFunctionINTQUOTIENT final : public NumberFunction {
 public:
  StandardFunctionINTQUOTIENT() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const int64_t a = types::AsInteger(in[0]);
    const int64_t b = types::AsInteger(in[1]);
    if (b == 0) return Fail(std::string(kDivisionByZero));
    if (b == -1) {
      // The negation of the most negative value wraps to itself.
      return IntegerToken(static_cast<int64_t>(0 - static_cast<uint64_t>(a)));
    }
    return IntegerToken(a / b);
  }
};

LegacyFunctionPtr NewStandardFunctionINTQUOTIENT() { return std::make_shared<StandardFunctionINTQUOTIENT>(); }

}  // namespace gq::logo
