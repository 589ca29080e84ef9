#pragma once
// RealPut: the one character sink of a slot's console. It routes a code point to the
// interpreter's DOS-command capture, to an open output file, to the colour and screen-control
// codes or to the text screen, copies screen output to the dribble file, and pages the console
// with a "Press a key" prompt. Beep and BeepError are the console's two sounds.
//
// The paging record, DisableMetaMode and the key buffer are process-wide settings; the
// capture, colour-byte and last-character flags belong to the interpreter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "core/interfaces/forward.h"

namespace gq::apple2helpers {

using interfaces::Interpretable;

// Outputs one code point; cont marks a character that continues a word broken at the window's
// edge.
void RealPut(Interpretable& slot, int32_t ch, bool cont);
// RealPut for each code point of a run, the first not continued and each later one continued
// when it starts at the window's left edge; the screen and the output files are looked up once
// (again after a control character).
void RealPutRun(Interpretable& slot, std::span<const int32_t> runes);

// Plays the console beep; unless noblock, returns after the sound has played.
void Beep(Interpretable& slot, bool noblock);
void BeepError(Interpretable& slot);

// The clock of the paging check (real time unless replaced; nullptr restores it).
using PagingClock = std::function<std::chrono::steady_clock::time_point()>;
void SetPagingClock(PagingClock clock);

}  // namespace gq::apple2helpers
