#pragma once
// PerspCamera: the view camera over an orbit camera's word block. It sets up the projection and
// model-view matrices for one layer per frame with a letterbox that keeps a 16:9 reference
// picture, shakes, moves the eye and target along dolly queues one step per frame, converts
// between world and window coordinates, runs numbered commands and has a JSON form.
// Main thread only; the block may be written by the machine side meanwhile.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "vantor/orbit_camera.h"

namespace gq::settings {
struct CameraDefaults;
}  // namespace gq::settings

namespace gq::vantor {

struct LightSource;

struct PRect {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool operator==(const PRect&) const = default;
};

struct CRect {
  double L = 0, R = 0, T = 0, B = 0;
};

struct LayerPosMod {
  double XPercent = 0, YPercent = 0;
};

inline constexpr double kReferenceAspect = 1.777777778;
inline constexpr double kReferenceHeight = 900;
// Dolly queues never grow beyond this many points; a longer move takes larger steps.
inline constexpr int kMaxDollySteps = 10'000;

class PerspCamera {
 public:
  explicit PerspCamera(std::shared_ptr<OrbitCameraData> orbit);

  OrbitCameraData& Orbit() { return *orbit_; }
  OrbitCameraData* operator->() { return orbit_.get(); }

  void ApplyWindow(const PRect& master, const LayerPosMod& pos, const CRect& crect, double aspect,
                   double fov, double multiplier, const LightSource* light);
  void Apply(const CRect& crect, double aspect, double fov, const LayerPosMod& pos,
             double multiplier, const LightSource* light);

  Result<Vec3d> ScreenPosToWorldPos(const Vec3d& win, double aspect, double fov,
                                    const std::array<double, 4>& viewport);
  Vec3d WorldPosToScreenPos(const Vec3d& world, double aspect, double fov,
                            const std::array<double, 4>& viewport);

  // One numbered command; command 18 returns the JSON text, every other an empty text.
  std::string Command(const std::vector<uint64_t>& words);

  void ResetALL();
  void Move(double dx, double dy, double dz);
  void SetTargetPosition(double x, double y, double z);
  void CalculateMotion(const Vec3d& start, const Vec3d& end);
  void CalculateTargetMotion(const Vec3d& start, const Vec3d& end);

  std::string ToJSON();
  void FromJSON(const std::string& text);

  std::vector<Vec3d> DollyPos;
  std::vector<Vec3d> DollyTarget;
  PRect ViewPort;
  PRect PixelViewPort;
  bool ZoomViewport = false;
  // Uniform fractions in [0, 1) for the shake; the process generator by default.
  std::function<double()> Random;

 private:
  void FillQueue(std::vector<Vec3d>& queue, const Vec3d& start, const Vec3d& end);

  std::shared_ptr<OrbitCameraData> orbit_;
};

PRect CalcReferenceViewport(double wide_aspect, double screen_aspect);
PRect ApplyTo(const PRect& p, const PRect& master, const LayerPosMod& pos);

// Column-major perspective matrix: f = 1 / tan(fov / 2).
std::array<double, 16> Perspective(double fov, double aspect, double near, double far);

std::shared_ptr<PerspCamera> NewPerspCameraWithConfig(const std::shared_ptr<memory::MemoryMap>& mm,
                                                      int slot, int64_t base,
                                                      const settings::CameraDefaults& config);

}  // namespace gq::vantor
