#include "utils/badwords.h"

#include <unicase.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "log/log.h"

namespace gq::utils {
namespace {

// Twelve lower-case words of four to seven letters, checked in this order.
constexpr std::array<std::string_view, 12> kBadWords = {
    "fuck", "shit",  "cunt", "bitch", "bastard", "wanker",
    "twat", "prick", "slut", "whore", "asshole", "pussy",
};

struct FreeLowered {
  void operator()(uint8_t* p) const { std::free(p); }
};

std::string LowerCase(std::string_view text) {
  size_t length = 0;
  std::unique_ptr<uint8_t, FreeLowered> lower(
      u8_tolower(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr,
                 nullptr, &length));
  if (lower) return std::string(reinterpret_cast<const char*>(lower.get()), length);
  // Not well-formed UTF-8: fold the ASCII letters alone.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool ContainsBadWord(std::string_view phrase) {
  std::string lower = LowerCase(phrase);
  log::Printf("checking phrase [%s] for badwords", lower.c_str());
  for (std::string_view word : kBadWords) {
    if (word.size() > 3 && lower.find(word) != std::string::npos) {
      log::Printf("phrase contains %.*s", static_cast<int>(word.size()), word.data());
      return true;
    }
  }
  return false;
}

}  // namespace gq::utils
