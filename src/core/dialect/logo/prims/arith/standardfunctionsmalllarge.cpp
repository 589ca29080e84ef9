#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The 1-based position of the smallest or largest item of a list; 0 for a list without numbers.
class StandardFunctionSMALLLARGE final : public NumberFunction {
 public:
  explicit StandardFunctionSMALLLARGE(bool smallest) : NumberFunction(1, 1), Smallest(smallest) {}

  bool Smallest;
  bool ExcludingItem = false;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const auto& list = in[0];
    if (!list || list->Type != types::TokenType::LIST) return Fail("EXPECT LIST");
    // The search starts from the first item that is a number, not from a sentinel value, so
    // items of any size are found; ties keep the first, and NaN never wins.
    int64_t best = 0;
    double bestValue = 0;
    const auto& items = list->List ? list->List->Content : std::vector<types::TokenPtr>{};
    for (size_t i = 0; i < items.size(); ++i) {
      const double v = types::AsNumeric(items[i]);
      if (std::isnan(v)) continue;
      if (best == 0 || (Smallest ? v < bestValue : v > bestValue)) {
        best = static_cast<int64_t>(i) + 1;
        bestValue = v;
      }
    }
    return IntegerToken(best);
  }
};

LegacyFunctionPtr NewStandardFunctionSMALLLARGE(bool smallest) {
  return std::make_shared<StandardFunctionSMALLLARGE>(smallest);
}

}  // namespace gq::logo
