#pragma once
// Round solids along the turtle's up axis, laid out in the turtle frame (local x along right,
// y along forward, z along up): the top rim lies at z = 0 and the bottom rim at z = −length.
//
// GetCylinderAsMesh here is the scene's plain white cylinder or open tube (two-sided flag and
// vector type), used for the pipes of line arcs; vantor::GetCylinderAsMesh is the toolkit's
// closed cylinder centred on its origin, used by the STL line conversion. They are different
// shapes.

#include <cstdint>
#include <memory>

#include "core/types/world/vector.h"
#include "kelbrin/video/shapes/limits.h"
#include "vantor/mesh.h"

namespace gq::video {

// The most sides a frustum is built with; a larger count is cut to it with the drawn part of
// the turn kept.
inline constexpr float kMaxRoundSides = shapes::kMaxRoundSides;

// Sides of 360 / sides degrees (at least 5); the caps only for VT_CYLINDER. A side count that
// is not a positive number builds nothing.
std::shared_ptr<vantor::Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides,
                                                float length, vantor::Vec3f v, vantor::Vec3f u,
                                                vantor::Vec3f r, types::VectorType t);

// The general frustum: actualSides of sides drawn, stretches on local x at the top and bottom,
// caps and cut faces when capped, c1 at the top and c2 at the bottom, the inside shown when
// uncapped or two-sided. Appends to m (a new mesh when none) at offs and returns it. A side
// count of 0 or one that is not a number builds nothing.
std::shared_ptr<vantor::Mesh> GetConeAsMesh(std::shared_ptr<vantor::Mesh> m, bool twosided,
                                            float radiustop, float radiusbot, float sides,
                                            float actualSides, float length, float stretch,
                                            float stretch2, bool capped, vantor::Vec3f v,
                                            vantor::Vec3f u, vantor::Vec3f r, types::VectorType t,
                                            bool invert, vantor::Color4 c1, vantor::Color4 c2,
                                            vantor::Vec3f offs);

}  // namespace gq::video
