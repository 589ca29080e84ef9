#include "kelbrin/video/mesh_corners.h"

#include <cmath>

#include "core/settings/settings.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_triangles.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

}  // namespace

std::shared_ptr<vantor::Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c,
                                                      Vec3f d, Vec3f e, Color4 ca, Color4 cb,
                                                      Color4 cc, Color4 cd, Color4 ce) {
  auto m = vantor::NewMesh(gl::TRIANGLES);
  TriangleC(*m, e, a, d, ce, ca, cd, twosided, twosided);
  TriangleC(*m, e, c, b, ce, cc, cb, twosided, twosided);
  TriangleC(*m, e, b, a, ce, cb, ca, twosided, twosided);
  TriangleC(*m, e, d, c, ce, cd, cc, twosided, twosided);
  TriangleC(*m, d, a, b, cd, ca, cb, twosided, twosided);
  TriangleC(*m, d, b, c, cd, cb, cc, twosided, twosided);
  return m;
}

std::shared_ptr<vantor::Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                               std::array<float, 2> f, std::array<float, 2> l,
                                               std::array<float, 2> t, bool invert,
                                               const std::array<Color4, 8>& c) {
  auto m = vantor::NewMesh(gl::TRIANGLES);
  struct Face {
    int A, B, C, D;
    float tcx, tcy, tdx, tdy;
  };
  const Face faces[6] = {
      {4, 0, 7, 3, f[0], f[1], 0, 0}, {6, 2, 5, 1, 0, 0, f[0], f[1]},
      {5, 1, 4, 0, l[1], l[0], 0, 0}, {7, 3, 6, 2, 0, 0, l[1], l[0]},
      {0, 1, 3, 2, t[1], t[0], 0, 0}, {5, 4, 6, 7, 0, 0, t[1], t[0]},
  };
  for (const Face& q : faces) {
    const auto i = [](int k) { return static_cast<size_t>(k); };
    const Vec3f n = vantor::calcNormalForTriangle(v[i(q.A)], v[i(q.C)], v[i(q.D)]);
    m->Quad4v4WallC(v[i(q.A)], v[i(q.B)], v[i(q.C)], v[i(q.D)], n, q.tcx, q.tcy, q.tdx, q.tdy,
                    twosided, invert, c[i(q.A)], c[i(q.B)], c[i(q.C)], c[i(q.D)]);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                                   Vec3f f, bool invert) {
  auto m = vantor::NewMesh(gl::TRIANGLES);
  const std::array<Vec3f, 3> tris[8] = {{c, b, a}, {d, e, f}, {f, c, a}, {a, d, f},
                                        {a, b, e}, {e, d, a}, {b, c, f}, {f, e, b}};
  for (auto tri : tris) {
    if (invert) std::swap(tri[0], tri[2]);
    m->Triangle3v(tri[0], tri[1], tri[2], vantor::normal(tri[0], tri[1], tri[2]));
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                               Vec3f f) {
  auto m = vantor::NewMesh(gl::LINES);
  const std::array<Vec3f, 2> edges[9] = {{a, b}, {b, c}, {c, a}, {d, e}, {e, f},
                                         {f, d}, {a, d}, {b, e}, {c, f}};
  for (const auto& s : edges) m->Line2v(s[0], s[1]);
  return m;
}

std::shared_ptr<vantor::Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v) {
  auto m = vantor::NewMesh(gl::LINES);
  const int pairs[12][3] = {{0, 4, 7}, {0, 3, 7}, {1, 5, 6}, {1, 2, 6}, {1, 5, 4}, {1, 0, 4},
                            {2, 6, 7}, {2, 3, 7}, {0, 1, 2}, {0, 3, 2}, {4, 5, 6}, {4, 7, 6}};
  for (const auto& p : pairs) {
    m->LinePair3v(v[static_cast<size_t>(p[0])], v[static_cast<size_t>(p[1])],
                  v[static_cast<size_t>(p[2])]);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                            Vec3f u, Vec3f r, bool, float fullAngle, Color4 rgba1,
                                            Color4 rgba2, float dir, int64_t segments) {
  auto m = vantor::NewMesh(t);
  const float thickness = settings::STLLineThickness.load();
  const float sides = static_cast<float>(settings::STLLineSides.load());
  const int64_t n =
      segments > 0 ? std::min<int64_t>(segments, kMaxArcSegments) : ArcSegmentCount(rad);
  const auto seg = GetArcSegments(n, ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = FrameMatrix(v, u, r);
  for (size_t i = 0; i + 1 < seg.Points.size(); i += 2) {
    const Vec3f p = seg.Points[i], q = seg.Points[i + 1];
    const Vec3f a = TransformPoint(M, {rad * p.X, rad * p.Y, rad * p.Z});
    const Vec3f b = TransformPoint(M, {rad * q.X, rad * q.Y, rad * q.Z});
    const Vec3f ab{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
    const double len2 = static_cast<double>(ab.X) * ab.X + static_cast<double>(ab.Y) * ab.Y +
                        static_cast<double>(ab.Z) * ab.Z;
    const float length = static_cast<float>(std::sqrt(len2));
    if (!(length > 0) || !std::isfinite(length)) continue;
    const Vec3f D{ab.X / length, ab.Y / length, ab.Z / length};
    Vec3f E = Cross(D, {0, 0, 1});
    if (std::fabs(E.X) + std::fabs(E.Y) + std::fabs(E.Z) < 1e-6f) E = vantor::CrossAxis(D);
    const Vec3f F = Cross(D, E);
    auto cyl =
        GetCylinderAsMesh(false, 0.5f * thickness, sides, length, F, D, E, types::VT_CYLINDER);
    const Color4 c = seg.Colors[i];
    cyl->SetColor(c.R, c.G, c.B, c.A);
    m->DrawSubMesh(*cyl, b.X, b.Y, b.Z);
  }
  return m;
}

}  // namespace gq::video
