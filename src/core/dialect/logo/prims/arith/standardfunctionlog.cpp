#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Natural (Mode 0) or base-10 (Mode 1) logarithm of the last input; other modes give 0.
class StandardFunctionLOG final : public FloatFunction {
 public:
  explicit StandardFunctionLOG(int mode) : Mode(mode) {}

  int Mode;

 protected:
  double Apply(double x) const override {
    switch (Mode) {
      case 0:
        return std::log(x);
      case 1:
        return std::log10(x);
      default:
        return 0;
    }
  }
};

LegacyFunctionPtr NewStandardFunctionLOG(int mode) {
  return std::make_shared<StandardFunctionLOG>(mode);
}

}  // namespace gq::logo
