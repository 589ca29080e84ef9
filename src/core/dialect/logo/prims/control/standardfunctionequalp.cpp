/*
 * Compares the texts of two inputs byte by byte and outputs whether the first sorts before or
 * after the second, as the mode taken from the primitive row's Number says.
 */
#include <string>

#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

// beforep (mode 1) and afterp (mode 2): byte order of the texts as they are, never case-folded.
class StandardFunctionEQUALP : public ControlFunction {
 public:
  explicit StandardFunctionEQUALP(int mode) : ControlFunction(2), mode_(mode) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver&, types::TokenList& in) override {
    auto a = CtlTake(in);
    auto b = CtlTake(in);
    // A null input counts as empty text, which sorts before any other.
    const std::string left = a ? a->Content : std::string();
    const std::string right = b ? b->Content : std::string();
    const int order = left.compare(right);
    // Equal texts give false in both modes; as text, 10 comes before 9.
    return CtlBool(mode_ == 1 ? order < 0 : order > 0);
  }

 private:
  int mode_;
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionEQUALP(const PrimitiveRow& row) {
  return std::make_shared<StandardFunctionEQUALP>(static_cast<int>(row.Number));
}

}  // namespace gq::logo
