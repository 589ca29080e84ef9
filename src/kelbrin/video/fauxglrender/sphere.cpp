/*
 * Turns subdivided icospheres into flat-shaded triangle meshes and keeps one shared builder for
 * each of levels 0 to 4. NewSphereBuilder subdivides a sphere and returns it as const; SphereTable
 * holds five of these, and sphereBuilder hands out references into that table. MeshTriangles only
 * reads the builder and writes to a new mesh.
 */
#include "kelbrin/video/fauxglrender/sphere.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kelbrin/video/fauxglrender/frames.h"

namespace gq::fauxglrender {

std::shared_ptr<Mesh> SphereBuilder::MeshTriangles(float radius, float stretch, Vec3f vv, Vec3f uu,
                                                   Vec3f rr, bool invert) const {
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, vv, uu, rr, {1, 1, 1});
  auto m = NewMesh(TRIANGLES);
  // The lists are sized once and filled in place: appending float by float cost half the time.
  const size_t n = faces.size() * 3;
  m->vertices.resize(3 * n);
  m->normals.resize(3 * n);
  m->colors.assign(4 * n, 1.0f);
  // Points are scaled before the frame is applied, so the stretch follows the sphere's own axis
  // and not the world's.
  auto place = [&](int64_t i) { return TransformPoint(M, Scaled(i, radius, stretch, invert)); };
  float* pos = m->vertices.data();
  float* nor = m->normals.data();
  for (const TriangleIndices& f : faces) {
    const Vec3f a = place(f.v1), b = place(f.v2), c = place(f.v3);
    // One normal for all three corners gives flat shading. It is taken from the placed points, so
    // it already includes stretch and frame.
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
  // Copied only after the loop has filled the positions; earlier it would hold zeros.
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
  // A local static is initialised once even when several threads arrive together, and the table
  // keeps its builders alive, so references to them stay valid.
  static const std::array<std::shared_ptr<const SphereBuilder>, 5> table = [] {
    std::array<std::shared_ptr<const SphereBuilder>, 5> t;
    for (int64_t i = 0; i < 5; ++i) t[static_cast<size_t>(i)] = NewSphereBuilder(i);
    return t;
  }();
  return table;
}

}  // namespace

const SphereBuilder& sphereBuilder(int64_t level) {
  // Clamped before the cast, because -1 as a size_t would be a huge index. Level 9 gives the
  // builder of level 4.
  return *SphereTable()[static_cast<size_t>(std::clamp<int64_t>(level, 0, 4))];
}

}  // namespace gq::fauxglrender
