/*
 * Keeps a camera's state in a block of 64-bit words, with a double stored as its bit pattern.
 * NewOrbitCamera fills the block and computes the view once; after that SetPosition and SetTarget
 * write their vector and call LookAt, which derives the matrix and direction vectors from the
 * stored words. The other setters store their value and leave the view as it is. The Reset methods
 * look up defaults by the block's base address and fall back to fixed values when there is no
 * entry.
 */
#include "vantor/orbit_camera.h"

#include <bit>
#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "core/memory/word_chunk.h"
#include "core/settings/scene.h"
#include "log/log.h"

namespace gq::vantor {

// The word holds the double's bits, not a converted number: 1.0 is stored as 0x3FF0000000000000.
// bit_cast needs equal sizes, so a word has to stay 64 bits wide.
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

// Element i is column i / 4, row i % 4, the order in which LookAt writes the matrix; the x
// translation is thus element 12.
std::array<double, 16> memUnpackMatrix4(const memory::MemoryControlBlock& b, int word) {
  std::array<double, 16> m{};
  for (int i = 0; i < 16; ++i) m[static_cast<size_t>(i)] = ReadFloat(b, word + i);
  return m;
}

namespace {

// Returns a copy, so the caller holds no reference into the map once Read has returned; a base
// without an entry gives nullopt.
std::optional<settings::CameraDefaults> DefaultsOf(int64_t base) {
  return settings::CameraInitDefaults.Read(
      [base](const auto& m) -> std::optional<settings::CameraDefaults> {
        auto it = m.find(base);
        if (it == m.end()) return std::nullopt;
        return it->second;
      });
}

// The word block with its setters and a look-at view; rotations record their angles only.
class WordBlockCamera final : public OrbitCameraData {
 public:
  WordBlockCamera(const std::shared_ptr<memory::MemoryMap>& mm, int64_t base)
      : mcb_(mm, false), base_(base) {
    // The chunk is placed at base, the same number DefaultsOf later takes as its key.
    mcb_.Add(memory::NewWordChunk(kOrbitCameraWords), base);
  }

  memory::MemoryControlBlock& MCB() override { return mcb_; }
  int64_t BaseAddress() const override { return base_; }

  void SetPosition(const Vec3d& p) override {
    memPackVector3(mcb_, OCD_POSITION, p);
    LookAt();
  }
  void SetPosV(const Vec3d& p) override {
    SetPosition(p);
    // The default position is recorded once: the flag word goes from 0 to 1, and later calls just
    // move the camera.
    if (mcb_.Read(OCD_DPOS) == 0) {
      memPackVector3(mcb_, OCD_DEFAULT_POS, p);
      mcb_.Write(OCD_DPOS, 1);
    }
  }
  void SetTarget(const Vec3d& p) override {
    memPackVector3(mcb_, OCD_TARGET, p);
    LookAt();
  }
  void SetFOV(double v) override { WriteFloat(mcb_, OCD_FOV, v); }
  void SetAspect(double v) override { WriteFloat(mcb_, OCD_ASPECT, v); }
  void SetNear(double v) override { WriteFloat(mcb_, OCD_NEAR, v); }
  void SetFar(double v) override { WriteFloat(mcb_, OCD_FAR, v); }
  void SetZoom(double v) override { WriteFloat(mcb_, OCD_ZOOM, v); }
  double GetZoom() override { return ReadFloat(mcb_, OCD_ZOOM); }
  void SetDollyRate(double v) override { WriteFloat(mcb_, OCD_DOLLYRATE, v); }
  void SetShakeMax(double v) override { WriteFloat(mcb_, OCD_SHAKEMAX, v); }
  void RelPitch(double a) override { AddAngle(0, a); }
  void RelYaw(double a) override { AddAngle(1, a); }
  void RelRoll(double a) override { AddAngle(2, a); }
  Vec3d CalculateOrbit(double, double, double) override { return memUnpackVector3(mcb_, OCD_POSITION); }
  void SetRotation(double p, double y, double r) override { memPackVector3(mcb_, OCD_ANGLE, {p, y, r}); }
  void ResetPosition() override {
    const auto d = DefaultsOf(base_);
    SetPosition(d ? d->Eye : Vec3d{853.33333344, 480, 854});
  }
  void ResetLookAt() override {
    const auto d = DefaultsOf(base_);
    SetTarget(d ? d->Target : Vec3d{853.33333344, 480, 0});
  }
  void ResetOrientation() override {
    const auto d = DefaultsOf(base_);
    memPackVector3(mcb_, OCD_ANGLE, d ? d->Angle : Vec3d{0, 0, 0});
  }
  void ResetZoom() override {
    const auto d = DefaultsOf(base_);
    SetZoom(d ? d->Zoom : 1);
    log::VerbosePrintln("ZOOM HAS BEEN RESET!!!!");
  }
  void SetPivotLock(bool on) override { mcb_.Write(OCD_LOCKVIEW, on ? 1 : 0); }

  void LookAt() {
    const Vec3d e = memUnpackVector3(mcb_, OCD_POSITION);
    const Vec3d t = memUnpackVector3(mcb_, OCD_TARGET);
    const glm::dvec3 eye(e[0], e[1], e[2]), target(t[0], t[1], t[2]);
    // With eye and target equal there is no viewing direction, and normalising a zero vector would
    // fill the words with NaN; the previous view stays instead.
    if (eye == target) return;
    const glm::dmat4 m = glm::lookAt(eye, target, glm::dvec3(0, 1, 0));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) WriteFloat(mcb_, OCD_MATRIX + c * 4 + r, m[c][r]);
    const glm::dvec3 fwd = glm::normalize(target - eye);
    memPackVector3(mcb_, OCD_FWD_VECTOR, {fwd.x, fwd.y, fwd.z});
    // The rows of the rotation part are the camera's axes in world space: row 1 is up and row 0 is
    // right, hence the minus for left. With the eye at (0, 0, 10) and the target at the origin,
    // right is (1, 0, 0) and left is (-1, 0, 0).
    memPackVector3(mcb_, OCD_UP_VECTOR, {m[0][1], m[1][1], m[2][1]});
    memPackVector3(mcb_, OCD_LEFT_VECTOR, {-m[0][0], -m[1][0], -m[2][0]});
  }

 private:
  void AddAngle(int i, double a) { WriteFloat(mcb_, OCD_ANGLE + i, ReadFloat(mcb_, OCD_ANGLE + i) + a); }

  memory::MemoryControlBlock mcb_;
  int64_t base_;
};

}  // namespace

std::shared_ptr<OrbitCameraData> NewOrbitCamera(const std::shared_ptr<memory::MemoryMap>& mm, int,
                                                int64_t base, double fov, double aspect,
                                                double near, double far, const Vec3d& eye,
                                                const Vec3d& target, const Vec3d& angle) {
  auto c = std::make_shared<WordBlockCamera>(mm, base);
  auto& b = c->MCB();
  // These writes go straight to the words, not through the setters, which would run LookAt before
  // both points are in place.
  memPackVector3(b, OCD_POSITION, eye);
  memPackVector3(b, OCD_TARGET, target);
  memPackVector3(b, OCD_CAM_HOME, target);
  // Straight-line distance: eye (853.33333344, 480, 854) and target (853.33333344, 480, 0) give
  // 854.
  WriteFloat(b, OCD_DISTANCE,
             std::sqrt(std::pow(target[0] - eye[0], 2) + std::pow(target[1] - eye[1], 2) +
                       std::pow(target[2] - eye[2], 2)));
  memPackVector3(b, OCD_ANGLE, angle);
  WriteFloat(b, OCD_FOV, fov);
  WriteFloat(b, OCD_ASPECT, aspect);
  WriteFloat(b, OCD_NEAR, near);
  WriteFloat(b, OCD_FAR, far);
  b.Write(OCD_LOCKVIEW, 0);
  WriteFloat(b, OCD_PAN_X, 0);
  WriteFloat(b, OCD_PAN_Y, 0);
  WriteFloat(b, OCD_QUAT, 1);
  c->LookAt();
  return c;
}

}  // namespace gq::vantor
