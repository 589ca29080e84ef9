// The scope stack: creating, popping and querying the scopes a driver runs.

#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/types/logo_var_table.h"
#include "core/types/lower_case.h"
#include "core/types/token_blocks.h"

namespace gq::logo {
namespace {

using types::TokenType;

// The scope depth from which a procedure's whole-number inputs are held by value (see
// LogoScope::KeepWholes).
constexpr int64_t kWholesByValueDepth = 1024;

constexpr std::string_view kLoopPrefixes[] = {"__repeat", "__for", "__foreach", "__until",
                                              "__while"};

bool IsLoopName(const std::string& name) {
  for (auto prefix : kLoopPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

// A loop body with its ignore statement when it needs one; "stack exceeded" when the split that
// decides it was refused for depth.
Result<types::TokenListPtr> LoopBody(LogoDriver& d, const types::TokenListPtr& body) {
  const uint64_t refused = SplitRefusals();
  auto patched = d.PatchLoopList(body).first;
  if (SplitRefusals() != refused) return Fail(std::string(kStackExceeded));
  return patched;
}

// The turtle of a scope made while none is current.
const std::string kDefaultTurtle = "verire";

// Whether the token can stand for its own CopySharingList: it has none of the fields such a copy
// leaves out. Tokens are shared read-only (a change makes a new token, a changed list is copied
// first), so holding the same one cannot be told from holding a copy.
[[gnu::always_inline]] inline bool AsOwnCopy(const types::TokenPtr& t) {
  if (!t || t->NoExec || t->Order != 0) return false;
  const bool number = t->Type == TokenType::INTEGER || t->Type == TokenType::NUMBER ||
                      t->Type == TokenType::BOOLEAN;
  return number || !t->NumericCached;
}

// The name as variable tables store it (its leading ':' and then '"' dropped), when that takes
// no folding: only ASCII that is not upper case is left. Empty when it takes folding.
std::string_view StoredVarName(std::string_view name) {
  while (!name.empty() && name.front() == ':') name.remove_prefix(1);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u >= 'A' && u <= 'Z')) return {};
  }
  return name;
}

}  // namespace

const std::string& DefaultTurtle() { return kDefaultTurtle; }

namespace {

// The size of record that holds slots variables, and a new record of that size.
size_t ScopeSize(uint32_t slots) { return slots <= 2 ? slots : 3; }

// Records come from blocks of their own size: a deep recursion holds one at each level.
constexpr size_t kKeptRecords = 256;
template <class T>
LogoScopePtr NewRecord() {
  return std::allocate_shared<T>(types::internal::AlignedBlockAllocator<T, kKeptRecords>{});
}

[[gnu::noinline]] LogoScopePtr NewScopeRecord(size_t size) {
  switch (size) {
    case 0:
      return NewRecord<LogoScope>();
    case 1:
      return NewRecord<SlottedScope<1>>();
    case 2:
      return NewRecord<SlottedScope<2>>();
    default:
      return NewRecord<SlottedScope<LogoScope::kOwnVars>>();
  }
}

}  // namespace

[[gnu::always_inline]] inline LogoScopePtr LogoDriver::TakeScope(uint32_t slots) {
  const size_t size = ScopeSize(std::min(slots, LogoScope::kOwnVars));
  auto& spare = spares_.Scopes[size];
  while (!spare.empty()) {
    LogoScopePtr scope = std::move(spare.back());
    spare.pop_back();
    if (scope.use_count() == 1) {
      scope->Serial = ++scopeSerial_;
      return scope;
    }
  }
  auto scope = NewScopeRecord(size);
  scope->Serial = ++scopeSerial_;
  return scope;
}

Status LogoDriver::PushScope(const LogoScopePtr& scope) {
  if (auto pushed = Stack->Push(scope); !pushed) return pushed;
  S.Borrow(*Stack, Stack->Top());
  State = lsCall;
  return {};
}

// A record taken from the spares has every flag clear (see LogoScope::Reset), as a new one has.
[[gnu::always_inline]] inline LogoScopePtr LogoDriver::MakeScope(const types::LogoProcPtr& proc,
                                                                 int64_t count,
                                                                 const std::string& defaultTurtle,
                                                                 uint32_t slots) {
  auto scope = TakeScope(slots);
  if (scope->ProcRef != proc) scope->ProcRef = proc;  // a procedure's record keeps it (ClearScope)
  if (count != 1) [[unlikely]] {
    ScopeSide& counts = scope->Side();
    counts.StmtIterCount = count;
    counts.StmtIterMax = count;
  }
  // The caller's fields are read before any is written, so that the writes of the flags, which
  // share a byte, can be made as one.
  const LogoScope* from = S.get();
  const bool debug = from ? from->Debug : Debug;
  const bool step = from && from->StepExec;
  if (from && !from->Turtle.empty()) [[likely]] {
    scope->Turtle = from->Turtle;  // the same name, shared
  } else {
    const std::string& current = from ? from->Turtle.Text() : turtleId;
    scope->Turtle = current.empty() ? defaultTurtle : current;
  }
  scope->Debug = debug;
  scope->StepExec = step;
  return scope;
}

LogoScopePtr LogoDriver::NewLogoScope(const types::LogoProcPtr& proc, int64_t count,
                                      const std::string& defaultTurtle, uint32_t slots) {
  return MakeScope(proc, count, defaultTurtle, slots);
}

namespace {

// A procedure record as a new one is, but for its lock and the containers' storage.
void ClearProcRecord(types::LogoProc& p) {
  p.l.reset();
  p.Arguments.clear();
  p.TypedDef.clear();
  p.Lines.clear();
  p.LineOffs.clear();
  p.ContainsOutput = false;
  p.TailOutputs = false;
  p.Buried = false;
  p.SortOrder = 0;
  p.Labels.clear();
  p.Trace = false;
  p.Step = false;
  p.NewFlag = false;
  p.PreExisting = false;
  p.AllowSystem = false;
  p.ShownByDepth = false;
}

}  // namespace

// The last placeholder is made again in place when nothing else holds it or its record.
LogoScopePtr LogoDriver::NewDummyLogoScope() {
  LogoScopePtr& scope = dummyScope_;
  const bool reuse = scope && scope.use_count() == 1 && scope->ProcRef &&
                     scope->ProcRef.use_count() == 1 && !scope->ProcRef->HasCheckSum();
  if (reuse) {
    scope->ResetKeepingProc();
    types::LogoProc& proc = *scope->ProcRef;
    ClearProcRecord(proc);
    proc.RawDef.clear();
    proc.Turtle.clear();
    proc.PVars.reset();
  } else {
    auto proc = std::make_shared<types::LogoProc>();
    scope = std::make_shared<LogoScope>();
    scope->ProcRef = std::move(proc);
  }
  scope->ProcRef->Name = "__dummy";
  scope->Serial = ++scopeSerial_;
  scope->Turtle = GetTurtle();
  return scope;
}

template <class Setup>
Status LogoDriver::CreateBlockScope(std::string_view kind, int64_t depth,
                                    const types::TokenListPtr& body, const Setup& setup,
                                    bool copyStep) {
  // A list run again finds its record in place; else BlockFor splits it (or finds the split) and
  // makes the record.
  const types::LogoProcPtr* kept = nullptr;
  if (body && !body->Content.empty() && Open.PendingProcName.empty()) [[likely]]
    kept = StatementMemo::KeptBlockOf(*this, *body, kind, S ? S->Turtle.Text() : turtleId);
  if (!kept) [[unlikely]] {
    const uint64_t refused = SplitRefusals();
    kept = &BlockFor(kind, depth, body);
    if (SplitRefusals() != refused) return Fail(std::string(kStackExceeded));
  }
  const types::LogoProcPtr& proc = *kept;
  const bool allow = proc->AllowSystem || (S && S->AllowSystem);
  const double step = copyStep && S ? S->IterStep() : 1.0;
  auto scope = MakeScope(proc, 1, DefaultTurtle(), kBlockSlots);
  scope->AllowSystem = allow;
  scope->Virtual = true;
  if (step != 1.0) [[unlikely]]
    scope->Side().StmtIterStep = step;
  setup(*scope);
  if (auto pushed = Stack->Push(std::move(scope)); !pushed) return pushed;
  S.Borrow(*Stack, Stack->Top());
  State = lsCall;
  if (StepExecMode == stepContinueTillEnterScope) StepExecMode = stepPaused;
  return {};
}

Status LogoDriver::CreateCommandScope(const std::vector<std::string>& lines) {
  auto proc = CreateProc(*this, "__immediate." + std::to_string(StackSize()), {}, lines);
  if (!proc) return std::unexpected(proc.error());
  return PushCommandScope(*proc);
}

// The line's record is made again in place once nothing else holds the one the line before used.
Status LogoDriver::CreateCommandScope(const std::vector<std::string>& lines,
                                      std::vector<types::TokenListPtr> statements) {
  if (commandProc_ && commandProc_.use_count() == 1) {
    ClearProcRecord(*commandProc_);
  } else {
    commandProc_ = std::make_shared<types::LogoProc>();
  }
  FillProcFromGroup(*this, *commandProc_, ScopeName("immediate", StackSize()), lines,
                    std::move(statements));
  return PushCommandScope(commandProc_);
}

Status LogoDriver::PushCommandScope(const types::LogoProcPtr& proc) {
  auto scope = NewLogoScope(proc, 1, DefaultTurtle());
  scope->AllowSystem = proc->AllowSystem || (S && S->AllowSystem);
  if (S && S->IterStep() != 1.0) scope->Side().StmtIterStep = S->IterStep();
  scope->Virtual = true;
  if (auto pushed = PushScope(scope); !pushed) return pushed;
  if (StepExecMode == stepContinueTillEnterScope) StepExecMode = stepPaused;
  return {};
}

namespace {

// The setup of a block scope that needs none.
constexpr auto kNoSetup = [](LogoScope&) {};

}  // namespace

Status LogoDriver::CreateCustomScope(std::string_view kind, const types::TokenListPtr& body) {
  return CreateBlockScope(kind, StackSize(), body, kNoSetup, true);
}

Status LogoDriver::CreateWhenScope(const types::TokenListPtr& body) {
  return CreateBlockScope("when", StackSize(), body, kNoSetup, true);
}

Status LogoDriver::CreateErrorScope(const types::TokenListPtr& body) {
  return CreateBlockScope("onerror", StackSize(), body, kNoSetup, true);
}

Status LogoDriver::CreateCoroutineScope(const types::TokenListPtr& body, const std::string& id) {
  return CreateBlockScope("coroutine." + id, StackSize(), body, kNoSetup, true);
}

Status LogoDriver::CreateWhileBlockScope(const types::TokenListPtr& condition,
                                         const types::TokenListPtr& body) {
  const int64_t depth = StackSize();
  auto patched = LoopBody(*this, body);
  if (!patched) return std::unexpected(patched.error());
  return CreateBlockScope(
      "while", depth, *patched, [&](LogoScope& s) { s.LoopState().StmtIterExpr = condition; },
      true);
}

Status LogoDriver::CreateRepeatBlockScope(int64_t count, const types::TokenListPtr& body) {
  const int64_t depth = StackSize();
  auto patched = LoopBody(*this, body);
  if (!patched) return std::unexpected(patched.error());
  const int64_t passes = count == 0 ? 1 : count;
  return CreateBlockScope(
      "repeat", depth, *patched,
      [&](LogoScope& s) {
        ScopeSide& counts = s.Side();
        counts.StmtIterCount = passes;
        counts.StmtIterMax = passes;
        s.RepeatScope = true;
      },
      true);
}

Status LogoDriver::CreateForBlockScope(const std::string& var, const decimal::Decimal& target,
                                       const decimal::Decimal& step,
                                       const types::TokenListPtr& body) {
  const int64_t depth = StackSize();
  auto patched = LoopBody(*this, body);
  if (!patched) return std::unexpected(patched.error());
  return CreateBlockScope(
      "for", depth, *patched,
      [&](LogoScope& s) {
        auto& loop = s.LoopState();
        loop.StmtIterTarget = std::make_shared<decimal::Decimal>(target);
        loop.StmtIterDir =
            std::make_shared<decimal::Decimal>(step.IsZero() ? decimal::Decimal(1) : step);
        loop.StmtIterVar = std::make_shared<std::string>(var);
      },
      true);
}

Status LogoDriver::CreateForEachBlockScope(const std::string& var, const types::TokenListPtr& items,
                                           const types::TokenListPtr& body) {
  const int64_t depth = StackSize();
  auto patched = LoopBody(*this, body);
  if (!patched) return std::unexpected(patched.error());
  return CreateBlockScope(
      "foreach", depth, *patched,
      [&](LogoScope& s) {
        auto& loop = s.LoopState();
        loop.StmtIterList = items;
        loop.StmtIterVar = std::make_shared<std::string>(var);
      },
      false);
}

namespace {

// Whether a loop body's first word, resolved, makes a scope of its own, so that the loop's pass
// needs an ignore statement after it. An ASCII name is compared folded in place.
bool MakesScope(const types::Token* first) {
  if (!first) return false;
  if (first->Type == TokenType::DYNAMICKEYWORD || first->Type == TokenType::DYNAMICFUNCTION)
    return true;
  if (first->Type != TokenType::FUNCTION) return false;
  const std::string& text = first->Content;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return ScopeCreators.contains(types::LowerCase(text));
  }
  for (const std::string& word : ScopeCreators) {
    if (word.size() != text.size()) continue;
    size_t i = 0;
    while (i < text.size() &&
           word[i] == ((text[i] >= 'A' && text[i] <= 'Z') ? text[i] + 32 : text[i]))
      ++i;
    if (i == text.size()) return true;
  }
  return false;
}

// Whether a loop body split as given is one statement whose first word makes a scope.
bool LoopBodyMakesScope(LogoDriver& d, const LogoDriver::BlockStatements& split) {
  const auto& statements = split.Line->Statements;
  if (statements.size() != 1 || types::Size(statements.front()) == 0) return false;
  // The word as ResolveType gives it, read from the resolve cache in place when it is there.
  const types::TokenPtr& word = statements.front()->Content.front();
  const types::Token* first = word.get();
  types::TokenPtr resolved;
  if (word && word->Type == TokenType::IDENTIFIER) {
    if (auto hit = d.resolveCache.find(word->Content); hit != d.resolveCache.end()) {
      first = hit->second.get();
    } else {
      resolved = d.ResolveType(word);
      first = resolved.get();
    }
  }
  return MakesScope(first);
}

}  // namespace

std::pair<types::TokenListPtr, bool> LogoDriver::PatchLoopList(const types::TokenListPtr& body) {
  // A body run before keeps its statements on its memo, as its block records were made from them
  // (see BlockFor): any count but one, or one whose first word makes no scope, is decided without
  // collecting the body again. Words that stand for several are split before the list is, so
  // that its statements are then not the ones collected from the list as it stands.
  if (types::Size(body) != 0 && Open.PendingProcName.empty()) {
    StatementMemo* memo = StatementMemo::For(*this, *body);
    if (memo && !memo->HasPieces(*body)) {
      StatementMemo::Split& kept = memo->Splits();
      if (kept.Holds(*this, S ? S->Turtle.Text() : turtleId)) {
        // What the first word tells is kept with the split: it holds for as long as the split.
        if (kept.LoopMakesScope < 0)
          kept.LoopMakesScope = LoopBodyMakesScope(*this, kept.Statements) ? 1 : 0;
        if (kept.LoopMakesScope == 0) return {body, false};
      }
    }
  }
  auto collected = services.Collector->StreamCollectRight(*this, body, 0, -1);
  if (collected.Err || collected.Statements.size() != 1) return {body, false};
  const auto& stmt = collected.Statements.front();
  if (types::Size(stmt) == 0) return {body, false};
  if (!MakesScope(ResolveType(stmt->Content.front()).get())) return {body, false};
  auto patched = types::Copy(body);
  patched->Push(types::NewToken(TokenType::IDENTIFIER, "ignore"));
  patched->Push(Float64Token(0));
  return {patched, true};
}

bool LogoDriver::ShouldReturnValue(const types::TokenListPtr& list) {
  if (types::Size(list) == 0) return false;
  auto first = ResolveType(list->Content.front());
  if (!first) return false;
  switch (first->Type) {
    case TokenType::INTEGER:
    case TokenType::NUMBER:
    case TokenType::BOOLEAN:
    case TokenType::VARIABLE:
    case TokenType::EXPRESSIONLIST:
      return true;
    case TokenType::FUNCTION:
      return first->ResolvedF && first->ResolvedF->Output;
    case TokenType::DYNAMICKEYWORD:
    case TokenType::DYNAMICFUNCTION:
      return first->ResolvedP() && first->ResolvedP()->ContainsOutput;
    default:
      return false;
  }
}

namespace {

// The error of a call given too few or too many inputs, built out of line.
[[gnu::noinline, gnu::cold]] Status BindMiscount(const types::LogoProc& proc, size_t given,
                                                 const types::TokenList* args) {
  const size_t wanted = proc.Arguments.size();
  if (given < wanted)
    return Fail(fmt::format("not enough inputs to {}, expect {}", proc.Name, wanted));
  return Fail(fmt::format("you don't say what to do with {}", DisplayForm(args->Content[wanted])));
}

}  // namespace

// A procedure's scope, pushed with its inputs bound: input(i) is the i-th in call order, of the
// given ones; args, where the inputs came in a list, names one too many in the error.
template <class Input>
Status LogoDriver::BindProcScope(const types::LogoProcPtr& proc, size_t given,
                                 const types::TokenList* args, const Input& input) {
  // A call from the last statement of the same procedure, which outputs nothing, takes the
  // caller's place; the scope search comes last, after the cheap tests.
  // A call that is all the input of the caller's output (see OutputTailOk) takes its place too.
  const bool outputTail = std::exchange(outputTail_, false);
  bool tail = false;
  bool counted = false;
  if (S && S->ProcRef == proc && !proc->ContainsOutput && !proc->Lines.empty()) {
    const int64_t lastLine = static_cast<int64_t>(proc->Lines.size()) - 1;
    const auto& line = proc->Lines.back();
    const int64_t lastStmt = line ? static_cast<int64_t>(line->Statements.size()) - 1 : -1;
    // The top, when not virtual, is the nearest procedure scope.
    tail = S->ProcLine == lastLine && S->ProcStmt == lastStmt &&
           ((!S->Virtual && Stack->Top() == S) || GetProcScope() == S);
  } else if (outputTail && OutputTailOk(proc)) {
    tail = true;
    counted = true;
  }
  const size_t wanted = proc->Arguments.size();
  // The record holds the inputs in its slots, one for each (more than LogoScope::kOwnVars go to a
  // table).
  const auto slots = static_cast<uint32_t>(wanted <= LogoScope::kOwnVars ? wanted : 0);
  // Each input is its token, shared with the caller (a deep copy per call made list recursion
  // quadratic); a token the input list alone holds moves over, and so does every one on a value
  // stack (no args), which drops them next. Only a token with fields that a copy leaves out is
  // copied (see CopySharingList). A later make of the input stores a new token in the callee's
  // own slot, so the caller's value stays.
  const auto bind = [&](LogoScope & scope, const InputKeys& keys) __attribute__((always_inline))
                        ->Status {
    for (size_t i = 0; i < wanted; ++i) {
      types::TokenPtr& from = input(i);
      types::TokenPtr value = !AsOwnCopy(from)                 ? types::CopySharingList(from)
                              : !args || from.use_count() == 1 ? std::move(from)
                                                               : from;
      const std::optional<types::VarKey>& key = keys.Keys[i];
      const auto set =
          key ? scope.SetVar(
                    *key, std::move(value), [this] { return TakeVarTable(); }, &wholeSpare_)
              : scope.VarsMade()->Set(proc->Arguments[i], std::move(value));
      if (!set) return set;
    }
    return {};
  };
  if (tail && given == wanted) {
    if (const InputKeys* keys = RenewableInPlace(*proc, slots, input)) {
      // The callers taken the place of still count against the stack's bound.
      const int64_t depth = counted ? S->TailDepth() + 1 : 0;
      if (counted && StackSize() + depth >= kMaxScopes) return Fail(std::string(kStackExceeded));
      RenewScope(*S, *proc, depth);
      (void)bind(*S, *keys);  // RenewableInPlace: every input fits a slot
      if (!S->TableIfAny()) S->InputsOnly = true;
      Stack->RenewTop();
      return ProcScopeEntered(*proc);
    }
  }
  auto scope = MakeScope(proc, 1, DefaultTurtle(), slots);
  scope->AllowSystem = proc->AllowSystem;
  scope->KeepWholes(StackSize() >= kWholesByValueDepth);
  if (wanted > 0) {
    if (given != wanted) [[unlikely]]
      return BindMiscount(*proc, given, args);
    // Up to LogoScope::kOwnVars inputs are held in the scope itself; more go to a spare table.
    if (wanted > LogoScope::kOwnVars && !scope->TableIfAny()) scope->SetVars(TakeVarTable());
    if (auto set = bind(*scope, InputKeysOf(*proc)); !set) return set;
  }
  if (!scope->TableIfAny()) scope->InputsOnly = true;
  // The stack's entry holds the scope; S borrows it.
  LogoScopePtr replaced;
  LogoStack& stack = *Stack;
  if (tail) {
    // The callers taken the place of still count against the stack's bound.
    if (counted) {
      scope->Side().TailDepth = S->TailDepth() + 1;
      if (StackSize() + scope->TailDepth() >= kMaxScopes) return Fail(std::string(kStackExceeded));
    }
    replaced = stack.ReplaceTop(std::move(scope));
  } else if (auto pushed = stack.Push(std::move(scope)); !pushed) {
    return pushed;
  }
  S.Borrow(stack, stack.Top());
  if (replaced) SpareScope(std::move(replaced));
  return ProcScopeEntered(*proc);
}

[[gnu::always_inline]] inline Status LogoDriver::ProcScopeEntered(const types::LogoProc& proc) {
  State = lsCall;
  if (proc.Step) {
    S->StepExec = true;
    StepExecMode = stepPaused;
  }
  if (StepExecMode == stepContinueTillEnterProc) StepExecMode = stepPaused;
  return {};
}

// The current scope may be made the call's in its own record when only the stack holds it, the
// record has the slots a new one would, and binding the inputs cannot fail: each has a name held
// in a slot and is no redirection. The input keys then; else null.
template <class Input>
[[gnu::always_inline]] inline const LogoDriver::InputKeys* LogoDriver::RenewableInPlace(
    const types::LogoProc& proc, uint32_t slots, const Input& input) {
  const LogoScopePtr& top = Stack->Top();
  if (top.get() != S.get() || top.use_count() != 1 ||
      ScopeSize(S->Slots()) != ScopeSize(std::min(slots, LogoScope::kOwnVars)) ||
      slots != proc.Arguments.size())
    return nullptr;
  const InputKeys& keys = InputKeysOf(proc);
  for (size_t i = 0; i < slots; ++i) {
    const std::optional<types::VarKey>& key = keys.Keys[i];
    const types::TokenPtr& value = input(i);
    if (!key || key->View().size() > types::VarKey::kShort ||
        (value && value->Type == TokenType::VARPOINTER))
      return nullptr;
  }
  return &keys;
}

// The scope made a new one for its own procedure, as MakeScope makes one from it: a new serial,
// its turtle (the default when it has none) and its debug and step flags kept, all else reset.
[[gnu::always_inline]] inline void LogoDriver::RenewScope(LogoScope& scope,
                                                          const types::LogoProc& proc,
                                                          int64_t tailDepth) {
  const bool debug = scope.Debug;
  const bool step = scope.StepExec;
  types::LogoVarTablePtr vars = scope.TakeTable();
  scope.ResetKeepingProc();
  if (vars) SpareVarTable(std::move(vars));
  scope.Serial = ++scopeSerial_;
  if (scope.Turtle.empty()) [[unlikely]]
    scope.Turtle = DefaultTurtle();
  scope.Debug = debug;
  scope.StepExec = step;
  scope.AllowSystem = proc.AllowSystem;
  scope.KeepWholes(StackSize() >= kWholesByValueDepth);
  if (tailDepth != 0) scope.Side().TailDepth = tailDepth;
}

Status LogoDriver::CreateProcScope(const types::LogoProcPtr& proc,
                                   const types::TokenListPtr& args) {
  const size_t given = static_cast<size_t>(types::Size(args));
  return BindProcScope(proc, given, args.get(),
                       [&](size_t i) -> types::TokenPtr& { return args->Content.MutableAt(i); });
}

Status LogoDriver::CreateProcScopeOnStack(const types::LogoProcPtr& proc, types::TokenList& vstack,
                                          size_t wanted) {
  // The first input is the top of the stack; the caller drops the inputs afterwards.
  types::TokenPtr* const end =
      wanted != 0 ? vstack.Content.MutableData() + vstack.Content.size() : nullptr;
  return BindProcScope(proc, wanted, nullptr, [end](size_t i) -> types::TokenPtr& {
    return end[-1 - static_cast<std::ptrdiff_t>(i)];
  });
}

// The caller's place may be taken when nothing could tell: it is this procedure's own scope,
// neither traced, stepped nor watched, every way out of the body gives a value (so the caller's
// output always gets one), no catch is armed in it, and its variables are only its inputs, which
// the call binds again, and the scope's own internal ones (named "__...", never looked up through
// callers).
// Inline in BindProcScope, its one caller: the call costs more than the common case.
[[gnu::always_inline]] inline const LogoDriver::InputKeys& LogoDriver::InputKeysOf(
    const types::LogoProc& proc) {
  // The set found in its recent slot is the call's; the search and the making are out of line,
  // so that the common case saves and restores no registers for them.
  // As InputKeys::Fits, with the names compared inline.
  const auto fits = [&proc](const InputKeys& keys) __attribute__((always_inline)) {
    const size_t n = proc.Arguments.size();
    if (keys.Proc != &proc || keys.Names.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!SameText(keys.Names[i], proc.Arguments[i])) return false;
    }
    return true;
  };
  if (inputKeys_) [[likely]] {
    InputKeys** pair = &inputKeys_->Recent[InputKeysTable::RecentSlot(&proc)];
    if (pair[0] && fits(*pair[0])) [[likely]]
      return *pair[0];
    if (pair[1] && fits(*pair[1])) {
      std::swap(pair[0], pair[1]);
      return *pair[0];
    }
  }
  return [&]() __attribute__((noinline))->const InputKeys& {
    if (!inputKeys_) inputKeys_ = std::make_unique<InputKeysTable>();
    InputKeysTable& table = *inputKeys_;
    // The set found goes first in its pair; the one used less lately gives way.
    InputKeys** pair = &table.Recent[InputKeysTable::RecentSlot(&proc)];
    const auto remember = [pair](InputKeys& keys) -> InputKeys& {
      if (pair[0] != &keys) {
        pair[1] = pair[0];
        pair[0] = &keys;
      }
      return keys;
    };
    auto& sets = table.Sets;
    if (auto it = sets.find(&proc); it != sets.end() && it->second.Fits(proc)) {
      return remember(it->second);
    }
    // The sets of records gone stay until the table is full: a set is checked before it is used.
    if (sets.size() >= kInputKeys && !sets.contains(&proc)) {
      sets.clear();
      table.Recent.fill(nullptr);
    }
    InputKeys& keys = remember(sets[&proc]);
    // Made again: the keys refer to the stored texts, which do not move once the set is made.
    const size_t n = proc.Arguments.size();
    keys.Proc = nullptr;
    keys.Keys.reset();
    keys.Names = proc.Arguments;
    keys.Stored.clear();
    keys.Stored.reserve(n);
    keys.Keys = std::make_unique<std::optional<types::VarKey>[]>(n);
    for (size_t i = 0; i < n; ++i) {
      keys.Stored.emplace_back(StoredVarName(keys.Names[i]));
      if (!keys.Stored.back().empty())
        keys.Keys[i].emplace(keys.Stored.back(), types::VarKey::Stored{});
    }
    keys.Proc = &proc;
    return keys;
  }
  ();
}

bool LogoDriver::OutputTailOk(const types::LogoProcPtr& proc) {
  if (!S || S->ProcRef != proc || !proc->TailOutputs || proc->Trace || proc->Step) return false;
  if (StepExecMode != stepDisabled && StepExecMode != stepContinue) return false;
  const LogoScope& s = *S;
  if (s.Virtual || s.Debug || s.Break || s.StepExec || s.HasTrigger() ||
      (s.LoopStateIfAny() && !s.LoopStateIfAny()->Catch.empty()) || CatchHeldOn(s))
    return false;
  // The top, not virtual, is the nearest procedure scope.
  if (Stack->Top().get() != &s && GetProcScope().get() != &s) return false;
  // Known without a look at the names while the scope holds only what its call bound.
  if (s.InputsOnly) return true;
  // The inputs' stored names come from the call's own set, made once for the procedure.
  const InputKeys& keys = InputKeysOf(*proc);
  const size_t n = keys.Names.size();
  return s.OnlyVarNames([&](std::string_view name) {
    if (name.starts_with("__")) return true;
    for (size_t i = 0; i < n; ++i) {
      if (keys.Names[i] == name || (keys.Stored[i] == name && !name.empty())) return true;
    }
    return false;
  });
}

namespace {

[[gnu::noinline, gnu::cold]] void TraceStopped(LogoDriver& d, const types::LogoProc& proc) {
  const std::string text =
      std::string(static_cast<size_t>(d.CallDepth()), ' ') + "stopped " + proc.Name + "\r\n";
  d.PutStr(text);
}

// What leaving a scope does besides popping it: the stepping modes that stop there, and the
// trace line of a traced procedure.
[[gnu::always_inline]] inline void ScopeLeft(LogoDriver& d, const LogoScope& popped) {
  if (d.StepExecMode == stepContinueTillExitScope) d.StepExecMode = stepPaused;
  if (d.StepExecMode == stepContinueTillExitProc && !popped.Virtual) d.StepExecMode = stepPaused;
  if (!popped.Virtual && popped.ProcRef && popped.ProcRef->Trace) TraceStopped(d, *popped.ProcRef);
}

}  // namespace

Result<LogoScopePtr> LogoDriver::DestroyScope() {
  // S borrows the entry that becomes the top before the top goes.
  LogoStack& stack = *Stack;
  S.Borrow(stack, stack.FromTop(1));
  auto popped = stack.Pop();
  if (!S) S = NewDummyLogoScope();
  if (!popped) return Fail("EOF");
  ScopeLeft(*this, *popped);
  return popped;
}

bool LogoDriver::DropScope(types::TokenPtr* returned) {
  LogoStack& stack = *Stack;
  S.Borrow(stack, stack.FromTop(1));
  LogoScopePtr popped = stack.Pop();
  if (!S) S = NewDummyLogoScope();
  if (!popped) return false;
  ScopeLeft(*this, *popped);
  // A record nothing else holds is cleared next: its value moves out instead of being shared
  // (swapped: what the slot held goes with the record's reset, just after).
  if (returned) {
    if (popped.use_count() == 1) {
      returned->swap(popped->ReturnValue);
    } else {
      *returned = popped->ReturnValue;
    }
  }
  SpareScope(std::move(popped));
  return true;
}

// Inline in the drop of every scope, as is SpareScope: both are used only here.
// A procedure's record keeps its procedure while another holds it too (the store): the next call,
// most often of the same one, then sets it without a count taken and given back. A block's record
// lets go of its list's, and no record keeps a procedure nothing else holds.
[[gnu::always_inline]] inline void LogoDriver::ClearScope(LogoScope& scope) {
  types::LogoVarTablePtr vars = scope.TakeTable();
  if (scope.Virtual || scope.ProcRef.use_count() == 1) scope.ProcRef.reset();
  scope.ResetKeepingProc();
  if (vars) SpareVarTable(std::move(vars));
}

[[gnu::always_inline]] inline void LogoDriver::SpareScope(LogoScopePtr scope) {
  if (!scope) return;
  if (scope.use_count() == 1) {
    auto& spare = spares_.Scopes[ScopeSize(scope->Slots())];
    if (spare.size() >= kSpareScopes) return;
    ClearScope(*scope);
    spare.push_back(std::move(scope));
  } else if (spares_.Pending.size() < kSpareScopes) {
    spares_.Pending.push_back(std::move(scope));
  }
}

void LogoDriver::SettleSpares() {
  for (auto& scope : spares_.Pending) {
    if (scope.use_count() == 1) SpareScope(std::move(scope));
  }
  spares_.Pending.clear();
}

types::LogoVarTablePtr LogoDriver::TakeVarTable() {
  auto& spare = spares_.Tables;
  if (!spare.empty() && spares_.Thread == std::this_thread::get_id()) {
    auto table = std::move(spare.back());
    spare.pop_back();
    return table;
  }
  return types::NewLogoVarTable();
}

void LogoDriver::SpareVarTable(types::LogoVarTablePtr table) {
  if (table.use_count() != 1) return;
  // A table is only owner-free on the thread that used it; another thread's tables are let go.
  if (const auto me = std::this_thread::get_id(); spares_.Thread != me) {
    spares_.Tables.clear();
    spares_.Thread = me;
  }
  if (spares_.Tables.size() >= kSpareScopes || !table->Reuse()) return;
  spares_.Tables.push_back(std::move(table));
}

const LogoScopePtr& LogoDriver::GetProcScope() const { return Stack->NearestProc(); }

LogoScopePtr LogoDriver::GetTriggerScope() const {
  const int64_t n = Stack->Size();
  if (n == 0) return nullptr;
  for (int64_t i = n - 1; i >= 1; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    if (!s->Virtual && s->Trigger()) return s;
  }
  return Stack->Bottom();
}

std::pair<LogoScopePtr, bool> LogoDriver::GetLoopScope() const {
  for (int64_t i = Stack->Size() - 1; i >= 1; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    if (IsLoopName(s->ProcName())) return {s, true};
  }
  return {S, false};
}

int64_t LogoDriver::IterCountN(int64_t n) const {
  // Most often a repeat's own body or a block in it asks: the walk reads the top's chunk in place.
  const LogoStack& stack = *Stack;
  for (int64_t k = 0, size = stack.Size(); k < size; ++k) {
    const LogoScope& s = *stack.FromTop(k);
    if (!s.RepeatScope) continue;
    if (n-- == 0) return s.IterMax() - s.IterCount();
  }
  return -1;
}

int64_t LogoDriver::IterTotalN(int64_t n) const {
  for (int64_t k = 0, size = Stack->Size(); k < size; ++k) {
    const LogoScopePtr& s = Stack->FromTop(k);
    if (!s->RepeatScope) continue;
    if (n-- == 0) return s->IterMax();
  }
  return -1;
}

int64_t LogoDriver::LoopCount() const {
  if (S && S->RepeatScope) return IterCountN(0) + 1;
  auto [scope, found] = GetLoopScope();
  if (!found) return 0;
  // A repeat counts its passes down, not in LoopCounter, also when a block or procedure it runs
  // is current.
  return scope->RepeatScope ? scope->IterMax() - scope->IterCount() + 1 : scope->LoopRounds() + 1;
}

int64_t LogoDriver::LoopCountN(int64_t n) const {
  for (int64_t i = Stack->Size() - 1; i >= 0; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    if (!IsLoopName(s->ProcName())) continue;
    if (n-- == 0) return s->RepeatScope ? s->IterMax() - s->IterCount() : s->LoopRounds();
  }
  return 0;
}

LogoDriver::LineOfProc LogoDriver::GetCurrentLineOfProc() const {
  const int64_t n = Stack->Size();
  if (n == 0) return {GetTurtle(), "", 0};
  // The line is that of the procedure's own statement under its cursor: the blocks above it run
  // lists whose words may come from anywhere (another procedure, a variable, a typed line), so
  // where their words were written says nothing about this procedure's lines.
  int64_t i = n - 1;
  const LogoScope* s = Stack->Get(i).get();
  while (s->Virtual && i > 0) s = Stack->Get(--i).get();
  if (s->ProcRef && s->ProcLine >= 0 &&
      s->ProcLine < static_cast<int64_t>(s->ProcRef->LineOffs.size())) {
    return {s->ProcRef->Turtle, s->ProcRef->Name,
            s->ProcRef->LineOffs[static_cast<size_t>(s->ProcLine)]};
  }
  return {GetTurtle(), "", 0};
}

std::vector<std::string> LogoDriver::StackTrace() const {
  std::vector<std::string> out;
  for (int64_t i = Stack->Size() - 1; i >= 0; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    out.push_back(fmt::format("{} (line {}, stmt {}): {}", ShownProcName(*s, i), s->ProcLine + 1,
                              s->ProcStmt + 1, DisplayForm(s->CurrentStatement())));
    if (s->TailDepth() > 0) out.back() += fmt::format(" (in place of {} callers)", s->TailDepth());
  }
  return out;
}

int64_t LogoDriver::CallDepth() const {
  int64_t depth = Stack->Size();
  for (int64_t i = 0; i < Stack->Size(); ++i) depth += Stack->Get(i)->TailDepth();
  return depth;
}

LogoScopePtr LogoDriver::GetProcOrOutputScope() const {
  const int64_t n = Stack->Size();
  if (n == 0) return nullptr;
  for (int64_t i = n - 1; i >= 1; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    if (!s->Virtual || (s->ProcRef && s->ProcRef->ContainsOutput)) return s;
  }
  return Stack->Bottom();
}

std::optional<std::pair<LogoScopePtr, types::LabelPos>> LogoDriver::GetScopeForLabel(
    const std::string& label) const {
  const std::string key = types::LowerCase(label);
  for (int64_t i = Stack->Size() - 1; i >= 0; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    if (!s->ProcRef) continue;
    if (auto it = s->ProcRef->Labels.find(key); it != s->ProcRef->Labels.end()) {
      return std::make_pair(s, it->second);
    }
  }
  return std::nullopt;
}

int64_t LogoDriver::IterCount() const {
  const int64_t n = IterCountN(0);
  return n < 0 ? 0 : n;
}

int64_t LogoDriver::IterTotal() const {
  const int64_t n = IterTotalN(0);
  return n < 0 ? 0 : n;
}

void LogoDriver::Reset() {
  State = lsStopped;
  Stack->Empty();
  // A few cleared records and tables stay for the next line's scopes; the rest are let go, and
  // so are the records others still held.
  for (auto& spare : spares_.Scopes) {
    if (spare.size() > kLineSpares) spare.resize(kLineSpares);
    for (auto& scope : spare) scope->ProcRef.reset();
  }
  spares_.Pending.clear();
  if (spares_.Tables.size() > kLineSpares) spares_.Tables.resize(kLineSpares);
  if (spares_.Args.size() > kLineSpares) spares_.Args.resize(kLineSpares);
  LastReturn.reset();
  HaltImmediate = false;
}

}  // namespace gq::logo
