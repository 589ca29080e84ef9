/*
 * Fills, copies and scales RGBA pixels kept in one byte buffer, four bytes to a pixel in the order
 * R, G, B, A. Rectangles are half-open: Max lies just outside. The fills and the offset copy clip
 * to the destination first and then address the buffer through PixOffset, so the clip is what
 * keeps their writes in range, while At and Set test each point themselves. NewRGBA makes the
 * zeroed buffers that scaling and conversion draw into. Nothing here takes a lock, so an image
 * shared between threads needs its callers to take turns.
 */
#include "accelimage/image.h"

#include <algorithm>
#include <cstring>

namespace gq::accelimage {

// Rectangles that do not meet give the default Rect, not an inverted one: x from 0 to 10 against
// 20 to 30 would leave Min 20 and Max 10.
Rect Rect::Intersect(const Rect& other) const {
  Rect r{{std::max(Min.X, other.Min.X), std::max(Min.Y, other.Min.Y)},
         {std::min(Max.X, other.Max.X), std::min(Max.Y, other.Max.Y)}};
  if (r.Empty()) return Rect{};
  return r;
}

Color RGBAImage::At(int x, int y) const {
  if (!Contains(x, y)) return Color{};
  const uint8_t* p = &Pix[PixOffset(x, y)];
  return Color{p[0], p[1], p[2], p[3]};
}

void RGBAImage::Set(int x, int y, Color c) {
  if (!Contains(x, y)) return;
  uint8_t* p = &Pix[PixOffset(x, y)];
  p[0] = c.R;
  p[1] = c.G;
  p[2] = c.B;
  p[3] = c.A;
}

// Empty bounds give an image with no pixels, never a null pointer.
std::shared_ptr<RGBAImage> NewRGBA(Rect bounds) {
  auto img = std::make_shared<RGBAImage>();
  if (bounds.Empty()) return img;
  img->Rectangle = bounds;
  img->Stride = bounds.Dx() * 4;
  // The cast comes before the multiplication, so the byte count of a large image is worked out in
  // size_t and not in int.
  img->Pix.assign(static_cast<std::size_t>(img->Stride) * bounds.Dy(), 0);
  return img;
}

void FillRGBA(RGBAImage& dest, Rect rect, Color c) {
  Rect r = rect.Intersect(dest.Rectangle);
  if (r.Empty()) return;
  const uint8_t px[4] = {c.R, c.G, c.B, c.A};
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    uint8_t* p = &dest.Pix[dest.PixOffset(r.Min.X, y)];
    for (int x = r.Min.X; x < r.Max.X; ++x, p += 4) std::memcpy(p, px, 4);
  }
}

// Mixes by the colour's alpha. Red 200 with alpha 128 over red 100 gives 100 * 0.498 + 200 *
// 0.502, cut down to 150. An opaque colour would replace every byte anyway, so it takes the plain
// fill.
void FillRGBAMix(RGBAImage& dest, Rect rect, Color c) {
  if (c.A == 255) {
    FillRGBA(dest, rect, c);
    return;
  }
  Rect r = rect.Intersect(dest.Rectangle);
  if (r.Empty()) return;
  const double a = c.A / 255.0;
  const double keep = 1.0 - a;
  const uint8_t nv[4] = {c.R, c.G, c.B, c.A};
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    uint8_t* p = &dest.Pix[dest.PixOffset(r.Min.X, y)];
    for (int x = r.Min.X; x < r.Max.X; ++x, p += 4) {
      // A fully transparent pixel takes the new colour whole; mixing would let its invisible
      // colour bytes tint the result.
      if (p[3] == 0) {
        std::memcpy(p, nv, 4);
        continue;
      }
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(p[i] * keep + nv[i] * a);
    }
  }
}

// The filter is given the destination's coordinates and the fill colour, not the pixel already
// there, and its answer is stored without mixing. An empty filter draws nothing.
void FillRGBAWithFilter(RGBAImage& dest, Rect rect, Color c, const Filter& filter) {
  Rect r = rect.Intersect(dest.Rectangle);
  if (r.Empty() || !filter) return;
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    for (int x = r.Min.X; x < r.Max.X; ++x) dest.Set(x, y, filter(x, y, c));
  }
}

void DrawImageRGBAOffset(RGBAImage& dest, Rect rect, const RGBAImage& src, Point p) {
  Rect r = rect.Intersect(dest.Rectangle);
  if (r.Empty()) return;
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    const int sy = p.Y + (y - r.Min.Y);
    for (int x = r.Min.X; x < r.Max.X; ++x) {
      const int sx = p.X + (x - r.Min.X);
      // Where the source has no pixel, the destination keeps its own.
      if (!src.Contains(sx, sy)) continue;
      std::memcpy(&dest.Pix[dest.PixOffset(x, y)], &src.Pix[src.PixOffset(sx, sy)], 4);
    }
  }
}

// Takes the nearest source pixel at or before each scaled position, without smoothing. From width
// 2 to width 5 the factor is 0.4, so columns 0 to 2 copy source column 0, and 3 and 4 copy column
// 1.
void DrawImageRGBAScaled(RGBAImage& dest, const RGBAImage& src) {
  const int dw = dest.Rectangle.Dx(), dh = dest.Rectangle.Dy();
  const int sw = src.Rectangle.Dx(), sh = src.Rectangle.Dy();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const double xf = static_cast<double>(sw) / dw;
  const double yf = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    const int sy = std::min(sh - 1, static_cast<int>(y * yf));
    for (int x = 0; x < dw; ++x) {
      const int sx = std::min(sw - 1, static_cast<int>(x * xf));
      // Rows and columns count from the start of each buffer, so the images' Min corners play no
      // part.
      std::memcpy(&dest.Pix[static_cast<std::size_t>(y) * dest.Stride + x * 4],
                  &src.Pix[static_cast<std::size_t>(sy) * src.Stride + sx * 4], 4);
    }
  }
}

// Negative sizes become 0 and give an empty image, which the scaler leaves alone.
std::shared_ptr<RGBAImage> ScaleImageSimple(const RGBAImage& src, int width, int height) {
  auto out = NewRGBA(MakeRect(0, 0, std::max(width, 0), std::max(height, 0)));
  DrawImageRGBAScaled(*out, src);
  return out;
}

// An image that is already RGBA comes back as the same object, so writing to the result changes
// the argument too. Other kinds are copied pixel by pixel with their bounds kept, and null gives
// null.
std::shared_ptr<RGBAImage> ImageRGBA(const std::shared_ptr<Image>& image) {
  if (!image) return nullptr;
  if (auto rgba = std::dynamic_pointer_cast<RGBAImage>(image)) return rgba;
  const Rect b = image->Bounds();
  auto out = NewRGBA(b);
  for (int y = b.Min.Y; y < b.Max.Y; ++y) {
    for (int x = b.Min.X; x < b.Max.X; ++x) out->Set(x, y, image->At(x, y));
  }
  return out;
}

// One table for the whole process, made on the first call and handed out by reference, so a change
// by one caller is seen by all.
TintCacheTable& TintCache() {
  static TintCacheTable table;
  return table;
}

}  // namespace gq::accelimage
