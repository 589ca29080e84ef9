/*
 * Builds polyhedron and icosphere meshes for the window. The polyhedron calls forward to the
 * shared shape templates: a generator yields loose triangle corners, and GetPolyhedronAsMesh gives
 * them to WindowSink in the caller's frame. Spheres are meshed here from the faces of a
 * SphereBuilder, which must be built first.
 */
#include "kelbrin/video/mesh_polyhedra.h"

#include <algorithm>
#include <array>

#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_sink.h"
#include "vantor/gl_api.h"

namespace gq::video {

using vantor::Vec3f;

PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse) {
  return shapes::Polygon(polyPoints, size, reverse);
}

PolyPoints tetrahedronVertices(float s, float skew) { return shapes::Tetrahedron<Vec3f>(s, skew); }

PolyPoints octahedronVertices(float s, float skew) { return shapes::Octahedron<Vec3f>(s, skew); }

PolyPoints dodecahedronVertices(float size, float skew) {
  return shapes::Dodecahedron<Vec3f>(size, skew);
}

std::shared_ptr<vantor::Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                                  VertexGenerator vf, Vec3f v, Vec3f u, Vec3f r,
                                                  types::VectorType, bool invert) {
  // Without a generator the caller still gets a mesh, one with no vertices.
  if (!vf) return vantor::NewMesh(vantor::gl::TRIANGLES);
  return shapes::Polyhedron<WindowSink>(twosided, vf(length, skew), v, u, r, invert);
}

std::shared_ptr<vantor::Mesh> SphereBuilder::MeshTriangles(float radius, float stretch, Vec3f vv,
                                                           Vec3f uu, Vec3f rr, bool twosided,
                                                           bool invert) const {
  const auto M = FrameMatrix(vv, uu, rr);
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  auto place = [&](int64_t i) { return TransformPoint(M, Scaled(i, radius, stretch, invert)); };
  for (const TriangleIndices& f : faces) {
    const Vec3f P1 = place(f.v1), P2 = place(f.v2), P3 = place(f.v3);
    // The normal comes from the placed corners, so it follows stretch and frame. Under invert all
    // three corners are negated, which leaves the cross product of the edges unchanged, so the
    // normal then points at the centre.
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
  // A function-local static is initialised once, even when several threads make the first call.
  static const std::array<std::shared_ptr<const SphereBuilder>, 5> table = [] {
    std::array<std::shared_ptr<const SphereBuilder>, 5> t;
    for (int64_t i = 0; i < 5; ++i) t[static_cast<size_t>(i)] = NewSphereBuilder(i);
    return t;
  }();
  // The clamp must come before the cast, as a negative level would become a huge index.
  return *table[static_cast<size_t>(std::clamp<int64_t>(level, 0, 4))];
}

}  // namespace gq::video
