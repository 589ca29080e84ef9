#pragma once
// The shell's key map: the ordered table that turns a window key event (GLFW key number, exact
// modifier set, action) into the 32-bit key code that the key dispatcher and every reader of the
// key buffer see. The first matching entry wins, so the order of the table is part of its
// meaning: several entries repeat an earlier key and modifier set and never apply.
//
// Codes: 1 to 26 Ctrl+A to Ctrl+Z, 9 Tab, 13 Enter, 27 Esc, 127 Backspace, 32 to 126 printable
// characters, 0x0421 to 0x047E the graphics characters of the text font, and the special codes
// below from 0xE000 up.

#include <cstdint>

#include "vantor/controls.h"

namespace gq::kelbrin {

// Special key codes that the dispatcher or the full-screen programs act on by name.
inline constexpr int32_t kCodeLeft = 0xE000, kCodeRight = 0xE001, kCodeUp = 0xE002,
                         kCodeDown = 0xE003, kCodePageUp = 0xE004, kCodePageDown = 0xE005,
                         kCodeEnd = 0xE006, kCodeHome = 0xE007, kCodeInsert = 0xE008,
                         kCodeDelete = 0xE009, kCodeCapsLock = 0xE016, kCodeAltEnter = 0xE01D,
                         kCodeCtrlSpace = 0xE01E, kCodeF5 = 0xE025, kCodeF6 = 0xE026,
                         kCodeShiftEsc = 0xE02F, kCodeLeftAlt = 0xE05D, kCodeRightAlt = 0xE05E,
                         kCodeCtrlShiftGrave = 0xE068, kCodeCtrlShiftBackspace = 0xE08B,
                         kCodeCtrlShiftLeftBracket = 0xE08D,
                         kCodeCtrlShiftRightBracket = 0xE08E, kCodeCtrlShiftSpace = 0xE08F,
                         kCodeShiftEnter = 0xE090, kCodeCtrlBackspace = 0xE091,
                         kCodeCtrlShiftBackslash = 0xE092, kCodeCtrlShiftPeriod = 0xE093,
                         kCodeCtrlShiftEqual = 0xE309, kCodeCtrlShiftMinus = 0xE30A;

// Ctrl+Shift+letter gives kCodeCtrlShiftA - 1 + the letter's place in the alphabet (A is 1).
inline constexpr int32_t kCodeCtrlShiftA = 0xE071;
// Ctrl+Shift+1 to 9 give kCodeCtrlShift1 to kCodeCtrlShift1 + 8; Ctrl+Shift+0 gives 0xE0A9.
inline constexpr int32_t kCodeCtrlShift1 = 0xE0A0;

// The Ctrl+Shift code of a capital letter 'A' to 'Z'.
constexpr int32_t CtrlShiftCode(char letter) { return kCodeCtrlShiftA + (letter - 'A'); }

// Entries of the table SetupKeymapper builds.
inline constexpr int kKeymapEntries = 410;

// A new key map, the 410 entries in their order. Its first four entries are the toolkit's
// default map.
vantor::KeyTranslationMap SetupKeymapper();

}  // namespace gq::kelbrin
