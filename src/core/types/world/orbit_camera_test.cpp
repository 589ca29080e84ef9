/*
 * Checks the orbit camera through its public calls, comparing positions, axes and matrices with
 * values worked out by hand. Camera state lives in numbered 64-bit words reached through MCB(), so
 * some tests read single words and others compare snapshots of the whole block. The early tests
 * cover storage, angles and the look-at construction, the middle ones moves, turns, resets and the
 * frustum, and the last ones the command layer, which turns a command and a value into one of
 * those moves. Each test builds its own cameras; the saved camera defaults are state outside them,
 * so the test that adds an entry there also removes it.
 */
#include "core/types/world/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings/scene.h"

namespace gq::types {
namespace {

// World units covered by one unit of a sliding move: Advance(1) takes an eye at z = 10 to z =
// 16.095238096.
constexpr double kK = 6.095238096;
// No defaults entry is ever stored under this base.
constexpr int64_t kBase = 0x7a5100;

// Every camera here starts with field of view 60 and aspect 1.5, so tests that expect those
// numbers depend on this helper. The base selects the entry of saved defaults that the reset calls
// look up.
std::shared_ptr<OrbitCameraData> Camera(const Vec3d& eye, const Vec3d& target,
                                        int64_t base = kBase) {
  return NewOrbitCamera(nullptr, 0, base, 60, 1.5, 1, 100, eye, target, {0, 0, 0});
}

// The tolerance is absolute and applies to each component. A not-a-number fails too, because its
// difference from the wanted value never compares as within the tolerance.
void ExpectVec(const Vec3d& got, const Vec3d& want, double tol = 1e-9) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// Copies the block, so the snapshot stays fixed while the camera moves on. Comparing two snapshots
// is exact: a difference in any word counts, with no tolerance for rounding.
std::vector<uint64_t> Words(const OrbitCameraData& c) {
  std::vector<uint64_t> w;
  for (int i = 0; i < kOrbitCameraWords; ++i) w.push_back(c.MCB().Read(i));
  return w;
}

// Eye minus target is (-1, -2, 7), hence the distance sqrt(54), about 7.348. Zoom starts at 0, not
// 1, which is why tests that need a working zoom set it first.
TEST(OrbitCamera, FreshCameraWords) {
  auto c = Camera({0, 0, 10}, {1, 2, 3});
  EXPECT_EQ(c->GetZoom(), 0);
  EXPECT_EQ(c->GetShakeFrames(), 0);
  EXPECT_EQ(c->GetPanX(), 0);
  EXPECT_EQ(c->GetPanY(), 0);
  EXPECT_EQ(c->GetQuaternion(), (Quat4d{1, 0, 0, 0}));
  EXPECT_EQ(c->GetCamHome(), c->GetTarget());
  EXPECT_DOUBLE_EQ(c->GetDistance(), std::sqrt(1.0 + 4 + 49));
  EXPECT_EQ(c->GetFOV(), 60);
  EXPECT_EQ(c->GetAspect(), 1.5);
  EXPECT_FALSE(c->GetLockView());
  // Beyond the block: reads give 0, writes are dropped.
  c->MCB().Write(80, 123);
  EXPECT_EQ(c->MCB().Read(80), 0u);
  EXPECT_EQ(c->MCB().Read(200), 0u);
}

TEST(OrbitCamera, WordConversionRoundTrips) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  Mat4d m{};
  // Gives sixteen different values from -3 to 4.5, so a swapped or transposed element would show.
  // All are multiples of one half, which a double holds exactly, so the comparison can be exact.
  for (size_t i = 0; i < 16; ++i) m[i] = 0.5 * static_cast<double>(i) - 3;
  memPackMatrix4(c->MCB(), OCD_MATRIX, m);
  EXPECT_EQ(c->GetMatrix(), m);
  // Reads one element by its own word, which fixes the layout: element i sits at OCD_MATRIX + i.
  // Here m[13] is 3.5.
  EXPECT_EQ(ReadFloat(c->MCB(), OCD_MATRIX + 13), m[13]);
  memPackQuat(c->MCB(), OCD_QUAT, {0.5, -1, 2, 3});
  EXPECT_EQ(c->GetQuaternion(), (Quat4d{0.5, -1, 2, 3}));
  // Default target and default angle are separate words.
  c->SetDefaultTarget({7, 8, 9});
  EXPECT_EQ(c->GetDefaultAngle(), (Vec3d{0, 0, 0}));
  c->SetDefaultAngle({1, 2, 3});
  EXPECT_EQ(c->GetDefaultTarget(), (Vec3d{7, 8, 9}));
  // Both setters are expected to act on the one OCD_LOCKVIEW word, so the later false wins.
  c->SetLockView(true);
  c->SetPivotLock(false);
  EXPECT_EQ(c->MCB().Read(OCD_LOCKVIEW), 0u);
}

// The range is half open: 360 becomes 0, never 360. Negative angles wrap upwards, so -30 gives
// 330, and several turns are removed together, so 725 gives 5.
TEST(OrbitCamera, AnglesAreBroughtIntoOneTurn) {
  struct Case {
    double in, want;
  };
  const Case cases[] = {{-30, 330}, {360, 0}, {725, 5}, {0, 0}, {-720, 0}, {359.5, 359.5}};
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  for (const auto& k : cases) {
    c->SetPitchYawRoll(k.in, k.in, k.in);
    ExpectVec(c->GetPitchYawRoll(), {k.want, k.want, k.want});
  }
  // A huge angle ends at once rather than stepping 360 at a time.
  c->SetPitchYawRoll(1e300, -1e300, 1e18);
  // Only the range is checked. At 1e18 neighbouring doubles are already 128 apart, so no
  // particular remainder would mean much. A not-a-number would fail both comparisons.
  for (double a : c->GetPitchYawRoll()) {
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
  }
}

// The forward axis runs from the target to the eye, opposite to the direction of sight. Left is
// the up hint crossed with forward: for the first case y cross z gives +x. With the eye straight
// above, the world up is parallel to forward and that product would be zero, so the hint -z is
// used and -z cross y gives +x again.
TEST(OrbitCamera, LookAtBuildsAxesAndMatrix) {
  struct Case {
    Vec3d eye, target, f, l, u;
  };
  const Case cases[] = {
      {{0, 0, 10}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      // Straight along y the world up cannot serve: the hint is -z above, +z below.
      {{0, 10, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -10, 0}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& k : cases) {
    auto c = Camera(k.eye, k.target);
    ExpectVec(c->GetForwardAxis(), k.f);
    ExpectVec(c->GetLeftAxis(), k.l);
    ExpectVec(c->GetUpAxis(), k.u);
    const Mat4d m = c->GetMatrix();
    for (double v : m) EXPECT_TRUE(std::isfinite(v));
    // The rows are the axes; the eye goes to the origin.
    EXPECT_DOUBLE_EQ(m[0], k.l[0]);
    // Elements 0, 1 and 2 hold the x components of left, up and forward, so each axis is spread
    // over the array with a step of four. Element 14 is minus the dot product of forward and eye,
    // which is -10 in all three cases.
    EXPECT_DOUBLE_EQ(m[1], k.u[0]);
    EXPECT_DOUBLE_EQ(m[2], k.f[0]);
    EXPECT_NEAR(m[14], -10, 1e-12);
    EXPECT_EQ(m[15], 1);
  }
}

// With no direction between eye and target there is nothing to normalise. The matrix keeps an
// identity rotation and moves the eye to the origin, while the stored axes stay zero.
TEST(OrbitCamera, EyeOnTargetLeavesTranslationAndZeroAxes) {
  auto c = Camera({1, 2, 3}, {1, 2, 3});
  EXPECT_EQ(c->GetDistance(), 0);
  Mat4d want{};
  want[0] = want[5] = want[10] = want[15] = 1;
  want[12] = -1, want[13] = -2, want[14] = -3;
  EXPECT_EQ(c->GetMatrix(), want);
  EXPECT_EQ(c->GetForwardAxis(), (Vec3d{0, 0, 0}));
  EXPECT_EQ(c->GetLeftAxis(), (Vec3d{0, 0, 0}));
  // Turning zero axes keeps them zero rather than making not-a-numbers.
  c->RelYaw(30);
  for (double v : c->GetMatrix()) EXPECT_FALSE(std::isnan(v));
}

// Advance carries eye and target together, and a positive value goes along forward, away from what
// is looked at. AdvanceLock moves the eye alone and its positive value goes towards the target: 10
// - 6.095238096 leaves a distance of 3.904761904.
TEST(OrbitCamera, SlidingAndLockedMoves) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->Advance(1);
  ExpectVec(c->GetPosition(), {0, 0, 10 + kK});
  ExpectVec(c->GetTarget(), {0, 0, kK});

  c = Camera({0, 0, 10}, {0, 0, 0});
  c->AdvanceLock(1);
  ExpectVec(c->GetPosition(), {0, 0, 10 - kK});
  ExpectVec(c->GetTarget(), {0, 0, 0});
  EXPECT_NEAR(c->GetDistance(), 10 - kK, 1e-9);

  c = Camera({0, 0, 10}, {0, 0, 0});
  // The first value moves against the left axis, so +1 lowers x by one step; the other two follow
  // up and forward.
  c->Move(1, 2, 3);
  ExpectVec(c->GetPosition(), {-kK, 2 * kK, 10 + 3 * kK});
  ExpectVec(c->GetTarget(), {-kK, 2 * kK, 3 * kK});
  // Element 12 is minus the dot product of left and eye. An eye at x = -kK therefore gives +kK,
  // which shows that the move also rebuilt the matrix.
  EXPECT_NEAR(c->GetMatrix()[12], kK, 1e-9);
}

TEST(OrbitCamera, PanChangesOnlyItsWords) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  auto before = Words(*c);
  c->Pan(1, 2, 3);
  auto after = Words(*c);
  EXPECT_EQ(c->GetPanX(), 1);
  EXPECT_EQ(c->GetPanY(), 2);
  // The two pan words are made equal on purpose, so the comparison below covers all the other
  // words. The third pan value, 3, must leave no trace in any of them.
  before[OCD_PAN_X] = after[OCD_PAN_X];
  before[OCD_PAN_Y] = after[OCD_PAN_Y];
  EXPECT_EQ(before, after);
}

// The orbit radius follows the quietly set position: the eye lands 20 from the target, not at the
// 10 it was built with. With no rotation it sits at target minus forward times the radius, on the
// far side from where it started.
TEST(OrbitCamera, OrbitWithoutRotationPutsEyeOppositeForward) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->SetPositionQuiet({0, 0, 20});
  const auto angles = c->GetAngle();
  const Vec3d eye = c->CalculateOrbit(0, 0, 0);
  ExpectVec(eye, {0, 0, -20});
  ExpectVec(c->GetPosition(), eye);
  EXPECT_EQ(c->GetAngle(), angles);
}

// The stored angles are kept in one turn, so yaw 0 - 90 reads 270. The later roll adds only to its
// own angle and leaves the yaw alone.
TEST(OrbitCamera, RelativeTurnsRotateAxesAndKeepAngles) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->RelYaw(-90);
  ExpectVec(c->GetPitchYawRoll(), {0, 270, 0});
  // The forward axis turned about y by -90 degrees: +z becomes -x.
  ExpectVec(c->GetForwardAxis(), {-1, 0, 0});
  ExpectVec(c->GetUpAxis(), {0, 1, 0});
  // The eye is repositioned at the distance along the matrix's third row.
  EXPECT_NEAR(c->GetDistance(), 10, 1e-12);
  c->RelRoll(30);
  ExpectVec(c->GetPitchYawRoll(), {0, 270, 30});
}

TEST(OrbitCamera, SetRotationFromAngles) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->SetRotation({0, 0, 0});
  ExpectVec(c->GetLeftAxis(), {1, 0, 0});
  ExpectVec(c->GetUpAxis(), {0, 1, 0});
  ExpectVec(c->GetForwardAxis(), {0, 0, 1});
  ExpectVec(c->GetPosition(), {0, 0, 10});
  // A roll of 90 turns left from +x to +y and up from +y to -x, which fixes the sign as
  // anticlockwise about +z.
  c->SetRotation({0, 0, 90});
  ExpectVec(c->GetAngle(), {0, 0, 90});
  ExpectVec(c->GetLeftAxis(), {0, 1, 0});
  ExpectVec(c->GetUpAxis(), {-1, 0, 0});
}

TEST(OrbitCamera, SetTargetKeepsTheDistance) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  // The eye is shifted by the same (5, 0, 0) as the target, so the offset of 10 along z survives.
  c->SetLookAtV({5, 0, 0});
  ExpectVec(c->GetTarget(), {5, 0, 0});
  ExpectVec(c->GetPosition(), {5, 0, 10});
  // The first target so set becomes the default; later ones do not.
  c->SetLookAtV({6, 0, 0});
  EXPECT_EQ(c->GetDefaultTarget(), (Vec3d{5, 0, 0}));
  // The position follows the same rule as the target: the first value set is kept as the default.
  c->SetPosV({1, 1, 1});
  c->SetPosV({2, 2, 2});
  EXPECT_EQ(c->GetDefaultPos(), (Vec3d{1, 1, 1}));
}

TEST(OrbitCamera, ResetAllWithoutDefaultsUsesTheFallbackView) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  // Zoom and pan are moved off their starting values first, so the reset has something to undo.
  // The fallback eye and target differ only in z, by 854, which gives both the distance and matrix
  // element 14. The aspect is not reset.
  c->SetZoom(3);
  c->Pan(4, 5, 0);
  c->ResetALL();
  EXPECT_EQ(c->GetNear(), 12750);
  EXPECT_EQ(c->GetFar(), 15000);
  EXPECT_EQ(c->GetFOV(), 60);
  EXPECT_EQ(c->GetZoom(), 1);
  EXPECT_TRUE(c->GetLockView());
  EXPECT_EQ(c->GetAspect(), 1.5);
  EXPECT_EQ(c->GetPanX(), 0);
  ExpectVec(c->GetPosition(), {853.33333344, 480, 854});
  ExpectVec(c->GetTarget(), {853.33333344, 480, 0});
  EXPECT_DOUBLE_EQ(c->GetDistance(), 854);
  EXPECT_NEAR(c->GetMatrix()[14], -854, 1e-9);
}

TEST(OrbitCamera, ResetsReadTheSavedDefaults) {
  // A base of its own keeps this entry away from tests that rely on kBase having no defaults.
  constexpr int64_t base = 0x7a5200;
  settings::CameraDefaults d;
  d.Eye = {1, 2, 3};
  d.Target = {4, 5, 6};
  d.Angle = {7, 8, 9};
  d.Zoom = 2;
  d.Near = 5;
  d.Far = 50;
  d.FOV = 45;
  d.PivotLock = false;
  settings::CameraInitDefaults.Update([&](auto& m) { m[base] = d; });
  auto c = Camera({0, 0, 10}, {0, 0, 0}, base);
  // The single resets are checked one by one before ResetALL, which would otherwise hide one that
  // does nothing.
  c->ResetPosition();
  c->ResetLookAt();
  c->ResetOrientation();
  c->ResetZoom();
  EXPECT_EQ(c->GetPosition(), d.Eye);
  EXPECT_EQ(c->GetTarget(), d.Target);
  EXPECT_EQ(c->GetAngle(), d.Angle);
  EXPECT_EQ(c->GetZoom(), 2);
  c->ResetALL();
  EXPECT_EQ(c->GetNear(), 5);
  // The saved PivotLock of false replaces the locked view that the fallback would give.
  EXPECT_FALSE(c->GetLockView());
  // The table outlives the test. The checks above are EXPECT, which go on after a failure, so this
  // line is still reached; an ASSERT would return before it.
  settings::CameraInitDefaults.Update([&](auto& m) { m.erase(base); });
}

// The eye is at z = 10 and looks towards -z, so z = -50 is 60 units ahead and z = 50 is 40 units
// behind. The point at x = 500 has the same depth of 60 and fails only by its sideways offset.
TEST(OrbitCamera, InFrustumNeedsThePointInFront) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->SetZoom(1);
  EXPECT_TRUE(c->InFrustum({0, 0, -50}));
  EXPECT_FALSE(c->InFrustum({0, 0, 50}));     // behind the eye
  EXPECT_FALSE(c->InFrustum({500, 0, -50}));  // beside the frustum
  c->SetZoom(0.01);
  EXPECT_TRUE(c->InFrustum({500, 0, -50}));  // zoomed out far enough
}

// The view is built from exactly the axes given, so roll and pitch show in the matrix.
TEST(OrbitCamera, ReconfigureTakesTheGivenAxes) {
  struct Case {
    const char* name;
    Vec3d eye, target, up, left, fwd;
  };
  const double s = std::sin(0.5), co = std::cos(0.5);
  // The rolled case has the same eye and target as home, so its roll can come only from the axes
  // passed in. In the pitched case the forward y is sin 0.5, about 0.479, while the line from
  // target to eye would give about 0.446, so a view rebuilt from the two points would fail.
  const Case cases[] = {
      {"home", {0, 0, 200.8}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"rolled", {0, 0, 200.8}, {0, 0, 0}, {-s, co, 0}, {co, s, 0}, {0, 0, 1}},
      {"pitched", {0, 0, 200.8}, {0, -100, 0}, {0, co, -s}, {1, 0, 0}, {0, s, co}},
      {"along y", {0, 100, 0}, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = Camera({0, 0, 10}, {0, 0, 0});
    c->Reconfigure(k.eye, k.target, k.up, k.left, k.fwd, true, 1.25, 45, 12, 30000);
    const Mat4d m = c->GetMatrix();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[4 * i], k.left[i], 1e-12);
      EXPECT_NEAR(m[4 * i + 1], k.up[i], 1e-12);
      EXPECT_NEAR(m[4 * i + 2], k.fwd[i], 1e-12);
    }
    // The eye maps to the origin of the view.
    for (int r = 0; r < 3; ++r) {
      // Row r of the view applied to the eye: the translation plus the dot product of axis and eye
      // must cancel.
      double v = m[static_cast<size_t>(12 + r)];
      for (size_t i = 0; i < 3; ++i) v += m[4 * i + static_cast<size_t>(r)] * k.eye[i];
      EXPECT_NEAR(v, 0, 1e-9);
    }
    EXPECT_EQ(c->GetZoom(), 1.25);
    EXPECT_EQ(c->GetFOV(), 45);
    EXPECT_EQ(c->GetFar(), 30000);
    EXPECT_EQ(c->GetPosition(), k.eye);
    double dist = 0;
    for (size_t i = 0; i < 3; ++i) dist += (k.eye[i] - k.target[i]) * (k.eye[i] - k.target[i]);
    // The distance comes from eye and target, not from the axes: the pitched case gives about
    // 224.3.
    EXPECT_DOUBLE_EQ(c->GetDistance(), std::sqrt(dist));
    EXPECT_FALSE(c->GetLockView());  // the pivot lock is not stored
  }
}

TEST(OrbitCamera, WaitCommandEndsAtItsLimit) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  // With no command pending the answer is true even at a limit of zero. Command 5 is then never
  // cleared by anyone, so the second wait runs out and gives false.
  EXPECT_TRUE(c->WaitCommand(std::chrono::milliseconds(0)));
  c->SetCameraCmd(5);
  EXPECT_FALSE(c->WaitCommand(std::chrono::milliseconds(20)));
}

TEST(OrbitCamera, WaitCommandEndsOnStop) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  c->SetCameraCmd(5);
  std::stop_source stop;
  // The stop is requested before the wait begins, so a stop already made must count as well as one
  // that arrives during it.
  stop.request_stop();
  EXPECT_FALSE(c->WaitCommand(stop.get_token(), std::chrono::seconds(30)));
}

TEST(TurtleCameraCommand, ReversePairsTheCommands) {
  struct Case {
    // A plain int lets the table hold 21 and -1, which name no command and must reverse to
    // CAM_NONE.
    int cmd;
    TurtleCameraCommand want;
  };
  for (const Case& k : std::vector<Case>{{CAM_NONE, CAM_NONE},
                                         {CAM_SLIDE_LEFT, CAM_SLIDE_RIGHT},
                                         {CAM_SLIDE_RIGHT, CAM_SLIDE_LEFT},
                                         {CAM_TILT_DOWN, CAM_TILT_UP},
                                         {CAM_ZOOM_IN, CAM_ZOOM_OUT},
                                         {CAM_PULL_IN, CAM_PULL_OUT},
                                         {CAM_PULL_OUT, CAM_PULL_IN},
                                         {21, CAM_NONE},
                                         {-1, CAM_NONE}}) {
    EXPECT_EQ(Reverse(static_cast<TurtleCameraCommand>(k.cmd)), k.want) << k.cmd;
  }
}

// The limits are 0.0001 and 10000: 9999.5 + 1 is cut to 10000, and 0.5 - 1 is raised to 0.0001, so
// the zoom never reaches zero or below.
TEST(TurtleCameraCommand, ZoomIsHeldInsideItsRange) {
  struct Case {
    TurtleCameraCommand cmd;
    double from, v, want;
  };
  for (const Case& k : std::vector<Case>{{CAM_ZOOM_IN, 9999.5, 1, 10000},
                                         {CAM_ZOOM_IN, 2, 1, 3},
                                         {CAM_ZOOM_OUT, 0.5, 1, 0.0001},
                                         {CAM_ZOOM_OUT, 3, 1, 2}}) {
    auto c = Camera({0, 0, 10}, {0, 0, 0});
    c->SetZoom(k.from);
    c->DoCommandReal(k.cmd, k.v);
    EXPECT_DOUBLE_EQ(c->GetZoom(), k.want) << k.cmd << " from " << k.from;
  }
}

TEST(TurtleCameraCommand, EachCommandPerformsItsMove) {
  using Op = void (*)(OrbitCameraData&);
  struct Case {
    TurtleCameraCommand cmd;
    Op same;  // the move the command stands for, with the value 3
  };
  // Signs differ between families: left is positive for slides and orbits but negative for tilts
  // and rolls. Zooming out from the fresh zoom of 0 ends at the lower limit 0.0001, which still
  // counts as a change.
  const std::vector<Case> cases{
      {CAM_SLIDE_LEFT, [](OrbitCameraData& c) { c.Strafe(3); }},
      {CAM_SLIDE_RIGHT, [](OrbitCameraData& c) { c.Strafe(-3); }},
      {CAM_SLIDE_UP, [](OrbitCameraData& c) { c.Ascend(3); }},
      {CAM_SLIDE_DOWN, [](OrbitCameraData& c) { c.Ascend(-3); }},
      {CAM_SLIDE_BACK, [](OrbitCameraData& c) { c.Advance(3); }},
      {CAM_SLIDE_FORWARD, [](OrbitCameraData& c) { c.Advance(-3); }},
      {CAM_TILT_LEFT, [](OrbitCameraData& c) { c.TiltHoriz(-3); }},
      {CAM_TILT_RIGHT, [](OrbitCameraData& c) { c.TiltHoriz(3); }},
      {CAM_TILT_UP, [](OrbitCameraData& c) { c.TiltVert(-3); }},
      {CAM_TILT_DOWN, [](OrbitCameraData& c) { c.TiltVert(3); }},
      {CAM_ORBIT_UP, [](OrbitCameraData& c) { (void)c.CalculateOrbit(0, 3, 0); }},
      {CAM_ORBIT_DOWN, [](OrbitCameraData& c) { (void)c.CalculateOrbit(0, -3, 0); }},
      {CAM_ORBIT_LEFT, [](OrbitCameraData& c) { (void)c.CalculateOrbit(3, 0, 0); }},
      {CAM_ORBIT_RIGHT, [](OrbitCameraData& c) { (void)c.CalculateOrbit(-3, 0, 0); }},
      {CAM_ZOOM_IN, [](OrbitCameraData& c) { c.SetZoom(c.GetZoom() + 3); }},
      {CAM_ZOOM_OUT, [](OrbitCameraData& c) { c.SetZoom(std::max(0.0001, c.GetZoom() - 3)); }},
      {CAM_ROTATE_LEFT, [](OrbitCameraData& c) { c.RelRoll(-3); }},
      {CAM_ROTATE_RIGHT, [](OrbitCameraData& c) { c.RelRoll(3); }},
      {CAM_PULL_IN, [](OrbitCameraData& c) { c.AdvanceLock(3); }},
      {CAM_PULL_OUT, [](OrbitCameraData& c) { c.AdvanceLock(-3); }},
  };
  for (const Case& k : cases) {
    // Two equal cameras start from the same state; one takes the command, the other the direct
    // move. Comparing every word also catches side effects on state the move should not touch.
    auto done = Camera({1, 2, 10}, {0, 0, 0});
    auto want = Camera({1, 2, 10}, {0, 0, 0});
    const auto before = Words(*done);
    done->DoCommandReal(k.cmd, 3);
    k.same(*want);
    // Guards the next comparison, which would also hold if the command and the move both did
    // nothing.
    EXPECT_NE(Words(*done), before) << "command " << k.cmd << " moved nothing";
    EXPECT_EQ(Words(*done), Words(*want)) << "command " << k.cmd;
  }
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  const auto before = Words(*c);
  c->DoCommandReal(static_cast<TurtleCameraCommand>(21), 3);
  c->DoCommandReal(static_cast<TurtleCameraCommand>(-1), 3);
  c->DoCommandReal(CAM_NONE, 3);
  EXPECT_EQ(Words(*c), before);
}

TEST(TurtleCameraCommand, PostingAndPerforming) {
  auto c = Camera({0, 0, 10}, {0, 0, 0});
  // With false as the last argument the move is performed at once and the command words end at
  // zero. The value 2 raises the eye by 12.190476192 in total, whatever the delta of 0.5.
  c->DoCommandNoBlock(CAM_SLIDE_UP, 2, 0.5, false);
  ExpectVec(c->GetPosition(), {0, 2 * kK, 10}, 1e-6);
  EXPECT_EQ(c->GetCameraCmd(), 0);
  EXPECT_EQ(c->GetCameraCmdValue(), 0);
  EXPECT_EQ(c->GetCameraCmdDelta(), 0);

  const auto moved = c->GetPosition();
  c->DoCommandNoBlock(CAM_ORBIT_LEFT, 7.5, 0.25, true);
  EXPECT_EQ(c->GetCameraCmd(), CAM_ORBIT_LEFT);
  EXPECT_EQ(c->GetCameraCmdValue(), 7.5);
  EXPECT_EQ(c->GetCameraCmdDelta(), 0.25);
  ExpectVec(c->GetPosition(), moved);  // only posted

  // A pending command is overwritten by a post that does not block ...
  c->DoCommandNoBlock(CAM_ZOOM_IN, 1, 2, true);
  EXPECT_EQ(c->GetCameraCmd(), CAM_ZOOM_IN);
  // ... and kept by one that does, when its wait is stopped.
  std::stop_source stop;
  stop.request_stop();
  // The stop ends the wait for the pending zoom command, so the new one is refused and both the
  // old command and its value stay.
  EXPECT_FALSE(c->DoCommand(CAM_TILT_UP, 4, 1, true, stop.get_token()));
  EXPECT_EQ(c->GetCameraCmd(), CAM_ZOOM_IN);
  EXPECT_EQ(c->GetCameraCmdValue(), 1);
  c->SetCameraCmd(CAM_NONE);
  // The token is still stopped, yet the post succeeds: with no command pending there is nothing to
  // wait for.
  EXPECT_TRUE(c->DoCommand(CAM_TILT_UP, 4, 1, true, stop.get_token()));
  EXPECT_EQ(c->GetCameraCmd(), CAM_TILT_UP);
  EXPECT_EQ(c->GetCameraCmdValue(), 4);
}

}  // namespace
}  // namespace gq::types
