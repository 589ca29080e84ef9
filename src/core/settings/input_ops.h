#pragma once
// Operations on the input settings: break tests over the global key queue, the monitor key
// buffer, paddle buttons with their timed release, game-controller buttons and the mouse mode.
//
// Slot, button and pad numbers outside their arrays are caller errors. A bad slot throws
// gq::Abort (as every per-slot setting does); a paddle button above 4 or a pad above 1 reads as
// not pressed and is never stored.

#include <cstdint>
#include <vector>

#include "core/settings/clock.h"
#include "core/settings/enums.h"

namespace gq::settings {

// How long a press of paddle button 3 or 4 reads as pressed.
inline constexpr Duration PaddleButtonHold = std::chrono::milliseconds(500);

// True when Escape (27) is queued and NoEscape is off. The slot is not used.
bool KeyBufferHasBreak(int64_t slot);
// True when the special break key (kKeyBreak) is queued, whatever NoEscape says. The slot is not
// used.
bool KeyBufferHasSpecialBreak(int64_t slot);

// Appends the key to the slot's monitor key buffer; false, and nothing stored, when it already
// holds MaxMonitorKeys keys.
bool MonitorKeyAdd(int64_t slot, uint32_t key);

// Stores the paddle's value; a paddle outside 0 to 4 is never stored.
void IntSetPaddleValue(int64_t paddle, uint64_t value);
// The paddle's stored value; 0 for a paddle outside 0 to 4.
uint64_t IntGetPaddleValue(int64_t paddle);

// Sets the button's pressed state; a press of button 3 or 4 also starts its hold time. The slot
// is not used.
void IntSetPaddleButton(int64_t slot, int64_t button, bool pressed,
                        const Clock& clock = SteadyClock());
// Whether the button is pressed. A press whose hold time is over is released here and reads as
// not pressed. The slot is not used.
bool IntGetPaddleButton(int64_t slot, int64_t button, const Clock& clock = SteadyClock());

// The numbers of the pressed buttons of one game controller, ascending.
std::vector<int64_t> GetGPPressed(int64_t slot, int64_t pad);

// Stores the mode, sets the stick centre and travel of the modes that have presets, then calls
// mousemodecallback (outside any lock) when one is installed.
void SetMouseMode(MouseMode mode);

}  // namespace gq::settings
