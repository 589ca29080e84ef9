/*
 * Answers yes-or-no questions about solids by testing a handful of sample points of one against
 * the volume of the other. Each handler first turns its list inputs into points, spheres or boxes,
 * stopping at the first input that fails, and then runs the point tests. Several names share a
 * handler, which branches on the name: the holding forms demand every sample point inside, the
 * overlap forms need one, tried from both sides. A sphere pair takes its sampling axes from the
 * turtle's published pose, a sphere with a box from the box.
 */
#include "core/dialect/logo/prims/geometry/shape_relations.h"

#include <array>
#include <cmath>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"
#include "core/types/turtle/spatial_relations.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace shape_rel {
namespace {

using types::CubeCorners;
using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using P3 = types::Vec3;

// Null covers a missing token, another token type and a list token without a list. The pointer is
// borrowed from the token.
const TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

bool HoldsList(const TokenPtr& t, int64_t n) {
  const TokenList* l = ListOf(t);
  return l && l->Size() == n;
}

double Number(const TokenPtr& t) { return t ? t->AsExtended() : 0; }

struct Frame {
  P3 F, U, R;
};

struct Box {
  CubeCorners Corners;
  Frame Axes;
};

struct Sphere {
  P3 Centre;
  double Radius = 0;
};

Result<P3> PointOf(const TokenPtr& t) {
  const Vec3Read r = Vec3FromList(t, false);
  if (!r) return std::unexpected(*r.Err);
  return r.V;
}

// Unlike a point, an axis of zero length is refused. Its length is kept, so an axis [2 0 0] with
// extent 1 reaches 2 units.
Result<P3> AxisOf(const TokenPtr& t) {
  const Vec3Read r = Vec3FromList(t, true);
  if (!r) return std::unexpected(*r.Err);
  return r.V;
}

// The caller has checked that the token holds a list of three.
Result<Box> boxFromList(const TokenPtr& box) {
  const TokenList& l = *ListOf(box);
  auto c = PointOf(l.Get(0));
  if (!c) return std::unexpected(c.error());
  // The axes are checked for being a list, not for their number: a missing axis fails in AxisOf,
  // and entries past the third are ignored.
  const TokenList* axes = ListOf(l.Get(1));
  if (!axes) return Fail("expect list");
  Box b;
  for (auto [i, into] : {std::pair{0, &b.Axes.F}, {1, &b.Axes.U}, {2, &b.Axes.R}}) {
    auto a = AxisOf(axes->Get(i));
    if (!a) return std::unexpected(a.error());
    *into = *a;
  }
  const TokenList* ext = ListOf(l.Get(2));
  if (!ext || ext->Size() != 6) return Fail("expect list of 6");
  std::array<double, 6> e{};
  for (size_t i = 0; i < 6; ++i) e[i] = Number(ext->Get(static_cast<int64_t>(i)));
  // The extents pair up per axis: the first two along right, the next two backward and forward.
  // With forward [0 1 0] and centre [0 0 0], [1 1 0 5 1 1] spans y from 0 to 5. A pair summing to
  // zero leaves its axis unbounded.
  b.Corners =
      types::projectCube(*c, b.Axes.F, b.Axes.U, b.Axes.R, e[0], e[1], e[2], e[3], e[4], e[5]);
  return b;
}

// The caller has checked that the token holds a list of two.
Result<Sphere> sphereFromList(const TokenPtr& sphere) {
  const TokenList& l = *ListOf(sphere);
  auto c = PointOf(l.Get(0));
  if (!c) return std::unexpected(c.error());
  return Sphere{*c, Number(l.Get(1))};
}

std::array<P3, 6> sphereAxisPoints(const Sphere& s, const Frame& f) {
  return types::sphereAxisPoints(s.Centre, s.Radius, f.F, f.U, f.R);
}

// The surface counts as inside, and a negative radius holds nothing, not even the centre.
bool pointInSphere(const P3& p, const Sphere& s) {
  return types::pointInSphere(p, s.Centre, s.Radius);
}

TokenPtr Bool(bool b) { return types::NewBoolToken(b); }

// ---- spheres and points, in the calling turtle's frame ----

Result<TokenPtr> SpherePairHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                   const TokenList&, const TokenList& in) {
  auto c1 = PointOf(in.Get(0));
  if (!c1) return std::unexpected(c1.error());
  const Sphere s1{*c1, Number(in.Get(1))};
  auto c2 = PointOf(in.Get(2));
  if (!c2) return std::unexpected(c2.error());
  const Sphere s2{*c2, Number(in.Get(3))};
  // Both spheres are read before the turtle is looked up, so a malformed input is reported ahead
  // of a turtle error.
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // One published pose, so the three axes belong together.
  const types::TurtleOrientationState pose = types::motion::LastPose(**me);
  const Frame f{pose.ViewDir, pose.UpDir, pose.RightDir};
  if (name == "surroundp") {
    for (const P3& p : sphereAxisPoints(s2, f)) {
      if (!pointInSphere(p, s1)) return Bool(false);
    }
    return Bool(true);
  }
  for (const P3& p : sphereAxisPoints(s2, f)) {
    if (pointInSphere(p, s1)) return Bool(true);
  }
  // Needed when sphere 2 swallows sphere 1: with radius 1 at [1 0 0] and radius 10 at [0 0 0], the
  // large sphere's axis points all miss the small one.
  for (const P3& p : sphereAxisPoints(s1, f)) {
    if (pointInSphere(p, s2)) return Bool(true);
  }
  return Bool(false);
}

Result<TokenPtr> VicinityHandler(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                                 const TokenList& in) {
  auto p = PointOf(in.Get(0));
  if (!p) return std::unexpected(p.error());
  auto c = PointOf(in.Get(1));
  if (!c) return std::unexpected(c.error());
  return Bool(pointInSphere(*p, Sphere{*c, Number(in.Get(2))}));
}

// ---- boxes ----

Status ShapeTest(const TokenPtr& t, bool box) {
  if (box && !HoldsList(t, 3)) return Fail("expect list of 3");
  if (!box && !HoldsList(t, 2)) return Fail("expect list of 2");
  return {};
}

Result<TokenPtr> BoxSphereHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                  const TokenList&, const TokenList& in) {
  // encirclep takes the sphere first; the box is read first whatever the order.
  const bool sphereFirst = name == "encirclep";
  const TokenPtr& boxArg = in.Get(sphereFirst ? 1 : 0);
  const TokenPtr& sphereArg = in.Get(sphereFirst ? 0 : 1);
  // Both sizes are tested before either shape is read, since boxFromList and sphereFromList
  // dereference the list unchecked.
  if (auto s = ShapeTest(in.Get(0), !sphereFirst); !s) return std::unexpected(s.error());
  if (auto s = ShapeTest(in.Get(1), sphereFirst); !s) return std::unexpected(s.error());
  auto box = boxFromList(boxArg);
  if (!box) return std::unexpected(box.error());
  auto sphere = sphereFromList(sphereArg);
  if (!sphere) return std::unexpected(sphere.error());
  const auto points = sphereAxisPoints(*sphere, box->Axes);
  if (name == "encompassp") {
    for (const P3& p : points) {
      if (!types::pointInCube(p, box->Corners)) return Bool(false);
    }
    return Bool(true);
  }
  if (name == "encirclep") {
    // A cube reaching 1 each way has its corners about 1.73205 from its centre, so radius 1.732
    // fails and 1.7321 holds.
    for (const P3& p : box->Corners) {
      if (!pointInSphere(p, *sphere)) return Bool(false);
    }
    return Bool(true);
  }
  for (const P3& p : points) {
    if (types::pointInCube(p, box->Corners)) return Bool(true);
  }
  for (const P3& p : box->Corners) {
    if (pointInSphere(p, *sphere)) return Bool(true);
  }
  return Bool(false);
}

Result<TokenPtr> BoxPairHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                const TokenList&, const TokenList& in) {
  if (auto s = ShapeTest(in.Get(0), true); !s) return std::unexpected(s.error());
  if (auto s = ShapeTest(in.Get(1), true); !s) return std::unexpected(s.error());
  auto b1 = boxFromList(in.Get(0));
  if (!b1) return std::unexpected(b1.error());
  auto b2 = boxFromList(in.Get(1));
  if (!b2) return std::unexpected(b2.error());
  if (name == "envelopp") {
    for (const P3& p : b2->Corners) {
      if (!types::pointInCube(p, b1->Corners)) return Bool(false);
    }
    return Bool(true);
  }
  for (const P3& p : b2->Corners) {
    if (types::pointInCube(p, b1->Corners)) return Bool(true);
  }
  // Covers a box 1 that sits wholly inside box 2, where no corner of box 2 falls in box 1.
  for (const P3& p : b1->Corners) {
    if (types::pointInCube(p, b2->Corners)) return Bool(true);
  }
  return Bool(false);
}

}  // namespace
}  // namespace shape_rel

void BindShapeRelationPrimitives(PrimitiveBindings& b) {
  using namespace shape_rel;
  // The handlers compare against these exact names, with overlapp, convergep and intersectp as the
  // fall-through cases: another name bound to one of those handlers would get its overlap test.
  b.Plain("overlapp", SpherePairHandler)
      .Plain("surroundp", SpherePairHandler)
      .Plain("vicinityp", VicinityHandler)
      .Plain("convergep", BoxSphereHandler)
      .Plain("encompassp", BoxSphereHandler)
      .Plain("encirclep", BoxSphereHandler)
      .Plain("intersectp", BoxPairHandler)
      .Plain("envelopp", BoxPairHandler);
}

}  // namespace gq::logo
