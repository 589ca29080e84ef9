// What a typed line ends at: a reader's prompt that the next line answers, a restarted slot's
// prompt, or the halt past the line timeout, which stops long primitives as Escape does in the
// window. Lines fed ahead end the same way, one after another.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

class ConsoleWaits : public files::testsupport::UserAreaTest {
 protected:
  static Result<std::unique_ptr<HeadlessConsole>> Boot(std::chrono::milliseconds timeout) {
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = timeout;
    return HeadlessConsole::Boot(options);
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// The restart question is answered by the next typed line; a restart ends at the new slot's
// prompt, where typing goes on.
TEST_F(ConsoleWaits, RestartIsAnsweredAndTheRestartedSlotTakesTheNextLines) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;  // lines before restart
    const char* answer;              // the line that answers the question; none: no question
    bool restarted;
  };
  const std::vector<Case> cases = {
      {"no", {"createuser \"ann", "selectuser \"ann"}, "n", false},
      {"yes", {"createuser \"bob", "selectuser \"bob"}, "yes", true},
      {"guest", {}, nullptr, true},
  };
  const std::string question = "Do you want to restart? (y/n)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto booted = Boot(std::chrono::seconds(20));
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    HeadlessConsole& console = **booted;
    for (const auto& line : c.setup) ASSERT_EQ(console.TypeLine(line), Settled::Idle) << line;
    ASSERT_EQ(console.TypeLine("make \"kept 5"), Settled::Idle);
    if (c.answer) {
      ASSERT_EQ(console.TypeLine("restart"), Settled::Asking) << console.Transcript();
      const std::string asked = console.Transcript();
      ASSERT_TRUE(asked.ends_with(question)) << asked;
      EXPECT_EQ(console.Ending(), "");
      ASSERT_EQ(console.TypeLine(c.answer), Settled::Idle) << console.Transcript();
      // The reader echoes the answer once, without a console prompt before it.
      EXPECT_EQ(console.Transcript().substr(asked.size(), std::string(c.answer).size() + 1),
                std::string(c.answer) + "\n");
    } else {
      ASSERT_EQ(console.TypeLine("restart"), Settled::Idle) << console.Transcript();
      EXPECT_EQ(Count(console.Transcript(), question), 0u);
    }
    const size_t mark = console.Transcript().size();
    ASSERT_EQ(console.TypeLine("print :kept"), Settled::Idle);
    ASSERT_EQ(console.TypeLine("print 3 + 4"), Settled::Idle);
    const std::string after = console.TranscriptSince(mark);
    EXPECT_EQ(after.find("\n5\n") == std::string::npos, c.restarted) << after;
    EXPECT_NE(after.find("\n7\n"), std::string::npos) << after;
    EXPECT_EQ(Count(console.Transcript(), "Welcome to Gyroquill"), c.restarted ? 2u : 1u)
        << console.Transcript();
    (void)console.TypeLine("clearuser");
  }
}

// Work inside one primitive call checks the workspace halt, not the key queue: the console's
// halt must raise it as the window's Escape does, and the console goes on afterwards.
TEST_F(ConsoleWaits, TheTimeoutHaltsLongPrimitives) {
  auto booted = Boot(std::chrono::milliseconds(500));
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  // Two nests that share each level twice: a billion leaves to compare in one call.
  ASSERT_EQ(console.TypeLine(
                "make \"a [] make \"b [] repeat 30 [make \"a fput :a :a make \"b fput :b :b]"),
            Settled::Idle);
  ASSERT_EQ(console.TypeLine("print equalp :a :b"), Settled::Halted);
  // The next line has time to run however busy the machine is.
  console.SetLineTimeout(std::chrono::seconds(20));
  const size_t mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print 6 * 7"), Settled::Idle);
  EXPECT_NE(console.TranscriptSince(mark).find("\n42\n"), std::string::npos)
      << console.Transcript();
}

// An open editor ends at the halt as every other wait does, and the console goes on; a file it
// may not read opens no editor at all.
TEST_F(ConsoleWaits, TheTimeoutHaltsAnOpenEditor) {
  auto booted = Boot(std::chrono::milliseconds(300));
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  ASSERT_EQ(console.TypeLine("editfile \"x"), Settled::Halted) << console.Transcript();
  console.SetLineTimeout(std::chrono::seconds(20));
  size_t mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print 6 * 7"), Settled::Idle);
  EXPECT_NE(console.TranscriptSince(mark).find("\n42\n"), std::string::npos)
      << console.Transcript();
  home.Put("outside/secret.txt", "host secret");
  mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("editfile \"/fs" + home.Path() + "/outside/secret.txt"),
            Settled::Idle);
  const std::string refused = console.TranscriptSince(mark);
  EXPECT_NE(refused.find("Access is denied"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("host secret"), std::string::npos) << refused;
}

// A line still being typed at the timeout is not typed on: what the editor has of it is
// discarded, so it never runs, and the next line starts afresh.
TEST_F(ConsoleWaits, TheTimeoutStopsALineStillBeingTyped) {
  auto booted = Boot(std::chrono::milliseconds(300));
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  std::string line = "print (sum";
  for (int i = 0; i < 200000; ++i) line += " 1";
  ASSERT_EQ(console.TypeLine(line + ")"), Settled::Halted);
  console.SetLineTimeout(std::chrono::seconds(20));
  const size_t mark = console.Transcript().size();
  ASSERT_EQ(console.TypeLine("print 6 * 7"), Settled::Idle);
  const std::string after = console.TranscriptSince(mark);
  EXPECT_NE(after.find("\n42\n"), std::string::npos) << after;
  EXPECT_EQ(console.Transcript().find("200000"), std::string::npos);
}

// Lines fed ahead and typed by the console itself leave the transcript that typing them one at
// a time leaves: the prompts, the echoes a reader makes instead, a restart in the middle.
TEST_F(ConsoleWaits, FedLinesLeaveTheTranscriptOfLinesTypedOneByOne) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Settled end;
  };
  const std::vector<Case> cases = {
      {"definitions and errors",
       {"to sq :n", "output :n * :n", "end", "print sq 7", "print nosuch", "; a remark",
        "repeat 3 [type \"x]", "print [a [b] c]", "make \"n 2 print :n * 3"},
       Settled::Idle},
      {"readers",
       {"make \"w readword", "hello", "show :w", "show readlist", "a b  c", "print 1"},
       Settled::Idle},
      {"a reader last", {"print 5", "make \"w readword"}, Settled::Asking},
      {"the restart question",
       {"createuser \"USER", "selectuser \"USER", "restart", "n", "print 4"},
       Settled::Idle},
      {"a restart", {"make \"kept 5", "restart", "print :kept", "print 3 + 4"}, Settled::Idle},
  };
  // Each run makes a user of its own: a user made once stays in the user area.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string typed, typedEnd;
    {
      auto booted = Boot(std::chrono::seconds(20));
      ASSERT_TRUE(booted.has_value()) << booted.error().Message;
      HeadlessConsole& console = **booted;
      Settled last = Settled::Idle;
      for (const auto& line : c.lines) last = console.TypeLine(replaced(line, "USER", "amy"));
      EXPECT_EQ(last, c.end);
      typed = console.Transcript();
      typedEnd = console.Ending();
      if (last == Settled::Asking) (void)console.TypeLine("");
      (void)console.TypeLine("clearuser");
    }
    auto booted = Boot(std::chrono::seconds(20));
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    HeadlessConsole& console = **booted;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      console.Feed(replaced(c.lines[i], "USER", "bea"), static_cast<int64_t>(i) + 1);
    }
    std::vector<int64_t> reported;
    EXPECT_EQ(console.Drain([&](int64_t n, Settled) { reported.push_back(n); }), c.end);
    EXPECT_EQ(console.Fed(), 0u);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(console.Transcript(), replaced(typed, "amy", "bea"));
    EXPECT_EQ(console.Ending(), typedEnd);
    if (c.end == Settled::Asking) (void)console.TypeLine("");
    (void)console.TypeLine("clearuser");
  }
}

// A fed line past the timeout is halted and reported by the number it was fed with; the lines
// fed after it run once the console is back at its prompt.
TEST_F(ConsoleWaits, TheTimeoutHaltsAFedLineAndTheLinesAfterItRun) {
  auto booted = Boot(std::chrono::milliseconds(500));
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  console.Feed("make \"a [] make \"b [] repeat 30 [make \"a fput :a :a make \"b fput :b :b]", 1);
  console.Feed("print equalp :a :b", 2);
  console.Feed("print 6 * 7", 3);
  std::vector<std::pair<int64_t, Settled>> reported;
  int ticks = 0;
  EXPECT_EQ(console.Drain([&](int64_t n, Settled what) { reported.emplace_back(n, what); },
                          [&] { ++ticks; }),
            Settled::Idle);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], std::make_pair(int64_t{2}, Settled::Halted));
  EXPECT_GT(ticks, 0);
  const std::string transcript = console.Transcript();
  EXPECT_NE(transcript.find("print 6 * 7\n42\n"), std::string::npos) << transcript;
}

// A fed line halted at the timeout is halted once: the lines after it count their time afresh.
TEST_F(ConsoleWaits, AHaltedFedLineIsHaltedOnce) {
  // The next line has the whole timeout of its own to be typed and run.
  auto booted = Boot(std::chrono::seconds(1));
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  console.Feed("make \"c readchar", 1);
  console.Feed("print 6 * 7", 2);
  std::vector<int64_t> reported;
  EXPECT_EQ(console.Drain([&](int64_t n, Settled) {
    reported.push_back(n);
    // A line halted again comes back at once and for ever: a longer timeout then lets the test
    // end, with the second report kept.
    if (reported.size() > 1) console.SetLineTimeout(std::chrono::seconds(20));
  }),
            Settled::Idle);
  EXPECT_EQ(reported, std::vector<int64_t>{1});
  const std::string transcript = console.Transcript();
  EXPECT_NE(transcript.find("print 6 * 7\n42\n"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace gq::logo::headless
