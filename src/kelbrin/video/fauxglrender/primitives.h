#pragma once
// The capture renderer's solid builders: single triangles, colour ramps, cylinders, tori, cones,
// hemispheres, rings and polyhedra. Each appends to a capture mesh and, while an STL export
// without backing runs, leaves out the faces it adds only to show a shape from behind or inside.

#include <cstdint>
#include <vector>

#include "kelbrin/video/fauxglrender/mesh.h"

namespace gq::fauxglrender {

// The longest ramp interpColors makes; more midpoints are cut to it.
inline constexpr int64_t kMaxRampMidpoints = 4096;

// The unit normal about which p1, p2, p3 run counter-clockwise; with rev each component negated.
Vec3f calcNormal(Vec3f p1, Vec3f p2, Vec3f p3, bool rev);

// a, b, c in the first four entries of color, then with backSide the back face c, b, a whose
// normal is the negated one when twoSided and (0, 0, 0) when not. A colour list shorter than four
// fills the missing entries with 1.
void Triangle(Mesh& m, Vec3f a, Vec3f b, Vec3f c, const std::vector<float>& color, bool backSide,
              bool twoSided);
// As Triangle with the colours ca, cb, cc on a, b, c (and on the back face's c, b, a).
void TriangleC(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
               bool twoSided);

// midpoints + 2 colours from c1 to exactly c2 by repeated steps of (c2 - c1) / (midpoints + 1).
// Below 0 midpoints the single colour c2.
std::vector<Color4> interpColors(Color4 c1, Color4 c2, int64_t midpoints);

}  // namespace gq::fauxglrender
