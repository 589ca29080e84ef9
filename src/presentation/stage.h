#pragma once
// What applying and snapshotting a presentation state needs of a slot beyond its interpreter:
// views over the slot's mapped cameras, one-shot timers and short waits. The machine slot
// provides the real ones; tests hand in fakes.

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "core/interfaces/forward.h"

namespace gq::presentation {

using Vec3 = std::array<double, 3>;

// One mapped camera of a slot's memory (camera 0 serves the text layers, 1 to 8 the graphics
// layers). Changes go straight to the camera's memory words.
class CameraView {
 public:
  virtual ~CameraView() = default;

  virtual void ResetToDefaults() = 0;

  virtual Vec3 GetPos() const = 0;
  virtual Vec3 GetTarget() const = 0;
  virtual Vec3 GetAngles() const = 0;
  virtual double GetZoom() const = 0;
  virtual double GetFOV() const = 0;
  virtual double GetNear() const = 0;
  virtual double GetFar() const = 0;
  virtual double GetPanX() const = 0;
  virtual double GetPanY() const = 0;
  virtual double GetAspect() const = 0;

  virtual void SetPos(const Vec3& pos) = 0;
  virtual void SetTarget(const Vec3& target) = 0;
  virtual void SetAngles(const Vec3& angles) = 0;
  virtual void SetZoom(double zoom) = 0;
  virtual void SetFOV(double fov) = 0;
  virtual void SetNear(double nearPlane) = 0;
  virtual void SetFar(double farPlane) = 0;
  virtual void SetPanX(double panX) = 0;
  virtual void SetPanY(double panY) = 0;
  virtual void SetAspect(double aspect) = 0;
};

class Stage {
 public:
  virtual ~Stage() = default;

  // A view over mapped camera cameraIndex (0 to 8) of the interpreter's slot; none when the slot
  // has no camera memory.
  virtual std::unique_ptr<CameraView> Camera(interfaces::Interpretable& ent, int cameraIndex) = 0;
  // Runs the task once on a timer thread after the delay. The stage owns that thread and must
  // cancel what is pending before the slot's interpreter goes away.
  virtual void After(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Blocks the caller for the duration.
  virtual void Wait(std::chrono::milliseconds duration) = 0;
};

}  // namespace gq::presentation
