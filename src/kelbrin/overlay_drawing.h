#pragma once
// The pictures drawn over the scene and under the text: the stickers and the frame buffers of
// placed overlays, each at its rectangle of the placement space (the text camera's play field).
// Window thread only.
//
// Each placed overlay gets a frame buffer (`OverlayHeight` high, `OverlayAspect` wide) and a
// camera of its own; the window draws the scene from the overlay's turtle into it and then the
// picture into its rectangle. The frame buffers are kept here as well as in the overlay's
// `Object`, so those of removed overlays are freed on this thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::memory {
class MemoryMap;
struct BackdropState;
}  // namespace gq::memory
namespace gq::settings {
struct OverlayConfiguration;
}  // namespace gq::settings
namespace gq::vantor {
class FrameBuffer;
class Texture;
class Mesh;
class PerspCamera;
}  // namespace gq::vantor

namespace gq::kelbrin {

struct Playfield;

// The backdrop picture as the window keeps it. No frame step draws it.
struct Backdrop {
  std::shared_ptr<vantor::Texture> Texture;
  std::string Path;  // the loaded path and opacity, "path:opacity"; empty for none
  double X = 0, Y = 0, Z = 0;
  double Opacity = 0, Aspect = 0, Zoom = 0, ZoomFactor = 0;
  int64_t CameraIndex = 0;
  bool CameraTrack = false;
};

// Reads a picture file into a texture; an error when it cannot be read, none when it does not
// decode.
using BackdropLoader =
    std::function<Result<std::shared_ptr<vantor::Texture>>(const std::string& path)>;

// Brings the backdrop in step with the memory map's backdrop: cleared when there is none, only
// the opacity taken when just that changed, loaded anew when the path did. A file that cannot be
// read clears the backdrop and resets the memory map's (through reset); one that does not
// decode is tried again at the next check. cameraAspect is the graphics camera's aspect word.
void CheckBackdrop(Backdrop& bg, const memory::BackdropState& in, double cameraAspect,
                   const BackdropLoader& load, const std::function<void()>& reset);

// What the indicator lights show: the slot's drive light words and its recorder's states.
struct IndicatorInputs {
  std::function<uint64_t()> Drive0, Drive1;
  std::function<bool()> PlaysBackwards, PlaysForwards, WaitsForWorld, Records;
};

struct IndicatorLight {
  std::string OnImage;
  float X = 0, Y = 0, Z = 0, W = 0, H = 0;
  std::function<bool()> Lit;
};

// The eight indicator lights in drawing order. No frame step draws them.
std::vector<IndicatorLight> IndicatorLights(const IndicatorInputs& in);

class OverlayDrawing {
 public:
  // Draws the graphics layers with the camera over the play field (the frame buffer's).
  using SceneDraw = std::function<void(vantor::PerspCamera& camera, const Playfield& field)>;

  OverlayDrawing();
  ~OverlayDrawing();
  OverlayDrawing(const OverlayDrawing&) = delete;
  OverlayDrawing& operator=(const OverlayDrawing&) = delete;

  // Brings the frame buffers in step with the placed overlays (made, resized, and freed for the
  // overlays that are gone) and, when drawScenes is set and the meta mode is on, draws the scene
  // from each shown overlay's turtle into its frame buffer. An overlay whose turtle has no view
  // yet keeps no picture. The viewport is set back to the window's framebuffer size. The answer
  // is whether a shown overlay (a new one, or one resized) waits for its scene to be drawn: a
  // frame that keeps the scene's picture draws no view, and the next one must.
  bool RenderViews(const std::shared_ptr<memory::MemoryMap>& ram, const SceneDraw& scene,
                   std::array<int, 2> window, bool drawScenes);
  // Frees every frame buffer and empties the overlays' objects.
  void Release();
  // The frame buffers held, for tests.
  size_t ViewCount() const { return views_.size(); }

  // Brings the positioned picture (the catalogue's project picture) in step with the
  // `PositionOverlay` setting: loaded again only when its path or placement changes. A picture
  // that cannot be read clears the setting; one that does not decode is not tried again until
  // the setting changes.
  void CheckPositioned(const BackdropLoader& load);
  // The positioned picture's texture, none while nothing is shown.
  const std::shared_ptr<vantor::Texture>& Positioned() const { return posTexture_; }

  // Draws every sticker and every placed overlay that has a frame buffer, unless the meta mode
  // is off; nothing with a position narrower than one unit or disabled.
  void Draw(vantor::PerspCamera& textCamera, const Playfield& play);
  // Draws the positioned picture, meta mode or not. It goes over the text layers: the panel it
  // belongs to clears its cells to an opaque background, and its text lies below the picture.
  void DrawPositioned(vantor::PerspCamera& textCamera, const Playfield& play);
  // What the drawing depends on, for the frame's comparison with the last one drawn.
  void PutInputs(std::vector<uint64_t>& in) const;

 private:
  // The part of a texture a plane shows: u from, v from, u to, v to.
  using Crop = std::array<float, 4>;
  static constexpr Crop kWhole{0, 0, 1, 1};
  struct Plane {
    float W = 0, H = 0;
    Crop Coords = kWhole;
    std::shared_ptr<vantor::Mesh> Mesh;
  };
  // One plane per picture, made anew when its size or crop changes.
  vantor::Mesh& PlaneFor(const std::string& key, float w, float h, bool upright,
                         const Crop& coords = kWhole);
  // The positioned picture alone, or the placed overlays and stickers.
  void Draw(vantor::PerspCamera& textCamera, const Playfield& play, bool positioned);
  std::map<std::string, Plane> planes_;
  struct View {
    std::weak_ptr<settings::OverlayConfiguration> Config;
    std::shared_ptr<vantor::FrameBuffer> Buffer;
    // Whether its scene was drawn since the buffer was made or resized (with a picture or not).
    bool Drawn = false;
  };
  // By overlay name.
  std::map<std::string, View> views_;
  // The positioned picture and the setting it was loaded for (or failed to decode for).
  std::shared_ptr<vantor::Texture> posTexture_;
  std::string posPath_;
  double posX_ = 0, posY_ = 0, posW_ = 0, posH_ = 0;
};

}  // namespace gq::kelbrin
