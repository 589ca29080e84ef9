/*
 * Cuts, cleans, splits and joins strings without changing the input. Copy and Delete share one
 * path: RuneOffsets maps code points to byte offsets, Clamp fits the requested window to them, and
 * the bytes are then cut at those offsets. The other functions work on bytes, except
 * SanitiseString, which decodes as it goes.
 */
#include "utils/strings.h"

#include <algorithm>
#include <vector>

#include "utils/utf8.h"

namespace gq::utils {
namespace {

// Byte offsets of every code point's start, followed by the text's length.
std::vector<size_t> RuneOffsets(std::string_view text) {
  std::vector<size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size();) {
    offsets.push_back(pos);
    DecodeRune(text, pos);
  }
  // This closing entry lets a window end at the last code point, and makes the code point count
  // offsets.size() - 1.
  offsets.push_back(text.size());
  return offsets;
}

// The window [start-1, start-1+count) clamped to [0, runes]; empty windows have first == last.
struct Window {
  size_t first, last;
};

Window Clamp(long long start, long long count, size_t runes) {
  // Widened to long long so that INT_MAX for both start and count cannot overflow. The end is
  // taken before clamping: start 0, count 3 gives [-1, 2), then [0, 2).
  long long first = start - 1;
  long long last = first + count;
  long long n = static_cast<long long>(runes);
  first = std::clamp(first, 0LL, n);
  last = std::clamp(last, 0LL, n);
  if (last < first) last = first;
  return {static_cast<size_t>(first), static_cast<size_t>(last)};
}

}  // namespace

std::string Copy(std::string_view text, int start, int count) {
  if (count < 0 || static_cast<long long>(start) - 1 > static_cast<long long>(text.size()))
    return {};
  std::vector<size_t> offsets = RuneOffsets(text);
  Window w = Clamp(start, count, offsets.size() - 1);
  return std::string(text.substr(offsets[w.first], offsets[w.last] - offsets[w.first]));
}

std::string Delete(std::string_view text, int start, int count) {
  if (count < 0 || static_cast<long long>(start) - 1 > static_cast<long long>(text.size())) {
    return std::string(text);
  }
  std::vector<size_t> offsets = RuneOffsets(text);
  Window w = Clamp(start, count, offsets.size() - 1);
  std::string out(text.substr(0, offsets[w.first]));
  out.append(text.substr(offsets[w.last]));
  return out;
}

std::string SanitiseString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t begin = pos;
    char32_t cp = DecodeRune(text, pos);
    switch (cp) {
      case 0x2019:
        out.push_back('\'');
        break;
      case 0x201D:
      case 0x2033:
      case 0x301E:
        out.push_back('"');
        break;
      default:
        // Copies the source bytes rather than re-encoding cp, so ill-formed input passes through
        // unchanged.
        out.append(text.substr(begin, pos - begin));
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // After a trailing separator start equals text.size(), which substr accepts, giving the last
      // empty piece.
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace gq::utils
