#include "core/types/screen/inline_images.h"

#include <cstddef>
#include <cstdio>

#include "core/settings/settings.h"
#include "utils/utf8.h"

namespace gq::types {
namespace {

// Longest source an entry holds, in code points.
constexpr size_t kMaxSource = 100;

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utils::AppendRune(out, c);
  return out;
}

}  // namespace

int InlineImageManager::Count() const { return 0; }

void InlineImageManager::Empty() {}

void InlineImageManager::Add(char32_t, const std::string&) {
  // The stored form (the character, then the source and a carriage return) would be written to
  // words that keep nothing.
}

std::pair<char32_t, std::u32string> InlineImageManager::GetImage(int num) const {
  if (num >= Count()) return {0, {}};
  std::u32string source(kMaxSource, U'\0');
  if (settings::Verbose.load()) {
    const std::string ch = Utf8(std::u32string(1, U'\0'));
    const std::string text = Utf8(source);
    std::printf("Map entry ");
    std::fwrite(ch.data(), 1, ch.size(), stdout);
    std::printf(" -> ");
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::printf("\n");
  }
  return {0, source};
}

std::map<char32_t, std::string> InlineImageManager::GetMap() const {
  std::map<char32_t, std::string> out;
  for (int i = 0; i < Count(); ++i) {
    const auto [ch, source] = GetImage(i);
    out[ch] = Utf8(source);
  }
  return out;
}

}  // namespace gq::types
