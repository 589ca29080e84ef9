/*
 * Exercises the overlay and sticker registries as a caller would: add an entry by name, place or
 * change it by name, then fetch it and look at its state. Tables of worked cases cover the
 * placement space, the texture crop and the frame count, and some tests change a fetched
 * configuration directly, since it is the same object the registry holds. The last test walks the
 * overlays on one thread while another changes them.
 */
#include "core/settings/overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>

namespace gq::settings {
namespace {

// The registries outlive each test, so both are emptied before and after; the limit tests rely on
// starting with every place free.
class OverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearOverlays();
    ClearStickers();
  }
  void TearDown() override {
    ClearOverlays();
    ClearStickers();
  }
};

std::array<float, 4> Corners(const OverlayPosition& p) { return {p.X1, p.Y1, p.X2, p.Y2}; }

TEST_F(OverlaysTest, AddOverlayStartsUnplacedWithDefaults) {
  ASSERT_TRUE(AddOverlay("cam", "spy", std::any(42)));
  const auto [o, found] = GetOverlay("cam");
  ASSERT_TRUE(found);
  EXPECT_EQ(o->Name, "cam");
  EXPECT_EQ(o->TurtleCamera, "spy");
  // any_cast throws unless the stored type is exactly int, so this checks that the turtle came
  // through with its type as well as its value.
  EXPECT_EQ(std::any_cast<int>(o->Turtle), 42);
  EXPECT_EQ(o->FrameUpdate, 2);
  EXPECT_EQ(o->Height(), 384);
  EXPECT_EQ(o->Aspect(), 1);
  EXPECT_FALSE(o->NeedResize());
  EXPECT_TRUE(o->Transparent());
  EXPECT_FALSE(o->Object.has_value());
  EXPECT_EQ(o->Position.Get(), nullptr);
  EXPECT_FALSE(o->IsPlaced());
  EXPECT_FALSE(GetOverlay("CAM").second);  // names compare exactly
}

TEST_F(OverlaysTest, OverlayLimitAllowsReplacingWhenFull) {
  for (int i = 0; i < MaxOverlays; ++i) {
    ASSERT_TRUE(AddOverlay("o" + std::to_string(i), "t", {})) << i;
  }
  const auto ninth = AddOverlay("extra", "t", {});
  ASSERT_FALSE(ninth);
  EXPECT_EQ(ninth.error().Message, "too many overlays");
  EXPECT_FALSE(GetOverlay("extra").second);
  // The literal also pins MaxOverlays: the loop filled every place, so a changed limit fails here.
  EXPECT_EQ(ListOverlays().size(), 8u);

  // A full registry still takes a new overlay under an existing name, as a fresh entry.
  ASSERT_TRUE(PlaceOverlay("o3", 0, 0, 1, 1));
  ASSERT_TRUE(AddOverlay("o3", "other", {}));
  const auto [o, found] = GetOverlay("o3");
  ASSERT_TRUE(found);
  EXPECT_EQ(o->TurtleCamera, "other");
  // The placement above went to the replaced entry, and the new one does not inherit it.
  EXPECT_FALSE(o->IsPlaced());
  EXPECT_EQ(ListOverlays().size(), 8u);
}

TEST_F(OverlaysTest, StickerLimitAllowsReplacingWhenFull) {
  for (int i = 0; i < MaxStickers; ++i) {
    ASSERT_TRUE(AddSticker("s" + std::to_string(i), static_cast<uint32_t>(i))) << i;
  }
  const auto extra = AddSticker("extra", 1);
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().Message, "too many stickers");
  EXPECT_FALSE(GetSticker("extra").second);

  ASSERT_TRUE(AddSticker("s5", 99));
  EXPECT_EQ(GetSticker("s5").first->TextureID, 99u);
  // Still the full 32 after s5 was added again, so the entry was replaced and not added beside the
  // old one.
  EXPECT_EQ(ListStickers().size(), 32u);
}

TEST_F(OverlaysTest, PlacementMapsNormalisedCornersIntoPlacementSpace) {
  struct Case {
    std::array<float, 4> given;
    std::array<float, 4> stored;
  };
  // Stored x is 1706.6666 * x and stored y is 960 * (1 - y), with each pair then put in order. In
  // the third case y = 0.5 and 0.25 become 480 and 720. The second case gives the first one's
  // corners in reverse and must end up the same.
  const Case cases[] = {
      {{0, 0, 1, 1}, {0, 0, 1706.6666f, 960}},
      {{1, 1, 0, 0}, {0, 0, 1706.6666f, 960}},
      {{0.25f, 0.5f, 0.75f, 0.25f}, {426.66665f, 480, 1280, 720}},
      {{0.5f, 0.5f, 0.5f, 0.5f}, {853.3333f, 480, 853.3333f, 480}},
  };
  ASSERT_TRUE(AddOverlay("o", "t", {}));
  ASSERT_TRUE(AddSticker("s", 7));
  // The same two entries are placed anew for each case, so this also shows that a later placement
  // replaces the earlier one.
  for (const auto& c : cases) {
    const auto [x1, y1, x2, y2] = c.given;
    ASSERT_TRUE(PlaceOverlay("o", x1, y1, x2, y2));
    ASSERT_TRUE(PlaceSticker("s", x1, y1, x2, y2));
    const auto o = GetOverlay("o").first->Position.Get();
    const auto s = GetSticker("s").first->Position.Get();
    ASSERT_NE(o, nullptr);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(Corners(*o)[i], c.stored[i]) << x1 << "," << y1 << " corner " << i;
      EXPECT_FLOAT_EQ(Corners(*s)[i], c.stored[i]) << x1 << "," << y1 << " corner " << i;
    }
    // This holds even for the last case, a single point, whose width is 1.
    EXPECT_TRUE(GetOverlay("o").first->IsPlaced());
    EXPECT_TRUE(GetSticker("s").first->IsPlaced());
  }
}

TEST_F(OverlaysTest, PositionCentreSizeAndTextureCrop) {
  struct Case {
    OverlayPosition p;
    float x, y, w, h;
    std::array<float, 4> tex;
  };
  // Sizes count both edges, so a span of 100 measures 101 and its centre lies 50.5 from the lower
  // edge. The crop compares plain spans instead: 320 / 90 is twice 16 / 9, so only the middle half
  // of the texture's height is used.
  const Case cases[] = {
      // Square: crop the sides of a 16:9 texture.
      {{0, 0, 100, 100}, 50.5f, 50.5f, 101, 101, {0.21875f, 0, 0.78125f, 1}},
      // Exactly 16:9.
      {{0, 0, 1600, 900}, 800.5f, 450.5f, 1601, 901, {0, 0, 1, 1}},
      // Twice as wide as 16:9: crop top and bottom.
      {{10, 20, 330, 110}, 170.5f, 65.5f, 321, 91, {0, 0.25f, 1, 0.75f}},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.p.X(), c.x);
    EXPECT_FLOAT_EQ(c.p.Y(), c.y);
    EXPECT_FLOAT_EQ(c.p.W(), c.w);
    EXPECT_FLOAT_EQ(c.p.H(), c.h);
    const auto tex = c.p.TexCoords();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(tex[i], c.tex[i]) << c.w << "x" << c.h << " " << i;
  }
}

TEST_F(OverlaysTest, CountsAndWalksFollowPlacementAndVisibility) {
  ASSERT_TRUE(AddOverlay("shown", "t", {}));
  ASSERT_TRUE(AddOverlay("hidden", "t", {}));
  ASSERT_TRUE(AddOverlay("unplaced", "t", {}));
  ASSERT_TRUE(PlaceOverlay("shown", 0, 0, 0.5f, 0.5f));
  ASSERT_TRUE(PlaceOverlay("hidden", 0.5f, 0.5f, 1, 1));
  EXPECT_EQ(CountOverlays(), 2);
  // Hiding keeps the position, which is why the walk below still visits this overlay although the
  // count drops it.
  ASSERT_TRUE(SetOverlayVisibility("hidden", false));
  EXPECT_EQ(CountOverlays(), 1);
  EXPECT_FALSE(GetOverlay("hidden").first->IsPlaced());

  std::set<std::string> walked;
  ForEachOverlay([&](const OverlayRef& o) { walked.insert(o->Name); });
  EXPECT_EQ(walked, (std::set<std::string>{"shown", "hidden"}));

  ASSERT_TRUE(AddSticker("placed", 1));
  ASSERT_TRUE(AddSticker("loose", 2));
  ASSERT_TRUE(PlaceSticker("placed", 0, 0, 1, 1));
  ASSERT_TRUE(SetStickerVisibility("placed", false));
  std::set<std::string> stickers;
  ForEachSticker([&](const StickerRef& s) { stickers.insert(s->Name); });
  // The sticker walk has no filter, so the hidden and the unplaced one both appear.
  EXPECT_EQ(stickers, (std::set<std::string>{"placed", "loose"}));
  EXPECT_FALSE(GetSticker("placed").first->ShouldRender());
  // ShouldRender looks at visibility alone; whether there is a place to draw is a separate
  // question for IsPlaced.
  EXPECT_TRUE(GetSticker("loose").first->ShouldRender());
  EXPECT_FALSE(GetSticker("loose").first->IsPlaced());
}

TEST_F(OverlaysTest, ListsAreSortedByBytes) {
  for (const char* name : {"b", "\xC3\xA9t\xC3\xA9", "B", "a", "ab"}) {
    ASSERT_TRUE(AddOverlay(name, "t", {}));
    // The two registries are separate, so one name can stand in both.
    ASSERT_TRUE(AddSticker(name, 0));
  }
  // Upper case sorts before lower case, a prefix before the longer name, and bytes above 0x7F
  // last, because std::string compares bytes as unsigned values.
  const std::vector<std::string> expected = {"B", "a", "ab", "b", "\xC3\xA9t\xC3\xA9"};
  std::vector<std::string> overlays, stickers;
  for (const auto& o : ListOverlays()) overlays.push_back(o->Name);
  for (const auto& s : ListStickers()) stickers.push_back(s->Name);
  EXPECT_EQ(overlays, expected);
  EXPECT_EQ(stickers, expected);
}

TEST_F(OverlaysTest, MissingEntriesFailWithoutChangingAnything) {
  ASSERT_TRUE(AddOverlay("o", "t", {}));
  ASSERT_TRUE(AddSticker("s", 1));
  // No entry is called x. All the calls run while the array is built, before the first result is
  // checked.
  const Status failures[] = {
      PlaceOverlay("x", 0, 0, 1, 1),
      SetOverlayUpdate("x", 1),
      SetOverlayHeight("x", 10),
      SetOverlayTransparent("x", false),
      SetOverlayVisibility("x", false),
      RemoveOverlay("x"),
      PlaceSticker("x", 0, 0, 1, 1),
      SetStickerVisibility("x", false),
      RemoveSticker("x"),
  };
  for (const auto& f : failures) {
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().Message, "no such overlay");
  }
  // A failed setter must not create the entry it was asked to change.
  EXPECT_EQ(ListOverlays().size(), 1u);
  EXPECT_EQ(ListStickers().size(), 1u);

  ASSERT_TRUE(RemoveOverlay("o"));
  ASSERT_TRUE(RemoveSticker("s"));
  EXPECT_FALSE(GetOverlay("o").second);
  EXPECT_FALSE(GetSticker("s").second);
  // Removing a name twice is an error the second time, not a silent success.
  EXPECT_FALSE(RemoveSticker("s"));
}

TEST_F(OverlaysTest, ClearEmptiesBothRegistries) {
  ASSERT_TRUE(AddOverlay("o", "t", {}));
  ASSERT_TRUE(AddSticker("s", 1));
  const OverlayRef held = GetOverlay("o").first;
  ClearOverlays();
  ClearStickers();
  EXPECT_TRUE(ListOverlays().empty());
  EXPECT_TRUE(ListStickers().empty());
  EXPECT_EQ(held->Name, "o");  // a holder keeps its configuration
}

TEST_F(OverlaysTest, ShouldRenderCountsFrames) {
  struct Case {
    int64_t every;
    bool disabled;
    std::vector<bool> calls;
  };
  // A remainder takes the sign of the count, not of the divisor, so -2 gives the same pattern as
  // 2, and -1 renders on each call as 1 does.
  const Case cases[] = {
      {1, false, {true, true, true}},
      {2, false, {false, true, false, true}},
      {3, false, {false, false, true, false}},
      {0, false, {false, false}},
      {-1, false, {true, true}},
      {-2, false, {false, true, false}},
      {2, true, {false, false, false}},
  };
  for (const auto& c : cases) {
    // A fresh configuration starts counting at 0, and it works without being registered.
    OverlayConfiguration o;
    o.FrameUpdate = c.every;
    o.Disabled = c.disabled;
    std::vector<bool> got;
    for (size_t i = 0; i < c.calls.size(); ++i) got.push_back(o.ShouldRender());
    EXPECT_EQ(got, c.calls) << "every " << c.every << " disabled " << c.disabled;
  }
  // The count past the top of the range is 2^63, a multiple of the lowest FrameUpdate.
  OverlayConfiguration extreme;
  extreme.FrameUpdate = std::numeric_limits<int64_t>::min();
  extreme.frameCount = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(extreme.ShouldRender());
  EXPECT_EQ(extreme.frameCount, 0);
}

TEST_F(OverlaysTest, SizeChangesMarkTheTextureForRebuild) {
  ASSERT_TRUE(AddOverlay("o", "t", {}));
  const OverlayRef o = GetOverlay("o").first;
  // 384 is the default height, so this is no change and must not ask for a new texture.
  ASSERT_TRUE(SetOverlayHeight("o", 384));
  EXPECT_FALSE(o->NeedResize());
  ASSERT_TRUE(SetOverlayHeight("o", 200));
  EXPECT_TRUE(o->NeedResize());
  EXPECT_EQ(o->Height(), 200);
  // The setters raise the flag but do not lower it, so it is reset here to let the aspect checks
  // stand on their own.
  o->SetNeedResize(false);

  o->SetAspect(1);
  EXPECT_FALSE(o->NeedResize());
  o->SetAspect(1.777);
  EXPECT_TRUE(o->NeedResize());
  EXPECT_EQ(o->Width(), 355);  // 200 × 1.777 = 355.4, cut toward zero
  o->SetNeedResize(false);
  o->SetAspect(std::nan(""));
  EXPECT_TRUE(o->NeedResize());
  o->SetNeedResize(false);
  o->SetAspect(std::nan(""));  // NaN never equals the stored NaN
  EXPECT_TRUE(o->NeedResize());
  // The height times NaN is NaN, which becomes width 0.
  EXPECT_EQ(o->Width(), 0);

  o->SetHeight(-3);
  o->SetAspect(1.5);
  // -3 * 1.5 is -4.5; cutting toward zero gives -4, where rounding down would give -5.
  EXPECT_EQ(o->Width(), -4);

  ASSERT_TRUE(SetOverlayTransparent("o", false));
  EXPECT_TRUE(o->Opaque);
  EXPECT_FALSE(o->Transparent());
  ASSERT_TRUE(SetOverlayUpdate("o", 5));
  EXPECT_EQ(o->FrameUpdate, 5);
}

TEST_F(OverlaysTest, WalksRunBesideChanges) {
  ASSERT_TRUE(AddOverlay("steady", "t", {}));
  ASSERT_TRUE(PlaceOverlay("steady", 0, 0, 1, 1));
  std::atomic<bool> done{false};
  // Uses the reading calls while the test's own thread adds, changes, removes and clears, so a
  // missing lock can show up as a crash or in a race detector.
  std::jthread walker([&] {
    while (!done) {
      int64_t placed = 0;
      // The setters replace a position but do not take it away, so one that the walk found present
      // can be read again without a null check.
      ForEachOverlay([&](const OverlayRef& o) {
        if (o->IsPlaced()) ++placed;
        (void)o->Position.Get()->TexCoords();
      });
      // Zero is a valid result, since the first ClearOverlays removes the steady overlay too.
      EXPECT_GE(placed, 0);
      EXPECT_LE(CountOverlays(), MaxOverlays);
      for (const auto& o : ListOverlays()) (void)o->Width();
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Twelve names compete for eight places, so some calls are meant to fail and their results are
    // dropped. The first refusal is o11: o0, o3, o6 and o9 are gone by then, but steady and seven
    // others fill the registry.
    const std::string name = "o" + std::to_string(i % 12);
    (void)AddOverlay(name, "t", {});
    (void)PlaceOverlay(name, 0.1f, 0.2f, 0.3f, 0.4f);
    (void)SetOverlayVisibility(name, i % 2 == 0);
    (void)SetOverlayHeight(name, i);
    if (i % 3 == 0) (void)RemoveOverlay(name);
    if (i % 50 == 49) ClearOverlays();
  }
  // Must come before the join, because the walker loops until it sees the flag.
  done = true;
  walker.join();
  EXPECT_LE(static_cast<int64_t>(ListOverlays().size()), MaxOverlays);
}

}  // namespace
}  // namespace gq::settings
