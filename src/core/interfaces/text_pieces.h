#pragma once
// A text written in pieces: each piece ends at its offset in ends, which rise to the text's end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gq::interfaces {

// Calls put with each piece of the text, the first first; the first starts at the offset given.
template <class Put>
void ForEachPiece(std::string_view text, std::span<const uint32_t> ends, Put&& put, size_t at = 0) {
  for (const uint32_t end : ends) {
    put(text.substr(at, end - at));
    at = end;
  }
}

}  // namespace gq::interfaces
