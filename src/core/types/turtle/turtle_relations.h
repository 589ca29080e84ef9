#pragma once
// Seams of the turtle relations that tests fill: the camera's sight test the follow update asks,
// and the clock of its timing.

#include <functional>

#include "core/types/turtle/turtle.h"

namespace gq::types {

// Whether the camera turtle sees the point (in front of it, inside the window, 10 % in from each
// edge). The camera view's own test unless a test installs another.
using CameraSightTest = std::function<bool(Turtle& camera, const Vec3& point)>;
// Installs the test; none puts the camera view's test back.
void SetCameraSightTest(CameraSightTest test);

// The clock of the follow timing; the steady clock unless a test installs another (none puts it
// back).
void SetRelationClock(std::function<Clock::time_point()> now);

// The "setvectors [[f] [u] [r]]" and "setposition [x y z]" statements relation updates carry.
std::shared_ptr<TokenList> SetVectorsContext(const Vec3& f, const Vec3& u, const Vec3& r);
std::shared_ptr<TokenList> SetPositionContext(const Vec3& p);

// A turtle's pass collects its partner updates for at most this many rounds of partner passes
// in one world pass; what is left waits for the next pass.
inline constexpr int kMaxPartnerRounds = 8;

}  // namespace gq::types
