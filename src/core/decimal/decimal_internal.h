#pragma once
// The arbitrary-precision forms of the decimal operations. Decimal's methods take 64/128-bit
// paths where the operands allow and fall back to these; tests compare the two.

#include <compare>
#include <string>

#include "core/decimal/decimal.h"

namespace gq::decimal::internal {

Result<Decimal> AddExact(const Decimal& x, const Decimal& y);
Result<Decimal> MulExact(const Decimal& x, const Decimal& y);
Result<Decimal> DivExact(const Decimal& x, const Decimal& y);
std::strong_ordering CompareExact(const Decimal& x, const Decimal& y);
Result<std::string> TextExact(const Decimal& d);

}  // namespace gq::decimal::internal
