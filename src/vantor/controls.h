#pragma once
// Input enumerations (the windowing library's own values) and the key translation map.

#include <cstdint>
#include <utility>
#include <vector>

namespace gq::vantor {

using Key = int;
inline constexpr Key KeyUnknown = -1, KeySpace = 32, Key0 = 48, Key9 = 57, KeyA = 65, KeyC = 67,
                     KeyZ = 90, KeyEscape = 256, KeyEnter = 257, KeyTab = 258, KeyBackspace = 259,
                     KeyF1 = 290, KeyF25 = 314, KeyKP0 = 320, KeyKPEqual = 336, KeyLeftShift = 340,
                     KeyRightSuper = 347, KeyMenu = 348, KeyLast = 348;

using ModifierKey = int;
inline constexpr ModifierKey ModNone = 0, ModShift = 1, ModControl = 2, ModAlt = 4, ModSuper = 8;

using Action = int;
inline constexpr Action Release = 0, Press = 1, Repeat = 2;

using MouseButton = int;
inline constexpr MouseButton MouseButton1 = 0, MouseButtonLeft = 0, MouseButtonRight = 1,
                             MouseButtonMiddle = 2, MouseButton8 = 7, MouseButtonLast = 7;

using Joystick = int;
inline constexpr Joystick Joystick1 = 0, Joystick16 = 15, JoystickLast = 15;

// One translation rule: the key with exactly these modifiers, for one of these actions, hands
// the application `Mapping`.
struct KeyState {
  ::gq::vantor::Key Key = KeyUnknown;
  ModifierKey Modifier = ModNone;
  std::vector<Action> States;
  int32_t Mapping = 0;
};

// Rules in order; the first that applies wins.
struct KeyTranslationMap {
  std::vector<KeyState> Rules;

  // (mapping, found) for the first rule with this key, exactly these modifiers and the action
  // among its states.
  std::pair<int32_t, bool> GetMapping(Key key, ModifierKey mods, Action action) const;
};

// Enter 13, Tab 9, Backspace 127 and Ctrl-C 3, each for press, release and repeat.
KeyTranslationMap NewDefaultMapper();

// Whether a character of the character callback is typed as it is: the plain letters, whose keys
// the key callback leaves to it, and every code point past ASCII that a layout or an input method
// gives (é, ∑, code points past U+FFFF). The other ASCII characters come through the key callback;
// the C1 controls, surrogates and the private-use block, where the special keys have their codes,
// are never typed.
inline bool TypedAsCharacter(uint32_t cp) {
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return true;
  if (cp < 0xA0 || cp > 0x10FFFF) return false;
  return !(cp >= 0xD800 && cp <= 0xDFFF) && !(cp >= 0xE000 && cp <= 0xF8FF);
}

}  // namespace gq::vantor
