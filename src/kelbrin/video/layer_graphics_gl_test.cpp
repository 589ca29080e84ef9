#include "kelbrin/video/layer_graphics_gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/settings.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/base_layer.h"
#include "kelbrin/video/text_layer.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

// The position of the first recorded call starting with prefix, or calls.size().
std::size_t LgtFirst(const vantor::RecordingGL& rec, const std::string& prefix) {
  for (std::size_t i = 0; i < rec.calls.size(); ++i) {
    if (rec.calls[i].rfind(prefix, 0) == 0) return i;
  }
  return rec.calls.size();
}

class LayerGraphicsGLTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::MeshBuffer_Flush(); }
  vantor::RecordingGL rec;
  vantor::ScopedGL scoped{&rec};
};

TEST_F(LayerGraphicsGLTest, DecalPlaneHasTheFlippedTextureCorners) {
  struct Case {
    bool flip;
    std::vector<float> tex;
  };
  const Case cases[] = {
      {true, {1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0}},
      {false, {1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    auto m = DecalPlane(4, 2, c.flip);
    EXPECT_EQ(m->Type(), gl::TRIANGLES);
    EXPECT_EQ(m->Vertices(),
              (std::vector<float>{2, 1, 0, -2, 1, 0, -2, -1, 0, -2, -1, 0, 2, -1, 0, 2, 1, 0}));
    EXPECT_EQ(m->TexCoords(), c.tex) << c.flip;
    EXPECT_EQ(m->Normals().size(), 18u);
    EXPECT_EQ(m->Colors(), std::vector<float>(24, 1.0f));
  }
}

TEST_F(LayerGraphicsGLTest, WideDecalBindsItsTextureBeforeSettingFilters) {
  auto graphics = NewGLLayerGraphics(nullptr);
  Decal d;
  d.Texture = std::make_shared<vantor::Texture>(vantor::Texture::View("", 7, 4, 2));
  d.Mesh = DecalPlane(4, 2, true);
  rec.Clear();
  graphics->DrawDecal(d, 10, 20, 0, true);

  const std::size_t bind = LgtFirst(rec, "BindTexture(0xde1,7)");
  const std::size_t filter = LgtFirst(rec, "TexParameteri(0xde1,0x2801");
  ASSERT_LT(bind, rec.calls.size());
  ASSERT_LT(filter, rec.calls.size());
  EXPECT_LT(bind, filter);
  EXPECT_LT(bind, LgtFirst(rec, "TexParameteri(0xde1,0x2800"));
  EXPECT_EQ(rec.Count("TexParameteri(0xde1,0x2801,0x2601)"), 1);
  EXPECT_EQ(rec.Count("TexParameteri(0xde1,0x2800,0x2601)"), 1);
  EXPECT_EQ(rec.Count("AlphaFunc(0x204,0.05)"), 1);
  EXPECT_EQ(rec.Count("BlendFunc(0x302,0x303)"), 1);
  EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), 1);
  // Blending, alpha test and texturing are all switched off again, and the frame flushed.
  for (const char* off : {"Disable(0xde1)", "Disable(0xbc0)", "Disable(0xbe2)", "Flush()"}) {
    EXPECT_GT(LgtFirst(rec, off), LgtFirst(rec, "DrawArrays")) << off;
    EXPECT_LT(LgtFirst(rec, off), rec.calls.size()) << off;
  }
  // The plane lands at the offset.
  const float* v = vantor::SharedMeshBuffer().v();
  EXPECT_FLOAT_EQ(v[0], 12);
  EXPECT_FLOAT_EQ(v[1], 21);
}

TEST_F(LayerGraphicsGLTest, DecalsDrawQueuedGeometryBeforeBindingTheirTexture) {
  auto graphics = NewGLLayerGraphics(nullptr);
  Decal d;
  d.Texture = std::make_shared<vantor::Texture>(vantor::Texture::View("", 9, 4, 2));
  d.Mesh = DecalPlane(4, 2, true);
  for (bool wide : {false, true}) {
    vantor::Mesh queued(gl::LINES);
    queued.Vertex3f(0, 0, 0);
    queued.Vertex3f(1, 1, 1);
    vantor::MeshBuffer_Begin(gl::LINES);
    ASSERT_TRUE(vantor::MeshBuffer_Append(queued, 0, 0, 0));
    rec.Clear();
    graphics->DrawDecal(d, 0, 0, 0, wide);
    EXPECT_LT(LgtFirst(rec, "DrawArrays(1,0,2)"), LgtFirst(rec, "BindTexture(0xde1,9)")) << wide;
    EXPECT_LT(LgtFirst(rec, "DrawArrays(1,0,2)"), LgtFirst(rec, "Enable(0xde1)")) << wide;
    EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), 1) << wide;
  }
}

TEST_F(LayerGraphicsGLTest, DecalWithoutTextureOrMeshDrawsNothing) {
  auto graphics = NewGLLayerGraphics(nullptr);
  Decal noTexture;
  noTexture.Mesh = DecalPlane(4, 2, true);
  Decal noMesh;
  noMesh.Texture = std::make_shared<vantor::Texture>(vantor::Texture::View("", 3, 4, 2));
  rec.Clear();
  graphics->DrawDecal(noTexture, 0, 0, 0, true);
  graphics->DrawDecal(noMesh, 0, 0, 0, false);
  graphics->DrawLight(noTexture, 0, 0, 0);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(LayerGraphicsGLTest, UploadPutsTheWholeBitmapIntoTheTexture) {
  auto graphics = NewGLLayerGraphics(nullptr);
  auto tex = vantor::Texture::View("", 5, 3, 2);
  auto bitmap = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 3, 2));
  bitmap->Set(2, 1, {1, 2, 3, 4});
  rec.Clear();
  ASSERT_TRUE(graphics->Upload(&tex, *bitmap));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"BindTexture(0xde1,5)", "TexSubImage2D(0,0,0,3,2)",
                                                 "BindTexture(0xde1,0)"}));
  EXPECT_EQ(rec.last_pixels, bitmap->Pix);

  // A picture cut out of a wider one is sent row after row without the rest of its rows.
  accelimage::RGBAImage cut;
  cut.Rectangle = accelimage::MakeRect(0, 0, 3, 2);
  cut.Stride = 5 * 4;
  cut.Pix.assign(5 * 4 * 2, 0);
  cut.Pix[20 + 8] = 77;  // pixel (2, 1), red
  ASSERT_TRUE(graphics->Upload(&tex, cut));
  ASSERT_EQ(rec.last_pixels.size(), 3u * 2 * 4);
  EXPECT_EQ(rec.last_pixels[12 + 8], 77);
}

TEST_F(LayerGraphicsGLTest, UploadRefusesAnotherSizeOrNoTexture) {
  auto graphics = NewGLLayerGraphics(nullptr);
  auto tex = vantor::Texture::View("", 5, 3, 2);
  struct Case {
    int w, h;
    std::string message;
  };
  const Case cases[] = {{4, 2, "not same width - expected 3, got 4"},
                        {3, 1, "not same height - expected 2, got 1"}};
  for (const Case& c : cases) {
    auto bitmap = accelimage::NewRGBA(accelimage::MakeRect(0, 0, c.w, c.h));
    rec.Clear();
    auto s = graphics->Upload(&tex, *bitmap);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Message, c.message);
    EXPECT_TRUE(rec.calls.empty());
  }
  auto bitmap = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 3, 2));
  EXPECT_FALSE(graphics->Upload(nullptr, *bitmap));
}

TEST_F(LayerGraphicsGLTest, BlankTexturesAreTransparentAndSized) {
  auto graphics = NewGLLayerGraphics(nullptr);
  auto t = graphics->NewTextureBlank(4, 2);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Width(), 4);
  EXPECT_EQ(t->Height(), 2);
  EXPECT_EQ(rec.last_pixels, std::vector<unsigned char>(4 * 2 * 4, 0));
  EXPECT_EQ(graphics->NewTextureBlank(0, 2), nullptr);
}

// A wide console whose copy goes through the GL graphics to the window's clipboard writer.
TEST_F(LayerGraphicsGLTest, CopiedSelectionReachesTheClipboardWriter) {
  std::vector<std::string> written;
  SetLayerGraphics(NewGLLayerGraphics([&](const std::string& t) { written.push_back(t); }));
  types::LayerSpec s;
  s.ID = "TEXT";
  s.Format = types::LF_TEXT_LINEAR_WIDE;
  s.Type = 2;
  s.Width = 100;
  s.Height = 48;
  s.Bounds = {0, 0, 99, 47};
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  auto words = memory::NewWordChunk(5120);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(words, 0);
  auto layer = NewWideTextLayer(100, 48, 1706.6666f, 960, block, spec, nullptr, nullptr);
  ASSERT_TRUE(layer) << layer.error().Message;
  block->Write(WideControlState, 0x10);
  const std::string text = "PRINT 3";
  for (std::size_t i = 0; i < text.size(); ++i) {
    block->Write(100 + i, uint64_t(uint8_t(text[i])) | (uint64_t{15} << 16) | (uint64_t{5} << 24) |
                              (uint64_t{VA_NORMAL} << 32));
  }
  (*layer)->StartSelect(0, 1);
  (*layer)->DragSelect(6, 1);
  (*layer)->DoneSelect();
  SetLayerGraphics(nullptr);
  EXPECT_EQ(written, std::vector<std::string>{"PRINT 3"});
}

// A layer made before the window had GL gets its texture, and its whole picture, when drawn.
TEST_F(LayerGraphicsGLTest, LayerMadeWithoutGLGetsItsTextureWhenDrawn) {
  SetLayerGraphics(nullptr);
  types::LayerSpec s;
  s.ID = "TEXT";
  s.Format = types::LF_TEXT_LINEAR_WIDE;
  s.Type = 2;
  s.Width = 100;
  s.Height = 48;
  s.Bounds = {0, 0, 99, 47};
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(memory::NewWordChunk(5120), 0);
  auto made = NewWideTextLayer(100, 48, 1706.6666f, 960, block, spec, nullptr, nullptr);
  ASSERT_TRUE(made);
  auto layer = *made;
  EXPECT_EQ(layer->GetScreenTex(), nullptr);

  SetLayerGraphics(NewGLLayerGraphics(nullptr));
  rec.Clear();
  layer->Render();
  SetLayerGraphics(nullptr);
  ASSERT_NE(layer->GetScreenTex(), nullptr);
  EXPECT_EQ(layer->GetScreenTex()->Width(), 2000);
  EXPECT_EQ(layer->d.Texture, layer->GetScreenTex());
  EXPECT_EQ(rec.Count("TexSubImage2D(0,0,0,2000,960)"), 1);
  EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), 1);
}

// A texture handed over for reuse with another size is not reused: the picture would not fit.
TEST_F(LayerGraphicsGLTest, HandedOverTextureOfAnotherSizeIsReplaced) {
  SetLayerGraphics(NewGLLayerGraphics(nullptr));
  types::LayerSpec s;
  s.ID = "TEXT";
  s.Format = types::LF_TEXT_LINEAR_WIDE;
  s.Type = 2;
  s.Width = 100;
  s.Height = 48;
  s.Bounds = {0, 0, 99, 47};
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(memory::NewWordChunk(5120), 0);
  auto fits = std::make_shared<vantor::Texture>(vantor::Texture::View("", 40, 2000, 960));
  auto small = std::make_shared<vantor::Texture>(vantor::Texture::View("", 41, 560, 384));
  auto a = NewWideTextLayer(100, 48, 1706.6666f, 960, block, spec, fits, nullptr);
  auto b = NewWideTextLayer(100, 48, 1706.6666f, 960, block, spec, small, nullptr);
  SetLayerGraphics(nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)->GetScreenTex(), fits);
  ASSERT_NE((*b)->GetScreenTex(), nullptr);
  EXPECT_NE((*b)->GetScreenTex(), small);
  EXPECT_EQ((*b)->GetScreenTex()->Width(), 2000);
}

}  // namespace
}  // namespace gq::video
