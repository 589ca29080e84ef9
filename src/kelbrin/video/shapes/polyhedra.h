#pragma once
// Regular polyhedra as triangle lists and their meshes, and the unit icosphere of one level of
// subdivision. Shape coordinates map to the frame as x right, y forward, z up.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelbrin/video/shapes/frame.h"
#include "kelbrin/video/shapes/limits.h"
#include "kelbrin/video/shapes/sink.h"

namespace gq::shapes {

template <class V>
V Times(V p, float s) {
  return {p.X * s, p.Y * s, p.Z * s};
}

// The fan of a polygon round its centroid, after scaling points in place by size (0 counts as 1);
// reverse turns every triangle.
template <class V>
std::vector<V> Polygon(std::vector<V>& points, float size, bool reverse) {
  std::vector<V> out;
  if (points.empty()) return out;
  if (size == 0) size = 1;
  V sum{0, 0, 0};
  for (V& p : points) {
    p = Times(p, size);
    sum = {sum.X + p.X, sum.Y + p.Y, sum.Z + p.Z};
  }
  const V p0 = Times(sum, 1.0f / static_cast<float>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    const V p1 = points[i], p2 = points[(i + 1) % points.size()];
    if (reverse) {
      out.insert(out.end(), {p0, p2, p1});
    } else {
      out.insert(out.end(), {p1, p2, p0});
    }
  }
  return out;
}

// Every three consecutive points are one triangle, its right-hand normal pointing into the solid.
template <class V>
std::vector<V> Tetrahedron(float s, float skew) {
  const V A{0, 0, -0.57735f * s}, B{-0.5f * s, 0, 0.28868f * s}, C{0.5f * s, 0, 0.28868f * s},
      T{0, 0.78868f * s * skew, 0};
  return {A, B, C, T, C, B, T, A, C, T, B, A};
}

template <class V>
std::vector<V> Octahedron(float s, float skew) {
  const float e = 0.35355338f * (s + s);
  const V top{0, 0.5f * (s + s) * skew, 0}, bottom{0, -0.5f * (s + s) * skew, 0};
  const V px{e, 0, 0}, nx{-e, 0, 0}, pz{0, 0, e}, nz{0, 0, -e};
  return {top, pz,  nx, top, px, pz, pz, bottom, nx, px, bottom, pz,
          nz,  top, nx, top, nz, px, nx, bottom, nz, nz, bottom, px};
}

template <class V>
std::vector<V> Dodecahedron(float size, float skew) {
  constexpr float A = 0.381966011f;  // 1 / φ²
  constexpr float B = 0.618033989f;  // 1 / φ
  struct Face {
    bool rev;
    std::array<V, 5> p;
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
  std::vector<V> out;
  out.reserve(180);
  for (const Face& f : faces) {
    std::vector<V> corners(f.p.begin(), f.p.end());
    const std::vector<V> fan = Polygon(corners, size, f.rev);
    out.insert(out.end(), fan.begin(), fan.end());
  }
  if (skew != 1)
    for (V& p : out) p.Y *= skew;
  return out;
}

// The triangles placed in the frame, white: outward unless invert, inward with invert, both
// when twosided. While backs are left out twosided counts as false, so the surface stays closed.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Polyhedron(bool twosided,
                                             const std::vector<typename S::Vec3f>& pts,
                                             typename S::Vec3f v, typename S::Vec3f u,
                                             typename S::Vec3f r, bool invert) {
  using V = typename S::Vec3f;
  auto m = S::NewMesh(kTriangles);
  if (S::OmitsBacks()) twosided = false;
  const auto M = S::Frame(v, u, r);
  auto white = [&m](V p, V q, V s) {
    const V n = S::Normal(p, q, s);
    for (const V& x : {p, q, s}) {
      m->Vertex3f(x.X, x.Y, x.Z);
      m->Color4f(1, 1, 1, 1);
      m->Normal3f(n.X, n.Y, n.Z);
    }
  };
  for (size_t k = 0; 3 * k + 2 < pts.size(); ++k) {
    const V a = TransformPoint(M, pts[3 * k]), b = TransformPoint(M, pts[3 * k + 1]),
            c = TransformPoint(M, pts[3 * k + 2]);
    if (twosided || !invert) white(c, b, a);
    if (twosided || invert) white(a, b, c);
  }
  return m;
}

struct TriangleIndices {
  int64_t v1, v2, v3;
};

// The unit icosphere of one level: complete after Build and only read afterwards, so any thread
// may mesh from it.
template <class V>
class Icosphere {
 public:
  // The level is cut to 0 to kMaxSphereLevel.
  explicit Icosphere(int64_t recursions)
      : recursionLevel(std::clamp<int64_t>(recursions, 0, kMaxSphereLevel)) {
    vertices.reserve(12);
    faces.reserve(20);
  }

  void BuildFaces() {
    const float t = 1.618034f;
    for (const V& p :
         {V{-1, t, 0}, V{1, t, 0}, V{-1, -t, 0}, V{1, -t, 0}, V{0, -1, t}, V{0, 1, t}, V{0, -1, -t},
          V{0, 1, -t}, V{t, 0, -1}, V{t, 0, 1}, V{-t, 0, -1}, V{-t, 0, 1}})
      addVertex(p);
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
  }

  // Appends p scaled to unit length; its index.
  int64_t addVertex(V p) {
    vertices.push_back(Unit(p));
    return static_cast<int64_t>(vertices.size()) - 1;
  }

  // The index of the unit point halfway along p1-p2, made on first request.
  int64_t getMiddlePoint(int64_t p1, int64_t p2) {
    const uint64_t lo = static_cast<uint64_t>(std::min(p1, p2));
    const uint64_t hi = static_cast<uint64_t>(std::max(p1, p2));
    const uint64_t key = (lo << 32) | hi;
    if (auto it = midpointIndexCache.find(key); it != midpointIndexCache.end()) return it->second;
    const V a = vertices[static_cast<size_t>(p1)], b = vertices[static_cast<size_t>(p2)];
    const int64_t i = addVertex({0.5f * (a.X + b.X), 0.5f * (a.Y + b.Y), 0.5f * (a.Z + b.Z)});
    midpointIndexCache.emplace(key, i);
    return i;
  }

  // Point i times radius (negated when invert), its x then times stretch.
  V Scaled(int64_t i, float radius, float stretch, bool invert) const {
    const float k = invert ? -radius : radius;
    const V p = vertices[static_cast<size_t>(i)];
    return {(p.X * k) * stretch, p.Y * k, p.Z * k};
  }

  const std::vector<V>& Vertices() const { return vertices; }
  const std::vector<TriangleIndices>& Faces() const { return faces; }

  std::vector<V> vertices;
  int64_t index = 0;
  std::vector<TriangleIndices> faces;
  std::unordered_map<uint64_t, int64_t> midpointIndexCache;
  int64_t recursionLevel = 0;
};

}  // namespace gq::shapes
