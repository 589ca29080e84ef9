#pragma once
// Icospheres of the capture renderer. A SphereBuilder holds the unit icosphere of one level of
// subdivision; it is complete when NewSphereBuilder returns and only read afterwards, so any
// thread may mesh from it. The package keeps builders of levels 0 to 4, made at start-up, so a
// capture never subdivides.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelbrin/video/fauxglrender/mesh.h"

namespace gq::fauxglrender {

struct TriangleIndices {
  int64_t v1, v2, v3;
};

// The window's bound on subdivision passes.
inline constexpr int64_t kMaxSphereLevel = 6;

class SphereBuilder {
 public:
  // The level is cut to 0 to kMaxSphereLevel.
  explicit SphereBuilder(int64_t recursions);

  SphereBuilder& Build();
  // Appends p scaled to unit length; its index.
  int64_t addVertex(Vec3f p);
  // The index of the unit point halfway along p1-p2, made on first request.
  int64_t getMiddlePoint(int64_t p1, int64_t p2);
  // One triangle per face: the unit sphere times radius (negated when invert), x times stretch,
  // placed in the frame, white.
  std::shared_ptr<Mesh> MeshTriangles(float radius, float stretch, Vec3f vv, Vec3f uu, Vec3f rr,
                                      bool invert) const;

  std::vector<Vec3f> vertices;
  int64_t index = 0;
  std::vector<TriangleIndices> faces;
  std::unordered_map<uint64_t, int64_t> midpointIndexCache;
  int64_t recursionLevel = 0;
};

std::shared_ptr<const SphereBuilder> NewSphereBuilder(int64_t recursions);

// The package's builder of a level, cut to 0 to 4.
const SphereBuilder& sphereBuilder(int64_t level);

}  // namespace gq::fauxglrender
