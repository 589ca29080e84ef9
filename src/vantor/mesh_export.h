#pragma once
// Conversion of meshes for the software rasteriser (lines become thin closed cylinders) and the
// helpers that build those cylinders.

#include <array>
#include <memory>
#include <string>

#include "vantor/mesh.h"

namespace gq::vantor {

// A closed white cylinder of `sides` segments centred on the origin of the frame (r, v, u), its
// axis along u, with one flat normal per triangle.
std::shared_ptr<Mesh> GetCylinderAsMesh(float radius, int sides, float length, Vec3f v, Vec3f u,
                                        Vec3f r);
// Column-major 4x4: column 0 (R·r, V·r, U·r), column 1 (R·v, V·v, U·v), column 2 (R·u, V·u, U·u).
std::array<float, 16> GetWorldToLocalMatrix(Vec3f V, Vec3f U, Vec3f R, Vec3f v, Vec3f u, Vec3f r,
                                            Vec3f sc);
Vec3f calcNormalForTriangle(Vec3f p1, Vec3f p2, Vec3f p3);
// A unit vector across the unit direction u.
Vec3f CrossAxis(Vec3f u);
// The shortest text that reads back as f, in exponent form below 1e-4 and from 1e6.
std::string ShortFloat(float f);

}  // namespace gq::vantor
