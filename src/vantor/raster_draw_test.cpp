// Off-screen drawing with Mesa's software rasteriser, with no display at all.
#include "vantor/raster_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "accelimage/image.h"
#include "core/settings/exports.h"
#include "vantor/gl_api.h"
#include "vantor/recording_gl_test_util.h"

// The software driver keeps allocations of its own (its compiled shader variants) to the end;
// they are its business, not this program's. Its stacks run through code without frame
// pointers, too deep for a suppression by library name, so its calls are left out of the leak
// check.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using DriverAllocations = __lsan::ScopedDisabler;
#else
// Outside the address sanitizer the guard is an empty type, so the same local declarations compile
// and do nothing.
struct DriverAllocations {};
#endif

namespace gq::vantor {
namespace {

// The guard lives until the result has been made, so what the driver allocates on this thread
// during the drawing is left out of the leak check.
Result<std::vector<uint8_t>> Drawn(const RasterDrawing& d) {
  DriverAllocations driver;
  return DrawRaster(d);
}

using Px = std::array<int, 4>;
// Width and height differ, so swapped axes show up. At steps by kPicW, so it may only read
// pictures of this width.
constexpr int kPicW = 64, kPicH = 48;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A test takes a Scene, fills its meshes from V and Tri, draws it with Draw and reads single
// pixels with At. Scene's matrix is the identity, so positions are already clip coordinates: -1 to
// 1 spans the picture in x and y, and a smaller z is nearer.
class RasterDraw : public ::testing::Test {
 protected:
  // Runs once, ahead of the suite's first drawing: the variables have to be in place before libEGL
  // is opened and Mesa chooses a driver.
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  // Asking for the driver strings also does the drawing set-up, so on a machine without a usable
  // driver the test stops here with the reason and its body does not run.
  void SetUp() override {
    DriverAllocations driver;
    auto info = RasterDriverInfo();
    ASSERT_TRUE(info.has_value()) << info.error().Message;
  }

  static RasterDrawing Scene() {
    RasterDrawing d;
    d.Width = kPicW;
    d.Height = kPicH;
    d.Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d.Light = {0, 0, 1};
    // Ambient 80/255 plus diffuse 192/255 is 272/255, held to 1: a face turned straight to the
    // light shows its full base colour, and one lit by ambient alone shows 80 of 255.
    d.Ambient = {0x50 / 255.0f, 0x50 / 255.0f, 0x50 / 255.0f};
    d.Diffuse = {0xc0 / 255.0f, 0xc0 / 255.0f, 0xc0 / 255.0f};
    d.Background = {0, 0, 0, 255};
    return d;
  }
  static RasterVertex V(double x, double y, double z, std::array<double, 4> c,
                        std::array<double, 3> n = {0, 0, 1}) {
    RasterVertex v;
    v.Position = {x, y, z};
    v.Normal = n;
    v.Color = c;
    return v;
  }
  // A triangle around the picture's centre, counter-clockwise unless flipped.
  static RasterTriangle Tri(double z, std::array<double, 4> c, bool clockwise = false,
                            std::array<double, 3> n = {0, 0, 1}) {
    // With y pointing up these corners run counter-clockwise. Pixel (32, 24) has its centre at
    // about (0.016, -0.021), inside the triangle; pixel (1, 1) lies outside and shows the
    // background.
    RasterTriangle t{V(-0.5, -0.5, z, c, n), V(0.5, -0.5, z, c, n), V(0, 0.5, z, c, n)};
    // Swapping two corners reverses the winding and leaves the shape where it was.
    if (clockwise) std::swap(t.V2, t.V3);
    return t;
  }
  // Rows come top first, four bytes a pixel: (32, 24) starts at (24 x 64 + 32) x 4 = 6272.
  static Px At(const std::vector<uint8_t>& pix, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kPicW + x) * 4;
    return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
  }
  static std::vector<uint8_t> Draw(RasterDrawing d) {
    auto r = Drawn(d);
    EXPECT_TRUE(r.has_value()) << r.error().Message;
    // After a failed drawing the caller gets a zeroed picture of the expected size, so its reads
    // stay in bounds and its remaining checks still run.
    if (!r) return std::vector<uint8_t>(static_cast<size_t>(d.Width) * d.Height * 4);
    EXPECT_EQ(r->size(), static_cast<size_t>(d.Width) * d.Height * 4);
    return *r;
  }
  // One step of tolerance allows for rounding: half of 255 is 127.5, which may come back as 127 or
  // 128.
  static void ExpectNear(Px got, Px want) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "component " << c;
  }
};

TEST_F(RasterDraw, TheDriverIsMesasSoftwareRasteriser) {
  const auto info = RasterDriverInfo();
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("llvmpipe"), std::string::npos) << *info;
}

TEST_F(RasterDraw, FrontFacesAreLitAndBackFacesCulled) {
  struct Case {
    const char* name;
    RasterTriangle t;
    Px want;
  };
  // With normal (1, 0, 0), n . l is 0 and white drops to 80. With (0, 0, -1) it is -1, held to 0,
  // so green is 80 too; that face is still drawn because culling goes by the winding, not by the
  // normal.
  const Case cases[] = {
      {"facing the light", Tri(0, {1, 0, 0, 1}), {255, 0, 0, 255}},
      {"wound clockwise", Tri(0, {1, 0, 0, 1}, true), {0, 0, 0, 255}},
      {"at right angles to the light", Tri(0, {1, 1, 1, 1}, false, {1, 0, 0}), {80, 80, 80, 255}},
      {"turned away from the light", Tri(0, {0, 1, 0, 1}, false, {0, 0, -1}), {0, 80, 0, 255}},
      // A normal that is not finite lights with the ambient part only.
      {"infinite normal", Tri(0, {1, 0, 0, 1}, false, {0, 0, kInf}), {80, 0, 0, 255}},
      {"not-a-number normal", Tri(0, {1, 0, 0, 1}, false, {kNaN, kNaN, kNaN}), {80, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Scene();
    d.Meshes["FFFFFF"] = std::make_shared<RasterMesh>(RasterMesh{{c.t}, {}});
    const auto pix = Draw(d);
    ExpectNear(At(pix, kPicW / 2, kPicH / 2), c.want);
    ExpectNear(At(pix, 1, 1), {0, 0, 0, 255});
  }
}

TEST(RasterDrawVertex, NormalsThatAreNotFiniteBecomeZero) {
  struct Case {
    std::array<double, 3> normal;
    std::array<float, 3> sent;
  };
  // One component that is not finite clears the whole normal: (1, -inf, 0) is sent as (0, 0, 0).
  const Case cases[] = {
      {{0, 0.5, -1}, {0, 0.5f, -1}},
      {{kNaN, kNaN, kNaN}, {0, 0, 0}},
      {{0, 0, kInf}, {0, 0, 0}},
      {{1, -kInf, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    RasterVertex v;
    v.Position = {1, 2, 3};
    v.Normal = c.normal;
    v.Texture = {0.25, -0.75, -1};
    // Colours are mended one component at a time, unlike normals: only the second becomes 0. The
    // third texture coordinate is not sent, which gives 3 + 3 + 2 + 4 = 12 floats.
    v.Color = {1, kNaN, 0.5, 1};
    std::vector<float> out;
    AppendDrawVertex(out, v);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, c.sent[0], c.sent[1], c.sent[2], 0.25f, -0.75f, 1,
                                       0, 0.5f, 1}));
  }
}

TEST_F(RasterDraw, TheNearerTriangleHidesTheFartherInEitherOrder) {
  const auto near = Tri(-0.5, {1, 0, 0, 1});
  const auto far = Tri(0.5, {0, 0, 1, 1});
  // With the near triangle first, the far one has to be rejected by the depth test; with it last,
  // it has to pass and overwrite.
  for (bool nearFirst : {true, false}) {
    auto d = Scene();
    auto m = std::make_shared<RasterMesh>();
    m->Triangles = nearFirst ? std::vector{near, far} : std::vector{far, near};
    d.Meshes["FFFFFF"] = m;
    ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {255, 0, 0, 255});
  }
  // Across meshes too (keys are drawn in their order).
  auto d = Scene();
  d.Meshes["a"] = std::make_shared<RasterMesh>(RasterMesh{{far}, {}});
  d.Meshes["b"] = std::make_shared<RasterMesh>(RasterMesh{{near}, {}});
  ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {255, 0, 0, 255});
  // Exchanging the contents of the two meshes reverses the drawing order while the keys stay. Draw
  // copies the drawing, but the copy shares these meshes, so the change is seen.
  d.Meshes["a"]->Triangles = {near};
  d.Meshes["b"]->Triangles = {far};
  ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {255, 0, 0, 255});
}

TEST_F(RasterDraw, HalfTransparentFacesBlendOverTheBackground) {
  struct Case {
    std::array<uint8_t, 4> background;
    Px want;
  };
  // Over white, red stays 0.5 x 255 + 0.5 x 255 = 255 while green and blue fall to 128. In the
  // last case the background is blue with alpha 0, so none of its blue may reach the result.
  const Case cases[] = {
      {{0, 0, 0, 255}, {128, 0, 0, 255}},
      {{255, 255, 255, 255}, {255, 128, 128, 255}},
      // Over nothing the bytes are not premultiplied: full red at half cover.
      {{0, 0, 0, 0}, {255, 0, 0, 128}},
      {{0, 0, 255, 0}, {255, 0, 0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.background[2]) << "/" << int(c.background[3]));
    auto d = Scene();
    d.Background = c.background;
    d.Meshes["FFFFFF"] = std::make_shared<RasterMesh>(RasterMesh{{Tri(0, {1, 0, 0, 0.5})}, {}});
    const auto pix = Draw(d);
    ExpectNear(At(pix, kPicW / 2, kPicH / 2), c.want);
    const auto& b = c.background;
    // Where nothing is drawn the background comes back with its colour, even at alpha 0: (0, 0,
    // 255, 0) stays blue.
    ExpectNear(At(pix, 1, 1), {b[0], b[1], b[2], b[3]});
  }
  // Two half-transparent layers over nothing: alpha follows the "over" rule, 1 - 0.5 x 0.5.
  auto d = Scene();
  d.Background = {0, 0, 0, 0};
  // The farther layer comes first in the list. The other way round, the near layer's depth would
  // reject it and only one layer would be blended.
  d.Meshes["FFFFFF"] = std::make_shared<RasterMesh>(
      RasterMesh{{Tri(0.5, {0, 0, 1, 0.5}), Tri(0, {1, 0, 0, 0.5})}, {}});
  const Px two = At(Draw(d), kPicW / 2, kPicH / 2);
  EXPECT_NEAR(two[3], 191, 1);
  // 255 x 0.5 / 0.75 is 170 and 255 x 0.25 / 0.75 is 85. The tolerance is 2 because dividing by
  // the alpha enlarges rounding errors.
  EXPECT_NEAR(two[0], 170, 2);  // (0.5 red + 0.25 blue) / 0.75
  EXPECT_NEAR(two[2], 85, 2);
}

TEST_F(RasterDraw, TexturedQuadsShowEachTexelInItsQuarterAndWrap) {
  auto img = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 2, 2));
  const accelimage::Color red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
      white{255, 255, 255, 255};
  img->Set(0, 0, red);
  img->Set(1, 0, green);
  img->Set(0, 1, blue);
  img->Set(1, 1, white);
  // Whole-number shifts must land on the same texels; -3 covers wrapping from below zero.
  for (double shift : {0.0, 1.0, -3.0}) {
    SCOPED_TRACE(shift);
    // Corners by (u, v) with v counted from the top of the image; stored as (u, -v, -1).
    auto corner = [&](double x, double y, double u, double v) {
      // The vertex colour is black, which no quarter expects, so a quad drawn without its texture
      // fails every check.
      RasterVertex c = V(x, y, 0, {0, 0, 0, 1});
      c.Texture = {u + shift, -(v + shift), -1};
      return c;
    };
    const auto tl = corner(-1, 1, 0, 0), tr = corner(1, 1, 1, 0), bl = corner(-1, -1, 0, 1),
               br = corner(1, -1, 1, 1);
    auto d = Scene();
    d.Meshes["FFFFFF:tex1"] =
        std::make_shared<RasterMesh>(RasterMesh{{{bl, br, tr}, {bl, tr, tl}}, {}});
    d.Textures["FFFFFF:tex1"] = NewRasterImageTexture(2, 2, img);
    const auto pix = Draw(d);
    // Column 16 samples u = 16.5 / 64, about 0.26, in the left texel; column 48 samples about
    // 0.76, in the right one.
    ExpectNear(At(pix, kPicW / 4, kPicH / 4), {255, 0, 0, 255});
    ExpectNear(At(pix, 3 * kPicW / 4, kPicH / 4), {0, 255, 0, 255});
    ExpectNear(At(pix, kPicW / 4, 3 * kPicH / 4), {0, 0, 255, 255});
    ExpectNear(At(pix, 3 * kPicW / 4, 3 * kPicH / 4), {255, 255, 255, 255});
  }
  // A coordinate of 1.25 reads like 0.25; without the texture under its key the vertex colour
  // shows.
  auto d = Scene();
  RasterTriangle t = Tri(0, {0, 0, 1, 1});
  // u = 1.75 wraps to 0.75, column 1; the stored -1.25 means v = 1.25, which wraps to 0.25, row 0.
  // That texel is green, and equal coordinates at all corners give the whole face that one texel.
  for (RasterVertex* v : {&t.V1, &t.V2, &t.V3}) v->Texture = {1.75, -1.25, -1};
  d.Meshes["k"] = std::make_shared<RasterMesh>(RasterMesh{{t}, {}});
  d.Textures["k"] = NewRasterImageTexture(2, 2, img);
  ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {0, 255, 0, 255});
  d.Textures.clear();
  ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {0, 0, 255, 255});
  // An image smaller than its size claims is not read.
  auto broken = std::make_shared<accelimage::RGBAImage>(*img);
  // Four bytes are left where 2 x 2 x 4 = 16 are needed, so the drawing has to fall back to the
  // blue vertex colour.
  broken->Pix.resize(4);
  d.Textures["k"] = NewRasterImageTexture(2, 2, broken);
  ExpectNear(At(Draw(d), kPicW / 2, kPicH / 2), {0, 0, 255, 255});
}

TEST_F(RasterDraw, LinesCoverTheirWidth) {
  auto d = Scene();
  d.LineWidth = 3;
  // The centre of pixel column 10, at 10.5 of 64, is -0.671875 in clip coordinates. A line three
  // pixels wide around it covers columns 9 to 11.
  const double x = (10.5 / kPicW) * 2 - 1;
  d.Meshes["FFFFFF"] = std::make_shared<RasterMesh>(
      RasterMesh{{}, {{V(x, -0.9, 0, {1, 1, 0, 1}), V(x, 0.9, 0, {1, 1, 0, 1})}}});
  const auto pix = Draw(d);
  for (int col = 7; col <= 13; ++col) {
    const bool covered = col >= 9 && col <= 11;
    SCOPED_TRACE(col);
    ExpectNear(At(pix, col, kPicH / 2), covered ? Px{255, 255, 0, 255} : Px{0, 0, 0, 255});
  }
}

TEST_F(RasterDraw, RefusesSizesOutOfRange) {
  const int64_t keep = settings::MaxCapturePixels.load();
  struct Case {
    int w, h;
    int64_t limit;
  };
  // The last case asks for 64 x 48 = 3072 pixels under a limit of 3071, so one pixel too many is
  // already refused.
  const Case cases[] = {
      {0, 48, keep}, {64, -1, keep}, {100000, 1, keep}, {1, 100000, keep}, {64, 48, 64 * 48 - 1}};
  for (const auto& c : cases) {
    settings::MaxCapturePixels = c.limit;
    auto d = Scene();
    d.Width = c.w;
    d.Height = c.h;
    auto r = Drawn(d);
    ASSERT_FALSE(r.has_value()) << c.w << " x " << c.h;
    EXPECT_EQ(r.error().Message, "picture size out of range");
  }
  // The setting is shared by the whole process. Drawing the same size again shows that the limit
  // alone refused it, and that refusals leave drawing usable.
  settings::MaxCapturePixels = keep;
  EXPECT_TRUE(Drawn(Scene()).has_value());
}

TEST_F(RasterDraw, AnyThreadMayDrawAndTheWindowsGLIsNotUsed) {
  RecordingGL recorder;
  ScopedGL scoped(&recorder);
  auto d = Scene();
  d.Meshes["FFFFFF"] = std::make_shared<RasterMesh>(RasterMesh{{Tri(0, {1, 0, 0, 1})}, {}});
  std::vector<uint8_t> fromThread;
  // The join ends the thread before its picture is read. The second drawing then needs the one
  // context on this thread, so the first must have let go of it.
  std::jthread([&] { fromThread = Draw(d); }).join();
  EXPECT_EQ(fromThread, Draw(d));
  ExpectNear(At(fromThread, kPicW / 2, kPicH / 2), {255, 0, 0, 255});
  // An upload, state change or draw that reached the recorder would have left a line here.
  EXPECT_TRUE(recorder.calls.empty());
  // Another size after this one: the frame buffer follows.
  d.Width = 16;
  d.Height = 8;
  // Only the size is checked, as At would step by the wrong row length in a picture 16 wide.
  auto small = Drawn(d);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), 16u * 8 * 4);
}

}  // namespace
}  // namespace gq::vantor
