#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/words/word_chars.h"

namespace gq::logo {

// A random item of a list, or a random character of a word.
class StandardFunctionPICK final : public NumberFunction {
 public:
  StandardFunctionPICK() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const auto& t = in[0];
    if (t && t->Type == types::TokenType::LIST) {
      const int64_t n = t->List ? t->List->Size() : 0;
      if (n == 0) return types::NewToken(types::TokenType::IDENTIFIER, "");
      return t->List->Content[static_cast<size_t>(RandomBelow(n))];
    }
    // A whole character, never one byte of it.
    const auto chars = WordChars(t ? std::string_view(t->Content) : std::string_view());
    if (chars.empty()) return types::NewToken(types::TokenType::IDENTIFIER, "");
    const auto i = static_cast<size_t>(RandomBelow(static_cast<int64_t>(chars.size())));
    return types::NewToken(types::TokenType::IDENTIFIER, chars[i]);
  }
};

LegacyFunctionPtr NewStandardFunctionPICK() { return std::make_shared<StandardFunctionPICK>(); }

}  // namespace gq::logo
