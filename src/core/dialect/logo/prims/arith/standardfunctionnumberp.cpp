/*
 * Answers with a boolean token, judging the input by its type and text without converting it to a
 * number.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "utils/numbers.h"

namespace gq::logo {

// Whether the first input's text starts like a number.
class StandardFunctionNUMBERP final : public NumberFunction {
 public:
  StandardFunctionNUMBERP() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // A null input is an error, while a list or an empty text is simply false.
    if (in.empty() || !in[0]) return Fail("I NEED AN OBJECT");
    const auto& t = in[0];
    // The type is tested first, so a list is false whatever its Content holds.
    if (t->Type == types::TokenType::LIST || t->Content.empty()) return BooleanToken(false);
    return BooleanToken(!utils::NumberPart(t->Content).empty());
  }
};

LegacyFunctionPtr NewStandardFunctionNUMBERP() {
  return std::make_shared<StandardFunctionNUMBERP>();
}

}  // namespace gq::logo
