#pragma once
// Capture solids given by their corners in the shape's own coordinates: boxes, pyramids, shards
// and their outlines, the textured box of the cube tables, and line arcs as chains of pipes.

#include <array>
#include <cstdint>
#include <memory>

#include "kelbrin/video/fauxglrender/mesh.h"

namespace gq::fauxglrender {

// A white textured box of full sizes w, h, d centred on the origin: 36 vertices.
std::shared_ptr<Mesh> GetCubeAsTriangles(float w, float h, float d);
// Six wall quads with a colour per corner; f, l and t are the texture extents of the face pairs.
// In an STL export without backing the box is built one-sided whatever twosided says, so the
// export stays a closed outward surface; invert still turns the faces inward.
std::shared_ptr<Mesh> GetCubeAsQuadsVC(bool twosided, const std::array<Vec3f, 8>& v,
                                       std::array<float, 2> f, std::array<float, 2> l,
                                       std::array<float, 2> t, bool invert,
                                       const std::array<Color4, 8>& c);
// The box outline, each edge twice.
std::shared_ptr<Mesh> GetCubeAsLinesV(const std::array<Vec3f, 8>& v);
// Base a to d, apex e: six TriangleC faces with back faces when twosided.
std::shared_ptr<Mesh> GetPyramidAsTrianglesVC(bool twosided, Vec3f a, Vec3f b, Vec3f c, Vec3f d,
                                              Vec3f e, Color4 ca, Color4 cb, Color4 cc, Color4 cd,
                                              Color4 ce);
// The prism between a, b, c and d, e, f: eight white triangles, reversed with invert.
std::shared_ptr<Mesh> GetShardAsTrianglesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f,
                                           bool invert);
// The prism's nine edges.
std::shared_ptr<Mesh> GetShardAsLinesV(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f e, Vec3f f);
// The graded line arc as closed cylinders of radius STLLineThickness / 2 and STLLineSides sides,
// one per segment (by radius when segments is not positive, at most kMaxArcSegments). A chord
// of no length, or one that is not finite, has no pipe.
std::shared_ptr<Mesh> GetArcAsPipes(uint32_t t, float rad, float ang, float sang, Vec3f v, Vec3f u,
                                    Vec3f r, bool ts, float fullAngle, Color4 rgba1, Color4 rgba2,
                                    float dir, int64_t segments);

}  // namespace gq::fauxglrender
