#pragma once
// Shape frames and face normals of the capture builders, in single precision with a fixed order
// of operations (the package is built without fused multiply-add), so that their results match
// the window's builders to the bit.

#include <array>

#include "kelbrin/video/fauxglrender/mesh.h"

namespace gq::fauxglrender {

// Column-major 4x4. Rows: (R·r, R·v, R·u, 0), (V·r, V·v, V·u, 0), (U·r, U·v, U·u, 0), (0, 0, 0,
// 1), with a·b = (a.x b.x + a.y b.y) + a.z b.z. With the usual reference frame V = (0, 1, 0),
// U = (0, 0, 1), R = (1, 0, 0), a local point (x, y, z) lands at x r + y v + z u. Nothing is
// normalised; sc is ignored.
std::array<float, 16> GetWorldToLocalMatrix(Vec3f V, Vec3f U, Vec3f R, Vec3f v, Vec3f u, Vec3f r,
                                            Vec3f sc);
// M (p, 1), divided by the fourth component.
Vec3f TransformPoint(const std::array<float, 16>& M, Vec3f p);
// M (p, 0), not renormalised.
Vec3f TransformDirection(const std::array<float, 16>& M, Vec3f p);

// The unit normal about which p1, p2, p3 run counter-clockwise; not-a-number components when
// the points are collinear or coincide.
Vec3f normal(Vec3f p1, Vec3f p2, Vec3f p3);
Vec3f calcNormalForTriangleInv(Vec3f p1, Vec3f p2, Vec3f p3);
// The opposite of normal, each component as 0 - component (a zero stays +0).
Vec3f calcNormalForTriangle(Vec3f p1, Vec3f p2, Vec3f p3);

}  // namespace gq::fauxglrender
