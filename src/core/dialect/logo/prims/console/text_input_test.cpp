// The keyboard and text input primitives over a key queue the test fills, and the text screen
// read back.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/testing/text_screen_fixture.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

// The slot of the fixture, keeping what is typed into the console.
class PastingSlot : public apple2helpers::testsupport::FakeInterpreter {
 public:
  // Appends, so the text of successive keys commands runs together in Pasted.
  void AddPasteBuffer(const runestring::RuneString& text) override { Pasted += text.String(); }
  std::string Pasted;
};

class TextInput : public testsupport::TextScreenTest {
 protected:
  // The key queue is global, so keys left by one test would be read by the next. Both stop flags
  // are lowered before the base fixture takes down the driver and slot they sit on.
  void TearDown() override {
    settings::KeyBuffer.Clear();
    d.d->HaltImmediate = false;
    slot->Machine->Stopping = false;
    TextScreenTest::TearDown();
  }
  // A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
  void Type(const std::vector<uint32_t>& keys) {
    for (uint32_t k : keys) ASSERT_TRUE(settings::KeyBuffer.Push(k));
  }
  // Each byte becomes one key, with no UTF-8 decoding, so text past ASCII has to use the overload
  // above. The unsigned char keeps a high byte from being sign-extended into a huge code.
  void Type(const std::string& text) {
    for (unsigned char c : text) ASSERT_TRUE(settings::KeyBuffer.Push(c));
  }
};

TEST_F(TextInput, KeysFromTheQueue) {
  struct Case {
    std::vector<uint32_t> keys;
    std::string line, out;
    size_t left;  // keys still queued afterwards
  };
  const uint32_t esc = settings::kKeyEscape;
  // keyp and peekchar leave the key queued. readchar turns Left into 8, where readchars gives
  // 57344 for the same key. Escape ends readchars early and is itself consumed: of a, b, escape,
  // c, the call returns "ab" and leaves one key. A count of zero or below reads nothing.
  const std::vector<Case> cases = {
      {{}, "print keyp print peekchar", "FALSE; ", 0},
      {{'a'}, "print keyp print peekchar print readchar", "TRUE; a; a", 0},
      {{settings::kKeyLeft}, "print ascii readchar", "8", 0},
      {{settings::kKeyLeft}, "print ascii readchars 1", "57344", 0},
      {{settings::kKeyUp, settings::kKeyDelete},
       "print ascii rc print ascii readchar",
       "11; 127",
       0},
      {{'a', 'b', esc, 'c'}, "print readchars 3", "ab", 1},
      {{'x', 'y', 'z'}, "print rcs 2", "xy", 1},
      {{'q'}, "print readchars 0", "", 1},
      {{'q'}, "print readchars -4", "", 1},
  };
  for (const Case& c : cases) {
    settings::KeyBuffer.Clear();
    Type(c.keys);
    EXPECT_EQ(Run(c.line), c.out) << c.line;
    EXPECT_EQ(settings::KeyBuffer.Size(), c.left) << c.line;
  }
}

TEST_F(TextInput, LinesFromTheKeyboard) {
  struct Case {
    std::string typed, line, out;
  };
  // The carriage return ends each typed line. input stores at most the given number of characters,
  // so 5 of "abcdefgh" gives "abcde". answer drops the spaces around 12 and counts as a number.
  const std::vector<Case> cases = {
      {"hello world\r", "print readword", "hello world"},
      {"two words\r", "print rw", "two words"},
      {"a [b c] 3\ra [b c] 3\r", "print readlist print count readlist", "a [b c] 3; 3"},
      {"abcdefgh\r", "input \"v 5 print :v", "abcde"},
      {" 12 \r", "question \"how? print answer print numberp answer", "12; TRUE"},
      {"many words\r", "question [who?] print answer print numberp answer", "many words; FALSE"},
      {"x\r", "question \"q clearanswer print count answer", "0"},
  };
  for (const Case& c : cases) {
    settings::KeyBuffer.Clear();
    Type(c.typed);
    EXPECT_EQ(Run(c.line), c.out) << c.line;
  }
  // Typed code points past ASCII are words of the list; a line the lexer refuses fails with the
  // parser's error.
  Type(std::vector<uint32_t>{0xE9, ' ', 'w', 0xF6, ' ', 0x2211, 0x1D11E, '\r'});
  EXPECT_EQ(Run("print readlist"), "\xC3\xA9 w\xC3\xB6 \xE2\x88\x91\xF0\x9D\x84\x9E");
  Type(std::vector<uint32_t>{'a', ' ', 0x85, '\r'});
  // The position counts from zero: a is 0, the space 1 and the refused 0x85 is 2.
  EXPECT_EQ(Run("print readlist"), "error: unrecognized token at pos 2");
}

TEST_F(TextInput, InputRefusesAZeroLengthBeforeReading) {
  Type("abc\r");
  EXPECT_EQ(Run("input \"v 0"), "error: length must not be zero");
  EXPECT_EQ(settings::KeyBuffer.Size(), 4u) << "nothing read";
  EXPECT_EQ(Run("input \"v [3]"), "error: length must not be zero");
  // Both refusals left "abc" and its return queued, so this call reads those same keys and keeps
  // two of them.
  EXPECT_EQ(Run("make \"w 1 input \"w 2 print :w"), "ab") << "the rest of the line is ignored";
}

TEST_F(TextInput, KeysTypesTheTextIntoTheConsole) {
  auto pasting = std::make_shared<PastingSlot>();
  pasting->HUD = slot->HUD;
  pasting->GFX = slot->GFX;
  // ent is set from a bare pointer, so it must go back to the fixture's slot before pasting is
  // destroyed at the end of the test.
  d.d->ent = pasting.get();
  EXPECT_EQ(Run("keys [print [a b] 12.50 [c [d]]]"), "");
  // Brackets of inner lists are dropped, and 12.50 keeps its spelling as typed.
  EXPECT_EQ(pasting->Pasted, "print a b 12.50 c d");
  EXPECT_EQ(Run("keys \"fd"), "");
  EXPECT_EQ(pasting->Pasted, "print a b 12.50 c dfd");
  d.d->ent = slot.get();
}

// escapep reports the inverse of NoEscape. TearDown resets neither switch, so the test ends with
// both flags false.
TEST_F(TextInput, EscapeAndKeyClickSwitches) {
  EXPECT_EQ(Run("noescape print escapep"), "FALSE");
  EXPECT_TRUE(settings::NoEscape.load());
  EXPECT_EQ(Run("escape print escapep"), "TRUE");
  EXPECT_FALSE(settings::NoEscape.load());
  EXPECT_EQ(Run("keyclick print keyclickp"), "TRUE");
  EXPECT_TRUE(settings::KeyClick.Get().Enabled);
  EXPECT_EQ(Run("nokeyclick print keyclickp"), "FALSE");
  EXPECT_FALSE(settings::KeyClick.Get().Enabled);
}

TEST_F(TextInput, TheScreenReadBack) {
  Screen().GotoXY(0, 47);
  Screen().PutStr("last row");
  Screen().GotoXY(0, 3);
  Screen().PutStr("ab");
  // A double-width character covers the next cell.
  ASSERT_EQ(Run("settextsize 5"), "");
  Screen().PutStr("W");
  ASSERT_EQ(Run("settextsize 1"), "");
  Screen().PutStr("c");
  struct Case {
    std::string line, out;
  };
  // Rows run from 0 to 47. The position is column, then row: [1 47] is the second letter of "last
  // row". 1.9 is cut to 1 and a third item is ignored. In row 3 the cell covered by the wide W
  // adds nothing to the text.
  for (const Case& c : std::vector<Case>{
           {"print readtextline 47", "last row"},
           {"print readtextline 48", "error: out of bounds"},
           {"print readtextline -1", "error: out of bounds"},
           {"print readtextpos [100 0]", "error: out of bounds"},
           {"print readtextpos [0 48]", "error: out of bounds"},
           {"print readtextpos [1 47]", "a"},
           {"print readtextpos [1.9 47 5]", "a"},
           {"print readtextpos [1]", "error: EXPECT LIST"},
           {"print readtextline 3", "abWc"},
       }) {
    const std::string got = Run(c.line);
    // Spaces stored in cells count: the row is padded to its end.
    EXPECT_EQ(got.substr(0, got.find_last_not_of(' ') + 1), c.out) << c.line;
  }
}

TEST_F(TextInput, QuestionLogsNeitherTheReplyNorAnythingUnlessVerbose) {
  std::string logged;
  log::SetLogSink([&](std::string_view text) { logged += std::string(text) + "\n"; });
  Type("hunter2\r");
  EXPECT_EQ(Run("question \"password? print answer"), "hunter2");
  EXPECT_EQ(logged, "");
  settings::Verbose = true;
  Type("hunter2\r");
  EXPECT_EQ(Run("question \"password? print answer"), "hunter2");
  settings::Verbose = false;
  // The sink holds a reference to logged, so it is removed before that string goes out of scope.
  log::SetLogSink(nullptr);
  EXPECT_NE(logged.find("drv hasapi = false"), std::string::npos) << logged;
  // The verbose log gives the length of the reply, 7 for "hunter2", in place of its text.
  EXPECT_NE(logged.find("7 bytes"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
}

// A primitive that waits for a key is halted, and stops when the machine does.
TEST_F(TextInput, WaitsForKeysEndOnAHaltOrAStoppingMachine) {
  struct Case {
    std::string line, out;
    bool machine;  // the machine stops, not the driver
  };
  const std::string halted = "error: " + ErrHalt.Message;
  // A halt turns the call into an error and the two keys already read are not returned; a stopping
  // machine makes readchars return what it has, "ab".
  for (const Case& c : std::vector<Case>{{"print readchars 5", halted, false},
                                         {"input \"v 5", halted, false},
                                         {"print readchars 5", "ab", true}}) {
    settings::KeyBuffer.Clear();
    // Two keys and no return satisfy neither a count of five nor input, so each call has to wait.
    Type("ab");
    std::atomic<bool> done{false};
    std::string out;
    std::jthread caller([&] {
      out = Run(c.line);
      done = true;
    });
    EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); })) << c.line;
    if (c.machine)
      slot->Machine->Stopping = true;
    else
      d.d->HaltImmediate = true;
    // The join comes before out is read, since only done is atomic, and before the flags are
    // lowered, since a call that had not yet seen its flag would go on waiting.
    caller.join();
    EXPECT_EQ(out, c.out) << c.line;
    d.d->HaltImmediate = false;
    slot->Machine->Stopping = false;
  }
}

}  // namespace
}  // namespace gq::logo
