#pragma once
// Per-slot settings: one element per machine slot, indexed by the slot number.
//
// This product has exactly one slot. An index outside [0, NUMSLOTS) cannot come from well-formed
// use, so it throws gq::Abort instead of reaching past the array.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace gq::settings {

// Number of machine slots; the length of every per-slot array.
inline constexpr int64_t NUMSLOTS = 1;

// Throws gq::Abort naming the bad slot; kept out of line so the header stays light.
[[noreturn]] void AbortBadSlot(int64_t slot);

template <class T>
class PerSlot {
 public:
  // Every slot's element is constructed from the same arguments.
  template <class... A>
  explicit PerSlot(const A&... init)
      : items_(Make(std::make_index_sequence<NUMSLOTS>{}, init...)) {}

  PerSlot(const PerSlot&) = delete;
  PerSlot& operator=(const PerSlot&) = delete;

  template <std::integral I>
  T& operator[](I slot) {
    return items_[Index(slot)];
  }
  template <std::integral I>
  const T& operator[](I slot) const {
    return items_[Index(slot)];
  }

  static constexpr int64_t size() { return NUMSLOTS; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  template <std::integral I>
  static std::size_t Index(I slot) {
    if (!std::in_range<int64_t>(slot) || static_cast<int64_t>(slot) < 0 ||
        static_cast<int64_t>(slot) >= NUMSLOTS) {
      AbortBadSlot(std::in_range<int64_t>(slot) ? static_cast<int64_t>(slot) : INT64_MAX);
    }
    return static_cast<std::size_t>(slot);
  }

  template <std::size_t... Is, class... A>
  static std::array<T, NUMSLOTS> Make(std::index_sequence<Is...>, const A&... init) {
    return {{((void)Is, T(init...))...}};
  }

  std::array<T, NUMSLOTS> items_;
};

}  // namespace gq::settings
