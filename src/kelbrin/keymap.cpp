/*
 * Builds the table that turns a key and its modifiers, as GLFW numbers them, into the code the key
 * dispatcher acts on or types. SetupKeymapper starts from the default mapper's rules, appends its
 * own through KmBuilder and returns the finished map. Order matters: where two rules fit the same
 * key, modifiers and state, the earlier one wins, so a new rule has to stand before the one it is
 * to beat. Modifier sets are compared whole, so Ctrl+Shift needs a rule of its own beside those
 * for Ctrl and for Shift.
 */
#include "kelbrin/keymap.h"

#include <array>
#include <utility>
#include <vector>

// Only the key, modifier and action numbers are taken from the windowing library.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "core/settings/key_codes.h"

namespace gq::kelbrin {

namespace {

// GLFW's modifiers are single bits (Shift 1, Ctrl 2, Alt 4), so a combination is their union:
// Ctrl+Shift is 3.
constexpr int kmShift = GLFW_MOD_SHIFT, kmCtrl = GLFW_MOD_CONTROL, kmAlt = GLFW_MOD_ALT;
constexpr int kmCtrlShift = kmCtrl | kmShift, kmShiftAlt = kmShift | kmAlt,
              kmCtrlAlt = kmCtrl | kmAlt, kmCtrlShiftAlt = kmCtrl | kmShift | kmAlt;

// One key of the graphics-character block: its code with Shift+Alt and with Alt.
struct KmGraphicsKey {
  int Key;
  int32_t ShiftAlt;
  int32_t Alt;
};

// The 47 keys with two codes each cover 0x0421 to 0x047E, 94 codes, exactly once. Changing a
// single entry therefore leaves one character without a key here and gives another two; swap
// entries instead.
constexpr std::array<KmGraphicsKey, 47> kKmGraphics = {{
    {GLFW_KEY_GRAVE_ACCENT, 0x045A, 0x0463},
    {GLFW_KEY_1, 0x0422, 0x0441},
    {GLFW_KEY_2, 0x0423, 0x0442},
    {GLFW_KEY_3, 0x0424, 0x0443},
    {GLFW_KEY_4, 0x0425, 0x0444},
    {GLFW_KEY_5, 0x0426, 0x0453},
    {GLFW_KEY_6, 0x044B, 0x0454},
    {GLFW_KEY_7, 0x044C, 0x0455},
    {GLFW_KEY_8, 0x044D, 0x0457},
    {GLFW_KEY_9, 0x044E, 0x0458},
    {GLFW_KEY_0, 0x0451, 0x044F},
    {GLFW_KEY_MINUS, 0x0452, 0x0450},
    {GLFW_KEY_EQUAL, 0x0456, 0x0459},
    {GLFW_KEY_A, 0x0432, 0x043B},
    {GLFW_KEY_B, 0x042C, 0x042E},
    {GLFW_KEY_C, 0x047E, 0x042B},
    {GLFW_KEY_D, 0x0430, 0x043D},
    {GLFW_KEY_E, 0x0431, 0x045C},
    {GLFW_KEY_F, 0x0461, 0x0467},
    {GLFW_KEY_G, 0x0473, 0x0468},
    {GLFW_KEY_H, 0x0466, 0x0462},
    {GLFW_KEY_I, 0x0478, 0x047D},
    {GLFW_KEY_J, 0x0472, 0x0476},
    {GLFW_KEY_K, 0x047A, 0x047B},
    {GLFW_KEY_L, 0x046B, 0x047C},
    {GLFW_KEY_M, 0x0438, 0x042A},
    {GLFW_KEY_N, 0x0439, 0x044A},
    {GLFW_KEY_O, 0x046C, 0x045E},
    {GLFW_KEY_P, 0x046D, 0x045F},
    {GLFW_KEY_Q, 0x0434, 0x045B},
    {GLFW_KEY_R, 0x0471, 0x0474},
    {GLFW_KEY_S, 0x0433, 0x0427},
    {GLFW_KEY_T, 0x0477, 0x0479},
    {GLFW_KEY_U, 0x0465, 0x0475},
    {GLFW_KEY_V, 0x0460, 0x043F},
    {GLFW_KEY_W, 0x0435, 0x045D},
    {GLFW_KEY_X, 0x0421, 0x043C},
    {GLFW_KEY_Y, 0x0464, 0x046A},
    {GLFW_KEY_Z, 0x0440, 0x043E},
    {GLFW_KEY_LEFT_BRACKET, 0x0469, 0x0449},
    {GLFW_KEY_RIGHT_BRACKET, 0x0447, 0x0445},
    {GLFW_KEY_BACKSLASH, 0x0446, 0x0448},
    {GLFW_KEY_SEMICOLON, 0x046E, 0x042F},
    {GLFW_KEY_APOSTROPHE, 0x046F, 0x043A},
    {GLFW_KEY_COMMA, 0x0428, 0x042D},
    {GLFW_KEY_PERIOD, 0x0429, 0x0436},
    {GLFW_KEY_SLASH, 0x0470, 0x0437},
}};

// A key and the character it gives in some modifier set.
struct KmKeyChar {
  int Key;
  // Plain ASCII in both tables below; the 0x0400 for Ctrl+Shift+Alt is added where the rule is
  // made.
  int32_t Char;
};

// The digit and punctuation keys with their US shifted symbols.
constexpr std::array<KmKeyChar, 21> kKmShifted = {{
    {GLFW_KEY_1, '!'},
    {GLFW_KEY_2, '@'},
    {GLFW_KEY_3, '#'},
    {GLFW_KEY_4, '$'},
    {GLFW_KEY_5, '%'},
    {GLFW_KEY_6, '^'},
    {GLFW_KEY_7, '&'},
    {GLFW_KEY_8, '*'},
    {GLFW_KEY_9, '('},
    {GLFW_KEY_0, ')'},
    {GLFW_KEY_GRAVE_ACCENT, '~'},
    {GLFW_KEY_PERIOD, '>'},
    {GLFW_KEY_COMMA, '<'},
    {GLFW_KEY_SLASH, '?'},
    {GLFW_KEY_SEMICOLON, ':'},
    {GLFW_KEY_APOSTROPHE, '"'},
    {GLFW_KEY_LEFT_BRACKET, '{'},
    {GLFW_KEY_RIGHT_BRACKET, '}'},
    {GLFW_KEY_BACKSLASH, '|'},
    {GLFW_KEY_MINUS, '_'},
    {GLFW_KEY_EQUAL, '+'},
}};

// Ctrl+Shift+Alt on these keys gives 0x0400 + the shifted symbol.
constexpr std::array<KmKeyChar, 21> kKmCtrlShiftAlt = {{
    {GLFW_KEY_1, '!'},
    {GLFW_KEY_2, '@'},
    {GLFW_KEY_3, '#'},
    {GLFW_KEY_4, '$'},
    {GLFW_KEY_5, '%'},
    {GLFW_KEY_6, '^'},
    {GLFW_KEY_7, '&'},
    {GLFW_KEY_8, '*'},
    {GLFW_KEY_9, '('},
    {GLFW_KEY_0, ')'},
    {GLFW_KEY_LEFT_BRACKET, '{'},
    {GLFW_KEY_RIGHT_BRACKET, '}'},
    {GLFW_KEY_BACKSLASH, '|'},
    {GLFW_KEY_GRAVE_ACCENT, '~'},
    {GLFW_KEY_MINUS, '_'},
    {GLFW_KEY_EQUAL, '+'},
    {GLFW_KEY_SEMICOLON, ':'},
    {GLFW_KEY_APOSTROPHE, '"'},
    {GLFW_KEY_SLASH, '?'},
    {GLFW_KEY_COMMA, '<'},
    {GLFW_KEY_PERIOD, '>'},
}};

// Ctrl+Alt on these keys gives 0x0400 + the key's own character.
constexpr std::array<int, 11> kKmCtrlAlt = {
    GLFW_KEY_LEFT_BRACKET, GLFW_KEY_RIGHT_BRACKET, GLFW_KEY_BACKSLASH, GLFW_KEY_GRAVE_ACCENT,
    GLFW_KEY_MINUS,        GLFW_KEY_EQUAL,         GLFW_KEY_SEMICOLON, GLFW_KEY_APOSTROPHE,
    GLFW_KEY_SLASH,        GLFW_KEY_COMMA,         GLFW_KEY_PERIOD,
};

// Collects rules in the order of the Add calls, which is also their priority.
class KmBuilder {
 public:
  // The map passed in keeps its rules at the front, so they take precedence over those added
  // later.
  explicit KmBuilder(vantor::KeyTranslationMap map) : map_(std::move(map)) {}

  // Appends without looking for an existing rule. A second rule for the same key, modifiers and
  // state is stored but has no effect.
  void Add(int key, int mods, const std::vector<vantor::Action>& states, int32_t code) {
    map_.Rules.push_back({key, mods, states, code});
  }

  // Moves the rules out of the builder, so it belongs after the last Add and is to be called once.
  vantor::KeyTranslationMap Take() { return std::move(map_); }

 private:
  vantor::KeyTranslationMap map_;
};

}  // namespace

vantor::KeyTranslationMap SetupKeymapper() {
  using vantor::Press, vantor::Release, vantor::Repeat;
  // The states a rule answers to: pr also fires while the key is held, p once for a press, and
  // prel on press and release but not on repeat.
  const std::vector<vantor::Action> pr = {Press, Repeat};
  const std::vector<vantor::Action> p = {Press};
  const std::vector<vantor::Action> prel = {Press, Release};

  // Entries 0 to 3: Enter, Tab, Backspace and Ctrl+C.
  KmBuilder b(vantor::NewDefaultMapper());

  // A plain letter gives its key number, the uppercase ASCII code, 65 for A. The character to type
  // comes with the window's character event instead.
  for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) b.Add(k, 0, pr, k);
  // Adding 32 gives the lowercase ASCII code: 65 becomes 97 for A.
  for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) b.Add(k, kmShift, pr, k + 32);

  b.Add(GLFW_KEY_ENTER, kmShift, p, settings::kKeyShiftEnter);
  b.Add(GLFW_KEY_SPACE, kmCtrl, pr, settings::kKeyCtrlSpace);
  b.Add(GLFW_KEY_SPACE, kmShift, pr, ' ');
  b.Add(GLFW_KEY_SPACE, kmCtrlShift, pr, settings::kKeyCtrlShiftSpace);
  // Press only, so holding the key moves the volume by one step and does not run it to the limit.
  b.Add(GLFW_KEY_EQUAL, kmCtrlShift, p, settings::kKeyCtrlShiftEqual);
  b.Add(GLFW_KEY_MINUS, kmCtrlShift, p, settings::kKeyCtrlShiftMinus);
  // Without repeat, a held key sends its code once on the way down and once on the way up.
  b.Add(GLFW_KEY_LEFT_BRACKET, kmCtrlShift, prel, settings::kKeyCtrlShiftLeftBracket);
  b.Add(GLFW_KEY_RIGHT_BRACKET, kmCtrlShift, prel, settings::kKeyCtrlShiftRightBracket);
  b.Add(GLFW_KEY_BACKSLASH, kmCtrlShift, prel, settings::kKeyCtrlShiftBackslash);
  b.Add(GLFW_KEY_BACKSPACE, kmCtrlShift, pr, settings::kKeyCtrlShiftBackspace);
  b.Add(GLFW_KEY_BACKSPACE, kmCtrl, pr, settings::kKeyCtrlBackspace);
  b.Add(GLFW_KEY_GRAVE_ACCENT, kmCtrlShift, pr, settings::kKeyCtrlShiftGrave);
  b.Add(GLFW_KEY_PERIOD, kmCtrlShift, pr, settings::kKeyCtrlShiftPeriod);
  b.Add(GLFW_KEY_UP, kmShift, pr, settings::kKeyPageUp);
  b.Add(GLFW_KEY_DOWN, kmShift, pr, settings::kKeyPageDown);
  b.Add(GLFW_KEY_TAB, 0, pr, 9);
  b.Add(GLFW_KEY_LEFT, kmShift, pr, 0xE05B);
  b.Add(GLFW_KEY_RIGHT, kmShift, pr, 0xE05C);
  b.Add(GLFW_KEY_UP, kmShift, pr, 0xE30B);
  b.Add(GLFW_KEY_DOWN, kmShift, pr, 0xE30C);
  // Ctrl+F1 and Ctrl+F2 below give the same two codes.
  b.Add(GLFW_KEY_LEFT_BRACKET, kmCtrl, p, 0xE311);
  b.Add(GLFW_KEY_RIGHT_BRACKET, kmCtrl, p, 0xE312);
  // The code follows the key's number: F2 gives 0xE022, F9 gives 0xE029. F1 and F4 are not in the
  // list, so pressed alone they get no rule here.
  for (int f : {2, 5, 6, 3, 7, 8, 9}) b.Add(GLFW_KEY_F1 + f - 1, 0, pr, 0xE020 + f);
  b.Add(GLFW_KEY_SPACE, kmCtrlAlt, pr, 0xE200);
  b.Add(GLFW_KEY_DOWN, 0, pr, settings::kKeyDown);
  b.Add(GLFW_KEY_UP, 0, pr, settings::kKeyUp);
  b.Add(GLFW_KEY_LEFT, 0, pr, settings::kKeyLeft);
  b.Add(GLFW_KEY_RIGHT, 0, pr, settings::kKeyRight);
  b.Add(GLFW_KEY_PAGE_DOWN, 0, pr, settings::kKeyPageDown);
  b.Add(GLFW_KEY_PAGE_UP, 0, pr, settings::kKeyPageUp);
  b.Add(GLFW_KEY_HOME, 0, pr, settings::kKeyHome);
  b.Add(GLFW_KEY_END, 0, pr, settings::kKeyEnd);
  b.Add(GLFW_KEY_INSERT, kmShift, pr, 0xE00A);
  b.Add(GLFW_KEY_INSERT, 0, pr, settings::kKeyInsert);
  b.Add(GLFW_KEY_DELETE, 0, pr, settings::kKeyDelete);
  b.Add(GLFW_KEY_ESCAPE, kmAlt, pr, 27);
  b.Add(GLFW_KEY_ESCAPE, kmShift, pr, settings::kKeyShiftEsc);
  b.Add(GLFW_KEY_F1, kmCtrl, p, 0xE311);
  b.Add(GLFW_KEY_F2, kmCtrl, p, 0xE312);

  // Has to come before the Alt letters further down, which would otherwise make Alt+A give 65
  // instead of 0x043B.
  for (const auto& g : kKmGraphics) {
    b.Add(g.Key, kmShiftAlt, pr, g.ShiftAlt);
    b.Add(g.Key, kmAlt, pr, g.Alt);
  }

  // GLFW numbers the keypad digits consecutively, so keypad 7 gives '7', the same character as the
  // top row.
  for (int d = 0; d <= 9; ++d) b.Add(GLFW_KEY_KP_0 + d, 0, pr, '0' + d);
  b.Add(GLFW_KEY_KP_ENTER, 0, pr, 13);
  b.Add(GLFW_KEY_KP_ADD, 0, pr, '+');
  b.Add(GLFW_KEY_KP_SUBTRACT, 0, pr, '-');
  b.Add(GLFW_KEY_KP_MULTIPLY, 0, pr, '*');
  b.Add(GLFW_KEY_KP_DIVIDE, 0, pr, '/');
  b.Add(GLFW_KEY_KP_DECIMAL, 0, pr, '.');
  b.Add(GLFW_KEY_KP_EQUAL, 0, pr, '=');

  // The second Ctrl copy and the Alt letters are shadowed by earlier entries; they stay so that
  // the table keeps its shape.
  for (int copy = 0; copy < 2; ++copy) {
    // The ASCII control characters: Ctrl+A gives 1, Ctrl+Z gives 26.
    for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) b.Add(k, kmCtrl, pr, k - GLFW_KEY_A + 1);
  }
  for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) b.Add(k, kmAlt, pr, k);
  b.Add(GLFW_KEY_SLASH, kmShiftAlt, pr, '?');
  for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) {
    // These are the codes behind the dispatcher's meta keys; K, for instance, gives 0xE07B.
    b.Add(k, kmCtrlShift, pr, settings::CtrlShiftKey(static_cast<char>(k)));
  }
  // Press only, since repeats would flip the case back and forth while the key is held.
  b.Add(GLFW_KEY_CAPS_LOCK, 0, p, settings::kKeyCapsLock);
  // GLFW key numbers name positions on a US keyboard, so Shift+2 gives '@' here whatever layout is
  // active.
  for (const auto& s : kKmShifted) b.Add(s.Key, kmShift, pr, s.Char);

  b.Add(GLFW_KEY_LEFT, kmCtrlShiftAlt, pr, 0xE010);
  b.Add(GLFW_KEY_RIGHT, kmCtrlShiftAlt, pr, 0xE011);
  b.Add(GLFW_KEY_UP, kmCtrlShiftAlt, pr, 0xE01A);
  b.Add(GLFW_KEY_DOWN, kmCtrlShiftAlt, pr, 0xE01B);
  // Alt alone leaves the arrows as they are; the other Alt combinations give them codes of their
  // own.
  b.Add(GLFW_KEY_LEFT, kmAlt, pr, settings::kKeyLeft);
  b.Add(GLFW_KEY_RIGHT, kmAlt, pr, settings::kKeyRight);
  b.Add(GLFW_KEY_UP, kmAlt, pr, settings::kKeyUp);
  b.Add(GLFW_KEY_DOWN, kmAlt, pr, settings::kKeyDown);
  b.Add(GLFW_KEY_HOME, kmCtrlShiftAlt, pr, 0xE01C);
  b.Add(GLFW_KEY_LEFT, kmShiftAlt, pr, 0xE012);
  b.Add(GLFW_KEY_RIGHT, kmShiftAlt, pr, 0xE013);
  b.Add(GLFW_KEY_UP, kmShiftAlt, pr, 0xE018);
  b.Add(GLFW_KEY_DOWN, kmShiftAlt, pr, 0xE019);
  b.Add(GLFW_KEY_END, kmCtrlAlt, p, 0xE302);
  b.Add(GLFW_KEY_ESCAPE, 0, pr, 27);
  b.Add(GLFW_KEY_ENTER, 0, pr, 13);
  // Press only, since a repeat would switch the window mode again while the keys are held.
  b.Add(GLFW_KEY_ENTER, kmAlt, p, settings::kKeyAltEnter);
  b.Add(GLFW_KEY_BACKSPACE, 0, pr, 127);
  b.Add(GLFW_KEY_BACKSPACE, kmShift, pr, 127);
  b.Add(GLFW_KEY_LEFT, kmCtrlAlt, p, 0xE304);
  b.Add(GLFW_KEY_RIGHT, kmCtrlAlt, p, 0xE305);
  b.Add(GLFW_KEY_UP, kmCtrlAlt, p, 0xE306);
  b.Add(GLFW_KEY_DOWN, kmCtrlAlt, p, 0xE307);
  b.Add(GLFW_KEY_PAGE_UP, kmCtrlAlt, p, 0xE303);
  // For these keys GLFW's number is the ASCII code of the unshifted character, so '[' (0x5B) gives
  // 0x045B.
  for (int k : kKmCtrlAlt) b.Add(k, kmCtrlAlt, pr, 0x0400 + k);
  // '!' (0x21) gives 0x0421, a code that Shift+Alt+X gives as well.
  for (const auto& s : kKmCtrlShiftAlt) b.Add(s.Key, kmCtrlShiftAlt, pr, 0x0400 + s.Char);
  // Relies on nine consecutive codes starting at kKeyCtrlShift1: digit 1 gives the first, digit 9
  // the first plus 8. Zero has a separate code, added next.
  for (int d = 1; d <= 9; ++d)
    b.Add(GLFW_KEY_0 + d, kmCtrlShift, p, settings::kKeyCtrlShift1 + d - 1);
  b.Add(GLFW_KEY_0, kmCtrlShift, p, 0xE0A9);
  // Both Alt keys have rules with and without the Alt bit, so their own event is recognised
  // whether or not it already counts Alt as held. Leaving out repeat keeps a held Alt from sending
  // its code again.
  b.Add(GLFW_KEY_LEFT_ALT, kmAlt, prel, settings::kKeyLeftAlt);
  b.Add(GLFW_KEY_RIGHT_ALT, kmAlt, prel, settings::kKeyRightAlt);
  b.Add(GLFW_KEY_LEFT_ALT, 0, prel, settings::kKeyLeftAlt);
  b.Add(GLFW_KEY_RIGHT_ALT, 0, prel, settings::kKeyRightAlt);
  // No key has the number 0; the entry never applies.
  b.Add(0, kmCtrlShift, prel, 0xE02E);
  return b.Take();
}

}  // namespace gq::kelbrin
