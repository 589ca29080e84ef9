/*
 * Builds solids and outlines from corner points, and an arc as a chain of pipes. The corner shapes
 * are templates instantiated here with WindowSink, so their face order and winding are set in the
 * templates and the functions here only pass arguments on. The arc has its own path: it takes
 * segment points on a unit circle, scales and places them, and appends one coloured cylinder per
 * segment to a single mesh.
 */
#include "kelbrin/video/mesh_corners.h"

#include <cmath>

#include "core/settings/settings.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/corners.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

// The result is not normalized: parallel inputs give a zero vector, and swapping the arguments
// flips the sign.
Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

}  // namespace

std::shared_ptr<vantor::Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c,
                                                      Vec3f d, Vec3f e, Color4 ca, Color4 cb,
                                                      Color4 cc, Color4 cd, Color4 ce) {
  return shapes::Pyramid<WindowSink>(twosided, a, b, c, d, e, ca, cb, cc, cd, ce);
}

std::shared_ptr<vantor::Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                               std::array<float, 2> f, std::array<float, 2> l,
                                               std::array<float, 2> t, bool invert,
                                               const std::array<Color4, 8>& c) {
  return shapes::BoxQuads<WindowSink>(twosided, v, f, l, t, invert, c);
}

std::shared_ptr<vantor::Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                                   Vec3f f, bool invert) {
  return shapes::Shard<WindowSink>(a, b, c, d, e, f, invert);
}

std::shared_ptr<vantor::Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                               Vec3f f) {
  return shapes::ShardLines<WindowSink>(a, b, c, d, e, f);
}

std::shared_ptr<vantor::Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v) {
  return shapes::BoxLines<WindowSink>(v);
}

std::shared_ptr<vantor::Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                            Vec3f u, Vec3f r, bool, float fullAngle, Color4 rgba1,
                                            Color4 rgba2, float dir, int64_t segments) {
  auto m = vantor::NewMesh(t);
  // Both settings are read once, before the loop, so all pipes of one arc share the same size even
  // if a setting changes meanwhile.
  const float thickness = settings::STLLineThickness.load();
  const float sides = static_cast<float>(settings::STLLineSides.load());
  const int64_t n =
      segments > 0 ? std::min<int64_t>(segments, kMaxArcSegments) : ArcSegmentCount(rad);
  const auto seg = GetArcSegments(n, ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = FrameMatrix(v, u, r);
  // Points come in pairs, the start and end of one segment; testing i + 1 also covers an empty
  // list.
  for (size_t i = 0; i + 1 < seg.Points.size(); i += 2) {
    const Vec3f p = seg.Points[i], q = seg.Points[i + 1];
    const Vec3f a = TransformPoint(M, {rad * p.X, rad * p.Y, rad * p.Z});
    const Vec3f b = TransformPoint(M, {rad * q.X, rad * q.Y, rad * q.Z});
    const Vec3f ab{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
    // Summed in double, since the squares of large float coordinates could overflow and those of
    // tiny ones vanish.
    const double len2 = static_cast<double>(ab.X) * ab.X + static_cast<double>(ab.Y) * ab.Y +
                        static_cast<double>(ab.Z) * ab.Z;
    const float length = static_cast<float>(std::sqrt(len2));
    // Written as a negation so that a not-a-number length is skipped along with zero; the
    // divisions below need a positive, finite length.
    if (!(length > 0) || !std::isfinite(length)) continue;
    const Vec3f D{ab.X / length, ab.Y / length, ab.Z / length};
    Vec3f E = Cross(D, {0, 0, 1});
    // For D = (0, 0, 1) the cross product is zero, and a pipe built on it would have no width.
    if (std::fabs(E.X) + std::fabs(E.Y) + std::fabs(E.Z) < 1e-6f) E = vantor::CrossAxis(D);
    const Vec3f F = Cross(D, E);
    // The cylinder runs from its origin back against D, so placing it at b makes it reach a. Half
    // the thickness is its radius.
    auto cyl =
        GetCylinderAsMesh(false, 0.5f * thickness, sides, length, F, D, E, types::VT_CYLINDER);
    // The whole pipe takes the colour of its start point, so the arc is graded in steps, pipe by
    // pipe.
    const Color4 c = seg.Colors[i];
    cyl->SetColor(c.R, c.G, c.B, c.A);
    m->DrawSubMesh(*cyl, b.X, b.Y, b.Z);
  }
  return m;
}

}  // namespace gq::video
