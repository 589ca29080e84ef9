#include <cmath>

#include <algorithm>
#include <cstdio>
#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// A number written with a width and a number of places, for aligned columns.
class StandardFunctionFORMAT final : public NumberFunction {
 public:
  StandardFunctionFORMAT() : NumberFunction(3, 3) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsExtended(in[0]);
    // Width and places come from the user: they are clamped and passed as arguments of a fixed
    // pattern, so neither the pattern nor the text can grow with them.
    const int64_t width = std::clamp<int64_t>(types::AsInteger(in[1]), 0, kMaxFormWidth);
    const int64_t places = std::clamp<int64_t>(types::AsInteger(in[2]), 0, kMaxFormPlaces);
    const int field =
        static_cast<int>(std::clamp<int64_t>(width - places - 1, -kMaxFormWidth, kMaxFormWidth));
    const int precision = static_cast<int>(places);
    const int length = std::snprintf(nullptr, 0, "%*.*f", field, precision, x);
    if (length < 0) return Fail("cannot format the number");
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*.*f", field, precision, x);
    text.resize(static_cast<size_t>(length));
    while (!text.empty() &&
           ((text.find('.') != std::string::npos && static_cast<int64_t>(text.size()) > width) ||
            text.back() == '.')) {
      text.pop_back();
    }
    if (static_cast<int64_t>(text.size()) < width)
      text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return types::NewToken(types::TokenType::IDENTIFIER, text);
  }
};

LegacyFunctionPtr NewStandardFunctionFORMAT() { return std::make_shared<StandardFunctionFORMAT>(); }

}  // namespace gq::logo
