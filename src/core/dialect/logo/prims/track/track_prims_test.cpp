/*
 * Exercises run merging, the expansion of a plot into statements, copying and appending tracks
 * between turtles, and the clearing of frozen tracks. Each test builds its own TrackDriver over
 * one shared registry. Most calls go through Run, which returns the printed output or the error
 * text; a handler is taken from CommandTable instead where a test needs the returned token itself
 * or a different calling turtle. Grids are stored by name outside the driver, so the plot test has
 * to clear its own entry.
 */
#include "core/dialect/logo/prims/track/track_prims.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_prims.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

std::shared_ptr<PrimitiveRegistry> TrackRegistry() {
  // Built on the first call and shared by later ones, so the bindings run once however many
  // drivers the tests create.
  static const std::shared_ptr<PrimitiveRegistry> registry =
      testsupport::BoundRegistry([](PrimitiveBindings& b) {
        BindTurtlePrimitives(b);
        BindTrackPrimitives(b);
      });
  return registry;
}

struct TrackDriver : testsupport::TurtleWorldDriver {
  TrackDriver() : TurtleWorldDriver(TrackRegistry()) {}
};

TEST(CollapseCommands, MergesRunsOfOneKind) {
  TrackDriver d;
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // The first case sums 10 + 20 - 5 to "fd 25". Other statements break a run, so the two "fd 5"
  // around "print 1" stay apart. Only an exact zero is dropped: 0.0000001 survives and prints as
  // "fd 0". Long names and capitals come out as the short word, and the unreadable amount in "fd
  // abc" adds nothing.
  const Case cases[] = {
      {{"fd 10", "fd 20", "bk 5", "rt 90"}, {"fd 25", "rt 90"}},
      {{"fd 10", "bk 10"}, {}},
      {{"lt 30", "rt 10"}, {"lt 20"}},
      {{"print 1", "print 2"}, {"print 1", "print 2"}},
      {{"fd 0.0000001"}, {"fd 0"}},
      {{"FORWARD 1.5", "Back 0.25", "orbitup 3", "odn 1"}, {"fd 1.25", "oup 2"}},
      {{"fd 5", "print 1", "fd 5"}, {"fd 5", "print 1", "fd 5"}},
      {{"fd 5", "pu", "fd 5", "home [1 2]"}, {"fd 5", "pu", "fd 5", "home [1 2]"}},
      {{"sl 4", "sr 1", "rl 2", "rr 2", "dn 3"}, {"sl 3", "dn 3"}},
      {{"fd abc", "fd 2"}, {"fd 2"}},
  };
  // The first input statement labels a failure, so each case needs at least one.
  for (const auto& c : cases) EXPECT_EQ(CollapseCommands(*d.d, c.in), c.out) << c.in.front();
}

// The first word of each listed statement; the statements themselves are the plot expansion's.
std::vector<std::string> Verbs(const TokenPtr& out) {
  std::vector<std::string> verbs;
  if (!out || !out->List) return verbs;
  for (const auto& stmt : out->List->Content) {
    // The "?" keeps a malformed statement's place in the list, so the comparison fails visibly.
    verbs.push_back(stmt && stmt->List && stmt->List->Size() > 0 ? stmt->List->Get(0)->Content
                                                                 : "?");
  }
  return verbs;
}

TEST(TrackPrimitives, PlotToTrackListsTheStatementsOfEachCell) {
  TrackDriver d;
  auto grid = std::make_shared<types::TurtleGrid>();
  grid->Max = {2, 2, 1};
  grid->Points[{1, 1, 0}] = 3;
  types::SetGridByName("Board", grid);
  const auto& spec = d.d->CommandTable.at("plottotrack");
  // The handler with evaluated inputs: the plot's name and a cell size.
  auto run = [&](const std::string& name, std::vector<std::string> size) {
    std::vector<TokenPtr> items;
    for (const auto& n : size) items.push_back(types::NewToken(types::TokenType::NUMBER, n));
    types::TokenList in;
    in.Push(types::NewToken(types::TokenType::WORD, name));
    in.Push(ListOfTokens(items));
    return spec->Handler(*d.d, d.verire.get(), "plottotrack", types::TokenList(), in);
  };
  auto solid = run("board", {"10", "20", "5"});
  ASSERT_TRUE(solid);
  EXPECT_EQ(Verbs(*solid), (std::vector<std::string>{"pushturtle", "pu", "move", "setfc",
                                                     "voxeloid", "popturtle"}));
  // Two sizes give a flat cell ending in quad, where three gave voxeloid.
  auto flat = run("BOARD", {"10", "20"});
  ASSERT_TRUE(flat);
  EXPECT_EQ(Verbs(*flat).back(), "popturtle");
  EXPECT_EQ(Verbs(*flat)[Verbs(*flat).size() - 2], "quad");
  EXPECT_EQ(testsupport::TrackLength(*d.verire), 0u);  // nothing recorded

  EXPECT_EQ(d.Run("print plottotrack \"board [10]"), "error: EXPECT LIST");
  EXPECT_EQ(d.Run("print plottotrack \"nothing [10 20]"), "error: NO SUCH PLOT (nothing)");
  // Set through the pointer kept here, after the grid was stored; a hidden plot succeeds with no
  // statements.
  grid->Hidden = true;
  auto hidden = run("board", {"10", "20"});
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(Verbs(*hidden).empty());
  types::SetGridByName("board", nullptr);
}

TEST(TrackPrimitives, CopyAndAppendFindTurtlesInAnyLetterCase) {
  TrackDriver d;
  auto bob = d.world->Add("bob");
  d.verire->Forward(10);
  d.verire->Forward(20);
  bob->Backward(5);
  // The first name is the source and the second the target: bob's one command plus two makes 3.
  // The copy below replaces instead, leaving 2.
  EXPECT_EQ(d.Run("appendtrack [VERIRE Bob]"), "");
  EXPECT_EQ(testsupport::TrackLength(*bob), 3u);
  EXPECT_EQ(d.Run("copytrack \"verire \"BOB"), "");
  EXPECT_EQ(testsupport::TrackLength(*bob), 2u);
  EXPECT_TRUE(bob->Rendered);  // rendered afresh
  // With both names unknown, the source is the one reported.
  EXPECT_EQ(d.Run("copytrack \"nobody \"alsonobody"), "error: no such turtle nobody");
  EXPECT_EQ(d.Run("copytrack \"bob \"Nobody"), "error: no such turtle nobody");
  EXPECT_EQ(d.Run("appendtrack \"bob"), "error: EXPECT LIST");
  EXPECT_EQ(d.Run("appendtrack [bob verire libby]"), "error: EXPECT LIST");
}

TEST(TrackPrimitives, ClearAllFrozenSparesSystemTurtlesOfOrdinaryCallers) {
  namespace sb = servicebus;
  TrackDriver d;
  auto sys = d.world->Add("system1");
  sys->System = true;
  auto bob = d.world->Add("bob");
  for (auto& t : {d.verire, sys, bob}) ASSERT_TRUE(t->FreezeTrack("f", false));
  auto bus = types::fixture::BusRecorder::On({sb::ClearAllFrozen});

  EXPECT_EQ(d.Run("clearallfrozen"), "");
  EXPECT_FALSE(d.verire->HasFrozen("f"));
  EXPECT_FALSE(bob->HasFrozen("f"));
  EXPECT_TRUE(sys->HasFrozen("f"));
  EXPECT_EQ(bus->Of<bool>(sb::ClearAllFrozen), std::vector<bool>{false});

  // A system turtle's call (the executor hands it over) clears everything.
  const auto& spec = d.d->CommandTable.at("clearallfrozen");
  ASSERT_TRUE(
      spec->Handler(*d.d, sys.get(), "clearallfrozen", types::TokenList(), types::TokenList()));
  EXPECT_FALSE(sys->HasFrozen("f"));
  // The recorder accumulates, so the first call's false still precedes this true.
  EXPECT_EQ(bus->Of<bool>(sb::ClearAllFrozen), (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace gq::logo
