#include "kelbrin/video/fauxglrender/sphere.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kelbrin/video/fauxglrender/frames.h"

namespace gq::fauxglrender {

SphereBuilder::SphereBuilder(int64_t recursions)
    : recursionLevel(std::clamp<int64_t>(recursions, 0, kMaxSphereLevel)) {
  vertices.reserve(12);
  faces.reserve(20);
}

int64_t SphereBuilder::addVertex(Vec3f p) {
  const float sum = (p.X * p.X + p.Y * p.Y) + p.Z * p.Z;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
  vertices.push_back({p.X / length, p.Y / length, p.Z / length});
  return static_cast<int64_t>(vertices.size()) - 1;
}

SphereBuilder& SphereBuilder::Build() {
  const float t = 1.618034f;
  for (const Vec3f& p : {Vec3f{-1, t, 0}, Vec3f{1, t, 0}, Vec3f{-1, -t, 0}, Vec3f{1, -t, 0},
                         Vec3f{0, -1, t}, Vec3f{0, 1, t}, Vec3f{0, -1, -t}, Vec3f{0, 1, -t},
                         Vec3f{t, 0, -1}, Vec3f{t, 0, 1}, Vec3f{-t, 0, -1}, Vec3f{-t, 0, 1}})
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
  return *this;
}

int64_t SphereBuilder::getMiddlePoint(int64_t p1, int64_t p2) {
  const uint64_t lo = static_cast<uint64_t>(std::min(p1, p2));
  const uint64_t hi = static_cast<uint64_t>(std::max(p1, p2));
  const uint64_t key = (lo << 32) | hi;
  if (auto it = midpointIndexCache.find(key); it != midpointIndexCache.end()) return it->second;
  const Vec3f a = vertices[static_cast<size_t>(p1)], b = vertices[static_cast<size_t>(p2)];
  const int64_t i = addVertex({0.5f * (a.X + b.X), 0.5f * (a.Y + b.Y), 0.5f * (a.Z + b.Z)});
  midpointIndexCache.emplace(key, i);
  return i;
}

std::shared_ptr<Mesh> SphereBuilder::MeshTriangles(float radius, float stretch, Vec3f vv, Vec3f uu,
                                                   Vec3f rr, bool invert) const {
  if (invert) radius = -radius;
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, vv, uu, rr, {1, 1, 1});
  auto m = NewMesh(TRIANGLES);
  // The lists are sized once and filled in place: appending float by float cost half the time.
  const size_t n = faces.size() * 3;
  m->vertices.resize(3 * n);
  m->normals.resize(3 * n);
  m->colors.assign(4 * n, 1.0f);
  auto place = [&](int64_t i) {
    const Vec3f p = vertices[static_cast<size_t>(i)];
    return TransformPoint(M, {(p.X * radius) * stretch, p.Y * radius, p.Z * radius});
  };
  float* pos = m->vertices.data();
  float* nor = m->normals.data();
  for (const TriangleIndices& f : faces) {
    const Vec3f a = place(f.v1), b = place(f.v2), c = place(f.v3);
    const Vec3f nn = calcNormalForTriangleInv(a, b, c);
    for (const Vec3f& p : {a, b, c}) {
      *pos++ = p.X;
      *pos++ = p.Y;
      *pos++ = p.Z;
      *nor++ = nn.X;
      *nor++ = nn.Y;
      *nor++ = nn.Z;
    }
  }
  m->verticesT = m->vertices;
  m->vertexCount = static_cast<int32_t>(n);
  m->hasNormals = !faces.empty();
  m->hasColors = !faces.empty();
  return m;
}

std::shared_ptr<const SphereBuilder> NewSphereBuilder(int64_t recursions) {
  auto b = std::make_shared<SphereBuilder>(recursions);
  b->Build();
  return b;
}

namespace {

const std::array<std::shared_ptr<const SphereBuilder>, 5>& SphereTable() {
  static const std::array<std::shared_ptr<const SphereBuilder>, 5> table = [] {
    std::array<std::shared_ptr<const SphereBuilder>, 5> t;
    for (int64_t i = 0; i < 5; ++i) t[static_cast<size_t>(i)] = NewSphereBuilder(i);
    return t;
  }();
  return table;
}

}  // namespace

const SphereBuilder& sphereBuilder(int64_t level) {
  return *SphereTable()[static_cast<size_t>(std::clamp<int64_t>(level, 0, 4))];
}

}  // namespace gq::fauxglrender
