/*
 * Drives the process-wide registries of models, grids, spaces and terrain, and the records a
 * caller makes for itself: sync manager, animation state and message batch. The registries outlive
 * a single test, so what one test stores is there for the next unless it is removed. Many lookups
 * deliberately use another letter case than the one stored, because the registries key by the
 * lower-cased name. Failures are checked by their exact message text, so rewording an error breaks
 * these tests.
 */
#include "core/types/turtle/turtle_world.h"

#include <gtest/gtest.h>

#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle_json.h"

namespace gq::types {
namespace turtle_world_test {

TEST(TurtleModels, BuiltInsAreImmutable) {
  for (const char* name : {"verire", "Turtle", "INVISIBLE"}) {
    auto m = GetModelByName(name);
    ASSERT_TRUE(m) << name;
    EXPECT_TRUE((*m)->Immutable) << name;
  }
  // An empty command list is valid for a built-in: "invisible" is found and immutable yet has
  // nothing to draw.
  EXPECT_FALSE((*GetModelByName("verire"))->Commands.empty());
  EXPECT_FALSE((*GetModelByName("turtle"))->Commands.empty());
  EXPECT_TRUE((*GetModelByName("invisible"))->Commands.empty());
  // Looking for cubes in one track and triangles in the other shows that each name got its own
  // shape; swapped tracks would pass the emptiness checks above.
  bool cubes = false, triangles = false;
  for (const auto& c : (*GetModelByName("verire"))->Commands) cubes |= c->Type == TURTLE_CUBE;
  for (const auto& c : (*GetModelByName("turtle"))->Commands)
    triangles |= c->Type == TURTLE_TRIANGLE;
  EXPECT_TRUE(cubes);
  EXPECT_TRUE(triangles);

  auto err = GetModelByName("nosuch");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message, "NO SUCH MODEL");

  // The message carries the lower-cased key, not the "Turtle" passed in. The refused model has an
  // empty Name, so reading "turtle" back afterwards shows that the stored one was not replaced.
  auto replace = SetModelByName("Turtle", std::make_shared<TurtleModel>());
  ASSERT_FALSE(replace);
  EXPECT_EQ(replace.error().Message, "MODEL turtle IS NOT REDEFINABLE");
  EXPECT_EQ((*GetModelByName("turtle"))->Name, "turtle");
  auto remove = RemoveModelByName("verire");
  ASSERT_FALSE(remove);
  EXPECT_EQ(remove.error().Message, "SYSTEM MODEL");
  EXPECT_EQ(RemoveModelByName("nosuch").error().Message, "NO SUCH MODEL");
}

TEST(TurtleModels, UserModelsComeAndGo) {
  auto box = std::make_shared<TurtleModel>();
  box->Name = "Box";
  ASSERT_TRUE(SetModelByName("Box", box));
  ASSERT_TRUE(SetModelByName("_ab3", std::make_shared<TurtleModel>()));
  EXPECT_EQ((*GetModelByName("BOX"))->Name, "Box");  // the model's own name is kept
  // Listings give the keys, so the model named "Box" appears as "box", and the leading underscore
  // keeps "_ab3" out unless temporary names are asked for.
  auto names = ListModels(false);
  EXPECT_NE(std::find(names.begin(), names.end(), "box"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "_ab3"), names.end());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  auto all = ListModels(true);
  EXPECT_NE(std::find(all.begin(), all.end(), "_ab3"), all.end());
  // Clearing first makes the exact list independent of what other tests stored. A new built-in
  // model has to be added here in its ascending place.
  ClearModels();
  EXPECT_EQ(ListModels(true), (std::vector<std::string>{"astronaut", "invisible", "plane", "shelly",
                                                        "spaceship", "turtle", "verire"}));
}

TEST(TurtleModels, StoredForm) {
  TurtleModel m;
  m.Name = "tri";
  auto c = std::make_shared<TurtleCommand>();
  c->Type = TURTLE_TRIANGLE;
  c->MutVValue() = Vec3{2, 2, 0};
  m.Commands.push_back(c);
  // The command type is stored as its number, so renumbering the enum changes the stored form and
  // fails here. Fields left at their defaults are omitted, which is why an empty model becomes
  // "{}".
  EXPECT_EQ(*ModelToJSON(m),
            R"({"name":"tri","commands":[{"commandType":22,"vecVal":[2.0,2.0,0.0]}]})");
  TurtleModel empty;
  EXPECT_EQ(*ModelToJSON(empty), "{}");
  TurtleModel back;
  ASSERT_TRUE(ModelFromJSON(back, *ModelToJSON(m)));
  EXPECT_EQ(back.Name, "tri");
  ASSERT_EQ(back.Commands.size(), 1u);
  // The text holds no immutable flag, so a model read back stays redefinable.
  EXPECT_FALSE(back.Immutable);
}

TEST(TurtleWorld, GridsSpacesAndTerrain) {
  auto g = GetGridByName("MyPlot");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().Message, "NO SUCH PLOT (myplot)");
  ASSERT_TRUE(ExistsSpace("HOME"));
  EXPECT_EQ(GetSpace("home")->Name, "home");
  EXPECT_EQ(GetSpace("home")->BackgroundShade, 0);
  EXPECT_FALSE(ExistsSpace("moon"));
  // Terrain does not depend on the space table: "moon" was just shown to be no space, yet it gets
  // a terrain. The second call must return the same object, not another empty one.
  auto t = GetTerrain("Moon");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetTerrain("moon"), t);
  EXPECT_FALSE(t->ElevationAt(1, 2).Found);
  EXPECT_FALSE(t->ElevationAtVec3(1, 2, true, {}).Found);
  TurtleSyncManager sync;
  // Clearing with no cycle open is allowed and does not use up a number.
  sync.ClearSync();
  EXPECT_EQ(sync.SyncCounter.load(), 0);
}

// A family of p with hatchlings .p_1 and .p_2, a stranger q and a look-alike pq_1.
TEST(TurtleSyncManager, CyclesListEveryOtherMemberAndEndByArrivalsOrClear) {
  // A hatchling passing parent "p" and "p" passing no parent must both resolve to the root "p", or
  // they would wait in different families.
  const TurtleSyncManager::FamilyLister family = [](const std::string& root) {
    EXPECT_EQ(root, "p");
    return std::vector<std::string>{"p", ".p_1", ".p_2", "pq_1"};
  };
  TurtleSyncManager sync;
  const int64_t first = sync.RequestSync(".p_1", "p", family);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(sync.SyncInProgress(first));
  EXPECT_EQ(sync.Turtles.size(), 2u);                       // p and .p_2, not the caller, not pq_1
  EXPECT_EQ(sync.RequestSync(".p_1", "p", family), first);  // saying it again changes nothing
  EXPECT_TRUE(sync.SyncInProgress(first));
  // This arrival leaves only .p_2 awaited, so the cycle stays open until the next call.
  EXPECT_EQ(sync.RequestSync("p", "", family), first);
  EXPECT_TRUE(sync.SyncInProgress(first));
  EXPECT_EQ(sync.RequestSync(".p_2", "p", family), first);
  EXPECT_FALSE(sync.SyncInProgress(first));  // the last arrival ends it

  const int64_t second = sync.RequestSync("p", "", family);
  EXPECT_EQ(second, 2);
  EXPECT_TRUE(sync.SyncInProgress(second));
  // An older number counts as ended even while a newer cycle is open, so a turtle still waiting on
  // cycle 1 is not held up by cycle 2.
  EXPECT_FALSE(sync.SyncInProgress(first));
  sync.ClearSync();
  EXPECT_FALSE(sync.SyncInProgress(second));
  EXPECT_EQ(sync.SyncCounter.load(), 2);

  // A lone turtle passes at once, the counter still rising.
  TurtleSyncManager lone;
  const int64_t n = lone.RequestSync(
      "solo", "", [](const std::string&) { return std::vector<std::string>{"solo"}; });
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(lone.SyncInProgress(n));
}

// Heights of a flat plain at 7 over x >= 0, nothing elsewhere.
class Plain : public TurtleTerrain {
 public:
  // Only the point lookup is overridden; the other queries keep the base class's answers.
  Elevation ElevationAt(double x, double y) const override {
    return x >= 0 ? Elevation{x, y, 7, true} : Elevation{};
  }
};

TEST(TurtleWorld, TerrainCanBeInstalled) {
  SetTerrain("Field", std::make_shared<Plain>());
  EXPECT_TRUE(GetTerrain("field")->ElevationAt(1, 1).Found);
  EXPECT_EQ(GetTerrain("field")->ElevationAt(1, 1).Z, 7);
  EXPECT_FALSE(GetTerrain("field")->ElevationAt(-1, 1).Found);
  SetTerrain("field", nullptr);
  EXPECT_FALSE(GetTerrain("field")->ElevationAt(1, 1).Found);  // an empty one again
}

TEST(TurtleWorld, TerrainLookupWithoutCreatingLeavesTheRegistryAlone) {
  // Starts from no entry, since a terrain left under this name would make the null checks below
  // fail.
  SetTerrain("meadow", nullptr);
  EXPECT_EQ(GetTerrainNoCreate("Meadow"), nullptr);
  EXPECT_EQ(GetTerrainNoCreate("meadow"), nullptr);  // the first lookup registered nothing
  auto plain = std::make_shared<Plain>();
  SetTerrain("meadow", plain);
  EXPECT_EQ(GetTerrainNoCreate("MEADOW"), plain);
  // The inert terrain has nothing for a capture.
  const TurtleTerrain inert;
  EXPECT_FALSE(inert.Hidden());
  EXPECT_EQ(inert.PalettizedCopy(), nullptr);
  EXPECT_TRUE(inert.TerrainVectors().empty());
  SetTerrain("meadow", nullptr);
}

TEST(TurtleAnimation, FramesByMovementWord) {
  // One row: apply op to word, then ask for the frames of another word. An op other than "reg" or
  // "dereg" changes nothing and only asks.
  struct Step {
    std::string op, word;
    std::vector<std::string> frames;
    std::optional<std::vector<std::string>> asked;  // after the step, asking with "ask"
    std::string ask;
  };
  // The rows share one state, so their order matters. Long and short words name the same entry:
  // "two" registered under "forward" replaces "one" and is found as "fd". Asking is
  // case-sensitive, so "SL" finds nothing, and "move" and "pu" are outside the movement table. The
  // last row shows that dropping an unknown word leaves "slideleft" alone.
  const std::vector<Step> steps = {
      {"reg", "slideleft", {"a", "b"}, std::vector<std::string>{"a", "b"}, "sl"},
      {"ask", "", {}, std::nullopt, "SL"},
      {"reg", "move", {"x"}, std::nullopt, "move"},
      {"reg", "pu", {"x"}, std::nullopt, "pu"},
      {"reg", "fd", {"one"}, std::vector<std::string>{"one"}, "forward"},
      {"reg", "forward", {"two"}, std::vector<std::string>{"two"}, "fd"},
      {"dereg", "fd", {}, std::nullopt, "forward"},
      {"dereg", "move", {}, std::vector<std::string>{"a", "b"}, "slideleft"},
  };
  TurtleAnimationState a;
  for (const auto& s : steps) {
    if (s.op == "reg") a.RegisterFluidAnim(s.word, s.frames);
    if (s.op == "dereg") a.DeregisterFluidAnim(s.word);
    EXPECT_EQ(a.FluidCommandAnimations(s.ask), s.asked) << s.op << " " << s.word;
  }
  // Clearing the fluid animations also stops a running timed one.
  a.Running = true;
  a.ClearFluidAnimations();
  EXPECT_FALSE(a.Running);
  for (const auto& [word, _] : ValidMovementAnimations())
    EXPECT_FALSE(a.FluidCommandAnimations(word));
  EXPECT_EQ(ValidMovementAnimations().size(), 23u);
  a.Running = true;
  a.StopTimedAnim();
  EXPECT_FALSE(a.Running);
}

// The batch keeps that a kind is unheard while no subscription changes: a receiver that comes or
// leaves is seen by the very next question.
TEST(TurtleBatch, HeardFollowsEverySubscription) {
  TurtleBatch batch;
  const auto kind = servicebus::TurtleStateRotation;
  // The bus is shared by the whole process, so a receiver left elsewhere would spoil every later
  // expectation; the test stops here instead.
  ASSERT_FALSE(batch.Heard(kind)) << "another test left a receiver of the kind";
  EXPECT_FALSE(batch.Heard(kind));
  // The second round catches an answer that is refreshed on the first change of subscription but
  // not on later ones.
  for (int round = 0; round < 2; ++round) {
    auto window = fixture::BusRecorder::On({kind});
    EXPECT_TRUE(batch.Heard(kind)) << "round " << round;
    EXPECT_TRUE(batch.Heard(kind));
    EXPECT_FALSE(batch.Heard(servicebus::TurtleStatePosition)) << "another kind";
    window.reset();
    EXPECT_FALSE(batch.Heard(kind)) << "round " << round;
  }
  // No receiver exists at this point, so the true answer comes from holding alone and must go away
  // again with EndBatch.
  batch.StartBatch();
  EXPECT_TRUE(batch.Heard(kind)) << "a held batch takes everything";
  batch.EndBatch();
  EXPECT_FALSE(batch.Heard(kind));
}

TEST(TurtlePalette, SixtyFourColoursPaddedWithSeven) {
  const auto& p = Palette();
  ASSERT_EQ(p.Size(), 64);
  struct Case {
    int index, r, g, b;
  };
  // Samples both ends of the 16 own colours and of the padding: 16 and 63 must equal entry 7.
  for (const auto& c : std::vector<Case>{{0, 0, 0, 0},
                                         {1, 224, 0, 48},
                                         {6, 47, 149, 229},
                                         {7, 171, 171, 255},
                                         {15, 255, 255, 255},
                                         {16, 171, 171, 255},
                                         {63, 171, 171, 255}}) {
    auto col = p.Get(c.index);
    EXPECT_EQ(col->Red.Load(), c.r) << c.index;
    EXPECT_EQ(col->Green.Load(), c.g) << c.index;
    EXPECT_EQ(col->Blue.Load(), c.b) << c.index;
    EXPECT_EQ(col->Alpha.Load(), 255) << c.index;
  }
  // Copies of colour 7 are records of their own: changing one leaves colour 7 alone.
  EXPECT_NE(p.Get(63), p.Get(7));
}

}  // namespace turtle_world_test
}  // namespace gq::types
