/*
 * Checks a graphics layer's public state, its painted bitmap and the GL calls it causes, with a
 * recording GL in place of a real one. Tests typically build a layer with MakeTestLayer, lower the
 * flags or clear the call log they care about, run an operation and look at what changed. Two
 * drawing paths are covered: Plot, Line and Fill write colour numbers into PixelData and report
 * through Changed, while PlotPixel paints a box of texels into the single-layer bitmap and raises
 * BitmapDirty. The remaining tests cover building, rebuilding and releasing textures and meshes,
 * memory events, and the picture resizer.
 */
#include "kelbrin/video/graphics_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/memory/layout.h"
#include "core/settings/screen.h"
#include "core/types/retro/sprite_controller.h"
#include "core/types/screen/video_palette_zone.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "vantor/mesh.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::MakeTestLayer;
using testsupport::TestLayer;
using testsupport::TestPalette;
using namespace gq::types;

// Reads the first bitmap, which exists only in single-layer mode; in other modes BitmapLayers is
// empty and this index would be out of bounds.
accelimage::Color At(const GraphicsLayer& l, int x, int y) { return l.BitmapLayers[0]->At(x, y); }

// Every texel of the rectangle has the colour.
bool BoxIs(const GraphicsLayer& l, accelimage::Rect r, accelimage::Color c) {
  // Max is exclusive, so a box from 5 to 11 covers columns 5 to 10. An empty rectangle passes
  // without looking at a texel.
  for (int y = r.Min.Y; y < r.Max.Y; ++y)
    for (int x = r.Min.X; x < r.Max.X; ++x)
      if (!(At(l, x, y) == c)) return false;
  return true;
}

// Gives each test its own call log. A layer made inside a test body is destroyed before these
// members, so the GL calls of its destructor still find the recorder in place.
class GraphicsLayerTest : public ::testing::Test {
 protected:
  // Keeps the recorded order and the handle inside each entry. Matching the result with
  // ElementsAre therefore also catches a second delete of the same name, not just a missing one.
  std::vector<std::string> Deletes() const {
    std::vector<std::string> d;
    // Searching backwards from position 0 can match only at the start of the string, which makes
    // this a prefix test.
    for (const auto& c : gl.calls)
      if (c.rfind("DeleteTexture", 0) == 0) d.push_back(c);
    return d;
  }

  // Must be declared before scoped, which takes its address; members are destroyed in reverse
  // order, so the recorder outlives its registration.
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
};

TEST_F(GraphicsLayerTest, BuildsTheDefaultVectorLayer) {
  auto t = MakeTestLayer(LF_VECTOR, 280, 192, LSF_FREEFORM, TestPalette(), 64);
  ASSERT_TRUE(t.layer);
  const GraphicsLayer& l = *t.layer;
  // 1706.6666 / 280 is 6.0952, and 960 / 192 is 5. The bitmap position checked below is half of
  // the same two extents: 853.3333 and 480.
  EXPECT_NEAR(l.UnitWidth, 6.0952, 1e-4);
  EXPECT_FLOAT_EQ(l.UnitHeight, 5);
  EXPECT_FLOAT_EQ(l.UnitDepth, 5);
  EXPECT_FLOAT_EQ(l.BoxWidth, l.UnitWidth);
  EXPECT_FLOAT_EQ(l.BoxHeight, 5);
  EXPECT_FLOAT_EQ(l.BoxDepth, 10);
  EXPECT_NEAR(l.BitmapPosX, 853.3333, 1e-3);
  EXPECT_FLOAT_EQ(l.BitmapPosY, 480);
  EXPECT_EQ(l.PixelData.size(), 280u * 192u);
  // Follows the 64 passed to MakeTestLayer, not the pixel count of 280 * 192.
  EXPECT_EQ(l.PreviousBuffer.size(), 64u);
  EXPECT_EQ(l.Format, LF_VECTOR);
  EXPECT_EQ(l.Spec, t.spec);
  ASSERT_TRUE(l.Batch);
  ASSERT_TRUE(l.meshCache);
  EXPECT_TRUE(l.meshCache->Data.empty());
  EXPECT_TRUE(l.turtleModelData.empty());
  EXPECT_EQ(l.meshcache.size(), static_cast<size_t>(kMeshCacheSize));
  EXPECT_EQ(l.Palette.Size(), 16);
  EXPECT_EQ(l.Palette.Get(3), t.spec->GetPaletteColor(3)) << "the description's own colour records";
  ASSERT_TRUE(l.Pixel);
  EXPECT_EQ(l.Pixel->Bounds(), accelimage::MakeRect(0, 0, 5, 5));
  EXPECT_EQ(l.NumTextures, 0);
  EXPECT_EQ(gl.Count("GenTexture"), 0) << "only the single-layer mode has a screen texture";
  EXPECT_TRUE(l.Force);
  EXPECT_TRUE(l.Changed);
  EXPECT_TRUE(l.usePointSprites);
}

TEST_F(GraphicsLayerTest, FormatsSetTheirOwnFields) {
  // Width 80 turns on DoubleRes for LF_LOWRES_WOZ but not for LF_LOWRES_LINEAR, so the flag
  // depends on format and width together. Box depth is given in units because it scales with the
  // row height: 48 rows over 960 make a unit of 20, hence a depth of 40, or 20 for LF_CUBE_PACKED.
  struct Case {
    LayerFormat format;
    int width;
    bool doubleRes, paletteOffsets, batch;
    float boxDepthUnits;  // in UnitHeight
  };
  const Case cases[] = {
      {LF_LOWRES_WOZ, 80, true, true, false, 2},      {LF_LOWRES_WOZ, 40, false, true, false, 2},
      {LF_LOWRES_LINEAR, 80, false, false, false, 2}, {LF_VECTOR, 280, false, false, true, 2},
      {LF_CUBE_PACKED, 64, false, false, false, 1},   {LF_HGR_LINEAR, 280, false, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(String(c.format)) + " " + std::to_string(c.width));
    auto t = MakeTestLayer(c.format, c.width, 48);
    ASSERT_TRUE(t.layer);
    EXPECT_EQ(t.layer->DoubleRes, c.doubleRes);
    EXPECT_EQ(t.layer->UsePaletteOffsets, c.paletteOffsets);
    EXPECT_EQ(t.layer->Batch != nullptr, c.batch);
    EXPECT_FLOAT_EQ(t.layer->BoxDepth, c.boxDepthUnits * t.layer->UnitHeight);
    // Every layer has its sprite controller; its words hold nothing here.
    ASSERT_NE(t.layer->sc, nullptr);
    EXPECT_EQ(t.layer->sc->Base, memory::HALVORN_SPRITE_CONTROL_BASE);
    EXPECT_TRUE(t.layer->sc->GetEnabledIndexes().empty());
  }
}

TEST_F(GraphicsLayerTest, RefusesBadSizesAndAMissingGlowPicture) {
  // The layer built here is thrown away; just its description is kept for the direct calls to
  // NewGraphicsLayer.
  auto spec = MakeTestLayer(LF_VECTOR, 280, 192).spec;
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  // Zero and negative sizes must fail, and so must 100000 x 100000, whose product of
  // 10,000,000,000 does not fit in a 32-bit int.
  for (auto [w, h] : {std::pair{0, 192}, {280, 0}, {-1, 5}, {100000, 100000}}) {
    auto l =
        NewGraphicsLayer(w, h, 1706.6666f, 960, LF_VECTOR, block, spec, testsupport::TestAsset);
    ASSERT_FALSE(l) << w << "x" << h;
    EXPECT_THAT(l.error().Message, HasSubstr("out of range"));
  }
  // The loader's own error has to reach the caller word for word, so that the message still names
  // the asset.
  auto missing = NewGraphicsLayer(280, 192, 1706.6666f, 960, LF_VECTOR, block, spec,
                                  [](std::string_view name) -> Result<std::string> {
                                    return Fail("Asset " + std::string(name) + " not found");
                                  });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "Asset images/pixel-glow-crop-sl2.png not found");
  // Here the loader succeeds but its bytes are not a PNG, so the failure has to come from
  // decoding.
  auto garbage = NewGraphicsLayer(280, 192, 1706.6666f, 960, LF_VECTOR, block, spec,
                                  [](std::string_view) -> Result<std::string> { return "no png"; });
  EXPECT_FALSE(garbage);
}

TEST_F(GraphicsLayerTest, SingleLayerModeHasOneScreenTexture) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  const GraphicsLayer& l = *t.layer;
  EXPECT_EQ(l.NumTextures, 1);
  ASSERT_EQ(l.ScreenTextures.size(), 1u);
  ASSERT_EQ(l.BitmapLayers.size(), 1u);
  ASSERT_EQ(l.d.size(), 1u);
  // Not dirty at the start: the blank picture was already handed over when the texture was
  // created, as the single TexImage2D call shows.
  EXPECT_THAT(l.BitmapDirty, ElementsAre(false));
  // The texture is 1602 texels wide, while the decal below is 1600 wide.
  EXPECT_EQ(l.ScreenTextures[0]->Width(), 1602);
  EXPECT_EQ(l.ScreenTextures[0]->Height(), 960);
  EXPECT_EQ(gl.Count("TexImage2D(0,0x1908,1602,960,data)"), 1);
  EXPECT_EQ(l.BitmapLayers[0]->Bounds(), accelimage::MakeRect(0, 0, 1602, 960));
  EXPECT_TRUE(BoxIs(l, l.BitmapLayers[0]->Bounds(), {0, 0, 0, 0}));
  const Decal& decal = *l.d[0];
  EXPECT_EQ(decal.Texture, l.ScreenTextures[0]);
  EXPECT_FLOAT_EQ(decal.Width, 1600);
  EXPECT_FLOAT_EQ(decal.Height, 960);
  EXPECT_FLOAT_EQ(decal.Depth, 1);
  ASSERT_TRUE(decal.Mesh);
  // Two triangles of three vertices. The first vertex lies at half the layer's extent, 1706.6666 /
  // 2 and 960 / 2, so the plane is centred on its origin and its size comes from the GL extent
  // rather than from decal.Width.
  EXPECT_EQ(decal.Mesh->VertexCount(), 6);
  EXPECT_NEAR(decal.Mesh->Vertices()[0], 853.3333, 1e-3);
  EXPECT_FLOAT_EQ(decal.Mesh->Vertices()[1], 480);
  EXPECT_FLOAT_EQ(decal.Mesh->TexCoords()[1], 0) << "the flipped plane";
  EXPECT_EQ(t.spec->GetSubFormat(), LSF_SINGLE_LAYER);
  EXPECT_EQ(l.subformat, LSF_SINGLE_LAYER);
}

TEST_F(GraphicsLayerTest, SetSubFormatOnlyRebuildsWhenAskedTo) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  const uint32_t first = l.ScreenTextures[0]->Handle();
  // Lowers the flags and plants a pixel, so that whatever is raised or wiped later can only come
  // from SetSubFormat.
  l.Force = false;
  l.Changed = false;
  l.scanchanged.fill(false);
  l.PixelData[5] = 3;
  gl.Clear();

  l.SetSubFormat(LSF_SINGLE_LAYER, false);
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_FALSE(l.Force);
  EXPECT_EQ(l.PixelData[5], 3);

  // The same mode with the second argument true is a full rebuild: the old texture is deleted, one
  // new texture is made, the pixels go back to 0 and a redraw is requested.
  l.SetSubFormat(LSF_SINGLE_LAYER, true);
  EXPECT_THAT(Deletes(), ElementsAre("DeleteTexture(" + std::to_string(first) + ")"));
  EXPECT_EQ(gl.Count("GenTexture"), 1);
  EXPECT_NE(l.ScreenTextures[0]->Handle(), first);
  EXPECT_TRUE(l.Force);
  EXPECT_TRUE(l.Changed);
  EXPECT_EQ(l.PixelData[5], 0);
  // scanchanged has kScanLines entries whatever the layer's height; just the 48 rows this layer
  // has may be marked.
  for (int y = 0; y < kScanLines; ++y) EXPECT_EQ(l.scanchanged[y], y < 48) << y;
}

// Leaving the single-layer mode drops the texture with its name, so nothing deletes that name
// again once GL may have handed it to another texture.
TEST_F(GraphicsLayerTest, LeavingSingleLayerModeDropsTheTexture) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  const std::string del = "DeleteTexture(" + std::to_string(l.ScreenTextures[0]->Handle()) + ")";
  // The log is not cleared again in this test, so the second Deletes check covers the mode change,
  // Free, Done and everything between them.
  gl.Clear();
  l.SetSubFormat(LSF_VOXELS, false);
  EXPECT_THAT(Deletes(), ElementsAre(del));
  EXPECT_EQ(l.NumTextures, 0);
  EXPECT_TRUE(l.ScreenTextures.empty());
  EXPECT_TRUE(l.BitmapLayers.empty());
  EXPECT_TRUE(l.d.empty());
  EXPECT_TRUE(l.BitmapDirty.empty());
  l.PlotPixel(1, 1, 3);  // no bitmap to paint, no crash
  l.Free();
  l.Done();
  EXPECT_THAT(Deletes(), ElementsAre(del));
  EXPECT_EQ(l.Pixel, nullptr);
}

// Free and Done may both run on one layer, in this order, and the second must not delete a name
// that the first has already released.
TEST_F(GraphicsLayerTest, FreeThenDoneDeletesEachTextureOnce) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  const std::string del =
      "DeleteTexture(" + std::to_string(t.layer->ScreenTextures[0]->Handle()) + ")";
  gl.Clear();
  t.layer->Free();
  t.layer->Done();
  EXPECT_THAT(Deletes(), ElementsAre(del));
}

// Boxes are cut from a 1600 x 960 bitmap with both edges rounded down. A column is 1600 / 280 =
// 5.71 texels wide, so column 1 runs from 5.71 to 11.43 and gets 5 to 11. Since one box's right
// edge is the next one's left edge, widths alternate between 5 and 6 without gaps or overlaps.
TEST_F(GraphicsLayerTest, PixelBoxes) {
  auto t = MakeTestLayer(LF_VECTOR, 280, 192);
  ASSERT_TRUE(t.layer);
  const GraphicsLayer& l = *t.layer;
  struct Case {
    int x, y;
    accelimage::Rect box;
  };
  const Case cases[] = {
      {0, 0, accelimage::MakeRect(0, 0, 5, 5)},
      {1, 0, accelimage::MakeRect(5, 0, 11, 5)},
      {2, 0, accelimage::MakeRect(11, 0, 17, 5)},
      {3, 0, accelimage::MakeRect(17, 0, 22, 5)},
      {0, 1, accelimage::MakeRect(0, 5, 5, 10)},
      {279, 191, accelimage::MakeRect(1594, 955, 1600, 960)},
  };
  for (const auto& c : cases) EXPECT_EQ(l.GetPixelBox(c.x, c.y), c.box) << c.x << "," << c.y;
  // The x of 123 has no effect: the box spans the full width, and row 2 gives 2 * 5 = 10 to 15.
  EXPECT_EQ(l.GetScanLineBox(123, 2), accelimage::MakeRect(0, 10, 1600, 15));
}

TEST_F(GraphicsLayerTest, PlotPixelPaintsPaletteColours) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  const auto box = l.GetPixelBox(2, 3);
  struct Case {
    int64_t c;
    accelimage::Color want;
  };
  // Red in the test palette is 16 times the entry number, so entry 3 gives 48. With 16 entries, 17
  // wraps to entry 1 and 16 wraps to entry 0.
  const Case cases[] = {
      {3, {48, 200, 100, 255}},
      {17, {16, 200, 100, 255}},  // wraps to entry 1
      {16, {0, 0, 0, 0}},         // entry 0 is transparent
      {-3, {0, 0, 0, 0}},         // no entry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    // Starting from a colour that no case expects proves that a transparent or absent entry really
    // writes clear texels instead of leaving the box alone.
    accelimage::FillRGBA(*l.BitmapLayers[0], box, {1, 2, 3, 4});
    l.BitmapDirty[0] = false;
    l.PlotPixel(2, 3, c.c);
    EXPECT_TRUE(BoxIs(l, box, c.want));
    EXPECT_TRUE(l.BitmapDirty[0]);
  }
  EXPECT_EQ(At(l, box.Max.X, box.Min.Y), (accelimage::Color{0, 0, 0, 0})) << "only the box";
}

// In this format the number is the colour itself, four bits per channel, not a palette entry. The
// full red channel comes out as 255 and the zero channels as 15, but a value of 0 as a whole is
// clear, not dark grey.
TEST_F(GraphicsLayerTest, PlotPixelSuperHiResColours) {
  auto t = MakeTestLayer(LF_SUPER_HIRES, 640, 200, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  const auto box = l.GetPixelBox(10, 10);
  l.PlotPixel(10, 10, 0xF00);
  EXPECT_TRUE(BoxIs(l, box, {255, 15, 15, 255}));
  l.PlotPixel(10, 10, 0x000);
  EXPECT_TRUE(BoxIs(l, box, {0, 0, 0, 0}));
}

TEST_F(GraphicsLayerTest, PlotPixelOutsideSingleLayerModeDoesNothing) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_FREEFORM);
  ASSERT_TRUE(t.layer);
  t.layer->PlotPixel(1, 1, 3);
  EXPECT_TRUE(t.layer->BitmapLayers.empty());
  EXPECT_TRUE(t.layer->BitmapDirty.empty());
  // In single-layer mode, positions outside the layer paint nothing.
  auto s = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(s.layer);
  // One step or more past each side of a 40 x 48 grid; 40 and 48 are already outside because
  // positions start at 0.
  for (auto [x, y] : {std::pair{-1, 0}, {40, 0}, {0, 48}, {0, -5}}) s.layer->PlotPixel(x, y, 3);
  EXPECT_FALSE(s.layer->BitmapDirty[0]);
  EXPECT_TRUE(BoxIs(*s.layer, s.layer->BitmapLayers[0]->Bounds(), {0, 0, 0, 0}));
}

// An empty palette draws nothing: no division by its size.
TEST_F(GraphicsLayerTest, EmptyPaletteDrawsNothing) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER, types::VideoPalette{});
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  EXPECT_EQ(l.Palette.Size(), 0);
  const auto box = l.GetPixelBox(1, 1);
  accelimage::FillRGBA(*l.BitmapLayers[0], box, {9, 9, 9, 9});
  l.PlotPixel(1, 1, 5);
  EXPECT_TRUE(BoxIs(l, box, {0, 0, 0, 0}));

  // Fill takes the same route for a missing colour: the planted 7 becomes 0 and Changed ends up
  // false.
  l.PixelData[0] = 7;
  l.Fill(5, l.Palette);
  EXPECT_EQ(l.PixelData[0], 0);
  EXPECT_FALSE(l.Changed);
}

// Installs zones in the process-wide settings::ColorZone[0], so the earlier value is saved first
// and put back in TearDown; otherwise the zones would leak into later tests.
class GraphicsLayerZoneTest : public GraphicsLayerTest {
 protected:
  void SetUp() override {
    saved_ = settings::ColorZone[0].Get();
    auto config = std::make_shared<VideoPaletteZoneConfig>();
    config->Width = 40;
    config->Height = 48;
    config->PixelMapping.assign(40 * 48, 0);
    auto zonePalette = std::make_shared<VideoPalette>();
    // Blue carries the entry number, so a painted texel tells which zone entry was used. The alpha
    // of 128 sets zone colours apart from the opaque base palette.
    for (int i = 0; i < 4; ++i)
      zonePalette->Add(std::make_shared<VideoColor>(1, 2, static_cast<uint8_t>(i), 128));
    ASSERT_TRUE(config->AddZone(
        std::make_shared<VideoPaletteZone>(VideoPaletteZone{0, 0, 9, 9, zonePalette})));
    // A second zone with no entries, which would lead to a division by zero if the colour number
    // were reduced by its size unchecked.
    ASSERT_TRUE(config->AddZone(std::make_shared<VideoPaletteZone>(
        VideoPaletteZone{20, 0, 29, 9, std::make_shared<VideoPalette>()})));
    settings::ColorZone[0].Update(
        [&](settings::ColorZoneSet& set) { set[LF_LOWRES_LINEAR] = config; });
  }
  void TearDown() override { settings::ColorZone[0].Set(saved_); }

  settings::ColorZoneSet saved_;
};

TEST_F(GraphicsLayerZoneTest, ZonesRecolourOpaquePixelsOnly) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER, TestPalette(), 16, 0);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  struct Case {
    const char* name;
    int x, y;
    int64_t c;
    bool disable;
    accelimage::Color want;
  };
  // Colour 6 in the four-entry zone gives 6 % 4 = 2, hence blue 2. Colour 16 is decided by the
  // base palette first: it wraps to transparent entry 0 and stays clear, although 16 % 4 = 0 does
  // name a zone colour. The order matters too, as the second case clears the box that the first
  // one painted.
  const Case cases[] = {
      {"zone colour c mod its size, its alpha as it is", 1, 1, 6, false, {1, 2, 2, 128}},
      {"a transparent base colour stays clear", 1, 1, 16, false, {0, 0, 0, 0}},
      {"outside every zone", 15, 1, 6, false, {96, 200, 100, 255}},
      {"a zone with an empty palette keeps the base colour", 21, 1, 6, false, {96, 200, 100, 255}},
      {"zones switched off", 1, 1, 6, true, {96, 200, 100, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    l.DisableZones = c.disable;
    l.PlotPixel(c.x, c.y, c.c);
    EXPECT_TRUE(BoxIs(l, l.GetPixelBox(c.x, c.y), c.want));
  }
}

TEST_F(GraphicsLayerTest, PlotLineFillAndClear) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 8, 4);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  // Lists the non-zero cells of the 8 x 4 grid row by row, not in drawing order. That is why a
  // line drawn backwards can share its expected list with the forward one.
  auto set = [&] {
    std::vector<std::pair<int, int>> s;
    for (int i = 0; i < 32; ++i)
      if (l.PixelData[i]) s.emplace_back(i % 8, i / 8);
    return s;
  };
  struct LineCase {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> points;
  };
  const LineCase lines[] = {
      {2, 2, 2, 2, {{2, 2}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {-2, 0, 1, 0, {{0, 0}, {1, 0}}},  // points before the grid are dropped
  };
  for (const auto& c : lines) {
    l.Clear();
    l.Line(c.x0, c.y0, c.x1, c.y1, 5);
    EXPECT_EQ(set(), c.points) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    EXPECT_TRUE(l.Changed);
  }
  l.Clear();
  // Row 0 of the grid lies on this line, yet nothing is drawn, unlike the line from -2 above,
  // which keeps its inside points.
  l.Line(-3000000, 0, 3000000, 0, 5);  // far outside: ignored, and quickly
  EXPECT_TRUE(set().empty());

  l.Clear();
  l.Plot(7, 3, 2);
  EXPECT_TRUE(l.Changed);
  l.Changed = false;
  l.Plot(7, 3, 2);
  EXPECT_FALSE(l.Changed) << "an equal value is no change";
  // INT64_MAX / 2 times the width of 8 overflows 64 bits, so a row has to be tested against the
  // height before any cell index is computed from it.
  for (auto [x, y] : {std::pair<int64_t, int64_t>{8, 3}, {0, 4}, {-1, 0}, {0, INT64_MAX / 2}}) {
    l.Plot(x, y, 9);
  }
  EXPECT_FALSE(l.Changed) << "positions beyond the grid are ignored";

  l.Fill(3, l.Palette);
  EXPECT_TRUE(l.Changed);
  EXPECT_EQ(l.PixelData[31], 3);
  l.Changed = false;
  l.Fill(3, l.Palette);
  EXPECT_FALSE(l.Changed) << "nothing differed";
  // 16 wraps to entry 0, and a transparent fill stores 0 in the cells rather than the 16 it was
  // given.
  l.Fill(16, l.Palette);  // entry 0: transparent
  EXPECT_EQ(l.PixelData[31], 0);
  EXPECT_FALSE(l.Changed);
}

// The palette is empty in both calls and 16 is still stored unchanged, so this format neither
// looks the number up nor wraps it.
TEST_F(GraphicsLayerTest, SuperHiResFillTreatsOnlyZeroAsTransparent) {
  auto t = MakeTestLayer(LF_SUPER_HIRES, 640, 200);
  ASSERT_TRUE(t.layer);
  t.layer->Fill(16, types::VideoPalette{});
  EXPECT_EQ(t.layer->PixelData[0], 16);
  t.layer->Fill(0, types::VideoPalette{});
  EXPECT_EQ(t.layer->PixelData[0], 0);
  EXPECT_FALSE(t.layer->Changed);
}

TEST_F(GraphicsLayerTest, HashKeysRoundTrip) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48);
  ASSERT_TRUE(t.layer);
  for (auto [x, y, z] : {std::array<int64_t, 3>{0, 0, 0}, {39, 47, 0}, {5, 7, 3}}) {
    const int64_t key = t.layer->GetHashKey(x, y, z);
    // For 5, 7, 3 the key is 5 + 40 * (7 + 3 * 48) = 6045. Going back, 6045 % 40 is 5 and 6045 /
    // 40 = 151, with 151 % 48 giving 7. The depth is not recovered, so the point returned has z =
    // 0.
    EXPECT_EQ(key, x + 40 * (y + z * 48));
    EXPECT_EQ(t.layer->GetPointFromHashKey(key), (std::array<int64_t, 3>{x, y, 0}));
  }
}

// The interleaved hi-res format has no screen model in this system: its memory events are
// passed over rather than sent to a model that is not there.
TEST_F(GraphicsLayerTest, MemoryEventsWithoutAScreenModelMarkNothing) {
  for (auto format : {LF_HGR_WOZ, LF_DHGR_WOZ, LF_LOWRES_LINEAR}) {
    SCOPED_TRACE(String(format));
    auto t = MakeTestLayer(format, 280, 192, LSF_FREEFORM, TestPalette(), 8192, 0x2000);
    ASSERT_TRUE(t.layer);
    GraphicsLayer& l = *t.layer;
    EXPECT_EQ(l.HControl, nullptr);
    // Row marks are cleared first, so that a mark found after the events must have come from one
    // of them.
    l.scanchanged.fill(false);
    uint64_t word = 7;
    for (int64_t addr : {0x2000, 0x2000 + 121, 0x2000 + 1000}) {
      EXPECT_EQ(l.ProcessEvent("hgr", addr, word, memory::MA_WRITE), std::make_pair(true, true));
    }
    for (bool mark : l.scanchanged) EXPECT_FALSE(mark);
  }
}

TEST_F(GraphicsLayerTest, SuperHiResWritesForceARedraw) {
  auto t = MakeTestLayer(LF_SUPER_HIRES, 640, 200);
  ASSERT_TRUE(t.layer);
  t.layer->Force = false;
  uint64_t word = 0;
  t.layer->VideoRAMUpdateSHR(32000, word);
  EXPECT_TRUE(t.layer->Force);
}

TEST_F(GraphicsLayerTest, UpdateOfALayerWithoutABatchOnlyClearsForce) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48);
  ASSERT_TRUE(t.layer);
  ASSERT_EQ(t.layer->Batch, nullptr);
  t.layer->Force = true;
  t.layer->Update();
  t.layer->Render("home");
  EXPECT_FALSE(t.layer->Force);
  // The log was not cleared after the layer was built, so this covers construction as well as
  // Update and Render.
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(GraphicsLayerTest, NewSizesRebuildThePlanesAndDropCaches) {
  auto t = MakeTestLayer(LF_LOWRES_LINEAR, 40, 48, LSF_SINGLE_LAYER);
  ASSERT_TRUE(t.layer);
  GraphicsLayer& l = *t.layer;
  auto oldPlane = l.d[0]->Mesh;
  // Puts meshes into both caches so that the nulls checked after CalcDims prove they were dropped,
  // not that they were empty all along.
  l.PxMesh = vantor::NewMesh(vantor::gl::TRIANGLES);
  l.meshcache[100] = vantor::NewMesh(vantor::gl::TRIANGLES);
  l.Changed = false;
  // 800 / 80 gives a unit width of 10, and the rebuilt plane starts at 800 / 2 = 400.
  l.glWidth = 800;
  l.Width = 80;
  l.CalcDims();
  EXPECT_FLOAT_EQ(l.UnitWidth, 10);
  EXPECT_NE(l.d[0]->Mesh, oldPlane);
  EXPECT_FLOAT_EQ(l.d[0]->Mesh->Vertices()[0], 400);
  EXPECT_EQ(l.PxMesh, nullptr);
  EXPECT_EQ(l.meshcache[100], nullptr);
  EXPECT_TRUE(l.Changed);

  l.glHeight = 100;
  l.RedoMeshes();
  EXPECT_FLOAT_EQ(l.d[0]->Mesh->Vertices()[1], 50);
  l.Spec = nullptr;
  auto kept = l.d[0]->Mesh;
  l.RedoMeshes();
  EXPECT_EQ(l.d[0]->Mesh, kept) << "nothing without a layer description";
}

// Uses no fixture, so no recording GL is installed; a single-layer layer, which creates a texture,
// would not suit the end of this test.
TEST(ResizeLanczos3, KeepsAUniformPictureAndItsSize) {
  auto src = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 16, 16));
  accelimage::FillRGBA(*src, src->Bounds(), {200, 100, 50, 255});
  // Covers shrinking, uneven sizes, and growing one way while shrinking the other. Exact equality
  // requires the filter weights to add up to one at the borders too, or the edges would darken.
  for (auto [w, h] : {std::pair{5, 5}, {6, 5}, {32, 3}}) {
    auto out = ResizeLanczos3(*src, w, h);
    ASSERT_EQ(out->Bounds(), accelimage::MakeRect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(out->At(x, y), (accelimage::Color{200, 100, 50, 255}));
  }
  EXPECT_TRUE(ResizeLanczos3(*src, 0, 5)->Bounds().Empty());
  // A glowing dot keeps its bright centre and dark corners.
  auto glow = testsupport::TestAsset(kPixelGlowAsset);
  ASSERT_TRUE(glow);
  auto t = MakeTestLayer(LF_VECTOR, 280, 192);
  ASSERT_TRUE(t.layer);
  EXPECT_GT(t.layer->Pixel->At(2, 2).A, 100);
  EXPECT_LT(t.layer->Pixel->At(0, 0).A, 40);
}

}  // namespace
}  // namespace gq::video
