// Classifying words and lists, letter case, cutting a word at blanks, passing a value through,
// wildcard search of a list and the english word list.

#include <re2/re2.h>
#include <unicase.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/words/word_chars.h"
#include "core/dialect/logo/prims/words/word_list_internal.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/settings/switches.h"
#include "utils/utf8.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

namespace {

class StandardFunctionWORDP final : public WordListFunction {
 public:
  StandardFunctionWORDP() : WordListFunction("WORDP", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override { return WlBool(!WlIsList(in[0])); }
};

class StandardFunctionLISTP final : public WordListFunction {
 public:
  StandardFunctionLISTP() : WordListFunction("LISTP", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override { return WlBool(WlIsList(in[0])); }
};

bool WlIsVowel(char32_t c) {
  switch (c) {
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
    case 'Y':
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
      return true;
    default:
      return false;
  }
}

bool WlIsLatinLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// vowelp and consonantp: the class of the first character; Y counts as a vowel.
class StandardFunctionSTRINGP final : public WordListFunction {
 public:
  explicit StandardFunctionSTRINGP(std::string mode)
      : WordListFunction("STRINGP", 1, 1), Mode(std::move(mode)) {}
  std::string Mode;

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const std::string& text = WlText(in[0]);
    if (text.empty()) return Fail("EXPECT STRING");
    size_t pos = 0;
    const char32_t c = utils::DecodeRune(text, pos);
    if (Mode == "vowel") return WlBool(WlIsVowel(c));
    return WlBool(WlIsLatinLetter(c) && !WlIsVowel(c));
  }
};

// Each character of the text mapped on its own; bytes that are no character stay as they are.
std::string WlMapCase(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = utils::DecodeRune(text, pos);
    if (c == utils::kReplacement) {
      out.append(text.substr(start, pos - start));
    } else if (c < 0x80) {
      char b = static_cast<char>(c);
      if (upper && b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
      if (!upper && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      out.push_back(b);
    } else {
      const auto cp = static_cast<ucs4_t>(c);
      utils::AppendRune(out, static_cast<char32_t>(upper ? uc_toupper(cp) : uc_tolower(cp)));
    }
  }
  return out;
}

// A new token of the word's kind with its text re-cased; the text is set on the copy directly so
// that a BOOLEAN keeps the letters it was given ("true" stays lower case).
TokenPtr WlRecased(const TokenPtr& word, bool upper) {
  auto out = types::Copy(word);
  out->Content = WlMapCase(out->Content, upper);
  return out;
}

// uppercase and lowercase: a word keeps its kind; a list gets new items for its top-level
// words (nested lists stay as they are), so the input list is never changed.
class StandardFunctionCASE final : public WordListFunction {
 public:
  explicit StandardFunctionCASE(bool upper)
      : WordListFunction(upper ? "UPPERCASE" : "LOWERCASE", 1, 1), upper_(upper) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    if (t && t->List) {
      std::vector<TokenPtr> out;
      out.reserve(t->List->Content.size());
      for (const auto& item : t->List->Content) {
        if (!item || item->List) {
          out.push_back(item);
          continue;
        }
        out.push_back(WlRecased(item, upper_));
      }
      auto list = types::NewToken(t->Type, t->Content);
      list->List = types::NewTokenList();
      list->List->Content = std::move(out);
      return list;
    }
    return WlRecased(t, upper_);
  }

 private:
  bool upper_;
};

// parse: a word cut at every single blank, empty pieces kept; a list as it is.
class StandardFunctionPARSE final : public WordListFunction {
 public:
  StandardFunctionPARSE() : WordListFunction("PARSE", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    if (WlIsList(t)) return t;
    std::string_view text = WlText(t);
    std::vector<TokenPtr> out;
    while (true) {
      const size_t blank = text.find(' ');
      out.push_back(WlWord(text.substr(0, blank)));
      if (blank == std::string_view::npos) break;
      text.remove_prefix(blank + 1);
    }
    return WlList(std::move(out));
  }
};

class StandardFunctionPASSTHRU final : public WordListFunction {
 public:
  StandardFunctionPASSTHRU() : WordListFunction("IN", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override { return in[0] ? in[0] : WlEmptyWord(); }
};

RE2::Options WlPatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(int64_t{1} << 21);
  return options;
}

// The expression of a search pattern: "." literal, "?" one character, "*" any run, anchored.
std::string WlSearchExpression(std::string_view pattern) {
  std::string expr =
      switches::CaseInsensitiveCompare.load(std::memory_order_relaxed) ? "(?i)^" : "^";
  for (char c : pattern) {
    if (c == '.')
      expr += "[.]";
    else if (c == '?')
      expr += '.';
    else if (c == '*')
      expr += ".*";
    else
      expr += c;
  }
  expr += '$';
  return expr;
}

// Whether the item passes: a word when the expression matches its whole text (or does not, for
// invert); a list when some word in it passes, at any depth.
bool WlSearchPasses(const TokenPtr& item, const RE2& re, bool invert) {
  if (!item->List) return RE2::FullMatch(item->Content.view(), re) != invert;
  std::vector<const types::TokenList*> pending{item->List.get()};
  while (!pending.empty()) {
    const types::TokenList* list = pending.back();
    pending.pop_back();
    for (const auto& t : list->Content) {
      if (!t) continue;
      if (t->List) {
        pending.push_back(t->List.get());
      } else if (RE2::FullMatch(t->Content.view(), re) != invert) {
        return true;
      }
    }
  }
  return false;
}

// search and butsearch: copies of the items of the list that pass the wildcard pattern.
class StandardFunctionSEARCH final : public WordListFunction {
 public:
  explicit StandardFunctionSEARCH(bool invert) : WordListFunction("SEARCH", 2, 2), Invert(invert) {}
  bool Invert;

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    if (!WlIsList(in[1])) return Fail("EXPECT LIST");
    const std::string& pattern = WlText(in[0]);
    if (pattern.size() > kMaxPatternBytes) return Fail("pattern too long");
    const RE2 re(WlSearchExpression(pattern), WlPatternOptions());
    if (!re.ok()) return Fail("bad pattern");
    std::vector<TokenPtr> out;
    for (const auto& item : WlItems(in[1])) {
      if (item && WlSearchPasses(item, re, Invert)) out.push_back(types::Copy(item));
    }
    return WlList(std::move(out));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionWORDP() { return std::make_shared<StandardFunctionWORDP>(); }
LegacyFunctionPtr NewStandardFunctionLISTP() { return std::make_shared<StandardFunctionLISTP>(); }
LegacyFunctionPtr NewStandardFunctionSTRINGP(std::string mode) {
  return std::make_shared<StandardFunctionSTRINGP>(std::move(mode));
}
LegacyFunctionPtr NewStandardFunctionUPPERCASE() {
  return std::make_shared<StandardFunctionCASE>(true);
}
LegacyFunctionPtr NewStandardFunctionLOWERCASE() {
  return std::make_shared<StandardFunctionCASE>(false);
}
LegacyFunctionPtr NewStandardFunctionPARSE() { return std::make_shared<StandardFunctionPARSE>(); }
LegacyFunctionPtr NewStandardFunctionPASSTHRU() {
  return std::make_shared<StandardFunctionPASSTHRU>();
}
LegacyFunctionPtr NewStandardFunctionSEARCH(bool invert) {
  return std::make_shared<StandardFunctionSEARCH>(invert);
}

// english: the words of the english list of a length, or matching a pattern with optional
// length bounds; lengths count characters. The input list is only read.
Result<TokenPtr> WlEnglishHandler(LogoDriver&, types::Turtle*, const std::string&,
                                  const types::TokenList&, const types::TokenList& in) {
  auto words = GetDictionary("english");
  if (!words) return std::unexpected(words.error());
  const TokenPtr input = in.Size() > 0 ? in.Content[0] : nullptr;
  std::vector<std::string> found;
  if (WlIsList(input)) {
    const auto& items = WlItems(input);
    if (items.empty()) return Fail("Expect pattern");
    const std::string& pattern = WlText(items[0]);
    if (pattern.size() > kMaxPatternBytes) return Fail("pattern too long");
    auto matched = matchStringPattern(**words, pattern, -1, -1);
    if (!matched) return std::unexpected(matched.error());
    const bool bounded = items.size() > 1;
    const int64_t lo = bounded ? types::AsInteger(items[1]) : 0;
    const int64_t hi = items.size() > 2 ? types::AsInteger(items[2]) : lo;
    for (auto& w : *matched) {
      const auto n = static_cast<int64_t>(WordCharCount(w));
      if (!bounded || (n >= lo && n <= hi)) found.push_back(std::move(w));
    }
  } else {
    const int64_t size = types::AsInteger(input);
    for (const auto& w : **words) {
      if (static_cast<int64_t>(WordCharCount(w)) == size) found.push_back(w);
    }
  }
  return ListOfStrings(found);
}

}  // namespace gq::logo
