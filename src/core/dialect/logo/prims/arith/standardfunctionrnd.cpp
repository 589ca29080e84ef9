#include <cmath>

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
    return IntegerToken(TruncToInt(u * x));
  }
};

LegacyFunctionPtr NewStandardFunctionRND() { return std::make_shared<StandardFunctionRND>(); }

}  // namespace gq::logo
