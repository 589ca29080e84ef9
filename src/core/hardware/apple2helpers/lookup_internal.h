#pragma once
// The selected layer's screen found the ways the routines of this package need; each throws
// gq::Abort with its own message when the layer or its screen is missing.

#include <cstdint>
#include <span>
#include <string>

#include "core/interfaces/forward.h"

namespace gq::types {
class WideTextBuffer;
}

namespace gq::apple2helpers::detail {

// "Expected layer id TEXT not found" when the selected layer is missing.
types::WideTextBuffer& ExpectedScreen(interfaces::Interpretable& slot);
// Stores the id of the selected text layer without looking it up.
void SetSelectedID(const std::string& id);
// The slot index of the per-slot settings.
int SlotIndex(interfaces::Interpretable& slot);
// RealPutRun with the selected layer's screen already found (nullptr: looked up here).
void PutRunOn(interfaces::Interpretable& slot, types::WideTextBuffer* screen,
              std::span<const int32_t> runes);
// Of a text in pieces (PutPieces), the pieces whose lines a whole window of rows would scroll past
// leave nothing on the screen but the scrolls' blanks: when the pieces are plain text and line
// ends that only this screen takes, the window is cleared as those scrolls would leave it, and
// the index of the first piece still to put comes back (0 when none is left out).
size_t ClearScrolledPastPieces(interfaces::Interpretable& slot, types::WideTextBuffer& screen,
                               std::string_view text, std::span<const uint32_t> ends);
// True once the slot the interpreter runs in is stopping: every console wait then gives up.
bool SlotStopping(interfaces::Interpretable& slot);

}  // namespace gq::apple2helpers::detail
