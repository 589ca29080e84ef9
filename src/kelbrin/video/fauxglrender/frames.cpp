/*
 * Forwards the capture builders' frame and normal calls to the shapes code, which does the
 * arithmetic, and adds only the reversed triangle normal.
 */
#include "kelbrin/video/fauxglrender/frames.h"

#include "kelbrin/video/shapes/frame.h"

namespace gq::fauxglrender {

std::array<float, 16> GetWorldToLocalMatrix(Vec3f V, Vec3f U, Vec3f R, Vec3f v, Vec3f u, Vec3f r,
                                            Vec3f) {
  return shapes::WorldToLocal(V, U, R, v, u, r);
}

Vec3f TransformPoint(const std::array<float, 16>& M, Vec3f p) {
  return shapes::TransformPoint(M, p);
}

Vec3f TransformDirection(const std::array<float, 16>& M, Vec3f p) {
  return shapes::TransformDirection(M, p);
}

Vec3f normal(Vec3f p1, Vec3f p2, Vec3f p3) { return shapes::UnitNormal(p1, p2, p3); }

Vec3f calcNormalForTriangleInv(Vec3f p1, Vec3f p2, Vec3f p3) { return normal(p1, p2, p3); }

Vec3f calcNormalForTriangle(Vec3f p1, Vec3f p2, Vec3f p3) {
  const Vec3f n = normal(p1, p2, p3);
  // Plain negation would turn +0 into -0, while 0.0f - 0.0f gives +0.
  return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z};
}

}  // namespace gq::fauxglrender
