// Completions offered by the booted console with the whole vocabulary: primitives, turtle names,
// procedures defined while the console runs, variables and file names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/key_codes.h"
#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

using Names = std::vector<std::string>;

// Each test gets a console of its own, booted in SetUp. A fatal failure there keeps gtest from
// running the test body, so the tests use the pointer unchecked.
class ConsoleCompletion : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    HeadlessOptions options;
    options.LineTimeout = std::chrono::seconds(10);
    auto booted = HeadlessConsole::Boot(options);
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    console = std::move(*booted);
  }

  // The candidates after typing the keys on a fresh line; Escape then drops the line.
  Names After(const std::string& keys) {
    const std::vector<uint32_t> codes(keys.begin(), keys.end());
    EXPECT_EQ(console->TypeKeys(codes), Settled::Idle) << keys;
    Names got = console->Completions();
    // Without the Escape, the next call's keys would join this line and complete a different word.
    EXPECT_EQ(console->TypeKeys({settings::kKeyEscape}), Settled::Idle);
    return got;
  }

  // A failed ASSERT returns from this helper only; the calling test goes on to its next line.
  void Enter(const std::string& line) { ASSERT_EQ(console->TypeLine(line), Settled::Idle) << line; }

  std::unique_ptr<HeadlessConsole> console;
};

TEST_F(ConsoleCompletion, OffersTheVocabularyForTheWordAtTheCursor) {
  struct Case {
    std::string keys;
    Names out;
  };
  // Lists are compared in order. Only the last word counts, so "fd 10 rig" completes "rig", while
  // a leading bracket or "verire." stays in each candidate. "SETPC" yields the lower-case "setpc".
  const std::vector<Case> cases = {
      {"pri", {"pri", "primitivep", "primitives", "print", "prism", "private"}},
      {"fd 10 rig", {"right", "rightarc", "rightbracket", "rightdir", "rightjustify", "rightmarc"}},
      {"[repe", {"[repeat"}},
      {"verire.squ", {"verire.square", "verire.squelch"}},
      {"sn", {"snapshot", "snappy"}},  // a primitive, then a turtle
      {"SETPC", {"setpc"}},
      {"print \"ab", {}},
      {"print :", {}},
      {"load \"/ex", {"/examples/"}},
      {"zzq", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(After(c.keys), c.out) << c.keys;
  // Typed again, the same line gives the same list.
  EXPECT_EQ(After("pri"), cases[0].out);
}

TEST_F(ConsoleCompletion, OffersWhatWasDefinedAfterAnEarlierCompletion) {
  // Completing before anything is defined matters: a word list built here and kept unchanged would
  // lack squarex and :sizex below.
  EXPECT_EQ(After("squ"), (Names{"square", "squelch"}));
  EXPECT_EQ(After("print :"), Names{});
  Enter("make \"sizex 5");
  Enter("to squarex :n");
  Enter("fd :n");
  Enter("end");
  EXPECT_EQ(After("squ"), (Names{"square", "squelch", "squarex"}));
  // The new procedure is also offered behind the turtle's name, with the prefix kept.
  EXPECT_EQ(After("verire.squ"), (Names{"verire.square", "verire.squelch", "verire.squarex"}));
  EXPECT_EQ(After("print :"), Names{":sizex"});
  // Erasing the procedures must take squarex out of the list again.
  Enter("erps");
  EXPECT_EQ(After("squ"), (Names{"square", "squelch"}));
}

TEST_F(ConsoleCompletion, FollowsProceduresDefinedAgainAfterTheyAreErased) {
  Enter("to squab");
  Enter("end");
  Enter("to squid :n");
  Enter("fd :n");
  Enter("end");
  EXPECT_EQ(After("squ"), (Names{"square", "squelch", "squab", "squid"}));
  EXPECT_EQ(After("squi"), Names{"squid"});
  Enter("erps");
  EXPECT_EQ(After("squi"), Names{});
  Enter("to squid");
  Enter("end");
  // Only squid returns, now defined without an input; squab stays erased.
  EXPECT_EQ(After("squ"), (Names{"square", "squelch", "squid"}));
  EXPECT_EQ(After("squa"), Names{"square"});
}

}  // namespace
}  // namespace gq::logo::headless
