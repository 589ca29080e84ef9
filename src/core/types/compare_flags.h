#pragma once
// The three-bit comparison result word of the register bank.

#include <cstdint>

namespace gq::types {

enum class CompareFlag : int32_t {
  EQUAL = 1,
  LESSTHAN = 2,
  GREATERTHAN = 4,
};

constexpr CompareFlag operator|(CompareFlag a, CompareFlag b) {
  return static_cast<CompareFlag>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

struct CompareFlags {
  CompareFlag Value{};  // no bit set

  // True when every bit of v is set.
  constexpr bool IsSet(CompareFlag v) const {
    return (static_cast<int32_t>(Value) & static_cast<int32_t>(v)) == static_cast<int32_t>(v);
  }
  constexpr void Set(CompareFlag v) { Value = Value | v; }
  constexpr void Clear(CompareFlag v) {
    Value = static_cast<CompareFlag>(static_cast<int32_t>(Value) & ~static_cast<int32_t>(v));
  }

  bool operator==(const CompareFlags&) const = default;
};

}  // namespace gq::types
