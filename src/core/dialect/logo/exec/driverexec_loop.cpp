// The run loop: one statement of the current scope per cycle, cursor advance, loop passes and
// the popping of finished scopes, until the stack is back at the target depth. Loops, blocks and
// handlers push scopes onto the same stack. A procedure called from inside an expression runs in
// the same loop: the evaluation that called it waits, suspended, until its scope comes off.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/settings/settings.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {

namespace run_detail {

[[gnu::noinline, gnu::cold]] void Halted(Result<types::TokenPtr>& result) {
  result = std::unexpected(ErrHalt);
}

[[gnu::noinline, gnu::cold]] bool Failed(LogoDriver& d, gq::Error& e,
                                         Result<types::TokenPtr>& result) {
  d.ClearPSA();
  result = std::unexpected(std::move(e));
  return false;
}

}  // namespace run_detail

namespace {

// The value into a result, in place when the result holds one already (as it does at most ends
// of a run): no result is made and moved in.
[[gnu::always_inline]] inline void PutValue(Result<types::TokenPtr>& result,
                                            types::TokenPtr&& value) {
  if (result) [[likely]] {
    *result = std::move(value);
  } else {
    result = std::move(value);
  }
}

}  // namespace

// Out of line: it is reached from every frame of the run loop.
[[gnu::noinline]] void LogoDriver::ClearPSA() {
  PosSleepAccumulators.clear();
  LastSleepDelta = std::chrono::nanoseconds(0);
  LastSleepOver = false;
}

// A run started from outside the run loop (the line entry, or a primitive that runs Logo code and
// waits for it) has a loop of its own on the native stack; runs nested that way are bounded.
Result<types::TokenPtr> LogoDriver::ExecTillStackLevelReached(int64_t targetStack) {
  // The run renders what waits as it ends, and sends the text it held; a run left by an
  // exception does both here.
  struct RenderOnUnwind {
    LogoDriver& d;
    ~RenderOnUnwind() {
      try {
        d.EndHeldText();
        if (types::RenderWaiting()) types::EndRenderWait();
      } catch (...) {
      }
    }
  } unwind{*this};
  Result<types::TokenPtr> result;
  if (HaltImmediate.load() || !CanExec()) {
    (void)RunEvalTask(RunTillTask(targetStack, result));
    return result;
  }
  RunDepthGuard depth;
  if (!depth.Ok()) {
    if (targetStack == 0) ClearPSA();
    return std::unexpected(depth.Check().error());
  }
  (void)RunEvalTask(RunTillTask(targetStack, result));
  return result;
}

bool LogoDriver::RunBegins(Result<types::TokenPtr>& result) {
  if (HaltImmediate.load()) {
    run_detail::Halted(result);
    return false;
  }
  return CanExec();
}

EvalTask<bool> LogoDriver::WhileTestsTask(int64_t targetStack, Result<types::TokenPtr>& result) {
  // A test may read a turtle, or the screen.
  types::EndRenderWait();
  EndHeldText();
  while (LogoScope* loop = std::exchange(whileTest_, nullptr)) {
    const uint64_t serial = whileTestSerial_;
    if (S.get() != loop || loop->Serial != serial || !loop->LoopStateIfAny() ||
        !loop->LoopStateIfAny()->StmtIterExpr) {
      if (!StepAdvance(targetStack, result, true)) co_return false;
      continue;
    }
    // Held: the condition may call code that changes the scope's loop state.
    const types::TokenListPtr condition = loop->LoopStateIfAny()->StmtIterExpr;
    unwinding_ = false;
    ScratchLease values(*this);
    // The value a finished scope handed back is not the condition's.
    types::TokenPtr handedBack = LastReturn;
    Status tested = co_await SolveTask(*condition, false, values.list);
    LastReturn = std::move(handedBack);
    if (!tested) {
      runError_ = std::move(tested.error());
      if (ExecFailed(runError_) == StmtFailure::kRaise)
        co_return run_detail::Failed(*this, runError_, result);
      if (!StepAdvance(targetStack, result, true)) co_return false;
      continue;
    }
    if (HaltImmediate.load()) {
      ClearPSA();
      run_detail::Halted(result);
      co_return false;
    }
    // A condition that took the run elsewhere (a throw caught further down) ends the test.
    if (S.get() != loop || loop->Serial != serial) {
      if (!StepAdvance(targetStack, result, true)) co_return false;
      continue;
    }
    Cursor next{-1, -1};
    if (values.list.Size() > 0 && types::ConditionTruth(values.list.Content.front())) {
      ++loop->Side().LoopCounter;
      next = Cursor{0, 0};
    }
    if (!AdvanceFrom(targetStack, result, next)) co_return false;
  }
  co_return true;
}

namespace {

// A cursor that stands on a statement needs no loop's next pass: most steps take it as it is,
// without a call.
[[gnu::always_inline]] inline bool OnAStatement(const std::pair<int64_t, int64_t>& cursor) {
  return cursor.first != -1 || cursor.second != -1;
}

}  // namespace

Result<LogoDriver::Cursor> LogoDriver::IterationStep(Cursor cursor) {
  if (OnAStatement(cursor) || !S) return cursor;
  const ScopeLoopState* loop = S->LoopStateIfAny();
  if (!loop) return cursor;
  if (loop->StmtIterExpr) return ProcessWhileIter(cursor.first, cursor.second);
  if (loop->StmtIterVar && !loop->StmtIterList) return ProcessForIter(cursor.first, cursor.second);
  if (loop->StmtIterVar && loop->StmtIterList)
    return ProcessForEachIter(cursor.first, cursor.second);
  return cursor;
}

bool LogoDriver::StepCycle(int64_t targetStack, Result<types::TokenPtr>& result) {
  const bool brk = HasCBreak();
  if (brk || !(StackSize() > targetStack && !HasReboot() && !HaltImmediate.load())) {
    return StepStopped(brk, result, targetStack);
  }
  if (HasCBreak()) return StepBroken(result);
  if (PauseAsked()) CheckPaused();
  const StmtRan ran = RunEvalTask(ExecStepTask());
  if (ran == StmtRan::kFailed) return run_detail::Failed(*this, runError_, result);
  if (!StepAdvance(targetStack, result, ran == StmtRan::kMoved)) return false;
  return !whileTest_ || RunEvalTask(WhileTestsTask(targetStack, result));
}

[[gnu::noinline]] bool LogoDriver::StepStopped(bool brk, Result<types::TokenPtr>& result,
                                               int64_t targetStack) {
  if (brk) {
    ClearPSA();
    result = std::unexpected(ErrHalt);
  } else if (HaltImmediate.load()) {
    // A halt that arrives between two statements ends the run as one that arrives inside a
    // statement does: reported, not as a finished run.
    result = std::unexpected(ErrHalt);
  } else if (StackSize() == targetStack && S && LastReturn && S->ReturnValue == LastReturn &&
             S->ProcLine != run_detail::kPastTheEnd) {
    // A call's output handed back through its caller's scope is taken once, by the call's own
    // run (the one that ends at the caller): left there, it would read as the value of the
    // block the caller runs in once that block ends. It moves over, as it is LastReturn's too.
    PutValue(result, std::move(S->ReturnValue));
  } else {
    PutValue(result, types::TokenPtr(LastReturn));
  }
  return false;
}

[[gnu::noinline]] bool LogoDriver::StepBroken(Result<types::TokenPtr>& result) {
  settings::LogoSuspendThreads = false;
  result = std::unexpected(ErrHalt);
  return false;
}

[[gnu::noinline]] bool LogoDriver::StepAdvance(int64_t targetStack, Result<types::TokenPtr>& result,
                                               bool moved) {
  const bool resumed = hasResumed;
  hasResumed = false;
  if (moved || resumed || !S) {
    LastReturn = S ? S->ReturnValue : nullptr;
    if (!spares_.Pending.empty()) SettleSpares();
    if (!Commands->Empty()) CheckCommands();
    return true;
  }
  return StepOnFrom(targetStack, result, S->GetNext());
}

[[gnu::noinline]] bool LogoDriver::StepOnFrom(int64_t targetStack, Result<types::TokenPtr>& result,
                                              Cursor first) {
  {
    const auto fail = [&](gq::Error e) {
      ClearPSA();
      result = std::unexpected(std::move(e));
      return false;
    };
    Result<Cursor> cursor = OnAStatement(first) ? Result<Cursor>(first) : IterationStep(first);
    if (!cursor) return fail(std::move(cursor.error()));
    // Finished scopes come off in this cycle, and the scope below each is advanced past the
    // statement that pushed it. A while scope that asks for its test keeps its cursor (see
    // AdvanceFrom, which goes on after the test).
    if (cursor->first != kTestPending) [[likely]] {
      S->ProcLine = cursor->first;
      S->ProcStmt = cursor->second;
      while (cursor->first == -1 && StackSize() > targetStack) {
        if (types::TokenPtr returned; DropScope(&returned)) LastReturn = std::move(returned);
        const Cursor next = S->GetNext();
        cursor = OnAStatement(next) ? Result<Cursor>(next) : IterationStep(next);
        if (!cursor) return fail(std::move(cursor.error()));
        if (cursor->first == kTestPending) [[unlikely]]
          break;
        S->ProcLine = cursor->first;
        S->ProcStmt = cursor->second;
      }
    }
  }
  if (!spares_.Pending.empty()) SettleSpares();
  if (!Commands->Empty()) CheckCommands();
  return true;
}

// As StepAdvance goes on from a cursor, for a while scope whose test has run.
bool LogoDriver::AdvanceFrom(int64_t targetStack, Result<types::TokenPtr>& result, Cursor cursor) {
  for (;;) {
    if (cursor.first == kTestPending) break;
    S->ProcLine = cursor.first;
    S->ProcStmt = cursor.second;
    if (cursor.first != -1 || StackSize() <= targetStack) break;
    if (types::TokenPtr returned; DropScope(&returned)) LastReturn = std::move(returned);
    auto next = IterationStep(S->GetNext());
    if (!next) {
      ClearPSA();
      result = std::unexpected(std::move(next.error()));
      return false;
    }
    cursor = *next;
  }
  if (!spares_.Pending.empty()) SettleSpares();
  if (!Commands->Empty()) CheckCommands();
  return true;
}

Result<types::TokenPtr> LogoDriver::RunCommandLines(const std::vector<std::string>& lines) {
  if (auto pushed = CreateCommandScope(lines); !pushed) return std::unexpected(pushed.error());
  return ExecTillReturn();
}

}  // namespace gq::logo
