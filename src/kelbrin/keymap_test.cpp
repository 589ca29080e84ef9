/*
 * Holds the key table that SetupKeymapper builds to its expected contents and order. One test
 * reads entries by position, one checks that the graphics entries fill their block of codes
 * without repeats, and two go through GetMapping to see which entry answers a key event when
 * several match. Each test builds its own map, so they share no state and can run in any order.
 * Inserting, removing or moving an entry shifts the positions after it, and the index numbers
 * written here must then move with it.
 */
#include "kelbrin/keymap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace gq::kelbrin {
namespace {

using vantor::Press, vantor::Release, vantor::Repeat;

// Modifier bits as GLFW numbers them, combined with |, so C | S is 3 and S | A is 5. An entry must
// carry exactly this set, which is why the Super case below, with modifier 8, finds nothing.
constexpr int S = 1, C = 2, A = 4;

// Spells an entry's action list as text in the fixed order P, Rel, Rep, whatever the order inside
// States. An action listed twice still appears once, because only a nonzero count matters: press
// and repeat give "PRep", press and release give "PRel".
std::string KmStates(const vantor::KeyState& e) {
  std::string s;
  if (std::count(e.States.begin(), e.States.end(), Press)) s += "P";
  if (std::count(e.States.begin(), e.States.end(), Release)) s += "Rel";
  if (std::count(e.States.begin(), e.States.end(), Repeat)) s += "Rep";
  return s;
}

TEST(KeyMap, EntriesStandInTheirPlaces) {
  const auto map = SetupKeymapper();
  // Must stop the test on a mismatch, since the loops below index Rules directly, up to entry 409.
  ASSERT_EQ(map.Rules.size(), static_cast<size_t>(kKeymapEntries));

  // One expected table row: its position, key, modifier set, the text KmStates gives for its
  // actions, and the resulting code. Rows 4 and 30 show how letters work: key 'A' without
  // modifiers yields 'A', and with Shift it yields 'a'.
  struct Case {
    int index, key, mods;
    const char* states;
    int32_t code;
  };
  // The first and last entry of every block, and every single entry between blocks.
  const Case cases[] = {
      {4, 'A', 0, "PRep", 'A'},
      {29, 'Z', 0, "PRep", 'Z'},
      {30, 'A', S, "PRep", 'a'},
      {55, 'Z', S, "PRep", 'z'},
      {56, 257, S, "P", 0xE090},
      {57, ' ', C, "PRep", 0xE01E},
      {58, ' ', S, "PRep", ' '},
      {59, ' ', C | S, "PRep", 0xE08F},
      {60, '=', C | S, "P", 0xE309},
      {61, '-', C | S, "P", 0xE30A},
      {62, '[', C | S, "PRel", 0xE08D},
      {63, ']', C | S, "PRel", 0xE08E},
      {64, '\\', C | S, "PRel", 0xE092},
      {65, 259, C | S, "PRep", 0xE08B},
      {66, 259, C, "PRep", 0xE091},
      {67, '`', C | S, "PRep", 0xE068},
      {68, '.', C | S, "PRep", 0xE093},
      {69, 265, S, "PRep", 0xE004},
      {70, 264, S, "PRep", 0xE005},
      {71, 258, 0, "PRep", 9},
      {72, 263, S, "PRep", 0xE05B},
      {73, 262, S, "PRep", 0xE05C},
      {74, 265, S, "PRep", 0xE30B},
      {75, 264, S, "PRep", 0xE30C},
      {76, '[', C, "P", 0xE311},
      {77, ']', C, "P", 0xE312},
      {78, 291, 0, "PRep", 0xE022},
      {79, 294, 0, "PRep", 0xE025},
      {81, 292, 0, "PRep", 0xE023},
      {84, 298, 0, "PRep", 0xE029},
      {85, ' ', C | A, "PRep", 0xE200},
      {86, 264, 0, "PRep", 0xE003},
      {89, 262, 0, "PRep", 0xE001},
      {90, 267, 0, "PRep", 0xE005},
      {93, 269, 0, "PRep", 0xE006},
      {94, 260, S, "PRep", 0xE00A},
      {95, 260, 0, "PRep", 0xE008},
      {96, 261, 0, "PRep", 0xE009},
      {97, 256, A, "PRep", 27},
      {98, 256, S, "PRep", 0xE02F},
      {99, 290, C, "P", 0xE311},
      {100, 291, C, "P", 0xE312},
      {101, '`', S | A, "PRep", 0x045A},
      {102, '`', A, "PRep", 0x0463},
      {193, '/', S | A, "PRep", 0x0470},
      {194, '/', A, "PRep", 0x0437},
      {195, 320, 0, "PRep", '0'},
      {204, 329, 0, "PRep", '9'},
      {205, 335, 0, "PRep", 13},
      {206, 334, 0, "PRep", '+'},
      {207, 333, 0, "PRep", '-'},
      {208, 332, 0, "PRep", '*'},
      {209, 331, 0, "PRep", '/'},
      {210, 330, 0, "PRep", '.'},
      {211, 336, 0, "PRep", '='},
      {212, 'A', C, "PRep", 1},
      {237, 'Z', C, "PRep", 26},
      {238, 'A', C, "PRep", 1},
      {263, 'Z', C, "PRep", 26},
      {264, 'A', A, "PRep", 'A'},
      {289, 'Z', A, "PRep", 'Z'},
      {290, '/', S | A, "PRep", '?'},
      {291, 'A', C | S, "PRep", 0xE071},
      {316, 'Z', C | S, "PRep", 0xE08A},
      {317, 280, 0, "P", 0xE016},
      {318, '1', S, "PRep", '!'},
      {327, '0', S, "PRep", ')'},
      {328, '`', S, "PRep", '~'},
      {338, '=', S, "PRep", '+'},
      {339, 263, C | S | A, "PRep", 0xE010},
      {342, 264, C | S | A, "PRep", 0xE01B},
      {343, 263, A, "PRep", 0xE000},
      {346, 264, A, "PRep", 0xE003},
      {347, 268, C | S | A, "PRep", 0xE01C},
      {348, 263, S | A, "PRep", 0xE012},
      {351, 264, S | A, "PRep", 0xE019},
      {352, 269, C | A, "P", 0xE302},
      {353, 256, 0, "PRep", 27},
      {354, 257, 0, "PRep", 13},
      {355, 257, A, "P", 0xE01D},
      {356, 259, 0, "PRep", 127},
      {357, 259, S, "PRep", 127},
      {358, 263, C | A, "P", 0xE304},
      {361, 264, C | A, "P", 0xE307},
      {362, 266, C | A, "P", 0xE303},
      {363, '[', C | A, "PRep", 0x045B},
      {373, '.', C | A, "PRep", 0x042E},
      {374, '1', C | S | A, "PRep", 0x0421},
      {383, '0', C | S | A, "PRep", 0x0429},
      {394, '.', C | S | A, "PRep", 0x043E},
      {395, '1', C | S, "P", 0xE0A0},
      {403, '9', C | S, "P", 0xE0A8},
      {404, '0', C | S, "P", 0xE0A9},
      {405, 342, A, "PRel", 0xE05D},
      {406, 346, A, "PRel", 0xE05E},
      {407, 342, 0, "PRel", 0xE05D},
      {408, 346, 0, "PRel", 0xE05E},
      {409, 0, C | S, "PRel", 0xE02E},
  };
  for (const auto& c : cases) {
    const auto& e = map.Rules[c.index];
    EXPECT_EQ(e.Key, c.key) << "entry " << c.index;
    EXPECT_EQ(e.Modifier, c.mods) << "entry " << c.index;
    // KmStates returns a std::string, so this compares characters and not pointers. It is an exact
    // match: an entry that gained a repeat action would turn "P" into "PRep" and fail.
    EXPECT_EQ(KmStates(e), c.states) << "entry " << c.index;
    EXPECT_EQ(e.Mapping, c.code) << "entry " << c.index;
  }

  // Entries 0 to 3 are the toolkit's default rules; they answer release and repeat.
  const struct {
    // No action text here, because only release and repeat are checked for these rules. Their
    // press action is covered through GetMapping in FirstMatchingEntryWins.
    int key, mods;
    int32_t code;
  } head[] = {{257, 0, 13}, {258, 0, 9}, {259, 0, 127}, {'C', C, 3}};
  for (int i = 0; i < 4; ++i) {
    const auto& e = map.Rules[i];
    EXPECT_EQ(e.Key, head[i].key);
    EXPECT_EQ(e.Modifier, head[i].mods);
    EXPECT_EQ(e.Mapping, head[i].code);
    EXPECT_NE(KmStates(e).find("Rel"), std::string::npos);
    EXPECT_NE(KmStates(e).find("Rep"), std::string::npos);
  }
}

// Entries 101 to 194 are 94 rows, and 0x0421 to 0x047E is also 94 codes (0x5D + 1). With 94
// distinct codes whose lowest and highest are the ends of that range, no code in between can be
// absent.
TEST(KeyMap, GraphicsKeysCoverTheFontBlockOnce) {
  const auto map = SetupKeymapper();
  std::set<int32_t> codes;
  std::set<std::pair<int, int>> keys;
  for (int i = 101; i <= 194; ++i) {
    const auto& e = map.Rules[i];
    EXPECT_TRUE(e.Modifier == (S | A) || e.Modifier == A) << "entry " << i;
    // insert reports false in second when the code is already in the set, which names the later of
    // two entries sharing a code.
    EXPECT_TRUE(codes.insert(e.Mapping).second) << "code repeated at entry " << i;
    // A repeated key and modifier pair would leave the later entry without effect, and its
    // character could not be typed through it.
    EXPECT_TRUE(keys.insert({e.Key, e.Modifier}).second) << "key repeated at entry " << i;
  }
  // Ends the test before begin and rbegin are dereferenced, which an empty set would not allow.
  ASSERT_EQ(codes.size(), 94u);
  EXPECT_EQ(*codes.begin(), 0x0421);
  EXPECT_EQ(*codes.rbegin(), 0x047E);
}

// Runs key events through the lookup, so it sees the effect of the order and not just the
// contents. Alt+A must give 0x043B from the graphics entries, although entry 264 maps the same key
// and modifier to 'A'. Ctrl+Shift+K gives 0xE07B, ten codes after the 0xE071 of Ctrl+Shift+A.
TEST(KeyMap, FirstMatchingEntryWins) {
  const auto map = SetupKeymapper();
  struct Case {
    const char* what;
    int key, mods, action;
    bool found;
    int32_t code;
  };
  const Case cases[] = {
      {"Enter press", 257, 0, Press, true, 13},
      {"Enter repeat", 257, 0, Repeat, true, 13},
      {"Tab press", 258, 0, Press, true, 9},
      {"Backspace repeat", 259, 0, Repeat, true, 127},
      {"Ctrl+C press", 'C', C, Press, true, 3},
      {"Ctrl+C repeat", 'C', C, Repeat, true, 3},
      {"Shift+Up is Page Up", 265, S, Press, true, 0xE004},
      {"Shift+Down is Page Down", 264, S, Repeat, true, 0xE005},
      {"Ctrl+letter", 'Q', C, Press, true, 17},
      {"Ctrl+Shift+letter", 'K', C | S, Press, true, 0xE07B},
      {"Alt+letter is graphics", 'A', A, Press, true, 0x043B},
      {"Shift+Alt+letter is graphics", 'X', S | A, Repeat, true, 0x0421},
      {"Shift+Alt+slash is graphics", '/', S | A, Press, true, 0x0470},
      {"Ctrl+Alt+minus", '-', C | A, Press, true, 0x042D},
      {"Shift+digit", '2', S, Press, true, '@'},
      {"Shift+apostrophe", '\'', S, Press, true, '"'},
      {"keypad 7", 327, 0, Repeat, true, '7'},
      {"keypad Enter", 335, 0, Press, true, 13},
      {"Escape", 256, 0, Press, true, 27},
      {"Alt+Escape", 256, A, Press, true, 27},
      {"Shift+Escape", 256, S, Press, true, 0xE02F},
      {"Alt+Enter press", 257, A, Press, true, 0xE01D},
      {"Shift+Backspace", 259, S, Press, true, 127},
      {"F2", 291, 0, Press, true, 0xE022},
      {"Ctrl+F1", 290, C, Press, true, 0xE311},
      {"Left Alt press", 342, 0, Press, true, 0xE05D},
      {"Right Alt with Alt", 346, A, Press, true, 0xE05E},
      {"Ctrl+Shift+0", '0', C | S, Press, true, 0xE0A9},
      {"Ctrl+Shift+Home+Alt", 268, C | S | A, Press, true, 0xE01C},
      // Entries marked press only do not repeat.
      {"Caps Lock repeat", 280, 0, Repeat, false, 0},
      {"Alt+Enter repeat", 257, A, Repeat, false, 0},
      {"Ctrl+Shift+digit repeat", '5', C | S, Repeat, false, 0},
      {"Ctrl+Alt+Left repeat", 263, C | A, Repeat, false, 0},
      {"Ctrl+Shift+= repeat", '=', C | S, Repeat, false, 0},
      // Keys without an entry for that modifier set.
      {"plain digit", '1', 0, Press, false, 0},
      {"Ctrl+digit", '1', C, Press, false, 0},
      {"F1", 290, 0, Press, false, 0},
      {"F4", 293, 0, Press, false, 0},
      {"F10", 299, 0, Press, false, 0},
      {"Shift+keypad digit", 321, S, Press, false, 0},
      {"Super+A", 'A', 8, Press, false, 0},
      {"letter release", 'A', C, Release, false, 0},
      {"key number 0 with Ctrl+Shift", 0, C | S, Press, true, 0xE02E},
  };
  for (const auto& c : cases) {
    const auto [code, found] = map.GetMapping(c.key, c.mods, c.action);
    EXPECT_EQ(found, c.found) << c.what;
    // For a row that expects no match the code column is only filler, so it is not compared.
    if (c.found) {
      EXPECT_EQ(code, c.code) << c.what;
    }
  }
}

// Pins the exact list of entries whose code is hidden, so that a reordering which hides another
// entry, or uncovers one of these, is noticed.
TEST(KeyMap, OverriddenEntriesNeverDeliverTheirCode) {
  const auto map = SetupKeymapper();
  // Entries for which an earlier entry answers some key, modifier set and action of theirs with
  // a different code. Repeats of an earlier entry with the same code are harmless.
  std::vector<int> overridden;
  for (int i = 0; i < kKeymapEntries; ++i) {
    const auto& e = map.Rules[i];
    // Each action is looked up separately, because an earlier entry may answer just some of the
    // actions of a later one. The entry matches its own event, so a differing code can only come
    // from an entry before it.
    for (int a : e.States) {
      if (map.GetMapping(e.Key, e.Modifier, a).first != e.Mapping) {
        overridden.push_back(i);
        // One hidden action is enough, and leaving here keeps an entry from being listed twice.
        break;
      }
    }
  }
  // The second Shift+Up and Shift+Down entries, which lose to entries 69 and 70.
  std::vector<int> expected = {74, 75};
  // The 26 Alt+letter entries and Shift+Alt+slash, 27 in all, lose to the graphics entries 101 to
  // 194. The second run of Ctrl+letter entries, 238 to 263, is not expected here because it
  // repeats the codes of 212 to 237.
  for (int i = 264; i <= 290; ++i) expected.push_back(i);
  EXPECT_EQ(overridden, expected);
}

}  // namespace
}  // namespace gq::kelbrin
