/*
 * Answers Logo questions about where turtles and points lie: who is near, what a turtle faces,
 * what a box or cylinder holds, and which barriers a turtle has. Handlers that take inputs read
 * them before they look up the calling turtle, so a malformed input is reported first. Positions
 * come from the last published pose; space, stealth, bounds and barriers are read under the
 * turtle's lock, one turtle at a time. The binder at the end ties each Logo name to its handler.
 */
#include "core/dialect/logo/prims/geometry/proximity_reporters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/turtle/spatial_relations.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/turtle_view.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace proximity {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using types::Turtle;
using P3 = types::Vec3;

// The pointer is borrowed from the token and is good only as long as the token keeps its list.
// Null covers a missing token, another type and a list token without a list.
const TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

// A missing input counts as 0 and is not an error.
double Number(const TokenPtr& t) { return t ? t->AsExtended() : 0; }

// Callers set refuseZero for inputs used as directions, where a zero vector would point nowhere.
Result<P3> PointOf(const TokenPtr& t, bool refuseZero = false) {
  const Vec3Read r = Vec3FromList(t, refuseZero);
  if (!r) return std::unexpected(*r.Err);
  return r.V;
}

double DistanceOf(const P3& a, const P3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// What the searches read of a turtle: its space and stealth under its lock, its position from
// the published pose.
struct Seen {
  std::string Space;
  bool Stealth = false;
};

// Both values are read under one lock, so they belong to the same moment.
Seen SeenOf(Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return {types::id::Space(t), types::motion::Stealth(t)};
}

std::string SpaceOf(Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return types::id::Space(t);
}

// Holds shared ownership of the turtle and its world, so neither can go away while a handler works
// on them.
struct Caller {
  std::shared_ptr<Turtle> Me;
  std::shared_ptr<types::VectorBuffer> World;  // none for a turtle outside any world
};

Result<Caller> CallerOf(LogoDriver& d, Turtle* handed) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // The world is null too when it exists but is not a VectorBuffer, so handlers have to test it
  // before use.
  return Caller{*me,
                std::dynamic_pointer_cast<types::VectorBuffer>(types::id::World(*(*me)).lock())};
}

TokenPtr Bool(bool b) { return types::NewBoolToken(b); }

// ---- near, nearme, nearp ----

std::vector<std::string> nearPositionStrings(const Caller& c, const P3& p, double r,
                                             bool excludeSelf) {
  std::vector<std::string> names;
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (!c.World || !(r > 0)) return names;
  const std::string mySpace = SpaceOf(*c.Me);
  // The radius itself is outside: with r 5 a turtle at distance 5 is left out and one at 4.9 is
  // kept.
  for (const auto& t : c.World->GetTurtlesWithEx(false, true)) {
    // The place first: only the few turtles near enough are looked at further.
    if (!(r > DistanceOf(p, types::motion::LastPose(*t).Position))) continue;
    if (types::id::Name(*t).starts_with("__")) continue;
    // The caller is recognised by name, not by pointer.
    if (excludeSelf && types::id::Name(*t) == types::id::Name(*c.Me)) continue;
    const Seen s = SeenOf(*t);
    if (!s.Stealth && s.Space == mySpace) names.push_back(types::id::Name(*t));
  }
  // The result is in byte order of the names and says nothing of who is nearest.
  std::sort(names.begin(), names.end());
  return names;
}

// Serves three Logo names. "near" takes a point and a radius and may list the caller itself; the
// other two take only a radius, search around the caller and leave it out.
Result<TokenPtr> NearHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                             const TokenList&, const TokenList& in) {
  P3 centre{};
  double r = 0;
  if (name == "near") {
    auto p = PointOf(in.Get(0));
    if (!p) return std::unexpected(p.error());
    centre = *p;
    r = Number(in.Get(1));
  } else {
    r = Number(in.Get(0));
  }
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  // Has to wait until the caller is known, while the point for "near" was already checked above.
  if (name != "near") centre = types::motion::LastPose(*c->Me).Position;
  const auto names = nearPositionStrings(*c, centre, r, name != "near");
  if (name == "nearp") return Bool(!names.empty());
  return ListOfStrings(names);
}

// ---- towards, facingp, visiblep, bounds ----

// 0 to 360 from +y, mirrored where x is negative.
double BearingOf(const P3& dir) {
  // The angle alone does not tell left from right, so the sign of x decides: (1,0,0) gives 90, and
  // (-1,0,0), also 90 away from +y, gives 360 - 90 = 270.
  const double a = types::angleBetweenVectorsQuat({0, 1, 0}, dir);
  return dir[0] < 0 ? 360 - a : a;
}

Result<TokenPtr> TowardsHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                                const TokenList& in) {
  const Vec3Read target = Vec3FromList2or3(in.Get(0));
  if (!target) return std::unexpected(*target.Err);
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // One copy of the pose serves the whole answer, so position, view and heading come from the same
  // render.
  const types::TurtleOrientationState pose = types::motion::LastPose(**me);
  const P3 delta{target.V[0] - pose.Position[0], target.V[1] - pose.Position[1],
                 target.V[2] - pose.Position[2]};
  // The turtle's own place has no bearing: it keeps the heading it has.
  if (DistanceOf(delta, {0, 0, 0}) == 0) return Float64Token(pose.Heading);
  // The turn from the view's bearing to the target's is added to the heading. With target bearing
  // 90, view bearing 30 and heading 30 this is 90 - 30 + 30 = 90.
  return Float64Token(BearingOf(delta) - BearingOf(pose.ViewDir) + pose.Heading);
}

Result<TokenPtr> FacingHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                               const TokenList& in) {
  auto p = PointOf(in.Get(0));
  if (!p) return std::unexpected(p.error());
  const double tolerance = Number(in.Get(1));
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  const types::TurtleOrientationState pose = types::motion::LastPose(**me);
  const P3 delta{(*p)[0] - pose.Position[0], (*p)[1] - pose.Position[1],
                 (*p)[2] - pose.Position[2]};
  // Both lengths are divided out below, so the view vector need not have length one.
  const double ld = DistanceOf(delta, {0, 0, 0}), lv = DistanceOf(pose.ViewDir, {0, 0, 0});
  // A point at the turtle's own place lies in no direction it could face.
  if (ld == 0 || lv == 0) return Bool(false);
  // Rounding can push the quotient of two parallel vectors slightly past 1, where acos would give
  // NaN.
  const double cosine = std::clamp(
      (delta[0] * pose.ViewDir[0] + delta[1] * pose.ViewDir[1] + delta[2] * pose.ViewDir[2]) /
          (ld * lv),
      -1.0, 1.0);
  const double angle = std::acos(cosine) * 180 / 3.141592653589793;
  // Strict comparison: a tolerance of 0 is false even for a point straight ahead.
  return Bool(tolerance > std::fabs(angle));
}

Result<TokenPtr> VisibleHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                                const TokenList&) {
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  const auto camera = c->World ? c->World->GetCamera() : nullptr;
  // A turtle outside any world, or a world without a camera, answers false and not an error.
  if (!camera) return Bool(false);
  return Bool(types::view::CameraCanSeePoint(*camera, types::motion::LastPose(*c->Me).Position));
}

Result<TokenPtr> BoundsHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                               const TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  Turtle& t = **me;
  // Held to the end because b below refers into the turtle's own state; the lists are built before
  // the lock is released.
  std::lock_guard lock(types::id::Lock(t));
  // Such a turtle answers one number in place of two corners, and a minus sign marks the
  // constrained z: radius 5 comes back as -5.
  if (types::motion::UseRadius(t))
    return Float64Token(types::motion::RadiusConstrainZ(t) ? -types::motion::Radius(t)
                                                           : types::motion::Radius(t));
  const auto& b = types::motion::LastBoundsState(t);
  return ListOfTokens(
      {ListOfFloat64s({b.Bx1, b.By1, b.Bz1}), ListOfFloat64s({b.Bx2, b.By2, b.Bz2})});
}

// ---- collisionp, around, encroaching, inside ----

Result<TokenPtr> CollisionHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                  const TokenList&, const TokenList& in) {
  const std::string other = in.Get(0) ? in.Get(0)->Content : std::string();
  const double within = Number(in.Get(1));
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  // Unlike the searches, which answer an empty list, a caller without a world is an error here.
  if (!c->World) return Fail(std::string(kNoSuchTurtle));
  auto them = c->World->GetTurtle(other);
  if (!them) return std::unexpected(them.error());
  // Turtles in different spaces never collide, however close their coordinates are. Each call
  // takes and releases its own lock, so the two are not held together.
  if (SpaceOf(**them) != SpaceOf(*c->Me)) return Bool(false);
  // The limit counts as a hit, unlike in near: two turtles at the same place collide even with 0.
  return Bool(within >= DistanceOf(types::motion::LastPose(*c->Me).Position,
                                   types::motion::LastPose(**them).Position));
}

// Where a name stands in the world's render order: "system" names first in byte order, then
// the others by their names without leading and trailing dots, the camera last.
struct RenderKey {
  int Group = 1;
  std::string_view Key;
  // Breaks ties between names that differ only in their outer dots: ".a" and "a" share the key
  // "a", and ".a" goes first.
  std::string_view Name;
  bool operator<(const RenderKey& o) const {
    if (Group != o.Group) return Group < o.Group;
    if (Key != o.Key) return Key < o.Key;
    return Name < o.Name;
  }
};

// The key only views the name, so the string passed in must outlive it. The camera is tested first
// and goes last even if its name starts with "system".
RenderKey RenderKeyOf(const std::string& name, bool camera) {
  if (camera) return {2, name, name};
  if (name.starts_with("system")) return {0, name, name};
  // Only outer dots go: "..a.b." becomes "a.b". A name of dots alone ends as an empty key, hence
  // the empty tests in the loops.
  std::string_view k = name;
  while (!k.empty() && k.front() == '.') k.remove_prefix(1);
  while (!k.empty() && k.back() == '.') k.remove_suffix(1);
  return {1, k, name};
}

// The turtles of the world's current space that are not stealthy and not "libby", whose
// position passes the test, in the world's render order. One walk of the world's table; only
// the turtles found are put in order.
template <class Test>
std::vector<std::string> WalkCurrentSpace(const types::VectorBuffer& world, const Test& inside) {
  // The space is the world's current one, not the caller's, which is what near and inside go by.
  const std::string space = world.GetSpaceName();
  const auto camera = world.GetCamera();
  std::vector<std::shared_ptr<Turtle>> kept;
  for (const auto& t : world.GetTurtlesWithEx(false, true)) {
    if (!inside(types::motion::LastPose(*t).Position)) continue;
    const Seen s = SeenOf(*t);
    if (!s.Stealth && s.Space == space) kept.push_back(t);
  }
  std::vector<RenderKey> keys;
  keys.reserve(kept.size());
  // The keys view the names and do not copy them; kept holds the turtles alive until the last loop
  // has copied the names out.
  for (const auto& t : kept) keys.push_back(RenderKeyOf(types::id::Name(*t), t == camera));
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.emplace_back(k.Name);
  return out;
}

Result<TokenPtr> AroundHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                               const TokenList& in) {
  auto base = PointOf(in.Get(0));
  if (!base) return std::unexpected(base.error());
  // A zero axis is refused because the cylinder would have no direction.
  auto axis = PointOf(in.Get(1), true);
  if (!axis) return std::unexpected(axis.error());
  const double length = Number(in.Get(2)), radius = Number(in.Get(3));
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  if (!c->World) return ListOfStrings({});
  const P3 p = *base;
  // The axis is not brought to length one, so its own length counts: from the origin, axis (0,0,2)
  // with length 5 ends at (0,0,10).
  const P3 q{p[0] + (*axis)[0] * length, p[1] + (*axis)[1] * length, p[2] + (*axis)[2] * length};
  return ListOfStrings(WalkCurrentSpace(
      *c->World, [&](const P3& x) { return types::pointInCylinder(p, q, radius, x); }));
}

Result<TokenPtr> EncroachingHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const TokenList&, const TokenList& in) {
  auto centre = PointOf(in.Get(0));
  if (!centre) return std::unexpected(centre.error());
  const TokenList* axes = ListOf(in.Get(1));
  // The three axes are read by position: forward, up, right. Swapping them changes the box without
  // an error.
  if (!axes || axes->Size() != 3) return Fail("arg 2 should be list of vectors: fwd, up, right");
  P3 f{}, u{}, r{};
  for (auto [i, into] : {std::pair{0, &f}, {1, &u}, {2, &r}}) {
    auto v = PointOf(axes->Get(i), true);
    if (!v) return std::unexpected(v.error());
    *into = *v;
  }
  const TokenList* ext = ListOf(in.Get(2));
  // Six extents are needed and further items are ignored; a null item among the six reads as 0.
  if (!ext || ext->Size() < 6) return Fail("expect 3rd arg to be list");
  double e[6];
  for (int64_t i = 0; i < 6; ++i) e[i] = Number(ext->Get(i));
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  if (!c->World) return ListOfStrings({});
  const types::CubeCorners box =
      types::projectCube(*centre, f, u, r, e[0], e[1], e[2], e[3], e[4], e[5]);
  return ListOfStrings(
      WalkCurrentSpace(*c->World, [&](const P3& x) { return types::pointInCube(x, box); }));
}

// Points on a face count as inside. A box whose lower bound exceeds its upper one on some axis
// contains nothing.
bool Contains(const types::BoundingCube& b, const P3& p) {
  return p[0] >= b.X1 && p[0] <= b.X2 && p[1] >= b.Y1 && p[1] <= b.Y2 && p[2] >= b.Z1 &&
         p[2] <= b.Z2;
}

// A list of two corners as a box; "expect list" unless it holds two items.
Result<std::shared_ptr<types::BoundingCube>> CubeOf(const TokenPtr& t) {
  const TokenList* corners = ListOf(t);
  if (!corners || corners->Size() != 2) return Fail("expect list");
  // The first corner that cannot be read decides the error.
  auto a = PointOf(corners->Get(0));
  if (!a) return std::unexpected(a.error());
  auto b = PointOf(corners->Get(1));
  if (!b) return std::unexpected(b.error());
  return types::NewBoundingCube((*a)[0], (*a)[1], (*a)[2], (*b)[0], (*b)[1], (*b)[2]);
}

Result<TokenPtr> InsideHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                               const TokenList& in) {
  auto box = CubeOf(in.Get(0));
  if (!box) return std::unexpected(box.error());
  auto c = CallerOf(d, handed);
  if (!c) return std::unexpected(c.error());
  if (!c->World) return ListOfStrings({});
  // Goes by the caller's space. Stealthy turtles are not filtered out here, and the caller is
  // listed too if it stands in the box.
  const std::string space = SpaceOf(*c->Me);
  std::vector<std::string> names;
  for (const auto& t : c->World->GetTurtlesWithEx(false, true)) {
    if (Contains(**box, types::motion::LastPose(*t).Position) && SpaceOf(*t) == space)
      names.push_back(types::id::Name(*t));
  }
  // The table has no order of its own; names in byte order answer the same each time.
  std::sort(names.begin(), names.end());
  return ListOfStrings(names);
}

// ---- extrapolate, barriers, spacep ----

Result<TokenPtr> ExtrapolateHandler(LogoDriver&, Turtle*, const std::string&, const TokenList&,
                                    const TokenList& in) {
  auto p = PointOf(in.Get(0));
  if (!p) return std::unexpected(p.error());
  // Zero is refused because the next step divides by this vector's length.
  auto dir = PointOf(in.Get(1), true);
  if (!dir) return std::unexpected(dir.error());
  // Scales the step so that it is as long as the third input, whatever the length of the
  // direction: (0,3,4) with 10 gives k = 10 / 5 = 2 and a step of (0,6,8).
  const double k = Number(in.Get(2)) / DistanceOf(*dir, {0, 0, 0});
  const P3 at = types::vclamp(
      {(*p)[0] + (*dir)[0] * k, (*p)[1] + (*dir)[1] * k, (*p)[2] + (*dir)[2] * k}, 10);
  return ListOfFloat64s({at[0], at[1], at[2]});
}

Result<TokenPtr> SetBarriersHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const TokenList&, const TokenList& in) {
  const TokenList* items = ListOf(in.Get(0));
  if (!items) return Fail("expect list");
  // All the boxes are built before the turtle is touched, so one bad item leaves its barriers as
  // they were. An empty list is accepted and hands over no boxes.
  std::vector<std::shared_ptr<types::BoundingCube>> boxes;
  boxes.reserve(static_cast<size_t>(items->Size()));
  for (int64_t i = 0; i < items->Size(); ++i) {
    auto box = CubeOf(items->Get(i));
    if (!box) return std::unexpected(box.error());
    boxes.push_back(std::move(*box));
  }
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  types::motion::SetBarriers(**me, std::move(boxes));
  // A null token, since this command has no value to report.
  return TokenPtr{};
}

// The barriers of the last render: the working record's are cleared while the model is drawn.
std::vector<types::BoundingCube> BarriersOf(Turtle& t) {
  // The boxes are copied by value under the lock, so callers can walk the result without holding
  // it. Null entries are skipped.
  std::lock_guard lock(types::id::Lock(t));
  std::vector<types::BoundingCube> out;
  out.reserve(types::motion::LastBoundsState(t).Barriers.size());
  for (const auto& b : types::motion::LastBoundsState(t).Barriers) {
    if (b) out.push_back(*b);
  }
  return out;
}

Result<TokenPtr> BarriersHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                 const TokenList&, const TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  std::vector<TokenPtr> out;
  for (const auto& b : BarriersOf(**me)) {
    // Each box is a list of two corners, the same shape that setbarriers reads.
    out.push_back(
        ListOfTokens({ListOfFloat64s({b.X1, b.Y1, b.Z1}), ListOfFloat64s({b.X2, b.Y2, b.Z2})}));
  }
  return ListOfTokens(out);
}

Result<TokenPtr> BarrierpHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                 const TokenList&, const TokenList& in) {
  auto p = PointOf(in.Get(0));
  if (!p) return std::unexpected(p.error());
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // The first box that holds the point settles it; a turtle without barriers answers false.
  for (const auto& b : BarriersOf(**me)) {
    if (Contains(b, *p)) return Bool(true);
  }
  return Bool(false);
}

Result<TokenPtr> SpacepHandler(LogoDriver&, Turtle*, const std::string&, const TokenList&,
                               const TokenList& in) {
  const std::string name = in.Get(0) ? in.Get(0)->Content : std::string();
  // The name is lowered before the lookup, so "Garden" asks for "garden". A missing input is
  // looked up as an empty name.
  return Bool(types::ExistsSpace(types::LowerCase(name)));
}

}  // namespace
}  // namespace proximity

void BindProximityPrimitives(PrimitiveBindings& b) {
  using namespace proximity;
  // The handler tells these three apart by the name it is called with, so a new key bound to it
  // would be treated like nearme unless the handler learns it too.
  for (const char* key : {"near", "nearme", "nearp"}) b.Plain(key, NearHandler);
  b.Plain("towards", TowardsHandler)
      .Plain("facingp", FacingHandler)
      .Plain("visiblep", VisibleHandler)
      .Plain("bounds", BoundsHandler)
      .Plain("collisionp", CollisionHandler)
      .Plain("around", AroundHandler)
      .Plain("encroaching", EncroachingHandler)
      .Plain("inside", InsideHandler)
      .Plain("extrapolate", ExtrapolateHandler)
      .Plain("setbarriers", SetBarriersHandler)
      .Plain("barriers", BarriersHandler)
      .Plain("barrierp", BarrierpHandler)
      .Plain("spacep", SpacepHandler);
}

}  // namespace gq::logo
