/*
 * Checks the mode predicates, system reporters and truncation against a small turtle world with a
 * scripted console history. Most tests build a fresh SystemDriver, set fields on its turtles or in
 * the global settings, then compare printed text with literal answers. Input goes in by two
 * routes: Run takes a whole Logo line, while Call executes one primitive by name outside a run,
 * with ready-made tokens, and folds errors into its text. Settings and the media store belong to
 * the process rather than to the driver, so a test that changes them must put them back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/system/system_queries.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace systemqueries_test {

using testsupport::TurtleWorldDriver;

// A console with a fixed history, latest last.
struct HistoryConsole : testsupport::CapturingConsole {
  std::vector<std::string> lines;
  int64_t HistoryCount() override { return static_cast<int64_t>(lines.size()); }
  // Counts from 1 at the newest line. With the two lines set by SystemDriver, 1 gives "print [a
  // b]", 2 gives "fd 10", and 0 or 3 gives an empty string.
  std::string HistoryLatestItem(int64_t n) override {
    if (n < 1 || n > HistoryCount()) return {};
    return lines[lines.size() - static_cast<size_t>(n)];
  }
  // Newest first, stopping at the end of the history: asking for 5 of 2 lines gives 2, and asking
  // for 0 gives an empty list.
  interfaces::StringList HistoryLastN(int64_t n) override {
    interfaces::StringList out;
    for (int64_t i = 1; i <= n && i <= HistoryCount(); ++i) out.push_back(HistoryLatestItem(i));
    return out;
  }
};

// The history must be in place before a line runs, since the reporters read it through the
// driver's ent pointer. That pointer refers to the member console, so a test can change the lines
// later and the driver sees it.
struct SystemDriver : TurtleWorldDriver {
  HistoryConsole console;
  SystemDriver() : TurtleWorldDriver(LanguageRegistry()) {
    console.lines = {"fd 10", "print [a b]"};
    d->ent = &console;
  }
};

// One Logo line and the exact text it must print; for a failing line that text is the "error: ..."
// form.
struct LineCase {
  std::string line;
  std::string shown;
};

// The primitive called by name outside any run, as the word it outputs or "error: <message>".
std::string Call(SystemDriver& d, const std::string& name, std::vector<types::TokenPtr> args = {}) {
  types::TokenList in;
  for (auto& a : args) in.Push(a);
  // The null turtle leaves the choice of turtle to the primitive. A call that succeeds without an
  // output token becomes "none", so it can't be mistaken for a word such as FALSE or for an error.
  auto r = execute(*d.d, name, nullptr, &in);
  if (!r) return "error: " + r.error().Message;
  return *r ? (*r)->Content : std::string("none");
}

// The lines share one driver and run in order, so anything a line changes is seen by the later
// ones. A mismatch is reported with its line and the rest still run.
void ExpectLines(SystemDriver& d, const std::vector<LineCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
}

TEST(ModePredicates, ExactlyOneBoundsModePerTurtle) {
  SystemDriver d;
  d.verire->LastBoundsState.BoundsMode = types::WRAP;
  auto bob = d.world->Add("bob");
  bob->LastBoundsState.BoundsMode = types::WINDOW;
  d.snappy->LastBoundsState.BoundsMode = types::BOUNCE;
  struct Case {
    std::string turtle;
    std::string answers;  // windowp fencep wrapp bouncep
  };
  for (const Case& c : std::vector<Case>{{"verire", "FALSE FALSE TRUE FALSE"},
                                         {"bob", "TRUE FALSE FALSE FALSE"},
                                         {"snappy", "FALSE FALSE FALSE TRUE"}}) {
    // The predicates answer for the selected turtle, so the selection has to change before each
    // run. Each answer row holds a single TRUE; WRAP on verire, for instance, gives TRUE in the
    // third place only.
    d.d->SetTurtle(c.turtle);
    EXPECT_EQ(d.Run("print (list windowp fencep wrapp bouncep)"), c.answers) << c.turtle;
  }
}

// Three flags are stored in the negative: NoDraw, NoRender and NoBlockAudio being true make
// trackp, trackrenderp and audiowaitp FALSE. The second run flips just the first two, which shows
// that neither follows the other.
TEST(ModePredicates, TurtleFlagsAnswerIndependently) {
  SystemDriver d;
  d.verire->NoDraw = false;
  d.verire->NoRender = true;
  d.verire->NoBlockAudio = true;
  d.verire->LastPenState.TwoSided = true;
  d.verire->LastOrientation.Tether = true;
  d.verire->MimicTurtle = d.libby;
  EXPECT_EQ(
      d.Run("print (list trackp trackrenderp audiowaitp twosidedp tetherp mimicp tandemp targetp)"),
      "TRUE FALSE FALSE TRUE TRUE TRUE FALSE FALSE");
  d.verire->NoDraw = true;
  d.verire->NoRender = false;
  EXPECT_EQ(d.Run("print (list trackp trackrenderp)"), "FALSE TRUE");
}

TEST(ModePredicates, DriverAndProgramModes) {
  SystemDriver d;
  const bool escapeWas = settings::NoEscape.load();
  const bool renderWas = settings::LogoSuspendRender[0].load();
  // Declared before the first change, so the old values come back even when the ASSERT below
  // leaves the test early.
  utils::ScopeExit restore([&] {
    settings::NoEscape = escapeWas;
    settings::LogoSuspendRender[0] = renderWas;
  });
  d.d->Debug = true;
  // Uses Call rather than Run because a running line would have a scope of its own, and the
  // driver's flag is what should be read here.
  EXPECT_EQ(Call(d, "debugp"), "TRUE") << "an empty scope stack reports the driver's flag";
  d.d->Debug = false;
  EXPECT_EQ(Call(d, "debugp"), "FALSE");
  settings::NoEscape = true;
  settings::LogoSuspendRender[0] = false;
  // Both settings are stored as the opposite of what the predicates report: NoEscape true gives
  // escapep FALSE, and suspended rendering off gives renderp TRUE.
  EXPECT_EQ(d.Run("print (list escapep renderp)"), "FALSE TRUE");
  settings::NoEscape = false;
  settings::LogoSuspendRender[0] = true;
  EXPECT_EQ(d.Run("print (list escapep renderp)"), "TRUE FALSE");
  auto store = std::make_shared<MemoryMediaStore>();
  SetMediaStore(store);
  utils::ScopeExit storeBack([] { SetMediaStore(nullptr); });
  ASSERT_TRUE(store->AddImage("pic", *EncodePNG(1, 1, {1, 2, 3, 255})).has_value());
  // The image is stored as "pic" and also asked for as "PIC", so the lookup has to ignore case.
  EXPECT_EQ(d.Run("print (list imagep \"pic imagep \"PIC)"), "TRUE TRUE")
      << "an image the browser loaded";
  ExpectLines(d, {{"print imagep \"neverloaded", "FALSE"},
                  {"print osdp", "FALSE"},      // the console has no "OOSD" layer
                  {"print paperp", "FALSE"}});  // nor a "TEXT" layer
}

TEST(ModePredicates, AGoneTurtleIsFalseNotAnError) {
  SystemDriver d;
  d.verire->Delete = true;
  // The predicates answer FALSE for a deleted turtle, whereas the reporters in
  // EveryModeNeedsTheCurrentTurtle fail with "no such turtle".
  EXPECT_EQ(Call(d, "windowp"), "FALSE");
  EXPECT_EQ(Call(d, "trackp"), "FALSE");
}

TEST(SystemReporters, Table) {
  SystemDriver d;
  d.verire->LastPenState.SphereIters = 3;
  d.verire->LastOrientation.OrientationOrder = "phr";
  d.verire->Space = "home";
  // The less obvious rows: history index 1 is the latest line; clamp takes its bounds in either
  // order, so 5 between 10 and 0 stays 5; a count beyond the length gives the whole word; leading
  // 0 gives an empty list even for a word; truncate sends ties to the even neighbour, 2.5 to 2 and
  // 3.5 to 4; viewturtlep is case-sensitive. The music speed is compared with the live setting, so
  // its default can change freely.
  ExpectLines(d, {
                     {"print historycount", "2"},
                     {"print historyitem 1", "print [a b]"},
                     {"print historyitem 3", ""},
                     {"print emptyp historylist 0", "TRUE"},
                     {"print count historylist 5", "2"},
                     {"print first historylist 2", "print [a b]"},
                     {"print oddp -3", "TRUE"},
                     {"print evenp -3", "FALSE"},
                     {"print evenp -4", "TRUE"},
                     {"print clamp 15 10 0", "10"},
                     {"print clamp -5 0 10", "0"},
                     {"print clamp 5 10 0", "5"},
                     {"print leading 3 \"hello", "hel"},
                     {"print trailing 2 [a b c]", "b c"},
                     {"print trailing 10 \"abc", "abc"},
                     {"print listp leading 0 \"abc", "TRUE"},
                     {"print emptyp leading 0 \"abc", "TRUE"},
                     {"print truncate 3.14159 2", "3.14"},
                     {"print truncate 2.5 0", "2"},
                     {"print truncate 3.5 0", "4"},
                     {"print truncate 3.5 -1", "0"},
                     {"print viewturtle", "snappy"},
                     {"print viewturtlep \"SNAPPY", "FALSE"},
                     {"print viewturtlep \"snappy", "TRUE"},
                     {"print emptyp title", "TRUE"},
                     {"print icosphereiterations", "3"},
                     {"print orientationorder", "phr"},
                     {"print space", "home"},
                     {"print musicspeed", std::to_string(settings::DefaultMusicTempo.load())},
                     {"print notesp", "FALSE"},
                     {"print emptyp workers", "TRUE"},
                     {"print modelp \"nosuchmodel", "FALSE"},
                     {"print stickerp \"nosuchsticker", "FALSE"},
                 });
}

TEST(SystemReporters, WordsAreCutByCodePoints) {
  SystemDriver d;
  // The accented letter takes two bytes in UTF-8, so a cut by bytes would show: the last two bytes
  // are that letter alone, without the "o", and the first two would split it.
  const auto word = types::NewToken(types::TokenType::IDENTIFIER, "h\u00e9llo\u00e9");
  EXPECT_EQ(Call(d, "trailing", {IntToken(2), word}), "o\u00e9");
  EXPECT_EQ(Call(d, "leading", {IntToken(2), word}), "h\u00e9");
}

TEST(SystemReporters, InputCountsComeFromTheModeTables) {
  SystemDriver d;
  // Two inputs are one short for clamp. Only the "error: " prefix is compared, which leaves the
  // wording of the message free.
  const std::string few = Call(d, "clamp", {IntToken(1), IntToken(2)});
  EXPECT_TRUE(few.starts_with("error: ")) << few;
  EXPECT_EQ(Call(d, "evenp", {}).substr(0, 7), "error: ");
  EXPECT_EQ(Call(d, "evenp", {IntToken(4)}), "TRUE");
}

TEST(SystemReporters, PrimitivesListEveryKeySorted) {
  SystemDriver d;
  EXPECT_EQ(d.Run("print memberp \"fd primitives"), "TRUE");
  EXPECT_EQ(d.Run("print memberp \"forward primitives"), "TRUE");
  const auto all = Builtins(*d.d);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Equal sizes mean no key is dropped or merged: an alias such as fd is listed beside forward.
  EXPECT_EQ(all.size(), d.d->CommandTable.size());
}

TEST(SystemReporters, TrackAndTagsOfTheTurtle) {
  SystemDriver d;
  auto ctx = *d.d->Parse("fd 10");
  auto add = [&](const std::string& tag, bool withCtx) {
    // Track is appended to under the turtle's tm mutex, so the lambda holds the lock for each
    // push.
    std::lock_guard lock(d.verire->tm);
    auto c = std::make_shared<types::TurtleCommand>();
    c->Type = types::TURTLE_FD;
    c->Tag = tag;
    if (withCtx) c->CmdCtx = ctx;
    d.verire->Track.push_back(c);
  };
  add("b", true);
  add("a", false);
  add("b", true);
  // The order b, a, b shows that tags sorts and removes duplicates. Three commands are stored but
  // trackcount says 2, because the one tagged "a" has no context. An unknown tag is an error,
  // while an item past the end is just empty.
  ExpectLines(d, {{"print tags", "a b"},
                  {"print count tag \"b", "2"},
                  {"print first tag \"b", "fd 10"},
                  {"print tag \"none", "error: No such tag"},
                  {"print trackcount", "2"},
                  {"print trackitem 1", "fd 10"},
                  {"print emptyp trackitem 9", "TRUE"}});
}

TEST(SystemReporters, EveryModeNeedsTheCurrentTurtle) {
  SystemDriver d;
  d.verire->Delete = true;
  struct Case {
    std::string name;
    std::vector<types::TokenPtr> args;
  };
  // The inputs are valid in number and kind, so the missing turtle is the only reason to fail.
  // Even oddp and clamp, which need nothing from a turtle, must report it.
  for (const Case& c : std::vector<Case>{{"oddp", {IntToken(1)}},
                                         {"path", {}},
                                         {"historycount", {}},
                                         {"primitives", {}},
                                         {"clamp", {IntToken(1), IntToken(2), IntToken(3)}},
                                         {"viewturtle", {}}}) {
    EXPECT_EQ(Call(d, c.name, c.args), "error: no such turtle") << c.name;
  }
}

TEST(SystemReporters, TruncateBoundsItsText) {
  struct Case {
    double value;
    int64_t places;
    double expected;
  };
  // Huge place counts must return the value unchanged without building text of that length, up to
  // the largest int64_t and for both very large and very small values. The tie rule holds below
  // zero too, -2.5 becoming -2, and negative places give 0.
  for (const Case& c : std::vector<Case>{{3.14159, 2, 3.14},
                                         {1, 1000000000, 1},  // would be a billion digits
                                         {0.1, 400, 0.1},
                                         {1e300, 5, 1e300},
                                         {1e300, std::numeric_limits<int64_t>::max(), 1e300},
                                         {1e-300, std::numeric_limits<int64_t>::max(), 1e-300},
                                         {-2.5, 0, -2},
                                         {0.000123456, 5, 0.00012},
                                         {7, -3, 0}}) {
    EXPECT_DOUBLE_EQ(TruncatePlaces(c.value, c.places), c.expected) << c.value << " " << c.places;
  }
}

}  // namespace systemqueries_test
}  // namespace gq::logo
