/*
 * Turns bytes into padded Base64 text and back, three bytes to four symbols at a time. Both
 * directions rest on one alphabet: the encoder indexes it with six-bit groups, and the decoder
 * uses its inverse, built at compile time. Decoding is strict, so a line break or blank inside the
 * text is an error too.
 */
#include "kelbrin/webworker/base64.h"

#include <array>

namespace gq::webworker {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, so a lookup works for any byte value; '+' maps to 62.
constexpr std::array<int8_t, 256> DecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = DecodeTable();

std::string CorruptAt(size_t at) {
  return "illegal base64 data at input byte " + std::to_string(at);
}

}  // namespace

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // Eight bits need two symbols, the second filled up with zero bits: the single byte 'M' becomes
  // "TQ==".
  if (rest == 1) {
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Base64Result Base64Decode(std::string_view text) {
  Base64Result r;
  r.Bytes.reserve(text.size() / 4 * 3);
  size_t i = 0;
  // Whole quantums of four symbols; padding only in the last one.
  while (i < text.size()) {
    std::array<int, 4> q{};
    int have = 0;
    size_t pad = 0;
    for (; have < 4; ++have) {
      const size_t at = i + have;
      if (at >= text.size()) {
        // A short last quantum without padding is malformed.
        r.Error = CorruptAt(text.size());
        return r;
      }
      const char c = text[at];
      if (c == '=') {
        // One symbol carries six bits, less than a byte, so padding cannot start before the third
        // place.
        if (have < 2) {
          r.Error = CorruptAt(at);
          return r;
        }
        pad = 4 - have;
        for (size_t k = 0; k < pad; ++k) {
          if (at + k >= text.size() || text[at + k] != '=') {
            r.Error = CorruptAt(at + k >= text.size() ? text.size() : at + k);
            return r;
          }
        }
        break;
      }
      const int v = kDecode[static_cast<uint8_t>(c)];
      if (v < 0) {
        r.Error = CorruptAt(at);
        return r;
      }
      q[have] = v;
    }
    // Padded places stay 0 in q, so the shifts hold for short groups: 2, 3 or 4 symbols give 1, 2
    // or 3 bytes.
    const uint32_t v =
        (uint32_t(q[0]) << 18) | (uint32_t(q[1]) << 12) | (uint32_t(q[2]) << 6) | uint32_t(q[3]);
    r.Bytes.push_back(static_cast<uint8_t>(v >> 16));
    if (have >= 3) r.Bytes.push_back(static_cast<uint8_t>(v >> 8));
    if (have == 4) r.Bytes.push_back(static_cast<uint8_t>(v));
    i += 4;
    // For "TQ==TQ==" the result keeps the first byte and reports input byte 4.
    if (pad) {
      // Padding ends the text.
      if (i != text.size()) r.Error = CorruptAt(i);
      break;
    }
  }
  return r;
}

}  // namespace gq::webworker
