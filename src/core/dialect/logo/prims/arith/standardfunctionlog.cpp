#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Natural (Mode 0) or base-10 (Mode 1) logarithm of the last input; other modes give 0.
class StandardFunctionLOG final : public NumberFunction {
 public:
  explicit StandardFunctionLOG(int mode) : NumberFunction(-1, 1), Mode(mode) {}

  int Mode;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsExtended(in.back());
    switch (Mode) {
      case 0: return GeneralToken(std::log(x));
      case 1: return GeneralToken(std::log10(x));
      default: return GeneralToken(0);
    }
  }
};

LegacyFunctionPtr NewStandardFunctionLOG(int mode) { return std::make_shared<StandardFunctionLOG>(mode); }

}  // namespace gq::logo
