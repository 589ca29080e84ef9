// The clocks, the two timers and the pacing of statements.

#include <algorithm>
#include <ctime>
#include <mutex>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/agent/agent_primitives.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// The default clock, in use until another is installed and again once SetLogoClock is given null.
class SystemLogoClock : public LogoClock {
 public:
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::now();
  }
};

// Guards the pointer behind InstalledClock, which hands it out by reference, so a caller must hold
// this mutex for as long as it reads or assigns through that reference.
std::mutex clockMu;
std::shared_ptr<LogoClock>& InstalledClock() {
  static std::shared_ptr<LogoClock> clock = std::make_shared<SystemLogoClock>();
  return clock;
}
// Measures on the steady clock, so a change of the machine's date or time does not bend the
// result. Parts of a millisecond are cut off: 1999.9 ms gives 1999.
int64_t MillisSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               from)
      .count();
}

TokenPtr Number(int64_t n) { return types::NewToken(TokenType::NUMBER, std::to_string(n)); }

// Reports one field of the local date and time, picked by the mode fixed at construction. The
// moment comes from the installed clock, so replacing that clock changes what is reported here,
// while the timers below keep to the steady clock.
class StandardFunctionCLOCK : public ControlFunction {
 public:
  explicit StandardFunctionCLOCK(int64_t mode) : ControlFunction(0), mode(mode) {}

 protected:
  R Run(LogoDriver&, TokenList&) override {
    // One reading of the local time per call.
    const std::time_t now = std::chrono::system_clock::to_time_t(LOGOCLOCK()->WallNow());
    // localtime_r fills this local struct instead of a buffer shared by the process, so calls on
    // several threads do not overwrite each other.
    std::tm local{};
    localtime_r(&now, &local);
    switch (mode) {
      case 1:
        // tm_year counts from 1900, so 124 gives 2024; tm_mon below counts from 0, so January
        // needs the added 1.
        return Number(local.tm_year + 1900);
      case 2:
        return Number(local.tm_mon + 1);
      case 3:
        return Number(local.tm_mday);
      case 4:
        return Number(local.tm_hour);
      case 5:
        return Number(local.tm_min);
      default:
        // A mode outside 1 to 5 ends here and reports the seconds.
        return Number(local.tm_sec);
    }
  }

 private:
  int64_t mode;
};

// Milliseconds since the turtle's creation time when the mode is exactly "turtle", otherwise since
// the Logo start time. RESETTIME with the same mode moves the moment counted from.
class StandardFunctionTIME : public ControlFunction {
 public:
  explicit StandardFunctionTIME(std::string mode) : ControlFunction(0), Mode(std::move(mode)) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    if (Mode != "turtle") return Number(MillisSince(LogoStartTime()));
    const auto& look = LookupTurtle(d, GetTurtle(d));
    if (!look.Live || !look.Turtle) return std::unexpected(Error{"no such turtle"});
    std::chrono::steady_clock::time_point created;
    {
      // RESETTIME writes this time under the same lock. It is copied out so that the lock is
      // released before the result is built.
      std::lock_guard lock(types::id::Lock(*look.Turtle));
      created = types::id::Created(*look.Turtle);
    }
    return Number(MillisSince(created));
  }

 private:
  std::string Mode;
};

class StandardCommandRESETTIME : public LegacyCommand {
 public:
  explicit StandardCommandRESETTIME(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    if (Mode != "turtle") {
      ResetLogoStartTime();
      return 0;
    }
    const auto& look = LookupTurtle(d, GetTurtle(d));
    if (!look.Live || !look.Turtle) return std::unexpected(Error{"no such turtle"});
    std::lock_guard lock(types::id::Lock(*look.Turtle));
    // Created yields a reference, so the assignment changes the turtle's own record, which TIME
    // then counts from.
    types::id::Created(*look.Turtle) = std::chrono::steady_clock::now();
    return 0;
  }

 private:
  std::string Mode;
};

class StandardCommandSETSLEEPMS : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    if (in.Content.empty() || !in.Content[0] || in.Content[0]->List)
      return std::unexpected(Error{"I NEED A VALUE"});
    // Microseconds per statement, kept within an hour so that the product cannot overflow; a
    // long pause is slept in slices that end on a halt or a break.
    const int64_t micros = std::clamp<int64_t>(in.Content[0]->AsInteger(), 0, kMaxSpeedMicros);
    // An input of 2500 becomes 2,500,000 ns; a negative one was raised to 0 above.
    SetPacing(d, std::chrono::nanoseconds(micros * 1000));
    return 0;
  }
};

}  // namespace

// Returns a copy of the shared pointer, so a clock in a caller's hands outlives its replacement by
// SetLogoClock.
std::shared_ptr<LogoClock> LOGOCLOCK() {
  std::lock_guard lock(clockMu);
  return InstalledClock();
}

void SetLogoClock(std::shared_ptr<LogoClock> clock) {
  std::lock_guard lock(clockMu);
  InstalledClock() = clock ? std::move(clock) : std::make_shared<SystemLogoClock>();
}

LegacyFunctionPtr NewStandardFunctionCLOCK(int64_t mode) {
  return std::make_shared<StandardFunctionCLOCK>(mode);
}
LegacyFunctionPtr NewStandardFunctionTIME(std::string mode) {
  return std::make_shared<StandardFunctionTIME>(std::move(mode));
}
LegacyCommandPtr NewStandardCommandRESETTIME(std::string mode) {
  return std::make_shared<StandardCommandRESETTIME>(std::move(mode));
}
LegacyCommandPtr NewStandardCommandSETSLEEPMS() {
  return std::make_shared<StandardCommandSETSLEEPMS>();
}

}  // namespace gq::logo
