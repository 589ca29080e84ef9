/*
 * Splits a token stream into statements by counting the inputs still owed, and treats a word it
 * does not know as taking none. ArityOf and KnowsWord consult the same sources in the same order:
 * the table, the procedure being defined, then the stored procedures. A new source therefore
 * belongs in both.
 */
#pragma once
// Test support: a statement collector that cuts a stream by a fixed table of primitive arities
// and by the argument counts of stored and pending procedures. Each input is one token; comments
// are dropped, as the executor drops them.

#include <string>
#include <unordered_map>

#include "core/dialect/logo/exec/driver.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"

namespace gq::logo::testsupport {

struct ArityCollector : StatementCollector {
  std::unordered_map<std::string, int64_t> arity{
      {"fd", 1},        {"bk", 1},   {"rt", 1},     {"lt", 1},      {"repeat", 2}, {"print", 1},
      {"pr", 1},        {"show", 1}, {"type", 1},   {"foreach", 2}, {"if", 2},     {"ifelse", 3},
      {"label", 1},     {"go", 1},   {"output", 1}, {"op", 1},      {"make", 2},   {"playsound", 1},
      {"loopsound", 1}, {"pick", 1}, {"sum", 2},    {"forever", 1}, {"?", 0}};

  int64_t ArityOf(LogoDriver& d, const types::TokenPtr& t) {
    if (!t || t->Type != types::TokenType::IDENTIFIER) return 0;
    const std::string word = types::LowerCase(t->Content);
    if (const auto it = arity.find(word); it != arity.end()) return it->second;
    // Comes before the store, so the inputs of the pending definition count even when an older one
    // is stored.
    if (!d.Open.PendingProcName.empty() && types::LowerCase(d.Open.PendingProcName) == word) {
      return static_cast<int64_t>(d.Open.PendingProcArgs.size());
    }
    if (auto p = d.GetProcTurtle(d.GetTurtle(), word))
      return static_cast<int64_t>(p->Arguments.size());
    return 0;
  }

  bool KnowsWord(LogoDriver& d, const std::string& turtle, const std::string& word) override {
    // The word is compared as given, so pass it in lower case; ArityOf lowers its token's text
    // itself.
    if (arity.contains(word)) return true;
    if (!d.Open.PendingProcName.empty() && types::LowerCase(d.Open.PendingProcName) == word)
      return true;
    return d.GetProcTurtle(turtle, word) != nullptr;
  }

  Collected StreamCollectRight(LogoDriver& d, const types::TokenListPtr& stream, int64_t position,
                               int64_t) override {
    Collected out;
    const auto& items = stream ? stream->Content : std::vector<types::TokenPtr>{};
    size_t i = static_cast<size_t>(position);
    while (i < items.size()) {
      // Skipped here as well as in the inner loop, so that trailing comments do not become an
      // empty statement.
      if (items[i] && items[i]->Type == types::TokenType::COMMENT) {
        ++i;
        continue;
      }
      auto st = types::NewTokenList();
      // Inputs still owed: a token pays one and adds its arity. For print sum 1 2 the count goes
      // 1, 1, 2, 1, 0, which closes the statement. A stream that ends early still yields its short
      // statement.
      int64_t need = 1;
      while (need > 0 && i < items.size()) {
        const auto& t = items[i++];
        if (t && t->Type == types::TokenType::COMMENT) continue;
        st->Push(t);
        need += ArityOf(d, t) - 1;
      }
      out.Statements.push_back(st);
    }
    out.Position = static_cast<int64_t>(items.size());
    return out;
  }
};

}  // namespace gq::logo::testsupport
