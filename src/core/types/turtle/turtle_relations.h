#pragma once
// The relations face of a turtle: the ties of following, facing, mimicry, tandem and hover, and
// the marco-polo messages; and the seams of the relations that tests fill: the camera's sight test
// the follow update asks, and the clock of its timing. Each face function is the turtle's member
// of the same name (turtle.h).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::types {

class TokenList;

// Whether the camera turtle sees the point (in front of it, inside the window, 10 % in from each
// edge). The camera view's own test unless a test installs another.
using CameraSightTest = std::function<bool(Turtle& camera, const Vec3& point)>;
// Installs the test; none puts the camera view's test back.
void SetCameraSightTest(CameraSightTest test);

// The clock of the follow timing; the steady clock unless a test installs another (none puts it
// back).
void SetRelationClock(std::function<std::chrono::steady_clock::time_point()> now);

// The "setvectors [[f] [u] [r]]" and "setposition [x y z]" statements relation updates carry.
std::shared_ptr<TokenList> SetVectorsContext(const Vec3& f, const Vec3& u, const Vec3& r);
std::shared_ptr<TokenList> SetPositionContext(const Vec3& p);

// A turtle's pass collects its partner updates for at most this many rounds of partner passes
// in one world pass; what is left waits for the next pass.
inline constexpr int kMaxPartnerRounds = 8;

namespace relations {

void Face(Turtle& t, const std::shared_ptr<Turtle>& ot);
void Mimic(Turtle& t, const std::shared_ptr<Turtle>& ot);
void Tandem(Turtle& t, const std::shared_ptr<Turtle>& ot, bool x, bool y, bool z);
void Hover(Turtle& t, const std::shared_ptr<Turtle>& ot);
void DisableFacing(Turtle& t);
void DisableMimic(Turtle& t);
void DisableTandem(Turtle& t);
void DisableHover(Turtle& t);
void SetFollowTurtle(Turtle& t, const std::shared_ptr<Turtle>& ot);
bool UpdateFollow(Turtle& t);
void Fixate(Turtle& t, const std::string& src, const Vec3& pos);
bool SendMarco(Turtle& t, const std::string& tgt);
void SendPolo(Turtle& t, const std::string& tgt);
std::vector<std::string> GetMarcos(Turtle& t);
std::vector<std::string> GetPolos(Turtle& t);
bool HasMarcos(Turtle& t);
bool WaitingOnPolo(Turtle& t, const std::string& tgt);

TurtleRef& FacingTurtle(Turtle& t);
const TurtleRef& FacingTurtle(const Turtle& t);
TurtleRef& TandemTurtle(Turtle& t);
const TurtleRef& TandemTurtle(const Turtle& t);
TurtleRef& MimicTurtle(Turtle& t);
const TurtleRef& MimicTurtle(const Turtle& t);
TurtleRef& FollowTurtle(Turtle& t);
const TurtleRef& FollowTurtle(const Turtle& t);
TurtleRef& CameraTurtle(Turtle& t);
const TurtleRef& CameraTurtle(const Turtle& t);
TurtleRef& HoverTurtle(Turtle& t);
const TurtleRef& HoverTurtle(const Turtle& t);

}  // namespace relations
}  // namespace gq::types
