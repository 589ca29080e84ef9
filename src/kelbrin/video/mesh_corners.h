#pragma once
// Solids and outlines given by their corner points in the caller's coordinates: a pyramid and a
// box with a colour per corner, a shard (the prism between two triangles) as triangles or
// edges, a box as edges; and a line arc as a chain of thin pipes for STL export.

#include <array>
#include <cstdint>
#include <memory>

#include "vantor/mesh.h"

namespace gq::video {

using vantor::Color4;
using vantor::Vec3f;

// Base corners a to d, apex e: six faces of TriangleC, each with its reverse when twosided.
std::shared_ptr<vantor::Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c,
                                                      Vec3f d, Vec3f e, Color4 ca, Color4 cb,
                                                      Color4 cc, Color4 cd, Color4 ce);
// Six faces of Quad4v4WallC; f, l and t are the texture extents of the face pairs.
std::shared_ptr<vantor::Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                               std::array<float, 2> f, std::array<float, 2> l,
                                               std::array<float, 2> t, bool invert,
                                               const std::array<Color4, 8>& c);
// Eight white triangles between the ends a, b, c and d, e, f.
std::shared_ptr<vantor::Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                                   Vec3f f, bool invert);
// The nine edges of that prism.
std::shared_ptr<vantor::Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e,
                                               Vec3f f);
// The box outline, each edge twice.
std::shared_ptr<vantor::Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v);
// The graded line arc as pipes of STLLineThickness and STLLineSides, one per segment (the
// segment rule when segments is not positive, at most kMaxArcSegments). A segment without
// length has no pipe; a segment along the world z axis takes its width from CrossAxis.
std::shared_ptr<vantor::Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                            Vec3f u, Vec3f r, bool ts, float fullAngle,
                                            Color4 rgba1, Color4 rgba2, float dir,
                                            int64_t segments);

}  // namespace gq::video
