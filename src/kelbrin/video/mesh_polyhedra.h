#pragma once
// Regular polyhedra and icospheres. Shape coordinates map to the turtle frame as x right, y
// forward, z up; the meshes are not translated, their caller places them.
//
// A SphereBuilder holds the unit icosphere of one subdivision level; it is complete when
// NewSphereBuilder returns and only read afterwards, so any thread may mesh from it.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/types/world/vector.h"
#include "kelbrin/video/shapes/polyhedra.h"
#include "vantor/mesh.h"

namespace gq::video {

using PolyPoints = std::vector<vantor::Vec3f>;
// Every three consecutive points are one triangle.
using VertexGenerator = PolyPoints (*)(float size, float skew);

PolyPoints tetrahedronVertices(float size, float skew);
PolyPoints octahedronVertices(float size, float skew);
PolyPoints dodecahedronVertices(float size, float skew);
// The fan of a closed polygon round its centre, after scaling polyPoints in place by size
// (0 counts as 1).
PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse);

// The generator's triangles in the frame: outward (c, b, a) unless invert, inward (a, b, c)
// when invert; both when twosided. White.
std::shared_ptr<vantor::Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                                  VertexGenerator vf, vantor::Vec3f v,
                                                  vantor::Vec3f u, vantor::Vec3f r,
                                                  types::VectorType t, bool invert);

using shapes::kMaxSphereLevel;
using shapes::TriangleIndices;

class SphereBuilder : public shapes::Icosphere<vantor::Vec3f> {
 public:
  explicit SphereBuilder(int64_t recursions) : Icosphere(recursions) {}

  SphereBuilder& Build() {
    BuildFaces();
    return *this;
  }
  // The unit sphere times radius (negated when invert), its x times stretch, in the frame.
  std::shared_ptr<vantor::Mesh> MeshTriangles(float radius, float stretch, vantor::Vec3f vv,
                                              vantor::Vec3f uu, vantor::Vec3f rr, bool twosided,
                                              bool invert) const;
};

// A built builder; the level is cut to 0 to kMaxSphereLevel.
std::shared_ptr<const SphereBuilder> NewSphereBuilder(int64_t recursions);

// The package's builders of levels 0 to 4 (made on first use); a level outside is cut to them.
const SphereBuilder& sphereBuilder(int64_t level);

}  // namespace gq::video
