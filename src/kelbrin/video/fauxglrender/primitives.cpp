/*
 * Gives the capture renderer's basic triangle, normal and colour ramp calls their plain signatures
 * and hands the work to the shape templates, with CaptureSink as the target that receives the
 * faces.
 */
#include "kelbrin/video/fauxglrender/primitives.h"

#include <algorithm>

#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::fauxglrender {

Vec3f calcNormal(Vec3f p1, Vec3f p2, Vec3f p3, bool rev) {
  return rev ? calcNormalForTriangle(p1, p2, p3) : normal(p1, p2, p3);
}

void Triangle(Mesh& m, Vec3f a, Vec3f b, Vec3f c, const std::vector<float>& color, bool backSide,
              bool twoSided) {
  // Entries missing from the list keep this 1, so {0.5, 0, 0} becomes (0.5, 0, 0, 1) and an empty
  // list gives opaque white.
  float k[4] = {1, 1, 1, 1};
  std::copy_n(color.begin(), std::min<size_t>(color.size(), 4), k);
  const Color4 col{k[0], k[1], k[2], k[3]};
  shapes::TriangleC<CaptureSink>(m, a, b, c, col, col, col, backSide, twoSided);
}

void TriangleC(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
               bool twoSided) {
  shapes::TriangleC<CaptureSink>(m, a, b, c, ca, cb, cc, backSide, twoSided);
}

std::vector<Color4> interpColors(Color4 c1, Color4 c2, int64_t midpoints) {
  return shapes::InterpColors(c1, c2, midpoints);
}

}  // namespace gq::fauxglrender
