#pragma once
// The last picture of the scene, kept in a framebuffer of its own (colour and depth) so that a
// frame in which only the text changed draws the text over it instead of drawing the scene
// again. It also keeps the GL state the scene pass left, which the text pass inherits.
// Main thread only; the GL context must be current.

#include <array>
#include <cstdint>

namespace gq::kelbrin {

// A rectangle of the window in pixels, rows counted from the bottom; X1 and Y1 lie just past it.
struct PictureArea {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
  bool operator==(const PictureArea&) const = default;
};

class ScenePicture {
 public:
  ScenePicture() = default;
  ~ScenePicture();
  ScenePicture(const ScenePicture&) = delete;
  ScenePicture& operator=(const ScenePicture&) = delete;

  // Copies the window's picture of width × height (its depth too unless colourOnly) and the
  // scene pass's state. A driver that cannot copy turns the picture off for good.
  void Keep(int width, int height, bool colourOnly = false);
  // Copies the area of the window into a picture of this size already kept; false, with the
  // picture forgotten, when it cannot.
  bool KeepArea(int width, int height, const PictureArea& area);
  // Whether a picture of this size is kept.
  bool Has(int width, int height) const;
  // Puts the kept picture back into the window and the state after it; false, with nothing
  // drawn, when there is none of this size.
  bool Restore(int width, int height);
  // Puts back only the area, in colour alone when colourOnly; with the state only when
  // withState.
  bool RestoreArea(int width, int height, const PictureArea& area, bool colourOnly, bool withState);
  // Forgets the picture (the next frame draws the scene).
  void Drop() { kept_ = false; }
  bool Broken() const { return broken_; }

 private:
  bool Ensure(int width, int height);
  void Release();
  void RestoreState();

  uint32_t fbo_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  bool kept_ = false;
  bool colourOnly_ = false;
  bool broken_ = false;
  // The scene pass's state: the enables below, the current colour, two-sided lighting.
  std::array<bool, 15> enables_{};
  std::array<float, 4> colour4_{1, 1, 1, 1};
  bool twoSided_ = false;
};

}  // namespace gq::kelbrin
