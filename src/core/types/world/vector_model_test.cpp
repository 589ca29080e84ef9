/*
 * Checks that the model store ignores letter case and that the default models are complete and
 * drawn. Two tests build the defaults, one with a renderer that merely notes its calls and one
 * with the program's own command replay. The renderer is shared by the whole process, so a test
 * that installs one also removes it; otherwise the next test would draw with it.
 */
#include "core/types/world/vector_model.h"

#include <gtest/gtest.h>

#include <set>

#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

// A model without vectors, enough for tests that compare pointers and names.
std::shared_ptr<VectorModel> Model(const std::string& name) {
  auto m = std::make_shared<VectorModel>();
  m->Name = name;
  return m;
}

TEST(VectorModelStore, NamesIgnoreLetterCase) {
  auto store = NewVectorModelStore();
  auto arrow = Model("arrow");
  store->Put("arrow", arrow);
  EXPECT_EQ(store->Get("ARROW"), arrow);
  EXPECT_EQ(store->Get("Arrow"), arrow);
  EXPECT_EQ(store->Get("anchor"), nullptr);

  // A second put under other letters replaces the first.
  auto other = Model("ArRoW");
  store->Put("ArRoW", other);
  EXPECT_EQ(store->Get("arrow"), other);
  EXPECT_EQ(store->Size(), 1u);
  store->Put("arrow", other);  // the very model: nothing changes
  EXPECT_EQ(store->Get("arrow"), other);

  std::set<std::string> names;
  store->Put("Anchor", Model("Anchor"));
  store->Each([&](const std::string& n, const std::shared_ptr<VectorModel>& m) {
    names.insert(n);
    EXPECT_TRUE(m);
  });
  EXPECT_EQ(names, (std::set<std::string>{"anchor", "arrow"}));
  // An empty function must be turned away before the loop, since calling one throws.
  store->Each(nullptr);
  store->Remove("ANCHOR");
  EXPECT_EQ(store->Get("anchor"), nullptr);
}

TEST(VectorModelStore, DefaultModelsOnePerTurtleModelPlusMarkers) {
  std::vector<std::string> turtles;
  std::vector<float> scales;
  // The function refers to local lists, so it has to be uninstalled before this test returns. It
  // gives back one vector per model, which makes a rendered model easy to tell from an empty one.
  SetModelRenderer([&](const std::string& turtle, const TurtleTrack& cmds, float scale) {
    turtles.push_back(turtle);
    scales.push_back(scale);
    VectorList out;
    auto v = std::make_shared<Vector>();
    v->Type = cmds.empty() ? VT_LINE : VT_SPHERE;
    out.push_back(v);
    return out;
  });
  auto store = NewVectorModelStore();
  BuildDefaultModels(*store);
  SetModelRenderer(nullptr);

  const auto models = ListModels(true);
  // The two extra entries are "arrow" and "anchor". The sum holds only if no two models share a
  // name once lower-cased.
  EXPECT_EQ(store->Size(), models.size() + 2);
  for (const auto& name : models) EXPECT_TRUE(store->Get(name)) << name;
  for (const char* name : {"verire", "turtle", "invisible", "arrow", "anchor"}) {
    auto m = store->Get(name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(m->Data.size(), 1u) << name;
  }
  // The markers are built after the model table and the anchor last, and the renderer sees the
  // name with "__" in front.
  EXPECT_EQ(turtles.back(), "__anchor");
  for (float s : scales) EXPECT_EQ(s, 1);

  // Without a renderer a model is its name and no vectors.
  auto bare = NewVectorModel("Verire", {}, 2);
  EXPECT_EQ(bare->Name, "Verire");
  EXPECT_EQ(bare->Data.size(), 0u);
}

TEST(VectorModelStore, MarkerCommands) {
  const auto arrow = ArrowCommands();
  ASSERT_EQ(arrow.size(), 3u);
  EXPECT_EQ(arrow[0]->Type, TURTLE_PENUP);
  EXPECT_EQ(arrow[1]->Type, TURTLE_FILLCOL);
  EXPECT_EQ(arrow[1]->IValue, 15);
  EXPECT_EQ(arrow[2]->Type, TURTLE_TENT);
  // VValue() is dereferenced, so the shape command must carry a vector.
  EXPECT_EQ(*arrow[2]->VValue(), (Vec3{1, 1, 1}));
  const auto anchor = AnchorCommands();
  ASSERT_EQ(anchor.size(), 2u);
  EXPECT_EQ(anchor[0]->IValue, 15);
  EXPECT_EQ(anchor[1]->Type, TURTLE_SPHERE);
  EXPECT_EQ(*anchor[1]->VValue(), (Vec3{1, 1, 0}));
}

}  // namespace
}  // namespace gq::types

namespace gq::types {
namespace {

// The program's store draws its models through the command replay: the built-in shapes have
// vectors for the window to draw.
TEST(VectorModelStore, TheProgramsModelsAreDrawnByTheReplay) {
  auto line = std::make_shared<TurtleCommand>();
  line->Type = TURTLE_FD;
  line->FValue = 10;
  // One forward move of 10 with the pen in its starting state draws exactly one vector.
  EXPECT_EQ(RenderModelVectors("__line", {line}, 1).size(), 1u);
  // The replay is installed only when no renderer is present, so this relies on the earlier tests
  // having cleared theirs.
  BuildDefaultModels();
  for (const char* name : {"turtle", "verire", "arrow"}) {
    auto m = ModelStore().Get(name);
    ASSERT_TRUE(m) << name;
    EXPECT_FALSE(m->Data.empty()) << name;
  }
  // Removes the replay that the build installed. The models already filed keep their vectors.
  SetModelRenderer(nullptr);
}

}  // namespace
}  // namespace gq::types
