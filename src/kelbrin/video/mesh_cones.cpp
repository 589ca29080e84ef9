#include "kelbrin/video/mesh_cones.h"

#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/cones.h"

namespace gq::video {

using vantor::Color4;
using vantor::Vec3f;

std::shared_ptr<vantor::Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides,
                                                float length, Vec3f v, Vec3f u, Vec3f r,
                                                types::VectorType t) {
  return shapes::Cylinder<WindowSink>(twosided, radius, sides, length, v, u, r,
                                      t == types::VT_CYLINDER);
}

std::shared_ptr<vantor::Mesh> GetConeAsMesh(std::shared_ptr<vantor::Mesh> m, bool twosided,
                                            float radiustop, float radiusbot, float sides,
                                            float actualSides, float length, float stretch,
                                            float stretch2, bool capped, Vec3f v, Vec3f u, Vec3f r,
                                            types::VectorType, bool invert, Color4 c1, Color4 c2,
                                            Vec3f offs) {
  return shapes::Cone<WindowSink>(std::move(m), twosided, radiustop, radiusbot, sides, actualSides,
                                  length, stretch, stretch2, capped, v, u, r, invert, c1, c2, offs);
}

}  // namespace gq::video
