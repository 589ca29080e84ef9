#pragma once
// What the texts of two unquoted words (IDENTIFIER tokens) tell of their equality before either
// is read as a number, a name or a word: an executor asks here first and reads them only when
// the texts leave it open.

#include <string_view>

namespace gq::types {

enum class WordTexts { kDiffer, kSame, kAsk };

// A text that reads as a word of its own text: ASCII letters and digits with a letter other
// than e (a text of digits and e's reads as a number).
inline bool PlainNameText(std::string_view text) {
  bool named = false;
  for (const char c : text) {
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') {
      named |= lower != 'e';
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return named;
}

// Two words of one text read alike; two different digits are different numbers; two different
// plain names differ unless case is folded (then reading them decides). Anything else: kAsk.
inline WordTexts CompareWordTexts(std::string_view x, std::string_view y, bool foldCase) {
  if (x == y) return WordTexts::kSame;
  if (x.size() == 1 && y.size() == 1 && x[0] >= '0' && x[0] <= '9' && y[0] >= '0' && y[0] <= '9')
    return WordTexts::kDiffer;
  if (foldCase) return WordTexts::kAsk;
  return PlainNameText(x) && PlainNameText(y) ? WordTexts::kDiffer : WordTexts::kAsk;
}

}  // namespace gq::types
