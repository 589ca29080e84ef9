/*
 * Builds capture meshes for boxes, pyramids and shards by handing the corners to the shared shape
 * builders with CaptureSink, which supplies the mesh type, the normals and the rule for leaving
 * out back faces. Line arcs are made here instead: the arc is cut into chords, each usable chord
 * becomes a cylinder turned along it, and the cylinders are gathered into one mesh. The small
 * vector helpers serve only that arc path.
 */
#include "kelbrin/video/fauxglrender/cube.h"

#include <cmath>

#include "core/settings/settings.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/shapes/corners.h"

namespace gq::fauxglrender {
namespace {

Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float Length(Vec3f a) {
  const float sum = (a.X * a.X + a.Y * a.Y) + a.Z * a.Z;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

// The length must not be zero, or the factor is infinite; GetArcAsPipes drops such chords before
// it calls this.
Vec3f Unit(Vec3f a) {
  const float k = 1.0f / Length(a);
  return {a.X * k, a.Y * k, a.Z * k};
}

}  // namespace

std::shared_ptr<Mesh> GetCubeAsTriangles(float w, float h, float d) {
  return shapes::Box<CaptureSink>(w, h, d);
}

std::shared_ptr<Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                       std::array<float, 2> f, std::array<float, 2> l,
                                       std::array<float, 2> t, bool invert,
                                       const std::array<Color4, 8>& c) {
  return shapes::BoxQuads<CaptureSink>(twosided, v, f, l, t, invert, c);
}

std::shared_ptr<Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v) {
  return shapes::BoxLines<CaptureSink>(v);
}

std::shared_ptr<Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c, Vec3f d,
                                              Vec3f e, Color4 ca, Color4 cb, Color4 cc, Color4 cd,
                                              Color4 ce) {
  return shapes::Pyramid<CaptureSink>(twosided, a, b, c, d, e, ca, cb, cc, cd, ce);
}

std::shared_ptr<Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f,
                                           bool invert) {
  return shapes::Shard<CaptureSink>(a, b, c, d, e, f, invert);
}

std::shared_ptr<Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f) {
  return shapes::ShardLines<CaptureSink>(a, b, c, d, e, f);
}

std::shared_ptr<Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v, Vec3f u,
                                    Vec3f r, bool, float fullAngle, Color4 rgba1, Color4 rgba2,
                                    float dir, int64_t segments) {
  auto m = NewMesh(t);
  // The settings are read once per call, so the pipes of one arc share one radius and one side
  // count.
  const float radius = 0.5f * settings::STLLineThickness.load();
  const float sides = static_cast<float>(settings::STLLineSides.load());
  // Without a positive count, a radius below 10 gives 10 segments and a larger one 30.
  const int64_t n =
      segments > 0 ? std::min<int64_t>(segments, kMaxArcSegments) : (rad < 10.0f ? 10 : 30);
  const ArcSegments seg = GetArcSegments(n, ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  // Points come in pairs, the start and end of a chord, so four points make at most two pipes; the
  // bound also copes with an empty list.
  for (size_t k = 0; k + 1 < seg.Points.size(); k += 2) {
    const Vec3f p = seg.Points[k], q = seg.Points[k + 1];
    const Vec3f A = TransformPoint(M, {p.X * rad, p.Y * rad, p.Z * rad});
    const Vec3f B = TransformPoint(M, {q.X * rad, q.Y * rad, q.Z * rad});
    const Vec3f chord{B.X - A.X, B.Y - A.Y, B.Z - A.Z};
    const float L = Length(chord);
    // Written as a negated test so that a NaN length is skipped too, since no ordering test holds
    // for NaN.
    if (!(L > 0) || !std::isfinite(L)) continue;
    const Vec3f fwd = Unit(chord);
    const Vec3f s = Unit({fwd.Y, fwd.X, fwd.Z});
    const Vec3f up0 = Cross(fwd, s);
    const Vec3f right = Cross(fwd, up0);
    const Vec3f up = Cross(fwd, right);
    auto cyl = GetCylinderAsMesh(false, radius, sides, L, up, fwd, right, types::VT_CYLINDER);
    const Color4 col = seg.Colors[k];
    cyl->SetColor(col.R, col.G, col.B, col.A);
    // The pipe is placed at the chord's end B and reaches back to A.
    m->DrawSubMesh(*cyl, B.X, B.Y, B.Z);
  }
  return m;
}

}  // namespace gq::fauxglrender
