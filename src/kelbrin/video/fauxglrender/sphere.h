#pragma once
// Icospheres of the capture renderer. A SphereBuilder holds the unit icosphere of one level of
// subdivision; it is complete when NewSphereBuilder returns and only read afterwards, so any
// thread may mesh from it. The package keeps builders of levels 0 to 4, made at start-up, so a
// capture never subdivides.

#include <cstdint>
#include <memory>

#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/polyhedra.h"

namespace gq::fauxglrender {

using shapes::kMaxSphereLevel;
using shapes::TriangleIndices;

class SphereBuilder : public shapes::Icosphere<Vec3f> {
 public:
  // The level is cut to 0 to kMaxSphereLevel.
  explicit SphereBuilder(int64_t recursions) : Icosphere(recursions) {}

  SphereBuilder& Build() {
    BuildFaces();
    return *this;
  }
  // One triangle per face: the unit sphere times radius (negated when invert), x times stretch,
  // placed in the frame, white.
  std::shared_ptr<Mesh> MeshTriangles(float radius, float stretch, Vec3f vv, Vec3f uu, Vec3f rr,
                                      bool invert) const;
};

std::shared_ptr<const SphereBuilder> NewSphereBuilder(int64_t recursions);

// The package's builder of a level, cut to 0 to 4.
const SphereBuilder& sphereBuilder(int64_t level);

}  // namespace gq::fauxglrender
