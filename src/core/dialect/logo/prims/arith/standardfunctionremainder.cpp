#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The remainder of the last two inputs' floors, with the sign of the dividend.
class StandardFunctionREMAINDER final : public NumberFunction {
 public:
  StandardFunctionREMAINDER() : NumberFunction(2, 2) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const int64_t a = types::AsInteger(in[in.size() - 2]);
    const int64_t b = types::AsInteger(in.back());
    if (b == 0) return Fail(std::string(kDivisionByZero));
    // -1 divides everything; a % -1 would trap on the most negative value.
    return IntegerToken(b == -1 ? 0 : a % b);
  }
};

LegacyFunctionPtr NewStandardFunctionREMAINDER() { return std::make_shared<StandardFunctionREMAINDER>(); }

}  // namespace gq::logo
