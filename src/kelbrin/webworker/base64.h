#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding), both ways.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gq::webworker {

std::string Base64Encode(const std::vector<uint8_t>& bytes);

// The bytes of a Base64 text. Error is empty when the whole text decoded; otherwise it names the
// first bad input byte and Bytes holds what decoded before it.
struct Base64Result {
  std::vector<uint8_t> Bytes;
  std::string Error;
};
Base64Result Base64Decode(std::string_view text);

}  // namespace gq::webworker
