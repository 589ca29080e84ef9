#pragma once
// 3D scene settings: camera defaults and saved camera states, lights, line lighting, and the
// registries of pictures drawn over the view.

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/settings/locked.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"

namespace gq::settings {

struct OverlayConfiguration;
struct StickerConfiguration;

// The static camera defaults share field of view 60, eye (853.33333344, 480, CDIST), target
// (853.33333344, 480, 0), zoom 1 and zero vectors otherwise.
constexpr CameraDefaults MakeCameraDefaults(double near, double far, double aspect,
                                            bool pivot_lock) {
  CameraDefaults c;
  c.FOV = 60;
  c.Near = near;
  c.Far = far;
  c.Aspect = aspect;
  c.Eye = {853.33333344, 480, static_cast<double>(CDIST)};
  c.Target = {853.33333344, 480, 0};
  c.Zoom = 1;
  c.PivotLock = pivot_lock;
  return c;
}

inline const CameraDefaults CameraOSDDefaults = MakeCameraDefaults(800, 5000, 1.77778, false);
inline const CameraDefaults CameraTextDefaults = MakeCameraDefaults(800, 5000, 1.777777778, false);
inline const CameraDefaults CameraVectorDefaults = MakeCameraDefaults(12, 30000, 1.777777778, true);
// Graphics-layer cameras 0 to 7.
inline const std::array<CameraDefaults, 8> GFXCameraDefaults = {
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12, 30000, 1.777777778, true),
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12750, 16000, 1.777777778, true),
    MakeCameraDefaults(12750, 14750, 1.777777778, true),
};

using CameraRef = std::shared_ptr<const CameraDefaults>;

// The configuration each perspective camera was created with, by camera number.
inline Locked<std::unordered_map<int64_t, CameraDefaults>> CameraInitDefaults;
// Saved camera states by name (its lock is the one the camera-state operations hold).
inline Locked<std::unordered_map<std::string, CameraRef>> LogoCameraPos;
// The main camera's view, stored by the render callback.
inline Locked<CameraRef> MainCameraView;

using LightList = std::vector<std::shared_ptr<const LogoLightConfig>>;
inline PerSlot<Locked<LightList>> LogoLightPos;

// The normal given to drawn lines.
inline Locked<Vec3> LinesNormal;

inline Locked<std::shared_ptr<const PositionableOverlay>> PositionOverlay;

// Camera overlays (reader/writer lock) and stickers, by exact name.
inline Locked<std::unordered_map<std::string, std::shared_ptr<OverlayConfiguration>>,
              std::shared_mutex>
    VideoOverlays;
inline Locked<std::unordered_map<std::string, std::shared_ptr<StickerConfiguration>>> Stickers;

}  // namespace gq::settings
