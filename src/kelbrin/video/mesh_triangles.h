#pragma once
// Small operations the solid builders share: one coloured triangle with its face normal and, on
// request, its back face; and an evenly spaced colour ramp between two colours.

#include <cstdint>
#include <vector>

#include "kelbrin/video/shapes/limits.h"
#include "vantor/mesh.h"

namespace gq::video {

// The longest ramp interpColors makes (midpoints beyond it are cut).
inline constexpr int64_t kMaxRampMidpoints = shapes::kMaxRampMidpoints;

// Appends a, b, c with normal(a, b, c) and the colours ca, cb, cc; with backSide also c, b, a
// with the colours cc, cb, ca and the negated normal when twoSided, a zero normal when not.
void TriangleC(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
               vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
               bool twoSided);
// TriangleC whose back face takes the one colour bc.
void TriangleCB(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
                vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
                bool twoSided, vantor::Color4 bc);
// midpoints + 2 colours from c1 to exactly c2, by repeated addition of (c2 − c1) / (midpoints
// + 1). Midpoints of −1 or less give [c2].
std::vector<vantor::Color4> interpColors(vantor::Color4 c1, vantor::Color4 c2, int64_t midpoints);

}  // namespace gq::video
