#include <cmath>

#include "core/dialect/logo/arith_internal.h"
#include "core/dialect/logo/logo_random.h"

namespace gq::logo {

// A random item of a list, or a random byte of a word as a one-character word.
class StandardFunctionPICK final : public NumberFunction {
 public:
  StandardFunctionPICK() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const std::vector<types::TokenPtr>& in, const std::string&) override {
    const auto& t = in[0];
    if (t && t->Type == types::TokenType::LIST) {
      const int64_t n = t->List ? t->List->Size() : 0;
      if (n == 0) return types::NewToken(types::TokenType::IDENTIFIER, "");
      return t->List->Content[static_cast<size_t>(RandomBelow(n))];
    }
    const std::string text = t ? t->Content : std::string();
    if (text.empty()) return types::NewToken(types::TokenType::IDENTIFIER, "");
    const auto byte = static_cast<unsigned char>(text[static_cast<size_t>(RandomBelow(static_cast<int64_t>(text.size())))]);
    return types::NewToken(types::TokenType::IDENTIFIER, PickCharText(byte));
  }

 private:
  // The character whose code is the byte, in UTF-8.
  static std::string PickCharText(unsigned char code) {
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  }
};

LegacyFunctionPtr NewStandardFunctionPICK() { return std::make_shared<StandardFunctionPICK>(); }

}  // namespace gq::logo
