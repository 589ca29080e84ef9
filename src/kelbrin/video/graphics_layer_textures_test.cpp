/*
 * Runs GraphicsLayer's texture drawing and its PNG capture against a recording GL, so no real
 * context is needed. A shared fixture builds one layer with a four-colour palette, and a helper
 * then replaces the layer's bitmaps, textures, dirty flags and planes with small ones of known
 * content. The drawing tests call RenderTextureLayers and read back the recorded calls, the last
 * uploaded pixels and the drawn vertices. The capture tests add a private working folder, because
 * the output files are looked up by bare name, and compare decoded pixels with the bitmaps they
 * came from.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kelbrin/video/font/decal_font.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/mesh_planes.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using testsupport::MakeTestLayer;

// Palette entries with the given offsets.
types::VideoPalette Offsets(std::initializer_list<int8_t> offsets) {
  types::VideoPalette p;
  // The entries share one colour and differ in offset alone, so a height difference between layers
  // can come from nothing else in the palette.
  for (int8_t o : offsets) p.Add(std::make_shared<types::VideoColor>(10, 20, 30, 255, o));
  return p;
}

class TextureLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScenePackage();
    t = MakeTestLayer(types::LF_SPECTRUM_0, 256, 192, types::LSF_SINGLE_LAYER,
                      Offsets({0, 20, -10, 5}), 6912);
    ASSERT_TRUE(t.layer);
    // Calls recorded while the layer was being built are dropped, so the counts in a test cover
    // just its own passes.
    gl.Clear();
  }
  // n bitmap layers of 4 by 2 pixels, each with its texture and plane.
  void Layers(int n) {
    auto& l = *t.layer;
    l.NumTextures = n;
    l.BitmapLayers.clear();
    l.ScreenTextures.clear();
    l.d.clear();
    // The lists run in parallel by layer index and must stay the same length. Flags start clean,
    // so a test chooses which layer uploads.
    l.BitmapDirty.assign(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
      auto b = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 4, 2));
      accelimage::FillRGBA(*b, b->Rectangle, {uint8_t(40 * i), 7, 9, 255});
      // One pixel gets its own partial alpha, so a mix-up between layers or a loss of transparency
      // changes the compared bytes.
      b->Set(1, 1, {1, 2, 3, uint8_t(100 + i)});
      l.BitmapLayers.push_back(b);
      l.ScreenTextures.push_back(
          std::make_shared<vantor::Texture>(vantor::Texture::View("t", 50 + i, 4, 2)));
      l.d.push_back(std::make_shared<Decal>());
    }
  }

  // Member order matters: scoped holds a pointer to gl, and members are destroyed in reverse, so
  // gl outlives both the scope and the layer.
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  testsupport::TestLayer t;
};

TEST_F(TextureLayers, NoLayersStillTurnOnAlphaTestAndBlending) {
  Layers(0);
  t.layer->RenderTextureLayers();
  EXPECT_EQ(gl.Count("Enable(0xbc0)"), 1);  // ALPHA_TEST
  EXPECT_EQ(gl.Count("Enable(0xbe2)"), 1);  // BLEND
  EXPECT_EQ(gl.Count("BlendFunc(0x302,0x303)"), 1);
  EXPECT_EQ(gl.Count("BindTexture"), 0);
}

TEST_F(TextureLayers, OnlyDirtyLayersUploadAndEachBindsItsTexture) {
  Layers(2);
  t.layer->BitmapDirty[1] = true;
  t.layer->RenderTextureLayers();
  EXPECT_EQ(gl.Count("BindTexture(0xde1,50)"), 1);
  EXPECT_EQ(gl.Count("BindTexture(0xde1,51)"), 2);  // the upload binds it as well
  EXPECT_EQ(gl.last_pixels, t.layer->BitmapLayers[1]->Pix);
  EXPECT_FALSE(t.layer->BitmapDirty[1]);
  gl.Clear();
  // Emptied by hand, so that pixels appearing after the next pass could only come from a new
  // upload.
  gl.last_pixels.clear();
  t.layer->RenderTextureLayers();  // clean layers keep their last upload
  EXPECT_TRUE(gl.last_pixels.empty());
  EXPECT_EQ(gl.Count("BindTexture(0xde1,51)"), 1);
}

TEST_F(TextureLayers, LayersAreLiftedByTheirPaletteEntrysOffset) {
  Layers(6);
  for (auto& decal : t.layer->d) decal->Mesh = GetPlaneAsTrianglesInv(2, 2);
  t.layer->RenderTextureLayers();
  // One draw per layer, in index order, each of the same plane.
  const size_t per = gl.all_drawn_vertices.size() / 6;
  // The count must be above zero and divide evenly by 6, or the per-layer indexing below would
  // read the wrong vertex. Adding 2 picks the z of a layer's first vertex.
  ASSERT_GT(per, 0u);
  ASSERT_EQ(gl.all_drawn_vertices.size(), per * 6);
  const auto z = [&](int layer) { return gl.all_drawn_vertices[layer * per + 2]; };
  const float box = t.layer->BoxHeight;
  ASSERT_NE(box, 0);
  // Offsets 0, 20, -10, 5 by palette entry; layer 5 of the 4 colours takes colour 1's.
  EXPECT_NEAR(z(1) - z(0), 2 * box, 1e-4);
  EXPECT_NEAR(z(2) - z(0), -1 * box, 1e-4);
  EXPECT_NEAR(z(4) - z(0), 0, 1e-4);
  EXPECT_NEAR(z(5) - z(0), 2 * box, 1e-4);
}

class Capture : public TextureLayers {
 protected:
  void SetUp() override {
    TextureLayers::SetUp();
    // The process id and test name keep runs at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() /
          ("gq-capture-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // The old working folder comes back first, so the folder being deleted is no longer the
    // current one.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir, old;
};

TEST_F(Capture, WritesOnePNGPerBitmapLayerReplacingOlderFiles) {
  t.spec->SetID("VCTR");
  Layers(2);
  { std::ofstream("VCTR-layer-1.png") << "an older file"; }
  ASSERT_TRUE(t.layer->Capture().has_value());
  for (int i = 0; i < 2; ++i) {
    const std::string name = "VCTR-layer-" + std::to_string(i) + ".png";
    auto decoded = font::DecodePNG(Read(name));
    ASSERT_TRUE(decoded.has_value()) << name;
    // Pixels are compared after decoding, since the same image can be packed into different PNG
    // bytes.
    EXPECT_EQ((*decoded)->Pix, t.layer->BitmapLayers[static_cast<size_t>(i)]->Pix) << name;
  }
  // Only the two files: no temporary is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

TEST_F(Capture, RefusesUnsafeIdsAndNamesTheFilesItCouldNotWrite) {
  Layers(1);
  for (const std::string id : {std::string(), std::string("../etc"), std::string("a%s%n"),
                               std::string(17, 'A'), std::string("sp ace")}) {
    t.spec->SetID(id);
    const Status s = t.layer->Capture();
    ASSERT_FALSE(s.has_value()) << id;
    EXPECT_NE(s.error().Message.find("layer id"), std::string::npos) << id;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);

  // A new file that cannot be made keeps the older file whole, and the error names it. (A folder
  // in the way of the new name refuses it, whoever runs the test.)
  t.spec->SetID("Abc_1-x");
  { std::ofstream("Abc_1-x-layer-0.png") << "older"; }
  // This must match the temporary name Capture uses, the final name plus .tmp and the process id,
  // or nothing would stand in its way.
  std::filesystem::create_directory("Abc_1-x-layer-0.png.tmp" + std::to_string(::getpid()));
  const Status s = t.layer->Capture();
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().Message.find("Abc_1-x-layer-0.png"), std::string::npos);
  EXPECT_EQ(Read("Abc_1-x-layer-0.png"), "older");
}

}  // namespace
}  // namespace gq::video
