#pragma once
// The reset commands: reset (every turtle and the drawing; procedures stay), initialize (the
// whole world rebuilt from the reserved turtles, the user's gyrodeck saved and an untitled one
// started) and resetspace (the turtles of the caller's space), and the driver's turtle clean-up
// they use.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// resetall.
void BindResetPrimitives(PrimitiveBindings& b);

// Longest wait for the window's frames, for the world to settle and for logoroutines to end.
inline constexpr std::chrono::milliseconds kResetFrameWait{300};
inline constexpr std::chrono::milliseconds kResetSettleWait{2000};

// Runs the reset named "reset", "initialize" or "resetspace" for the calling turtle (none: the
// space "home" and no system rights). Reports no error of the steps it runs; every step runs even
// when one before it failed, and the closing steps run on every way out.
Status RunReset(LogoDriver& d, const std::shared_ptr<types::Turtle>& caller,
                const std::string& name);

// The tables of many turtles emptied at once: their logoroutines (other than the driver's own)
// are stopped first, then one pause lets them end, then every turtle's globals and properties
// are emptied and its message queue drained.
void EraseGlobalsAll(LogoDriver& d, const std::vector<std::string>& turtles, bool systemLevel);

// Waits until the window has drawn `frames` more frames: at once without a window, else at most
// `bound`, and no longer than a halt or a pending reboot.
void AwaitFrames(LogoDriver& d, int64_t frames, std::chrono::milliseconds bound);

// Erases every turtle of the world with its procedures and tables, the camera "snappy" again,
// then purges the world and asks the window side to drop every vector.
void EraseAllTurtlesOf(LogoDriver& d);

}  // namespace gq::logo
