// Statement execution: the statement under the cursor, its pacing, the library-turtle rule, the
// single-step prompt and the debug trace, list results run as blocks, and the error handler that
// turns a failure into a handler block, a caught error or a reported one.

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "log/log.h"

namespace gq::logo {

using types::TokenList;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;

namespace {

std::string StmtListText(LogoDriver& d, const TokenListPtr& stmt) {
  auto wrapper = types::NewToken(TokenType::LIST, "");
  wrapper->List = stmt ? stmt : types::NewTokenList();
  return d.services.Host->DumpObjectStruct(d, wrapper, false);
}

void StmtScreen(LogoDriver& d, const std::string& text) {
  d.EndHeldText();
  if (d.ent) d.ent->PutStr(text);
}

// The failure passed on, built out of line: its temporary takes no room in the caller's frame.
[[gnu::noinline]] std::unexpected<gq::Error> StmtRaised(gq::Error& e) {
  return std::unexpected(std::move(e));
}

[[gnu::noinline, gnu::cold]] bool StmtHalted(gq::Error& slot) {
  slot = ErrHalt;
  return false;
}

// Runs a rare step of a statement; false, with its error moved to slot, when it fails. Out of
// line, so that the step's status takes no room in the statement's frame.
template <class Step>
[[gnu::noinline]] bool StmtStep(gq::Error& slot, Step&& step) {
  Status s = step();
  if (s) return true;
  slot = std::move(s.error());
  return false;
}

}  // namespace

bool LogoDriver::CanExec() const {
  if (!S || !S->ProcRef) return false;
  const auto& lines = S->ProcRef->Lines;
  if (S->ProcLine == -1 || S->ProcLine >= static_cast<int64_t>(lines.size()) || S->ProcLine < 0)
    return false;
  const auto& line = lines[static_cast<size_t>(S->ProcLine)];
  const int64_t stmts = line ? static_cast<int64_t>(line->Statements.size()) : 0;
  return S->ProcStmt != -1 && S->ProcStmt >= 0 && S->ProcStmt < stmts;
}

Result<bool> LogoDriver::Exec() {
  switch (RunEvalTask(ExecStepTask())) {
    case StmtRan::kFailed:
      return StmtRaised(runError_);
    case StmtRan::kMoved:
      return true;
    case StmtRan::kStayed:
      break;
  }
  return false;
}

EvalTask<LogoDriver::StmtRan> LogoDriver::ExecStepTask() {
  if (!CanExec()) co_return StmtRan::kStayed;
  const StepMark mark = MarkStep();
  TokenListPtr stmt = S->CurrentStatement();
  bool ran = true;
  if (stmt) ran = co_await RunStatementTask(std::move(stmt));
  co_return EndStep(mark, ran);
}

[[gnu::noinline]] LogoDriver::StmtFailure LogoDriver::ExecFailed(gq::Error& e) {
  const bool unwound = unwinding_;
  unwinding_ = false;
  if (IsHalt(e)) return StmtFailure::kRaise;
  // A call from this statement took its scope away or moved it on: the statement is over.
  if (unwound) return StmtFailure::kMoved;
  Handled h = ErrorHandler(e);
  if (h.List) {
    if (auto pushed = CreateErrorScope(types::Copy(h.List)); !pushed) {
      e = std::move(pushed.error());
      return StmtFailure::kRaise;
    }
    return StmtFailure::kMoved;
  }
  if (h.Err) {
    ErrScope = S;
    const LineOfProc where = GetCurrentLineOfProc();
    if (Family->Error) *Family->Error = LogoError{where.Turtle, where.Proc, where.Line};
    State = lsHalt;
    CheckSplit();
    e = std::move(*h.Err);
    return StmtFailure::kRaise;
  }
  return StmtFailure::kCaught;
}

Status LogoDriver::ExecuteStmt(const TokenListPtr& statement) {
  if (!RunEvalTask(RunStatementTask(statement))) return StmtRaised(runError_);
  return {};
}

// A statement that is one command list runs that list as the statement, level by level (stmt
// follows it down). A failure's error is left in runError_.
EvalTask<bool> LogoDriver::RunStatementTask(TokenListPtr stmt) {
  switch (StmtBegin(stmt)) {
    case StmtStart::kFailed:
      co_return false;
    case StmtStart::kDone:
      co_return StmtDone();
    case StmtStart::kSolve:
      break;
  }
  ScratchLease results(*this);
  const bool solved = co_await SolveTask(*stmt, true, results.list).OkOrErrorInto(runError_);
  co_return StmtEnded(solved, results.list);
}

namespace {

// A pause per statement longer than this is slept in slices of it, each ending on a halt or a
// break, so that a slow driver still stops at once.
constexpr std::chrono::nanoseconds kPaceSlice = std::chrono::milliseconds(5);

[[gnu::noinline]] void PaceSliced(LogoDriver& d) {
  auto left = d.SleepInterval;
  while (left > std::chrono::nanoseconds::zero() && !d.HaltImmediate.load() && !d.HasCBreak() &&
         !d.HasReboot()) {
    const auto slice = std::min(left, kPaceSlice);
    d.SleepAccumulator.clock->SleepFor(slice, {});
    left -= slice;
  }
}

// The pause of a paced statement, unless a halt since the pacing was set has dropped it.
[[gnu::noinline]] void Pace(LogoDriver& d) {
  const uint64_t resets = d.PaceResets.load(std::memory_order_relaxed);
  if (resets != d.PaceResetsSeen) [[unlikely]] {
    d.PaceResetsSeen = resets;
    d.SleepInterval = std::chrono::nanoseconds::zero();
  }
  if (d.SleepInterval > kPaceSlice) {
    PaceSliced(d);
  } else {
    d.SleepAccumulator.Sleep(d.SleepInterval);
  }
}

}  // namespace

LogoDriver::StmtStart LogoDriver::StmtBegin(TokenListPtr& stmt) {
  StmtRenderWait(stmt);
  for (;;) {
    if (SleepInterval > std::chrono::nanoseconds::zero()) [[unlikely]] {
      Pace(*this);
    } else if (!run_detail::YieldStepDue(*this)) [[likely]] {
      // Nothing to sleep and no yield due: the count the accumulator would keep, kept here.
      ++SleepAccumulator.yieldCtr;
    } else {
      SleepAccumulator.Sleep(SleepInterval);
    }
    if (HaltImmediate.load(std::memory_order_relaxed)) {
      StmtHalted(runError_);
      return StmtStart::kFailed;
    }
    const bool empty = !stmt || stmt->Content.empty();
    if (!empty && run_detail::LibraryTurtle(S ? S->Turtle.Text() : turtleId)) {
      if (!StmtStep(runError_, [&] { return StmtLibraryCheck(*stmt); })) return StmtStart::kFailed;
    }
    if (empty) return StmtStart::kDone;

    if (S && S->StepExec && StepExecMode == stepPaused && !HaltImmediate.load()) {
      if (!StmtStep(runError_, [&] { return StmtStepPrompt(stmt); })) return StmtStart::kFailed;
    }
    if (S ? S->Debug : Debug) StmtDebugTrace(stmt);

    const TokenPtr& first = stmt->Content.front();
    if (first && first->Type == TokenType::COMMANDLIST) {
      stmt = first->List ? first->List : types::NewTokenList();
      continue;
    }
    if (first && first->Type == TokenType::COMMENT) return StmtStart::kDone;
    return StmtStart::kSolve;
  }
}

bool LogoDriver::StmtEnd(Status& solved, TokenList& results) {
  if (!solved) {
    runError_ = std::move(solved.error());
    return false;
  }
  return StmtEnded(true, results);
}

bool LogoDriver::StmtEnded(bool solved, TokenList& results) {
  if (!solved) return false;
  if (results.Size() > 0 && results.Content.front()) {
    const TokenPtr& value = results.Content.front();
    if (run_detail::RunsNothing(*value, StepExecMode)) {
      LastReturn.reset();
      State = lsCall;
    } else if (value->Type == TokenType::LIST && value->List) [[likely]] {
      // A list with commands, as StmtListResult runs it: pushed here, without its checks again.
      if (!StmtStep(runError_, [&] { return CreateCustomScope("result", value->List); }))
        return false;
    } else if (!StmtStep(runError_, [&] { return StmtListResult(value); })) {
      return false;
    }
  }
  return StmtDone();
}

bool LogoDriver::StmtDone() {
  if (HaltImmediate.load(std::memory_order_relaxed)) return StmtHalted(runError_);
  return true;
}

[[gnu::noinline, gnu::cold]] Status LogoDriver::StmtLibraryCheck(const TokenList& stmt) {
  const TokenPtr& first = stmt.Content.front();
  if (!first || first->Type != TokenType::IDENTIFIER ||
      !LibraryCommandsOk.contains(types::LowerCase(first->Content))) {
    return Fail(std::string(kLibraryTurtlesDoNotExecute));
  }
  return {};
}

[[gnu::noinline, gnu::cold]] Status LogoDriver::StmtStepPrompt(const TokenListPtr& stmt) {
  std::vector<std::string> shown;
  for (const auto& name : StepMonitorVars) {
    if (auto found = GetVar(name); found.Value) {
      shown.push_back(fmt::format(":{} = {}", name,
                                  services.Host->DumpObjectStruct(*this, found.Value, false)));
    }
  }
  if (!shown.empty()) {
    std::string line = "vars: ";
    for (size_t k = 0; k < shown.size(); ++k) line += (k ? ", " : "") + shown[k];
    StmtScreen(*this, line + "\r\n");
  }
  StmtScreen(*this, fmt::format("{} >>> ", StmtListText(*this, stmt)));
  const std::string answer = types::LowerCase(services.Host->GetCRTLine(*this));
  services.Host->TextShowCursor(*this);
  if (answer == "e") {
    StepExecMode = stepContinueTillExitProc;
  } else if (answer == "i") {
    StepExecMode = stepContinueTillEnterScope;
  } else if (answer == "o") {
    StepExecMode = stepContinueTillEnterProc;
  } else if (answer == "s") {
    StepExecMode = stepContinueTillExitScope;
  } else if (answer == "r") {
    StepExecMode = stepContinue;
  } else if (answer == "q") {
    return Fail("stepexec quit");
  } else if (answer == "n") {
    StmtScreen(*this, "var? ");
    const std::string name = services.Host->GetCRTLine(*this);
    services.Host->TextShowCursor(*this);
    if (auto it = std::find(StepMonitorVars.begin(), StepMonitorVars.end(), name);
        it != StepMonitorVars.end()) {
      StepMonitorVars.erase(it);
    } else {
      StepMonitorVars.push_back(name);
    }
  }
  return {};
}

[[gnu::noinline, gnu::cold]] void LogoDriver::StmtDebugTrace(const TokenListPtr& stmt) {
  log::Printf("[debug: %s/%s] executing statement %s (at %s:(%lld, %lld))", GetTurtle().c_str(),
              CoroutineId.c_str(), StmtListText(*this, stmt).c_str(),
              S ? ShownProcName(*S).c_str() : "", static_cast<long long>(S ? S->ProcLine : 0),
              static_cast<long long>(S ? S->ProcStmt : 0));
}

[[gnu::noinline]] Status LogoDriver::StmtListResult(const TokenPtr& value) {
  if (value->Type != TokenType::LIST) {
    return Fail("you don't say what to do with " +
                services.Host->DumpObjectStructView(*this, value, false));
  }
  // A list value runs as commands, next, in a block of its own. When the block cannot be
  // pushed, the statement fails with the reason.
  // An empty list's block would only come off in the next cycle and leave no value; it is
  // still pushed where stepping watches scopes come and go. At the stack's bound it is not
  // pushed either: the statement that fails there is the next one that needs a scope.
  if (run_detail::RunsNothing(*value, StepExecMode)) {
    LastReturn.reset();
    State = lsCall;
    return {};
  }
  return CreateCustomScope("result", value->List ? value->List : types::NewTokenList());
}

std::optional<LogoDriver::Handled> LogoDriver::ScopeHandler(int64_t i, const gq::Error& e,
                                                            std::string& lowered,
                                                            bool& loweredMade) {
  // Looked at in place: an error at the stack's bound walks a million scopes. Truncating to
  // i + 1 below keeps this one where it is.
  ++handlerLooks_;
  const LogoScopePtr& scope = Stack->Get(i);
  if (!scope) return std::nullopt;
  ScopeLoopState* armed = scope->LoopStateIfAny();
  // The tag armed on the scope, else the one a catch level's record holds for it.
  const std::string* tag = armed && !armed->Catch.empty() ? &armed->Catch : CatchTagAt(i, *scope);
  if (tag) {
    if (!loweredMade) {
      lowered = types::LowerCase(e.Message);
      loweredMade = true;
    }
    if (lowered == *tag || types::LowerCase(*tag) == "error") {
      Stack->Truncate(i + 1);
      S = scope;
      return Handled{};
    }
  }
  if (!armed) return std::nullopt;
  ScopeLoopState& loop = *armed;
  if (loop.OnError) {
    Handled h;
    h.List = std::move(loop.OnError);
    loop.OnError.reset();
    HandlersChanged();
    return h;
  }
  return std::nullopt;
}

LogoDriver::Handled LogoDriver::ErrorHandler(const gq::Error& e) {
  LastErr = e;
  const int64_t size = StackSize();
  const uint64_t pushes = Stack ? Stack->Pushes() : 0;
  std::string lowered;
  bool loweredMade = false;
  if (unhandled_.stack == Stack.get() && size <= unhandled_.size && unhandled_.pushes == pushes &&
      unhandled_.handlers == handlerChanges_ && unhandled_.message == e.Message) {
    // Only the scopes whose handlers changed since need a look, the top one first.
    std::sort(changedAt_.begin(), changedAt_.begin() + static_cast<std::ptrdiff_t>(changedCount_),
              std::greater<>());
    const size_t changed = std::exchange(changedCount_, 0);
    for (size_t k = 0; k < changed; ++k) {
      const int64_t at = changedAt_[k];
      if (at < 0 || at >= size || (k > 0 && at == changedAt_[k - 1])) continue;
      if (auto h = ScopeHandler(at, e, lowered, loweredMade)) return std::move(*h);
    }
    Handled h;
    h.Err = e;
    return h;
  }
  for (int64_t i = size - 1; i >= 0; --i) {
    if (auto h = ScopeHandler(i, e, lowered, loweredMade)) return std::move(*h);
  }
  unhandled_ = Unhandled{Stack.get(), size, pushes, handlerChanges_, e.Message};
  changedCount_ = 0;
  Handled h;
  h.Err = e;
  return h;
}

Result<std::string> LogoDriver::ExecuteSystemWorker(const std::string& turtle,
                                                    const std::string& commands, bool blocking) {
  auto parsed = Parse(commands);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string previous = GetTurtle();
  SetTurtle(turtle);
  auto id = services.Host->SpawnCoroutine(*this, *parsed, true);
  SetTurtle(previous);
  if (!blocking || !id) return id;
  // The wait also ends when this driver is stopped.
  while (services.Host->GetCoroutine(*this, *id) && !HaltImmediate.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return id;
}

}  // namespace gq::logo
