/*
 * Runs lights against a GL that records its calls as text, and checks which calls were made, how
 * many and in what order. The fixture installs the GL implementation of LayerGraphics, so a light
 * goes the whole way from embedded asset to DrawArrays. Tests clear the record after making a
 * light, so that uploads don't mix with the draw calls they count.
 */
#include "kelbrin/video/indicator.h"

#include <gtest/gtest.h>

#include <string>

#include "kelbrin/video/layer_graphics_gl.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

// Any picture of the embedded assets serves as a light's picture.
constexpr const char* kLedOn = "fonts/OSD.png";
constexpr const char* kLedOff = "fonts/TeleText_0.png";

// Gives calls.size() when no call starts with the prefix, so an index below the size proves that
// the call happened.
std::size_t LedFirst(const vantor::RecordingGL& rec, const std::string& prefix) {
  for (std::size_t i = 0; i < rec.calls.size(); ++i) {
    if (rec.calls[i].rfind(prefix, 0) == 0) return i;
  }
  return rec.calls.size();
}

// 0xde1 is GL_TEXTURE_2D; the text has to match the recorder's spelling exactly.
std::string BindOf(const std::shared_ptr<vantor::Texture>& t) {
  return "BindTexture(0xde1," + std::to_string(t->Handle()) + ")";
}

class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLayerGraphics(NewGLLayerGraphics(nullptr));
    // The mesh buffer is shared by the whole process, so anything queued earlier is flushed out
    // before a test counts draws.
    vantor::MeshBuffer_Flush();
  }
  void TearDown() override { SetLayerGraphics(nullptr); }
  vantor::RecordingGL rec;
  vantor::ScopedGL scoped{&rec};
};

TEST_F(IndicatorTest, DrawShowsThePictureOfTheState) {
  bool lit = true;
  auto made = NewLED(kLedOn, kLedOff, 32, 7, 0, 24, 24, false, [&] { return lit; });
  ASSERT_TRUE(made) << made.error().Message;
  LED& led = **made;
  ASSERT_TRUE(led.OnTex && led.OffTex);
  EXPECT_NE(led.OnTex->Handle(), led.OffTex->Handle());
  ASSERT_EQ(led.m->VertexCount(), 6);
  // An upright plane: texture row 0 at the bottom edge.
  EXPECT_EQ(led.m->TexCoords()[1], 1.0f);
  // The first corner is the top right one, at half the height: 24 / 2 = 12.
  EXPECT_EQ(led.m->Vertices()[1], 12.0f);

  rec.Clear();
  led.Draw(100, 50);
  EXPECT_TRUE(led.StateBool);
  EXPECT_EQ(rec.Count(BindOf(led.OnTex)), 1);
  EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), 1);
  EXPECT_EQ(rec.calls.back(), "BindTexture(0xde1,0)");
  const float* v = vantor::SharedMeshBuffer().v();
  // Half the width, the light's own X and the shift given to Draw add up: 12 + 32 + 100 = 144. The
  // y below is 12 + 7 + 50 = 69.
  EXPECT_FLOAT_EQ(v[0], 12 + 32 + 100);
  EXPECT_FLOAT_EQ(v[1], 12 + 7 + 50);

  lit = false;
  rec.Clear();
  led.Draw(0, 0);
  EXPECT_FALSE(led.StateBool);
  EXPECT_EQ(rec.Count(BindOf(led.OffTex)), 1);
  EXPECT_EQ(rec.Count(BindOf(led.OnTex)), 0);
}

TEST_F(IndicatorTest, LightWithOnlyAnOnPictureIsDarkWhileOff) {
  bool lit = false;
  // The light starts as on, but the state function answers off at the first Draw and wins.
  auto made = NewLED(kLedOn, "", 0, 7, 0, 24, 24, true, [&] { return lit; });
  ASSERT_TRUE(made) << made.error().Message;
  EXPECT_EQ((*made)->OffTex, nullptr);
  rec.Clear();
  (*made)->Draw(0, 0);
  // Draw returns before it reaches the graphics, so not even a bind or unbind is recorded.
  EXPECT_TRUE(rec.calls.empty());
  lit = true;
  (*made)->Draw(0, 0);
  EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), 1);
}

TEST_F(IndicatorTest, LightWithoutStateFunctionKeepsItsState) {
  for (bool state : {true, false}) {
    auto made = NewLED(kLedOn, "", 0, 0, 0, 48, 48, state, nullptr);
    ASSERT_TRUE(made) << made.error().Message;
    rec.Clear();
    (*made)->Draw(0, 0);
    (*made)->Draw(0, 0);
    // Two draws show that the state lasts beyond the first: lit gives two batches, dark gives
    // none.
    EXPECT_EQ((*made)->StateBool, state);
    EXPECT_EQ(rec.Count("DrawArrays(4,0,6)"), state ? 2 : 0);
  }
}

// Geometry queued earlier in the frame is drawn in its own texture state, before the light's
// texture is bound.
TEST_F(IndicatorTest, QueuedGeometryIsDrawnBeforeTheLightsTextureIsBound) {
  auto made = NewLED(kLedOn, "", 0, 0, 0, 24, 24, true, nullptr);
  ASSERT_TRUE(made) << made.error().Message;
  vantor::Mesh queued(vantor::gl::LINES);
  queued.Vertex3f(0, 0, 0);
  queued.Vertex3f(1, 0, 0);
  vantor::MeshBuffer_Begin(vantor::gl::LINES);
  // Append only queues the line. The record is cleared afterwards, so the two-vertex DrawArrays
  // found below comes from the flush inside DrawLight.
  ASSERT_TRUE(vantor::MeshBuffer_Append(queued, 0, 0, 0));
  rec.Clear();
  (*made)->Draw(0, 0);
  const std::size_t earlier = LedFirst(rec, "DrawArrays(1,0,2)");
  ASSERT_LT(earlier, rec.calls.size());
  EXPECT_LT(earlier, LedFirst(rec, BindOf((*made)->OnTex)));
}

TEST_F(IndicatorTest, MissingOrUndecodablePictureMakesNoLight) {
  struct Case {
    std::string on, off, message;
  };
  // The second case has a good on picture, so its error comes from the off picture. The third
  // asset exists but is no image, so the decoder's message appears behind the path.
  const Case cases[] = {
      {"images/nosuchled.png", "", "Asset images/nosuchled.png not found"},
      {kLedOn, "images/nosuchled.png", "Asset images/nosuchled.png not found"},
      {"fonts/osdfont.yaml", "", "fonts/osdfont.yaml: image: unknown format"},
  };
  for (const Case& c : cases) {
    auto made = NewLED(c.on, c.off, 0, 0, 0, 24, 24, true, nullptr);
    ASSERT_FALSE(made) << c.on;
    EXPECT_EQ(made.error().Message, c.message);
  }
}

}  // namespace
}  // namespace gq::video
