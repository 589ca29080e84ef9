/*
 * Runs the view words on a small test world and checks what they print, which commands they record
 * on a turtle's track, how often they render and how long they sleep. A fake clock stands in for
 * real time, so pauses are measured without waiting, and a fake host notes the logoroutines that
 * are started and stopped. Render hooks look at turtle state during a pass, and sleep hooks play
 * the part of the window or of a halt. Many tests note the track length first, so that only
 * commands recorded after that point are compared.
 */
#include "core/dialect/logo/prims/view/view_prims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using testsupport::Recorded;
using testsupport::RecordedSince;
using testsupport::TrackLength;
using types::Turtle;
using types::TurtleCommandType;

// Built on first use and shared by all tests; what belongs to a single test, such as the captured
// output, lives in the PrintingRegistry wrapped around it.
std::shared_ptr<PrimitiveRegistry> ViewRegistry() {
  static const std::shared_ptr<PrimitiveRegistry> registry =
      testsupport::BoundRegistry([](PrimitiveBindings& b) {
        BindTurtlePrimitives(b);
        BindViewPrimitives(b);
      });
  return registry;
}

// Logoroutines as a host that files them would start and stop them.
struct FakeRoutines : DriverHost {
  // When false, the base class answers instead, which is the case of a host without logoroutines.
  bool available = true;
  // The first routine is given id "7" and the next "8"; the orbit test relies on both.
  int next = 7;
  std::vector<std::string> started;  // the command lists as text
  std::vector<bool> system;
  std::vector<std::string> killed;
  Result<std::string> SpawnCoroutine(LogoDriver& d, const types::TokenListPtr& commands,
                                     bool sys) override {
    if (!available) return DriverHost::SpawnCoroutine(d, commands, sys);
    // The commands are wrapped in a list token so that they can be dumped as text, brackets
    // included.
    auto list = types::NewToken(types::TokenType::LIST, "");
    list->List = commands;
    started.push_back(logo::DumpObjectStruct(list, false));
    system.push_back(sys);
    return std::to_string(next++);
  }
  Status KillCoroutineSystem(LogoDriver&, const std::string& id) override {
    killed.push_back(id);
    return {};
  }
};

// The turtle and view vocabulary over the test world ("verire" current, "snappy" the camera),
// with the settings these primitives change put back afterwards.
class ViewPrims : public ::testing::Test {
 protected:
  std::shared_ptr<testsupport::TurtleTestWorld> world =
      std::make_shared<testsupport::TurtleTestWorld>();
  std::shared_ptr<testsupport::PrintingRegistry> registry =
      std::make_shared<testsupport::PrintingRegistry>();
  // Collects the time slept, and calls a hook on a sleep, which lets a test act in the middle of a
  // pause.
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();
  std::shared_ptr<FakeRoutines> routines = std::make_shared<FakeRoutines>();
  std::shared_ptr<Turtle> verire, snappy, libby;
  LogoDriverPtr d;

  // The turtles are added before the driver is made and one of them is selected. The fake clock
  // has to be in place before a line runs, or pauses would take real time.
  void SetUp() override {
    registry->inner = ViewRegistry();
    verire = world->Add("verire");
    snappy = world->Add("snappy");
    libby = world->Add("libby");
    DriverServices s;
    s.Registry = registry;
    s.World = world;
    s.Host = routines;
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SetTurtle("verire");
    d->SleepAccumulator.clock = clock;
    Restore();
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference. Those are gone by now, so the hook
    // is dropped before anything else can sleep.
    clock->OnSleep({});
    Restore();
  }
  // These settings are global to the process. They are reset before and after each test, so
  // neither an earlier test nor a failed one can influence the next.
  static void Restore() {
    settings::LogoSuspendRender[0] = false;
    settings::NoRenderNextFrame = false;
    settings::WindowDrawing = false;
    settings::NoRenderWaitLimit = std::chrono::seconds(2);
    settings::Windowed = false;
    settings::LightLines = false;
    settings::InvalidateSceneCache = false;
    settings::AutoOrbitWorkerID.Set({});
  }

  // What the line prints, or "error: <message>".
  std::string Run(const std::string& line) {
    // Each call reports its own output only; several prints on one line are joined with "; ".
    registry->out->clear();
    auto r = d->RunCommandLines({line});
    if (!r) return "error: " + r.error().Message;
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    return s;
  }
  struct Line {
    std::string line;
    std::string shown;
  };
  // The lines share one world and run in order, so a setting made by one is seen by those after
  // it. The line itself is shown when a check fails.
  void ExpectLines(const std::vector<Line>& lines) {
    for (const Line& l : lines) EXPECT_EQ(Run(l.line), l.shown) << l.line;
  }
  // A running total for the world, so tests compare it with a count taken earlier.
  int Renders() const { return world->host->renders; }
};

// ---- lights ----

TEST_F(ViewPrims, LightKindsAndTheirStartingColours) {
  // Choosing a kind loads its starting values: the diffuse colour 10 20 30 40 set on kind 1 is
  // back at 80 80 80 100 once kind 2 is chosen. Kind 2 is the spot, with cutoff 90 and exponent 3.
  // Kind 4 is read back as 1, and kind 0 ends the light and drops its configuration.
  ExpectLines({
      {"print light print lightp print spotp", "0; FALSE; FALSE"},
      {"print ambient", "error: not a light"},
      {"print spotcutoff", "error: not a light"},
      {"setambient [1 2 3 4]", "error: I AM NOT A LIGHT"},
      {"setspotexp 3", "error: I AM NOT A LIGHT"},
      {"setlight 1", ""},
      {"print light print lightp print spotp", "1; TRUE; FALSE"},
      {"print ambient print diffuse print specular", "20 20 20 100; 80 80 80 100; 100 100 100 100"},
      {"print spotcutoff print spotexp", "180; 0"},
      {"setdiffuse [10 20 30 40]", ""},
      {"print diffuse", "10 20 30 40"},
      {"setlight 2", ""},
      {"print light print spotp print spotcutoff print spotexp", "2; TRUE; 90; 3"},
      {"print ambient print diffuse", "0 0 0 100; 80 80 80 100"},
      {"setlight 4", ""},
      {"print light print spotcutoff", "1; 180"},
      {"setlight 0", ""},
      {"print light print lightp", "0; FALSE"},
      {"setlight [1]", "error: I NEED A VALUE"},
  });
  EXPECT_FALSE(verire->IsLight);
  EXPECT_FALSE(verire->Lighting);
}

// The flag alone is not enough: with no Lighting behind it, reporters and setters both have to
// answer as they do for an ordinary turtle, and not follow the null pointer.
TEST_F(ViewPrims, ALightWithoutAConfigurationIsNoLight) {
  verire->IsLight = true;
  verire->Lighting.reset();
  ExpectLines({
      {"print light print lightp print spotp", "0; FALSE; FALSE"},
      {"print diffuse", "error: not a light"},
      {"setspotcutoff 10", "error: I AM NOT A LIGHT"},
  });
}

// The exponent 7 is what proves that nothing changed, since choosing kind 2 again would have put
// it back to 3.
TEST_F(ViewPrims, NegativeLightKindChangesNothingButStillRenders) {
  ASSERT_EQ(Run("setlight 2 setspotexp 7"), "");
  const int before = Renders();
  EXPECT_EQ(Run("setlight -1"), "");
  EXPECT_GT(Renders(), before);
  ExpectLines({{"print light print spotexp", "2; 7"}});
}

// Colour parts are limited to 0 to 100, so 150 becomes 100 and -20 becomes 0. A cutoff above 90
// turns into 180, hence 95 reads 180 while 90 stays. The exponent is held between 0 and 128.
TEST_F(ViewPrims, LightValuesAreHeldInTheirRanges) {
  ASSERT_EQ(Run("setlight 2"), "");
  ExpectLines({
      {"setambient [150 -20 50 100] print ambient", "100 0 50 100"},
      {"setspecular [1 2 3] ", "error: I NEED 4 VALUES"},
      {"setspecular 5", "error: I NEED 4 VALUES"},
      {"print specular", "100 100 100 100"},
      {"setspotcutoff 95 print spotcutoff", "180"},
      {"setspotcutoff -5 print spotcutoff", "0"},
      {"setspotcutoff 90 print spotcutoff", "90"},
      {"setspotcutoff 45.5 print spotcutoff", "45.5"},
      {"setspotexp 500 print spotexp", "128"},
      {"setspotexp -1 print spotexp", "0"},
  });
  // Percentages are stored as fractions, so 50 is held as 0.5.
  EXPECT_EQ(verire->Lighting->Ambient, (std::array<double, 4>{1, 0, 0.5, 1}));
}

// Fractions are cut off, so 99.9 reads 99. The whole numbers 29, 57 and 58 are awkward in binary:
// 0.29 * 100 comes out just under 29, and simply cutting that off would print 28.
TEST_F(ViewPrims, ColoursReadBackAsTheyWereSet) {
  ASSERT_EQ(Run("setlight 1"), "");
  ExpectLines({
      {"setambient [29 57 99.9 0] print ambient", "29 57 99 0"},
      {"setambient [58 20 1 100] print ambient", "58 20 1 100"},
  });
}

// Switching sound fading on for the running turtle must not reach the other two.
TEST_F(ViewPrims, SoundFadingIsPerTurtle) {
  ExpectLines({
      {"print attenuation print attenuatep", "0.3; FALSE"},
      {"attenuate print attenuatep", "TRUE"},
  });
  EXPECT_TRUE(verire->Attenuate);
  EXPECT_FALSE(snappy->Attenuate);
  EXPECT_FALSE(libby->Attenuate);
  ExpectLines({{"noattenuate print attenuatep", "FALSE"}});
}

TEST_F(ViewPrims, LitLinesSwitchAndInvalidateTheSceneCache) {
  ExpectLines({{"lightlines print lightlinesp", "TRUE"}});
  EXPECT_TRUE(settings::InvalidateSceneCache.load());
  // Cleared by hand, so that the next check shows nolightlines setting it again and not a leftover
  // from lightlines.
  settings::InvalidateSceneCache = false;
  ExpectLines({{"nolightlines print lightlinesp", "FALSE"}});
  EXPECT_TRUE(settings::InvalidateSceneCache.load());
}

// ---- render switches and the window mode ----

TEST_F(ViewPrims, TrackRenderSwitchesTheRunningTurtleOnly) {
  // The switch only flips a flag on the running turtle, so the render count must not move.
  const int before = Renders();
  EXPECT_EQ(Run("notrackrender"), "");
  EXPECT_TRUE(verire->NoRender);
  EXPECT_FALSE(snappy->NoRender);
  EXPECT_EQ(Run("trackrender"), "");
  EXPECT_FALSE(verire->NoRender);
  EXPECT_EQ(Renders(), before);
}

// The flags are cleared first so that a mark seen later comes from the command. The hook reads
// FullRender during the pass, at the moment it matters, and the names show both who was marked and
// in which order they rendered.
TEST_F(ViewPrims, RenderMarksAllButTheLibraryTurtle) {
  settings::LogoSuspendRender[0] = true;
  for (auto& t : {verire, snappy, libby}) {
    t->FullRender = false;
    t->ForceSync = false;
  }
  std::vector<std::string> full;
  world->host->onRender = [&](Turtle& t) {
    if (t.FullRender) full.push_back(t.Name);
  };
  const int before = Renders();
  EXPECT_EQ(Run("render"), "");
  EXPECT_FALSE(settings::LogoSuspendRender[0].load());
  EXPECT_GT(Renders(), before);
  EXPECT_EQ(full, (std::vector<std::string>{"verire", "snappy"}));
  EXPECT_FALSE(libby->ForceSync.load());
}

// A pending norender request holds back the pass that render would otherwise run.
TEST_F(ViewPrims, RenderWhileARequestIsPendingRunsNoPass) {
  settings::NoRenderNextFrame = true;
  const int before = Renders();
  EXPECT_EQ(Run("render"), "");
  EXPECT_EQ(Renders(), before);
}

// With no window drawing there is nobody to wait for: the command suspends rendering itself,
// leaves no request behind and never sleeps.
TEST_F(ViewPrims, NoRenderWithoutAWindowSuspendsAtOnce) {
  settings::WindowDrawing = false;
  EXPECT_EQ(Run("norender"), "");
  EXPECT_TRUE(settings::LogoSuspendRender[0].load());
  EXPECT_FALSE(settings::NoRenderNextFrame.load());
  EXPECT_EQ(clock->Slept(), 0ns);
}

// The hook plays the window and answers on the third poll. Three polls add up to 6 ms, which is 2
// ms for each.
TEST_F(ViewPrims, NoRenderWaitsForTheWindowsFrame) {
  settings::WindowDrawing = true;
  int polls = 0;
  clock->OnSleep([&] {
    if (++polls == 3) {  // the window draws its frame and suspends
      settings::LogoSuspendRender[0] = true;
      settings::NoRenderNextFrame = false;
    }
  });
  EXPECT_EQ(Run("norender"), "");
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(clock->Slept(), 6ms);
  EXPECT_TRUE(settings::LogoSuspendRender[0].load());
}

// The limit is cut from 2 s to 40 ms. When it runs out, the command suspends rendering itself and
// takes its request back, so a late window finds nothing to answer.
TEST_F(ViewPrims, NoRenderSuspendsItselfWhenTheWindowDoesNotAnswer) {
  settings::WindowDrawing = true;
  settings::NoRenderWaitLimit = std::chrono::milliseconds(40);
  EXPECT_EQ(Run("norender"), "");
  EXPECT_TRUE(settings::LogoSuspendRender[0].load());
  EXPECT_FALSE(settings::NoRenderNextFrame.load());
  EXPECT_EQ(clock->Slept(), 40ms);
}

// The halt arrives during the first sleep, so at most one poll of 2 ms is slept. Ending early
// counts as success, but rendering is not suspended and the request is withdrawn. The command is
// executed directly, so its own result can be checked.
TEST_F(ViewPrims, NoRenderEndsOnAHaltAndWithdrawsItsRequest) {
  settings::WindowDrawing = true;
  clock->OnSleep([&] { HaltImmediateOf(*d) = true; });
  auto cmd = NewStandardCommandSETRENDER(0, false);
  EXPECT_TRUE(cmd->Execute(*d, verire.get(), types::TokenList{}, "norender"));
  EXPECT_FALSE(settings::LogoSuspendRender[0].load());
  EXPECT_FALSE(settings::NoRenderNextFrame.load());
  EXPECT_LE(clock->Slept(), 2ms);
}

// With rendering already suspended there is nothing to ask the window for, even though it is
// drawing.
TEST_F(ViewPrims, NoRenderWhileSuspendedReturnsAtOnce) {
  settings::WindowDrawing = true;
  settings::LogoSuspendRender[0] = true;
  EXPECT_EQ(Run("norender"), "");
  EXPECT_FALSE(settings::NoRenderNextFrame.load());
  EXPECT_EQ(clock->Slept(), 0ns);
}

// Both words only flip the Windowed setting and run no render pass; the flag starts out true so
// that maximize has something to change.
TEST_F(ViewPrims, MaximizeAndRestoreOnlySetTheWindowMode) {
  const int before = Renders();
  settings::Windowed = true;
  EXPECT_EQ(Run("maximize"), "");
  EXPECT_FALSE(settings::Windowed.load());
  EXPECT_EQ(Run("restore"), "");
  EXPECT_TRUE(settings::Windowed.load());
  EXPECT_EQ(Renders(), before);
}

// ---- arrows and anchors ----

TEST_F(ViewPrims, ArrowSettingsAreHeldInTheirRanges) {
  // Size is held between 2 and 100, distance has a lower limit of 2, and the colour is cut to a
  // whole number between 0 and 15, so 4.9 gives 4 and -3 gives 0.
  ExpectLines({
      {"print arrowp print arrowsize print arrowdistance print arrowcolor", "FALSE; 5; 30; 13"},
      {"setarrowsize 1 print arrowsize", "2"},
      {"setarrowsize 500 print arrowsize", "100"},
      {"setarrowsize 7.5 print arrowsize", "7.5"},
      {"setarrowdistance 0 print arrowdistance", "2"},
      {"setarrowdistance 40 print arrowdistance", "40"},
      {"setarrowcolor 20 print arrowcolor", "15"},
      {"setarrowcolor -3 print arrowcolor", "0"},
      {"setarrowcolor 4.9 print arrowcolor", "4"},
      {"setarrowsize [1]", "error: EXPECT NUMBER"},
      {"setarrowcolor [1]", "error: EXPECT NUMBER"},
      {"showarrow print arrowp", "TRUE"},
      {"hidearrow print arrowp", "FALSE"},
  });
}

// Both the anchor and the arrow words report a change of the arrow state, but only the arrow words
// rebuild the model.
TEST_F(ViewPrims, AnchorLeavesTheArrowModelAndArrowSettingsRebuildIt) {
  ASSERT_EQ(Run("setarrowsize 9 setarrowdistance 12 setarrowcolor 3"), "");
  // Emptied by hand, so that an untouched model can be told from a rebuilt one.
  verire->ArrowModel.clear();
  verire->ArrowStateChanged = false;
  bool changed = false;
  // Reads the flag while the turtle renders, because that is when the change has to be visible.
  world->host->onRender = [&](Turtle& t) {
    if (&t == verire.get()) changed = t.ArrowStateChanged.load();
  };
  EXPECT_EQ(Run("showanchor"), "");
  EXPECT_TRUE(verire->ShowAnchor);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(verire->ArrowModel.empty());
  EXPECT_EQ(Run("hideanchor"), "");
  EXPECT_FALSE(verire->ShowAnchor);

  EXPECT_EQ(Run("hidearrow"), "");
  // Even hidearrow rebuilds the model from the current settings: pen up, then distance 12, colour
  // 3 and a scale of 9 by 9 by 1.
  ASSERT_EQ(verire->ArrowModel.size(), 4u);
  EXPECT_EQ(verire->ArrowModel[0]->Type, types::TURTLE_PENUP);
  EXPECT_EQ(verire->ArrowModel[1]->FValue, 12);
  EXPECT_EQ(verire->ArrowModel[2]->IValue, 3);
  EXPECT_EQ(*verire->ArrowModel[3]->VValue(), (types::Vec3{9, 9, 1}));
}

// ---- speckles ----

TEST_F(ViewPrims, SpeckleSettingsAreRecordedAndReadAfterTheirRender) {
  // The reporters show values that have been replayed already, so each setter must have rendered
  // before the print on the same line.
  const size_t from = TrackLength(*verire);
  ExpectLines({
      {"setspecklestyle \"Plot print specklestyle", "plot"},
      {"setspecklestyle \"dither print specklestyle", "dither"},
      {"setspecklestyle \"stripes", "error: NO SUCH SPECKLE STYLE"},
      {"setspecklestyle [plot]", "error: EXPECT STRING"},
      {"setspecklesize 0 print specklesize", "1"},
      {"setspecklesize 250 print specklesize", "100"},
      {"setspecklesize [2]", "error: EXPECT NUMBER"},
      {"setspecklecolors [3 4.7 -2] print specklecolors", "3 4 -2"},
      {"setspecklecolors [] print specklecolors", ""},
      {"setspecklecolors 5", "error: EXPECT LIST"},
      {"setspeckleplot \"Foo", "error: NO SUCH PLOT (foo)"},
      {"setspeckleplot [foo]", "error: EXPECT GRID NAME"},
      {"print speckleplot", ""},
      {"speckle nospeckle", ""},
  });
  // Only accepted settings are on the track, with their limited values: 0 was recorded as 1 and
  // 250 as 100. The empty colour list is recorded like any other, while the refused lines leave no
  // trace.
  const auto rec = RecordedSince(*verire, from);
  const std::vector<Recorded> want{
      {types::TURTLE_SETSPECKLESTYLE, 0, 3, {}, {}},
      {types::TURTLE_SETSPECKLESTYLE, 0, 1, {}, {}},
      {types::TURTLE_SETSPECKLESIZE, 1, 0, {}, {}},
      {types::TURTLE_SETSPECKLESIZE, 100, 0, {}, {}},
      {types::TURTLE_SETSPECKLECOLORS, 0, 0, {}, {}},
      {types::TURTLE_SETSPECKLECOLORS, 0, 0, {}, {}},
      {types::TURTLE_SETSPECKLEENABLED, 0, 1, {}, {}},
      {types::TURTLE_SETSPECKLEENABLED, 0, 0, {}, {}},
  };
  EXPECT_EQ(rec, want);
}

// Sets states directly that the words can't produce. The largest 32-bit colour must print as
// 4294967295 and not as -1, and a missing colour list must print as an empty one.
TEST_F(ViewPrims, ReportersOfValuesNoCommandSets) {
  verire->ArrowColor = 4294967295u;
  {
    std::lock_guard lock(verire->tm);
    verire->LastTurtleSpeckleSettings.SpeckleColors.reset();
  }
  ExpectLines({{"print arrowcolor", "4294967295"}, {"print specklecolors", ""}});
}

// A style number without a word of its own, such as 7, is reported as "random". The field is
// written under the turtle's lock.
TEST_F(ViewPrims, SpeckleStyleWords) {
  struct Case {
    int64_t style;
    const char* word;
  };
  for (const Case& c :
       std::vector<Case>{{0, "repeat"}, {1, "dither"}, {2, "random"}, {3, "plot"}, {7, "random"}}) {
    {
      std::lock_guard lock(verire->tm);
      verire->LastTurtleSpeckleSettings.SpeckleStyle =
          static_cast<types::TurtleSpeckleStyle>(c.style);
    }
    EXPECT_EQ(Run("print specklestyle"), c.word) << c.style;
  }
}

// ---- 3D type ----

TEST_F(ViewPrims, TypesetRecordsOneGlyphPerLetter) {
  const size_t from = TrackLength(*verire);
  // A context waiting on the turtle should go to the first command recorded and to no other. That
  // is why only the glyph at index 0 is expected to carry one.
  auto ctx = std::make_shared<types::TokenList>();
  ctx->Push(types::NewToken(types::TokenType::IDENTIFIER, "typeset"));
  verire->SetPendingContext(ctx);
  EXPECT_EQ(Run("typeset [ab cd]"), "");
  // The track is read in place here, so the turtle's lock is held for the rest of the test.
  std::lock_guard lock(verire->tm);
  // Five glyphs for "ab cd": the space is recorded like a letter.
  ASSERT_EQ(verire->Track.size(), from + 5);
  const std::string letters = "ab cd";
  for (size_t i = 0; i < 5; ++i) {
    const auto& c = verire->Track[from + i];
    EXPECT_EQ(c->Type, types::TURTLE_GLYPH);
    EXPECT_EQ(c->IValue, letters[i]);
    EXPECT_EQ(c->CmdCtx != nullptr, i == 0) << i;
  }
}

// Five UTF-8 bytes must give two glyphs, one per code point. The first two bytes combine to 0xE9:
// 3 shifted left by 6 bits, plus 0x29. The other three give 0x20AC.
TEST_F(ViewPrims, TypesetOfMultiByteLettersRecordsCodePoints) {
  const size_t from = TrackLength(*verire);
  types::TokenList in;
  in.Push(types::NewToken(types::TokenType::WORD, "\xc3\xa9\xe2\x82\xac"));
  EXPECT_TRUE(NewStandardCommandTYPE(false)->Execute(*d, verire.get(), in, "typeset"));
  const auto rec = RecordedSince(*verire, from);
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].I, 0xE9);
  EXPECT_EQ(rec[1].I, 0x20AC);
}

// Each delay unit lasts 17 ms, so three letters at delay 2 pause for 3 * 2 * 17 = 102 ms. Three
// passes follow the letters and one more belongs to the command as a whole.
TEST_F(ViewPrims, TypeDelayPausesAndRendersAfterEachLetter) {
  // The fd 0 makes the turtle render, which replays the recorded delay and puts it into effect
  // before typeset runs.
  ASSERT_EQ(Run("settypedelay 2 fd 0"), "");
  const int before = Renders();
  EXPECT_EQ(Run("typeset \"abc"), "");
  EXPECT_EQ(clock->Slept(), 102ms);
  EXPECT_EQ(Renders() - before, 4);
}

// With both words on one line and no render between them, the delay is recorded but not yet in
// effect, so typeset doesn't pause.
TEST_F(ViewPrims, TypeDelayCountsOnlyOnceReplayed) {
  EXPECT_EQ(Run("settypedelay 3 typeset \"ab"), "");
  EXPECT_EQ(clock->Slept(), 0ns);
}

TEST_F(ViewPrims, BreakDuringTypingKeepsTheLettersAndIsNoError) {
  ASSERT_EQ(Run("settypedelay 100000 fd 0"), "");
  const size_t from = TrackLength(*verire);
  // Raises the halt in the first pause, after one letter has been recorded.
  clock->OnSleep([&] { HaltImmediateOf(*d) = true; });
  types::TokenList in;
  in.Push(types::NewToken(types::TokenType::WORD, "abc"));
  auto r = NewStandardCommandTYPE(false)->Execute(*d, verire.get(), in, "typeset");
  EXPECT_TRUE(r);
  // The letter typed before the halt stays on the track, and the other two are never recorded.
  EXPECT_EQ(TrackLength(*verire), from + 1);
  // The pause of 1,700 s ends within a slice of the halt.
  EXPECT_LT(clock->Slept(), 1s);
}

TEST_F(ViewPrims, InscribeRecordsOneLabel) {
  const size_t from = TrackLength(*verire);
  // Long enough to show that the text goes into a single command uncut: 300 letters, a space and a
  // "y".
  const std::string text(300, 'x');
  EXPECT_EQ(Run("inscribe [" + text + " y]"), "");
  std::lock_guard lock(verire->tm);
  ASSERT_EQ(verire->Track.size(), from + 1);
  EXPECT_EQ(verire->Track[from]->Type, types::TURTLE_GLYPH_STR);
  EXPECT_EQ(verire->Track[from]->Ex().SValue, text + " y");
}

// The starting values are checked first, and every setter is read back on its own line. The filled
// switch takes words as well as numbers: "TRUE" is recorded as 1, "false" as 0 and 2.7 as 2.
TEST_F(ViewPrims, TypeSettersRecordAndReadBack) {
  const size_t from = TrackLength(*verire);
  ExpectLines({
      {"print typeface print typesize print typedepth print typestretch", "1; 10; 1; 1"},
      {"settypesize 20 print typesize", "20"},
      {"sts 2.5 print typesize", "2.5"},
      {"settypedepth 3 print typedepth", "3"},
      {"settypestretch 0.5 print typestretch", "0.5"},
      // Beyond the float range a size is the largest float, never infinity.
      {"settypesize 1e300 print typesize > 1e38 print typesize < 1e39", "TRUE; TRUE"},
      {"settypedepth -1e300 print typedepth < -1e38", "TRUE"},
      {"settypefilled \"TRUE settypefilled \"false settypefilled 2.7", ""},
  });
  const auto rec = RecordedSince(*verire, from);
  const std::vector<Recorded> want{
      {types::TURTLE_GLYPH_SIZE, 20, 0, {}, {}},
      {types::TURTLE_GLYPH_SIZE, 2.5, 0, {}, {}},
      {types::TURTLE_GLYPH_DEPTH, 3, 0, {}, {}},
      {types::TURTLE_GLYPH_STRETCH, 0.5, 0, {}, {}},
      {types::TURTLE_GLYPH_SIZE, std::numeric_limits<float>::max(), 0, {}, {}},
      {types::TURTLE_GLYPH_DEPTH, -std::numeric_limits<float>::max(), 0, {}, {}},
      {types::TURTLE_GLYPH_FILLED, 0, 1, {}, {}},
      {types::TURTLE_GLYPH_FILLED, 0, 0, {}, {}},
      {types::TURTLE_GLYPH_FILLED, 0, 2, {}, {}},
  };
  EXPECT_EQ(rec, want);
}

// ---- showme and the orbit ----

TEST_F(ViewPrims, ShowMeTakesTheCameraAboveTheTurtle) {
  auto bob = world->Add("bob");
  bob->AddCommandV(types::TURTLE_SPOS, {10, 20, 30});
  // The recorded position has to be replayed before the state is read, as GetLockedState reports
  // the turtle as it stands.
  ASSERT_TRUE(bob->render());
  const auto o = bob->GetLockedState().Orientation;
  const size_t from = TrackLength(*snappy);
  EXPECT_EQ(Run("showme \"BOB"), "");
  const auto rec = RecordedSince(*snappy, from);
  std::vector<double> ori;
  // The orientation travels as nine numbers: view, up and right direction, in that order.
  for (const auto& v : {o.ViewDir, o.UpDir, o.RightDir}) ori.insert(ori.end(), v.begin(), v.end());
  // The order matters: the camera takes over position and orientation, turns down by 90, anchors
  // on the turtle's position and only then pulls away from it. "BOB" finds the turtle named "bob",
  // so case does not count.
  const std::vector<Recorded> want{
      {types::TURTLE_SPOS, 0, 0, {10, 20, 30}, {}},
      {types::TURTLE_SORI, 0, 0, {}, ori},
      {types::TURTLE_DN, 90, 0, {}, {}},
      {types::TURTLE_SETANCHORPOINT, 0, 0, {10, 20, 30}, {}},
      {types::TURTLE_PULL_IO, -170.8f, 0, {}, {}},
  };
  EXPECT_EQ(rec, want);
}

// The camera can't be its own target, and an empty word counts as no name at all; the empty word
// is passed straight to the command, without the lexer.
TEST_F(ViewPrims, ShowMeRefusals) {
  ExpectLines({
      {"showme \"snappy", "error: I CAN'T LOOK AT MYSELF"},
      {"showme \"nobody", "error: NO SUCH TURTLE"},
      {"showme [verire]", "error: MISSING TURTLE NAME"},
  });
  types::TokenList empty;
  empty.Push(types::NewToken(types::TokenType::WORD, ""));
  auto r = NewStandardCommandSHOWME()->Execute(*d, nullptr, empty, "showme");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "MISSING TURTLE NAME");
  // A camera marked as deleted counts as missing, even when the target itself exists.
  snappy->Delete = true;
  EXPECT_EQ(Run("showme \"verire"), "error: no such turtle");
}

// The distance runs from the turtle to its anchor point, so moving the anchor onto the turtle
// makes it 0.
TEST_F(ViewPrims, OrbitDistance) {
  EXPECT_EQ(Run("print orbitdistance"), "50");
  {
    std::lock_guard lock(verire->tm);
    verire->AnchorPoint = verire->Position;
  }
  EXPECT_EQ(Run("print orbitdistance"), "0");
}

// A failed start must not leave a worker id behind, and noautoorbit with nothing running is no
// error.
TEST_F(ViewPrims, AutoOrbitWithoutLogoroutines) {
  routines->available = false;
  EXPECT_EQ(Run("autoorbit \"left 5 2"), "error: logoroutines are not available");
  EXPECT_EQ(settings::AutoOrbitWorkerID.Get(), "");
  EXPECT_EQ(Run("noautoorbit"), "");
}

// The direction word is accepted in any case. The interval is cut to a whole number, so 2.9 waits
// 2 and 0.5 becomes 0 and is refused, while the angle keeps its fraction, as 2.5 shows.
TEST_F(ViewPrims, AutoOrbitRunsOneSystemRoutine) {
  EXPECT_EQ(Run("autoorbit \"LEFT 5 2.9"), "");
  ASSERT_EQ(routines->started.size(), 1u);
  EXPECT_EQ(routines->started[0], "[forever [orbitleft 5 wait 2]]");
  EXPECT_TRUE(routines->system[0]);
  EXPECT_EQ(settings::AutoOrbitWorkerID.Get(), "7");

  ExpectLines({
      {"autoorbit \"sideways 5 2", "error: autoorbit expects one of left|right|up|down"},
      {"autoorbit \"left -5 2", "error: autoorbit expects non-zero angle"},
      {"autoorbit \"left 0 2", "error: autoorbit expects non-zero angle"},
      {"autoorbit \"left 5 0.5", "error: autoorbit expects non-zero interval"},
  });
  // Refused input is caught before the running routine is touched, so orbit "7" goes on.
  EXPECT_TRUE(routines->killed.empty());
  EXPECT_EQ(settings::AutoOrbitWorkerID.Get(), "7");

  EXPECT_EQ(Run("autoorbit \"up 2.5 1"), "");
  EXPECT_EQ(routines->started.back(), "[forever [orbitup 2.5 wait 1]]");
  // A new orbit stops the one before it, so no more than one is left running.
  EXPECT_EQ(routines->killed, (std::vector<std::string>{"7"}));
  EXPECT_EQ(settings::AutoOrbitWorkerID.Get(), "8");

  EXPECT_EQ(Run("noautoorbit"), "");
  EXPECT_EQ(Run("noautoorbit"), "");
  // The second noautoorbit finds no id and kills nothing, hence two entries and not three.
  EXPECT_EQ(routines->killed, (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(settings::AutoOrbitWorkerID.Get(), "");
}

}  // namespace
}  // namespace gq::logo
