/*
 * Adapts an orbit camera to the presentation's camera interface and builds a timer stage that
 * looks cameras up by number. A view caches nothing: getters read the shared camera data at each
 * call and setters change it directly, so several views of one camera agree.
 */
#include "kelbrin/camera_view.h"

#include "vantor/camera3.h"
#include "vantor/orbit_camera.h"

namespace gq::kelbrin {
namespace {

using presentation::Vec3;

class OrbitCameraView final : public presentation::CameraView {
 public:
  // Shares ownership, so the camera lives as long as the view. The pointer must not be null;
  // NewOrbitCameraView checks that first.
  explicit OrbitCameraView(std::shared_ptr<types::OrbitCameraData> camera)
      : c_(std::move(camera)) {}

  // The whole camera back to its defaults, the view matrix included.
  void ResetToDefaults() override {
    c_->ResetALL();
    // Set after the reset, so that the reference aspect stands whatever value the reset leaves.
    c_->SetAspect(vantor::kReferenceAspect);
  }

  Vec3 GetPos() const override { return vantor::memUnpackVector3(c_->MCB(), vantor::OCD_POSITION); }
  Vec3 GetTarget() const override {
    return vantor::memUnpackVector3(c_->MCB(), vantor::OCD_TARGET);
  }
  Vec3 GetAngles() const override { return vantor::memUnpackVector3(c_->MCB(), vantor::OCD_ANGLE); }
  double GetZoom() const override { return c_->GetZoom(); }
  double GetFOV() const override { return Word(vantor::OCD_FOV); }
  double GetNear() const override { return Word(vantor::OCD_NEAR); }
  double GetFar() const override { return Word(vantor::OCD_FAR); }
  double GetPanX() const override { return Word(vantor::OCD_PAN_X); }
  double GetPanY() const override { return Word(vantor::OCD_PAN_Y); }
  double GetAspect() const override { return Word(vantor::OCD_ASPECT); }

  void SetPos(const Vec3& pos) override { c_->SetPosition(pos); }
  void SetTarget(const Vec3& target) override { c_->SetTarget(target); }
  void SetAngles(const Vec3& a) override { c_->SetRotation(a); }
  void SetZoom(double zoom) override { c_->SetZoom(zoom); }
  void SetFOV(double fov) override { c_->SetFOV(fov); }
  void SetNear(double v) override { c_->SetNear(v); }
  void SetFar(double v) override { c_->SetFar(v); }
  // Pan is written straight to its word, while the other setters go through the camera's own
  // methods.
  void SetPanX(double v) override { vantor::WriteFloat(c_->MCB(), vantor::OCD_PAN_X, v); }
  void SetPanY(double v) override { vantor::WriteFloat(c_->MCB(), vantor::OCD_PAN_Y, v); }
  void SetAspect(double aspect) override { c_->SetAspect(aspect); }

 private:
  double Word(int w) const { return vantor::ReadFloat(c_->MCB(), w); }
  std::shared_ptr<types::OrbitCameraData> c_;
};

}  // namespace

std::unique_ptr<presentation::CameraView> NewOrbitCameraView(
    std::shared_ptr<types::OrbitCameraData> camera) {
  if (!camera) return nullptr;
  return std::make_unique<OrbitCameraView>(std::move(camera));
}

std::shared_ptr<presentation::TimerStage> NewProgramStage(MappedCameras cameras) {
  return std::make_shared<presentation::TimerStage>(
      [cameras = std::move(cameras)](interfaces::Interpretable&, int n) {
        // The lookup runs on each call, so a changed mapping shows at the next one. An empty
        // mapping and a null camera both give a null view.
        return cameras ? NewOrbitCameraView(cameras(n)) : nullptr;
      });
}

}  // namespace gq::kelbrin
