#pragma once
// The pacing and inspection primitives: wait, sleep, dosleep, when, after, pause, co, debug and
// nodebug, the procedure flags (trace, step and their opposites), clearchar, the sphere settings,
// rem and lastrem.
//
// Every wait runs on the driver's thread and sleeps on the driver's clock (the clock of its sleep
// accumulator, which tests replace) in short slices, so a halt, a break key or the end of the
// slot ends it within a slice.

#include <chrono>

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

void BindWaitPrimitives(PrimitiveBindings& bindings);

// Whether a wait of the driver must end now: halted, the break key pressed, or the slot going.
bool WaitInterrupted(LogoDriver& d);
// Sleeps the span on the driver's clock, ending early once WaitInterrupted holds.
void WaitOnDriver(LogoDriver& d, std::chrono::nanoseconds span);

// Leaves step mode: clears the Step flag of every procedure of the driver's current turtle.
void DisableStepping(LogoDriver& d);

}  // namespace gq::logo
