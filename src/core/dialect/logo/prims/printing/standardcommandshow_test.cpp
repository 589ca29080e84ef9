/*
 * Compares the exact bytes that print, show, type and view produce, and checks the wrapping
 * functions under them and a few paging, justification and character primitives. ShowFixture
 * supplies a driver, a capturing console and the four commands; the form tests call Render or
 * JustifyText with a fixed width, while the output and halt tests run Execute. For a halt,
 * RunHalted pairs HaltingConsole with a second thread, so that the halt is raised while text is on
 * its way. The justification mode, the view cap and the settings are process-wide, so a test that
 * changes them has to put them back.
 */
#include "core/dialect/logo/prims/printing/standardcommandshow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/console/standardcommandcursor.h"
#include "core/dialect/logo/prims/words/standardfunctionchar.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenType;

// The order of the members matters: host is declared before d because the initializer of d reads
// it, and C++ initializes members in the order of their declaration.
struct ShowFixture {
  struct Host : DriverHost {
    std::vector<std::string> lines;
    // Records the line in place of running it, which lets a test see which command the driver was
    // asked to run.
    Status RunLine(LogoDriver&, const std::string& line) override {
      lines.push_back(line);
      return {};
    }
  };
  std::shared_ptr<Host> host = std::make_shared<Host>();
  testsupport::TestDriver d{[this] {
    DriverServices s;
    s.Host = host;
    return s;
  }()};
  testsupport::CapturingConsole console;
  // The flags stand in the order print form, no line end, viewer, justify. Only print is
  // justified; type shares its print form but drops the separators and the line end.
  StandardCommandSHOW print{true, false, false, true}, show{false, false, false, false},
      type{true, true, false, false}, view{false, true, true, false};
  ShowFixture() { d->ent = &console; }
  // The mode outlives the fixture, so it goes back to the initial "left" here, also when an ASSERT
  // leaves the test early.
  ~ShowFixture() { SetWrapMode("left"); }
  // The text must parse, as the result is unwrapped twice: once for the Result and once for the
  // list pointer, giving the caller its own list.
  types::TokenList Values(const std::string& text) { return **d->Parse(text); }
};

TEST(PrintingPrimitives, FormsOfPrintShowAndType) {
  ShowFixture f;
  struct Case {
    std::string values;
    std::string print, show, type;
  };
  // The rows "[a b]" and "a b" differ in the number of values. One list keeps the blank between
  // its items even under type, but two separate values are joined by type without one, giving
  // "ab". Show keeps a number as it was typed (2.50) and the bars of a quoted word.
  const std::vector<Case> cases = {
      {"[a [b c] d]", "a b c d\r\n", "[a [b c] d]\r\n", "a b c d"},
      {"[a b]", "a b\r\n", "[a b]\r\n", "a b"},
      {"2.50", "2.5\r\n", "2.50\r\n", "2.5"},
      {"0.0000001", "0\r\n", "0.0000001\r\n", "0"},
      {"|hello world|", "hello world\r\n", "|hello world|\r\n", "hello world"},
      {"[]", "\r\n", "[]\r\n", ""},
      {"a b", "a b\r\n", "a b\r\n", "ab"},
  };
  for (const auto& c : cases) {
    const auto values = f.Values(c.values);
    EXPECT_EQ(f.print.Render(*f.d.d, values, 40), c.print) << c.values;
    EXPECT_EQ(f.show.Render(*f.d.d, values, 40), c.show) << c.values;
    EXPECT_EQ(f.type.Render(*f.d.d, values, 40), c.type) << c.values;
  }
  // The token is built directly, with more digits than print shows: it stops at six decimals,
  // which is also why 0.0000001 prints as 0 above.
  auto third = NewToken(TokenType::NUMBER, "0.33333333333333333333");
  types::TokenList one;
  one.Push(third);
  EXPECT_EQ(f.print.Render(*f.d.d, one, 40), "0.333333\r\n");
}

TEST(PrintingPrimitives, JustificationWrapsAndAligns) {
  ShowFixture f;
  struct Case {
    std::string mode, values;
    int64_t width;
    std::string out;
  };
  // A line end is left out where a line fills its last row. At width 4, "abcdefgh" takes two whole
  // rows, so x follows directly, while the 11 characters of "toolongword" leave 3 in the last row
  // and get CR LF. Centring rounds the left padding down: (40 - 3) / 2 is 18. Mode "none" does not
  // wrap, so "a b" stays whole at width 2.
  const std::vector<Case> cases = {
      {"right", "abc", 40, std::string(37, ' ') + "abc"},
      {"center", "abc", 40, std::string(18, ' ') + "abc\r\n"},
      {"left", "abc", 40, "abc\r\n"},
      {"left", "abcd", 4, "abcd"},
      {"left", "[aa bb cc]", 5, "aa bbcc\r\n"},
      {"left", "[ab toolongword]", 4, "ab\r\ntoolongword\r\n"},
      {"left", "[abcdefgh x]", 4, "abcdefghx\r\n"},
      {"left", "[toolongword x]", 4, "toolongword\r\nx\r\n"},
      {"none", "[a   b]", 2, "a b\r\n"},
  };
  for (const auto& c : cases) {
    SetWrapMode(c.mode);
    EXPECT_EQ(f.print.Render(*f.d.d, f.Values(c.values), c.width), c.out)
        << c.mode << " " << c.values;
  }
  // A colour character counts as one character when lines are measured.
  SetWrapMode("right");
  const std::string colour = "\xEE\x84\x92";  // U+E112
  // The colour character is three bytes long. Counted as one character the line has 3 of 5 columns
  // and gets two blanks; counted in bytes it would seem full and get none.
  EXPECT_EQ(JustifyText(colour + "ab", 5, "right"), "  " + colour + "ab");
}

TEST(PrintingPrimitives, JustifiedTextCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    int64_t width;
    std::string mode, out;
  };
  // Some literals are split after a hex escape because the escape would otherwise take in a
  // following hex digit such as b. In the control byte row, the first word has 4 characters, and 4
  // + 1 + 1 is past 5, so c moves to a row of its own with four blanks before it.
  const std::vector<Case> cases = {
      {"   ab cd", 40, "left", "   ab cd\r\n"},                // leading blanks stay
      {"abc\xC3\xA9 de", 6, "left", "abc\xC3\xA9\r\nde\r\n"},  // 4 + 1 + 2 is past 6
      {"abc\xC3\xA9 d", 6, "left", "abc\xC3\xA9 d"},           // a full row needs no line end
      // Control bytes are characters of their words.
      {"a\x01"
       "b\x7f c",
       5, "right",
       " a\x01"
       "b\x7f    c"},
      {"ab\tcd\x0b\x0c"
       "ef\r\ngh",
       40, "left", "ab cd ef gh\r\n"},
      {"x\xC2\xA0y", 40, "center", std::string(18, ' ') + "x y\r\n"},  // U+00A0 is a space
      {"\xE6\x97\xA5\xE6\x9C\xAC"
       "ab cd",
       4, "left",
       "\xE6\x97\xA5\xE6\x9C\xAC"
       "abcd\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JustifyText(c.text, c.width, c.mode), c.out) << c.text << " " << c.width;
  }
}

TEST(PrintingPrimitives, WrapSplitsAtUnicodeWhiteSpace) {
  EXPECT_EQ(wrap("  a\xC2\xA0"
                 "b\tc\r\nd",
                 40),
            std::vector<std::string>{"  a b c d"});
  // Text of blanks alone gives no lines at all, not one empty line, although leading blanks are
  // kept when a word follows.
  EXPECT_TRUE(wrap("   ", 10).empty());
  EXPECT_EQ(fillchar(' ', -3), "");
  EXPECT_EQ(leadingSpaces("  x "), "  ");
  ShowFixture f;
  types::TokenList hard;
  hard.Push(NewToken(TokenType::IDENTIFIER,
                     "a\xC2\xA0"
                     "b"));
  // Print goes through the wrapping, which turns the no-break space into a plain one; show is not
  // justified and passes its bytes through.
  EXPECT_EQ(f.print.Render(*f.d.d, hard, 40), "a b\r\n");
  EXPECT_EQ(f.show.Render(*f.d.d, hard, 40),
            "a\xC2\xA0"
            "b\r\n");
}

// A list of n levels whose items at each level are one shared list twice: 2^n words in its
// text, held in n lists.
types::TokenPtr SharedNest(int levels, const std::string& leaf) {
  auto l = NewToken(TokenType::IDENTIFIER, leaf);
  // Each round puts the same token twice into a new list, so memory grows by one list while the
  // text doubles. Zero levels return the bare leaf. A walk of the result visits every path, so 40
  // levels can be started but not finished.
  for (int i = 0; i < levels; ++i) {
    auto up = NewToken(TokenType::LIST, "");
    up->List = types::NewTokenList();
    up->List->Push(l);
    up->List->Push(l);
    l = up;
  }
  return l;
}

// A console that keeps only the start of what it gets and tells the halting thread when the
// first text arrives, holding that text until the halt is raised: the run goes on after it only
// if its work is checked for the halt.
struct HaltingConsole : interfaces::StubInterpretable {
  std::mutex m;
  std::condition_variable cv;
  bool arrived = false, raised = false;
  std::atomic<int64_t> bytes{0};
  std::string start;
  void PutStr(const std::string& text) override {
    // The kept start stays below 512 characters: text is added only while it is under 256, and at
    // most 256 at a time. The byte count covers everything.
    if (start.size() < 256) start += text.substr(0, 256);
    bytes += static_cast<int64_t>(text.size());
    std::unique_lock lock(m);
    arrived = true;
    cv.notify_all();
    // Waiting releases the lock, which the halting thread needs to raise the flag. Once raised is
    // set, later calls pass straight through; the time limit keeps a failed halt from hanging the
    // test.
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return raised; });
  }
};

// The run of the command on the driver, with the halt raised from another thread once text
// first reaches the console.
Result<int64_t> RunHalted(ShowFixture& f, HaltingConsole& console, StandardCommandSHOW& cmd,
                          const types::TokenPtr& value) {
  f.d->ent = &console;
  std::thread halter([&] {
    std::unique_lock lock(console.m);
    console.cv.wait_for(lock, std::chrono::seconds(30), [&] { return console.arrived; });
    // Both flags are set under the console's lock, so a PutStr woken by raised returns with the
    // halt already up.
    f.d->HaltImmediate = true;
    console.raised = true;
    console.cv.notify_all();
  });
  types::TokenList values;
  values.Push(value);
  auto r = cmd.Execute(*f.d.d, nullptr, values, "show");
  {
    // A run that printed nothing must not leave the halter waiting.
    std::lock_guard lock(console.m);
    console.arrived = true;
    console.cv.notify_all();
  }
  halter.join();
  // The halt is cleared only after the join; before it, the other thread could still raise it
  // again and spoil the next run.
  f.d->HaltImmediate = false;
  // The caller's console is destroyed before its fixture, so the driver must not keep pointing at
  // it.
  f.d->ent = &f.console;
  return r;
}

TEST(PrintingPrimitives, EscapeStopsPrintingAHugeValue) {
  struct Case {
    std::string name;
    // A pointer to member, because each case runs on a fresh fixture and picks the command from
    // that one.
    StandardCommandSHOW ShowFixture::*cmd;
    types::TokenPtr value;
    int64_t size;  // bytes of the whole text
  };
  // Show of 40 levels writes 2^40 words, nearly as many blanks and two brackets for each of nearly
  // 2^40 lists, about 2^42 bytes in all. Print has no brackets and needs half of that. The type
  // case has only 20 levels, hence 2^21.
  const std::vector<Case> cases = {
      // 2^40 words: the text could never be made whole.
      {"show of a shared nest", &ShowFixture::show, SharedNest(40, "a"), int64_t{1} << 42},
      {"print of a shared nest", &ShowFixture::print, SharedNest(40, "a"), int64_t{1} << 41},
      {"type of a shared nest", &ShowFixture::type, SharedNest(20, "a"), int64_t{1} << 21},
      {"print of a long word", &ShowFixture::print,
       NewToken(TokenType::IDENTIFIER, std::string(8 << 20, 'w')), 8 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFixture f;
    HaltingConsole console;
    auto r = RunHalted(f, console, f.*c.cmd, c.value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, ErrHalt.Message);
    EXPECT_GT(console.bytes.load(), 0);
    // Less than half of the text shows that the run ended early, and the start checked next shows
    // that it had begun in the right form.
    EXPECT_LT(console.bytes.load(), c.size / 2);
    EXPECT_TRUE(console.start.starts_with(c.name.starts_with("show") ? "[[[["
                                          : c.name.ends_with("word") ? "www"
                                                                     : "a a"))
        << console.start.substr(0, 40);
  }
}

TEST(PrintingPrimitives, ViewOfAHugeValueIsCappedOrHalted) {
  ShowFixture f;
  utils::ScopeExit restore([was = MaxViewBytes.load()] { MaxViewBytes = was; });
  // The cap of 65536 bytes is far below the roughly 2^42 bytes of the value, so the view must fail
  // while rendering. The empty host list then shows that the editor was not opened.
  MaxViewBytes = 1 << 16;
  types::TokenList values;
  values.Push(SharedNest(40, "a"));
  auto r = f.view.Execute(*f.d.d, nullptr, values, "view");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, kViewTooLarge);
  EXPECT_TRUE(f.host->lines.empty());

  // Under the cap, a halt raised from elsewhere ends the rendering.
  MaxViewBytes = 256LL << 20;
  std::atomic<bool> returned{false};
  std::thread halter([&] {
    // The halt is raised again every millisecond until the call returns, so the test does not
    // depend on which thread gets going first. The returned flag must be set before the join, or
    // this loop would not end.
    while (!returned) {
      f.d->HaltImmediate = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  r = f.view.Execute(*f.d.d, nullptr, values, "view");
  returned = true;
  halter.join();
  f.d->HaltImmediate = false;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, ErrHalt.Message);
  EXPECT_TRUE(f.host->lines.empty());
}

// Lines of plain words take a shorter way than other text; at each of its limits (the width
// reached or passed before the last word, blanks doubled or at the ends, bytes that are not
// printable ASCII) the text breaks as the character walk breaks it.
TEST(PrintingPrimitives, PlainWordLinesBreakAsOtherText) {
  struct Case {
    std::string text;
    int64_t width;
    std::string mode, out;
  };
  const std::vector<Case> cases = {
      {"ab cd", 5, "left", "ab cd"},
      {"ab cd", 4, "left", "ab\r\ncd\r\n"},
      {"abcd ef", 4, "left", "abcdef\r\n"},
      {"ab cd ef", 5, "left", "ab cdef\r\n"},
      {"ab cd ef", 4, "left", "ab\r\ncd\r\nef\r\n"},
      {"abcdef gh", 4, "left", "abcdef\r\ngh\r\n"},
      {"abcdefgh", 3, "left", "abcdefgh\r\n"},
      {"word", 10, "right", "      word"},
      {"word", 9, "center", "  word\r\n"},
      {"a b c", 3, "center", "a b c\r\n"},
      {"line 101 of some words here 202", 40, "left", "line 101 of some words here 202\r\n"},
      {"line 101 of some words here 202", 10, "right", "  line 101   of somewords here       202"},
      {"a  b", 10, "left", "a b\r\n"},
      {"a b ", 10, "left", "a b\r\n"},
      {" a b", 10, "left", " a b\r\n"},
      {"a\tb", 10, "left", "a b\r\n"},
      {"a\x01 b", 10, "left", "a\x01 b\r\n"},
      {"\xC3\xA9t\xC3\xA9 ab", 5, "left", "\xC3\xA9t\xC3\xA9\r\nab\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JustifyText(c.text, c.width, c.mode), c.out) << c.text << " " << c.width;
  }
}

TEST(PrintingPrimitives, JustifiedTextMadeInPiecesMatchesTheWholeText) {
  ShowFixture f;
  // Words of two widths over many pieces of the rendering, so that piece ends fall inside
  // lines and words.
  auto list = NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  std::string whole;
  for (int i = 0; i < 30000; ++i) {
    const std::string w = i % 7 == 0 ? "\xC3\xA9t\xC3\xA9" : "abcdefghijk";
    list->List->Push(NewToken(TokenType::IDENTIFIER, w));
    // The words are joined by one blank, as print joins list items, so that JustifyText gets the
    // same text in one piece.
    whole += (i ? " " : "") + w;
  }
  types::TokenList values;
  values.Push(list);
  for (const std::string mode : {"left", "right", "center"}) {
    SetWrapMode(mode);
    const std::string out = f.print.Render(*f.d.d, values, 37);
    // Guards the test itself: with output shorter than this, few or no piece ends would be crossed
    // and the comparison would prove little.
    ASSERT_GT(out.size(), 2 * kViewPiece);
    EXPECT_EQ(out, JustifyText(whole, 37, mode)) << mode;
  }
}

TEST(PrintingPrimitives, OutputGoesToTheConsoleOrTheViewer) {
  ShowFixture f;
  ASSERT_TRUE(f.print.Execute(*f.d.d, nullptr, f.Values("[a [b c] d]"), "print"));
  ASSERT_TRUE(f.type.Execute(*f.d.d, nullptr, f.Values("[a b]"), "type"));
  // Show without any values writes nothing, not even a line end, so the console text below ends
  // with what type wrote.
  ASSERT_TRUE(f.show.Execute(*f.d.d, nullptr, {}, "show"));
  EXPECT_EQ(f.console.out, "a b c d\r\na b");

  ASSERT_TRUE(f.view.Execute(*f.d.d, nullptr, f.Values("[a [b]]"), "view"));
  EXPECT_EQ(settings::LogoEditBuffer.Get(), std::vector<std::string>{"[a [b]]"});
  EXPECT_TRUE(settings::LogoEditNoSave.load());
  // The viewer is reached by running ED through the host, after the text was put in the edit
  // buffer and saving was switched off.
  EXPECT_EQ(f.host->lines, std::vector<std::string>{"ED"});
  settings::LogoEditNoSave = false;
  settings::LogoEditBuffer.Set({});
}

TEST(PrintingPrimitives, JustificationModesAndTheirQuery) {
  ShowFixture f;
  // The left mode comes last so that the mode is "left" when the refused command below is tried.
  for (const auto& [mode, word] :
       std::vector<std::pair<std::string, std::string>>{{"centerjustify", "center"},
                                                        {"rightjustify", "right"},
                                                        {"nojustify", "none"},
                                                        {"leftjustify", "left"}}) {
    StandardCommandCURSOR c(mode);
    ASSERT_TRUE(c.Execute(*f.d.d, nullptr, {}, mode));
    EXPECT_EQ((*JustifyHandler(*f.d.d, nullptr, "justify", {}, {}))->Content, word);
  }
  // With a current turtle that does not exist, nojustify fails and must leave the mode as it was;
  // "none" at the end would mean it was set before the check.
  f.d->SetTurtle("ghost");
  EXPECT_EQ(
      StandardCommandCURSOR("nojustify").Execute(*f.d.d, nullptr, {}, "nojustify").error().Message,
      "no such turtle");
  EXPECT_EQ(GetWrapMode(), "left");
}

TEST(PrintingPrimitives, PagingSwitchAndCharacterFunctions) {
  ShowFixture f;
  const bool was = settings::Paging.Enabled.load();
  ASSERT_TRUE(PagingHandler(*f.d.d, nullptr, "nopaging", {}, {}));
  EXPECT_FALSE(settings::Paging.Enabled.load());
  ASSERT_TRUE(PagingHandler(*f.d.d, nullptr, "paging", {}, {}));
  EXPECT_TRUE(settings::Paging.Enabled.load());
  settings::Paging.Enabled = was;
  EXPECT_EQ((*HardspaceHandler(*f.d.d, nullptr, "hardspace", {}, {}))->Content, "\xC2\xA0");

  struct Case {
    LegacyFunction* fn;
    types::TokenPtr input;
    std::string out;
  };
  StandardFunctionCHAR chr;
  StandardFunctionCOLCHAR colchar;
  StandardFunctionASCII ascii;
  const auto emptyList = [] {
    auto t = NewToken(TokenType::LIST, "");
    t->List = types::NewTokenList();
    return t;
  }();
  // A fraction is cut off, so 65.9 is still A, and a word that is no number gives a blank.
  // Negative codes and surrogates (55296 is 0xD800) give U+FFFD. The colour character is 0xE100
  // plus the number: 18 gives U+E112. For the reverse, only the first character counts, and empty
  // input gives 0.
  const std::vector<Case> cases = {
      {&chr, NewToken(TokenType::NUMBER, "65"), "A"},
      {&chr, NewToken(TokenType::NUMBER, "65.9"), "A"},
      {&chr, NewToken(TokenType::IDENTIFIER, "x"), " "},
      {&chr, NewToken(TokenType::NUMBER, "-5"), "\xEF\xBF\xBD"},
      {&chr, NewToken(TokenType::NUMBER, "55296"), "\xEF\xBF\xBD"},
      {&colchar, NewToken(TokenType::NUMBER, "18"), "\xEE\x84\x92"},
      {&colchar, NewToken(TokenType::IDENTIFIER, "x"), " "},
      {&ascii, NewToken(TokenType::IDENTIFIER, "hello"), "104"},
      {&ascii, NewToken(TokenType::IDENTIFIER, "\xC3\xA9"), "233"},
      {&ascii, emptyList, "0"},
      {&ascii, NewToken(TokenType::IDENTIFIER, ""), "0"},
  };
  for (const auto& c : cases) {
    auto in = types::NewTokenList();
    in->Push(c.input);
    ASSERT_TRUE(c.fn->FunctionExecute(*f.d.d, nullptr, in, "f")) << c.out;
    // The function objects are used for several cases in a row, so a size of 1 also shows that
    // results do not pile up on the stack.
    ASSERT_EQ(types::Size(c.fn->GetStack()), 1) << c.out;
    EXPECT_EQ(c.fn->GetStack()->Content[0]->Content, c.out);
  }
  auto none = ascii.FunctionExecute(*f.d.d, nullptr, types::NewTokenList(), "ascii");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "I NEED AN OBJECT");
}

}  // namespace
}  // namespace gq::logo
