#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// a / b of the first two inputs, to 16 places with halves away from zero.
class StandardFunctionQUOTIENT final : public NumberFunction {
 public:
  StandardFunctionQUOTIENT() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const auto b = TextDecimal(in[1]);
    if (b.IsZero()) return Fail(std::string(kDivideByZero));
    auto out = TextDecimal(in[0]).Div(b);
    if (!out) return std::unexpected(out.error());
    return DecimalToken(*out);
  }
};

LegacyFunctionPtr NewStandardFunctionQUOTIENT() {
  return std::make_shared<StandardFunctionQUOTIENT>();
}

}  // namespace gq::logo
