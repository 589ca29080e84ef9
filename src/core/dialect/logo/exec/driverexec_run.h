#pragma once
// The run loop's ends that build an error and its cycle, shared by the run loop and the procedure
// calls.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/settings/settings.h"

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

// Clears the flag on every way out.
struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

void Halted(Result<types::TokenPtr>& result);
bool Failed(LogoDriver& d, gq::Error& e, Result<types::TokenPtr>& result);
void Abandoned(Result<types::TokenPtr>& result);

// The cursor of a scope sent past its end.
inline constexpr int64_t kPastTheEnd = 99'999'999;

}  // namespace run_detail

// Whether a pause of this driver or of every Logo thread is asked for: CheckPaused waits only
// then, and asking costs the statement loop no call.
[[gnu::always_inline]] inline bool LogoDriver::PauseAsked() const {
  return Paused.load() || settings::LogoSuspendThreads.load();
}

// The run loop's cycle, inline in the call machine's loop, which runs every level's cycles.
[[gnu::always_inline]] inline LogoDriver::CycleStart LogoDriver::CycleBegin(
    int64_t targetStack, Result<types::TokenPtr>& result, RunCycle& c) {
  const bool brk = HasCBreak();
  if (brk || !(StackSize() > targetStack && !HasReboot() && !HaltImmediate.load())) {
    StepStopped(brk, result, targetStack);
    return CycleStart::kStop;
  }
  // Asked once more: a break that arrives now also ends the suspension of all Logo threads.
  if (HasCBreak()) {
    StepBroken(result);
    return CycleStart::kStop;
  }
  if (PauseAsked()) CheckPaused();
  c.ok = true;
  c.exec = CanExec();
  if (!c.exec) return CycleStart::kEnded;
  c.mark = MarkStep();
  c.stmt = S->CurrentStatement();
  if (!c.stmt) return CycleStart::kEnded;
  switch (StmtBegin(c.stmt)) {
    case StmtStart::kFailed:
      c.ok = false;
      return CycleStart::kEnded;
    case StmtStart::kDone:
      c.ok = StmtDone();
      return CycleStart::kEnded;
    case StmtStart::kSolve:
      break;
  }
  return CycleStart::kSolve;
}

[[gnu::always_inline]] inline bool LogoDriver::CycleEnd(int64_t targetStack,
                                                        Result<types::TokenPtr>& result,
                                                        RunCycle& c) {
  StmtRan ran = StmtRan::kStayed;
  if (c.exec) {
    ran = EndStep(c.mark, c.ok);
    c.stmt.reset();
  }
  if (ran == StmtRan::kFailed) {
    run_detail::Failed(*this, runError_, result);
    return false;
  }
  return StepAdvance(targetStack, result, ran == StmtRan::kMoved);
}

}  // namespace gq::logo
