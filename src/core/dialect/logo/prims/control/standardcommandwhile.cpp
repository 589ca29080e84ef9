#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenType;

// Whether the inputs are two list words and nothing else.
bool CtlTwoLists(const types::TokenList& in) {
  if (in.Content.size() != 2) return false;
  for (const auto& t : in.Content) {
    if (!t || t->Type != TokenType::LIST || !t->List) return false;
  }
  return true;
}

// A condition collected from the inputs, [:d * :d <= :n] written without brackets, is a new list at
// every start. The list kept for the same driver and the same items is given instead, so its memo
// (the split and the compiled form) serves every start as a bracketed condition's does.
// The last 16 lists a kind of kept condition gave, the oldest given way first. Never freed: the
// lists it holds may outlive any order of teardown.
template <class Kept>
struct CtlKeptLists {
  std::mutex lock;
  std::array<Kept, 16> kept;
  size_t next = 0;
  Kept& Oldest() {
    Kept& slot = kept[next];
    next = (next + 1) % kept.size();
    return slot;
  }
};

types::TokenListPtr CtlKeptCondition(const LogoDriver& d, types::TokenListPtr condition) {
  struct Kept {
    const LogoDriver* driver = nullptr;
    types::TokenListPtr list;
  };
  static auto* const cache = new CtlKeptLists<Kept>;
  const auto& items = condition->Content;
  std::lock_guard<std::mutex> hold(cache->lock);
  for (const Kept& k : cache->kept) {
    if (k.driver == &d && k.list->Content.size() == items.size() &&
        std::equal(items.begin(), items.end(), k.list->Content.begin()))
      return k.list;
  }
  cache->Oldest() = Kept{&d, condition};
  return condition;
}

// until's negation of a condition list. The one made for the same list by the same driver is
// given again while the list still holds the same items, so a loop started again finds the split
// and the form its memo keeps instead of a new list to cut at every start. Its not is resolved to
// the primitive as a typed one is, so that the negation compiles as [not ...] does.
types::TokenListPtr CtlNegated(LogoDriver& d, const types::TokenListPtr& condition) {
  struct Kept {
    const LogoDriver* driver = nullptr;
    const types::TokenList* raw = nullptr;
    std::weak_ptr<types::TokenList> from;
    types::TokenListPtr negated;
  };
  static auto* const cache = new CtlKeptLists<Kept>;
  const auto& items = condition->Content;
  const auto& table = CommandTableOf(d);
  static const std::string kNot = "not";
  const auto found = table.find(kNot);
  const logo::CommandSpec* spec = found != table.end() ? found->second.get() : nullptr;
  const auto same = [&](const types::TokenList& negated) {
    if (negated.Content.size() != items.size() + 1) return false;
    if (negated.Content[0]->ResolvedF.get() != spec) return false;
    for (size_t i = 0; i < items.size(); ++i) {
      if (negated.Content[i + 1] != items[i]) return false;
    }
    return true;
  };
  std::lock_guard<std::mutex> hold(cache->lock);
  for (Kept& k : cache->kept) {
    if (k.driver == &d && k.raw == condition.get() && !k.from.expired() && same(*k.negated))
      return k.negated;
  }
  auto negated = types::NewTokenList();
  negated->Content.reserve(items.size() + 1);
  auto head = types::NewToken(TokenType::FUNCTION, "NOT");
  if (spec) head->ResolvedF = found->second;
  negated->Push(std::move(head));
  for (const auto& t : items) negated->Push(t);
  cache->Oldest() = Kept{&d, condition.get(), condition, negated};
  return negated;
}

// while, until, dowhile and dountil: the condition stays unevaluated and is tested by the run
// loop after every pass. The first test of while and until is awaited, so that a condition that
// calls procedures runs in the run loop, not on the native stack.
template <bool Until, bool DoWhile>
PrimTask CtlWhileTask(LogoDriver& d, const std::string&, const types::TokenList& in) {
  // The lists themselves, not copies: a loop started again finds their splits and block records
  // on their memos, and a change the body makes to them copies their items first.
  types::TokenListPtr condition, body;
  if (CtlTwoLists(in)) {
    // Two list words, the common form: each is a whole input as it stands.
    condition = in.Content[0]->List;
    body = in.Content[1]->List;
    if (types::Size(condition) == 0) co_return Fail("the condition is an empty list");
  } else {
    auto stream = std::make_shared<types::TokenList>(in);
    auto collected = StreamCollectRight(d, stream, 0, -1);
    if (collected.Err) co_return std::unexpected(*collected.Err);
    if (collected.Statements.size() != 2) co_return Fail("Expect 2 params");
    const auto& second = collected.Statements[1];
    const auto& head = types::LPeek(second);
    if (types::Size(second) == 0 || !head || !head->List) co_return Fail("EXPECT LIST");
    body = head->List;
    condition = CtlKeptCondition(d, collected.Statements[0]);
    // A condition written as a list, [:i < 3], is the expression it holds.
    if (types::Size(condition) == 1 && condition->Content.front() &&
        condition->Content.front()->List) {
      condition = condition->Content.front()->List;
      if (types::Size(condition) == 0) co_return Fail("the condition is an empty list");
    }
  }
  // until tests the negation, in a list of its own: the given one is left as it is.
  if (Until) condition = CtlNegated(d, condition);
  if (!DoWhile) {
    ScratchList values(d);
    Status tested = co_await SolveStreamIntoTask(d, *condition, false, values.list);
    if (!tested) co_return std::unexpected(std::move(tested.error()));
    if (values.list.Size() == 0 || !types::ConditionTruth(values.list.Content.front()))
      co_return types::TokenPtr{};
  }
  if (auto s = CreateWhileBlockScope(d, condition, body); !s) co_return std::unexpected(s.error());
  co_return types::TokenPtr{};
}

class StandardCommandWHILE : public LegacyCommand, public SuspendingPrimitive {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  StandardCommandWHILE(bool until, bool doWhile)
      : task_(until ? (doWhile ? &CtlWhileTask<true, true> : &CtlWhileTask<true, false>)
                    : (doWhile ? &CtlWhileTask<false, true> : &CtlWhileTask<false, false>)) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& in,
                          const std::string& name) override {
    auto r = SuspendingHandler{task_}(d, turtle, name, {}, in);
    if (!r) return std::unexpected(r.error());
    return 0;
  }
  PrimTaskFn Task() const override { return task_; }

 private:
  PrimTaskFn task_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandWHILE(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandWHILE>(row.HasFlag("Until"), row.HasFlag("DoWhile"));
}

}  // namespace gq::logo
