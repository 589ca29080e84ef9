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
    return IntegerToken(x >= 0 ? FloorToInt(x + 0.5) : -FloorToInt(std::fabs(x) + 0.5));
  }
};

LegacyFunctionPtr NewStandardFunctionROUND() { return std::make_shared<StandardFunctionROUND>(); }

}  // namespace gq::logo
