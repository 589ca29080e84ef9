/*
 * Exercises textures, the texture cache, framebuffers and a light source against a recorder that
 * keeps GL calls as text, so the expectations name exact calls and their order. The fixture
 * installs a new recorder for each test, while the cache belongs to the process and has to be
 * emptied between tests. Ownership is checked by clearing the record, leaving a scope and looking
 * for the deletes its destructors made.
 */
#include "vantor/texture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <sstream>

#include "vantor/framebuffer.h"
#include "vantor/light.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::vantor {
namespace {

using ::testing::ElementsAre;

// A PNG of w by h pixels, every pixel the given colour.
std::string Png(int w, int h, std::array<uint8_t, 4> c) {
  std::vector<uint8_t> pix;
  for (int i = 0; i < w * h; ++i) pix.insert(pix.end(), c.begin(), c.end());
  std::string out;
  // The callback gets &out as its context, so the lambda needs no capture and converts to the
  // plain function pointer stb takes. The last argument is the row stride in bytes.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size);
      },
      &out, w, h, 4, pix.data(), w * 4);
  return out;
}

class GLTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The loop ends only when the cache is empty, so a test may cache only under the names listed
    // here; a new name goes into the list too. TearDown runs before the fixture's members are
    // destroyed, so these frees still reach the recorder.
    while (TexCache().Size() > 0) {
      // Drop what a test cached so tests stay independent.
      for (const auto& name : {"a", "b", "pic"}) TexCache().Free(name);
    }
  }
  // Declared before scoped, which takes its address: members are destroyed in reverse order, so
  // the recorder outlives the object pointing at it.
  RecordingGL gl;
  ScopedGL scoped{&gl};
};

TEST_F(GLTest, LightKnobsScaleAndCap) {
  auto l =
      NewLightSource(Light1, {0.4f, 0.4f, 0.4f, 1}, {0.5f, 0.2f, 0, 1}, {0, 0, 0, 1}, {1, 2, 3, 0});
  l.AmbientKnob = 0.5f;
  l.DiffuseKnob = 3;
  l.On();
  // The knobs multiply all four components, alpha included, and the results are capped at 1:
  // ambient 0.4 * 0.5 = 0.2 with alpha 0.5, diffuse 0.5 * 3 = 1.5 sent as 1 and 0.2 * 3 as 0.6.
  EXPECT_THAT(
      gl.calls,
      ElementsAre("Lightfv(0x4001,0x1200,0.2,0.2,0.2,0.5)", "Lightfv(0x4001,0x1201,1,0.6,0,1)",
                  "Lightfv(0x4001,0x1202,0,0,0,1)", "Lightfv(0x4001,0x1203,1,2,3,0)",
                  "Lightfv(0x4001,0x1204,0,0,-1)", "Lightf(0x4001,0x1206,180)",
                  "Lightf(0x4001,0x1205,0)", "Enable(0x4001)"));
  EXPECT_FLOAT_EQ(l.Ambient[0], 0.4f);  // the stored colour stays unscaled
  gl.Clear();
  l.SpotDirection.clear();
  l.Off();
  l.Update();
  // The parenthesis in the searched text keeps Lightfv calls out of the count.
  EXPECT_EQ(gl.Count("Lightf("), 0);
  EXPECT_EQ(gl.Count("Disable(0x4001)"), 1);
}

TEST_F(GLTest, UploadAndReplace) {
  const uint8_t red[4] = {255, 0, 0, 255};
  auto t = NewTextureBlank(2, 3, red);
  EXPECT_THAT(
      gl.calls,
      ElementsAre("Enable(0xde1)", "GenTexture()=1", "BindTexture(0xde1,1)",
                  "TexParameteri(0xde1,0x2801,0x2601)", "TexParameteri(0xde1,0x2800,0x2601)",
                  "TexParameteri(0xde1,0x2802,0x812f)", "TexParameteri(0xde1,0x2803,0x812f)",
                  "TexImage2D(0,0x1908,2,3,data)", "BindTexture(0xde1,0)", "Disable(0xde1)"));
  EXPECT_EQ(gl.last_pixels.size(), 24u);
  EXPECT_EQ(t->Width(), 2);
  EXPECT_EQ(t->Source(), "");

  gl.Clear();
  auto same = t->SetSourceSame(RGBAImage::Filled(2, 3, red));
  ASSERT_TRUE(same);
  EXPECT_EQ(gl.Count("TexSubImage2D(0,0,0,2,3)"), 1);

  struct Case {
    int w, h;
    const char* message;
  };
  for (const Case& k : {Case{3, 3, "not same width - expected 2, got 3"},
                        Case{2, 4, "not same height - expected 3, got 4"}}) {
    gl.Clear();
    auto s = t->SetSourceSame(RGBAImage::Filled(k.w, k.h, red));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Message, k.message);
    EXPECT_TRUE(gl.calls.empty());  // nothing uploaded
  }

  t->SetSource(RGBAImage::Filled(4, 4, red));
  EXPECT_EQ(t->Source(), "image.RGBA");
  EXPECT_EQ(t->Width(), 4);

  auto view = TextureFromID(77);
  EXPECT_EQ(view->Width(), 0);
  EXPECT_EQ(view->Source(), "virtual");
  gl.Clear();
  view->Bind();
  EXPECT_THAT(gl.calls, ElementsAre("BindTexture(0xde1,77)"));
}

TEST_F(GLTest, GlyphComposesMasksOverBackground) {
  auto t = TextureFromID(5);
  AlphaImage m1{2, 1, {255, 0}};
  AlphaImage m2{2, 1, {0, 255}};
  t->DrawGlyph(true, 3, 4, m1, &m2, {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255});
  // The first pixel has full coverage in m1 and none in m2, so it comes out red; the second is the
  // reverse and comes out blue. The view's own size is 0 by 0, yet the upload goes ahead.
  EXPECT_THAT(gl.calls, ElementsAre("BindTexture(0xde1,5)", "TexSubImage2D(0,3,4,2,1)"));
  EXPECT_THAT(gl.last_pixels, ElementsAre(255, 0, 0, 255, 0, 0, 255, 255));
}

TEST_F(GLTest, DecodingAndTheCache) {
  std::istringstream png(Png(3, 2, {10, 20, 30, 255}));
  auto t = NewTextureFromBytesCache(png, "pic");
  ASSERT_TRUE(t) << t.error().Message;
  EXPECT_EQ((*t)->Width(), 3);
  EXPECT_EQ((*t)->Height(), 2);
  EXPECT_THAT(std::vector<uint8_t>(gl.last_pixels.begin(), gl.last_pixels.begin() + 4),
              ElementsAre(10, 20, 30, 255));

  // A second load of the name reads nothing and gives the same texture.
  std::istringstream again(Png(1, 1, {0, 0, 0, 255}));
  // The second picture is 1 by 1 and black, so decoding it would show; the unmoved read position
  // proves that the cache answered before the stream was touched.
  auto t2 = NewTextureFromBytesCache(again, "pic");
  ASSERT_TRUE(t2);
  EXPECT_EQ(*t2, *t);
  EXPECT_EQ(again.tellg(), 0);

  for (const std::string& bad :
       {std::string("not a picture"), std::string("\x89PNG\r\n\x1a\nxx")}) {
    std::istringstream in(bad);
    auto r = NewTextureFromBytesCache(in, "b");
    EXPECT_FALSE(r);
    // A failed decode must leave no entry, or a later load of the name would be answered from the
    // cache instead of its bytes.
    EXPECT_FALSE(TexCache().Exists("b"));
  }

  // Storing under a taken name drops the old texture, which is freed once its last holder
  // lets it go; freeing an unknown name does nothing.
  const std::string freed = fmt::format("DeleteTexture({})", (*t)->Handle());
  gl.Clear();
  TexCache().SetTexture("pic", TextureFromID(99));
  EXPECT_THAT(gl.calls, ElementsAre("BindTexture(0xde1,0)"));
  t2 = std::shared_ptr<Texture>();
  EXPECT_EQ(gl.Count("DeleteTexture"), 0) << "freed while the test still holds it";
  t = std::shared_ptr<Texture>();
  EXPECT_THAT(gl.calls, ElementsAre("BindTexture(0xde1,0)", freed));
  gl.Clear();
  TexCache().Free("nothing");
  EXPECT_TRUE(gl.calls.empty());
  // Storing the texture that the name already holds must not count as a replacement, so not even
  // the unbind is recorded.
  TexCache().SetTexture("pic", TexCache().GetTexture("pic").first);  // the same texture again
  EXPECT_TRUE(gl.calls.empty());
  TexCache().Free("pic");
  EXPECT_EQ(gl.Count("DeleteTexture"), 0) << "a view freed a name it does not own";
}

// A made texture frees its name once, wherever it moved to; a view and a texture that handed
// its name over free nothing.
TEST_F(GLTest, ATextureFreesTheNameItOwnsOnce) {
  const uint8_t red[4] = {255, 0, 0, 255};
  {
    auto made = NewTextureBlank(1, 1, red);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->Owns());
    const uint32_t name = made->Handle();
    Texture moved = std::move(*made);
    made.reset();
    Texture target = Texture::View("other", 55, 1, 1);
    gl.Clear();
    // The target is a view of 55, so the assignment drops that number without a delete and takes
    // over ownership of the moved name.
    target = std::move(moved);
    EXPECT_TRUE(gl.calls.empty()) << "the view's name was freed";
    EXPECT_EQ(target.Handle(), name);
    gl.Clear();
  }
  EXPECT_THAT(gl.calls, ElementsAre("DeleteTexture(1)"));

  // Moving over an owner frees what it owned.
  gl.Clear();
  {
    Texture a("a", 7, 1, 1), b("b", 8, 1, 1);
    // This frees 7, hands 8 to a and leaves b owning nothing, so the end of the scope adds a
    // single delete of 8.
    a = std::move(b);
    EXPECT_THAT(gl.calls, ElementsAre("DeleteTexture(7)"));
  }
  EXPECT_THAT(gl.calls, ElementsAre("DeleteTexture(7)", "DeleteTexture(8)"));

  gl.Clear();
  {
    auto view = TextureFromID(77, 4, 2);
    EXPECT_FALSE(view->Owns());
    EXPECT_EQ(view->Width(), 4);
    auto kept = NewTextureBlank(1, 1, red);
    const uint32_t name = kept->HandOver();
    EXPECT_EQ(name, kept->Handle());
    EXPECT_FALSE(kept->Owns());
    gl.Clear();
  }
  EXPECT_EQ(gl.Count("DeleteTexture"), 0);
}

// A framebuffer frees its three names when destroyed, once, after a move; its texture is a view.
TEST_F(GLTest, AFramebufferFreesItsNamesOnceWhereverItMoved) {
  {
    auto fb = NewFrameBuffer(4, 4);
    ASSERT_TRUE(fb.GenerateFBO());
    auto view = fb.Texture();
    EXPECT_FALSE(view->Owns());
    EXPECT_EQ(view->Handle(), fb.Handle());
    view.reset();
    FrameBuffer moved = std::move(fb);
    // A moved-from framebuffer reads as not built: handle 0 and Ok false. After the second move
    // only other owns the names, hence one delete of each kind below.
    EXPECT_EQ(fb.Handle(), 0u);
    EXPECT_FALSE(fb.Ok);
    EXPECT_TRUE(moved.Ok);
    FrameBuffer other;
    other = std::move(moved);
    gl.Clear();
  }
  EXPECT_EQ(gl.Count("DeleteTexture"), 1);
  EXPECT_EQ(gl.Count("DeleteRenderbuffer"), 1);
  EXPECT_EQ(gl.Count("DeleteFramebuffer"), 1);

  // A released framebuffer frees nothing more when it goes.
  gl.Clear();
  {
    auto fb = NewFrameBuffer(4, 4);
    ASSERT_TRUE(fb.GenerateFBO());
    fb.Release();
    gl.Clear();
  }
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(GLTest, FramebufferBuildResizeAndFailure) {
  auto fb = NewFrameBuffer(1024, 600);
  ASSERT_TRUE(fb.GenerateFBO());
  EXPECT_TRUE(fb.Ok);
  EXPECT_EQ(gl.Count("RenderbufferStorage(0x1902,1024,600)"), 1);
  EXPECT_EQ(gl.calls.back(), "BindFramebuffer(0)");

  fb.Resize(1024, 600);
  EXPECT_TRUE(fb.Ok);
  // The same size keeps Ok, while a new one clears it; the rebuild waits for the next
  // RenderToTexture, which deletes the old renderbuffer.
  fb.Resize(1024, 700);
  EXPECT_FALSE(fb.Ok);
  gl.Clear();
  fb.SetTransparent(true);
  bool drawn = false;
  ASSERT_TRUE(fb.RenderToTexture([&] { drawn = true; }));
  EXPECT_TRUE(drawn);
  EXPECT_EQ(gl.Count("DeleteRenderbuffer"), 1);  // rebuilt at the new size
  EXPECT_EQ(gl.Count("Viewport(0,0,1024,700)"), 1);
  EXPECT_EQ(gl.Count("ClearColor(0,0,0,0)"), 1);
  EXPECT_EQ(gl.calls.back(), "BindFramebuffer(0)");

  // An incomplete framebuffer is an error, nothing is drawn, the window's framebuffer is bound.
  gl.framebuffer_status = 0;
  // The size change clears Ok, so the next render has to rebuild and meets the incomplete status.
  fb.Resize(10, 10);
  gl.Clear();
  drawn = false;
  auto s = fb.RenderToTexture([&] { drawn = true; });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "Failed to generate framebuffer: FBO is not complete");
  EXPECT_FALSE(drawn);
  EXPECT_FALSE(fb.Ok);
  EXPECT_EQ(gl.calls.back(), "BindFramebuffer(0)");
  EXPECT_EQ(gl.Count("Clear("), 0);
}

}  // namespace
}  // namespace gq::vantor
