/*
 * Implements the Logo primitives that wait, defer, pause and trace, and those that keep a remark.
 * Timed waits end up in SleepSliced, which looks for a halt between slices. Unpaced waits reach it
 * through the driver's sleep accumulator, whose clock is wrapped for the length of the wait; paced
 * waits take a span from PacedSpan and pass it to WaitOnDriver. The accumulator's clock is shared
 * state: DriverClock must have filled it before InterruptibleSleeps saves and replaces it.
 */
#include "core/dialect/logo/prims/wait/wait_primitives.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/input.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/lower_case.h"
#include "core/types/pacing_clock.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command_type.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using types::TokenPtr;
using types::TokenType;

// The longest sleep between two checks for a halt.
constexpr nanoseconds kSlice = 5ms;
// The carry of a driver's sleep accumulator is kept above this, so that negative sleeps cannot
// overflow it.
constexpr nanoseconds kCarryFloor = nanoseconds(-1'000'000'000'000'000'000);

// A count of units as a span, kept within a quarter of the range so that later sums stay exact.
nanoseconds Units(int64_t count, nanoseconds unit) {
  // Dividing first gives a bound on the count, so the multiplication below cannot overflow. With a
  // 16 ms unit the result stays within about 73 years either way, and larger counts are cut to
  // that.
  const int64_t limit = std::numeric_limits<int64_t>::max() / 4 / unit.count();
  return std::clamp(count, -limit, limit) * unit;
}

// Sleeps the span on the clock in slices, ending early once the driver's wait is interrupted.
// On the real clock the slices sleep on the wake board, which a halt wakes; a test's clock is
// slept in short slices.
void SleepSliced(LogoDriver& d, types::PacingClock& clock, nanoseconds span) {
  if (span <= nanoseconds::zero()) return;
  // The system clock is recognised by address. InterruptibleClock passes its inner clock here, so
  // the test still holds while the driver's clock is wrapped.
  const bool real = &clock == types::SystemPacingClock().get();
  const auto end = clock.Now() + span;
  for (;;) {
    // Read before the interrupt check: a halt that arrives between the check and the sleep then
    // shows as a newer generation than the one passed on, instead of being slept through.
    const uint64_t seen = syncmanager::WakeGeneration();
    if (WaitInterrupted(d)) return;
    const auto now = clock.Now();
    if (now >= end) return;
    if (real) {
      const nanoseconds slice = syncmanager::WaitSlice(IsMainCoroutine(d));
      syncmanager::SleepUntilWoken(seen, std::min<nanoseconds>(end - now, slice));
    } else {
      // The last slice is cut to what is left: a 12 ms span on a clock that advances exactly as
      // asked is slept as 5, 5 and 2 ms.
      clock.SleepFor(std::min<nanoseconds>(end - now, kSlice), {});
    }
  }
}

// The driver's clock sleeping in slices that end on a halt.
class InterruptibleClock : public types::PacingClock {
 public:
  InterruptibleClock(std::shared_ptr<types::PacingClock> inner, LogoDriver& d)
      : inner_(std::move(inner)), d_(d) {}
  TimePoint Now() override { return inner_->Now(); }
  // The stop token is not used; what ends this sleep early is the driver's own interrupt state,
  // polled by SleepSliced. The inner clock is passed on, not this wrapper, which would call itself
  // without end.
  void SleepFor(nanoseconds span, std::stop_token) override { SleepSliced(d_, *inner_, span); }
  void Yield() override { inner_->Yield(); }

 private:
  std::shared_ptr<types::PacingClock> inner_;
  LogoDriver& d_;
};

// While alive, the driver's sleep accumulator sleeps through an InterruptibleClock.
class InterruptibleSleeps {
 public:
  // The current clock becomes both the saved one and the wrapper's inner one, so it must not be
  // null; callers run DriverClock first.
  explicit InterruptibleSleeps(LogoDriver& d) : d_(d), saved_(SleepAccumulatorOf(d).clock) {
    // Another thread's ThrowTopLevel reads the clock while this wait runs.
    std::atomic_store(
        &SleepAccumulatorOf(d).clock,
        std::shared_ptr<types::PacingClock>(std::make_shared<InterruptibleClock>(saved_, d)));
  }
  // Puts the plain clock back on every way out of the wait, early returns included. The wrapper
  // holds a bare reference to the driver and is meant for this scope only.
  ~InterruptibleSleeps() { std::atomic_store(&SleepAccumulatorOf(d_).clock, saved_); }
  InterruptibleSleeps(const InterruptibleSleeps&) = delete;
  InterruptibleSleeps& operator=(const InterruptibleSleeps&) = delete;

 private:
  LogoDriver& d_;
  std::shared_ptr<types::PacingClock> saved_;
};

// Fills in the system clock on first use and leaves a clock that is already set, such as a test's,
// in place.
std::shared_ptr<types::PacingClock> DriverClock(LogoDriver& d) {
  if (!SleepAccumulatorOf(d).clock) SleepAccumulatorOf(d).clock = types::SystemPacingClock();
  return SleepAccumulatorOf(d).clock;
}

bool RealClock(LogoDriver& d) { return DriverClock(d) == types::SystemPacingClock(); }

// Hands the span to the driver's sleep accumulator (interruptible); returns what it slept.
nanoseconds Accumulate(LogoDriver& d, nanoseconds span) {
  // Raises a negative span just enough that carry plus span does not fall below the floor. With a
  // carry of -0.9e18 ns and a span of -0.5e18 ns, the span becomes -0.1e18 ns and the sum is
  // exactly the floor of -1e18. Positive spans pass unchanged.
  if (span < nanoseconds::zero()) span = std::max(span, kCarryFloor - SleepAccumulatorOf(d).acc);
  return SleepAccumulatorOf(d).Sleep(span);
}

// The paced sleep at the current position: the span to sleep now; lateness goes to the driver.
nanoseconds PacedSpan(LogoDriver& d, nanoseconds target) {
  // The pacing state belongs to the current position, so a wait in a loop finds the state of its
  // previous pass. Only a newly made one is given the driver's clock; an existing one keeps the
  // clock it has.
  auto [psa, existed] = GetPSA(d, target);
  if (!existed) {
    // Accumulators made here measure on the driver's clock.
    psa->clock = DriverClock(d);
    if (psa->SleepAccumulator) psa->SleepAccumulator->clock = psa->clock;
  }
  // Only the span is returned. The other two values are left on the driver, where they replace
  // those of the previous paced sleep.
  const auto [delta, span, over] = psa->LastSleepDifferential();
  LastSleepDeltaOf(d) = delta;
  LastSleepOverOf(d) = over;
  return span;
}

// The inputs joined into one value: none, the one token, or a list of them.
TokenPtr Joined(const types::TokenList& in) {
  if (in.Size() == 0) return nullptr;
  // A single input is handed back as the same token, not a copy, so a lone list stays a list and
  // is not nested in another.
  if (in.Size() == 1) return in.Content[0];
  auto list = types::NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  for (const auto& t : in.Content) list->List->Push(t);
  return list;
}

bool IsListToken(const TokenPtr& t) { return t && t->Type == TokenType::LIST; }

// The duration value and whether it asks for pacing: a list gives its first item, paced.
std::pair<TokenPtr, bool> DurationOf(const TokenPtr& v) {
  if (!IsListToken(v)) return {v, false};
  if (!v->List || v->List->Size() == 0) return {nullptr, true};
  return {v->List->Get(0), true};
}

// Waits for a number of units. A plain number goes through the accumulator, which carries
// differences from one sleep to the next; a list asks for a paced wait, whose span depends on the
// earlier passes at this position.
class StandardCommandWAIT : public LegacyCommand {
 public:
  explicit StandardCommandWAIT(bool useMS) : UseMS(useMS) {}
  const bool UseMS;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const auto [value, paced] = DurationOf(Joined(in));
    if (!value) return Fail("VALUE EXPECTED");
    // The unit is 1 ms or 16 ms, so a count of 60 means 60 ms with UseMS and 960 ms without.
    const nanoseconds duration = Units(value->AsInteger(), UseMS ? 1ms : 16ms);
    const nanoseconds chunk = UseMS ? 10ms : 50ms;
    if (paced) {
      WaitOnDriver(d, PacedSpan(d, duration));
      return 0;
    }
    // On the real clock a halt wakes the sleep, so the wait needs no pieces to see it.
    const nanoseconds piece = RealClock(d) ? duration : chunk;
    InterruptibleSleeps interruptible(d);
    // Short spans, negative ones included, go to the accumulator in a single call. The loop below
    // would do nothing for zero or less, and the carry would miss them.
    if (duration < chunk) {
      (void)Accumulate(d, duration);
      return 0;
    }
    nanoseconds total{0};
    // On the real clock the first piece is the whole duration, so one pass is enough. On another
    // clock, 120 ms takes at most three pieces of 50 ms, with a halt check before each.
    while (total < duration && !WaitInterrupted(d)) {
      // A piece the carry swallowed still counts, so a negative carry cannot stall the wait.
      total += std::max(Accumulate(d, piece), piece);
    }
    return 0;
  }
};

// Runs a list and then sleeps, so that an unpaced call takes about the given time in all rather
// than that time on top of the list's own.
class StandardCommandDOSLEEP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() < 2 || !in.Content[1] || !in.Content[1]->List) {
      Error e{"I NEED A VALUE"};
      CtlReportJoinError(e, false);
      return std::unexpected(e);
    }
    // A missing first input or an empty list counts as a duration of zero: the body still runs.
    const auto [value, paced] = DurationOf(in.Content[0]);
    const nanoseconds duration = Units(value ? value->AsInteger() : 0, 1ms);
    auto body = types::Copy(in.Content[1]->List);
    auto clock = DriverClock(d);

    nanoseconds span{0};
    // Taken before the body so that the unpaced sleep can subtract the time the body used.
    const auto started = clock->Now();
    if (paced) {
      // The span is fixed before the body runs, so the body's time is not taken off this sleep.
      span = PacedSpan(d, duration);
    } else {
      log::Verbosef("count = %lld\n", static_cast<long long>(duration / 1ms));
    }
    // The depth must be read before the scope is pushed; it is the level at which execution of the
    // body counts as finished.
    const int64_t depth = StackSize(d);
    if (auto pushed = CreateCustomScope(d, "dosleep", body); !pushed)
      return std::unexpected(pushed.error());
    auto ran = ExecTillStackLevelReached(d, depth);

    // The sleep comes before the check of the body's result, so a body that failed still uses up
    // its time. Unpaced, a 100 ms call whose body took 30 ms hands over 70 ms; one whose body took
    // 130 ms hands over -30 ms, which goes into the carry.
    if (paced) {
      WaitOnDriver(d, span);
    } else {
      InterruptibleSleeps interruptible(d);
      (void)Accumulate(d, duration - (clock->Now() - started));
    }
    if (!ran) return std::unexpected(ran.error());
    return 0;
  }
};

// Polls a condition on the driver's own thread, then pushes the body as a scope. Execute does not
// return until the polling ends, so the statements after it wait as well.
class StandardCommandWHEN : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto stream = types::NewTokenList();
    for (const auto& t : in.Content) stream->Push(t);
    auto collected = StreamCollectRight(d, stream, 0, -1);
    if (collected.Err) return std::unexpected(*collected.Err);
    const auto& parts = collected.Statements;
    // The first part is the condition; the body is the list held by the first token of the second
    // part. Each link is checked before it is followed, as any of them may be missing.
    if (parts.size() < 2 || !parts[0] || !parts[1] || parts[1]->Size() == 0 || !parts[1]->Get(0) ||
        !parts[1]->Get(0)->List) {
      return Fail("expected list");
    }
    const types::TokenListPtr condition = parts[0];
    auto holds = [&]() -> Result<bool> {
      // The condition is solved many times, so each round gets a fresh copy and starts from the
      // same tokens.
      auto values = SolveStreamExpr(d, types::Copy(condition), false);
      if (!values) return std::unexpected(values.error());
      if (!*values || (*values)->Size() == 0 || !(*values)->Get(0))
        return Fail("expect expression");
      // Any value whose integer form is not 0 counts as true.
      return (*values)->Get(0)->AsInteger() != 0;
    };
    auto now = holds();
    while (true) {
      if (!now) return std::unexpected(now.error());
      if (*now || WaitInterrupted(d)) break;
      // This pause makes for about 60 checks a second. It goes through WaitOnDriver, so a halt
      // cuts it short.
      WaitOnDriver(d, nanoseconds(16'666'666));
      // Looked at again after the pause so that the condition is not solved once more after a
      // halt.
      if (WaitInterrupted(d)) break;
      now = holds();
    }
    if (auto pushed = CreateWhenScope(d, types::Copy(parts[1]->Get(0)->List)); !pushed) {
      return std::unexpected(pushed.error());
    }
    return 0;
  }
};

// Arms a one-shot timer and returns at once. When it fires, the list runs as a separate coroutine,
// so this driver's program goes on in the meantime.
class StandardCommandAFTER : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1] ||
        !in.Content[0]->IsIn({TokenType::BOOLEAN, TokenType::INTEGER, TokenType::NUMBER}) ||
        !in.Content[1]->List) {
      Error e{"EXPECT EXPRESSION THEN LIST"};
      CtlReportJoinError(e, false);
      return std::unexpected(e);
    }
    // The timer outlives this command, so it keeps a copy of the list instead of the input's own.
    auto body = types::Copy(in.Content[1]->List);
    const nanoseconds delay = Units(in.Content[0]->AsInteger(), 1ms);
    // A weak pointer, so a waiting timer does not keep the driver alive; if the driver is gone
    // when the timer fires, lock gives null and nothing runs.
    std::weak_ptr<LogoDriver> weak = WeakOf(d);
    // What the routine inherits is taken now, on this driver's thread; the timer's thread never
    // reads the driver's scopes.
    auto seed = std::make_shared<const CoroutineSeed>(TakeCoroutineSeed(d, true, true));
    auto started = ServicesOf(d).Host->StartTimer(d, delay, [weak, body, seed] {
      // The list runs as a logoroutine of its own; what it does is not reported back here.
      if (auto driver = weak.lock())
        (void)ServicesOf(*driver).Host->SpawnCoroutineSeeded(*driver, *seed, body, false);
    });
    // Covers a timer that was refused; the list then never runs, and the caller gets the error.
    if (!started) return std::unexpected(started.error());
    return 0;
  }
};

class StandardCommandPAUSE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    PauseExecution(d);
    return 0;
  }
};

class StandardCommandCONT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    ResumeExecution(d);
    return 0;
  }
};

class StandardCommandDEBUG : public LegacyCommand {
 public:
  // One class serves both directions; the value fixed here decides whether Execute turns the trace
  // on or off.
  explicit StandardCommandDEBUG(bool on) : On(on) {}
  const bool On;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    SetDebugTrace(d, On);
    return 0;
  }
};

// The words of a word, or of a list at every depth, in order; walked without recursion.
std::vector<std::string> WordsOf(const TokenPtr& t) {
  std::vector<std::string> out;
  std::vector<std::pair<const types::TokenList*, int64_t>> todo;
  if (!t) return out;
  if (!IsListToken(t)) return {t->Content};
  if (t->List) todo.emplace_back(t->List.get(), 0);
  while (!todo.empty()) {
    auto& [list, at] = todo.back();
    if (at >= list->Size()) {
      todo.pop_back();
      continue;
    }
    // The index must advance before the push below: emplace_back may move the vector's storage and
    // leave the references list and at dangling.
    const TokenPtr item = list->Get(at++);
    if (!item) continue;
    if (IsListToken(item)) {
      if (item->List) todo.emplace_back(item->List.get(), 0);
    } else {
      out.push_back(item->Content);
    }
  }
  return out;
}

// Serves a whole group of primitives; the mode given at construction selects the branch, and a
// mode without one fails by name.
class StandardCommandSETPARAM : public LegacyCommand {
 public:
  explicit StandardCommandSETPARAM(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = Joined(in);
    const std::string turtle = GetTurtle(d);
    // Checked for every mode, including those that do not touch the turtle, such as clearchar.
    if (!ServicesOf(d).World->Globals(turtle)) return Fail(std::string(kNoSuchTurtle));
    if (Mode == "trace" || Mode == "untrace" || Mode == "step" || Mode == "unstep") {
      if (!value) return Fail("EXPECT PROC NAME");
      // Names are handled in order and an unknown one ends the command, so the names before it
      // have already been switched.
      for (const std::string& name : WordsOf(value)) {
        auto proc = GetProcAll(d, types::LowerCase(name));
        if (!proc) return Fail("no such proc " + name);
        if (Mode == "trace" || Mode == "untrace") {
          proc->Trace = Mode == "trace";
        } else {
          proc->Step = Mode == "step";
        }
      }
    } else if (Mode == "notrace" || Mode == "nostep") {
      for (const std::string& name : GetProcList(d)) {
        auto proc = GetProcAll(d, name);
        if (!proc) return Fail("no such proc " + name);
        if (Mode == "notrace") {
          proc->Trace = false;
        } else {
          proc->Step = false;
        }
      }
    } else if (Mode == "clearchar") {
      settings::KeyBuffer.Clear();
    } else if (Mode == "sphereiterations" || Mode == "spheroidaxis") {
      if (!value || IsListToken(value)) return Fail("EXPECT VALUE");
      const int64_t n = value->AsInteger();
      constexpr int32_t kSphereIters = types::TURTLE_SPHERE_ITERS;
      constexpr int32_t kSpheroidAxis = types::TURTLE_SPHEROID_AXIS;
      const bool iterations = Mode == "sphereiterations";
      // Iterations are clamped to 0 through 4, so 9 becomes 4 and -2 becomes 0. The axis is a
      // remainder that keeps its sign: 4 gives 0, 5 gives 1 and -3 gives -1.
      const int64_t recorded =
          iterations ? std::clamp<int64_t>(n, 0, 4) : static_cast<int32_t>(n) % 2;
      if (auto s = ServicesOf(d).World->AddCommand(
              turtle, iterations ? kSphereIters : kSpheroidAxis, 0.0f, recorded);
          !s) {
        return std::unexpected(s.error());
      }
    } else {
      return Fail("unimplemented call: " + Mode);
    }
    return 0;
  }
};

// Takes exactly one list and stores its text on the driver, where LASTREM reads it back; the list
// is not run.
class StandardCommandREM : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 1 || !IsListToken(in.Content[0]) || !in.Content[0]->List)
      return Fail("I NEED A VALUE");
    SetREM(d, tlistStr("", *in.Content[0]->List));
    return 0;
  }
};

class StandardFunctionLASTREM : public ControlFunction {
 public:
  StandardFunctionLASTREM() : ControlFunction(0) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList&) override {
    return types::NewToken(TokenType::IDENTIFIER, LastRem(d));
  }
};

}  // namespace

// The one test for ending a wait early, shared by the sleep slices and the loops of WAIT and WHEN.
// A new reason to stop belongs here so that they all see it.
bool WaitInterrupted(LogoDriver& d) {
  return HaltImmediateOf(d).load() || HasCBreak(d) || HasReboot(d);
}

// Sleeps outside the accumulator, so the span leaves no carry for later waits; zero or less
// returns at once.
void WaitOnDriver(LogoDriver& d, nanoseconds span) { SleepSliced(d, *DriverClock(d), span); }

// Clears the step mark of the current turtle's own procedures, skipping listed names that this
// lookup does not find, and then switches the driver's step mode off.
void DisableStepping(LogoDriver& d) {
  for (const std::string& name : GetProcList(d)) {
    if (auto proc = GetProcTurtleOnly(d, GetTurtle(d), name)) proc->Step = false;
  }
  StepExecModeOf(d) = stepDisabled;
}

// Registers a maker for each class under its name. Three read their row: UseMS picks the unit of
// WAIT, On the direction of DEBUG, and Mode the branch of SETPARAM. The others build the same
// object whatever the row holds.
void BindWaitPrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandWAIT",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandWAIT>(row.HasFlag("UseMS"));
                 })
      .CommandClass("StandardCommandDOSLEEP",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandDOSLEEP>();
                    })
      .CommandClass("StandardCommandWHEN",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandWHEN>();
                    })
      .CommandClass("StandardCommandAFTER",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandAFTER>();
                    })
      .CommandClass("StandardCommandPAUSE",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandPAUSE>();
                    })
      .CommandClass("StandardCommandCONT",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandCONT>();
                    })
      .CommandClass("StandardCommandDEBUG",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandDEBUG>(row.HasFlag("On"));
                    })
      .CommandClass("StandardCommandSETPARAM",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSETPARAM>(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandREM",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandREM>();
                    })
      .FunctionClass("StandardFunctionLASTREM",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionLASTREM>();
                     });
}

}  // namespace gq::logo
