// The run-box cache, the voxel depth, the cube screen and the box and point passes, through the
// recording GL.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/settings/screen.h"
#include "core/switches/switches.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette_zone.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mbo.h"
#include "vantor/mesh.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::video {
namespace {

using testsupport::MakeTestLayer;
using testsupport::TestLayer;

// The z extent of a mesh (its depth), and its x extent.
std::pair<float, float> DepthAndWidth(const vantor::Mesh& m) {
  const auto& v = m.Vertices();
  // The limits start inside out, so the first vertex replaces them. A mesh without vertices would
  // give a huge negative extent.
  float z0 = 1e30f, z1 = -1e30f, x0 = 1e30f, x1 = -1e30f;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    x0 = std::min(x0, v[i]);
    x1 = std::max(x1, v[i]);
    z0 = std::min(z0, v[i + 2]);
    z1 = std::max(z1, v[i + 2]);
  }
  return {z1 - z0, x1 - x0};
}

// A palette whose colour i has depth code depth[i] (0 when not given); colour 0 transparent.
types::VideoPalette DepthPalette(int n, std::vector<uint8_t> depth = {}, bool opaque0 = false) {
  types::VideoPalette p;
  for (int i = 0; i < n; ++i) {
    // Red is ten times the index and so differs between neighbouring colours. The offset is 0,
    // which keeps lifts out of the depth checks.
    p.Add(std::make_shared<types::VideoColor>(
        static_cast<uint8_t>(i * 10), 100, 200, i == 0 && !opaque0 ? 0 : 255, 0,
        static_cast<size_t>(i) < depth.size() ? depth[static_cast<size_t>(i)] : 0));
  }
  return p;
}

TestLayer Layer(types::LayerFormat f, int w, int h, types::VideoPalette p,
                types::LayerSubFormat sub = types::LSF_FREEFORM, const std::string& id = "GFX0") {
  auto t = MakeTestLayer(f, w, h, sub, std::move(p), 16);
  t.spec->SetID(id);
  // Bounds are inclusive, hence w - 1 and h - 1; the whole layer is visible.
  t.spec->SetBounds(0, 0, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1));
  // The passes read colours from the layer's palette but alpha and depth from the spec's, so both
  // are given the same entries.
  t.layer->Palette = t.spec->GetPalette();
  return t;
}

// Installs a zone configuration for one format in slot 0 and clears it again at the end of the
// scope. The setting is global, so without the clearing later tests on that format would see these
// zones.
struct ZoneScope {
  types::LayerFormat format;
  explicit ZoneScope(types::LayerFormat f, std::shared_ptr<types::VideoPaletteZoneConfig> zc)
      : format(f) {
    settings::ColorZone[0].Update([&](settings::ColorZoneSet& set) { set[f] = std::move(zc); });
  }
  ~ZoneScope() {
    settings::ColorZone[0].Update([this](settings::ColorZoneSet& set) { set[format] = nullptr; });
  }
};

TEST(Voxels, DepthSettingAndDepthCodesGiveBoxDepths) {
  const struct {
    types::LayerFormat format;
    types::LayerSubFormat sub;
    int setting;
    float code0, code5;  // box depths in box heights
  } cases[] = {
      {types::LF_LOWRES_LINEAR, types::LSF_FREEFORM, settings::VXD_STANDARD, 1, 0.5f},
      {types::LF_LOWRES_LINEAR, types::LSF_VOXELS, settings::VXD_STANDARD, 2, 1},
      {types::LF_LOWRES_WOZ, types::LSF_VOXELS, settings::VXD_STANDARD, 1, 0.5f},
      {types::LF_LOWRES_LINEAR, types::LSF_FREEFORM, settings::VXD_MAX, 10, 0.5f},
      {types::LF_LOWRES_LINEAR, types::LSF_FREEFORM, 42, 10, 0.5f},  // clamped to the maximum
      {types::LF_LOWRES_LINEAR, types::LSF_FREEFORM, -3, 1, 0.5f},
  };
  // Colour 1 has code 0 and follows the depth setting; colour 2 has code 5 and ignores it. The
  // voxel sub-format doubles both, except for LF_LOWRES_WOZ. A setting of 42 is cut to 9, giving
  // 10 boxes, and -3 is raised to 0, giving 1.
  for (const auto& c : cases) {
    auto t = Layer(c.format, 40, 48, DepthPalette(16, {0, 0, 5}), c.sub);
    GraphicsLayer& l = *t.layer;
    l.SetVoxelDepth(c.setting);
    EXPECT_TRUE(l.DepthChanged);
    EXPECT_TRUE(l.fscanchanged[199]);
    l.CheckVoxelWidths(t.spec->GetPalette());
    EXPECT_FLOAT_EQ(l.lastVoxelDepthf[1], c.code0 * l.BoxHeight) << c.setting << " " << c.sub;
    EXPECT_FLOAT_EQ(l.lastVoxelDepthf[2], c.code5 * l.BoxHeight) << c.setting << " " << c.sub;
    const auto [depth, width] = DepthAndWidth(*l.getMeshForWidth(1, 3, 0));
    EXPECT_NEAR(depth, c.code0 * l.BoxHeight, 1e-3);
    EXPECT_NEAR(width, 3 * l.BoxWidth, 1e-3);
  }
}

TEST(Voxels, CacheIsBuiltOnceAndBoundedByItsSize) {
  // Thirty colours go past the 24 the cache can hold, so this also covers the cut.
  auto t = Layer(types::LF_LOWRES_LINEAR, 40, 48, DepthPalette(30));
  GraphicsLayer& l = *t.layer;
  l.CheckVoxelWidths(t.spec->GetPalette());
  // Index 79 is 3 * 20 for the colour plus 19 for the width.
  EXPECT_EQ(l.getMeshForWidth(3, 20, 0), l.meshcache[79]);
  ASSERT_TRUE(l.meshcache[79]);
  auto before = l.meshcache;
  l.CheckVoxelWidths(t.spec->GetPalette());
  // The lists hold pointers, so equality means the very same mesh objects and not merely equal
  // shapes.
  EXPECT_EQ(l.meshcache, before) << "nothing rebuilt";
  EXPECT_TRUE(l.getMeshForWidth(23, 1, 0));
  // The first six lie just outside a limit. The last is in range, but zone 1 was never built
  // because no zones are configured.
  const struct {
    int64_t c, w, z;
  } none[] = {{24, 1, 0}, {3, 0, 0}, {3, 21, 0}, {3, 1, 16}, {-1, 1, 0}, {3, 1, -1}, {3, 1, 1}};
  for (const auto& n : none) EXPECT_FALSE(l.getMeshForWidth(n.c, n.w, n.z)) << n.c << n.w << n.z;
  // Super hi-res layers use colour 0 of zone 0 for every colour and zone.
  auto s = Layer(types::LF_SUPER_HIRES, 64, 20, DepthPalette(4));
  s.layer->CheckVoxelWidths(s.spec->GetPalette());
  EXPECT_EQ(s.layer->getMeshForWidth(3, 5, 9), s.layer->meshcache[4]);
  // An empty palette builds nothing.
  auto e = Layer(types::LF_LOWRES_LINEAR, 40, 48, types::VideoPalette{});
  e.layer->CheckVoxelWidths(types::VideoPalette{});
  EXPECT_EQ(std::count(e.layer->meshcache.begin(), e.layer->meshcache.end(), nullptr),
            kMeshCacheSize);
}

TEST(Voxels, ZonesAreBoundedAndAMissingZonePaletteGivesCode20) {
  auto zc = std::make_shared<types::VideoPaletteZoneConfig>();
  // Zone 1 without a palette, zone 2 with depth codes 7, then zones up to 20.
  ASSERT_TRUE(zc->AddZone(std::make_shared<types::VideoPaletteZone>()));
  auto z2 = std::make_shared<types::VideoPaletteZone>();
  z2->Palette = std::make_shared<types::VideoPalette>(DepthPalette(2, {7, 7}));
  ASSERT_TRUE(zc->AddZone(z2));
  // Eighteen more make 20 zones; with zone 0 that is 21, of which the cache keeps 0 to 15.
  for (int i = 2; i < 20; ++i) ASSERT_TRUE(zc->AddZone(z2));
  ZoneScope scope(types::LF_LOWRES_LINEAR, zc);
  auto t = Layer(types::LF_LOWRES_LINEAR, 40, 48, DepthPalette(4));
  GraphicsLayer& l = *t.layer;
  l.CheckVoxelWidths(t.spec->GetPalette());
  // Depth tables are indexed by colour + 24 * zone, so this is entry 27. Code 20 divided by 10
  // gives the 2 box heights checked next.
  EXPECT_EQ(l.lastVoxelDepths[3 + 24 * 1], 20);
  EXPECT_FLOAT_EQ(l.lastVoxelDepthf[3 + 24 * 1], 2 * l.BoxHeight);
  // The zone's palette has two entries, both with code 7, so the expected code is the same
  // whichever of them answers for colour 3.
  EXPECT_EQ(l.lastVoxelDepths[3 + 24 * 2], 7);
  EXPECT_TRUE(l.getMeshForWidth(3, 1, 15));
  // Zone 16 would be index 7680 and on: there is none.
  EXPECT_FALSE(l.getMeshForWidth(3, 1, 16));
}

TEST(Voxels, VerboseLinesOnlyUnderVerbose) {
  std::vector<std::string> out;
  log::SetVerboseSink([&out](std::string_view s) { out.emplace_back(s); });
  const bool was = switches::Verbose.load();
  auto t = Layer(types::LF_LOWRES_LINEAR, 40, 48, DepthPalette(2));
  switches::Verbose = false;
  t.layer->CheckVoxelWidths(t.spec->GetPalette());
  (void)t.layer->getMeshForWidth(5, 1, 0);
  EXPECT_TRUE(out.empty());
  switches::Verbose = true;
  // Changing the depth setting empties the cache. Without that the second check would find its
  // meshes in place and log nothing.
  t.layer->SetVoxelDepth(settings::VXD_STANDARD);
  t.layer->CheckVoxelWidths(t.spec->GetPalette());
  (void)t.layer->getMeshForWidth(5, 1, 0);
  // The switch and the sink are put back before the first ASSERT, which may leave the test early.
  // The sink also refers to the local list, so it must not outlast it.
  switches::Verbose = was;
  log::SetVerboseSink(nullptr);
  // Two lines for the two colours built, and one for colour 5, which the palette lacks.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].rfind("Zone index 0, Color index 0, depth=", 0), 0u) << out[0];
  EXPECT_EQ(out[2], "nil mesh for c=5, w=1\n");
}

// Two cube screens over one block of 65536 words: tests plot through writer, and the layer notices
// the change by reading the same words.
struct CubeLayer {
  TestLayer t = Layer(types::LF_CUBE_PACKED, 40, 40, DepthPalette(8));
  memory::MemoryControlBlockRef block = [] {
    auto b = memory::NewMemoryControlBlock(nullptr, false);
    b->Add(memory::NewWordChunk(65536), 0);
    return b;
  }();
  std::shared_ptr<types::CubeScreen> writer;
  CubeLayer() {
    // The layer's own screen reads the words the machine side's screen writes.
    t.layer->CubeControl->buffer = block;
    writer = types::NewCubeScreen(0, 65536, block);
  }
};

TEST(CubeScreen, CubeLayersGetAScreenAtTheirBlocksAddress) {
  auto t =
      MakeTestLayer(types::LF_CUBE_PACKED, 40, 40, types::LSF_FREEFORM, DepthPalette(4), 16, 5);
  ASSERT_TRUE(t.layer->CubeControl);
  EXPECT_EQ(t.layer->CubeControl->baseAddr, 5);
  EXPECT_EQ(t.layer->CubeControl->bufferSize, 65536);
  // Without a depth setting a cube layer's boxes are as deep as one unit is high.
  EXPECT_FLOAT_EQ(t.layer->BoxDepth, t.layer->UnitHeight);
  EXPECT_TRUE(t.layer->cubepoints.empty());
  auto other = MakeTestLayer(types::LF_LOWRES_LINEAR, 40, 40);
  EXPECT_FALSE(other.layer->CubeControl);
}

TEST(CubeScreen, UpdatesFollowTheWriter) {
  CubeLayer c;
  GraphicsLayer& l = *c.t.layer;
  c.writer->Plot(1, 2, 3, 4);
  c.writer->Render();
  l.MakeUpdatesCUBES();
  ASSERT_EQ(l.cubepoints.size(), 1u);
  EXPECT_EQ(l.cubepoints[0], (types::CubePointColor{{1, 2, 3}, 4}));
  // The same size and a clear change word keep the old list.
  c.writer->Plot(1, 2, 3, 0);
  // The erased cube is not yet rendered, so clearing this word leaves the layer no sign that
  // anything changed.
  c.block->Write(1, 0);
  l.MakeUpdatesCUBES();
  EXPECT_EQ(l.cubepoints.size(), 1u);
  // Render makes the erasure visible to the layer; colour 0 removes a cube, so the fetched list is
  // empty.
  c.writer->Render();
  l.MakeUpdatesCUBES();
  EXPECT_TRUE(l.cubepoints.empty());
}

TEST(CubeScreen, RowsCountFromTheTopWithWrapAndTheLineWidthIsRestored) {
  CubeLayer c;
  GraphicsLayer& l = *c.t.layer;
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  // A width that is neither 1 nor the 4 used while drawing, so the final check passes only if the
  // value was saved and put back.
  gl.line_width = 2.5f;
  // Y = 0, 10 and 300 (wraps to 300 - 256 = 44, above the layer's 40 rows: drawn near the top).
  c.writer->Plot(5, 0, 0, 1);
  c.writer->Plot(5, 10, 0, 2);
  c.writer->Plot(5, 44, 0, 3);
  c.writer->Render();
  l.MakeUpdatesCUBES();
  ASSERT_EQ(l.cubepoints.size(), 3u);
  l.RenderCubeScreen();
  EXPECT_FLOAT_EQ(gl.line_width, 2.5f);
  EXPECT_EQ(gl.Count("LineWidth(4)"), 1);
  // Three boxes of 36 vertices with 3 floats each, 324 in all.
  ASSERT_EQ(gl.all_drawn_vertices.size(), 3u * 36 * 3);
  const auto meanY = [&](int box) {
    float sum = 0;
    // The mean over a box's vertices cancels its shape, so the difference of two means is the
    // distance between their positions.
    for (int v = 0; v < 36; ++v) sum += gl.all_drawn_vertices[(box * 36 + v) * 3 + 1];
    return sum / 36;
  };
  EXPECT_GT(meanY(0), meanY(1)) << "Y = 0 is drawn highest";
  // Y = 0 becomes row 40 and Y = 10 becomes row 30, so they lie 10 units apart.
  EXPECT_NEAR(meanY(0) - meanY(1), 10 * l.UnitHeight, 1e-2);
  // Y = 44: (40 - 44) mod 256 = 252 rows up from the bottom, near the top of the 8-bit range.
  EXPECT_GT(meanY(2), meanY(0));
}

class Passes : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScenePackage();
    // The buffers and the last layer id are shared by the whole process. Both are reset, or a
    // layer with the same id as in an earlier test could be taken as already built.
    GFXMBO()->Free();
    GFXMBOLastLayerID().clear();
  }
  // The boxes in buffer i: (left x, width) of each 36-vertex group, in order.
  std::vector<std::pair<float, float>> Boxes(int i) {
    const auto& b = GFXMBO()->MBO(i)->Batch();
    std::vector<std::pair<float, float>> out;
    // A trailing group of fewer than 36 vertices is not counted as a box.
    for (int k = 0; k + 36 <= b.VertexCount; k += 36) {
      float x0 = 1e30f, x1 = -1e30f;
      for (int v = k; v < k + 36; ++v) {
        x0 = std::min(x0, b.v()[v * 3]);
        x1 = std::max(x1, b.v()[v * 3]);
      }
      out.emplace_back(x0, x1 - x0);
    }
    return out;
  }
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
};

TEST_F(Passes, BuffersSplitTheRowsOfALayer) {
  auto t = Layer(types::LF_LOWRES_LINEAR, 280, 192, DepthPalette(16));
  t.layer->RenderCubes2();
  ASSERT_EQ(GFXMBO()->Count, 8);
  // 192 rows over 8 buffers are 24 rows each. Every pixel here has the transparent value 0, and
  // the count shows that RenderCubes2 draws those as well.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(GFXMBO()->MBO(i)->Batch().VertexCount, 24 * 280 * 36);
  EXPECT_EQ(GFXMBOLastLayerID(), "GFX0");
  EXPECT_FALSE(t.layer->DepthChanged);
}

TEST_F(Passes, RunsJoinUpToTwentyEqualVisiblePixels) {
  auto t = Layer(types::LF_LOWRES_LINEAR, 40, 4, DepthPalette(16));
  GraphicsLayer& l = *t.layer;
  // Twenty-five equal pixels pass the limit of 20, so one box of 20 and one of 5 are expected.
  for (int x = 0; x < 25; ++x) l.Plot(x, 0, 3);
  // Row 1: 3, transparent 0, 3.
  l.Plot(0, 1, 3);
  l.Plot(2, 1, 3);
  l.RenderCubes();
  const auto boxes = Boxes(0);
  ASSERT_EQ(GFXMBO()->Count, 1);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NEAR(boxes[0].second, 20 * l.UnitWidth, 1e-2);
  EXPECT_NEAR(boxes[1].second, 5 * l.UnitWidth, 1e-2);
  EXPECT_NEAR(boxes[1].first - boxes[0].first, 20 * l.UnitWidth, 1e-2);
  EXPECT_NEAR(boxes[2].second, l.UnitWidth, 1e-2);
  EXPECT_NEAR(boxes[3].second, l.UnitWidth, 1e-2);
  // The single pixels at x = 0 and x = 2 stay apart because the transparent one between them ends
  // the first run.
  EXPECT_NEAR(boxes[3].first - boxes[2].first, 2 * l.UnitWidth, 1e-2);
}

TEST_F(Passes, ValueZeroIsDrawnAsABoxOnlyWhenOpaqueAndNeverAsAPoint) {
  for (bool opaque : {false, true}) {
    auto t = Layer(types::LF_LOWRES_LINEAR, 4, 1, DepthPalette(4, {}, opaque));
    t.layer->RenderCubes();
    EXPECT_EQ(Boxes(0).size(), opaque ? 1u : 0u);
    // The box pass has just stored this layer's id, so without the flag the point pass would keep
    // the boxes and the vertex count would not be its own.
    t.layer->Changed = true;
    t.layer->RenderPoints(true);
    EXPECT_EQ(GFXMBO()->MBO(0)->Batch().VertexCount, 0);
  }
}

TEST_F(Passes, SuperHiResColoursComeFromThePixelValue) {
  auto t = Layer(types::LF_SUPER_HIRES, 2, 1, DepthPalette(4));
  t.layer->PixelData = {0x000, 0xF00};
  t.layer->RenderCubes2();
  const auto& b = GFXMBO()->MBO(0)->Batch();
  // Two boxes of 36 vertices: this pass draws the transparent pixel too. Colours take 4 floats per
  // vertex, so the second box starts at 36 * 4.
  ASSERT_EQ(b.VertexCount, 72);
  EXPECT_FLOAT_EQ(b.c()[3], 0) << "0x000 has alpha 0";
  EXPECT_FLOAT_EQ(b.c()[36 * 4 + 0], 1);
  // Component 0 becomes (16 * 0 + 15) / 255 and component 15 becomes 255 / 255.
  EXPECT_FLOAT_EQ(b.c()[36 * 4 + 1], 15 / 255.0f);
  EXPECT_FLOAT_EQ(b.c()[36 * 4 + 2], 15 / 255.0f);
  EXPECT_FLOAT_EQ(b.c()[36 * 4 + 3], 1);
}

TEST_F(Passes, HiResPointsOfColoursFourAndUpShiftHalfAPixel) {
  auto t = Layer(types::LF_HGR_WOZ, 4, 2, DepthPalette(8));
  t.layer->Plot(1, 0, 3);
  t.layer->Plot(1, 1, 4);
  t.layer->RenderPoints(true);
  const auto& b = GFXMBO()->MBO(0)->Batch();
  ASSERT_EQ(b.VertexCount, 2);
  // Rows go bottom first: the colour 4 point comes first.
  EXPECT_NEAR(b.v()[0] - b.v()[3], t.layer->UnitWidth / 2, 1e-3);
  EXPECT_EQ(gl.Count("PointSize(" + fmt::format("{:g}", HGRPixelSize.load()) + ")"), 1);
  EXPECT_FALSE(gl.IsEnabled(vantor::gl::BLEND));
}

TEST_F(Passes, UnchangedLayersAreSentAgainAndRebuiltWhenTheBuffersSayTheyMust) {
  auto a = Layer(types::LF_LOWRES_LINEAR, 8, 2, DepthPalette(8), types::LSF_FREEFORM, "A");
  auto b = Layer(types::LF_LOWRES_LINEAR, 8, 2, DepthPalette(8), types::LSF_FREEFORM, "B");
  GraphicsLayer& l = *a.layer;
  l.Plot(0, 0, 3);
  l.RenderCubes();
  // Cleared by hand, since the passes reset only DepthChanged themselves.
  l.Changed = l.Force = false;
  // A value changed without Changed: an unchanged pass keeps the old geometry.
  l.PixelData[1] = 3;
  const int draws = gl.Count("DrawArrays");
  l.RenderCubes();
  EXPECT_EQ(Boxes(0).size(), 1u);
  EXPECT_EQ(gl.Count("DrawArrays"), draws + 1) << "sent again";
  // A buffer sent more than once in the last pass holds only its tail: rebuilt.
  GFXMBO()->MBO(0)->FlushCounter = 2;
  l.RenderCubes();
  // The pass sets the flag itself after seeing the overflow, and the width of 2 shows that the
  // value written behind its back was picked up.
  EXPECT_TRUE(l.Changed);
  EXPECT_EQ(Boxes(0).size(), 1u) << "one run of width 2";
  EXPECT_NEAR(Boxes(0)[0].second, 2 * l.UnitWidth, 1e-2);
  // Two layers in one frame rebuild each other.
  l.Changed = false;
  l.PixelData[3] = 3;
  b.layer->Changed = false;
  // B rebuilds although its Changed is false, because the stored id is still A. In the same way
  // its own id then makes A rebuild.
  b.layer->RenderCubes();
  EXPECT_EQ(GFXMBOLastLayerID(), "B");
  l.RenderCubes();
  EXPECT_EQ(Boxes(0).size(), 2u) << "rebuilt after B";
}

TEST_F(Passes, OversizedLayersAndEmptyPalettesDrawNothing) {
  std::vector<std::string> logged;
  auto big = Layer(types::LF_LOWRES_LINEAR, 2000, 2000, DepthPalette(4));
  auto empty = Layer(types::LF_LOWRES_LINEAR, 8, 2, types::VideoPalette{});
  empty.layer->Plot(0, 0, 3);
  // Installed after the layers are made, so the list holds only what the passes log.
  log::SetLogSink([&logged](std::string_view s) { logged.emplace_back(s); });
  // Two rounds of three passes make six refusals of the large layer, and still one log line.
  for (int i = 0; i < 2; ++i) {
    big.layer->RenderCubes();
    big.layer->RenderCubes2();
    big.layer->RenderPoints(true);
    empty.layer->RenderCubes();
    empty.layer->RenderCubes2();
    empty.layer->RenderPoints(true);
  }
  log::SetLogSink(nullptr);
  // Both refusals come before EnsureCapacity, so the count stays at the zero left by SetUp.
  EXPECT_EQ(GFXMBO()->Count, 0) << "no buffers asked for";
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(gl.Count("DrawArrays"), 0);
}

}  // namespace
}  // namespace gq::video
