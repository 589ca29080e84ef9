#pragma once
// The shell's key map: the ordered table that turns a window key event (GLFW key number, exact
// modifier set, action) into the 32-bit key code that the key dispatcher and every reader of the
// key buffer see. The first matching entry wins, so the order of the table is part of its
// meaning: several entries repeat an earlier key and modifier set and never apply.
//
// Codes: 1 to 26 Ctrl+A to Ctrl+Z, 9 Tab, 13 Enter, 27 Esc, 127 Backspace, 32 to 126 printable
// characters, 0x0421 to 0x047E the graphics characters of the text font, and the special codes
// from 0xE000 up, named in core/settings/key_codes.h.

#include <cstdint>

#include "vantor/controls.h"

namespace gq::kelbrin {

// Entries of the table SetupKeymapper builds.
inline constexpr int kKeymapEntries = 410;

// A new key map, the 410 entries in their order. Its first four entries are the toolkit's
// default map.
vantor::KeyTranslationMap SetupKeymapper();

}  // namespace gq::kelbrin
