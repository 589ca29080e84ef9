// Solids of revolution: cylinders, tori, cones, hemispheres and rings.
#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/shapes/cones.h"
#include "kelbrin/video/shapes/rounds.h"
#include "log/log.h"

namespace gq::fauxglrender {

// This is the one builder here that uses its VectorType: VT_CYLINDER closes both ends and any
// other value leaves them open. With 8 sides that gives 96 vertices against 48, since each wedge
// gains two cap triangles.
std::shared_ptr<Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides, float length,
                                        Vec3f v, Vec3f u, Vec3f r, types::VectorType t) {
  return shapes::Cylinder<CaptureSink>(twosided, radius, sides, length, v, u, r,
                                       t == types::VT_CYLINDER);
}

// The unnamed VectorType is accepted and ignored, so it can't change the shape. Counts and ranges
// are handed on unchecked; values outside the ring are clamped further down, in shapes::Torus.
std::shared_ptr<Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg, int64_t rSeg,
                                     int64_t cCutoff, int64_t rStart, int64_t rEnd, float zStretch,
                                     bool pipe, Vec3f vv, Vec3f uu, Vec3f rr, types::VectorType,
                                     bool hflip, Color4 col1, Color4 col2) {
  return shapes::Torus<CaptureSink>(twosided, r, c, cSeg, rSeg, cCutoff, rStart, rEnd, zStretch,
                                    pipe, vv, uu, rr, hflip, col1, col2);
}

// The mesh is taken by value and moved on, so this wrapper keeps no share of it. A null mesh is
// accepted and still yields a mesh to return.
std::shared_ptr<Mesh> GetConeAsMesh(std::shared_ptr<Mesh> m, bool twosided, float radiustop,
                                    float radiusbot, float sides, float actualSides, float length,
                                    float stretch, float stretch2, bool capped, Vec3f v, Vec3f u,
                                    Vec3f r, types::VectorType, bool invert, Color4 c1, Color4 c2,
                                    Vec3f offs) {
  return shapes::Cone<CaptureSink>(std::move(m), twosided, radiustop, radiusbot, sides, actualSides,
                                   length, stretch, stretch2, capped, v, u, r, invert, c1, c2,
                                   offs);
}

// Two parameters are dropped on the way: the unnamed int64_t after maxS and the VectorType. Keep
// the order of the rest when editing, because neighbouring int64_t arguments can be swapped
// without a compile error.
std::shared_ptr<Mesh> GetHemisphereAsMesh(bool twosided, double radius, int64_t sectorCount,
                                          int64_t stackCount, int64_t minS, int64_t maxS, int64_t,
                                          float stretch, float stretchAxis, Color4 col1,
                                          Color4 col2, Vec3f v, Vec3f u, Vec3f r, types::VectorType,
                                          bool capped, int64_t minSect, int64_t maxSect,
                                          bool invert, bool gradient) {
  return shapes::Hemisphere<CaptureSink>(twosided, radius, sectorCount, stackCount, minS, maxS,
                                         stretch, stretchAxis, col1, col2, v, u, r, capped, minSect,
                                         maxSect, invert, gradient);
}

std::shared_ptr<Mesh> GetRingAsMesh(bool twosided, double inner, double outer,
                                    int64_t totalSegments, int64_t startSegment, int64_t endSegment,
                                    Vec3f v, Vec3f u, Vec3f r, types::VectorType, bool hflip,
                                    float stretch) {
  // Logged on each call, before the mesh is built. The text is the opposite of the flag: when
  // STLOmitsBacks() is true the back faces are left out and the line ends in false.
  log::Printf("ring needs back? %s", STLOmitsBacks() ? "false" : "true");
  return shapes::Ring<CaptureSink>(twosided, inner, outer, totalSegments, startSegment, endSegment,
                                   v, u, r, hflip, stretch);
}

}  // namespace gq::fauxglrender
