// The list toolkit modes that take lists apart, search, rearrange and build them.

#include "core/dialect/logo/prims/words/list_toolkit.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/dialect/logo/exec/halt_poll.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"
#include "utils/numbers.h"

namespace gq::logo {

using types::NewToken;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;

namespace {

TokenPtr ListkitWord(std::string text) { return NewToken(TokenType::IDENTIFIER, text); }

// A copy of a list token (kind and flags kept) whose list holds the given items.
TokenPtr ListkitWithItems(const TokenPtr& t, std::vector<TokenPtr> items) {
  auto out = std::make_shared<types::Token>(*t);
  // The token copy still shares its list pointer with t, so a new list must replace it before the
  // items go in, or the source would change too.
  out->List = types::NewTokenList();
  out->List->Content = std::move(items);
  out->Order = 0;
  out->NoExec = false;
  return out;
}

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 masked with 0xC0 gives 0x80, while 0x41
// gives 0x40.
bool ListkitIsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length a lead byte announces: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray continuation
// byte gives 1, so a scan still moves forward.
size_t ListkitSequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The bytes of the character at a 0-based character position of UTF-8 text, as (offset, length);
// nothing when the text has no such character. A byte that starts no whole sequence is a character
// of its own.
std::optional<std::pair<size_t, size_t>> ListkitCharacterSpan(std::string_view text,
                                                              int64_t index0) {
  if (index0 < 0) return std::nullopt;
  size_t at = 0;
  for (int64_t k = 0; at < text.size(); ++k) {
    // Capped by the bytes left, so a sequence cut off at the end of the text is not read past it.
    const size_t most =
        std::min(ListkitSequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    size_t length = 1;
    while (length < most && ListkitIsContinuation(text[at + length])) ++length;
    // For the bytes 61 C3 A9 62, index 1 gives offset 1 and length 2.
    if (k == index0) return std::pair{at, length};
    at += length;
  }
  return std::nullopt;
}

[[gnu::noinline, gnu::cold]] Result<TokenPtr> ListkitHalted() { return std::unexpected(ErrHalt); }

// Copies of the list's items, one at a time so that a halt ends a long copy; none when halted.
std::optional<std::vector<TokenPtr>> ListkitCopies(HaltPoll& poll, const TokenListPtr& list) {
  std::vector<TokenPtr> items;
  if (!list) return items;
  items.reserve(list->Content.size());
  for (const TokenPtr& item : std::as_const(list->Content)) {
    if (poll.Raised()) return std::nullopt;
    // Null items are dropped, so the result can be shorter than the source. orderList and
    // ListkitJoined rely on this when they dereference items unchecked.
    if (item) items.push_back(types::Copy(item));
  }
  return items;
}

// The text of the items joined, or none when a halt ends the walk.
std::optional<std::string> ListkitJoined(HaltPoll& poll, const std::vector<TokenPtr>& items) {
  std::string text;
  for (const auto& c : items) {
    if (poll.Raised()) return std::nullopt;
    text += c->Content;
  }
  return text;
}

// Thrown out of a sort's comparison when a halt is raised, caught by the sort's caller.
struct ListkitSortHalted {};

}  // namespace

bool ListkitIsList(const TokenPtr& t) { return t && t->Type == TokenType::LIST; }

// For a list token that has a list, this returns that very list and not a copy, so writing through
// the result would change the token. Callers here read it or copy what they keep. A null token is
// treated as an empty word.
TokenListPtr ListkitItems(const TokenPtr& t) {
  if (ListkitIsList(t)) return t->List ? t->List : types::NewTokenList();
  return ListFromString(t ? t->Content : std::string())->List;
}

std::string ListkitShowForm(LogoDriver& d, const TokenPtr& t) {
  return ServicesOf(d).Host->DumpObjectStruct(d, t, false);
}

std::string ListkitPrintForm(LogoDriver& d, const TokenPtr& t) {
  return ServicesOf(d).Host->DumpObjectStruct(d, t, true);
}

TokenPtr ListkitListToken(std::vector<TokenPtr> items) {
  auto out = NewToken(TokenType::LIST, "");
  out->List = types::NewTokenList();
  out->List->Content = std::move(items);
  return out;
}

std::string ListkitJoinTexts(const TokenListPtr& list) {
  std::string out;
  for (const auto& t : list ? list->Content : std::vector<TokenPtr>{}) {
    // A sub-list adds only its own Content; the items nested in it are not visited.
    if (t) out += t->Content;
  }
  return out;
}

// Walks with an explicit stack, so deep nesting does not use up the call stack. [a [b [c]] d]
// becomes [a b c d], and a null list gives an empty one. The result holds the source's own tokens,
// not copies.
Result<TokenPtr> flattenList(LogoDriver& d, const TokenListPtr& list) {
  HaltPoll poll(HaltImmediateOf(d));
  std::vector<TokenPtr> out;
  std::vector<std::pair<const types::TokenList*, size_t>> stack;
  if (list) stack.emplace_back(list.get(), 0);
  while (!stack.empty()) {
    if (poll.Raised()) return ListkitHalted();
    auto& [at, pos] = stack.back();
    if (pos >= at->Content.size()) {
      stack.pop_back();
      continue;
    }
    // The position must advance before the push below, which may reallocate the stack and
    // invalidate at and pos.
    const TokenPtr& item = std::as_const(at->Content)[pos++];
    if (ListkitIsList(item)) {
      if (item->List) stack.emplace_back(item->List.get(), 0);
    } else if (item) {
      out.push_back(item);
    }
  }
  return ListkitListToken(std::move(out));
}

// Two items are duplicates when their print forms match exactly, whatever their token types. The
// first one stays in its place, so [a b a] gives [a b]. The list must not be null.
Result<TokenPtr> deDupeList(LogoDriver& d, const TokenListPtr& list) {
  HaltPoll poll(HaltImmediateOf(d));
  std::unordered_set<std::string> seen;
  std::vector<TokenPtr> out;
  for (const auto& item : std::as_const(list->Content)) {
    if (poll.Raised()) return ListkitHalted();
    if (seen.insert(ListkitPrintForm(d, item)).second) out.push_back(item);
  }
  return ListkitListToken(std::move(out));
}

Result<TokenPtr> tokenReverse(LogoDriver& d, const TokenPtr& t) {
  HaltPoll poll(HaltImmediateOf(d));
  if (ListkitIsList(t)) {
    auto items = ListkitCopies(poll, t->List);
    if (!items) return ListkitHalted();
    std::reverse(items->begin(), items->end());
    // Only the top level is reversed; sub-lists keep their inner order. The result keeps the kind
    // of t, whereas chaosList and orderList build a fresh list token.
    return ListkitWithItems(t, std::move(*items));
  }
  auto chars = ListkitItems(t)->Content;
  std::reverse(chars.MutableBegin(), chars.MutableEnd());
  auto text = ListkitJoined(poll, chars);
  if (!text) return ListkitHalted();
  return ListkitWord(std::move(*text));
}

Result<TokenPtr> chaosList(LogoDriver& d, const TokenPtr& t) {
  HaltPoll poll(HaltImmediateOf(d));
  std::vector<TokenPtr> items;
  if (ListkitIsList(t)) {
    auto copies = ListkitCopies(poll, t->List);
    if (!copies) return ListkitHalted();
    items = std::move(*copies);
  } else {
    items = ListkitItems(t)->Content;
  }
  // Fisher-Yates over the shared generator: every order equally likely, no comparator involved.
  for (size_t i = items.size(); i > 1; --i) {
    if (poll.Raised()) return ListkitHalted();
    // The draw ranges over all i slots still open, including the last, so an item may stay where
    // it is. With four items, the first pass settles slot 3 and the next, with i at 3, settles
    // slot 2.
    const auto j = static_cast<size_t>(RandomBelow(static_cast<int64_t>(i)));
    std::swap(items[i - 1], items[j]);
  }
  if (ListkitIsList(t)) return ListkitListToken(std::move(items));
  auto text = ListkitJoined(poll, items);
  if (!text) return ListkitHalted();
  return ListkitWord(std::move(*text));
}

// Sorts a list, or the pieces of a word, and returns either the sorted value or the 1-based source
// positions in sorted order. Equal items keep their source order because both sorts are stable.
Result<TokenPtr> orderList(LogoDriver& d, const TokenPtr& t, bool positionsOnly) {
  HaltPoll poll(HaltImmediateOf(d));
  std::vector<TokenPtr> items;
  if (ListkitIsList(t)) {
    auto copies = ListkitCopies(poll, t->List);
    if (!copies) return ListkitHalted();
    items = std::move(*copies);
  } else {
    items = ListkitItems(t)->Content;
  }
  // One item that is not numeric makes the whole sort textual, by bytes: [10 9] sorts to 9 10, but
  // [10 9 a] sorts to 10 9 a.
  bool numeric = true;
  for (size_t i = 0; i < items.size(); ++i) {
    // Order records where the item stood before the sort. It is written into the token itself,
    // which is why the items of a list were copied above.
    items[i]->Order = static_cast<int64_t>(i);
    numeric = numeric && items[i]->IsNumeric();
  }
  // std::stable_sort has no early stop, so the comparison throws to leave it. The items may be
  // left partly moved at that point and are discarded.
  try {
    if (numeric) {
      // NaN sorts after every number, so the order stays a strict weak one.
      std::stable_sort(items.begin(), items.end(), [&poll](const TokenPtr& a, const TokenPtr& b) {
        if (poll.Raised()) throw ListkitSortHalted{};
        const double x = a->AsExtended(), y = b->AsExtended();
        // Testing x first makes two NaNs equivalent. With y tested first, each would count as less
        // than the other, which breaks the ordering the sort requires.
        if (std::isnan(x)) return false;
        if (std::isnan(y)) return true;
        return x < y;
      });
    } else {
      std::stable_sort(items.begin(), items.end(), [&poll](const TokenPtr& a, const TokenPtr& b) {
        if (poll.Raised()) throw ListkitSortHalted{};
        return a->Content < b->Content;
      });
    }
  } catch (const ListkitSortHalted&) {
    return ListkitHalted();
  }
  if (positionsOnly) {
    std::vector<int64_t> positions;
    positions.reserve(items.size());
    // For [30 10 20] the sorted items carry Order 1, 2, 0, so the result is [2 3 1].
    for (const auto& item : items) positions.push_back(item->Order + 1);
    return ListOfInts(positions);
  }
  if (ListkitIsList(t)) return ListkitListToken(std::move(items));
  auto text = ListkitJoined(poll, items);
  if (!text) return ListkitHalted();
  return ListkitWord(std::move(*text));
}

// Returns the 1-based position of the first item with the extreme length, or 0 for an empty list.
// Length is the byte count of the item's own Content, and a mode other than "longest" means
// shortest.
int64_t listShortLong(LogoDriver&, const TokenListPtr& list, const std::string& mode) {
  const bool longest = mode == "longest";
  int64_t best = longest ? 0 : 999999999;
  int64_t position = 0;
  for (size_t i = 0; i < list->Content.size(); ++i) {
    const auto& item = list->Content[i];
    const auto length = static_cast<int64_t>(item ? item->Content.size() : 0);
    // The strict comparison keeps the earliest of equal lengths: for [aa b cc], longest gives 1
    // and shortest gives 2.
    if (longest ? length > best : length < best) {
      best = length;
      position = static_cast<int64_t>(i) + 1;
    }
  }
  return position;
}

Result<TokenPtr> numberOf(const TokenPtr& t) {
  if (ListkitIsList(t)) return Fail("EXPECT VALUE");
  if (t && t->Type == TokenType::NUMBER) return t;
  std::string part = utils::NumberPart(t ? t->Content : std::string());
  // A text with no number part gives 0 and not an error.
  return NewToken(TokenType::NUMBER, part.empty() ? std::string("0") : part);
}

Result<TokenPtr> filterNumbers(const TokenPtr& t, bool keepNumbers) {
  if (!ListkitIsList(t)) return Fail("expect list");
  std::vector<TokenPtr> out;
  const TokenListPtr source = ListkitItems(t);
  for (const auto& item : source->Content) {
    const bool isNumber =
        item && (item->Type == TokenType::INTEGER || item->Type == TokenType::NUMBER);
    if (isNumber == keepNumbers) out.push_back(types::Copy(item));
  }
  return ListkitListToken(std::move(out));
}

Result<TokenPtr> arrayOfSize(const TokenPtr& size) {
  const int64_t n = types::AsInteger(size);
  // Both limits are checked before the reserve, so an oversized request fails without allocating.
  if (n < 1) return Fail("SIZE MUST BE POSITIVE");
  if (n > kMaxArrayItems)
    return Fail("an array may hold at most " + std::to_string(kMaxArrayItems) + " items");
  std::vector<TokenPtr> out;
  out.reserve(static_cast<size_t>(n));
  // Each slot gets a token of its own, so changing one later leaves the others alone.
  for (int64_t i = 0; i < n; ++i) out.push_back(ListkitWord(""));
  return ListkitListToken(std::move(out));
}

// Finds an item, or a run of neighbouring items when thing is a list, and returns its 1-based
// position or 0. Both sides are joined into text with a separator around each item, so b does not
// match inside ab.
int64_t listContains(LogoDriver& d, const TokenListPtr& list, const TokenPtr& thing) {
  std::string hay = "@";
  for (const auto& item : list->Content) hay += ListkitPrintForm(d, item) + "@";
  std::string needle = "@";
  if (ListkitIsList(thing)) {
    const TokenListPtr parts = ListkitItems(thing);
    for (const auto& item : parts->Content) needle += ListkitPrintForm(d, item) + "@";
  } else {
    needle += ListkitPrintForm(d, thing) + "@";
  }
  // For [a b c] and [b c], the texts are "@a@b@c@" and "@b@c@". The match is at offset 2 with one
  // separator before it, which gives position 2. An empty list as thing leaves just "@", which
  // matches at once and gives 1.
  const size_t at = hay.find(needle);
  if (at == std::string::npos) return 0;
  return static_cast<int64_t>(
             std::count(hay.begin(), hay.begin() + static_cast<std::ptrdiff_t>(at), '@')) +
         1;
}

// In a list, counts the top-level items whose Content equals the print form of thing. In a word,
// counts how many times that text can be removed until none is left, so "aabb" holds "ab" twice:
// removing the inner one forms another.
int64_t tokenInstances(LogoDriver& d, const TokenPtr& t, const TokenPtr& thing) {
  const std::string target = ListkitPrintForm(d, thing);
  int64_t count = 0;
  if (ListkitIsList(t)) {
    const TokenListPtr items = ListkitItems(t);
    for (const auto& item : items->Content)
      count += (item ? item->Content : std::string()) == target;
    return count;
  }
  if (target.empty()) return 0;  // an empty text would occur without end
  std::string text = t ? t->Content : std::string();
  // Removing the first occurrence can only join a new one that starts at most one target length
  // before it, so each search resumes there.
  size_t from = 0;
  for (size_t at; (at = text.find(target, from)) != std::string::npos;) {
    text.erase(at, target.size());
    ++count;
    // A newly joined match needs a character from each side of the gap, so with a target of 3
    // removed at 5, the earliest start is 3. The test keeps the unsigned subtraction from wrapping
    // near the start.
    from = at >= target.size() ? at - target.size() + 1 : 0;
  }
  return count;
}

std::vector<int64_t> tokenMatchIndexes(LogoDriver& d, const TokenPtr& t,
                                       const std::string& pattern) {
  // Translates the wildcards into a regular expression that ignores case: "b?t*" becomes
  // "(?i)b.t.*". Other characters go in unescaped, so they keep their meaning in RE2 syntax.
  std::string expr = "(?i)";
  for (char c : pattern) {
    if (c == '*') {
      expr += ".*";
    } else if (c == '?') {
      expr += '.';
    } else {
      expr += c;
    }
  }
  re2::RE2::Options options;
  // Invalid patterns are an expected input, handled by the ok test below, so RE2 should not log
  // them.
  options.set_log_errors(false);
  const re2::RE2 re(expr, options);
  std::vector<int64_t> out;
  // A pattern that is no valid expression matches nothing.
  if (!ListkitIsList(t) || !re.ok()) return out;
  const TokenListPtr itemsHeld = ListkitItems(t);
  const auto& items = itemsHeld->Content;
  for (size_t i = 0; i < items.size(); ++i) {
    // The match is unanchored: the pattern may be found anywhere in the item's show form.
    if (re2::RE2::PartialMatch(ListkitShowForm(d, items[i]), re))
      out.push_back(static_cast<int64_t>(i) + 1);
  }
  return out;
}

TokenPtr tokenRemove(LogoDriver& d, const TokenPtr& t, const TokenPtr& thing) {
  const std::string target = ListkitPrintForm(d, thing);
  if (ListkitIsList(t)) {
    std::vector<TokenPtr> kept;
    const TokenListPtr items = ListkitItems(t);
    for (const auto& item : items->Content) {
      if (ListkitShowForm(d, item) != target) kept.push_back(types::Copy(item));
    }
    return ListkitWithItems(t, std::move(kept));
  }
  const std::string text = t ? t->Content : std::string();
  // An empty target would match at every search without moving from forward, and the loop below
  // would not end.
  if (target.empty()) return ListkitWord(text);
  std::string out;
  size_t from = 0;
  // Scans the source text once, so matches that form by joining stay: removing "ab" from "aabb"
  // leaves "ab", where tokenInstances counts two.
  for (size_t at; (at = text.find(target, from)) != std::string::npos; from = at + target.size()) {
    out.append(text, from, at - from);
  }
  out.append(text, from, std::string::npos);
  return ListkitWord(std::move(out));
}

TokenPtr tokenRemoveIndex(const TokenPtr& t, const TokenPtr& position) {
  const int64_t n = types::AsInteger(position);
  if (ListkitIsList(t)) {
    std::vector<TokenPtr> kept;
    const TokenListPtr itemsHeld = ListkitItems(t);
    const auto& items = itemsHeld->Content;
    for (size_t i = 0; i < items.size(); ++i) {
      // A position outside the list matches no item, so the result is a full copy and not an
      // error.
      if (static_cast<int64_t>(i) + 1 != n) kept.push_back(types::Copy(items[i]));
    }
    return ListkitWithItems(t, std::move(kept));
  }
  std::string text = t ? t->Content : std::string();
  // Positions count characters, as item and count do.
  if (const auto span = ListkitCharacterSpan(text, n - 1)) text.erase(span->first, span->second);
  return ListkitWord(std::move(text));
}

// The index is 0-based, unlike the position tokenRemoveIndex takes, and one out of range is an
// error.
Result<TokenPtr> tokenReplace(LogoDriver& d, const TokenPtr& t, int64_t index0,
                              const TokenPtr& item) {
  if (ListkitIsList(t)) {
    auto items = types::Copy(t->List)->Content;
    if (index0 < 0 || index0 >= static_cast<int64_t>(items.size()))
      return Fail("BAD INDEX IN LIST");
    // The item is copied so that the result does not share a token with the argument.
    items.MutableAt(static_cast<size_t>(index0)) = types::Copy(item);
    return ListkitWithItems(t, std::move(items));
  }
  const std::string text = t ? t->Content : std::string();
  // Positions count characters, as item and count do.
  const auto span = ListkitCharacterSpan(text, index0);
  if (!span) return Fail("BAD INDEX IN STRING");
  const std::string replacement =
      ListkitIsList(item) ? ListkitPrintForm(d, item) : (item ? item->Content : std::string());
  const auto [at, length] = *span;
  // The replacement may have any length: putting "oo" at index 1 of "cat" gives "coot".
  return ListkitWord(text.substr(0, at) + replacement + text.substr(at + length));
}

}  // namespace gq::logo
