#pragma once
// OrbitCameraData: the 3D view camera whose whole state is a block of 80 memory words, so that
// the machine side and the window side share one camera through words rather than an object.
// Floats are stored as their 64-bit IEEE patterns, flags and integers as the word itself,
// vectors as 3 words, quaternions as 4 (scalar first), matrices as 16 in column-major order.
//
// The words carry no lock: each word is read and written whole, so a single value never tears,
// but a vector or matrix written on one thread while another reads may mix old and new words.
// Nothing here needs GL; the window's perspective camera applies the matrix.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "core/memory/mcb.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::types {

using Vec3d = std::array<double, 3>;
using Quat4d = std::array<double, 4>;  // s, x, y, z
using Mat4d = std::array<double, 16>;  // column-major

inline constexpr int OCD_POSITION = 0, OCD_TARGET = 3, OCD_ANGLE = 6, OCD_DISTANCE = 9,
                     OCD_FOV = 10, OCD_ASPECT = 11, OCD_NEAR = 12, OCD_FAR = 13, OCD_LOCKVIEW = 14,
                     OCD_DIRTY = 15, OCD_DEFAULT_POS = 16, OCD_DEFAULT_TARGET = 19,
                     OCD_DEFAULT_ANGLE = 22, OCD_DEFAULT_DISTANCE = 25, OCD_DPOS = 26,
                     OCD_DVIEW = 27, OCD_ZOOM = 28, OCD_QUAT = 29, OCD_DOLLYRATE = 33,
                     OCD_SHAKEFRAMES = 34, OCD_SHAKEMAX = 35, OCD_MATRIX = 36, OCD_FWD_VECTOR = 52,
                     OCD_UP_VECTOR = 55, OCD_LEFT_VECTOR = 58, OCD_PAN_X = 68, OCD_PAN_Y = 69,
                     OCD_CAM_HOME = 70, OCD_CAM_CMD = 73, OCD_CAM_CMD_VALUE = 74,
                     OCD_CAM_CMD_DELTA = 75, OCD_SIZE = 76;
inline constexpr int kOrbitCameraWords = 80;

// World units per unit of argument of the sliding and locked moves.
inline constexpr double kCameraMoveStep = 6.095238096;

// Camera command codes of the window-side camera's command list.
enum CameraCommand : int {
  CC_None = 0,
  CC_AbsPos,
  CC_RelPos,
  CC_RotX,
  CC_RotY,
  CC_RotZ,
  CC_RotateAxis,
  CC_Orbit,
  CC_ResetAngle,
  CC_ResetPos,
  CC_ResetLookAt,
  CC_ResetAll,
  CC_PivotLock,
  CC_PivotUnlock,
  CC_LookAt,
  CC_Zoom,
  CC_Dolly,
  CC_JSON,
  CC_GetJSON,
  CC_GetJSONR,
  CC_Shake,
  CC_GetView,
  CC_SetView,
};

// One step of camera motion, as word 73 holds it.
enum TurtleCameraCommand : int {
  CAM_NONE = 0,
  CAM_SLIDE_LEFT,
  CAM_SLIDE_RIGHT,
  CAM_SLIDE_UP,
  CAM_SLIDE_DOWN,
  CAM_SLIDE_BACK,
  CAM_SLIDE_FORWARD,
  CAM_TILT_LEFT,
  CAM_TILT_RIGHT,
  CAM_TILT_UP,
  CAM_TILT_DOWN,
  CAM_ORBIT_UP,
  CAM_ORBIT_DOWN,
  CAM_ORBIT_LEFT,
  CAM_ORBIT_RIGHT,
  CAM_ZOOM_IN,
  CAM_ZOOM_OUT,
  CAM_ROTATE_LEFT,
  CAM_ROTATE_RIGHT,
  CAM_PULL_IN,
  CAM_PULL_OUT,
};

// The opposite step; CAM_NONE for any value outside 1 to 20. The commands pair up as (1, 2),
// (3, 4) ... (19, 20).
TurtleCameraCommand Reverse(TurtleCameraCommand c);

// Word conversion over a block; every unpack returns a fresh value.
double ReadFloat(const memory::MemoryControlBlock& b, int word);
void WriteFloat(memory::MemoryControlBlock& b, int word, double v);
Vec3d memUnpackVector3(const memory::MemoryControlBlock& b, int word);
void memPackVector3(memory::MemoryControlBlock& b, int word, const Vec3d& v);
Quat4d memUnpackQuat(const memory::MemoryControlBlock& b, int word);
void memPackQuat(memory::MemoryControlBlock& b, int word, const Quat4d& q);
Mat4d memUnpackMatrix4(const memory::MemoryControlBlock& b, int word);
void memPackMatrix4(memory::MemoryControlBlock& b, int word, const Mat4d& m);

// An angle in degrees brought into [0, 360).
double clamp(double a);

class OrbitCameraData {
 public:
  OrbitCameraData(const std::shared_ptr<memory::MemoryMap>& mm, int64_t base);
  OrbitCameraData(const OrbitCameraData&) = delete;
  OrbitCameraData& operator=(const OrbitCameraData&) = delete;

  memory::MemoryControlBlock& MCB() { return mcb_; }
  const memory::MemoryControlBlock& MCB() const { return mcb_; }
  int64_t BaseAddress() const { return baseaddr_; }

  // ---- plain words; setters recompute nothing ----
  Vec3d GetPosition() const { return V(OCD_POSITION); }
  void SetPositionQuiet(const Vec3d& v) { PutV(OCD_POSITION, v); }
  Vec3d GetTarget() const { return V(OCD_TARGET); }
  Vec3d GetAngle() const { return V(OCD_ANGLE); }
  void SetAngle(const Vec3d& v) { PutV(OCD_ANGLE, v); }
  Vec3d GetPitchYawRoll() const { return V(OCD_ANGLE); }
  void SetPitchYawRoll(double pitch, double yaw, double roll);
  double GetDistance() const { return F(OCD_DISTANCE); }
  void setDistance(double v) { PutF(OCD_DISTANCE, v); }
  double GetFOV() const { return F(OCD_FOV); }
  void SetFOV(double v) { PutF(OCD_FOV, v); }
  double GetAspect() const { return F(OCD_ASPECT); }
  void SetAspect(double v) { PutF(OCD_ASPECT, v); }
  double GetNear() const { return F(OCD_NEAR); }
  void SetNear(double v) { PutF(OCD_NEAR, v); }
  double GetFar() const { return F(OCD_FAR); }
  void SetFar(double v) { PutF(OCD_FAR, v); }
  bool GetLockView() const { return mcb_.Read(OCD_LOCKVIEW) != 0; }
  void SetLockView(bool on) { mcb_.Write(OCD_LOCKVIEW, on ? 1 : 0); }
  void SetPivotLock(bool on) { mcb_.Write(OCD_LOCKVIEW, on ? 1 : 0); }
  Vec3d GetDefaultPos() const { return V(OCD_DEFAULT_POS); }
  void SetDefaultPos(const Vec3d& v) { PutV(OCD_DEFAULT_POS, v); }
  Vec3d GetDefaultTarget() const { return V(OCD_DEFAULT_TARGET); }
  void SetDefaultTarget(const Vec3d& v) { PutV(OCD_DEFAULT_TARGET, v); }
  Vec3d GetDefaultAngle() const { return V(OCD_DEFAULT_ANGLE); }
  void SetDefaultAngle(const Vec3d& v) { PutV(OCD_DEFAULT_ANGLE, v); }
  bool GetDPos() const { return mcb_.Read(OCD_DPOS) != 0; }
  void SetDPos(bool on) { mcb_.Write(OCD_DPOS, on ? 1 : 0); }
  bool GetDView() const { return mcb_.Read(OCD_DVIEW) != 0; }
  void SetDView(bool on) { mcb_.Write(OCD_DVIEW, on ? 1 : 0); }
  double GetZoom() const { return F(OCD_ZOOM); }
  void SetZoom(double v) { PutF(OCD_ZOOM, v); }
  Quat4d GetQuaternion() const { return memUnpackQuat(mcb_, OCD_QUAT); }
  void SetQuaternion(const Quat4d& q) { memPackQuat(mcb_, OCD_QUAT, q); }
  double GetDollyRate() const { return F(OCD_DOLLYRATE); }
  void SetDollyRate(double v) { PutF(OCD_DOLLYRATE, v); }
  int64_t GetShakeFrames() const { return static_cast<int64_t>(mcb_.Read(OCD_SHAKEFRAMES)); }
  void SetShakeFrames(int64_t n) { mcb_.Write(OCD_SHAKEFRAMES, static_cast<uint64_t>(n)); }
  double GetShakeMax() const { return F(OCD_SHAKEMAX); }
  void SetShakeMax(double v) { PutF(OCD_SHAKEMAX, v); }
  Mat4d GetMatrix() const { return memUnpackMatrix4(mcb_, OCD_MATRIX); }
  void SetMatrix(const Mat4d& m) { memPackMatrix4(mcb_, OCD_MATRIX, m); }
  Vec3d GetForwardAxis() const { return V(OCD_FWD_VECTOR); }
  void SetForwardAxis(const Vec3d& v) { PutV(OCD_FWD_VECTOR, v); }
  Vec3d GetUpAxis() const { return V(OCD_UP_VECTOR); }
  void SetUpAxis(const Vec3d& v) { PutV(OCD_UP_VECTOR, v); }
  Vec3d GetLeftAxis() const { return V(OCD_LEFT_VECTOR); }
  void SetLeftAxis(const Vec3d& v) { PutV(OCD_LEFT_VECTOR, v); }
  double GetPanX() const { return F(OCD_PAN_X); }
  void SetPanX(double v) { PutF(OCD_PAN_X, v); }
  double GetPanY() const { return F(OCD_PAN_Y); }
  void SetPanY(double v) { PutF(OCD_PAN_Y, v); }
  Vec3d GetCamHome() const { return V(OCD_CAM_HOME); }
  void SetCamHome(const Vec3d& v) { PutV(OCD_CAM_HOME, v); }
  int64_t GetCameraCmd() const { return static_cast<int64_t>(mcb_.Read(OCD_CAM_CMD)); }
  void SetCameraCmd(int64_t c) { mcb_.Write(OCD_CAM_CMD, static_cast<uint64_t>(c)); }
  double GetCameraCmdValue() const { return F(OCD_CAM_CMD_VALUE); }
  void SetCameraCmdValue(double v) { PutF(OCD_CAM_CMD_VALUE, v); }
  double GetCameraCmdDelta() const { return F(OCD_CAM_CMD_DELTA); }
  void SetCameraCmdDelta(double v) { PutF(OCD_CAM_CMD_DELTA, v); }

  // All zero but elements 0-2 (left axis), 4-6 (up) and 8-10 (forward).
  Mat4d GetMatrixRotation() const;
  static Vec3d GetDefaultUpAxis() { return {0, 1, 0}; }
  static Vec3d GetDefaultLeftAxis() { return {1, 0, 0}; }
  static Vec3d GetDefaultForwardAxis() { return {0, 0, 1}; }
  // The zoom scale, the view matrix and the perspective matrix, in that order.
  std::array<Mat4d, 3> GetState() const;
  // Waits in 5 ms steps until no command is pending; false when the limit passed first.
  bool WaitCommand(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // The same wait, also ended (false) by a stop request.
  bool WaitCommand(std::stop_token stop, std::chrono::milliseconds limit) const;

  // ---- camera commands ----
  // Performs the command at once; values outside 1 to 20 do nothing.
  void DoCommandReal(TurtleCameraCommand cmd, double v);
  // Gradual: posts the command for a consumer without waiting (word 73 cleared, then value and
  // step, then the code, so a reader that sees the code finds its value). Otherwise performs it
  // at once and leaves the command words alone.
  void DoCommandNoBlock(TurtleCameraCommand cmd, double v, double d, bool gradual);
  // As DoCommandNoBlock, but a gradual post first waits for a pending command to be taken. The
  // wait ends at WaitCommand's limit or on stop; then nothing is posted and the answer is false.
  bool DoCommand(TurtleCameraCommand cmd, double v, double d, bool gradual,
                 std::stop_token stop = {});
  std::string String() const { return {}; }
  void FromString(const std::string&) {}

  // ---- aiming ----
  void LookAtWithPosition(const Vec3d& position, const Vec3d& target);
  void LookAtWithPositionUpDir(const Vec3d& position, const Vec3d& target, const Vec3d& upDir);
  void LookAtWithPositionF(double px, double py, double pz, double tx, double ty, double tz);
  void LookAtWithPositionUpDirF(double px, double py, double pz, double tx, double ty, double tz,
                                double ux, double uy, double uz);
  void SetPosition(const Vec3d& v) { LookAtWithPosition(v, GetTarget()); }
  void UpdateMatrix2() { LookAtWithPositionUpDir(GetPosition(), GetTarget(), GetUpAxis()); }
  // The whole view in one call: the view matrix is built from exactly these axes and eye.
  void Reconfigure(const Vec3d& eye, const Vec3d& target, const Vec3d& up, const Vec3d& left,
                   const Vec3d& forward, bool pivotlock, double zoom, double fov, double near,
                   double far);

  // ---- matrix ----
  void computeMatrix(bool reposition, bool moveTarget);
  void Compute() { computeMatrix(false, true); }
  void Update() { computeMatrix(true, false); }
  void ComputeMatrixSimple();
  void UpdateMatrix();

  // ---- target and distance ----
  void SetTarget(const Vec3d& v);
  void Home() { SetTarget(GetCamHome()); }
  void SetDistance(double v);
  void SetLookAtV(const Vec3d& v);
  void SetPos(double x, double y, double z) { SetPosV({x, y, z}); }
  void SetPosV(const Vec3d& v);

  // ---- moves ----
  void Advance(double a);
  void Ascend(double a);
  void Strafe(double a);
  void AdvanceLock(double a);
  void AscendLock(double a);
  void StrafeLock(double a);
  void Move(double dx, double dy, double dz);
  void Pan(double dx, double dy, double dz);

  // ---- rotation (degrees) ----
  void SetRotation(const Vec3d& angle);
  void Rotate(double x, double y, double z);
  void SetRotationByV(const Vec3d& up, const Vec3d& left, const Vec3d& forward);
  void HomeAxisRotate(double a, const Vec3d& axis, bool movePosition, bool moveTarget);
  void RelPitch(double a);
  void RelYaw(double a);
  void RelRoll(double a);
  void CameraPitch(double a);
  void Pitch(double a) { RelPitch(a); }
  void Yaw(double a) { RelYaw(a); }
  void Roll(double a) { RelRoll(a); }
  void Rotate3DX(double a) { RelPitch(a); }
  void Rotate3DY(double a) { RelYaw(a); }
  void Rotate3DZ(double a) { RelRoll(a); }
  void RotateAxisWithCompute(double a, const Vec3d& axis, bool moveTarget);
  void TiltHoriz(double a) { RotateAxisWithCompute(a, GetUpAxis(), true); }
  void TiltVert(double a) { RotateAxisWithCompute(a, GetLeftAxis(), true); }
  void RotateAxis(double a, const Vec3d& axis);
  // Returns the new eye position.
  Vec3d CalculateOrbit(double yaw, double pitch, double roll);
  Vec3d Orbit(double yaw, double pitch) { return CalculateOrbit(yaw, pitch, 0); }

  // ---- resets, from the defaults saved under the base address ----
  void ResetPosition();
  void ResetLookAt();
  void ResetOrientation();
  void ResetZoom();
  void ResetALL();

  // Whether a point in eye coordinates lies inside the zoomed frustum.
  bool InFrustum(const Vec3d& p) const;

 private:
  double F(int w) const { return ReadFloat(mcb_, w); }
  void PutF(int w, double v) { WriteFloat(mcb_, w, v); }
  Vec3d V(int w) const { return memUnpackVector3(mcb_, w); }
  void PutV(int w, const Vec3d& v) { memPackVector3(mcb_, w, v); }

  memory::MemoryControlBlock mcb_;
  int64_t baseaddr_;
  std::atomic<bool> inverted_{false};  // last state logged by Reconfigure
};

// A new camera over a private 80-word block at the base address. The slot is not used.
std::shared_ptr<OrbitCameraData> NewOrbitCamera(const std::shared_ptr<memory::MemoryMap>& mm,
                                                int slot, int64_t base, double fov, double aspect,
                                                double near, double far, const Vec3d& eye,
                                                const Vec3d& target, const Vec3d& angle);

}  // namespace gq::types
