// nearmissilep, nearmissiles, missiles, missilep and missile: the live missiles by class, by
// name or by nearness. The nearness and class queries see the caller's space only.

#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/view/missile_prims.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using MissileList = std::vector<std::shared_ptr<types::Missile>>;

// Holds the turtle's lock just long enough to read the space. The lock is released on return, so
// no caller here keeps it while asking the world.
std::string SpaceOf(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return types::id::Space(t);
}

// A missing token reads as an empty string, which lets the handlers pass an input on without a
// null check of their own.
std::string TextOf(const TokenPtr& t) { return t ? t->Content : std::string(); }

// [[name] ...], or [[name class] ...] with the classes.
TokenPtr Listed(const MissileList& ms, bool withClass) {
  std::vector<TokenPtr> rows;
  rows.reserve(ms.size());
  for (const auto& m : ms) {
    rows.push_back(withClass ? ListOfStrings({m->Name(), m->Class}) : ListOfStrings({m->Name()}));
  }
  return ListOfTokens(rows);
}

// Reads two input shapes. A list of two or three items is distance, class and an optional centre:
// [50 rocket [0 0 10]] looks for class rocket within 50 of the point 0 0 10. Other input is read
// as a plain distance around the caller, with an empty class.
Result<TokenPtr> NearMissiles(const MissileCaller& c, const TokenPtr& arg) {
  const types::TokenList* l = arg && arg->Type == TokenType::LIST ? arg->List.get() : nullptr;
  double distance = 0;
  std::string cls;
  bool classed = false;
  // The caller's own position is the centre unless a third list item replaces it below.
  Vec3 centre = types::motion::LastPose(*c.Turtle).Position;
  if (l && (l->Size() == 2 || l->Size() == 3)) {
    distance = l->Get(0) ? l->Get(0)->AsFloat() : 0;
    cls = TextOf(l->Get(1));
    classed = true;
    if (l->Size() == 3) {
      const Vec3Read p = Vec3FromList(l->Get(2), false);
      // A position that cannot be read ends the query with the reader's error instead of falling
      // back to the caller's position.
      if (!p) return std::unexpected(*p.Err);
      centre = p.V;
    }
  } else {
    distance = arg ? arg->AsFloat() : 0;
  }
  const MissileList found =
      c.World->MissilesWithinDistance(SpaceOf(*c.Turtle), centre, cls, distance);
  // Rows carry the class just when the caller did not name one: [[a rocket]] for a plain distance,
  // [[a]] for the list form.
  return Listed(found, !classed);
}

// No reading gives an empty list, not an error. Otherwise the list has four items: position and
// heading, each a list of three numbers, then speed and remaining.
TokenPtr Reading(const std::optional<types::MissileReading>& r) {
  if (!r) return ListOfTokens({});
  return ListOfTokens({ListOfFloat64s({r->Position[0], r->Position[1], r->Position[2]}),
                       ListOfFloat64s({r->Heading[0], r->Heading[1], r->Heading[2]}),
                       Float64Token(r->Speed), Float64Token(r->Remaining)});
}

}  // namespace

// One handler serves five names and picks the query by the name it was called under. The last
// return has no test of its own, so a newly bound name without a branch would be answered as
// missile.
Result<TokenPtr> MissileQueryHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                     const types::TokenList&, const types::TokenList& in) {
  auto caller = MissileCallerOf(d, handed);
  if (!caller) return std::unexpected(caller.error());
  const MissileCaller& c = *caller;
  const TokenPtr& first = in.Get(0);
  if (name == "nearmissilep") {
    const double distance = in.Get(1) ? in.Get(1)->AsFloat() : 0;
    return types::NewBoolToken(c.World->MissileWithinDistance(
        SpaceOf(*c.Turtle), types::motion::LastPose(*c.Turtle).Position, TextOf(first), distance));
  }
  if (name == "nearmissiles") return NearMissiles(c, first);
  if (name == "missiles")
    return Listed(c.World->MissilesWithClass(SpaceOf(*c.Turtle), TextOf(first)), false);
  if (name == "missilep") return types::NewBoolToken(c.World->ExistsMissile(TextOf(first)));
  return Reading(c.World->ReadMissile(TextOf(first)));
}

}  // namespace gq::logo
