// The console's output stream against its screen: the same lines in the same order, line breaks
// and the closing prompt included.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A line and what it prints after its echo.
struct Printed {
  const char* line;
  const char* out;
};

class ConsoleOutput : public files::testsupport::UserAreaTest {
 protected:
  // A console booted without the start-up file.
  static Result<std::unique_ptr<HeadlessConsole>> Boot() {
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = std::chrono::seconds(10);
    return HeadlessConsole::Boot(options);
  }
  // Types each line into one console, checking what it printed after its echo.
  static void ExpectPrinted(std::span<const Printed> cases) {
    auto booted = Boot();
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    HeadlessConsole& console = **booted;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      const size_t from = console.Transcript().size();
      ASSERT_EQ(console.TypeLine(c.line), Settled::Idle);
      const std::string echo = std::string(c.line) + "\n";
      const std::string out = console.TranscriptSince(from);
      const size_t at = out.find(echo);
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_EQ(out.substr(at + echo.size()), c.out);
    }
  }
};

// The numbers from..to with blanks between.
std::string Numbers(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i > from ? " " : "") + std::to_string(i);
  return text;
}

TEST_F(ConsoleOutput, TheStreamShowsTheLinesTheScreenShows) {
  struct Case {
    std::string line;
    std::vector<std::string> tail;  // the last lines of screen and stream alike
  };
  // The first row of the list's printed form is exactly as wide as the screen's 100 columns; a
  // right-justified line always is.
  const std::vector<Case> cases = {
      {"print [" + Numbers(0, 40) + "]", {Numbers(0, 36), Numbers(37, 40), "verireѿ"}},
      {"rightjustify print \"abc print \"de leftjustify",
       {std::string(97, ' ') + "abc", std::string(98, ' ') + "de", "verireѿ"}},
      {"type \"abc print 1 / 0",
       {"verireѿ type \"abc print 1 / 0", "abc", "Division by zero", "verireѿ"}},
      {"print 1 / 0", {"verireѿ print 1 / 0", "Division by zero", "verireѿ"}},
      {"type \"abc", {"verireѿ type \"abc", "abc", "verireѿ"}},
      {"print \"abc", {"verireѿ print \"abc", "abc", "verireѿ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto booted = Boot();
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    HeadlessConsole& console = **booted;
    ASSERT_EQ(console.TypeLine(c.line), Settled::Idle);
    const auto stream = SplitLines(console.Transcript() + console.Ending());
    const auto screen = console.Screen();
    ASSERT_GE(stream.size(), c.tail.size());
    ASSERT_GE(screen.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(stream.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                       stream.end()),
              c.tail);
    EXPECT_EQ(std::vector<std::string>(screen.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                       screen.end()),
              c.tail);
  }
}

// Prints held back to go out together leave the stream and the screen as prints that go out one
// by one (each followed by a statement that sends what is held): whatever reads the screen, fails
// or returns after them sees them in order.
TEST_F(ConsoleOutput, HeldPrintsShowAsPrintsOneByOne) {
  struct Case {
    std::string held;  // "{P}" stands for what follows each print: nothing, or a make
  };
  const std::vector<Case> cases = {
      {"repeat 150 [print repcount{P}] print cursor"},
      {"setcursor [5 10] repeat 60 [type \"ab{P} print repcount{P}] show cursor"},
      {"repeat 70 [print \"" + std::string(130, 'w') + "{P}] print \"end"},
      {"repeat 80 [print quotient 100 difference 70 repcount{P}]"},
      {"repeat 90 [print word \"n repcount{P} if repcount = 75 [setcursor [0 0]]] print \"x"},
      {"to p :n\rrepeat :n [print sum :n repcount{P}]\rend\rp 60 print \"after"},
      {"repeat 120 [print se repcount [a b c]{P}] (print \"a \"b) type \"c print cursor"},
  };
  const auto withFollow = [](std::string text, const std::string& follow) {
    for (size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, follow);
    return text;
  };
  // The stream and the screen, without the rows of the lines typed (which prints may overwrite
  // in part).
  const auto run = [](const std::string& text) {
    auto booted = Boot();
    EXPECT_TRUE(booted.has_value()) << booted.error().Message;
    if (!booted) return std::vector<std::string>{};
    HeadlessConsole& console = **booted;
    size_t from = 0;
    for (size_t at; (at = text.find('\r', from)) != std::string::npos; from = at + 1) {
      EXPECT_EQ(console.TypeLine(text.substr(from, at - from)), Settled::Idle);
    }
    EXPECT_EQ(console.TypeLine(text.substr(from)), Settled::Idle);
    std::vector<std::string> lines;
    for (auto part : {SplitLines(console.Transcript()), console.Screen()}) {
      for (auto& line : part) {
        const bool typed = line.find("\xD1\xBF") != std::string::npos ||
                           line.find("repeat") != std::string::npos ||
                           line.find("repcount") != std::string::npos || line.ends_with("end");
        if (!typed) lines.push_back(std::move(line));
      }
      lines.push_back("----");
    }
    return lines;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    const auto held = run(withFollow(c.held, ""));
    EXPECT_GT(held.size(), 50u);
    EXPECT_EQ(held, run(withFollow(c.held, " make \"z 0")));
  }
  // Where the cursor stands right after held prints is where they leave it.
  const Printed places[] = {
      {"setcursor [0 3] repeat 5 [type repcount] show cursor", "12345[5 3]\n"},
      {"setcursor [0 3] repeat 5 [print repcount] show cursor", "1\n2\n3\n4\n5\n[0 8]\n"},
      {"setcursor [0 3] repeat 3 [print repcount] setcursor [7 1] type \"x show cursor",
       "1\n2\n3\nx[8 1]\n"},
  };
  ExpectPrinted(places);
}

// A page of output under the split screen, with paging on, goes on without its "Press a key":
// no keyboard at this console can answer it.
TEST_F(ConsoleOutput, PagingNeverWaitsForAKey) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += std::to_string(i) + "\n";
  const Printed cases[] = {
      {"paging fd 10 repeat 30 [print repcount]", lines.c_str()},
      {"print \"after", "after\n"},
  };
  ExpectPrinted(cases);
}

// Control characters in the output become plain lines: a lone CR or CR LF ends a line, a
// backspace takes back one whole character, tabs stay and other control characters go.
TEST_F(ConsoleOutput, ControlCharactersBecomePlainText) {
  const Printed cases[] = {
      {"print (word \"ab char 8 \"c)", "ac\n"},
      {"print (word \"x char 127 char 1 \"y)", "xy\n"},
      {"print (word \"\xC3\xA9 char 8 \"z)", "z\n"},
      {"print \"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC\n"},
      {"type (word \"t char 9 \"u) print \"", "t\tu\n"},
      {"type (word \"a char 13 char 10 \"b) print \"", "a\nb\n"},
      {"type (word \"c char 13 char 13 \"d) print \"", "c\n\nd\n"},
  };
  ExpectPrinted(cases);
}

// The stream is written a piece at a time: the pieces since each mark join up to the whole.
TEST_F(ConsoleOutput, ThePiecesSinceEachMarkMakeTheTranscript) {
  auto booted = Boot();
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  std::string joined = console.TranscriptSince(0);
  for (const char* line : {"print 1", "type \"ab", "print 1 / 0", "print [x y]"}) {
    ASSERT_EQ(console.TypeLine(line), Settled::Idle);
    joined += console.TranscriptSince(joined.size());
  }
  EXPECT_EQ(joined, console.Transcript());
  EXPECT_EQ(console.TranscriptSince(joined.size()), "");
  EXPECT_EQ(console.TranscriptSince(joined.size() + 10), "");
}

}  // namespace
}  // namespace gq::logo::headless
