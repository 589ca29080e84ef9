#pragma once
// The worker primitives: starting logoroutines (newworker, newworkerid), asking about them
// (workerp, myworker, myworkers, suspendp, zizedop, listworkers), suspending and resuming them,
// stopping them (halt, pacify), waiting for them (dawdle), ending the caller's program (finish,
// die, rest) and release; and the clocks, timers and pacing (year to seconds, time, age,
// resettime, resetage, setspeed).
//
// Every primitive runs on the calling driver's thread. A routine started while the current
// turtle is a system turtle is a system routine, out of reach of halt, pacify and the halt of
// the workspace.

#include <chrono>
#include <memory>
#include <string>

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

void BindAgentPrimitives(PrimitiveBindings& bindings);

// Calming one turtle: stops every logoroutine it owns or runs as its hatchling (the calling
// driver's own only gets its halt raised), with hatching blocked meanwhile; when it is the main
// driver's current turtle, the main program is halted too.
void CalmTurtle(LogoDriver& d, const std::string& name);

// Whether the name, lower-cased, begins with "system".
bool IsSystemTurtleName(const std::string& name);

// The date's source of time; tests install their own. The timers count on the steady clock
// from the package's start time (package_tables.h).
class LogoClock {
 public:
  virtual ~LogoClock() = default;
  virtual std::chrono::system_clock::time_point WallNow() = 0;
};
std::shared_ptr<LogoClock> LOGOCLOCK();
// None puts the system clock back.
void SetLogoClock(std::shared_ptr<LogoClock> clock);

// The longest pause per statement setspeed accepts, in microseconds (one hour).
constexpr int64_t kMaxSpeedMicros = 3'600'000'000;

}  // namespace gq::logo
