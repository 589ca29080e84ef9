// The list toolkit modes that run Logo code for the items of a list: filter, map, mapse, find,
// reduce, apply and iterate, and crossmap.
//
// Code is always run from tokens: an item goes into the expression as a value (a word marked as
// quoted), never as text that is parsed again, so an item's text cannot turn into code. Every
// evaluation works on a fresh deep copy of the expression.

#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/halt_poll.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/words/list_toolkit.h"
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"
#include "core/types/lower_case.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

using types::NewToken;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;

namespace {

constexpr std::string_view kValueExpected = "value expected";

[[gnu::noinline, gnu::cold]] Result<TokenPtr> HoHalted() { return std::unexpected(ErrHalt); }

// A copy of the value as it goes into an expression: a word becomes a quoted word, so that
// evaluation yields it instead of calling it.
TokenPtr HoMark(const TokenPtr& value) {
  auto out = types::Copy(value);
  if (out->Type != TokenType::NUMBER && out->Type != TokenType::LIST)
    out->Type = TokenType::STRINGFUNC;
  return out;
}

// The first value of the stream, or "value expected" when it yields none.
PrimTask HoEvaluate(LogoDriver& d, TokenListPtr stream, bool grouped) {
  // The values in the frame, solved by the solving's own task: a recursion through map holds no
  // frame between the two at each level.
  static const types::TokenList kNone;
  types::TokenList values;
  Status done = co_await SolveStreamIntoTask(d, stream ? *stream : kNone, grouped, values);
  if (!done) co_return std::unexpected(std::move(done.error()));
  if (values.Content.empty() || !values.Content.front())
    co_return Fail(std::string(kValueExpected));
  co_return values.Content.front();
}

// Calls visit for every token of the list at every depth; a token visit replaces (by returning
// a new one) is not entered. The walk stops at the first error.
using HoVisit = std::function<Result<TokenPtr>(const TokenPtr&)>;
Status HoWalk(const TokenListPtr& list, const HoVisit& visit) {
  // Depth first and in order: a sub-list is walked before the items after it.
  std::vector<std::pair<types::TokenList*, size_t>> pending;
  if (list) pending.emplace_back(list.get(), 0);
  while (!pending.empty()) {
    auto [at, pos] = pending.back();
    if (pos >= at->Content.size()) {
      pending.pop_back();
      continue;
    }
    pending.back().second = pos + 1;
    TokenPtr& tok = at->Content.MutableAt(pos);
    if (!tok) continue;
    auto replaced = visit(tok);
    if (!replaced) return std::unexpected(replaced.error());
    if (*replaced) {
      tok = std::move(*replaced);
    } else if (tok->List) {
      pending.emplace_back(tok->List.get(), 0);
    }
  }
  return {};
}

// The position placeholder: the line parser reads a lone "#" as the not-equal comparator, so
// that token counts as well as the word.
bool HoIsPosition(const TokenPtr& t) {
  return (t->Type == TokenType::IDENTIFIER || t->Type == TokenType::COMPARITOR) &&
         t->Content == "#";
}

bool HoIsIdentifier(const TokenPtr& t, std::string_view lowered) {
  return t->Type == TokenType::IDENTIFIER && types::LowerCase(t->Content) == lowered;
}

// Whether some token of the expression, at any depth, is "?rest" in any letter case.
bool HoUsesRest(const TokenPtr& expr) {
  bool found = false;
  (void)HoWalk(expr->List, [&](const TokenPtr& t) -> Result<TokenPtr> {
    found = found || HoIsIdentifier(t, "?rest");
    if (const auto& pieces = t->HasPieces ? t->Pieces() : nullptr) {
      for (const auto& piece : pieces->Content) found = found || HoIsIdentifier(piece, "?rest");
    }
    return TokenPtr{};
  });
  return found;
}

// A numbered placeholder's list number and whether it is the rest form. The whole number counts,
// so ?12 reaches the twelfth list; a number too long to hold reaches none.
struct HoPlaceholder {
  int64_t Index = 0;
  bool Rest = false;
};
std::optional<HoPlaceholder> HoNumbered(const TokenPtr& t) {
  if (t->Type != TokenType::IDENTIFIER) return std::nullopt;
  std::string rest;
  if (!re2::RE2::FullMatch(t->Content.view(), reMapPlaceHolder(), &rest)) return std::nullopt;
  const std::string_view digits = std::string_view(t->Content).substr(1 + rest.size());
  HoPlaceholder out{0, !rest.empty()};
  for (char c : digits) {
    if (out.Index > 1'000'000'000) return HoPlaceholder{INT64_MAX, out.Rest};
    out.Index = out.Index * 10 + (c - '0');
  }
  return out;
}

// A copy of an expression to run, its words typed without blanks ("?*2") split into the words
// they stand for, so that the placeholders among them are found. The copy is run once: it keeps
// no memos.
TokenPtr HoRunCopy(const TokenPtr& expr) {
  auto copy = types::Copy(expr);
  if (copy->List) {
    types::SplitPiecesDeep(*copy->List);
    copy->List->RefuseMemos();
  }
  return copy;
}

TokenPtr HoItemsAfter(const types::TokenList& items, size_t position) {
  std::vector<TokenPtr> out;
  for (size_t i = position; i < items.Content.size(); ++i)
    out.push_back(types::Copy(items.Content[i]));
  return ListkitListToken(std::move(out));
}

// The expression for a single item at 0-based position p: ? the value, # the position, ?rest
// the items after it.
Result<TokenPtr> HoSubstSimple(const TokenPtr& expr, const types::TokenList& items, size_t p,
                               bool withRest) {
  auto copy = HoRunCopy(expr);
  const TokenPtr value = HoMark(items.Content[p]);
  const TokenPtr rest = withRest ? HoItemsAfter(items, p + 1) : TokenPtr{};
  // The marked copy itself takes the first placeholder; every other one takes a copy of it.
  bool placed = false;
  auto done = HoWalk(copy->List, [&](const TokenPtr& t) -> Result<TokenPtr> {
    if (HoIsPosition(t)) return IntToken(static_cast<int64_t>(p) + 1);
    if (t->Type != TokenType::IDENTIFIER) return TokenPtr{};
    if (t->Content == "?") return std::exchange(placed, true) ? types::Copy(value) : value;
    if (withRest && HoIsIdentifier(t, "?rest")) return types::Copy(rest);
    return TokenPtr{};
  });
  if (!done) return std::unexpected(done.error());
  return copy;
}

// The expression for position i (0-based) of the parallel form over sub-lists.
Result<TokenPtr> HoSubstMulti(const TokenPtr& expr, const std::vector<TokenListPtr>& lists,
                              size_t i) {
  auto copy = HoRunCopy(expr);
  auto done = HoWalk(copy->List, [&](const TokenPtr& t) -> Result<TokenPtr> {
    if (HoIsPosition(t)) return IntToken(static_cast<int64_t>(i) + 1);
    if (t->Type != TokenType::IDENTIFIER) return TokenPtr{};
    if (t->Content == "?") return Fail("base placeholder for sublists ?");
    const auto ph = HoNumbered(t);
    if (!ph) return TokenPtr{};
    if (ph->Index < 1 || ph->Index > static_cast<int64_t>(lists.size())) {
      return Fail("Placeholder index exceeds list size");
    }
    const auto& list = *lists[static_cast<size_t>(ph->Index - 1)];
    if (ph->Rest) return HoItemsAfter(list, i + 1);
    return HoMark(list.Content[i]);
  });
  if (!done) return std::unexpected(done.error());
  return copy;
}

// A function name as map's expression: one parenthesised call of it on the placeholders.
Result<TokenPtr> HoNamedExpression(LogoDriver& d, const TokenPtr& expr, size_t sublists) {
  if (!expr || expr->Type != TokenType::IDENTIFIER) return Fail("expect expr or word, list");
  const std::string name = types::LowerCase(expr->Content);
  if (name.empty()) return Fail("missing function name");
  TokenPtr head;
  if (auto spec = CommandTableOf(d).find(name); spec != CommandTableOf(d).end()) {
    head = NewToken(TokenType::FUNCTION, name);
    head->ResolvedF = spec->second;
  } else if (HasFunc(d, name)) {
    head = NewToken(TokenType::IDENTIFIER, name);
  } else {
    return Fail("i don't know how to " + name);
  }
  std::vector<TokenPtr> call{head};
  if (sublists == 0) {
    call.push_back(NewToken(TokenType::IDENTIFIER, "?"));
  } else {
    for (size_t n = 1; n <= sublists; ++n)
      call.push_back(NewToken(TokenType::IDENTIFIER, "?" + std::to_string(n)));
  }
  auto group = NewToken(TokenType::EXPRESSIONLIST, "");
  group->List = types::NewTokenList();
  group->List->Content = std::move(call);
  return ListkitListToken({group});
}

// The texts of a token's words at every depth, or the word's own text.
std::vector<std::string> HoStringsFromToken(const TokenPtr& t) {
  if (!t || !t->List) return {t ? t->Content : std::string()};
  std::vector<std::string> out;
  (void)HoWalk(t->List, [&](const TokenPtr& item) -> Result<TokenPtr> {
    if (!item->List) out.push_back(item->Content);
    return TokenPtr{};
  });
  return out;
}

}  // namespace

PrimTask tokenFilterTask(LogoDriver& d, TokenPtr t, TokenPtr predicate) {
  // The predicate is a name; a list in its place is named in the error as it was written.
  if (predicate && ListkitIsList(predicate))
    co_return Fail("i don't know how to " + ListkitShowForm(d, predicate));
  const std::string name = predicate ? predicate->Content : std::string();
  const TokenListPtr itemsHeld = ListkitItems(t);
  const auto& items = itemsHeld->Content;
  std::vector<TokenPtr> out;
  HaltPoll poll(HaltImmediateOf(d));
  for (const auto& item : items) {
    if (poll.Raised()) co_return HoHalted();
    TokenPtr value = types::Copy(item);
    if (value->Type != TokenType::NUMBER && value->Type != TokenType::WORD &&
        value->Type != TokenType::LIST) {
      value->Type = TokenType::STRINGFUNC;
    }
    // The call is built from tokens: the name as one word, the item as one value.
    auto stream = types::NewTokenList();
    stream->Push(NewToken(TokenType::IDENTIFIER, name));
    stream->Push(std::move(value));
    auto v = co_await HoEvaluate(d, std::move(stream), false);
    if (!v) co_return std::unexpected(std::move(v.error()));
    if ((*v)->AsInteger() != 0) out.push_back(item);
  }
  if (ListkitIsList(t)) {
    auto result = std::make_shared<types::Token>(*t);
    result->List = types::NewTokenList();
    result->List->Content = std::move(out);
    co_return result;
  }
  co_return NewToken(TokenType::IDENTIFIER,
                     ListkitJoinTexts(ListkitListToken(std::move(out))->List));
}

// What map checks before it evaluates anything: the template to run (a name made into one) and,
// for lists of lists, the sublists; out of the task, so that the frame each level of a recursion
// through map holds keeps none of the checking's records.
struct HoMapPlan {
  TokenListPtr items;
  TokenPtr expr;
  std::vector<TokenListPtr> sublists;  // empty for lists of single items
  bool withRest = false;
  size_t count = 0;  // the evaluations to make
};

Result<HoMapPlan> HoPlanMap(LogoDriver& d, const TokenPtr& exprIn, const TokenPtr& listIn) {
  HoMapPlan plan;
  plan.items = ListkitItems(listIn);
  if (plan.items->Size() == 0) return plan;
  size_t lists = 0, singles = 0;
  std::unordered_set<int64_t> lengths;
  HaltPoll poll(HaltImmediateOf(d));
  for (const auto& item : std::as_const(plan.items->Content)) {
    if (poll.Raised()) return std::unexpected(HoHalted().error());
    if (ListkitIsList(item)) {
      ++lists;
      lengths.insert(types::Size(item->List));
    } else {
      ++singles;
    }
  }
  if (lists > 0 && singles > 0) return Fail("cannot mix lists and non lists in map inputs");
  if (lengths.size() > 1) return Fail("all sublists must be equal in length");
  plan.expr = exprIn;
  if (!ListkitIsList(plan.expr)) {
    auto named = HoNamedExpression(d, exprIn, lists);
    if (!named) return std::unexpected(std::move(named.error()));
    plan.expr = *named;
  }
  if (singles > 0) {
    plan.withRest = HoUsesRest(plan.expr);
    plan.count = plan.items->Content.size();
    return plan;
  }
  for (const auto& item : plan.items->Content)
    plan.sublists.push_back(item->List ? item->List : types::NewTokenList());
  plan.count = plan.sublists.front()->Content.size();
  return plan;
}

PrimTask mapExprListTask(LogoDriver& d, TokenPtr exprIn, TokenPtr listIn) {
  Result<HoMapPlan> plan = HoPlanMap(d, exprIn, listIn);
  if (!plan) co_return std::unexpected(std::move(plan.error()));
  if (plan->items->Size() == 0) co_return ListkitListToken({});
  std::vector<TokenPtr> out;
  HaltPoll poll(HaltImmediateOf(d));
  for (size_t i = 0; i < plan->count; ++i) {
    if (poll.Raised()) co_return HoHalted();
    // One result serves the template's copy and then its value.
    Result<TokenPtr> v = plan->sublists.empty()
                             ? HoSubstSimple(plan->expr, *plan->items, i, plan->withRest)
                             : HoSubstMulti(plan->expr, plan->sublists, i);
    if (v) v = co_await HoEvaluate(d, (*v)->List, true);
    if (!v) co_return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  co_return ListkitListToken(std::move(out));
}

bool MapRoutePlanOf(LogoDriver& d, const TokenPtr& expr, const TokenPtr& list, MapRoutePlan& plan) {
  Result<HoMapPlan> made = HoPlanMap(d, expr, list);
  if (!made || made->count == 0 || made->items->Size() == 0) return false;
  plan.items = std::move(made->items);
  plan.expr = std::move(made->expr);
  plan.sublists = std::move(made->sublists);
  plan.withRest = made->withRest;
  plan.count = made->count;
  // Words alone, none typed without blanks: the placeholders are among them, and the rest stay
  // as they are in every copy.
  plan.flat = plan.sublists.empty() && plan.expr && plan.expr->List;
  if (plan.flat) {
    for (const TokenPtr& t : plan.expr->List->Content) {
      if (t && (t->List || t->HasPieces)) {
        plan.flat = false;
        break;
      }
    }
  }
  return true;
}

Result<TokenListPtr> MapRouteItem(const MapRoutePlan& plan, size_t i) {
  if (plan.flat) {
    // As HoSubstSimple places the item, # and ?rest, in a list that shares every other word.
    const auto& words = plan.expr->List->Content;
    const TokenPtr value = HoMark(plan.items->Content[i]);
    const TokenPtr rest = plan.withRest ? HoItemsAfter(*plan.items, i + 1) : TokenPtr{};
    auto copy = types::NewTokenList();
    copy->Content.reserve(words.size());
    bool placed = false;
    for (const TokenPtr& t : words) {
      if (t && HoIsPosition(t)) {
        copy->Push(IntToken(static_cast<int64_t>(i) + 1));
      } else if (t && t->Type == TokenType::IDENTIFIER && t->Content == "?") {
        copy->Push(std::exchange(placed, true) ? types::Copy(value) : value);
      } else if (t && plan.withRest && HoIsIdentifier(t, "?rest")) {
        copy->Push(types::Copy(rest));
      } else {
        copy->Push(t);
      }
    }
    copy->RefuseMemos();
    return copy;
  }
  Result<TokenPtr> copy = plan.sublists.empty()
                              ? HoSubstSimple(plan.expr, *plan.items, i, plan.withRest)
                              : HoSubstMulti(plan.expr, plan.sublists, i);
  if (!copy) return std::unexpected(std::move(copy.error()));
  return (*copy)->List ? (*copy)->List : types::NewTokenList();
}

int MapRouteCallInputs(const types::TokenList& words) {
  const auto& all = words.Content;
  if (all.empty() || all.size() > 9) return -1;
  const TokenPtr& head = all.front();
  if (!head || head->Type != TokenType::IDENTIFIER || head->HasPieces || head->Content.empty() ||
      head->Content == "?" || HoIsPosition(head) || HoIsIdentifier(head, "?rest"))
    return -1;
  for (size_t i = 1; i < all.size(); ++i) {
    const TokenPtr& t = all[i];
    if (!t || t->Type != TokenType::IDENTIFIER || t->HasPieces || t->Content != "?") return -1;
  }
  return static_cast<int>(all.size() - 1);
}

TokenPtr MapRouteValue(const TokenPtr& item) {
  // HoMark's copy, which the walk puts as it is (a number) or as the word it quotes.
  if (item->Type == TokenType::NUMBER) return types::Copy(item);
  return NewToken(TokenType::IDENTIFIER, item->Content);
}

PrimTask mapExprListSentenceTask(LogoDriver& d, TokenPtr expr, TokenPtr list) {
  auto mapped = co_await mapExprListTask(d, std::move(expr), std::move(list));
  if (!mapped) co_return std::move(mapped);
  auto flat = flattenList(d, (*mapped)->List);
  if (!flat) co_return std::move(flat);
  co_return ListkitListToken(types::Copy((*flat)->List)->Content);
}

PrimTask findExprListTask(LogoDriver& d, TokenPtr expr, TokenPtr list) {
  const TokenListPtr items = ListkitItems(list);
  if (!ListkitIsList(expr)) co_return Fail("expression should be a list");
  const bool withRest = HoUsesRest(expr);
  HaltPoll poll(HaltImmediateOf(d));
  for (size_t p = 0; p < items->Content.size(); ++p) {
    if (poll.Raised()) co_return HoHalted();
    auto copy = HoSubstSimple(expr, *items, p, withRest);
    if (!copy) co_return std::unexpected(std::move(copy.error()));
    auto values = co_await SolveStreamExprTask(d, (*copy)->List, true);
    if (!values) co_return std::unexpected(std::move(values.error()));
    const TokenPtr v = types::Size(*values) > 0 ? (*values)->Content.front() : TokenPtr{};
    if (!v || v->Type != TokenType::BOOLEAN) co_return Fail("TRUE or FALSE expression expected");
    if (v->Content == "TRUE") co_return ListkitListToken({HoMark(items->Content[p])});
  }
  co_return ListkitListToken({});
}

PrimTask reduceByFunc2OPTask(LogoDriver& d, TokenPtr fn, TokenPtr list) {
  const TokenListPtr items = ListkitItems(list);
  if (items->Size() == 0) co_return Fail("reduce needs a list with at least one item");
  // The function is named by a word; a list (a template) names no function, and the error shows
  // what was given.
  if (!fn || ListkitIsList(fn) || fn->Content.empty())
    co_return Fail("i don't know how to " + (fn ? ListkitShowForm(d, fn) : std::string("nothing")));
  const std::string name = fn->Content;
  TokenPtr acc = std::as_const(items->Content).front();
  HaltPoll poll(HaltImmediateOf(d));
  for (size_t i = 1; i < items->Content.size(); ++i) {
    if (poll.Raised()) co_return HoHalted();
    auto stream = types::NewTokenList();
    stream->Push(NewToken(TokenType::IDENTIFIER, name));
    stream->Push(HoMark(acc));
    stream->Push(HoMark(items->Content[i]));
    auto v = co_await HoEvaluate(d, std::move(stream), false);
    if (!v) co_return std::unexpected(std::move(v.error()));
    acc = *v;
  }
  co_return acc;
}

// What apply runs, made before anything is evaluated: a procedure and its inputs for a template
// of names and a body, or the body with the inputs in place of the names. Out of the task, so
// that the frame each level of a recursion through apply holds keeps none of the making's records.
struct HoApplyPlan {
  types::LogoProcPtr proc;
  TokenListPtr args;  // the procedure's inputs
  TokenListPtr body;  // without a procedure: the expression to evaluate
};

namespace {

// The procedure of a template of names and a body, built from the body's tokens, not from its
// text read again, and from the list itself, whose split is kept with it.
Result<types::LogoProcPtr> HoBuildApplyProc(LogoDriver& d, const types::TokenVector& parts) {
  auto proc = CreateBlock(d, std::string(kAppliedBlockName), parts[1]->List);
  if (!proc) return proc;
  // Its private table is made when a private variable is first stored.
  (*proc)->Arguments = HoStringsFromToken(parts[0]);
  (*proc)->ContainsOutput |= (*proc)->HasOutput();
  std::string body = ListkitShowForm(d, parts[1]);
  if (body.size() >= 2) body = body.substr(1, body.size() - 2);
  (*proc)->RawDef = {body};
  return proc;
}

// apply's procedure for the template: the one kept for the same list when it may run again,
// else a new one, kept for the next apply of the list.
Result<types::LogoProcPtr> HoApplyProc(LogoDriver& d, const TokenListPtr& tmpl) {
  const types::TokenVector& parts = tmpl->Content;
  if (types::LogoProcPtr again = KeptBlockAgain(d, tmpl, parts[1]->List)) return again;
  Result<types::LogoProcPtr> made = HoBuildApplyProc(d, parts);
  if (made) KeepBlock(d, tmpl, *made);
  return made;
}

}  // namespace

Result<HoApplyPlan> HoPlanApply(LogoDriver& d, const TokenPtr& tmpl, const TokenPtr& inputs) {
  // The message is made only for a template that fails.
  const auto malformed = [] { return Error{"apply proc template expects list of 2"}; };
  if (!ListkitIsList(tmpl) || types::Size(tmpl->List) < 2) return std::unexpected(malformed());
  const auto& parts = tmpl->List->Content;
  const auto nonEmptyList = [](const TokenPtr& t) {
    return ListkitIsList(t) && types::Size(t->List) > 0;
  };
  const TokenListPtr args = ListkitItems(inputs);
  HoApplyPlan plan;
  if (ListkitIsList(parts[1])) {
    if (parts.size() != 2 || !nonEmptyList(parts[0])) return std::unexpected(malformed());
    auto proc = HoApplyProc(d, tmpl->List);
    if (!proc) return std::unexpected(std::move(proc.error()));
    plan.proc = std::move(*proc);
    // The call binds copies of the inputs.
    plan.args = std::make_shared<types::TokenList>(*args);
    return plan;
  }
  if (!nonEmptyList(parts[0])) return std::unexpected(malformed());
  const auto names = HoStringsFromToken(parts[0]);
  if (args->Size() < static_cast<int64_t>(names.size())) return Fail("not enough inputs in apply");
  std::unordered_map<std::string, TokenPtr> table;
  for (size_t i = 0; i < names.size(); ++i)
    table[":" + types::LowerCase(names[i])] = args->Content[i];
  plan.body = types::NewTokenList();
  for (size_t i = 1; i < parts.size(); ++i) plan.body->Push(types::Copy(parts[i]));
  types::SplitPiecesDeep(*plan.body);
  auto done = HoWalk(plan.body, [&](const TokenPtr& t) -> Result<TokenPtr> {
    if (t->Type != TokenType::VARIABLE) return TokenPtr{};
    const auto it = table.find(types::LowerCase(t->Content));
    if (it == table.end()) return Fail("no such container " + t->Content);
    return HoMark(it->second);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return plan;
}

PrimTask applyFunctionTask(LogoDriver& d, TokenPtr tmpl, TokenPtr inputs) {
  Result<HoApplyPlan> plan = HoPlanApply(d, tmpl, inputs);
  if (!plan) co_return std::unexpected(std::move(plan.error()));
  if (!plan->proc) co_return co_await HoEvaluate(d, std::move(plan->body), false);
  Result<TokenPtr> out = co_await ExecProcTask(d, plan->proc, std::move(plan->args));
  if (!out) co_return std::unexpected(std::move(out.error()));
  if (!*out) co_return Fail(std::string(kValueExpected));
  co_return std::move(*out);
}

bool ApplyProcCall(LogoDriver& d, const TokenPtr& tmpl, const TokenPtr& inputs,
                   types::LogoProcPtr& proc, TokenListPtr& args) {
  if (!inputs || inputs->Type != TokenType::LIST) return false;
  Result<HoApplyPlan> plan = HoPlanApply(d, tmpl, inputs);
  if (!plan || !plan->proc || !plan->args ||
      plan->args->Content.size() != plan->proc->Arguments.size())
    return false;
  proc = std::move(plan->proc);
  args = std::move(plan->args);
  return true;
}

PrimTask listIterateExprTask(LogoDriver& d, TokenPtr list, TokenPtr expr) {
  if (!ListkitIsList(list) || !ListkitIsList(expr)) co_return Fail("expect list, expr");
  std::vector<size_t> slots;
  // Words typed without blanks (":item*2") are split into the words they stand for first.
  const TokenListPtr given = ListkitItems(expr);
  const TokenListPtr partsHeld =
      types::HasPiecesIn(*given) ? types::WithPiecesSplit(*given) : given;
  const auto& parts = partsHeld->Content;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& t = parts[i];
    if (!t || t->Type != TokenType::VARIABLE) continue;
    std::string_view name = t->Content;
    while (name.starts_with(':')) name.remove_prefix(1);
    if (types::LowerCase(name) == "item") slots.push_back(i);
  }
  std::vector<TokenPtr> out;
  const TokenListPtr source = ListkitItems(list);
  HaltPoll poll(HaltImmediateOf(d));
  for (const auto& item : std::as_const(source->Content)) {
    if (poll.Raised()) co_return HoHalted();
    auto copy = types::Copy(partsHeld);
    for (size_t slot : slots) {
      auto value = types::Copy(item);
      if (value->Type != TokenType::NUMBER && value->Type != TokenType::BOOLEAN)
        value->Type = TokenType::WORD;
      copy->Content.MutableAt(slot) = std::move(value);
    }
    auto v = co_await HoEvaluate(d, std::move(copy), true);
    if (!v) co_return std::unexpected(std::move(v.error()));
    out.push_back(*v);
  }
  co_return ListkitListToken(std::move(out));
}

PrimTask crossMapDataTask(LogoDriver& d, TokenPtr tmpl, std::vector<TokenPtr> lists) {
  if (lists.size() < 2) co_return Fail("not enough inputs");
  std::vector<TokenListPtr> items;
  int64_t combinations = 1;
  for (const auto& l : lists) {
    items.push_back(ListkitItems(l));
    const int64_t n = items.back()->Size();
    if (n == 0) co_return ListkitListToken({});
    if (combinations > kMaxCrossCombinations / n) {
      co_return Fail("crossmap may form at most " + std::to_string(kMaxCrossCombinations) +
                     " combinations");
    }
    combinations *= n;
  }
  // The combinations in order, the last list varying fastest, made one at a time.
  std::vector<size_t> at(items.size(), 0);
  std::vector<TokenPtr> out;
  out.reserve(static_cast<size_t>(combinations));
  HaltPoll poll(HaltImmediateOf(d));
  for (int64_t k = 0; k < combinations; ++k) {
    if (poll.Raised()) co_return HoHalted();
    auto copy = types::Copy(ListkitItems(tmpl));
    if (copy) types::SplitPiecesDeep(*copy);
    auto done = HoWalk(copy, [&](const TokenPtr& t) -> Result<TokenPtr> {
      const auto ph = HoNumbered(t);
      if (!ph) return TokenPtr{};
      if (ph->Index < 1 || ph->Index > static_cast<int64_t>(items.size())) {
        return Fail("invalid placeholder " + t->Content);
      }
      const auto n = static_cast<size_t>(ph->Index - 1);
      auto value = types::Copy(items[n]->Content[at[n]]);
      if (value->Type == TokenType::IDENTIFIER) value->Type = TokenType::STRINGFUNC;
      return value;
    });
    if (!done) co_return std::unexpected(std::move(done.error()));
    auto v = co_await HoEvaluate(d, std::move(copy), false);
    if (!v) co_return std::unexpected(std::move(v.error()));
    out.push_back(*v);
    for (size_t n = items.size(); n-- > 0;) {
      if (++at[n] < items[n]->Content.size()) break;
      at[n] = 0;
    }
  }
  co_return ListkitListToken(std::move(out));
}

Result<TokenPtr> tokenFilter(LogoDriver& d, const TokenPtr& t, const TokenPtr& predicate) {
  return RunPrimTaskNow(d, tokenFilterTask(d, t, predicate));
}
Result<TokenPtr> mapExprList(LogoDriver& d, const TokenPtr& expr, const TokenPtr& list) {
  return RunPrimTaskNow(d, mapExprListTask(d, expr, list));
}
Result<TokenPtr> mapExprListSentence(LogoDriver& d, const TokenPtr& expr, const TokenPtr& list) {
  return RunPrimTaskNow(d, mapExprListSentenceTask(d, expr, list));
}
Result<TokenPtr> findExprList(LogoDriver& d, const TokenPtr& expr, const TokenPtr& list) {
  return RunPrimTaskNow(d, findExprListTask(d, expr, list));
}
Result<TokenPtr> reduceByFunc2OP(LogoDriver& d, const TokenPtr& fn, const TokenPtr& list) {
  return RunPrimTaskNow(d, reduceByFunc2OPTask(d, fn, list));
}
Result<TokenPtr> applyFunction(LogoDriver& d, const TokenPtr& tmpl, const TokenPtr& inputs) {
  return RunPrimTaskNow(d, applyFunctionTask(d, tmpl, inputs));
}
Result<TokenPtr> listIterateExpr(LogoDriver& d, const TokenPtr& list, const TokenPtr& expr) {
  return RunPrimTaskNow(d, listIterateExprTask(d, list, expr));
}
Result<TokenPtr> crossMapData(LogoDriver& d, const TokenPtr& tmpl,
                              const std::vector<TokenPtr>& lists) {
  return RunPrimTaskNow(d, crossMapDataTask(d, tmpl, lists));
}

}  // namespace gq::logo
