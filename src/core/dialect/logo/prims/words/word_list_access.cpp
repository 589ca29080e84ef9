// Taking words and lists apart and building them: first and kin, butfirst, last, butlast, count,
// emptyp, member, fput, lput, list, sentence, word, and the item, memberp, empty and longword
// handlers. Word positions count characters (code points), never bytes.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decimal/decimal.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/words/word_chars.h"
#include "core/dialect/logo/prims/words/word_list_internal.h"
#include "core/settings/switches.h"
#include "core/types/lower_case.h"
#include "utils/numbers.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

WordListFunction::WordListFunction(std::string name, int64_t minParams, int64_t maxParams)
    : name_(std::move(name)), minParams_(minParams), maxParams_(maxParams) {}

Status WlCheckInputsSlow(const std::string& name, WlInputs in, int64_t least, int64_t most) {
  if (static_cast<int64_t>(in.size()) < least) [[unlikely]] {
    return Fail("Function " + name + " expects at least " + std::to_string(least) +
                " parameter(s).");
  }
  if (static_cast<int64_t>(in.size()) > most) [[unlikely]] {
    return Fail("Function " + name + " expects at most " + std::to_string(most) + " parameter(s).");
  }
  for (const auto& token : in) {
    if (!token) [[unlikely]]
      throw Abort("Token was nil");
  }
  return {};
}

// The usual call, a count within bounds and every input present, goes straight to the work; the
// checks that give the messages stay out of its way.
Result<TokenPtr> WordListFunction::Run(WlInputs in) {
  const int64_t most = TakeMost();
  if (WlInputsPass(in, minParams_, most)) [[likely]]
    return Compute(in);
  return RunChecked(in, most);
}

Result<TokenPtr> WordListFunction::RunChecked(WlInputs in, int64_t most) {
  if (auto ok = WlCheckInputsSlow(name_, in, minParams_, most); !ok)
    return std::unexpected(ok.error());
  return Compute(in);
}

Status WordListFunction::FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr inputs,
                                         const std::string&) {
  // A stack that a caller still holds keeps the output it was given.
  if (stack_.use_count() == 1) {
    stack_->Clear();
  } else {
    stack_ = types::NewTokenList();
  }
  const types::TokenVector none;
  const types::TokenVector& in = inputs ? std::as_const(inputs->Content) : none;
  auto out = Run(WlInputs(in.data(), in.size()));
  if (!out) return std::unexpected(out.error());
  if (*out) stack_->Push(std::move(*out));
  return {};
}

Result<TokenPtr> WordListFunction::CallDirect(LogoDriver&, types::Turtle*,
                                              const types::TokenList& inputs, const std::string&) {
  const types::TokenVector& in = inputs.Content;
  return Run(WlInputs(in.data(), in.size()));
}

Result<TokenPtr> WordListFunction::CallInPlace(TokenPtr* inputs, size_t count, const std::string&) {
  const int64_t most = TakeMost();
  if (WlInputsPass(WlInputs(inputs, count), minParams_, most)) [[likely]] {
    if (takesInputs_) return ComputeInPlace(inputs, count);
    return Compute(WlInputs(inputs, count));
  }
  return RunChecked(WlInputs(inputs, count), most);
}

TokenPtr WlEmptyWord() { return types::NewToken(TokenType::IDENTIFIER, ""); }
// A word of one ASCII character is one kept token for each character: nothing changes a token in
// place, so sharing it is safe and spares a token for each first, last or item of a word.
TokenPtr WlWord(std::string_view text) {
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
    static const auto* kChars = [] {
      auto* chars = new std::array<TokenPtr, 128>();
      for (size_t c = 0; c < chars->size(); ++c) {
        const char ch = static_cast<char>(c);
        (*chars)[c] = types::NewToken(TokenType::IDENTIFIER, std::string_view(&ch, 1));
      }
      return chars;
    }();
    return (*kChars)[static_cast<unsigned char>(text[0])];
  }
  return types::NewToken(TokenType::IDENTIFIER, text);
}

TokenPtr WlList(types::TokenVector items, std::string_view text) {
  return types::NewListToken(std::move(items), text);
}

TokenPtr WlList(std::vector<TokenPtr> items, std::string_view text) {
  return WlList(types::TokenVector(std::move(items)), text);
}

TokenPtr WlBool(bool value) {
  static const auto* kBools =
      new std::array<TokenPtr, 2>{types::NewBoolToken(false), types::NewBoolToken(true)};
  return (*kBools)[value ? 1 : 0];
}

const types::TokenVector kWlNoItems;
const types::TokenText kWlNoText;

namespace {

// The plain notation of a number as its token writes it (Decimal::ShortText, 0 when that does not
// write it); a whole number of 64 bits as its digits, without the wide arithmetic.
int WlNumberText(const decimal::Decimal& value, char (&out)[decimal::Decimal::kShortTextSize]) {
  if (int64_t whole = 0; value.SmallWhole(whole)) {
    return static_cast<int>(std::to_chars(out, out + sizeof out, whole).ptr - out);
  }
  return value.ShortText(out);
}

// Whether every byte is ASCII, so that each byte is one character.
bool WlAscii(std::string_view text) {
  // Eight bytes at a time: a long word is looked through at memory speed.
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t block;
    std::memcpy(&block, text.data() + i, 8);
    if (block & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// The byte offset where the last character starts; the text is not empty.
size_t WlLastCharStart(std::string_view text) {
  // An ASCII byte is always a character of its own.
  if (static_cast<unsigned char>(text.back()) < 0x80) return text.size() - 1;
  const auto offsets = WordCharOffsets(text);
  return offsets[offsets.size() - 2];
}

// first, second and third: the item or character at Index, or the empty word.
class StandardFunctionFIRST final : public WordListFunction {
 public:
  explicit StandardFunctionFIRST(int index) : WordListFunction("FIRST", 1, 1), Index(index) {}
  int Index;

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    const auto i = static_cast<size_t>(Index);
    if (WlIsList(t)) {
      const auto& items = WlItems(t);
      // Returned apart: a conditional of the item and a new word would copy the item twice.
      if (i < items.size() && items[i]) return items[i];
      return WlEmptyWord();
    }
    const std::string_view text = WlText(t);
    if (text.size() > i && WlAscii(text.substr(0, i + 1))) return WlWord(text.substr(i, 1));
    const size_t start = WordCharOffset(text, i);
    if (start >= text.size()) return WlEmptyWord();
    const size_t end = WordCharOffset(text.substr(start), 1);
    return WlWord(text.substr(start, end));
  }
};

// butfirst and butlast: a list that only the call holds loses its end item in place.
class ButEndFunction : public WordListFunction {
 public:
  ButEndFunction(std::string name, bool last)
      : WordListFunction(std::move(name), 1, 1), last_(last) {
    TakesInputs();
  }

 protected:
  Result<TokenPtr> ComputeInPlace(TokenPtr* in, size_t count) final {
    if (in[0].use_count() == 1) return Sole(in, count);
    return Compute(WlInputs(in, count));
  }

 private:
  // Out of line, so that the usual call above stays a jump to Compute.
  [[gnu::noinline]] Result<TokenPtr> Sole(TokenPtr* in, size_t count) {
    if (TokenPtr list = types::TakeSoleList(in[0])) {
      types::TokenVector& items = list->List->Content;
      if (!items.empty()) {
        if (last_) {
          items.pop_back();
        } else {
          items.pop_front();
        }
      }
      return list;
    }
    return Compute(WlInputs(in, count));
  }

  bool last_;
};

// butfirst: the list without its first item (an empty list stays empty), the word without its
// first character.
class StandardFunctionBUTFIRST final : public ButEndFunction {
 public:
  StandardFunctionBUTFIRST() : ButEndFunction("BUTFIRST", false) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    if (WlIsList(t)) return types::SubListAsToken(t, 1, static_cast<int64_t>(WlItems(t).size()));
    const std::string_view text = WlText(t);
    if (text.empty()) return WlEmptyWord();
    const size_t cut = static_cast<unsigned char>(text[0]) < 0x80 ? 1 : WordCharOffset(text, 1);
    return WlWord(text.substr(cut));
  }
};

// butlast: the list without its last item, the word without its last character.
class StandardFunctionBUTLAST final : public ButEndFunction {
 public:
  StandardFunctionBUTLAST() : ButEndFunction("BUTLAST", true) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    if (WlIsList(t)) {
      const auto n = static_cast<int64_t>(WlItems(t).size());
      return types::SubListAsToken(t, 0, n > 0 ? n - 1 : 0);
    }
    const std::string_view text = WlText(t);
    if (text.empty()) return WlEmptyWord();
    return WlWord(text.substr(0, WlLastCharStart(text)));
  }
};

// last: the last item or character, or the empty word.
class StandardFunctionLAST final : public WordListFunction {
 public:
  StandardFunctionLAST() : WordListFunction("LAST", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    if (WlIsList(t)) {
      const auto& items = WlItems(t);
      if (!items.empty() && items.back()) return items.back();
      return WlEmptyWord();
    }
    const std::string_view text = WlText(t);
    if (text.empty()) return WlEmptyWord();
    return WlWord(text.substr(WlLastCharStart(text)));
  }
};

// count: the items of a list (top level) or the characters of a word.
class StandardFunctionCOUNT final : public WordListFunction {
 public:
  StandardFunctionCOUNT() : WordListFunction("COUNT", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    size_t n = 0;
    if (WlIsList(t)) {
      n = WlItems(t).size();
    } else {
      n = t ? static_cast<size_t>(t->Shape().Chars) : 0;
    }
    return IntToken(static_cast<int64_t>(n));
  }
};

class StandardFunctionEMPTYP final : public WordListFunction {
 public:
  StandardFunctionEMPTYP() : WordListFunction("EMPTYP", 1, 1) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& t = in[0];
    return WlBool(WlIsList(t) ? WlItems(t).empty() : WlText(t).empty());
  }
};

// Where the sought text first occurs in the word's text at a character boundary (both folded
// while the case setting is on, the folded text then left in folded); npos when nowhere.
size_t WlFindInWord(std::string_view word, std::string_view sought, std::string* folded) {
  // The texts are read in place unless they are folded.
  std::string hayFolded;
  std::string needleFolded;
  std::string_view hay = word;
  std::string_view needle = sought;
  const bool fold = switches::CaseInsensitiveCompare.load(std::memory_order_relaxed);
  if (fold) {
    hayFolded = types::LowerCase(word);
    needleFolded = types::LowerCase(sought);
    hay = hayFolded;
    needle = needleFolded;
  }
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
    // Only a continuation byte can fall inside a character; the walk settles the rare case.
    if (at >= hay.size() || (static_cast<unsigned char>(hay[at]) & 0xC0) != 0x80 ||
        WordCharBoundary(hay, at)) {
      if (folded && fold) *folded = std::move(hayFolded);
      return at;
    }
  }
  return std::string::npos;
}

// member: the list from the first matching item on, or the word from the first occurrence on;
// the empty word when there is none.
class StandardFunctionMEMBER final : public WordListFunction {
 public:
  StandardFunctionMEMBER() : WordListFunction("MEMBER", 2, 2) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& item = in[0];
    const auto& thing = in[1];
    if (WlIsList(thing)) {
      const int64_t at = item ? types::IndexOfTokenN(thing->List, 0, item) : -1;
      if (switches::Verbose.load(std::memory_order_relaxed))
        std::printf("member.index=%d\n", static_cast<int>(at));
      if (at < 0) return WlEmptyWord();
      return types::SubListAsToken(thing, at, static_cast<int64_t>(WlItems(thing).size()));
    }
    const std::string_view text = WlText(thing);
    std::string folded;
    const size_t at = WlFindInWord(text, WlText(item), &folded);
    if (at == std::string::npos) return WlEmptyWord();
    // Folding may change byte lengths, so the cut is counted in characters.
    const size_t chars = folded.empty() ? WordCharCount(text.substr(0, at))
                                        : WordCharCount(std::string_view(folded).substr(0, at));
    return WlWord(text.substr(WordCharOffset(text, chars)));
  }
};

// The item that fput and lput put in: a copy, a word typed NUMBER when its whole text is a number.
// A word whose copy would equal it in every field goes in itself: tokens are never changed in
// place, so sharing it is safe and spares a token per put.
[[gnu::always_inline]] inline TokenPtr WlPutItem(const TokenPtr& word) {
  // The usual item, a number that holds its value, goes in itself (the last rule below).
  if (word && word->Type == TokenType::NUMBER && word->NumericCached && !word->List &&
      word->Order == 0 && !word->NoExec) [[likely]]
    return word;
  // A whole number that a sum or a count gave goes in as the same value typed NUMBER, its text
  // still unwritten: the token NewToken would make of its text.
  TokenType kind = TokenType::INVALID;
  int64_t whole = 0;
  if (word && word->Type == TokenType::INTEGER && types::PlainWholeNumber(*word, kind, whole))
    return types::NewWholeNumberToken(TokenType::NUMBER, whole);
  // The kind is asked first: a number's text, when not yet written, stays unwritten.
  if (word && word->Type != TokenType::NUMBER && !word->List && !word->Content.empty() &&
      utils::NumberPart(word->Content) == word->Content) {
    return types::NewToken(TokenType::NUMBER, word->Content);
  }
  if (word && !word->List && word->Order == 0 && !word->NoExec &&
      (!word->NumericCached || word->IsNumeric())) {
    return word;
  }
  return types::Copy(word);
}

// The lists one walk has seen: a fixed open table whose slots count as empty unless stamped with
// the walk's generation, so a walk starts with a step and makes no allocation.
class WlSeenLists {
 public:
  static constexpr size_t kSlots = 1024;
  void Start() { ++now_; }
  // Whether the list is new to this walk; a walk inserts far fewer lists than there are slots.
  bool Insert(const types::TokenList* list) {
    size_t at =
        static_cast<size_t>((reinterpret_cast<uintptr_t>(list) >> 4) * 0x9E3779B97F4A7C15ull >> 54);
    for (;; at = (at + 1) % kSlots) {
      if (stamp_[at] != now_) {
        stamp_[at] = now_;
        lists_[at] = list;
        return true;
      }
      if (lists_[at] == list) return false;
    }
  }

 private:
  uint64_t now_ = 0;
  std::array<uint64_t, kSlots> stamp_{};
  std::array<const types::TokenList*, kSlots> lists_{};
};

// Whether a list reachable from the list may see the storage of target: found, or too much to
// look through to say. Saying no spares a copy of target's items, so the walk may look through
// as many lists as target has items (a few hundred at least): a deep list put again and again
// into a growing list is looked through to its end once the list is longer than it is deep. The
// first few hundred lists met are told apart, so a list met along many paths counts once; past
// them every meeting counts.
bool WlMayReach(const types::TokenListPtr& list, const types::TokenVector& target) {
  if (target.empty() || !list) return false;
  constexpr size_t kTold = 256;
  static_assert(kTold * 2 < WlSeenLists::kSlots);
  const size_t bound = std::max(kTold, target.size());
  // On the heap: a thread that never asks keeps only the pointer.
  thread_local std::unique_ptr<WlSeenLists> kept;
  if (!kept) kept = std::make_unique<WlSeenLists>();
  WlSeenLists& seen = *kept;
  thread_local std::vector<const types::TokenList*> pending;
  seen.Start();
  pending.clear();
  pending.push_back(list.get());
  (void)seen.Insert(list.get());
  size_t count = 1;
  while (!pending.empty()) {
    const types::TokenList* at = pending.back();
    pending.pop_back();
    if (at->Content.SharesStorageWith(target)) return true;
    for (const TokenPtr& item : std::as_const(at->Content)) {
      if (!item || !item->List) continue;
      if (count < kTold && !seen.Insert(item->List.get())) continue;
      if (++count > bound) return true;
      pending.push_back(item->List.get());
    }
  }
  return false;
}

// fput and lput: a new list with the item in front or behind, sharing the input list's storage;
// a list that anything but the call can see is never changed.
class StandardFunctionPUT final : public WordListFunction {
 public:
  explicit StandardFunctionPUT(bool last)
      : WordListFunction(last ? "LPUT" : "FPUT", 2, 2), last_(last) {
    TakesInputs();
  }

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    const auto& list = in[1];
    const bool isList = WlIsList(list);
    const auto& items = isList ? WlItems(list) : WlItems(nullptr);
    const std::string_view text = isList ? std::string_view(list->Content) : std::string_view();
    if (in[0] && in[0]->List) {
      // A list goes in sharing its items: nothing changes a shared list in place (a change makes
      // its own copy first), so a copy per put would only multiply the structure, doubling it at
      // every put of a list into itself. Storage the item reaches is not shared with the result,
      // which would then hold itself and never be freed.
      TokenPtr item = types::CopySharingList(in[0]);
      if (WlMayReach(item->List, items)) {
        types::TokenVector fresh;
        fresh.reserve(items.size() + 1);
        if (!last_) fresh.push_back(item);
        fresh.insert(fresh.end(), items.begin(), items.end());
        if (last_) fresh.push_back(std::move(item));
        return WlList(std::move(fresh), text);
      }
      return WlList(last_ ? items.WithBack(std::move(item)) : items.WithFront(std::move(item)),
                    text);
    }
    TokenPtr item = WlPutItem(in[0]);
    return WlList(last_ ? items.WithBack(std::move(item)) : items.WithFront(std::move(item)), text);
  }
  // A word put into a list that only the call holds goes into that list in place. A list item
  // takes the general way, which keeps a list from holding itself.
  Result<TokenPtr> ComputeInPlace(TokenPtr* in, size_t count) override {
    if (!in[0]->List && in[1].use_count() == 1) return Sole(in, count);
    return Compute(WlInputs(in, count));
  }
  // Out of line, so that the usual call above stays a jump to Compute.
  [[gnu::noinline]] Result<TokenPtr> Sole(TokenPtr* in, size_t count) {
    if (TokenPtr list = types::TakeSoleList(in[1])) {
      TokenPtr item = WlPutItem(in[0]);
      types::TokenVector& items = list->List->Content;
      if (last_) {
        items.push_back(std::move(item));
      } else {
        items.push_front(std::move(item));
      }
      return list;
    }
    return Compute(WlInputs(in, count));
  }

 private:
  bool last_;
};

// list: the inputs as the items of a new list; WORD inputs enter as IDENTIFIER.
class StandardFunctionLIST final : public WordListFunction {
 public:
  StandardFunctionLIST() : WordListFunction("LIST", 1, 2) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    // Straight into the list's own storage: no vector in between.
    types::TokenVector out;
    out.reserve(std::max(in.size(), types::TokenVector::kSmallCapacity));
    for (const auto& t : in) {
      if (t && t->Type == TokenType::WORD) {
        out.push_back(types::NewToken(TokenType::IDENTIFIER, t->Content));
      } else {
        out.push_back(t ? TokenPtr(t) : WlEmptyWord());
      }
    }
    return WlList(std::move(out));
  }
};

// An item of a sentence: the token itself when it carries its blank already, else a shallow
// copy that does, so no input's token is changed.
TokenPtr WlSpaced(const TokenPtr& t) {
  if (!t->WSSuffix().empty()) return t;
  auto copy = std::make_shared<types::Token>(*t);
  copy->SetWSSuffix(" ");
  return copy;
}

// A sentence's word: a new IDENTIFIER of the text with a blank behind it. Such a token is never
// changed once made, so the last ones made are kept by text and handed out again: a sentence built
// of the same words again and again makes no token for them.
TokenPtr WlSpacedWord(std::string_view text) {
  constexpr size_t kKept = 64;
  constexpr size_t kLongest = 24;
  const auto make = [text] {
    auto w = types::NewToken(TokenType::IDENTIFIER, text);
    w->SetWSSuffix(" ");
    return w;
  };
  if (text.size() > kLongest) return make();
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  // Two ways to a set: a word met last goes in front, the one it pushes back stays a while.
  thread_local std::array<std::array<TokenPtr, 2>, kKept / 2> kept;
  auto& set = kept[(h ^ (h >> 29)) % kept.size()];
  if (set[0] && set[0]->Content.view() == text) return set[0];
  if (set[1] && set[1]->Content.view() == text) {
    std::swap(set[0], set[1]);
    return set[0];
  }
  set[1] = std::move(set[0]);
  set[0] = make();
  return set[0];
}

// Whether the text is one that a number's display form leaves as it is and NewToken reads as a
// whole number: [-]digits, at most 18 of them, with no leading zero and no "-0".
bool WlPlainDigits(std::string_view text) {
  const size_t start = text.starts_with('-') ? 1 : 0;
  const size_t digits = text.size() - start;
  if (digits == 0 || digits > 18 || (text[start] == '0' && (digits > 1 || start))) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A sentence's number: a NUMBER token of the input's display form with a blank behind it.
TokenPtr WlSpacedNumber(const TokenPtr& t) {
  // A whole number of its own text (below 10^18, the whole numbers NewToken reads without a
  // parse): its display form is that text, so the token is made from the value.
  TokenType kind = TokenType::INVALID;
  int64_t whole = 0;
  constexpr int64_t kShortWhole = 1000000000000000000;
  TokenPtr n;
  if (types::PlainWholeNumber(*t, kind, whole) && whole > -kShortWhole && whole < kShortWhole) {
    n = types::NewWholeNumberToken(TokenType::NUMBER, whole);
  } else if (WlPlainDigits(t->Content)) {
    n = types::NewToken(TokenType::NUMBER, t->Content);
  } else {
    n = types::NewToken(TokenType::NUMBER, utils::StrToFloatStrAppleLogo(t->Content));
  }
  n->SetWSSuffix(" ");
  return n;
}

// sentence: list inputs give their items, numbers their display form, other words themselves.
class StandardFunctionSENTENCE final : public WordListFunction {
 public:
  StandardFunctionSENTENCE() : WordListFunction("SENTENCE", 1, 2) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    size_t total = 0;
    for (const auto& t : in) total += WlIsList(t) ? WlItems(t).size() : 1;
    types::TokenVector out;
    if (total > 0) out.reserve(std::max(total, types::TokenVector::kSmallCapacity));
    for (const auto& t : in) {
      if (WlIsList(t)) {
        for (const auto& item : WlItems(t)) {
          if (item) out.push_back(WlSpaced(item));
        }
      } else if (t && t->Type == TokenType::NUMBER) {
        out.push_back(WlSpacedNumber(t));
      } else {
        out.push_back(WlSpacedWord(WlText(t)));  // not t itself: the blank goes on
      }
    }
    return WlList(std::move(out));
  }
};

// word: the texts of the inputs joined, a list giving the texts of its items.
class StandardFunctionWORD final : public WordListFunction {
 public:
  StandardFunctionWORD() : WordListFunction("WORD", 1, 2) {}

 protected:
  Result<TokenPtr> Compute(WlInputs in) override {
    TokenPtr out = WlEmptyWord();
    types::TokenText& text = out->Content;
    // A first word built by appends is shared, not copied: when no other word was built on it
    // yet, the rest goes in place behind it, so building a word by appends is linear.
    const bool shareFirst = !in.empty() && !WlIsList(in[0]) && WlText(in[0]).InBuffer();
    // A few short words, the common case, joined from their texts read once each (a number's
    // text is written on its first read).
    constexpr size_t kFew = 4;
    if (!shareFirst && in.size() <= kFew) {
      std::string_view pieces[kFew];
      char numbers[kFew][decimal::Decimal::kShortTextSize];
      size_t total = 0;
      bool plain = true;
      for (size_t i = 0; i < in.size() && plain; ++i) {
        plain = !WlIsList(in[i]);
        if (!plain) break;
        const TokenPtr& t = in[i];
        // A number made for this call alone: its text is written here, as its token would write
        // it, and not kept in a token that goes away after the call.
        const int digits = t->Content.FromNumber() && t.use_count() == 1
                               ? WlNumberText(t->FloatVal, numbers[i])
                               : 0;
        pieces[i] = digits > 0 ? std::string_view(numbers[i], static_cast<size_t>(digits))
                               : WlText(t).view();
        total += pieces[i].size();
      }
      if (plain && total < types::TokenText::kShareFrom) {
        text.resize_and_overwrite(total, [&](char* p, size_t) {
          for (size_t i = 0; i < in.size(); ++i) {
            if (!pieces[i].empty()) std::memcpy(p, pieces[i].data(), pieces[i].size());
            p += pieces[i].size();
          }
          return total;
        });
        return out;
      }
    }
    size_t size = 0;
    for (const auto& t : in) {
      if (WlIsList(t)) {
        for (const auto& item : WlItems(t)) size += WlText(item).size();
      } else {
        size += WlText(t).size();
      }
    }
    if (!shareFirst && size < types::TokenText::kShareFrom) {
      // A short word, joined straight into its text.
      text.resize_and_overwrite(size, [&](char* p, size_t) {
        char* at = p;
        const auto put = [&](const types::TokenText& piece) {
          if (!piece.empty()) std::memcpy(at, piece.begin(), piece.size());
          at += piece.size();
        };
        for (const auto& t : in) {
          if (WlIsList(t)) {
            for (const auto& item : WlItems(t)) put(WlText(item));
          } else {
            put(WlText(t));
          }
        }
        return size;
      });
      return out;
    }
    for (size_t i = 0; i < in.size(); ++i) {
      const TokenPtr& t = in[i];
      if (WlIsList(t)) {
        for (const auto& item : WlItems(t)) text += WlText(item);
      } else if (i == 0 && shareFirst) {
        text = WlText(t);
      } else {
        text += WlText(t);
      }
    }
    return out;
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionFIRST(int index) {
  return std::make_shared<StandardFunctionFIRST>(index);
}
LegacyFunctionPtr NewStandardFunctionBUTFIRST() {
  return std::make_shared<StandardFunctionBUTFIRST>();
}
LegacyFunctionPtr NewStandardFunctionLAST() { return std::make_shared<StandardFunctionLAST>(); }
LegacyFunctionPtr NewStandardFunctionBUTLAST() {
  return std::make_shared<StandardFunctionBUTLAST>();
}
LegacyFunctionPtr NewStandardFunctionCOUNT() { return std::make_shared<StandardFunctionCOUNT>(); }
LegacyFunctionPtr NewStandardFunctionEMPTYP() { return std::make_shared<StandardFunctionEMPTYP>(); }
LegacyFunctionPtr NewStandardFunctionMEMBER() { return std::make_shared<StandardFunctionMEMBER>(); }
LegacyFunctionPtr NewStandardFunctionFPUT() { return std::make_shared<StandardFunctionPUT>(false); }
LegacyFunctionPtr NewStandardFunctionLPUT() { return std::make_shared<StandardFunctionPUT>(true); }
LegacyFunctionPtr NewStandardFunctionLIST() { return std::make_shared<StandardFunctionLIST>(); }
LegacyFunctionPtr NewStandardFunctionSENTENCE() {
  return std::make_shared<StandardFunctionSENTENCE>();
}
LegacyFunctionPtr NewStandardFunctionWORD() { return std::make_shared<StandardFunctionWORD>(); }

namespace {

// Work that takes any count of inputs and checks them itself, as a plain handler does; it keeps
// no state, so one object serves every driver.
class WlPlainFunction final : public LegacyFunction, public DirectFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  explicit WlPlainFunction(WlWork work) : work_(work) {}

  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    const types::TokenVector none;
    const types::TokenVector& in = inputs ? std::as_const(inputs->Content) : none;
    auto out = work_(WlInputs(in.data(), in.size()));
    if (!out) return std::unexpected(out.error());
    auto stack = types::NewTokenList();
    if (*out) stack->Push(std::move(*out));
    const std::lock_guard lock(stackMutex_);
    stack_ = std::move(stack);
    return {};
  }
  Result<TokenPtr> CallDirect(LogoDriver&, types::Turtle*, const types::TokenList& inputs,
                              const std::string&) override {
    const types::TokenVector& in = inputs.Content;
    return work_(WlInputs(in.data(), in.size()));
  }
  Result<TokenPtr> CallInPlace(TokenPtr* inputs, size_t count, const std::string&) override {
    return work_(WlInputs(inputs, count));
  }
  int64_t GetMaxParams() override { return INT64_MAX; }
  types::TokenListPtr GetStack() override {
    const std::lock_guard lock(stackMutex_);
    return stack_;
  }
  void SetAllowMoreParams(bool) override {}

 private:
  WlWork work_;
  // The object protocol's result; drivers on several threads may ask at once.
  std::mutex stackMutex_;
  types::TokenListPtr stack_ = types::NewTokenList();
};

}  // namespace

CommandContextFunc WlInPlaceHandler(WlWork work) {
  return FunctionAdapter(std::make_shared<WlPlainFunction>(work));
}

// empty: the empty word; emptylist: a new empty list.
Result<TokenPtr> WlEmptyHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                const types::TokenList&, const types::TokenList&) {
  if (name == "empty") return WlEmptyWord();
  return WlList(types::TokenVector());
}

namespace {

// The place a position past the 64-bit range comes to in `size` items, as item wraps it.
Result<int64_t> WlItemWrap(const TokenPtr& index, double x, int64_t size) {
  if (!std::isfinite(x)) return Fail("number too large");
  auto parsed = decimal::Decimal::Parse(index->Content);
  if (!parsed) parsed = decimal::Decimal::FromDouble(x);
  if (!parsed) return std::unexpected(parsed.error());
  decimal::Decimal p = parsed->Floor();
  if (p.Sign() > 0) {
    auto less = p.Sub(decimal::Decimal(1));
    if (!less) return std::unexpected(less.error());
    p = *less;
  }
  const decimal::Decimal n(size);
  auto m = p.Mod(n);
  if (!m) return std::unexpected(m.error());
  // The quotient behind Mod is rounded at its last place: bring the rest into [0, size).
  decimal::Decimal rest = *m;
  for (int i = 0; i < 3 && rest.Sign() < 0; ++i) rest = *rest.Add(n);
  for (int i = 0; i < 3 && rest >= n; ++i) rest = *rest.Sub(n);
  auto whole = rest.ToInt64();
  if (!whole || *whole < 0 || *whole >= size) return Fail("number too large");
  return *whole;
}

}  // namespace

// item: 1 and 0 give the first; positions wrap around past the end, and a negative position
// counts back from the end (-1 is the last).
namespace {

// The position of a number token holding a whole value, whose cached float and value agree and
// whose float reads as the value: what both conversions give, told without either. False for every
// other token.
[[gnu::always_inline]] inline bool WlPlainIndex(const TokenPtr& index, int64_t& out) {
  if (!index || !index->NumericCached ||
      (index->Type != TokenType::NUMBER && index->Type != TokenType::INTEGER))
    return false;
  int64_t v = 0;
  if (!index->FloatVal.SmallWhole(v)) return false;
  // Below 2^53 the value and its float are each other's exactly.
  constexpr int64_t kExact = int64_t{1} << 53;
  if (v <= -kExact || v >= kExact || index->NumericCache != static_cast<double>(v)) return false;
  // The float is the value's unless the text is empty or a "0" standing for another value.
  const types::TokenText& text = index->Content;
  if (!text.FromNumber() && (text.empty() || (v != 0 && text.size() == 1 && text[0] == '0')))
    return false;
  out = v;
  return true;
}

}  // namespace

Result<TokenPtr> WlItem(WlInputs in) {
  if (in.size() < 2) return Fail("not enough inputs to item");
  const auto& index = in[0];
  const auto& thing = in[1];
  int64_t plain = 0;
  const bool plainIndex = WlPlainIndex(index, plain);
  const int64_t n = plainIndex ? plain : types::AsInteger(index);
  const bool hasList = thing && thing->List;
  // A word is read in place: an ASCII word by its bytes, any other through its character index;
  // no list of its characters is made. The word's length and ASCII flag are kept with it.
  const std::string_view text = hasList ? std::string_view() : std::string_view(WlText(thing));
  const types::Token::WordShape shape =
      hasList || !thing ? types::Token::WordShape{} : thing->Shape();
  const bool ascii = !hasList && shape.Ascii;
  const auto size = hasList ? static_cast<int64_t>(thing->List->Content.size()) : shape.Chars;
  if (size == 0) return WlEmptyWord();
  int64_t r = 0;
  if (const double x = plainIndex ? 0.0 : types::AsExtended(index);
      !(x > -9223372036854775808.0 && x < 9223372036854775808.0)) {
    // A position past the 64-bit range wraps by its exact value, not by the clamped one.
    auto exact = WlItemWrap(index, x, size);
    if (!exact) return std::unexpected(exact.error());
    r = *exact;
  } else {
    const int64_t p = n > 0 ? n - 1 : n;
    r = p % size;
    if (r < 0) r += size;
  }
  if (hasList) {
    const auto& item = std::as_const(thing->List->Content)[static_cast<size_t>(r)];
    if (item) return item;
    return WlEmptyWord();
  }
  if (ascii) return WlWord(text.substr(static_cast<size_t>(r), 1));
  // A long word keeps an index of its characters, so a position costs the same anywhere in it.
  const size_t start = thing->Content.CharOffset(static_cast<size_t>(r));
  return WlWord(text.substr(start, WordCharOffset(text.substr(start), 1)));
}

// memberp: whether member would find the item.
Result<TokenPtr> WlMemberp(WlInputs in) {
  if (in.size() < 2) return Fail("not enough inputs to memberp");
  const auto& item = in[0];
  const auto& thing = in[1];
  if (WlIsList(thing)) return WlBool(item && types::IndexOfTokenN(thing->List, 0, item) >= 0);
  const std::string_view word = WlText(thing), sought = WlText(item);
  // An ASCII character is found where its byte is: no character of several bytes holds one.
  if (sought.size() == 1 && static_cast<unsigned char>(sought[0]) < 0x80 &&
      !switches::CaseInsensitiveCompare.load(std::memory_order_relaxed)) {
    return WlBool(word.find(sought[0]) != std::string_view::npos);
  }
  return WlBool(WlFindInWord(word, sought, nullptr) != std::string::npos);
}

// longword: the print forms of the inputs joined by single blanks, as one word.
Result<TokenPtr> WlLongwordHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& in) {
  std::string text;
  for (size_t i = 0; i < in.Content.size(); ++i) {
    if (i) text += ' ';
    text = DumpObjectStruct(in.Content[i], true, std::move(text));
  }
  return WlWord(text);
}

}  // namespace gq::logo
