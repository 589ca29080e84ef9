/*
 * Keeps an orbiting camera in 64-bit words of a memory map: eye, target, angles, three axes, view
 * matrix and lens values. Methods read those words, work out the new values and write them back,
 * so the words and not C++ members carry the state between calls. A movement command ends in a
 * slide, a turn or a zoom; slides and turns store the eye, target or axes first and then rebuild
 * the view matrix from them. Some setters store a value alone and leave the matrix as it was, so
 * the choice of method and the order of calls matter.
 */
#include "core/types/world/orbit_camera.h"

#include <bit>
#include <cmath>
#include <optional>
#include <thread>

#include "core/memory/word_chunk.h"
#include "core/settings/scene.h"
#include "core/types/glmath/glmath.h"
#include "log/log.h"

namespace gq::types {

// The word holds the double's bit pattern, not its rounded value: 1.0 is stored as
// 0x3FF0000000000000. Reading such a word as an integer gives no usable number, and WriteFloat has
// to be used for every word read here.
double ReadFloat(const memory::MemoryControlBlock& b, int word) {
  return std::bit_cast<double>(b.Read(word));
}

void WriteFloat(memory::MemoryControlBlock& b, int word, double v) {
  b.Write(word, std::bit_cast<uint64_t>(v));
}

Vec3d memUnpackVector3(const memory::MemoryControlBlock& b, int word) {
  return {ReadFloat(b, word), ReadFloat(b, word + 1), ReadFloat(b, word + 2)};
}

void memPackVector3(memory::MemoryControlBlock& b, int word, const Vec3d& v) {
  for (int i = 0; i < 3; ++i) WriteFloat(b, word + i, v[static_cast<size_t>(i)]);
}

Quat4d memUnpackQuat(const memory::MemoryControlBlock& b, int word) {
  Quat4d q{};
  for (int i = 0; i < 4; ++i) q[static_cast<size_t>(i)] = ReadFloat(b, word + i);
  return q;
}

void memPackQuat(memory::MemoryControlBlock& b, int word, const Quat4d& q) {
  for (int i = 0; i < 4; ++i) WriteFloat(b, word + i, q[static_cast<size_t>(i)]);
}

// Sixteen words in array order. The matrices here keep their translation in elements 12 to 14, so
// a matrix row is spread over every fourth element.
Mat4d memUnpackMatrix4(const memory::MemoryControlBlock& b, int word) {
  Mat4d m{};
  for (int i = 0; i < 16; ++i) m[static_cast<size_t>(i)] = ReadFloat(b, word + i);
  return m;
}

void memPackMatrix4(memory::MemoryControlBlock& b, int word, const Mat4d& m) {
  for (int i = 0; i < 16; ++i) WriteFloat(b, word + i, m[static_cast<size_t>(i)]);
}

// fmod rather than repeated steps: a huge angle must not loop for ever.
double clamp(double a) {
  double r = std::fmod(a, 360.0);
  // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
  if (r < 0) r += 360;
  // A tiny negative angle plus 360 rounds to exactly 360, which this folds back to 0 so that the
  // result stays below 360.
  if (r >= 360) r -= 360;
  return r;
}

namespace {

constexpr double kCamDegToRad = 0.017453292519943295;

// Used by the resets when the settings hold no camera defaults for this camera's base address.
struct CamFallback {
  Vec3d Eye{853.33333344, 480, 854};
  Vec3d Target{853.33333344, 480, 0};
  Vec3d Angle{0, 0, 0};
  double FOV = 60, Near = 12750, Far = 15000, Zoom = 1;
  bool Lock = true;
};

// Returns a copy made inside the read call, so the caller holds nothing that points into the
// settings map. A base without an entry gives nullopt and adds none.
std::optional<settings::CameraDefaults> CamDefaultsOf(int64_t base) {
  return settings::CameraInitDefaults.Read(
      [base](const auto& m) -> std::optional<settings::CameraDefaults> {
        auto it = m.find(base);
        if (it == m.end()) return std::nullopt;
        return it->second;
      });
}

Vec3d CamSub(const Vec3d& a, const Vec3d& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3d CamAdd(const Vec3d& a, const Vec3d& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3d CamScale(const Vec3d& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double CamDot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double CamLen(const Vec3d& a) { return std::sqrt(CamDot(a, a)); }
Vec3d CamCross(const Vec3d& a, const Vec3d& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector stays zero: degenerate axes must not turn into not-a-number words.
Vec3d CamNormalize(const Vec3d& a) {
  const double l = CamLen(a);
  return l == 0 ? Vec3d{0, 0, 0} : CamScale(a, 1 / l);
}
bool CamSamePoint(const Vec3d& a, const Vec3d& b) {
  for (size_t i = 0; i < 3; ++i) {
    // Written as a negated "less than" so that a not-a-number coordinate counts as a different
    // point.
    if (!(std::fabs(a[i] - b[i]) < 0.00001)) return false;
  }
  return true;
}

glmath::Vector3 CamG(const Vec3d& v) { return glmath::Vector3{v}; }
// Normalised after the turn, as rounding in many small turns would otherwise slowly stretch or
// shrink the axes.
Vec3d CamTurnBy(const Vec3d& v, const glmath::Matrix4& r) {
  return CamNormalize(glmath::TransformNormal(CamG(v), r).v);
}

Mat4d CamIdentity() {
  Mat4d m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

// Rows left, up and forward, then the translation by minus the eye in that frame.
Mat4d CamViewFromAxes(const Vec3d& l, const Vec3d& u, const Vec3d& f, const Vec3d& eye) {
  Mat4d m = CamIdentity();
  m[0] = l[0], m[4] = l[1], m[8] = l[2];
  m[1] = u[0], m[5] = u[1], m[9] = u[2];
  m[2] = f[0], m[6] = f[1], m[10] = f[2];
  // Moves the eye to the origin of the view. With the eye at (0, 0, 5) and forward (0, 0, 1),
  // element 14 is -5, so the world origin lies 5 units down the negative z axis.
  m[12] = -CamDot(l, eye);
  m[13] = -CamDot(u, eye);
  m[14] = -CamDot(f, eye);
  return m;
}

Mat4d CamTranslated(const Vec3d& p) {
  Mat4d m = CamIdentity();
  m[12] = -p[0], m[13] = -p[1], m[14] = -p[2];
  return m;
}

}  // namespace

OrbitCameraData::OrbitCameraData(const std::shared_ptr<memory::MemoryMap>& mm, int64_t base)
    : mcb_(mm, false), baseaddr_(base) {
  // The base places the camera's words in the map and is also the key under which the resets look
  // up its defaults.
  mcb_.Add(memory::NewWordChunk(kOrbitCameraWords), base);
}

// Stores the angles wrapped to 0 up to 360 and nothing else: axes and matrix stay as they are.
// SetRotation is the one that turns the view.
void OrbitCameraData::SetPitchYawRoll(double pitch, double yaw, double roll) {
  PutV(OCD_ANGLE, {clamp(pitch), clamp(yaw), clamp(roll)});
}

// Puts each axis in four consecutive elements, the transpose of what CamViewFromAxes does. Element
// 15 stays 0, so callers take the 3 by 3 part and start from an identity for the rest.
Mat4d OrbitCameraData::GetMatrixRotation() const {
  Mat4d m{};
  const Vec3d l = GetLeftAxis(), u = GetUpAxis(), f = GetForwardAxis();
  for (size_t i = 0; i < 3; ++i) {
    m[i] = l[i];
    m[4 + i] = u[i];
    m[8 + i] = f[i];
  }
  return m;
}

// The order is zoom, view, projection. Zoom scales x and y but not depth.
std::array<Mat4d, 3> OrbitCameraData::GetState() const {
  Mat4d scale{};
  scale[0] = scale[5] = GetZoom();
  scale[10] = scale[15] = 1;
  return {scale, GetMatrix(), glmath::Perspective(GetFOV(), GetAspect(), GetNear(), GetFar()).m};
}

// Waits for the command word to go back to 0, looking every 5 ms. The word is read before the
// deadline, so a limit of 0 still answers true when no command is pending.
bool OrbitCameraData::WaitCommand(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (mcb_.Read(OCD_CAM_CMD) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool OrbitCameraData::WaitCommand(std::stop_token stop, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (mcb_.Read(OCD_CAM_CMD) != 0) {
    // False stands for a requested stop as well as for a timeout; the caller cannot tell them
    // apart.
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Opposite commands sit side by side in the enum, the odd one first, so 5 gives 6 and 6 gives 5. A
// command added to the range has to keep that pairing. Values outside it have no opposite and give
// CAM_NONE.
TurtleCameraCommand Reverse(TurtleCameraCommand c) {
  const int v = static_cast<int>(c);
  if (v < CAM_SLIDE_LEFT || v > CAM_PULL_OUT) return CAM_NONE;
  return static_cast<TurtleCameraCommand>(v % 2 == 1 ? v + 1 : v - 1);
}

// Carries out the whole amount at once. Opposite commands share one mover and differ in sign; a
// command without a case is ignored.
void OrbitCameraData::DoCommandReal(TurtleCameraCommand cmd, double v) {
  switch (cmd) {
    case CAM_SLIDE_LEFT:
      return Strafe(v);
    case CAM_SLIDE_RIGHT:
      return Strafe(-v);
    case CAM_SLIDE_UP:
      return Ascend(v);
    case CAM_SLIDE_DOWN:
      return Ascend(-v);
    case CAM_SLIDE_BACK:
      return Advance(v);
    case CAM_SLIDE_FORWARD:
      return Advance(-v);
    case CAM_TILT_LEFT:
      return TiltHoriz(-v);
    case CAM_TILT_RIGHT:
      return TiltHoriz(v);
    case CAM_TILT_UP:
      return TiltVert(-v);
    case CAM_TILT_DOWN:
      return TiltVert(v);
    case CAM_ORBIT_UP:
      (void)CalculateOrbit(0, v, 0);
      return;
    case CAM_ORBIT_DOWN:
      (void)CalculateOrbit(0, -v, 0);
      return;
    case CAM_ORBIT_LEFT:
      (void)CalculateOrbit(v, 0, 0);
      return;
    case CAM_ORBIT_RIGHT:
      (void)CalculateOrbit(-v, 0, 0);
      return;
    case CAM_ZOOM_IN: {
      const double z = GetZoom() + v;
      return SetZoom(z > 10000 ? 10000 : z);
    }
    // The floor keeps zoom from reaching 0, where the picture would collapse, or going below it,
    // where it would flip. A zoom of 0.5 less 0.8 ends at 0.0001.
    case CAM_ZOOM_OUT: {
      const double z = GetZoom() - v;
      return SetZoom(z < 0.0001 ? 0.0001 : z);
    }
    case CAM_ROTATE_LEFT:
      return RelRoll(-v);
    case CAM_ROTATE_RIGHT:
      return RelRoll(v);
    case CAM_PULL_IN:
      return AdvanceLock(v);
    case CAM_PULL_OUT:
      return AdvanceLock(-v);
    default:
      return;
  }
}

void OrbitCameraData::DoCommandNoBlock(TurtleCameraCommand cmd, double v, double d, bool gradual) {
  if (!gradual) return DoCommandReal(cmd, v);
  // The command word is cleared first and written last. Whoever polls it thus finds the new value
  // and delta in place once a command shows, and never pairs an old command with new numbers.
  SetCameraCmd(CAM_NONE);
  SetCameraCmdValue(v);
  SetCameraCmdDelta(d);
  SetCameraCmd(cmd);
}

// A gradual command waits up to ten seconds for the one before it to finish; on false nothing has
// been written. An immediate command does not wait.
bool OrbitCameraData::DoCommand(TurtleCameraCommand cmd, double v, double d, bool gradual,
                                std::stop_token stop) {
  if (gradual && !WaitCommand(stop, std::chrono::seconds(10))) return false;
  DoCommandNoBlock(cmd, v, d, gradual);
  return true;
}

// Derives the axes and the matrix from two points, but writes neither the stored distance nor the
// angles. ResetALL and NewOrbitCamera store the distance themselves before calling it.
void OrbitCameraData::LookAtWithPosition(const Vec3d& position, const Vec3d& target) {
  PutV(OCD_POSITION, position);
  PutV(OCD_TARGET, target);
  Mat4d m;
  Vec3d l{}, u{}, f{};
  // With eye and target at one point there is no direction to look in, so the axes are stored as
  // zero and the matrix only translates.
  if (CamSamePoint(position, target)) {
    m = CamTranslated(position);
  } else {
    // Forward points from the target back to the eye, against the line of sight.
    f = CamNormalize(CamSub(position, target));
    Vec3d hint{0, 1, 0};
    // Straight above or below the target, the usual up hint is parallel to forward and their cross
    // product vanishes. With the eye above, the hint (0, 0, -1) gives left (1, 0, 0) and up (0, 0,
    // -1); from below, the other hint gives the same left.
    if (std::fabs(f[0]) < 0.00001 && std::fabs(f[2]) < 0.00001) {
      hint = f[1] > 0 ? Vec3d{0, 0, -1} : Vec3d{0, 0, 1};
    }
    l = CamNormalize(CamCross(hint, f));
    u = CamCross(f, l);
    m = CamViewFromAxes(l, u, f, position);
  }
  SetMatrix(m);
  PutV(OCD_LEFT_VECTOR, l);
  PutV(OCD_UP_VECTOR, u);
  PutV(OCD_FWD_VECTOR, f);
}

// Keeps the axes already stored and builds the matrix from them and the new position; the up
// argument is not used. The stored distance is put back at the end, whatever the gap between the
// two points.
void OrbitCameraData::LookAtWithPositionUpDir(const Vec3d& position, const Vec3d& target,
                                              const Vec3d&) {
  const double d = GetDistance();
  PutV(OCD_POSITION, position);
  PutV(OCD_TARGET, target);
  const Vec3d l = GetLeftAxis(), u = GetUpAxis(), f = GetForwardAxis();
  if (CamSamePoint(position, target)) {
    SetMatrix(CamTranslated(position));
    PutV(OCD_LEFT_VECTOR, {0, 0, 0});
    PutV(OCD_UP_VECTOR, {0, 0, 0});
    PutV(OCD_FWD_VECTOR, {0, 0, 0});
  } else {
    SetMatrix(CamViewFromAxes(l, u, f, position));
    PutV(OCD_LEFT_VECTOR, l);
    PutV(OCD_UP_VECTOR, u);
    PutV(OCD_FWD_VECTOR, f);
  }
  setDistance(d);
}

void OrbitCameraData::LookAtWithPositionF(double px, double py, double pz, double tx, double ty,
                                          double tz) {
  LookAtWithPosition({px, py, pz}, {tx, ty, tz});
}

void OrbitCameraData::LookAtWithPositionUpDirF(double px, double py, double pz, double tx,
                                               double ty, double tz, double ux, double uy,
                                               double uz) {
  LookAtWithPositionUpDir({px, py, pz}, {tx, ty, tz}, {ux, uy, uz});
}

void OrbitCameraData::Reconfigure(const Vec3d& eye, const Vec3d& target, const Vec3d& up,
                                  const Vec3d& left, const Vec3d& forward, bool, double zoom,
                                  double fov, double near, double far) {
  // Logged when the state changes, not on every frame it holds.
  const bool inverted = CamDot(CamCross(up, left), forward) > 0;
  // The exchange stores the new state and returns the old one in a single step, so two threads
  // cannot both log the same change.
  if (inverted != inverted_.exchange(inverted) && inverted)
    log::Println("Is camera inverted: true");
  PutV(OCD_TARGET, target);
  setDistance(CamLen(CamSub(eye, target)));
  PutV(OCD_UP_VECTOR, up);
  PutV(OCD_LEFT_VECTOR, left);
  PutV(OCD_FWD_VECTOR, forward);
  PutV(OCD_POSITION, eye);
  SetZoom(zoom);
  SetFOV(fov);
  SetNear(near);
  SetFar(far);
  UpdateMatrix2();
}

// Rebuilds the matrix from the stored axes, target and distance, so these have to be written
// first. The flags choose which end is worked out afresh: the eye from the target, the target from
// the eye, or neither.
void OrbitCameraData::computeMatrix(bool reposition, bool moveTarget) {
  const Mat4d r = GetMatrixRotation();
  const Vec3d l{r[0], r[1], r[2]}, u{r[4], r[5], r[6]}, f{r[8], r[9], r[10]};
  const Vec3d t = GetTarget(), p = GetPosition();
  const double d = GetDistance();
  Mat4d m = CamIdentity();
  for (size_t i = 0; i < 3; ++i) {
    m[i] = l[i];
    m[4 + i] = u[i];
    m[8 + i] = f[i];
  }
  m[12] = -(l[0] * t[0] + u[0] * t[1] + f[0] * t[2]);
  m[13] = -(l[1] * t[0] + u[1] * t[1] + f[1] * t[2]);
  // The target is turned into the camera's frame and then pushed back by the distance. With
  // identity axes, the target at the origin and a distance of 5, this is -5.
  m[14] = -(l[2] * t[0] + u[2] * t[1] + f[2] * t[2]) - d;
  // The third row of the matrix is the direction from target to eye in world terms. In the same
  // example it is (0, 0, 1), which puts the eye at (0, 0, 5).
  const Vec3d k{m[2], m[6], m[10]};
  if (reposition) PutV(OCD_POSITION, CamAdd(t, CamScale(k, d)));
  if (moveTarget) PutV(OCD_TARGET, CamSub(p, CamScale(k, d)));
  SetMatrix(m);
}

// Like computeMatrix, but measures the distance between eye and target instead of using the stored
// one, and moves neither.
void OrbitCameraData::ComputeMatrixSimple() {
  const Vec3d l = GetLeftAxis(), u = GetUpAxis(), f = GetForwardAxis();
  const Vec3d t = GetTarget(), p = GetPosition();
  Mat4d m = CamIdentity();
  for (size_t i = 0; i < 3; ++i) {
    m[i] = l[i];
    m[4 + i] = u[i];
    m[8 + i] = f[i];
  }
  m[12] = -(l[0] * t[0] + u[0] * t[1] + f[0] * t[2]);
  m[13] = -(l[1] * t[0] + u[1] * t[1] + f[1] * t[2]);
  m[14] = -(l[2] * t[0] + u[2] * t[1] + f[2] * t[2]) - CamLen(CamSub(p, t));
  SetMatrix(m);
}

// Uses the axes and the eye alone, so target and stored distance have no say in this matrix.
void OrbitCameraData::UpdateMatrix() {
  glmath::Matrix4 r;
  r.Identity();
  const Vec3d l = GetLeftAxis(), u = GetUpAxis(), f = GetForwardAxis();
  for (size_t i = 0; i < 3; ++i) {
    r[i] = l[i];
    r[4 + i] = u[i];
    r[8 + i] = f[i];
  }
  const Vec3d p = GetPosition();
  glmath::Matrix4 tr;
  tr.Identity();
  tr[12] = -p[0], tr[13] = -p[1], tr[14] = -p[2];
  SetMatrix(r.Mul(tr).m);
}

// The eye follows the target: it is placed at the stored distance along the current view
// direction, then worked out again together with the matrix.
void OrbitCameraData::SetTarget(const Vec3d& v) {
  PutV(OCD_TARGET, v);
  const Mat4d m = GetMatrix();
  PutV(OCD_POSITION, CamAdd(v, CamScale(Vec3d{m[2], m[6], m[10]}, GetDistance())));
  computeMatrix(true, false);
}

// Moves the eye to the new distance and rebuilds the matrix, while the lower-case setDistance
// called here leaves both to the caller.
void OrbitCameraData::SetDistance(double v) {
  setDistance(v);
  computeMatrix(true, false);
}

void OrbitCameraData::SetLookAtV(const Vec3d& v) {
  SetTarget(v);
  // The flag word makes the first target set this way the default one; later calls leave the
  // default alone.
  if (mcb_.Read(OCD_DVIEW) == 0) {
    mcb_.Write(OCD_DVIEW, 1);
    PutV(OCD_DEFAULT_TARGET, GetTarget());
  }
}

void OrbitCameraData::SetPosV(const Vec3d& v) {
  SetPosition(v);
  // As with the target, only the first position becomes the default.
  if (mcb_.Read(OCD_DPOS) == 0) {
    mcb_.Write(OCD_DPOS, 1);
    PutV(OCD_DEFAULT_POS, v);
  }
}

namespace {

// Eye and target shift by the same offset along the world's axes, so distance and view direction
// stay. Both ends are already stored, so the matrix is rebuilt without working out either.
void CamSlide(OrbitCameraData& c, const Vec3d& off) {
  c.SetPositionQuiet(CamAdd(c.GetPosition(), off));
  memPackVector3(c.MCB(), OCD_TARGET, CamAdd(c.GetTarget(), off));
  c.computeMatrix(false, false);
}

// Only the eye is offset, and the new gap becomes the distance. SetDistance then puts the eye back
// on the current view direction at that length, so the target stays centred and the camera does
// not turn.
void CamSlideEye(OrbitCameraData& c, const Vec3d& off) {
  c.SetPositionQuiet(CamAdd(c.GetPosition(), off));
  c.SetDistance(CamLen(CamSub(c.GetPosition(), c.GetTarget())));
  c.computeMatrix(false, false);
}

}  // namespace

void OrbitCameraData::Advance(double a) { CamSlide(*this, {0, 0, kCameraMoveStep * a}); }
void OrbitCameraData::Ascend(double a) { CamSlide(*this, {0, kCameraMoveStep * a, 0}); }
void OrbitCameraData::Strafe(double a) { CamSlide(*this, {-kCameraMoveStep * a, 0, 0}); }
// A positive amount goes towards negative z here, the reverse of Advance, which is why CAM_PULL_IN
// passes its value on unchanged.
void OrbitCameraData::AdvanceLock(double a) { CamSlideEye(*this, {0, 0, -kCameraMoveStep * a}); }
void OrbitCameraData::AscendLock(double a) { CamSlideEye(*this, {0, kCameraMoveStep * a, 0}); }
void OrbitCameraData::StrafeLock(double a) { CamSlideEye(*this, {-kCameraMoveStep * a, 0, 0}); }

void OrbitCameraData::Move(double dx, double dy, double dz) {
  Advance(dz);
  Strafe(dx);
  Ascend(dy);
}

// Changes only the pan words; eye, target and matrix stay, and the third amount is ignored.
void OrbitCameraData::Pan(double dx, double dy, double) {
  SetPanX(GetPanX() + dx);
  SetPanY(GetPanY() + dy);
}

void OrbitCameraData::SetRotation(const Vec3d& angle) {
  PutV(OCD_ANGLE, angle);
  const auto r = glmath::HomogRotate3DPYR(angle[0] * kCamDegToRad, angle[1] * kCamDegToRad,
                                          angle[2] * kCamDegToRad);
  // Starts from the unit axes and not from the current ones, so the result depends on the angles
  // alone and rounding does not build up over calls.
  const Vec3d l = CamTurnBy({1, 0, 0}, r), u = CamTurnBy({0, 1, 0}, r), f = CamTurnBy({0, 0, 1}, r);
  PutV(OCD_FWD_VECTOR, f);
  PutV(OCD_LEFT_VECTOR, l);
  PutV(OCD_UP_VECTOR, u);
  computeMatrix(true, false);
}

void OrbitCameraData::Rotate(double x, double y, double z) {
  SetRotation(CamAdd(GetAngle(), {x, y, z}));
}

// Takes the axes as given, without normalising them, and leaves the stored angles unchanged.
void OrbitCameraData::SetRotationByV(const Vec3d& up, const Vec3d& left, const Vec3d& forward) {
  PutV(OCD_LEFT_VECTOR, left);
  PutV(OCD_UP_VECTOR, up);
  PutV(OCD_FWD_VECTOR, forward);
  computeMatrix(true, false);
}

// Turns the stored axes about the given axis by degrees. Without moveTarget the target holds still
// and movePosition decides whether the eye swings round it. With moveTarget the target swings
// round the eye, and movePosition is not looked at.
void OrbitCameraData::HomeAxisRotate(double a, const Vec3d& axis, bool movePosition,
                                     bool moveTarget) {
  const Vec3d p = GetPosition(), t = GetTarget();
  const auto r = glmath::HomogRotate3D(a * kCamDegToRad, CamG(axis));
  const Vec3d u = CamTurnBy(GetUpAxis(), r), l = CamTurnBy(GetLeftAxis(), r),
              f = CamTurnBy(GetForwardAxis(), r);
  PutV(OCD_LEFT_VECTOR, l);
  PutV(OCD_UP_VECTOR, u);
  PutV(OCD_FWD_VECTOR, f);
  if (!moveTarget) {
    computeMatrix(movePosition, false);
    return;
  }
  // The target goes in front of the eye along the turned forward axis, at the distance it had
  // before the turn.
  SetTarget(CamSub(p, CamScale(f, CamLen(CamSub(p, t)))));
}

// The turn changes axes and matrix but not the angle words, so the angle is updated separately and
// wrapped: 350 plus 20 is stored as 10.
void OrbitCameraData::RelPitch(double a) {
  const Vec3d ang = GetAngle();
  HomeAxisRotate(a, {1, 0, 0}, true, false);
  SetPitchYawRoll(ang[0] + a, ang[1], ang[2]);
}

void OrbitCameraData::RelYaw(double a) {
  const Vec3d ang = GetAngle();
  HomeAxisRotate(a, {0, 1, 0}, true, false);
  SetPitchYawRoll(ang[0], ang[1] + a, ang[2]);
}

void OrbitCameraData::RelRoll(double a) {
  const Vec3d ang = GetAngle();
  HomeAxisRotate(a, {0, 0, 1}, true, false);
  SetPitchYawRoll(ang[0], ang[1], ang[2] + a);
}

// Unlike RelPitch, this looks up or down from where the eye stands and moves the target.
void OrbitCameraData::CameraPitch(double a) {
  const Vec3d ang = GetAngle();
  HomeAxisRotate(a, {1, 0, 0}, false, true);
  SetPitchYawRoll(ang[0] + a, ang[1], ang[2]);
}

void OrbitCameraData::RotateAxisWithCompute(double a, const Vec3d& axis, bool moveTarget) {
  glmath::Matrix4 r;
  r.Identity();
  // The angle is passed on as given, while HomeAxisRotate converts from degrees to radians before
  // its turn.
  r.Rotate(a, axis[0], axis[1], axis[2]);
  const Vec3d u = CamTurnBy(GetUpAxis(), r), l = CamTurnBy(GetLeftAxis(), r),
              f = CamTurnBy(GetForwardAxis(), r);
  PutV(OCD_UP_VECTOR, u);
  PutV(OCD_LEFT_VECTOR, l);
  PutV(OCD_FWD_VECTOR, f);
  // Exactly one end moves: the target when moveTarget is set, otherwise the eye.
  computeMatrix(!moveTarget, moveTarget);
}

// Turns the axes and places the target at the stored distance from the eye. The matrix is not
// rebuilt here, so it shows the old view until another call does so.
void OrbitCameraData::RotateAxis(double a, const Vec3d& axis) {
  const double d = GetDistance();
  glmath::Matrix4 r;
  r.Identity();
  r.Rotate(a, axis[0], axis[1], axis[2]);
  PutV(OCD_UP_VECTOR, CamTurnBy(GetUpAxis(), r));
  PutV(OCD_LEFT_VECTOR, CamTurnBy(GetLeftAxis(), r));
  const Vec3d f = CamTurnBy(GetForwardAxis(), r);
  PutV(OCD_FWD_VECTOR, f);
  PutV(OCD_TARGET, CamSub(GetPosition(), CamScale(f, d)));
}

Vec3d OrbitCameraData::CalculateOrbit(double yaw, double pitch, double roll) {
  const Vec3d p = GetPosition(), t = GetTarget();
  // Measured before the turns, as each of them may move the eye. Roll, pitch and yaw run in this
  // order, and another order would end in a different view because turns do not commute.
  const double r = CamLen(CamSub(t, p));
  // A not-a-number counts as not 0.
  if (!(roll == 0)) RelRoll(roll);
  if (!(pitch == 0)) RelPitch(pitch);
  if (!(yaw == 0)) RelYaw(yaw);
  const Vec3d eye = CamSub(t, CamScale(GetForwardAxis(), r));
  PutV(OCD_POSITION, eye);
  return eye;
}

// Writes the position words alone; axes and matrix keep the old view. ResetALL is the reset that
// rebuilds them.
void OrbitCameraData::ResetPosition() {
  const auto d = CamDefaultsOf(baseaddr_);
  PutV(OCD_POSITION, d ? d->Eye : CamFallback{}.Eye);
}

void OrbitCameraData::ResetLookAt() {
  const auto d = CamDefaultsOf(baseaddr_);
  PutV(OCD_TARGET, d ? d->Target : CamFallback{}.Target);
}

void OrbitCameraData::ResetOrientation() {
  const auto d = CamDefaultsOf(baseaddr_);
  PutV(OCD_ANGLE, d ? d->Angle : CamFallback{}.Angle);
}

void OrbitCameraData::ResetZoom() {
  const auto d = CamDefaultsOf(baseaddr_);
  SetZoom(d ? d->Zoom : CamFallback{}.Zoom);
  log::VerbosePrintln("ZOOM HAS BEEN RESET!!!!");
}

void OrbitCameraData::ResetALL() {
  const CamFallback fb;
  Vec3d eye = fb.Eye, target = fb.Target, angles = fb.Angle;
  double near = fb.Near, far = fb.Far, fov = fb.FOV, zoom = fb.Zoom;
  bool lock = fb.Lock;
  // An entry in the settings replaces all the fallback values together; the two sets are not
  // mixed.
  if (const auto d = CamDefaultsOf(baseaddr_)) {
    eye = d->Eye, target = d->Target, angles = d->Angle;
    near = d->Near, far = d->Far, fov = d->FOV, zoom = d->Zoom;
    lock = d->PivotLock;
  }
  PutV(OCD_POSITION, eye);
  PutV(OCD_TARGET, target);
  setDistance(CamLen(CamSub(target, eye)));
  PutV(OCD_ANGLE, angles);
  SetFOV(fov);
  // The aspect ratio is not reset; the current one is written back.
  SetAspect(GetAspect());
  SetNear(near);
  SetFar(far);
  SetZoom(zoom);
  SetLockView(lock);
  SetPanX(0);
  SetPanY(0);
  SetQuaternion({1, 0, 0, 0});
  // Comes last because it derives axes and matrix from eye and target. The angles stored above do
  // not turn this view.
  LookAtWithPosition(eye, target);
}

// Takes a point already in the camera's frame, as the view matrix is not applied here.
bool OrbitCameraData::InFrustum(const Vec3d& p) const {
  auto q = glmath::Perspective(GetFOV(), GetAspect(), GetNear(), GetFar());
  const double z = GetZoom();
  // These are the first two rows of the projection, so zoom narrows the view in x and y just as
  // the scale matrix in GetState does.
  for (size_t i : {0, 4, 8, 12, 1, 5, 9, 13}) q[i] *= z;
  const auto c = q.MulV4(glmath::Vector4{{p[0], p[1], p[2], 1}});
  // Points on the edge count as outside. A point whose w is 0 or less fails the first test, since
  // an absolute value is never below 0.
  return c.W() > std::fabs(c.X()) && c.W() > std::fabs(c.Y()) && c.Z() > 0 && c.W() > c.Z();
}

std::shared_ptr<OrbitCameraData> NewOrbitCamera(const std::shared_ptr<memory::MemoryMap>& mm, int,
                                                int64_t base, double fov, double aspect,
                                                double near, double far, const Vec3d& eye,
                                                const Vec3d& target, const Vec3d& angle) {
  auto c = std::make_shared<OrbitCameraData>(mm, base);
  auto& b = c->MCB();
  // Zeroed words also mean no pending command and no default target or position yet, so the first
  // SetLookAtV and SetPosV record theirs.
  for (int i = 0; i < kOrbitCameraWords; ++i) b.Write(i, 0);
  memPackVector3(b, OCD_POSITION, eye);
  memPackVector3(b, OCD_TARGET, target);
  memPackVector3(b, OCD_CAM_HOME, target);
  // Stored by hand because LookAtWithPosition below does not write the distance, and later moves
  // rely on it.
  c->setDistance(CamLen(CamSub(target, eye)));
  memPackVector3(b, OCD_ANGLE, angle);
  c->SetFOV(fov);
  c->SetAspect(aspect);
  c->SetNear(near);
  c->SetFar(far);
  b.Write(OCD_LOCKVIEW, 0);
  c->SetPanX(0);
  c->SetPanY(0);
  c->SetQuaternion({1, 0, 0, 0});
  c->LookAtWithPosition(eye, target);
  return c;
}

}  // namespace gq::types
