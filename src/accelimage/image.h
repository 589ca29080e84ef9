#pragma once
// RGBA images held as bytes, and the fill, blend, copy and scale routines the display layers
// paint with. Every routine writes the bytes directly, clips to the destination's bounds and
// never fails; none premultiplies alpha.
//
// An image is drawn into by one thread at a time (its owner).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace gq::accelimage {

struct Point {
  int X = 0;
  int Y = 0;
  bool operator==(const Point&) const = default;
};

// A half-open rectangle: Min included, Max excluded.
struct Rect {
  Point Min;
  Point Max;

  int Dx() const { return Max.X - Min.X; }
  int Dy() const { return Max.Y - Min.Y; }
  bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
  // The overlap of the two, or the empty rectangle (0,0)-(0,0).
  Rect Intersect(const Rect& other) const;
  bool operator==(const Rect&) const = default;
};

inline Rect MakeRect(int x0, int y0, int x1, int y1) { return Rect{{x0, y0}, {x1, y1}}; }

struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  bool operator==(const Color&) const = default;
};

// Any picture that can be read pixel by pixel as 8-bit RGBA.
class Image {
 public:
  virtual ~Image() = default;
  virtual Rect Bounds() const = 0;
  virtual Color At(int x, int y) const = 0;
};

// Four bytes per pixel (R, G, B, A); pixel (x, y) starts at (y - Min.Y) * Stride + (x - Min.X) * 4.
class RGBAImage : public Image {
 public:
  std::vector<uint8_t> Pix;
  int Stride = 0;
  Rect Rectangle;

  Rect Bounds() const override { return Rectangle; }
  Color At(int x, int y) const override;
  void Set(int x, int y, Color c);
  // The byte offset of a pixel inside the bounds.
  std::size_t PixOffset(int x, int y) const {
    return static_cast<std::size_t>(y - Rectangle.Min.Y) * Stride +
           static_cast<std::size_t>(x - Rectangle.Min.X) * 4;
  }
  bool Contains(int x, int y) const {
    return x >= Rectangle.Min.X && x < Rectangle.Max.X && y >= Rectangle.Min.Y &&
           y < Rectangle.Max.Y;
  }
};

// A transparent black image over the bounds (an empty one for empty bounds).
std::shared_ptr<RGBAImage> NewRGBA(Rect bounds);

using Filter = std::function<Color(int x, int y, Color c)>;

void FillRGBA(RGBAImage& dest, Rect rect, Color c);
// Blends c over every pixel: opaque c replaces; a pixel with alpha 0 takes c as it is; otherwise
// each byte becomes trunc(old * (1 - a) + new * a) with a = A / 255, alpha included.
void FillRGBAMix(RGBAImage& dest, Rect rect, Color c);
// Every pixel (x, y) becomes filter(x, y, c), with the pixel's own coordinates in dest.
void FillRGBAWithFilter(RGBAImage& dest, Rect rect, Color c, const Filter& filter);
// Copies src pixels into rect (clipped to dest), starting at src pixel p for the clipped
// rectangle's top-left corner. Source pixels outside src leave their destination unchanged.
void DrawImageRGBAOffset(RGBAImage& dest, Rect rect, const RGBAImage& src, Point p);
// Fills dest with src scaled to dest's size, nearest pixel, no filtering.
void DrawImageRGBAScaled(RGBAImage& dest, const RGBAImage& src);
// A new width by height image at (0, 0) holding src scaled; empty for a size of 0 or less.
std::shared_ptr<RGBAImage> ScaleImageSimple(const RGBAImage& src, int width, int height);
// The image itself when it already is an RGBA image, else a converted copy with the same bounds.
std::shared_ptr<RGBAImage> ImageRGBA(const std::shared_ptr<Image>& image);

// Tinted copies of source images by tint colour, kept for the whole process.
struct TintCacheTable {
  std::mutex Mutex;
  std::map<const Image*, std::map<uint32_t, std::shared_ptr<RGBAImage>>> Images;
};
TintCacheTable& TintCache();

}  // namespace gq::accelimage
