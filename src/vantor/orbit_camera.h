#pragma once
// What the perspective camera needs of the orbit camera, a camera whose whole state is a block
// of 80 words (floats as their 64-bit patterns at the OCD_ offsets). The turtle world supplies
// the full orbit camera; NewOrbitCamera here keeps the word block, its setters and a plain
// look-at, with rotations that only record their angles, until that one is wired in.

#include <array>
#include <cstdint>
#include <memory>

#include "core/memory/mcb.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::vantor {

using Vec3d = std::array<double, 3>;

inline constexpr int OCD_POSITION = 0, OCD_TARGET = 3, OCD_ANGLE = 6, OCD_DISTANCE = 9,
                     OCD_FOV = 10, OCD_ASPECT = 11, OCD_NEAR = 12, OCD_FAR = 13,
                     OCD_LOCKVIEW = 14, OCD_DIRTY = 15, OCD_DEFAULT_POS = 16,
                     OCD_DEFAULT_TARGET = 19, OCD_DEFAULT_ANGLE = 22, OCD_DEFAULT_DISTANCE = 25,
                     OCD_DPOS = 26, OCD_DVIEW = 27, OCD_ZOOM = 28, OCD_QUAT = 29,
                     OCD_DOLLYRATE = 33, OCD_SHAKEFRAMES = 34, OCD_SHAKEMAX = 35,
                     OCD_MATRIX = 36, OCD_FWD_VECTOR = 52, OCD_UP_VECTOR = 55,
                     OCD_LEFT_VECTOR = 58, OCD_PAN_X = 68, OCD_PAN_Y = 69, OCD_CAM_HOME = 70,
                     OCD_CAM_CMD = 73, OCD_CAM_CMD_VALUE = 74, OCD_CAM_CMD_DELTA = 75,
                     OCD_SIZE = 76;
inline constexpr int kOrbitCameraWords = 80;

// Word helpers over a block.
double ReadFloat(const memory::MemoryControlBlock& b, int word);
void WriteFloat(memory::MemoryControlBlock& b, int word, double v);
Vec3d memUnpackVector3(const memory::MemoryControlBlock& b, int word);
void memPackVector3(memory::MemoryControlBlock& b, int word, const Vec3d& v);
std::array<double, 16> memUnpackMatrix4(const memory::MemoryControlBlock& b, int word);

class OrbitCameraData {
 public:
  virtual ~OrbitCameraData() = default;
  virtual memory::MemoryControlBlock& MCB() = 0;
  virtual int64_t BaseAddress() const = 0;

  virtual void SetPosition(const Vec3d& p) = 0;
  virtual void SetPosV(const Vec3d& p) = 0;
  virtual void SetTarget(const Vec3d& p) = 0;
  virtual void SetFOV(double v) = 0;
  virtual void SetAspect(double v) = 0;
  virtual void SetNear(double v) = 0;
  virtual void SetFar(double v) = 0;
  virtual void SetZoom(double v) = 0;
  virtual double GetZoom() = 0;
  virtual void SetDollyRate(double v) = 0;
  virtual void SetShakeMax(double v) = 0;
  virtual void RelPitch(double a) = 0;
  virtual void RelYaw(double a) = 0;
  virtual void RelRoll(double a) = 0;
  virtual Vec3d CalculateOrbit(double yaw, double pitch, double roll) = 0;
  virtual void SetRotation(double pitch, double yaw, double roll) = 0;
  virtual void ResetPosition() = 0;
  virtual void ResetLookAt() = 0;
  virtual void ResetOrientation() = 0;
  virtual void ResetZoom() = 0;
  virtual void SetPivotLock(bool on) = 0;
};

std::shared_ptr<OrbitCameraData> NewOrbitCamera(const std::shared_ptr<memory::MemoryMap>& mm,
                                                int slot, int64_t base, double fov, double aspect,
                                                double near, double far, const Vec3d& eye,
                                                const Vec3d& target, const Vec3d& angle);

}  // namespace gq::vantor
