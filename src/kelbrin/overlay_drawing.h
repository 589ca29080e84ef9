#pragma once
// The pictures drawn over the scene and under the text: the stickers and the frame buffers of
// placed overlays, each at its rectangle of the placement space (the text camera's play field).
// Window thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gq::vantor {
class Mesh;
class PerspCamera;
}  // namespace gq::vantor

namespace gq::kelbrin {

struct Playfield;

class OverlayDrawing {
 public:
  // Draws every sticker and every placed overlay that has a frame buffer, unless the meta mode
  // is off; nothing with a position narrower than one unit or disabled.
  void Draw(vantor::PerspCamera& textCamera, const Playfield& play);
  // What the drawing depends on, for the frame's comparison with the last one drawn.
  void PutInputs(std::vector<uint64_t>& in) const;

 private:
  struct Plane {
    float W = 0, H = 0;
    std::shared_ptr<vantor::Mesh> Mesh;
  };
  // One plane per picture, made anew when its size changes.
  vantor::Mesh& PlaneFor(const std::string& key, float w, float h, bool upright);
  std::map<std::string, Plane> planes_;
};

}  // namespace gq::kelbrin
