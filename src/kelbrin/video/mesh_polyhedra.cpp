#include "kelbrin/video/mesh_polyhedra.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kelbrin/video/mesh_arcs.h"
#include "vantor/gl_api.h"

namespace gq::video {
namespace {

using vantor::Vec3f;

constexpr float kA = 0.381966011f;  // 1 / φ²
constexpr float kB = 0.618033989f;  // 1 / φ

Vec3f Scaled(Vec3f p, float s) { return {p.X * s, p.Y * s, p.Z * s}; }

// Sum of squares in single floats, the root in doubles.
Vec3f Unit(Vec3f p) {
  const float sq = p.X * p.X + p.Y * p.Y + p.Z * p.Z;
  const float len = static_cast<float>(std::sqrt(static_cast<double>(sq)));
  return {p.X / len, p.Y / len, p.Z / len};
}

void AppendTriangle(vantor::Mesh& m, Vec3f p, Vec3f q, Vec3f s) {
  const Vec3f n = vantor::normal(p, q, s);
  for (const Vec3f& x : {p, q, s}) {
    m.Vertex3f(x.X, x.Y, x.Z);
    m.Color4f(1, 1, 1, 1);
    m.Normal3f(n.X, n.Y, n.Z);
  }
}

}  // namespace

PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse) {
  PolyPoints out;
  if (polyPoints.empty()) return out;
  if (size == 0) size = 1;
  Vec3f sum{0, 0, 0};
  for (Vec3f& p : polyPoints) {
    p = Scaled(p, size);
    sum = {sum.X + p.X, sum.Y + p.Y, sum.Z + p.Z};
  }
  const Vec3f p0 = Scaled(sum, 1.0f / static_cast<float>(polyPoints.size()));
  for (size_t i = 0; i < polyPoints.size(); ++i) {
    const Vec3f p1 = polyPoints[i], p2 = polyPoints[(i + 1) % polyPoints.size()];
    if (reverse) {
      out.insert(out.end(), {p0, p2, p1});
    } else {
      out.insert(out.end(), {p1, p2, p0});
    }
  }
  return out;
}

PolyPoints tetrahedronVertices(float s, float skew) {
  const Vec3f A{0, 0, -0.57735f * s}, B{-0.5f * s, 0, 0.28868f * s}, C{0.5f * s, 0, 0.28868f * s},
      T{0, 0.78868f * s * skew, 0};
  return {A, B, C, T, C, B, T, A, C, T, B, A};
}

PolyPoints octahedronVertices(float s, float skew) {
  const float e = 0.35355338f * (s + s);
  const Vec3f top{0, 0.5f * (s + s) * skew, 0}, bottom{0, -0.5f * (s + s) * skew, 0};
  const Vec3f px{e, 0, 0}, nx{-e, 0, 0}, pz{0, 0, e}, nz{0, 0, -e};
  return {top, pz,  nx, top, px, pz, pz, bottom, nx, px, bottom, pz,
          nz,  top, nx, top, nz, px, nx, bottom, nz, nz, bottom, px};
}

PolyPoints dodecahedronVertices(float size, float skew) {
  constexpr float A = kA, B = kB;
  struct Face {
    bool rev;
    std::array<Vec3f, 5> p;
  };
  static const Face faces[12] = {
      {false, {{{A, 0, 1}, {-A, 0, 1}, {-B, B, B}, {0, 1, A}, {B, B, B}}}},
      {false, {{{-A, 0, 1}, {A, 0, 1}, {B, -B, B}, {0, -1, A}, {-B, -B, B}}}},
      {false, {{{A, 0, -1}, {-A, 0, -1}, {-B, -B, -B}, {0, -1, -A}, {B, -B, -B}}}},
      {false, {{{-A, 0, -1}, {A, 0, -1}, {B, B, -B}, {0, 1, -A}, {-B, B, -B}}}},
      {true, {{{0, 1, -A}, {0, 1, A}, {B, B, B}, {1, A, 0}, {B, B, -B}}}},
      {true, {{{0, 1, A}, {0, 1, -A}, {-B, B, -B}, {-1, A, 0}, {-B, B, B}}}},
      {true, {{{0, -1, -A}, {0, -1, A}, {-B, -B, B}, {-1, -A, 0}, {-B, -B, -B}}}},
      {true, {{{0, -1, A}, {0, -1, -A}, {B, -B, -B}, {1, -A, 0}, {B, -B, B}}}},
      {false, {{{1, A, 0}, {1, -A, 0}, {B, -B, B}, {A, 0, 1}, {B, B, B}}}},
      {false, {{{1, -A, 0}, {1, A, 0}, {B, B, -B}, {A, 0, -1}, {B, -B, -B}}}},
      {false, {{{-1, A, 0}, {-1, -A, 0}, {-B, -B, -B}, {-A, 0, -1}, {-B, B, -B}}}},
      {false, {{{-1, -A, 0}, {-1, A, 0}, {-B, B, B}, {-A, 0, 1}, {-B, -B, B}}}},
  };
  PolyPoints out;
  for (const Face& f : faces) {
    PolyPoints pts(f.p.begin(), f.p.end());
    const PolyPoints fan = polygon(pts, size, f.rev);
    out.insert(out.end(), fan.begin(), fan.end());
  }
  if (skew != 1) {
    for (Vec3f& p : out) p.Y *= skew;
  }
  return out;
}

std::shared_ptr<vantor::Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                                  VertexGenerator vf, Vec3f v, Vec3f u, Vec3f r,
                                                  types::VectorType, bool invert) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  if (!vf) return m;
  const PolyPoints pts = vf(length, skew);
  const auto M = FrameMatrix(v, u, r);
  for (size_t k = 0; 3 * k + 2 < pts.size(); ++k) {
    const Vec3f a = TransformPoint(M, pts[3 * k]), b = TransformPoint(M, pts[3 * k + 1]),
                c = TransformPoint(M, pts[3 * k + 2]);
    if (twosided || !invert) AppendTriangle(*m, c, b, a);
    if (twosided || invert) AppendTriangle(*m, a, b, c);
  }
  return m;
}

SphereBuilder::SphereBuilder(int64_t recursions)
    : recursionLevel(std::clamp<int64_t>(recursions, 0, kMaxSphereLevel)) {
  vertices.reserve(12);
  faces.reserve(20);
}

SphereBuilder& SphereBuilder::Build() {
  const float t = 1.618034f;
  for (const Vec3f& p : {Vec3f{-1, t, 0}, Vec3f{1, t, 0}, Vec3f{-1, -t, 0}, Vec3f{1, -t, 0},
                         Vec3f{0, -1, t}, Vec3f{0, 1, t}, Vec3f{0, -1, -t}, Vec3f{0, 1, -t},
                         Vec3f{t, 0, -1}, Vec3f{t, 0, 1}, Vec3f{-t, 0, -1}, Vec3f{-t, 0, 1}}) {
    vertices.push_back(Unit(p));
  }
  faces = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
           {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
           {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int64_t pass = 0; pass < recursionLevel; ++pass) {
    std::vector<TriangleIndices> next;
    next.reserve(faces.size() * 4);
    for (const TriangleIndices& f : faces) {
      const int64_t a = getMiddlePoint(f.v1, f.v2);
      const int64_t b = getMiddlePoint(f.v2, f.v3);
      const int64_t c = getMiddlePoint(f.v3, f.v1);
      next.push_back({f.v1, a, c});
      next.push_back({f.v2, b, a});
      next.push_back({f.v3, c, b});
      next.push_back({a, b, c});
    }
    faces = std::move(next);
  }
  return *this;
}

int64_t SphereBuilder::getMiddlePoint(int64_t p1, int64_t p2) {
  const uint64_t lo = static_cast<uint64_t>(std::min(p1, p2));
  const uint64_t hi = static_cast<uint64_t>(std::max(p1, p2));
  const uint64_t key = (lo << 32) | hi;
  if (auto it = midpointIndexCache.find(key); it != midpointIndexCache.end()) return it->second;
  const Vec3f a = vertices[static_cast<size_t>(p1)], b = vertices[static_cast<size_t>(p2)];
  vertices.push_back(Unit({0.5f * (a.X + b.X), 0.5f * (a.Y + b.Y), 0.5f * (a.Z + b.Z)}));
  const int64_t i = static_cast<int64_t>(vertices.size()) - 1;
  midpointIndexCache.emplace(key, i);
  return i;
}

std::shared_ptr<vantor::Mesh> SphereBuilder::MeshTriangles(float radius, float stretch, Vec3f vv,
                                                           Vec3f uu, Vec3f rr, bool twosided,
                                                           bool invert) const {
  const float k = invert ? -radius : radius;
  const auto M = FrameMatrix(vv, uu, rr);
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  auto place = [&](int64_t i) {
    Vec3f p = Scaled(vertices[static_cast<size_t>(i)], k);
    p.X *= stretch;
    return TransformPoint(M, p);
  };
  for (const TriangleIndices& f : faces) {
    const Vec3f P1 = place(f.v1), P2 = place(f.v2), P3 = place(f.v3);
    m->Triangle3v(P1, P2, P3, calcNormalForTriangleInv(P1, P2, P3));
    if (twosided) m->Triangle3v(P3, P2, P1, calcNormalForTriangleInv(P3, P2, P1));
  }
  return m;
}

std::shared_ptr<const SphereBuilder> NewSphereBuilder(int64_t recursions) {
  auto b = std::make_shared<SphereBuilder>(recursions);
  b->Build();
  return b;
}

const SphereBuilder& sphereBuilder(int64_t level) {
  static const std::array<std::shared_ptr<const SphereBuilder>, 5> table = [] {
    std::array<std::shared_ptr<const SphereBuilder>, 5> t;
    for (int64_t i = 0; i < 5; ++i) t[static_cast<size_t>(i)] = NewSphereBuilder(i);
    return t;
  }();
  return *table[static_cast<size_t>(std::clamp<int64_t>(level, 0, 4))];
}

}  // namespace gq::video
