#include "kelbrin/video/fauxglrender/cube.h"

#include <cmath>

#include "core/settings/settings.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"

namespace gq::fauxglrender {
namespace {

// Two counter-clockwise triangles a face seen from outside.
constexpr float cubeVertices[108] = {
    1,  1,  1,  1,  1,  -1, -1, 1, -1, -1, 1,  -1, -1, 1,  1,  1,  1,  1,  -1, -1, -1, 1,
    -1, -1, 1,  -1, 1,  1,  -1, 1, -1, -1, 1,  -1, -1, -1, 1,  1,  1,  -1, 1,  1,  -1, -1,
    1,  -1, -1, 1,  1,  -1, 1,  1, 1,  1,  1,  -1, -1, -1, -1, -1, -1, 1,  -1, -1, 1,  -1,
    1,  1,  -1, 1,  -1, -1, -1, 1, 1,  -1, 1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, 1,  -1,
    1,  1,  1,  1,  1,  1,  -1, 1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, 1,  1,  1};
constexpr float cubeFaceNormals[6][3] = {{0, 1, 0},  {0, -1, 0}, {0, 0, 1},
                                         {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
constexpr float cubeFaceTexcoords[6][2] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}};

Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float Length(Vec3f a) {
  const float sum = (a.X * a.X + a.Y * a.Y) + a.Z * a.Z;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

Vec3f Unit(Vec3f a) {
  const float k = 1.0f / Length(a);
  return {a.X * k, a.Y * k, a.Z * k};
}

}  // namespace

std::shared_ptr<Mesh> GetCubeAsTriangles(float w, float h, float d) {
  auto m = NewMesh(TRIANGLES);
  const float hw = 0.5f * w, hh = 0.5f * h, hd = 0.5f * d;
  for (int k = 0; k < 36; ++k) {
    const float* p = &cubeVertices[3 * k];
    const float* n = cubeFaceNormals[k / 6];
    const float* tc = cubeFaceTexcoords[k % 6];
    m->Vertex3f(p[0] * hw, p[1] * hh, p[2] * hd);
    m->Normal3f(n[0], n[1], n[2]);
    m->TexCoord2f(tc[0], tc[1]);
    m->Color4f(1, 1, 1, 1);
  }
  return m;
}

std::shared_ptr<Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                       std::array<float, 2> f, std::array<float, 2> l,
                                       std::array<float, 2> t, bool invert,
                                       const std::array<Color4, 8>& c) {
  auto m = NewMesh(TRIANGLES);
  // Two faces on every facet would leave an exported solid with no inside.
  if (STLOmitsBacks()) twosided = false;
  struct Quad {
    size_t A, B, C, D;
    float tcx, tcy, tdx, tdy;
  };
  const Quad quads[6] = {
      {4, 0, 7, 3, f[0], f[1], 0, 0}, {6, 2, 5, 1, 0, 0, f[0], f[1]},
      {5, 1, 4, 0, l[1], l[0], 0, 0}, {7, 3, 6, 2, 0, 0, l[1], l[0]},
      {0, 1, 3, 2, t[1], t[0], 0, 0}, {5, 4, 6, 7, 0, 0, t[1], t[0]},
  };
  for (const Quad& q : quads) {
    const Vec3f n = calcNormalForTriangle(v[q.A], v[q.C], v[q.D]);
    m->Quad4v4WallC(v[q.A], v[q.B], v[q.C], v[q.D], n, q.tcx, q.tcy, q.tdx, q.tdy, twosided, invert,
                    c[q.A], c[q.B], c[q.C], c[q.D]);
  }
  return m;
}

std::shared_ptr<Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v) {
  auto m = NewMesh(LINES);
  constexpr size_t pairs[12][3] = {{0, 4, 7}, {0, 3, 7}, {1, 5, 6}, {1, 2, 6},
                                   {1, 5, 4}, {1, 0, 4}, {2, 6, 7}, {2, 3, 7},
                                   {0, 1, 2}, {0, 3, 2}, {4, 5, 6}, {4, 7, 6}};
  for (const auto& p : pairs) m->LinePair3v(v[p[0]], v[p[1]], v[p[2]]);
  return m;
}

std::shared_ptr<Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c, Vec3f d,
                                              Vec3f e, Color4 ca, Color4 cb, Color4 cc, Color4 cd,
                                              Color4 ce) {
  auto m = NewMesh(TRIANGLES);
  TriangleC(*m, e, a, d, ce, ca, cd, twosided, twosided);
  TriangleC(*m, e, c, b, ce, cc, cb, twosided, twosided);
  TriangleC(*m, e, b, a, ce, cb, ca, twosided, twosided);
  TriangleC(*m, e, d, c, ce, cd, cc, twosided, twosided);
  TriangleC(*m, d, a, b, cd, ca, cb, twosided, twosided);
  TriangleC(*m, d, b, c, cd, cb, cc, twosided, twosided);
  return m;
}

std::shared_ptr<Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f,
                                           bool invert) {
  auto m = NewMesh(TRIANGLES);
  const std::array<Vec3f, 3> tris[8] = {{c, b, a}, {d, e, f}, {f, c, a}, {a, d, f},
                                        {a, b, e}, {e, d, a}, {b, c, f}, {f, e, b}};
  for (auto tri : tris) {
    if (invert) std::swap(tri[0], tri[2]);
    m->Triangle3v(tri[0], tri[1], tri[2], normal(tri[0], tri[1], tri[2]));
  }
  return m;
}

std::shared_ptr<Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f) {
  auto m = NewMesh(LINES);
  const std::array<Vec3f, 2> edges[9] = {{a, b}, {b, c}, {c, a}, {d, e}, {e, f},
                                         {f, d}, {a, d}, {b, e}, {c, f}};
  for (const auto& s : edges) m->Line2v(s[0], s[1]);
  return m;
}

std::shared_ptr<Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v, Vec3f u,
                                    Vec3f r, bool, float fullAngle, Color4 rgba1, Color4 rgba2,
                                    float dir, int64_t segments) {
  auto m = NewMesh(t);
  const float radius = 0.5f * settings::STLLineThickness.load();
  const float sides = static_cast<float>(settings::STLLineSides.load());
  const int64_t n =
      segments > 0 ? std::min<int64_t>(segments, kMaxArcSegments) : (rad < 10.0f ? 10 : 30);
  const ArcSegments seg = GetArcSegments(n, ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  for (size_t k = 0; k + 1 < seg.Points.size(); k += 2) {
    const Vec3f p = seg.Points[k], q = seg.Points[k + 1];
    const Vec3f A = TransformPoint(M, {p.X * rad, p.Y * rad, p.Z * rad});
    const Vec3f B = TransformPoint(M, {q.X * rad, q.Y * rad, q.Z * rad});
    const Vec3f chord{B.X - A.X, B.Y - A.Y, B.Z - A.Z};
    const float L = Length(chord);
    if (!(L > 0) || !std::isfinite(L)) continue;
    const Vec3f fwd = Unit(chord);
    const Vec3f s = Unit({fwd.Y, fwd.X, fwd.Z});
    const Vec3f up0 = Cross(fwd, s);
    const Vec3f right = Cross(fwd, up0);
    const Vec3f up = Cross(fwd, right);
    auto cyl = GetCylinderAsMesh(false, radius, sides, L, up, fwd, right, types::VT_CYLINDER);
    const Color4 col = seg.Colors[k];
    cyl->SetColor(col.R, col.G, col.B, col.A);
    m->DrawSubMesh(*cyl, B.X, B.Y, B.Z);
  }
  return m;
}

}  // namespace gq::fauxglrender
