// Procedure calls, returns and loop iteration: running a procedure to completion, leaving it with
// or without a value, leaving the innermost loop, the three iteration steps the run loop takes at
// the end of a loop pass, and the catch block.

#include <cmath>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {

using types::TokenList;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;

namespace {

constexpr int64_t kPastTheEnd = run_detail::kPastTheEnd;

std::string ProcsTraceLine(LogoDriver& d, const types::LogoProc& p, const TokenListPtr& args) {
  std::string line(static_cast<size_t>(d.CallDepth()), ' ');
  line += "(" + p.Name;
  for (const auto& a : args ? args->Content : std::vector<TokenPtr>{}) {
    line += " " + d.services.Host->DumpObjectStruct(d, a, false);
  }
  return line + ")\r\n";
}

[[gnu::noinline, gnu::cold]] void ProcsTrace(LogoDriver& d, const types::LogoProc& p,
                                             const TokenListPtr& args, bool toScreen) {
  // The line shows after what was drawn or printed before the call.
  types::EndRenderWait();
  d.EndHeldText();
  const std::string line = ProcsTraceLine(d, p, args);
  if (!toScreen) {
    d.PutStr(line);
    return;
  }
  if (d.ent) d.ent->PutStr(line);
  d.services.Host->TsOut(d, line);
}

// The trace line of a call whose inputs are the top ones of values, the first on top.
[[gnu::noinline, gnu::cold]] void ProcsTraceOnStack(LogoDriver& d, const types::LogoProc& p,
                                                    const types::TokenVector& values,
                                                    size_t wanted) {
  const TokenListPtr args = types::NewTokenList();
  for (size_t i = 0; i < wanted; ++i) args->Push(values[values.size() - 1 - i]);
  ProcsTrace(d, p, args, true);
}

[[gnu::noinline, gnu::cold]] Result<TokenPtr> ProcsHalted() { return std::unexpected(ErrHalt); }

void ProcsAbandoned(Result<TokenPtr>& r) { run_detail::Abandoned(r); }

[[gnu::noinline, gnu::cold]] Result<TokenPtr> ProcsPushFailed(Status& pushed) {
  return std::unexpected(std::move(pushed.error()));
}

[[gnu::noinline, gnu::cold]] Result<TokenPtr> ProcsTooDeep() {
  return Fail(std::string(kStackExceeded));
}

// The exact value of a for variable: a number's decimal, or the value its text reads as.
Result<decimal::Decimal> ForLoopValue(const TokenPtr& t) {
  if (t->Type == TokenType::NUMBER || t->Type == TokenType::INTEGER) return t->AsDecimal();
  if (auto parsed = decimal::Decimal::Parse(t->Content)) return *parsed;
  return decimal::Decimal::FromDouble(t->AsExtended());
}

// The value one pass on: the value moved by the step times the scope's step factor.
Result<decimal::Decimal> ForLoopNext(const decimal::Decimal& v, const decimal::Decimal& step,
                                     double factor) {
  if (factor == 1.0) return v.Add(step);
  auto scale = decimal::Decimal::FromDouble(std::fabs(factor));
  if (!scale) return std::unexpected(scale.error());
  auto by = step.Mul(*scale);
  if (!by) return std::unexpected(by.error());
  return v.Add(*by);
}

void ProcsPastTheEnd(LogoScope& s, const TokenPtr& r) {
  s.ReturnValue = r;
  s.ProcLine = kPastTheEnd;
  s.ProcStmt = kPastTheEnd;
  s.EndPasses();
}

}  // namespace

namespace run_detail {

// Every level of a recursion that takes its caller's place makes one: the text is short enough to
// live inside the string, so that making and dropping it allocates nothing.
const gq::Error& AbandonedError() {
  static const gq::Error kAbandoned{"abandoned"};
  return kAbandoned;
}

[[gnu::noinline, gnu::cold]] void Abandoned(Result<TokenPtr>& result) {
  // Made in place: the value held goes, and the error is copied once, straight into the result.
  std::destroy_at(&result);
  std::construct_at(&result, std::unexpect, AbandonedError());
}

}  // namespace run_detail

EvalTask<Result<TokenPtr>> LogoDriver::RunNestedTask(int64_t target, LogoScopePtr caller) {
  Result<TokenPtr> r;
  (void)co_await RunTillTask(target, r);
  if (!r) co_return std::move(r);
  // A run that ends normally may have advanced the caller's cursor already (the scope under a
  // finished one is advanced in the same cycle); only leaving it, breaking it or sending it past
  // its end takes the statement away.
  const bool callerGone = StackSize() < target || S != caller ||
                          (caller && (caller->Break || caller->ProcLine == kPastTheEnd));
  if (callerGone && !HaltImmediate.load()) {
    unwinding_ = true;
    ProcsAbandoned(r);
  }
  co_return std::move(r);
}

namespace {

// A primitive's nested run taken to its end at once, in a loop of its own on the native stack;
// such runs are bounded.
Result<TokenPtr> ProcsRunBounded(EvalTask<Result<TokenPtr>> task) {
  RunDepthGuard depth;
  if (!depth.Ok()) return std::unexpected(depth.Check().error());
  return RunEvalTask(std::move(task));
}

}  // namespace

Result<TokenPtr> LogoDriver::ExecProc(const types::LogoProcPtr& p, const TokenListPtr& args) {
  return ExecProcSparing(p, args, nullptr);
}

[[gnu::noinline]] void LogoDriver::SpareArgs(TokenListPtr& held) {
  TokenListPtr args = std::move(held);
  if (args.use_count() == 1 && args->Content.capacity() <= 64 &&
      spares_.Args.size() < kSpareScopes) {
    args->Content.clear();
    args->Open = true;
    args->LineOffset = 0;
    spares_.Args.push_back(std::move(args));
  }
}

[[gnu::noinline]] bool LogoDriver::ProcEnter(const types::LogoProcPtr& p, const TokenListPtr& args,
                                             TokenListPtr* spare, int64_t target,
                                             Result<TokenPtr>& result) {
  if (p->Trace) ProcsTrace(*this, *p, args, true);
  auto pushed = CreateProcScope(p, args);
  // The inputs are the scope's now: the list goes back before the body runs, so that a recursion
  // reuses one list instead of holding one per level.
  if (spare) SpareArgs(*spare);
  return ProcEntered(pushed, target, result);
}

bool LogoDriver::ProcEntered(Status& pushed, int64_t target, Result<TokenPtr>& result) {
  if (!pushed) {
    result = ProcsPushFailed(pushed);
    return false;
  }
  if (HaltImmediate.load()) {
    result = ProcsHalted();
    return false;
  }
  // A procedure without statements ends at once, before the rest of the calling statement reads
  // its caller's variables.
  if (StackSize() > target && !run_detail::StatementAt(S.get())) {
    while (StackSize() > target) (void)DropScope();
    return false;
  }
  return true;
}

// A call from a primitive runs a loop of its own on the native stack; such runs are bounded.
Result<TokenPtr> LogoDriver::ExecProcSparing(const types::LogoProcPtr& p, const TokenListPtr& args,
                                             TokenListPtr* spare) {
  RunDepthGuard depth;
  if (!depth.Ok()) return ProcsTooDeep();
  return RunEvalTask(RunProcTask(p, args, spare));
}

EvalTask<Result<TokenPtr>> LogoDriver::RunProcTask(const types::LogoProcPtr& p,
                                                   const TokenListPtr& args, TokenListPtr* spare) {
  Result<TokenPtr> result;
  ProcRun run;
  if (!ProcStart(p, args, spare, run, result)) co_return std::move(result);
  (void)co_await RunTillTask(run.target, result);
  ProcFinish(run, result);
  co_return std::move(result);
}

bool LogoDriver::ProcStart(const types::LogoProcPtr& p, const TokenListPtr& args,
                           TokenListPtr* spare, ProcRun& run, Result<TokenPtr>& result) {
  if (HaltImmediate.load()) {
    run_detail::Halted(result);
    return false;
  }
  run.target = StackSize();
  // The caller's scope is known by address and serial, not held.
  run.caller = S.get();
  run.callerSerial = S ? S->Serial : 0;
  return ProcEnter(p, args, spare, run.target, result);
}

bool LogoDriver::ProcStartOnStack(const types::LogoProcPtr& p, TokenList& vstack, size_t wanted,
                                  ProcRun& run, Result<TokenPtr>& result) {
  types::TokenVector& values = vstack.Content;
  if (HaltImmediate.load()) {
    values.resize(values.size() - wanted);
    run_detail::Halted(result);
    return false;
  }
  run.target = StackSize();
  run.caller = S.get();
  run.callerSerial = S ? S->Serial : 0;
  if (p->Trace) [[unlikely]]
    ProcsTraceOnStack(*this, *p, values, wanted);
  // The scope takes the inputs where they lie; what it copied or shared is dropped with them.
  auto pushed = CreateProcScopeOnStack(p, vstack, wanted);
  // Most often the inputs moved over, and their slots, the stack's own, are dropped in place.
  if (values.SoleBack(wanted)) [[likely]] {
    for (size_t i = 0; i < wanted; ++i) values.DropBackSole();
  } else {
    values.resize(values.size() - wanted);
  }
  // The common case, a scope pushed with a statement under its cursor, is told here without a
  // call; ProcEntered gives every other outcome.
  if (pushed && !HaltImmediate.load() && StackSize() > run.target &&
      run_detail::StatementAt(S.get())) [[likely]]
    return true;
  return ProcEntered(pushed, run.target, result);
}

void LogoDriver::ProcFinish(const ProcRun& run, Result<TokenPtr>& result) {
  ProcFinishLeaving(run, result, true);
}

void LogoDriver::ProcFinishLeaving(const ProcRun& run, Result<TokenPtr>& result, bool walkOnly) {
  if (!result) return;
  // As RunNested: only leaving the caller, breaking it or sending it past its end takes the
  // statement away.
  const bool callerGone =
      StackSize() < run.target || S.get() != run.caller ||
      (S && (S->Serial != run.callerSerial || S->Break || S->ProcLine == kPastTheEnd));
  if (!callerGone || HaltImmediate.load()) return;
  unwinding_ = true;
  if (walkOnly) [[unlikely]] {
    run_detail::Abandoned(result);
    return;
  }
  // As the abandoned error leaves the result once the call's level has passed it on.
  if (*result) result->reset();
  callAbandoned_ = true;
}

Result<TokenPtr> LogoDriver::ExecProcVirtual(const types::LogoProcPtr& p,
                                             const TokenListPtr& args) {
  return ProcsRunBounded(ExecProcVirtualTask(p, args));
}

EvalTask<Result<TokenPtr>> LogoDriver::ExecProcTask(types::LogoProcPtr p, TokenListPtr args) {
  co_return co_await RunProcTask(p, args, nullptr);
}

EvalTask<Result<TokenPtr>> LogoDriver::ExecProcVirtualTask(types::LogoProcPtr p,
                                                           TokenListPtr args) {
  if (HaltImmediate.load()) co_return std::unexpected(ErrHalt);
  const int64_t target = StackSize();
  const LogoScopePtr caller = S;
  if (p->Trace) ProcsTrace(*this, *p, args, false);
  const bool allowSystem = S && S->AllowSystem;
  if (auto pushed = CreateProcScope(p, args); !pushed) co_return std::unexpected(pushed.error());
  if (S) {
    S->Virtual = true;
    S->AllowSystem = allowSystem;
  }
  if (HaltImmediate.load()) co_return std::unexpected(ErrHalt);
  if (StackSize() > target && !CanExec()) {
    while (StackSize() > target) (void)DropScope();
    co_return TokenPtr{};
  }
  co_return co_await RunNestedTask(target, caller);
}

// The procedure's scope is known by address: it stays on the stack until the last drop, and the
// scopes dropped go back to the spares at once, none of them held here.
void LogoDriver::ReturnFromProc(const TokenPtr& r) { ReturnFromProc(TokenPtr(r)); }

void LogoDriver::ReturnFromProc(TokenPtr&& r) {
  // Most often the procedure's own scope is the top one, or the one under a block's (an if's
  // list), where GetProcScope looks first.
  const LogoStack& stack = *Stack;
  const int64_t size = stack.Size();
  const LogoScope* proc = size >= 2 && !stack.Top()->Virtual        ? stack.Top().get()
                          : size >= 3 && !stack.FromTop(1)->Virtual ? stack.FromTop(1).get()
                                                                    : GetProcScope().get();
  while (proc && StackSize() > 0 && S.get() != proc) (void)DropScope();
  if (proc && S.get() == proc && StackSize() > 0) (void)DropScope();
  if (S) S->ReturnValue = std::move(r);
}

void LogoDriver::ReturnFromTopProc(TokenPtr&& r) {
  const LogoScope* proc = Stack->Top().get();
  while (StackSize() > 0 && S.get() != proc) (void)DropScope();
  if (S.get() == proc && StackSize() > 0) (void)DropScope();
  if (S) S->ReturnValue = std::move(r);
}

void LogoDriver::ReturnFromProcLegacy(const TokenPtr& r) {
  const LogoScope* proc = GetProcScope().get();
  while (proc && StackSize() > 0 && S.get() != proc) (void)DropScope();
  if (S) ProcsPastTheEnd(*S, r);
}

std::pair<LogoScopePtr, bool> LogoDriver::GetBreakableScope() const {
  static constexpr std::string_view kBreakable[] = {"__repeat", "__for",   "__foreach",
                                                    "__until",  "__while", "__run.temp"};
  for (int64_t i = StackSize() - 1; i >= 1; --i) {
    const LogoScopePtr& s = Stack->Get(i);
    const std::string& name = s->ProcName();
    for (auto prefix : kBreakable) {
      if (name.starts_with(prefix)) return {s, true};
    }
  }
  return {S, false};
}

Status LogoDriver::ReturnFromLoop(const TokenPtr& r) {
  auto [loop, found] = GetBreakableScope();
  if (!found) return Fail("not in loop");
  while (StackSize() > 0 && S != loop) (void)DropScope();
  ProcsPastTheEnd(*loop, r);
  loop->Break = true;
  if (HaltImmediate.load()) return std::unexpected(ErrHalt);
  return {};
}

Result<LogoDriver::Cursor> LogoDriver::ProcessWhileIter(int64_t nline, int64_t nstmt) {
  if (HaltImmediate.load()) return std::unexpected(ErrHalt);
  if (S->Break) return Cursor{-1, -1};
  const ScopeLoopState* loop = S->LoopStateIfAny();
  if (!loop || !loop->StmtIterExpr) return Cursor{nline, nstmt};
  // A condition that calls nothing that waits is tested here, in place. Any other is tested by
  // the run loop next (WhileTestsTask), and the scope's cursor stays where the pass ended until
  // then.
  if (StreamNeverWaits(*this, *loop->StmtIterExpr)) {
    // The test may read a turtle, or the screen.
    types::EndRenderWait();
    EndHeldText();
    ScratchLease values(*this);
    if (auto s = SolveStreamInto(*loop->StmtIterExpr, false, values.list); !s)
      return std::unexpected(s.error());
    if (values.list.Size() > 0 && types::ConditionTruth(values.list.Content.front())) {
      ++S->Side().LoopCounter;
      return Cursor{0, 0};
    }
    return Cursor{nline, nstmt};
  }
  whileTest_ = S.get();
  whileTestSerial_ = S->Serial;
  return Cursor{kTestPending, kTestPending};
}

Result<LogoDriver::Cursor> LogoDriver::ProcessForIter(int64_t nline, int64_t nstmt) {
  if (HaltImmediate.load()) return std::unexpected(ErrHalt);
  if (S->Break) return Cursor{-1, -1};
  ScopeLoopState* loop = S->LoopStateIfAny();
  if (!loop || !loop->StmtIterVar || !loop->StmtIterDir || !loop->StmtIterTarget) {
    return std::unexpected(gq::Error{"ITER EXPECTS VAR, TARGET AND DIR"});
  }
  const std::string& name = *loop->StmtIterVar;
  auto found = GetVar(name);
  // A loop whose variable was erased by its body ends: there is nowhere to file the next value.
  if (!found.Value || !found.Table) return Cursor{nline, nstmt};
  // The value, the step and the target are exact decimals: every pass moves the value by the
  // whole step, however large the value or small the step.
  decimal::Decimal v;
  if (found.Value == loop->StmtIterValueToken) {
    v = loop->StmtIterValue;
  } else if (auto read = ForLoopValue(found.Value)) {
    v = *read;
  } else {
    return std::unexpected(read.error());
  }
  const decimal::Decimal& s = *loop->StmtIterDir;
  const decimal::Decimal& t = *loop->StmtIterTarget;
  auto moved = ForLoopNext(v, s, S->IterStep());
  if (!moved) return std::unexpected(moved.error());
  const decimal::Decimal& next = *moved;
  // A step that cannot move the value ends the loop rather than run it for ever.
  if (next == v) return Cursor{nline, nstmt};
  const bool again = s.Sign() < 0 ? t <= next : t >= next;
  if (!again) return Cursor{nline, nstmt};
  ++S->Side().LoopCounter;
  TokenPtr token = types::NewNumberToken(found.Value->Type == TokenType::INTEGER && next.IsInteger()
                                             ? TokenType::INTEGER
                                             : TokenType::NUMBER,
                                         next);
  loop->StmtIterValue = next;
  loop->StmtIterValueToken = token;
  {
    std::lock_guard lock(vm);
    (void)found.Table->Set(name, token);
  }
  return Cursor{0, 0};
}

Result<LogoDriver::Cursor> LogoDriver::ProcessForEachIter(int64_t nline, int64_t nstmt) {
  if (HaltImmediate.load()) return std::unexpected(ErrHalt);
  if (S->Break) return Cursor{-1, -1};
  ScopeLoopState* loop = S->LoopStateIfAny();
  if (!loop || !loop->StmtIterVar || !loop->StmtIterList)
    return std::unexpected(gq::Error{"ITER EXPECTS VAR, LIST"});
  // The items are used up from the front by position, so a long list costs no copying.
  TokenList& items = *loop->StmtIterList;
  if (loop->StmtIterListPos >= items.Content.size()) return Cursor{nline, nstmt};
  TokenPtr item = items.Content[loop->StmtIterListPos++];
  SetVar(*loop->StmtIterVar, item, false);
  ++S->Side().LoopCounter;
  return Cursor{0, 0};
}

Result<TokenPtr> LogoDriver::ExecCatch(const std::string& tag, const TokenListPtr& body) {
  return ProcsRunBounded(ExecCatchTask(tag, body));
}

EvalTask<Result<TokenPtr>> LogoDriver::ExecCatchTask(std::string tag, TokenListPtr body,
                                                     bool valueless) {
  const LogoScopePtr scope = S;
  if (!scope) co_return Fail("not in a scope");
  // The scope's index is known while it is on the stack: the tag given back changes only it.
  struct Disarm {
    LogoDriver& d;
    LogoScopePtr scope;
    std::string previous;
    int64_t at;
    ~Disarm() {
      scope->LoopState().Catch = std::move(previous);
      if (d.Stack && d.Stack->Get(at) == scope) {
        d.HandlersChanged(at);
      } else {
        d.HandlersChanged();
      }
    }
  } disarm{*this, scope, scope->LoopState().Catch, StackSize() - 1};
  scope->LoopState().Catch = types::LowerCase(tag);
  HandlersChanged();
  const int64_t target = StackSize();
  if (auto pushed = CreateCustomScope("__catch_block", body); !pushed)
    co_return std::unexpected(pushed.error());
  Result<TokenPtr> r = co_await RunNestedTask(target, scope);
  if (valueless && r) r->reset();
  co_return r;
}

}  // namespace gq::logo
