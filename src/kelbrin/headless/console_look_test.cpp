// What the console's look keeps from one typed line to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

class ConsoleLook : public files::testsupport::UserAreaTest {
 protected:
  // A console without the start-up file, whose lines settle within ten seconds.
  void Boot() {
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = std::chrono::seconds(10);
    auto booted = HeadlessConsole::Boot(options);
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    console_ = std::move(*booted);
  }
  std::unique_ptr<HeadlessConsole> console_;
};

// The shade set at the prompt lasts past the next prompt, as the colours do, and reads back as
// it was stored.
TEST_F(ConsoleLook, TextShadeLastsUntilChangedOrReset) {
  Boot();
  if (HasFatalFailure()) return;
  HeadlessConsole& console = *console_;
  struct Step {
    const char* line;
    const char* shown;
  };
  for (const Step& s : {Step{"settextshade 5", nullptr}, Step{"show textshade", "5"},
                        Step{"print \"x", "x"}, Step{"show textshade", "5"},
                        Step{"settextshade 2 show textshade", "2"}, Step{"show textshade", "2"},
                        Step{"settextshade 12", nullptr}, Step{"show textshade", "12"}}) {
    SCOPED_TRACE(s.line);
    const size_t from = console.Transcript().size();
    ASSERT_EQ(console.TypeLine(s.line), Settled::Idle);
    if (!s.shown) continue;
    std::string out = console.Transcript().substr(from);
    std::erase(out, '\r');
    EXPECT_NE(out.find(std::string("\n") + s.shown + "\n"), std::string::npos) << out;
  }
}

// The prompt's text cursor stays as hidecursor and showcursor leave it, and a cursor put where
// split screen shows nothing brings the prompt back to the visible strip.
TEST_F(ConsoleLook, PromptCursorKeepsItsStateAndStaysInSight) {
  Boot();
  if (HasFatalFailure()) return;
  HeadlessConsole& console = *console_;
  struct Step {
    const char* line;
    bool shown;
  };
  for (const Step& s : {Step{"hidecursor", false}, Step{"print 1", false}, Step{"showcursor", true},
                        Step{"print 2", true}}) {
    ASSERT_EQ(console.TypeLine(s.line), Settled::Idle) << s.line;
    EXPECT_EQ(console.TextCursor().Shown, s.shown) << s.line;
  }

  // From an empty strip, each line typed after a cursor put above it leaves the prompt on the
  // row under that line; once the strip is full the rows scroll and the prompt keeps the foot.
  ASSERT_EQ(console.TypeLine("ss ct"), Settled::Idle);
  ASSERT_EQ(console.TextCursor().Y, 40) << "split screen shows rows 40 to 47";
  int64_t want = 40;
  for (int i = 0; i < 9; ++i) {
    const std::string line = i == 1 ? "setcursor [3 -2] print \"up" : "setcursor [0 5]";
    SCOPED_TRACE(line);
    const int64_t typed = want;
    ASSERT_EQ(console.TypeLine(line), Settled::Idle);
    const auto at = console.TextCursor();
    const auto rows = console.Screen();
    ASSERT_GT(rows.size(), static_cast<size_t>(at.Y));
    EXPECT_NE(rows[static_cast<size_t>(at.Y)], "") << "the prompt is on its row";
    want = std::min<int64_t>(typed + 1, 47);
    EXPECT_EQ(at.Y, want);
    EXPECT_NE(rows[static_cast<size_t>(at.Y - 1)].find(line), std::string::npos)
        << "the typed line stays in sight over the prompt";
  }
}

}  // namespace
}  // namespace gq::logo::headless
