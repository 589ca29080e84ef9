#pragma once
// The key codes that travel through the key buffer, as the window's key map makes them and
// every reader of keys (console, line and key readers, editors, tracker, Logo primitives) sees
// them: signed 32-bit values. Printable keys are their code points, 1 to 26 are Ctrl+A to
// Ctrl+Z, and the special keys have codes from 0xE000 up. The key map (kelbrin/keymap.cpp) is
// the table of which key gives which code; the names here are the codes readers act on.

#include <cstdint>

namespace gq::settings {

inline constexpr int32_t kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeyBackspace = 127;

// Ctrl with a capital letter 'A' to 'Z'.
constexpr int32_t CtrlKey(char upper) { return upper - 'A' + 1; }

// Special keys.
inline constexpr int32_t kKeyLeft = 0xE000, kKeyRight = 0xE001, kKeyUp = 0xE002, kKeyDown = 0xE003,
                         kKeyPageUp = 0xE004, kKeyPageDown = 0xE005, kKeyEnd = 0xE006,
                         kKeyHome = 0xE007, kKeyInsert = 0xE008, kKeyDelete = 0xE009,
                         kKeyPaste = 0xE00A,  // Shift+Insert
    kKeyCapsLock = 0xE016, kKeyAltEnter = 0xE01D, kKeyCtrlSpace = 0xE01E, kKeyShiftEsc = 0xE02F,
                         kKeyWordLeft = 0xE05B,  // Shift+Left
    kKeyWordRight = 0xE05C,                      // Shift+Right
    kKeyLeftAlt = 0xE05D, kKeyRightAlt = 0xE05E,
                         kKeyCtrlShiftGrave = 0xE068,  // the slot-interrupt key
    kKeyCtrlShiftBackspace = 0xE08B, kKeyCtrlShiftLeftBracket = 0xE08D,
                         kKeyCtrlShiftRightBracket = 0xE08E, kKeyCtrlShiftSpace = 0xE08F,
                         kKeyShiftEnter = 0xE090, kKeyCtrlBackspace = 0xE091,
                         kKeyCtrlShiftBackslash = 0xE092, kKeyCtrlShiftPeriod = 0xE093,
                         kKeyCtrlShiftEqual = 0xE309, kKeyCtrlShiftMinus = 0xE30A;

// Function key n gives kKeyFunctionBase + n.
inline constexpr int32_t kKeyFunctionBase = 0xE020;
constexpr int32_t FunctionKey(int n) { return kKeyFunctionBase + n; }

// Ctrl+Shift with a letter gives kKeyCtrlShiftBase + the capital letter's code: 0xE071 to 0xE08A
// for 'A' to 'Z', the meta keys the window side handles.
inline constexpr int32_t kKeyCtrlShiftBase = 0xE030;
constexpr int32_t CtrlShiftKey(char upper) { return kKeyCtrlShiftBase + upper; }

// Ctrl+Shift+C: the special break key, which halts whatever NoEscape says.
inline constexpr int32_t kKeyBreak = CtrlShiftKey('C');

// Ctrl+Shift+1 to 9 give kKeyCtrlShift1 to kKeyCtrlShift1 + 8 (the first eight select slot 0 to 7);
// Ctrl+Shift+0 gives kKeyCtrlShift0.
inline constexpr int32_t kKeyCtrlShift1 = 0xE0A0, kKeyCtrlShift0 = 0xE0A9;

}  // namespace gq::settings
