#pragma once
// The run loop's cycle and the run down to a target depth, inline, for the run loop itself and
// for the run a procedure call nests: the frame that calls them holds the loop, so that a level
// of Logo recursion keeps no frame of its own for it.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/native_stack.h"

namespace gq::logo {

namespace run_detail {

// Runs ClearPSA on every way out when armed.
struct PsaReset {
  LogoDriver& d;
  bool armed;
  ~PsaReset() {
    if (armed) d.ClearPSA();
  }
};

// The run's ends that build an error, out of line and in place: the frame that holds the loop
// keeps no temporary for them.
void Halted(Result<types::TokenPtr>& result);
void TooDeep(const RunDepthGuard& depth, Result<types::TokenPtr>& result);
bool Failed(LogoDriver& d, gq::Error& e, Result<types::TokenPtr>& result);
void Abandoned(Result<types::TokenPtr>& result);

// The cursor of a scope sent past its end.
inline constexpr int64_t kPastTheEnd = 99'999'999;

}  // namespace run_detail

// The statement runs in a call of its own; the end of the run and the work after the statement
// are calls of their own too.
[[gnu::always_inline]] inline bool LogoDriver::StepCycleInline(int64_t targetStack, Result<types::TokenPtr>& result) {
  const bool brk = HasCBreak();
  if (brk || !(StackSize() > targetStack && !HasReboot() && !HaltImmediate.load())) {
    return StepStopped(brk, result);
  }
  // Asked once more: a break that arrives now also ends the suspension of all Logo threads.
  if (HasCBreak()) return StepBroken(result);
  CheckPaused();
  const StmtRan ran = ExecStep();
  if (ran == StmtRan::kFailed) return run_detail::Failed(*this, runError_, result);
  return StepAdvance(targetStack, result, ran == StmtRan::kMoved);
}

// result comes in holding no value and goes out holding the run's.
[[gnu::always_inline]] inline void LogoDriver::RunTillInto(int64_t targetStack, Result<types::TokenPtr>& result) {
  run_detail::PsaReset reset{*this, targetStack == 0 || HaltImmediate.load()};
  if (HaltImmediate.load()) {
    run_detail::Halted(result);
    return;
  }
  if (!CanExec()) return;
  // Each nested run loop nests native frames; their depth is bounded.
  RunDepthGuard depth;
  if (!depth.Ok()) {
    run_detail::TooDeep(depth, result);
    return;
  }
  while (StepCycleInline(targetStack, result)) {
  }
}

// A procedure call's run, inline in the frame that makes the call, which so holds the call, its
// run loop and its return; the entry is a call of its own, and the caller's scope is known by
// address and serial, not held. result comes in holding no value.
[[gnu::always_inline]] inline void LogoDriver::RunProcInto(const types::LogoProcPtr& p, const types::TokenListPtr& args,
                                                           types::TokenListPtr* spare,
                                                           Result<types::TokenPtr>& result) {
  if (HaltImmediate.load()) {
    run_detail::Halted(result);
    return;
  }
  const int64_t target = StackSize();
  const LogoScope* caller = S.get();
  const uint64_t callerSerial = S ? S->Serial : 0;
  if (!ProcEnter(p, args, spare, target, result)) return;
  RunTillInto(target, result);
  if (!result) return;
  // As RunNested: only leaving the caller, breaking it or sending it past its end takes the
  // statement away.
  const bool callerGone = StackSize() < target || S.get() != caller ||
                          (S && (S->Serial != callerSerial || S->Break || S->ProcLine == run_detail::kPastTheEnd));
  if (callerGone && !HaltImmediate.load()) {
    unwinding_ = true;
    run_detail::Abandoned(result);
  }
}

}  // namespace gq::logo
