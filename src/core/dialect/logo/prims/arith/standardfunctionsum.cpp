/*
 * Adds all the inputs in decimal arithmetic, one after another, and turns the final total into a
 * token; an addition that fails ends the loop, and its error becomes the result.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Exact sum of every input's decimal text.
class StandardFunctionSUM final : public NumberFunction {
 public:
  StandardFunctionSUM() : NumberFunction(2, 999) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    decimal::Decimal total;
    for (const auto& t : in) {
      auto next = total.Add(TextDecimal(t));
      if (!next) return std::unexpected(next.error());
      total = std::move(*next);
    }
    return DecimalToken(total);
  }
};

LegacyFunctionPtr NewStandardFunctionSUM() { return std::make_shared<StandardFunctionSUM>(); }

}  // namespace gq::logo
