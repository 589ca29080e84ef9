#pragma once
// The run loop's ends that build an error and its cycle, shared by the run loop and the procedure
// calls.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/same_text.h"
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
// The error a statement whose scope a call took away ends with.
const gq::Error& AbandonedError();

// The cursor of a scope sent past its end.
inline constexpr int64_t kPastTheEnd = 99'999'999;

// Whether the next statement's pacing sleeps nothing: no pacing interval, and less gathered in
// the accumulator than its smallest sleep. Its Sleep then only counts, and yields when the count
// comes due.
[[gnu::always_inline]] inline bool PacingSleepsNothing(const LogoDriver& d) {
  const types::SleepAccumulator& a = d.SleepAccumulator;
  return d.SleepInterval == std::chrono::nanoseconds::zero() &&
         a.min > std::chrono::nanoseconds::zero() && a.acc < a.min && a.yieldMax > 0;
}

// Whether the next statement's pacing does more than count: it sleeps, or its yield comes due.
// The statements between two yield steps only count, in place (StmtBegin).
[[gnu::always_inline]] inline bool YieldStepDue(const LogoDriver& d) {
  return !(PacingSleepsNothing(d) && d.SleepAccumulator.yieldCtr + 1 < d.SleepAccumulator.yieldMax);
}

// Whether the turtle is one of the library's, whose statements are checked before they run. Told
// by length first: the test runs before every statement.
[[gnu::always_inline]] inline bool LibraryTurtle(const std::string& name) {
  return (name.size() == 5 && name == "libby") || (name.size() == 9 && name == "systemlib");
}

// The statement under the scope's cursor, in place; null when the cursor stands on none (as
// CanExec tells).
[[gnu::always_inline]] inline const types::TokenListPtr* StatementAt(const LogoScope* s) {
  if (!s || !s->ProcRef) return nullptr;
  const auto& lines = s->ProcRef->Lines;
  const int64_t line = s->ProcLine;
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return nullptr;
  const auto& at = lines[static_cast<size_t>(line)];
  if (!at) return nullptr;
  const int64_t stmt = s->ProcStmt;
  if (stmt < 0 || stmt >= static_cast<int64_t>(at->Statements.size())) return nullptr;
  return &at->Statements[static_cast<size_t>(stmt)];
}

// Whether a statement's value runs as nothing: an empty list, as a test that fails gives, pushes
// no block, except where stepping watches scopes come and go.
[[gnu::always_inline]] inline bool RunsNothing(const types::Token& value, StepMode mode) {
  return value.Type == types::TokenType::LIST && (!value.List || value.List->Content.empty()) &&
         mode != stepContinueTillEnterScope && mode != stepContinueTillExitScope;
}

}  // namespace run_detail

// Whether the memo is for the turtle. A scope's turtle name is interned and never changes, so
// once its text has matched the memo's, its address alone tells it.
[[gnu::always_inline]] inline bool LogoDriver::MemoIsFor(TurtleMemo& kept,
                                                         const std::string& turtle) const {
  if (&turtle == kept.interned) [[likely]]
    return true;
  if (!SameText(kept.name, turtle)) return false;
  if (S && &turtle == &S->Turtle.Text()) kept.interned = &turtle;
  return true;
}

// The memo's answer while it is still good for the turtle, else null: most statements ask about
// the same turtle.
[[gnu::always_inline]] inline const TurtleLookup* LogoDriver::KeptLookup(
    const std::string& turtle) {
  TurtleMemo& kept = turtleMemo_;
  const TurtleWorld* world = services.World.get();
  if (!kept.looked || kept.world != world || !MemoIsFor(kept, turtle)) return nullptr;
  const uint64_t version = world->Version();
  return version != 0 && kept.version == version ? &kept.lookup : nullptr;
}

// LookupTurtle with the memo's answer taken in line.
[[gnu::always_inline]] inline const TurtleLookup& LogoDriver::LookupTurtleNow(
    const std::string& turtle) {
  if (const TurtleLookup* kept = KeptLookup(turtle)) [[likely]]
    return *kept;
  return LookupTurtle(turtle);
}

// Whether a pause of this driver or of every Logo thread is asked for: CheckPaused waits only
// then, and asking costs the statement loop no call.
[[gnu::always_inline]] inline bool LogoDriver::PauseAsked() const {
  return Paused.load() || settings::LogoSuspendThreads.load();
}

// The scope is known by address and serial, not held: a scope the statement ends goes back to the
// spares at once.
[[gnu::always_inline]] inline LogoDriver::StepMark LogoDriver::MarkStep() {
  unwinding_ = false;
  return StepMark{S.get(), S->Serial, S->ProcLine, S->ProcStmt};
}

// Inline, as every statement ends here; a failure's handling is out of line.
[[gnu::always_inline]] inline LogoDriver::StmtRan LogoDriver::EndStep(const StepMark& mark,
                                                                      bool ran) {
  if (!ran) [[unlikely]] {
    // A call that took the statement's scope away or moved it on (an output's tail call) ends
    // the statement: the common failure, told without the call, as ExecFailed tells it.
    if (unwinding_ && runError_.Identity != ErrHalt.Identity) {
      unwinding_ = false;
      return StmtRan::kMoved;
    }
    switch (ExecFailed(runError_)) {
      case StmtFailure::kRaise:
        return StmtRan::kFailed;
      case StmtFailure::kMoved:
        return StmtRan::kMoved;
      case StmtFailure::kCaught:
        break;
    }
  }
  const bool moved = !S || S.get() != mark.scope || S->Serial != mark.serial ||
                     S->ProcLine != mark.line || S->ProcStmt != mark.stmt;
  return moved ? StmtRan::kMoved : StmtRan::kStayed;
}

}  // namespace gq::logo
