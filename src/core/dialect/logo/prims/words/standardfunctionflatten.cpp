/*
 * Runs the list toolkit's primitives: an object holds one mode word, and FlatCompute picks the
 * operation for it. FunctionExecute checks the input count, runs the operation to its end and
 * leaves the output on Stack. Modes that run Logo code also offer a task through Task, which the
 * evaluator can await; crossmap has only a task and is bound as a plain handler.
 * FlattenInputCount, FlatCompute and Task each test the mode word, so they must agree on the count
 * and order of its inputs.
 */
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"

#include <utility>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/words/list_toolkit.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

namespace {

TokenPtr FlatBool(bool on) { return types::NewToken(TokenType::BOOLEAN, on ? "TRUE" : "FALSE"); }

Result<TokenPtr> FlatCompute(LogoDriver& d, const std::string& mode,
                             const std::vector<TokenPtr>& in) {
  // Inputs are indexed without a check, so the caller must supply as many as FlattenInputCount
  // gives for the mode; FunctionExecute refuses shorter calls.
  const TokenPtr& a = in[0];
  // With one input b is just a again; the modes that read b all require at least two.
  const TokenPtr& b = in.size() > 1 ? in[1] : a;
  if (mode == "flatten") return flattenList(d, ListkitItems(a));
  if (mode == "unique") return deDupeList(d, ListkitItems(a));
  if (mode == "reverse") return tokenReverse(d, a);
  if (mode == "chaos") return chaosList(d, a);
  if (mode == "order") return orderList(d, a, false);
  if (mode == "index") return orderList(d, a, true);
  if (mode == "longest" || mode == "shortest")
    return IntToken(listShortLong(d, ListkitItems(a), mode));
  if (mode == "number") return numberOf(a);
  if (mode == "numbers") return filterNumbers(a, true);
  if (mode == "notnumbers") return filterNumbers(a, false);
  if (mode == "array") return arrayOfSize(a);
  // The thing sought comes first and the list second, the reverse of listContains's parameters.
  // For c in [a b c] contains gives 3 and containsp TRUE.
  if (mode == "contains") return IntToken(listContains(d, ListkitItems(b), a));
  if (mode == "containsp") return FlatBool(listContains(d, ListkitItems(b), a) > 0);
  if (mode == "instances") return IntToken(tokenInstances(d, b, a));
  // One search serves the whole family. If it finds 2 and 5, matches gives both, matchp gives TRUE
  // and any other match word gives 2; if it finds nothing, they give an empty list, FALSE and 0.
  if (mode.starts_with("match")) {
    const auto found = tokenMatchIndexes(d, b, a ? a->Content : std::string());
    if (mode == "matches") return ListOfInts(found);
    if (mode == "matchp") return FlatBool(!found.empty());
    return IntToken(found.empty() ? 0 : found.front());
  }
  if (mode == "remove") return tokenRemove(d, b, a);
  if (mode == "without") return tokenRemoveIndex(b, a);
  if (mode == "replace") {
    // Turns the 1-based position into a 0-based index, with -1 for everything below 1: 3 becomes
    // 2, and both 0 and -4 become -1. The test also keeps n - 1 from overflowing.
    const int64_t n = types::AsInteger(a);
    return tokenReplace(d, b, n < 1 ? -1 : n - 1, in[2]);
  }
  // filter gets the predicate first but tokenFilter wants the list first, hence the swap. iterate
  // already gets its list first.
  if (mode == "filter") return tokenFilter(d, b, a);
  if (mode == "map") return mapExprList(d, a, b);
  if (mode == "mapse") return mapExprListSentence(d, a, b);
  if (mode == "find") return findExprList(d, a, b);
  if (mode == "reduce") return reduceByFunc2OP(d, a, b);
  if (mode == "apply") return applyFunction(d, a, b);
  if (mode == "iterate") return listIterateExpr(d, a, b);
  // The constructor accepts any word, so an unknown mode is reported only when it is called.
  return Fail("unknown list mode " + mode);
}

// The message is taken by value so that the coroutine owns it; a reference to the caller's
// temporary could dangle by the time the body runs.
PrimTask FlatRefused(std::string message) { co_return Fail(std::move(message)); }

// A mode that runs Logo code, on its two inputs (swapped: the list first). The mode's own task
// is the primitive's, so that a recursion through it holds no frame of this function.
using FlatOp = PrimTask (*)(LogoDriver&, TokenPtr, TokenPtr);
// Op is a template argument, so each instance is an ordinary function whose address Task can
// return, with nothing captured.
template <FlatOp Op, bool Swapped>
PrimTask FlatTwoTask(LogoDriver& d, const std::string& name, const types::TokenList& in) {
  if (in.Size() < 2) return FlatRefused("Function " + name + " expects at least 2 parameter(s).");
  if constexpr (Swapped) {
    // The task takes its tokens by value, so it does not need `in` to outlive this call.
    return Op(d, in.Content[1], in.Content[0]);
  } else {
    return Op(d, in.Content[0], in.Content[1]);
  }
}

// The parameters are references, so the driver and the input list must stay alive until the task
// has used them.
PrimTask CrossmapTask(LogoDriver& d, const std::string&, const types::TokenList& in) {
  if (in.Size() < 1) co_return Fail("not enough inputs");
  std::vector<TokenPtr> lists;
  for (size_t i = 1; i < in.Content.size(); ++i) {
    const auto& t = in.Content[i];
    // All lists are checked before the template is evaluated, so a bad last input fails without
    // any Logo code having run.
    if (!t || t->Type != TokenType::LIST) co_return Fail("expect list");
    lists.push_back(t);
  }
  co_return co_await crossMapDataTask(d, in.Content[0], std::move(lists));
}

}  // namespace

int64_t FlattenInputCount(std::string_view mode) {
  if (mode == "replace") return 3;
  static constexpr std::string_view two[] = {"apply",  "find",    "map",       "reduce",
                                             "mapse",  "iterate", "contains",  "containsp",
                                             "filter", "remove",  "instances", "without"};
  if (mode.starts_with("match")) return 2;
  for (auto m : two) {
    if (mode == m) return 2;
  }
  return 1;
}

// Members are initialised in the order the class declares them: Mode first, then MinParams from
// Mode, then MaxParams from MinParams. Reordering the declarations would read members not yet set.
StandardFunctionFLATTEN::StandardFunctionFLATTEN(std::string mode)
    : Mode(std::move(mode)), MinParams(FlattenInputCount(Mode)), MaxParams(MinParams) {}

Status StandardFunctionFLATTEN::FunctionExecute(LogoDriver& driver, types::Turtle*,
                                                types::TokenListPtr inputs,
                                                const std::string& name) {
  // The inputs are this call's own: a nested call of the same object (map in map) replaces the
  // stack, so nothing is read back from it after the operation ran.
  std::vector<TokenPtr> in = inputs ? inputs->Content : std::vector<TokenPtr>{};
  Stack = inputs ? inputs : types::NewTokenList();
  const auto count = static_cast<int64_t>(in.size());
  // The permission lasts for one call. Clearing it before the checks means a refused call uses it
  // up too, and a nested call of the same object does not inherit it.
  const bool allowMore = std::exchange(AllowMoreParams, false);
  if (count < MinParams) {
    return Fail("Function " + name + " expects at least " + std::to_string(MinParams) +
                " parameter(s).");
  }
  if (count > MaxParams && !allowMore) {
    return Fail("Function " + name + " expects at most " + std::to_string(MaxParams) +
                " parameter(s).");
  }
  auto out = FlatCompute(driver, Mode, in);
  // A fresh list drops the inputs and anything a nested call left, so Stack holds just this
  // output, or nothing after an error.
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  Stack->Push(std::move(*out));
  return {};
}

// Null means that the mode has no task. The true flag on filter makes the same swap as
// FlatCompute.
PrimTaskFn StandardFunctionFLATTEN::Task() const {
  if (Mode == "filter") return &FlatTwoTask<&tokenFilterTask, true>;
  if (Mode == "map") return &FlatTwoTask<&mapExprListTask, false>;
  if (Mode == "mapse") return &FlatTwoTask<&mapExprListSentenceTask, false>;
  if (Mode == "find") return &FlatTwoTask<&findExprListTask, false>;
  if (Mode == "reduce") return &FlatTwoTask<&reduceByFunc2OPTask, false>;
  if (Mode == "apply") return &FlatTwoTask<&applyFunctionTask, false>;
  if (Mode == "iterate") return &FlatTwoTask<&listIterateExprTask, false>;
  return nullptr;
}

LegacyFunctionPtr NewStandardFunctionFLATTEN(std::string mode) {
  return std::make_shared<StandardFunctionFLATTEN>(std::move(mode));
}

void BindListToolkitPrimitives(PrimitiveBindings& b) {
  // Each row gets an object of its own, with the row's mode word copied into it.
  b.FunctionClass("StandardFunctionFLATTEN", [](PrimitiveBuild&, const PrimitiveRow& row) {
     return NewStandardFunctionFLATTEN(std::string(row.Mode));
   }).Plain("crossmap", SuspendingHandler{&CrossmapTask});
}

}  // namespace gq::logo
