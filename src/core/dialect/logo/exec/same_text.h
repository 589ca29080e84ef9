#pragma once
// Equal texts, compared inline: the evaluator compares short names (turtles, primitives,
// variables) on every statement, where a call of memcmp costs more than the comparison.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace gq::logo {

// At most four loads a side for texts of up to 16 bytes; memcmp beyond.
[[gnu::always_inline]] inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  const auto same = [&](size_t at, auto width) {
    decltype(width) x, y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x == y;
  };
  if (n >= 8) return same(0, uint64_t{}) && same(n - 8, uint64_t{});
  if (n >= 4) return same(0, uint32_t{}) && same(n - 4, uint32_t{});
  if (n == 0) return true;
  return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
}

}  // namespace gq::logo
