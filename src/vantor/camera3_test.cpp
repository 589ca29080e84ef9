/*
 * Checks PerspCamera against a recording GL and the words of its control block. Each test builds a
 * Cam, sets state by writing OCD_ words, queuing dolly steps or sending commands, and then reads
 * back the block, the queues or the recorded calls. The recording grows until it is cleared, so a
 * test that counts calls per frame clears it before each ApplyWindow.
 */
#include "vantor/camera3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/settings/scene.h"
#include "vantor/light.h"
#include "vantor/recording_gl_test_util.h"

#include <nlohmann/json.hpp>

namespace gq::vantor {
namespace {

using ::testing::ElementsAre;

// Serves both as the key of the camera's entry in CameraInitDefaults and as the start of its
// block, which the JSON test finds again in GStart.
constexpr int64_t kBase = 0x7000;

// The eye sits 10 in front of a target at the origin; later expectations such as {1, 2, 13} and
// {0, 0, 10} depend on it.
settings::CameraDefaults Config(double aspect) {
  settings::CameraDefaults c;
  c.FOV = 60;
  c.Near = 1;
  c.Far = 1000;
  c.Aspect = aspect;
  c.Eye = {0, 0, 10};
  c.Target = {0, 0, 0};
  c.Zoom = 1;
  return c;
}

// Members are built in declaration order, so the recorder and its scope exist before the camera is
// made and are destroyed after it.
struct Cam {
  explicit Cam(double aspect = kReferenceAspect)
      : cam(NewPerspCameraWithConfig(nullptr, 0, kBase, Config(aspect))) {
    // A fixed draw makes the shake offset a number that can be compared exactly.
    cam->Random = [] { return 0.5; };
  }
  ~Cam() {
    // Creating the camera stores its defaults under kBase in settings shared by the whole process;
    // erasing them keeps one test's configuration from reaching the next.
    settings::CameraInitDefaults.Update([](auto& m) { m.erase(kBase); });
  }
  memory::MemoryControlBlock& B() { return cam->Orbit().MCB(); }
  RecordingGL gl;
  ScopedGL scoped{&gl};
  std::shared_ptr<PerspCamera> cam;
};

TEST(PerspCamera, CreationStoresItsDefaults) {
  Cam c(4.0 / 3);
  EXPECT_TRUE(settings::CameraInitDefaults.Read([](const auto& m) { return m.contains(kBase); }));
  EXPECT_DOUBLE_EQ(ReadFloat(c.B(), OCD_ASPECT), 4.0 / 3);
  EXPECT_DOUBLE_EQ(c.cam->Orbit().GetZoom(), 1);
  EXPECT_NEAR(c.cam->ViewPort.X0, 0.125, 1e-9);
}

TEST(PerspCamera, Letterbox) {
  EXPECT_EQ(CalcReferenceViewport(kReferenceAspect, kReferenceAspect), (PRect{0, 0, 1, 1}));
  const PRect narrow = CalcReferenceViewport(kReferenceAspect, 4.0 / 3);
  // At height 900, 4:3 is 1200 wide. The tight tolerance tells a reference width of 1600.0000002
  // from a plain 1600, which would differ by about 5e-11.
  EXPECT_NEAR(narrow.X0, 0.5 * (1600.0000002 - 1200) / 1600.0000002, 1e-15);
  EXPECT_NEAR(narrow.X1, 0.875, 1e-9);
  EXPECT_LT(CalcReferenceViewport(kReferenceAspect, 2.5).X0, 0);  // wider: beyond the sides

  Cam c(4.0 / 3);
  // The 4:3 camera keeps 0.125 to 0.875 of the window's width: 1920 × 0.125 = 240 and 1920 × 0.875
  // = 1680. The height is untouched.
  c.cam->ApplyWindow({0, 0, 1920, 1080}, {0, 0}, {0, 100, 100, 0}, 16.0 / 9, 60, 1, nullptr);
  EXPECT_NEAR(c.cam->PixelViewPort.X0, 240, 1e-6);
  EXPECT_NEAR(c.cam->PixelViewPort.X1, 1680, 1e-6);
  EXPECT_EQ(c.cam->PixelViewPort.Y1, 1080);
  // The offset counts in sizes of the outer rectangle: 100 × 0.5 and 200 × 0.25 both shift it by
  // 50.
  EXPECT_EQ(ApplyTo({0, 0, 1, 1}, {10, 20, 110, 220}, {0.5, 0.25}), (PRect{60, 70, 160, 270}));
}

TEST(PerspCamera, ShakeLastsItsFrames) {
  Cam c;
  // Five frames follow a count of three, so the last two show that shaking stops and that the
  // unsigned counter rests at 0 instead of wrapping.
  c.B().Write(OCD_SHAKEFRAMES, 3);
  WriteFloat(c.B(), OCD_SHAKEMAX, 10);
  int shaken = 0;
  for (int frame = 0; frame < 5; ++frame) {
    // Without this, calls of earlier frames would be counted again.
    c.gl.Clear();
    c.cam->ApplyWindow({0, 0, 100, 100}, {0, 0}, {0, 2, 2, 0}, 1, 60, 1, nullptr);
    shaken += c.gl.Count("Translatef(");
  }
  EXPECT_EQ(shaken, 3);
  EXPECT_EQ(c.B().Read(OCD_SHAKEFRAMES), 0u);
  // The offset is variance (10 × 0.5) times the clip size (2) and the multiplier (1), both axes.
  c.B().Write(OCD_SHAKEFRAMES, 1);
  c.gl.Clear();
  c.cam->ApplyWindow({0, 0, 100, 100}, {0, 0}, {0, 2, 2, 0}, 1, 60, 1, nullptr);
  EXPECT_EQ(c.gl.Count("Translatef(10,10,0)"), 1);
}

TEST(PerspCamera, ApplySequenceAndLight) {
  Cam c;
  auto light = NewLightSource(Light0, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0});
  WriteFloat(c.B(), OCD_PAN_X, 3);
  c.cam->Apply({0, 2, 2, 0}, 1, 90, {0, 0}, 1, &light);
  std::vector<std::string> kinds;
  // Cutting at the parenthesis leaves the bare call names, so the sequence check ignores
  // arguments.
  for (const auto& call : c.gl.calls) kinds.push_back(call.substr(0, call.find('(')));
  // OpenGL transforms a light's position by the modelview matrix current at the call, so the place
  // of the light calls, after LoadIdentity and before the last MultMatrixf, is part of the result.
  EXPECT_THAT(kinds,
              ElementsAre("MatrixMode", "LoadIdentity", "MultMatrixf", "Translatef", "MultMatrixf",
                          "MatrixMode", "LoadIdentity", "Lightfv", "Lightfv", "Lightfv", "Lightfv",
                          "Lightfv", "Lightf", "Lightf", "Enable", "MultMatrixf"));
  EXPECT_EQ(c.gl.calls[3], "Translatef(3,0,0)");
}

TEST(PerspCamera, DollyQueues) {
  struct Case {
    const char* name;
    double rate;
    Vec3d start, end;
    std::vector<Vec3d> queue;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At rate 1 the way (3, 0, 1) is cut into four equal steps of (0.75, 0, 0.25). Rates that give
  // no usable step still queue the end point, while a move of no length queues nothing.
  const Case cases[] = {
      {"rate 1",
       1,
       {0, 0, 0},
       {3, 0, 1},
       {{0.75, 0, 0.25}, {1.5, 0, 0.5}, {2.25, 0, 0.75}, {3, 0, 1}}},
      {"rate 0 goes to the end at once", 0, {0, 0, 0}, {3, 0, 1}, {{3, 0, 1}}},
      {"no move", 1, {1, 2, 3}, {1, 2, 3}, {}},
      {"a negative rate ends at once", -1, {0, 0, 0}, {3, 0, 0}, {{3, 0, 0}}},
      {"a not-a-number rate ends at once", nan, {0, 0, 0}, {3, 0, 0}, {{3, 0, 0}}},
      {"a step longer than the way", 10, {0, 0, 0}, {3, 0, 1}, {{3, 0, 1}}},
  };
  for (const auto& k : cases) {
    Cam c;
    WriteFloat(c.B(), OCD_DOLLYRATE, k.rate);
    c.cam->CalculateMotion(k.start, k.end);
    // Exact comparison works because quarters have exact binary values.
    EXPECT_EQ(c.cam->DollyPos, k.queue) << k.name;
  }
  // Steps of 0.1 do not add up to exactly 1 in binary; the last step lands on the end.
  Cam r;
  WriteFloat(r.B(), OCD_DOLLYRATE, 0.1);
  r.cam->CalculateTargetMotion({0, 0, 0}, {1, 0, 0});
  ASSERT_EQ(r.cam->DollyTarget.size(), 10u);
  EXPECT_EQ(r.cam->DollyTarget.back(), (Vec3d{1, 0, 0}));
  // A long way at a tiny rate is bounded.
  Cam far;
  WriteFloat(far.B(), OCD_DOLLYRATE, 1e-9);
  // Uncapped, this would be 1e9 / 1e-9 = 1e18 queue entries.
  far.cam->CalculateMotion({0, 0, 0}, {1e9, 0, 0});
  EXPECT_LE(far.cam->DollyPos.size(), static_cast<size_t>(kMaxDollySteps) + 1);
  EXPECT_EQ(far.cam->DollyPos.back(), (Vec3d{1e9, 0, 0}));
}

TEST(PerspCamera, MoveQueuesAndApplyTakesOnePerFrame) {
  Cam c;
  c.cam->Orbit().SetPivotLock(true);
  // Rate 0 puts the whole move into one entry, so a single Apply empties the queue.
  WriteFloat(c.B(), OCD_DOLLYRATE, 0);
  c.cam->Move(1, 2, 3);
  // The eye starts at z 10, and 10 + 3 gives 13.
  EXPECT_EQ(c.cam->DollyPos, (std::vector<Vec3d>{{1, 2, 13}}));
  EXPECT_TRUE(c.cam->DollyTarget.empty());  // locked view: the target stays
  c.cam->Apply({0, 1, 1, 0}, 1, 60, {0, 0}, 1, nullptr);
  EXPECT_TRUE(c.cam->DollyPos.empty());
  EXPECT_EQ(memUnpackVector3(c.B(), OCD_POSITION), (Vec3d{1, 2, 13}));
  c.cam->Orbit().SetPivotLock(false);
  c.cam->Move(1, 0, 0);
  EXPECT_EQ(c.cam->DollyTarget.size(), 1u);
}

TEST(PerspCamera, Commands) {
  Cam c;
  // Command words are 64-bit integers; these commands take a fraction as the bit pattern of a
  // double.
  auto f = [](double v) { return std::bit_cast<uint64_t>(v); };
  c.cam->Command({});
  c.cam->Command({15});  // too short: nothing
  EXPECT_DOUBLE_EQ(c.cam->Orbit().GetZoom(), 1);
  c.cam->Command({15, f(2.5)});
  EXPECT_DOUBLE_EQ(c.cam->Orbit().GetZoom(), 2.5);
  c.cam->Command({16, f(0.5)});
  EXPECT_DOUBLE_EQ(ReadFloat(c.B(), OCD_DOLLYRATE), 0.5);
  // Both arguments are plain integers here: the 7 is converted to a floating value before it is
  // stored.
  c.cam->Command({20, 4, 7});
  EXPECT_EQ(c.B().Read(OCD_SHAKEFRAMES), 4u);
  EXPECT_DOUBLE_EQ(ReadFloat(c.B(), OCD_SHAKEMAX), 7);
  c.cam->Command({12});
  EXPECT_EQ(c.B().Read(OCD_LOCKVIEW), 1u);
  c.cam->Command({99, 1, 2});  // unknown: nothing
  // Command 17 carries JSON one character per word; a count beyond the list is refused.
  const std::string json = R"({"ZoomViewport":true})";
  std::vector<uint64_t> words = {17, json.size()};
  for (char ch : json) words.push_back(static_cast<uint8_t>(ch));
  std::vector<uint64_t> bad = words;
  bad[1] = json.size() + 1;
  c.cam->Command(bad);
  EXPECT_FALSE(c.cam->ZoomViewport);
  // The largest count checks for wrap-around: added to the two leading words it would overflow to
  // 1 and look short enough.
  bad[1] = static_cast<uint64_t>(-1);
  c.cam->Command(bad);
  EXPECT_FALSE(c.cam->ZoomViewport);
  c.cam->Command(words);
  EXPECT_TRUE(c.cam->ZoomViewport);
  EXPECT_FALSE(c.cam->Command({18}).empty());
  c.cam->DollyPos = {{1, 1, 1}};
  // Command 11 drops queued steps and goes back to the configuration stored under kBase. The
  // aspect there is the reference one, hence the full viewport.
  c.cam->Command({11});
  EXPECT_TRUE(c.cam->DollyPos.empty());
  EXPECT_EQ(c.cam->ViewPort, (PRect{0, 0, 1, 1}));
  EXPECT_EQ(memUnpackVector3(c.B(), OCD_POSITION), (Vec3d{0, 0, 10}));  // the stored defaults
}

TEST(PerspCamera, JsonRoundTrip) {
  Cam a;
  a.cam->DollyPos = {{1, 2, 3}};
  a.cam->ZoomViewport = true;
  WriteFloat(a.B(), OCD_ZOOM, 4);
  const std::string text = a.cam->ToJSON();
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["MCB"]["Size"], 80);
  EXPECT_EQ(j["MCB"]["GStart"][0], kBase);
  EXPECT_EQ(j["MCB"]["Data"][0].size(), 80u);
  EXPECT_FALSE(j.contains("DT"));

  // A different aspect gives this camera another viewport than the source has, so the later check
  // shows that loading leaves the viewport alone.
  Cam b(4.0 / 3);
  const PRect before = b.cam->ViewPort;
  b.cam->FromJSON(text);
  EXPECT_DOUBLE_EQ(b.cam->Orbit().GetZoom(), 4);
  EXPECT_EQ(b.cam->DollyPos, a.cam->DollyPos);
  EXPECT_TRUE(b.cam->ZoomViewport);
  EXPECT_EQ(b.cam->ViewPort, before);
  b.cam->FromJSON("{not json");  // ignored
  EXPECT_DOUBLE_EQ(b.cam->Orbit().GetZoom(), 4);

  // JSON has no not-a-number, and ToJSON answers with an empty string instead of partial text.
  a.cam->DollyTarget = {{std::nan(""), 0, 0}};
  EXPECT_EQ(a.cam->ToJSON(), "");
}

TEST(PerspCamera, ScreenAndWorldPositions) {
  Cam c;
  const std::array<double, 4> vp{0, 0, 800, 450};
  // The camera looks at the origin, so that point lands in the middle of the 800 by 450 viewport.
  const Vec3d screen = c.cam->WorldPosToScreenPos({0, 0, 0}, 16.0 / 9, 60, vp);
  EXPECT_NEAR(screen[0], 400, 1e-6);
  EXPECT_NEAR(screen[1], 225, 1e-6);
  // The screen position carries its depth as third component, which is what lets the way back
  // recover z 0.
  auto back = c.cam->ScreenPosToWorldPos(screen, 16.0 / 9, 60, vp);
  ASSERT_TRUE(back);
  EXPECT_NEAR((*back)[2], 0, 1e-6);
  // Sixteen zeros make the view matrix singular, so its product with any projection has no
  // inverse.
  for (int i = 0; i < 16; ++i) WriteFloat(c.B(), OCD_MATRIX + i, 0);
  auto none = c.cam->ScreenPosToWorldPos(screen, 16.0 / 9, 60, vp);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message,
            "Could not find matrix inverse (projection times modelview is probably non-singular)");
}

}  // namespace
}  // namespace gq::vantor
