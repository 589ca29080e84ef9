#pragma once
// What the shell asks of every text layer, in slot order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/types/screen/layer_spec.h"

namespace gq::memory {
class MemoryControlBlock;
}
namespace gq::types {
class VideoColor;
}
namespace gq::vantor {
class Texture;
}

namespace gq::video {

// What changed in a view's picture since it was last asked. A change with an area touched
// only that rectangle of the view's plane (world units, x0 < x1, y0 < y1, at depth z); one
// without an area may have changed any of it.
struct PictureChange {
  bool Changed = false;
  bool HasArea = false;
  std::array<float, 4> Area{};
  float Z = 0;
};

// Where a view's plane holds pixels that are not wholly transparent: the rectangle x0, y0, x1,
// y1 of the plane (world units) at depth z, or nothing at all when Empty. Outside it Render
// draws only fragments that the alpha test discards.
struct PaintedArea {
  bool Empty = false;
  std::array<float, 4> Area{};
  float Z = 0;
};

class HUDView {
 public:
  virtual ~HUDView() = default;
  virtual void DoneSelect() = 0;
  virtual void DragSelect(int x, int y) = 0;
  virtual void Fetch() = 0;
  virtual void ForceRefresh() = 0;
  virtual std::shared_ptr<memory::MemoryControlBlock> GetBuffer() = 0;
  virtual std::array<uint16_t, 4> GetLastBounds() = 0;
  virtual std::shared_ptr<vantor::Texture> GetScreenTex() = 0;
  virtual bool GetSelActive() = 0;
  virtual std::shared_ptr<types::LayerSpecMapped> GetSpec() = 0;
  virtual std::string GetText(const types::LayerRect& r) = 0;
  virtual std::shared_ptr<types::VideoColor> GetTint() = 0;
  virtual bool GetTintChanged() = 0;
  virtual bool NeedsRefresh() = 0;
  virtual void Render() = 0;
  virtual void SetChanged(bool b) = 0;
  virtual void SetFormat(types::LayerFormat f) = 0;
  virtual void SetNeedsRefresh(bool b) = 0;
  virtual void SetPosChanged(bool b) = 0;
  virtual void SetTint(std::shared_ptr<types::VideoColor> c) = 0;
  virtual void SetTintChanged(bool b) = 0;
  virtual void StartSelect(int x, int y) = 0;
  virtual void Update() = 0;
  // Whether what Render would draw differs from what it drew last (a new picture uploaded, a
  // new place or size); clears the mark. A view that cannot tell always says yes.
  virtual bool TakePictureChanged() { return true; }
  // As TakePictureChanged, with the area of the change where the view knows it.
  virtual PictureChange TakePictureChange() { return PictureChange{TakePictureChanged()}; }
  // Where Render would draw visible pixels now, or none when the view cannot tell.
  virtual std::optional<PaintedArea> Painted() { return std::nullopt; }
};

}  // namespace gq::video
