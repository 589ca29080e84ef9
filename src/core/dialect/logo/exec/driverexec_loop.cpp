// The run loop: one statement of the current scope per cycle, cursor advance, loop passes and
// the popping of finished scopes, until the stack is back at the target depth. Loops, blocks and
// handlers push scopes onto the same stack; only callers that need a value run a nested loop.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/settings/settings.h"

namespace gq::logo {

namespace run_detail {

[[gnu::noinline, gnu::cold]] void Halted(Result<types::TokenPtr>& result) { result = std::unexpected(ErrHalt); }
[[gnu::noinline, gnu::cold]] void TooDeep(const RunDepthGuard& depth, Result<types::TokenPtr>& result) {
  result = std::unexpected(depth.Check().error());
}

[[gnu::noinline, gnu::cold]] bool Failed(LogoDriver& d, gq::Error& e, Result<types::TokenPtr>& result) {
  d.ClearPSA();
  result = std::unexpected(std::move(e));
  return false;
}

}  // namespace run_detail

// Out of line: it is reached from every frame of the run loop.
[[gnu::noinline]] void LogoDriver::ClearPSA() {
  PosSleepAccumulators.clear();
  LastSleepDelta = std::chrono::nanoseconds(0);
  LastSleepOver = false;
}

Result<types::TokenPtr> LogoDriver::ExecTillStackLevelReached(int64_t targetStack) {
  Result<types::TokenPtr> result;
  RunTillInto(targetStack, result);
  return result;
}

Result<LogoDriver::Cursor> LogoDriver::IterationStep(Cursor cursor) {
  if (cursor.first != -1 || cursor.second != -1 || !S) return cursor;
  const ScopeLoopState* loop = S->LoopStateIfAny();
  if (!loop) return cursor;
  if (loop->StmtIterExpr) return ProcessWhileIter(cursor.first, cursor.second);
  if (loop->StmtIterVar && !loop->StmtIterList) return ProcessForIter(cursor.first, cursor.second);
  if (loop->StmtIterVar && loop->StmtIterList) return ProcessForEachIter(cursor.first, cursor.second);
  return cursor;
}

bool LogoDriver::StepCycle(int64_t targetStack, Result<types::TokenPtr>& result) {
  return StepCycleInline(targetStack, result);
}

[[gnu::noinline]] bool LogoDriver::StepStopped(bool brk, Result<types::TokenPtr>& result) {
  if (brk) {
    ClearPSA();
    result = std::unexpected(ErrHalt);
  } else if (HaltImmediate.load()) {
    // A halt that arrives between two statements ends the run as one that arrives inside a
    // statement does: reported, not as a finished run.
    result = std::unexpected(ErrHalt);
  } else {
    result = LastReturn;
  }
  return false;
}

[[gnu::noinline]] bool LogoDriver::StepBroken(Result<types::TokenPtr>& result) {
  settings::LogoSuspendThreads = false;
  result = std::unexpected(ErrHalt);
  return false;
}

[[gnu::noinline]] bool LogoDriver::StepAdvance(int64_t targetStack, Result<types::TokenPtr>& result, bool moved) {
  const bool resumed = hasResumed;
  hasResumed = false;
  if (moved || resumed || !S) {
    LastReturn = S ? S->ReturnValue : nullptr;
  } else {
    const auto fail = [&](gq::Error e) {
      ClearPSA();
      result = std::unexpected(std::move(e));
      return false;
    };
    auto cursor = IterationStep(S->GetNext());
    if (!cursor) return fail(std::move(cursor.error()));
    S->ProcLine = cursor->first;
    S->ProcStmt = cursor->second;
    // Finished scopes come off in this cycle, and the scope below each is advanced past the
    // statement that pushed it.
    while (cursor->first == -1 && StackSize() > targetStack) {
      if (types::TokenPtr returned; DropScope(&returned)) LastReturn = std::move(returned);
      cursor = IterationStep(S->GetNext());
      if (!cursor) return fail(std::move(cursor.error()));
      S->ProcLine = cursor->first;
      S->ProcStmt = cursor->second;
    }
  }
  if (!spares_.Pending.empty()) SettleSpares();
  CheckCommands();
  return true;
}

Result<types::TokenPtr> LogoDriver::RunCommandLines(const std::vector<std::string>& lines) {
  if (auto pushed = CreateCommandScope(lines); !pushed) return std::unexpected(pushed.error());
  return ExecTillReturn();
}

}  // namespace gq::logo
