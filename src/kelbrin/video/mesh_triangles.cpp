/*
 * Binds the shared triangle and colour ramp templates to the window's mesh and colour types, and
 * adds a variant that gives the back its own colour.
 */
#include "kelbrin/video/mesh_triangles.h"

#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::video {

void TriangleC(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
               vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
               bool twoSided) {
  shapes::TriangleC<WindowSink>(m, a, b, c, ca, cb, cc, backSide, twoSided);
}

void TriangleCB(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
                vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
                bool twoSided, vantor::Color4 bc) {
  const vantor::Vec3f n = vantor::normal(a, b, c);
  shapes::EmitTriangle<WindowSink>(m, a, b, c, n, ca, cb, cc);
  // The back reverses the corners to face the other way, and its normal depends on twoSided.
  if (backSide)
    shapes::EmitTriangle<WindowSink>(m, c, b, a, shapes::BackNormal(n, twoSided), bc, bc, bc);
}

std::vector<vantor::Color4> interpColors(vantor::Color4 c1, vantor::Color4 c2, int64_t midpoints) {
  // The ends are included: one midpoint gives c1, the middle colour and c2.
  return shapes::InterpColors(c1, c2, midpoints);
}

}  // namespace gq::video
