// The orientation as three angles in the turtle's own order, random orientations and axes, the
// explicit view vectors and the viewpoint offset.

#include <cmath>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"
#include "core/types/turtle/vec3_ops.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using types::Turtle;

TokenPtr OrientVecToken(const types::Vec3& v) { return ListOfFloat64s({v[0], v[1], v[2]}); }

// A pending statement of the word and its list, so that the recorded command reads as it.
std::shared_ptr<types::TokenList> OrientStatement(const std::string& word, TokenPtr list) {
  // For the angles 10, 200 and 35 the statement is the word setorientation followed by the list
  // [10 200 35].
  auto ctx = std::make_shared<types::TokenList>();
  ctx->Push(types::NewToken(TokenType::IDENTIFIER, word));
  ctx->Push(std::move(list));
  ctx->Open = true;
  return ctx;
}

// Records with the statement as the command's context, then puts the pending one back.
template <class Record>
void OrientWithContext(Turtle& t, std::shared_ptr<types::TokenList> ctx, Record record) {
  // The lock covers only the two swaps and is released before record runs, which leaves the motion
  // calls inside it free to take the turtle's lock themselves. Holding it across the call could
  // deadlock.
  std::shared_ptr<types::TokenList> saved;
  {
    std::lock_guard lock(types::id::Lock(t));
    saved = types::motion::pendingCtx(t);
    types::motion::pendingCtx(t) = std::move(ctx);
  }
  record();
  std::lock_guard lock(types::id::Lock(t));
  // Without this, commands recorded later in the same statement would carry the substituted text.
  types::motion::pendingCtx(t) = std::move(saved);
}

double OrientAngleOf(const types::TurtleOrientationState& o, char letter) {
  switch (letter) {
    case 'p':
      return o.Pitch;
    case 'r':
      return o.Roll;
    default:
      return o.Heading;  // "h" and "y"
  }
}

// The order's three letters; anything but "phr" and "rph" reads as heading, pitch, roll.
std::string OrientOrder(const std::string& order) {
  // The result has three letters whatever the input, even when it is empty; OrientationHandler
  // depends on that when it reads positions 0 to 2.
  return order == "phr" || order == "rph" ? order : "hpr";
}

Result<TokenPtr> SetOrientationHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                       const types::TokenList&, const types::TokenList& in) {
  const Vec3Read r = Vec3FromList(in.Size() > 0 ? in.Get(0) : nullptr, false);
  if (!r) return std::unexpected(*r.Err);
  // One infinite or NaN angle refuses the call before the turtle is looked up, so no part of the
  // orientation changes.
  for (double a : r.V) {
    if (!std::isfinite(a)) return Fail(std::string(kNeedFinite));
  }
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::motion::SetSpecOrientation(**t, r.V);
  (void)types::track::Publish(**t);
  return TokenPtr{};
}

Result<TokenPtr> OrientationHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // One copy of the pose supplies both the order and the angles, so they belong together. With
  // order "phr", pitch 10, heading 20 and roll 30, the answer is [10 20 30]; under "hpr" the same
  // pose reads [20 10 30].
  const types::TurtleOrientationState o = types::motion::LastPose(**t);
  const std::string order = OrientOrder(o.OrientationOrder);
  return ListOfFloat64s(
      {OrientAngleOf(o, order[0]), OrientAngleOf(o, order[1]), OrientAngleOf(o, order[2])});
}

Result<TokenPtr> RandomOrientationHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                          const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // Braces evaluate from left to right, so the draws fill the three places in a fixed order and a
  // repeated random sequence gives the same orientation.
  const types::Vec3 v{double(RandomBelow(360)), double(RandomBelow(360)), double(RandomBelow(360))};
  // The context names the drawn angles and not the random word, so running the recorded statement
  // again gives this orientation instead of a new one.
  OrientWithContext(**t, OrientStatement("setorientation", OrientVecToken(v)),
                    [&] { types::motion::SetSpecOrientation(**t, v); });
  (void)types::track::Publish(**t);
  return TokenPtr{};
}

Result<TokenPtr> RandomVectorsHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                      const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  const double ax = double(RandomBelow(360)), ay = double(RandomBelow(360)),
               az = double(RandomBelow(360));
  // The rotation of the three angles about x, y and z, composed in that order.
  const types::Quat q = types::QuatFromAxisAngle(ax, {1, 0, 0});
  const types::Quat qy = types::QuatFromAxisAngle(ay, {0, 1, 0});
  const types::Quat qz = types::QuatFromAxisAngle(az, {0, 0, 1});
  auto turn = [&](const types::Vec3& v) {
    // The innermost call acts first, so a vector is turned about z, then y, then x. With angles
    // 90, 0, 90 and right-handed turns, (1, 0, 0) goes to (0, 1, 0) and then to (0, 0, 1); the
    // reverse order would end at (0, 1, 0). Unit takes out any rounding error in the length.
    return types::vec3::Unit(types::QuatRotate(q, types::QuatRotate(qy, types::QuatRotate(qz, v))));
  };
  const types::TurtleOrientationState o = types::motion::LastPose(**t);
  // The three current axes get the same rotation, which preserves the angles between them.
  const types::Vec3 f = turn(o.ViewDir), u = turn(o.UpDir), r = turn(o.RightDir);
  OrientWithContext(
      **t,
      OrientStatement("setvectors",
                      ListOfTokens({OrientVecToken(f), OrientVecToken(u), OrientVecToken(r)})),
      [&] { types::motion::SetVectorOrientations(**t, f, u, r); });
  (void)types::track::Publish(**t);
  return TokenPtr{};
}

Result<TokenPtr> ViewVectorsHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // The lock is needed only while the pointer is copied; the shared ownership then keeps the
  // vectors alive while the lists are built.
  std::shared_ptr<types::TurtleViewVectors> v;
  {
    std::lock_guard lock(types::id::Lock(*(*t)));
    v = types::view::ViewVectors(*(*t));
  }
  // With no explicit vectors the answer is an empty list, which setviewvectors takes as the
  // request to clear them, so a reported value can be fed back.
  if (!v) return ListOfTokens({});
  return ListOfTokens(
      {OrientVecToken(v->ViewDir), OrientVecToken(v->UpDir), OrientVecToken(v->RightDir)});
}

Result<TokenPtr> SetViewVectorsHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                       const types::TokenList&, const types::TokenList& in) {
  const TokenPtr arg = in.Size() > 0 ? in.Get(0) : nullptr;
  log::Printf("argument: %s\n", arg ? arg->Content.c_str() : "");
  if (!arg || arg->Type != TokenType::LIST || !arg->List) return Fail("expect list");
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  const types::TokenList& l = *arg->List;
  // The turtle has been found by now, so an unknown turtle is reported ahead of a wrong list
  // length.
  if (l.Size() == 0) {
    log::Printf("clearing vectors\n");
    types::motion::ClearViewVectors(**t);
    (void)types::track::Publish(**t);
    return TokenPtr{};
  }
  if (l.Size() != 3) return Fail("expect list of 3");
  // All three axes are collected before any is applied, so an error in the third leaves the
  // turtle's vectors as they were.
  std::array<types::Vec3, 3> axes{};
  for (int64_t i = 0; i < 3; ++i) {
    const Vec3Read r = Vec3FromList(l.Get(i), true);
    if (!r) return std::unexpected(*r.Err);
    const double len = types::vec3::Len(r.V);
    if (!std::isfinite(len)) return Fail(std::string(kNeedFinite));
    // Each axis is brought to length 1 on its own: (0, 3, 4) has length 5 and becomes (0, 0.6,
    // 0.8). The angles between the axes stay as given.
    axes[static_cast<size_t>(i)] = types::vec3::Scale(r.V, 1 / len);
  }
  types::motion::SetViewVectors(**t, axes[0], axes[1], axes[2]);
  (void)types::track::Publish(**t);
  return TokenPtr{};
}

// Only reads, so nothing is published, as with the other two reporting words.
Result<TokenPtr> ViewpointHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                  const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  return OrientVecToken(types::view::BackProjectAdjust(*(*t)));
}

}  // namespace

// The word setorientation is also spelled out in the statement built by RandomOrientationHandler,
// so a rename has to be made in both places.
void BindOrientationPrimitives(PrimitiveBindings& b) {
  b.Plain("setorientation", SetOrientationHandler)
      .Plain("orientation", OrientationHandler)
      .Plain("randomorientation", RandomOrientationHandler)
      .Plain("randomvectors", RandomVectorsHandler)
      .Plain("viewvectors", ViewVectorsHandler)
      .Plain("setviewvectors", SetViewVectorsHandler)
      .Plain("viewpoint", ViewpointHandler);
}

}  // namespace gq::logo
