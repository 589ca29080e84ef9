// insert, rotate and exchange: new words and lists with one item put in, turned round, or two
// items swapped. Word positions count characters (code points); the inputs are never changed.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/prims/words/word_chars.h"
#include "core/dialect/logo/prims/words/word_list_internal.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

namespace {

// The items of a value to rearrange: a list's items, or a word's characters as words.
struct WlSequence {
  bool isList = false;
  std::string listText;
  std::vector<TokenPtr> items;
};

WlSequence WlSequenceOf(const TokenPtr& value) {
  WlSequence s;
  if (value && value->List) {
    s.isList = true;
    s.listText = value->Content;
    s.items = value->List->Content;
    return s;
  }
  for (std::string_view c : WordChars(WlText(value))) s.items.push_back(WlWord(c));
  return s;
}

TokenPtr WlFromSequence(WlSequence s) {
  if (s.isList) return WlList(std::move(s.items), s.listText);
  std::string text;
  for (const auto& t : s.items) text += WlText(t);
  return WlWord(text);
}

}  // namespace

// insert position target item: position 1 puts the item in front; positions past the end append.
Result<TokenPtr> WlInsertHandler(LogoDriver&, types::Turtle*, const std::string&,
                                 const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 3) return Fail("not enough inputs to insert");
  const int64_t n = types::AsInteger(in.Content[0]);
  const int64_t p = n > 0 ? n - 1 : 0;
  const auto& target = in.Content[1];
  const auto& item = in.Content[2];
  if (WlIsList(target)) {
    const auto& items = WlItems(target);
    const auto at = static_cast<size_t>(std::min<int64_t>(p, static_cast<int64_t>(items.size())));
    std::vector<TokenPtr> out;
    out.reserve(items.size() + 1);
    out.insert(out.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(at));
    out.push_back(types::Copy(item));
    out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(at), items.end());
    return WlList(std::move(out));
  }
  const std::string piece = item && item->List ? DumpObjectStructView(item, true) : WlText(item);
  const std::string& text = WlText(target);
  const size_t at = WordCharOffset(text, static_cast<size_t>(p));
  std::string out;
  out.reserve(text.size() + piece.size());
  out.append(text, 0, at);
  out += piece;
  out.append(text, at);
  return WlWord(out);
}

// rotate n value: the items from position n to the end, then those before it.
Result<TokenPtr> WlRotateHandler(LogoDriver&, types::Turtle*, const std::string&,
                                 const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 2) return Fail("not enough inputs to rotate");
  const int64_t n = types::AsInteger(in.Content[0]);
  WlSequence s = WlSequenceOf(in.Content[1]);
  if (n < 1 || n > static_cast<int64_t>(s.items.size())) return Fail("bad index");
  std::rotate(s.items.begin(), s.items.begin() + (n - 1), s.items.end());
  return WlFromSequence(std::move(s));
}

// exchange i j value: the value with the items at positions i and j swapped.
Result<TokenPtr> WlExchangeHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 3) return Fail("not enough inputs to exchange");
  const int64_t i = types::AsInteger(in.Content[0]);
  const int64_t j = types::AsInteger(in.Content[1]);
  WlSequence s = WlSequenceOf(in.Content[2]);
  const auto size = static_cast<int64_t>(s.items.size());
  if (i < 1 || i > size || j < 1 || j > size) return Fail("bad index");
  std::swap(s.items[static_cast<size_t>(i - 1)], s.items[static_cast<size_t>(j - 1)]);
  return WlFromSequence(std::move(s));
}

}  // namespace gq::logo
