// What a typed line ends at: a reader's prompt that the next line answers, a restarted slot's
// prompt, or the halt past the line timeout, which stops long primitives as Escape does in the
// window.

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

}  // namespace
}  // namespace gq::logo::headless
