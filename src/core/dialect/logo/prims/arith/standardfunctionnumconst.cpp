/*
 * Produces tokens from a text and a type fixed at construction; one class serves both factories,
 * which differ only in whether the caller chooses the type.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// A named constant: a fresh token of its kind and text at every call.
class StandardFunctionNUMCONST final : public NumberFunction {
 public:
  StandardFunctionNUMCONST(std::string value, types::TokenType type)
      : NumberFunction(0, 0), Value(std::move(value)), Type(type) {}

  std::string Value;
  types::TokenType Type;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector&, const std::string&) override {
    // A new token per call keeps the constant intact when a function such as ATAN reuses its
    // input's record for the output.
    return types::NewToken(Type, Value);
  }
};

LegacyFunctionPtr NewStandardFunctionNUMCONST(std::string value) {
  return std::make_shared<StandardFunctionNUMCONST>(std::move(value), types::TokenType::NUMBER);
}

LegacyFunctionPtr NewStandardFunctionCONST(std::string value, types::TokenType type) {
  return std::make_shared<StandardFunctionNUMCONST>(std::move(value), type);
}

}  // namespace gq::logo
