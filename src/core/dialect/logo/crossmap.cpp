// crossmap: a template expression evaluated for every combination of one item from each list,
// the first list varying slowest. The template is copied for every combination, so the list it
// was written in never changes.

#include <re2/re2.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/driver.h"
#include "core/dialect/logo/package_tables.h"
#include "core/dialect/logo/word_list_internal.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

namespace {

// Replaces the placeholders of the list in place, at every depth, by copies of the items of the
// combination; a word put in becomes a quoted word. Items put in are not searched again.
Status crossMapSubst(const std::vector<TokenPtr>& combination, types::TokenList& list) {
  std::vector<types::TokenList*> pending{&list};
  while (!pending.empty()) {
    types::TokenList* current = pending.back();
    pending.pop_back();
    for (auto& t : current->Content) {
      if (!t) continue;
      if (t->Type == TokenType::IDENTIFIER && RE2::FullMatch(t->Content, reMapPlaceHolder())) {
        // The list is chosen by the last digit alone.
        const int n = t->Content.back() - '0';
        if (n < 1 || n > static_cast<int>(combination.size())) return Fail("invalid placeholder " + t->Content);
        auto item = types::Copy(combination[static_cast<size_t>(n - 1)]);
        if (item->Type == TokenType::IDENTIFIER) item->Type = TokenType::STRINGFUNC;
        t = std::move(item);
      } else if (t->List) {
        pending.push_back(t->List.get());
      }
    }
  }
  return {};
}

// The values of the template for every combination of the lists, in order.
Result<TokenPtr> crossMapData(LogoDriver& d, const types::TokenListPtr& templ,
                              const std::vector<const std::vector<TokenPtr>*>& lists) {
  if (lists.size() < 2) return Fail("not enough inputs");
  int64_t combinations = 1;
  for (const auto* items : lists) {
    const auto n = static_cast<int64_t>(items->size());
    if (n == 0) return WlList({});
    if (combinations > kMaxCrossCombinations / n) return Fail("crossmap has too many combinations");
    combinations *= n;
  }
  std::vector<TokenPtr> out;
  out.reserve(static_cast<size_t>(combinations));
  std::vector<size_t> at(lists.size(), 0);
  std::vector<TokenPtr> combination(lists.size());
  for (int64_t k = 0; k < combinations; ++k) {
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    for (size_t i = 0; i < lists.size(); ++i) combination[i] = (*lists[i])[at[i]];
    auto stream = types::Copy(templ);
    if (auto s = crossMapSubst(combination, *stream); !s) return std::unexpected(s.error());
    auto values = d.SolveStreamExpr(stream, false);
    if (!values) return std::unexpected(values.error());
    if (types::Size(*values) == 0 || !(*values)->Content.front()) return Fail("crossmap template has no value");
    out.push_back((*values)->Content.front());
    // The last list moves fastest.
    for (size_t i = lists.size(); i-- > 0;) {
      if (++at[i] < lists[i]->size()) break;
      at[i] = 0;
    }
  }
  return WlList(std::move(out));
}

}  // namespace

Result<TokenPtr> WlCrossmapHandler(LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
                                   const types::TokenList& in) {
  if (in.Size() < 1) return Fail("not enough inputs");
  const auto& templ = in.Content[0];
  std::vector<const std::vector<TokenPtr>*> lists;
  for (size_t i = 1; i < in.Content.size(); ++i) {
    if (!WlIsList(in.Content[i])) return Fail("expect list");
    lists.push_back(&WlItems(in.Content[i]));
  }
  return crossMapData(d, templ ? templ->List : nullptr, lists);
}

}  // namespace gq::logo
