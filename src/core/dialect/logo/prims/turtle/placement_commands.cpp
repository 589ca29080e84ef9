// Absolute placement: positions, single coordinates and angles, axes from vectors, home, the
// home position and axes, the anchor, withdrawing the last command, and the home reporters.

#include <cmath>
#include <cstdio>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/switches.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::Turtle;
using types::TurtleCommandType;

// Places a turtle at absolute positions and angles, and sets or reports its home and anchor.
// Coordinates, angles and axes must be finite both as double and as float before a command is
// recorded. Positions and single coordinates return the verdict of RenderOrWithdraw, while the
// other commands record their change, render and succeed whatever the render says. Setting a
// position and sending the turtle home are simulated first, and a refused move ends as a success
// with nothing recorded.
bool PlaceFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v))) return false;
  }
  return true;
}

Result<int64_t> PlaceResult(const Status& s) {
  if (!s) return std::unexpected(s.error());
  return 0;
}

// Returns a borrowed pointer that lasts only as long as the token keeps its list. Null covers a
// null token, another type and a missing list, so callers need one test before they look at the
// size.
const types::TokenList* PlaceList(const TokenPtr& t) {
  return t && t->Type == types::TokenType::LIST && t->List ? t->List.get() : nullptr;
}

double PlaceItem(const types::TokenList& l, int64_t i) {
  return l.Get(i) ? l.Get(i)->AsExtended() : 0;
}

class StandardCommandSETPOS : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const TokenPtr& v = *value;
    if (settings::Verbose.load()) {
      std::printf("%s token.list = %s\n", types::String(v->Type).c_str(),
                  ServicesOf(d).Host->DumpObjectStruct(d, v, false).c_str());
    }
    const types::TokenList* l = PlaceList(v);
    if (!l || l->Size() < 2) return Fail("I NEED A LIST OF 2");
    const double x = PlaceItem(*l, 0);
    const double y = PlaceItem(*l, 1);
    auto held = CallTurtle(d, handed);
    // The second lookup, by name, runs only when the first succeeded, so the one test after it
    // covers a failure of either.
    if (held) held = WorldTurtle(d, types::id::Name(*(*held)));
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    // A list of two keeps the last z: with z at 5, [10 20] becomes 10, 20, 5. Items after the
    // third are ignored.
    const double z =
        l->Size() > 2 ? PlaceItem(*l, 2) : types::motion::LastOrientation(t).Position[2];
    if (!PlaceFinite({x, y, z})) return Fail(std::string(kNeedFinite));
    // A move that the simulation refuses is not an error: the command returns 0 and the track gets
    // no new command.
    if (types::motion::SimulateSetPos(t, {x, y, z}).Refused) return 0;
    auto cmd = types::track::AddCommandV(t, types::TURTLE_SPOS, {x, y, z});
    return PlaceResult(RenderOrWithdraw(t, cmd));
  }
};

// setx, sety, setz (withdrawn when the render refuses them) and seth, setp, setr (never fail).
class StandardCommandSETONE : public TurtleCommand {
 public:
  StandardCommandSETONE(TurtleCommandType kind, bool lookUp, bool angle)
      : kind_(kind), lookUp_(lookUp), angle_(angle) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto held = CallTurtle(d, handed);
    if (lookUp_ && held) held = WorldTurtle(d, types::id::Name(*(*held)));
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    const double v = (*value)->AsExtended();
    // This test must come before the cast to float below: 1e39 is finite as a double but becomes
    // infinite as a float.
    if (!PlaceFinite({v})) return Fail(std::string(kNeedFinite));
    auto cmd = types::motion::RecordCommand(t, kind_, static_cast<float>(v), 0);
    // For angles only the outcome of the render is ignored; a missing input, no turtle or a value
    // that is not finite has already failed above.
    if (angle_) {
      (void)RenderFor(t);
      return 0;
    }
    return PlaceResult(RenderOrWithdraw(t, cmd));
  }

 private:
  TurtleCommandType kind_;
  bool lookUp_;
  bool angle_;
};

// The order of the operands counts: {1,0,0} with {0,1,0} gives {0,0,1}, and the other way round
// {0,0,-1}. The result is not scaled to length 1.
types::Vec3 PlaceCross(const types::Vec3& a, const types::Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A result of 0 means a right angle. StandardCommandORI compares with exactly 0, so a tiny
// rounding remainder counts as not at right angles.
double PlaceDot(const types::Vec3& a, const types::Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Sets the turtle's axes from three lists of three numbers. Shape and numbers are checked in full
// before a turtle is looked up, so a bad list leaves the axes as they were.
class StandardCommandORI : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const types::TokenList* l = PlaceList(*value);
    if (!l || l->Size() != 3) return Fail("I NEED 3 VALUES");
    for (int64_t i = 0; i < 3; ++i) {
      const types::TokenList* item = PlaceList(l->Get(i));
      if (!item || item->Size() != 3) return Fail("EXPECT LIST SIZE 3");
    }
    std::array<types::Vec3, 3> axes{};
    for (int64_t i = 0; i < 3; ++i) {
      const Vec3Read r = Vec3FromList(l->Get(i), true);
      if (!r) return std::unexpected(*r.Err);
      if (!PlaceFinite({r.V[0], r.V[1], r.V[2]})) return Fail(std::string(kNeedFinite));
      axes[static_cast<size_t>(i)] = r.V;
    }
    // The names refer to the elements of axes in input order, so an assignment below changes the
    // array. When r is at right angles to both others, or when no branch matches, the axes go on
    // as they were read.
    auto& [f, u, r] = axes;
    // One rebuild where it suffices, keeping R = F x U.
    if (PlaceDot(f, r) == 0 && PlaceDot(u, r) == 0) {
    } else if (PlaceDot(f, r) == 0) {
      // Here r fits f but not u. With f {0,1,0}, u {0,0,1} and r {1,0,1}, f with r gives 0 and u
      // with r gives 1, so u is rebuilt as {-1,0,1}.
      u = PlaceCross(r, f);
    } else if (PlaceDot(u, f) == 0) {
      // Here f and u fit each other and r does not fit f. With f {0,1,0}, u {0,0,1} and r {1,1,0},
      // r is rebuilt as {1,0,0}.
      r = PlaceCross(f, u);
    } else if (PlaceDot(u, r) == 0) {
      // Reached when f is at right angles to neither of the others, which do fit each other; f is
      // then rebuilt from them.
      f = PlaceCross(u, r);
    }
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetVectorOrientations(**t, f, u, r);
    (void)RenderFor(**t);
    return 0;
  }
};

// Sends the turtle home and keeps the drawing, while StandardCommandHOME is the one that clears
// it. The simulation runs before DoHome, so a refused move leaves the track unchanged.
class StandardCommandHOMETURTLE : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    if (types::motion::SimulateDoHome(**t).Refused) return 0;
    types::motion::DoHome(**t);
    BringUpDisplay(d);
    (void)RenderFor(**t);
    return 0;
  }
};

// cs, clearscreen: the drawing is cleared and the track starts again at home.
class StandardCommandHOME : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::life::ClearScreen(**t);
    BringUpDisplay(d);
    (void)RenderFor(**t);
    return 0;
  }
};

class StandardCommandSETHOME : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const types::TokenList* l = PlaceList(*value);
    // Three items or more are accepted and the extra ones ignored, whereas
    // StandardCommandSETANCHOR wants exactly three.
    if (!l || l->Size() < 3) return Fail("I NEED A LIST OF 3");
    const double x = PlaceItem(*l, 0), y = PlaceItem(*l, 1), z = PlaceItem(*l, 2);
    if (!PlaceFinite({x, y, z})) return Fail(std::string(kNeedFinite));
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetHome(**t, x, y, z);
    (void)RenderFor(**t);
    return 0;
  }
};

class StandardCommandSETANCHOR : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const types::TokenList* l = PlaceList(*value);
    if (!l || l->Size() != 3) return Fail("I NEED 3 VALUES");
    const double x = PlaceItem(*l, 0), y = PlaceItem(*l, 1), z = PlaceItem(*l, 2);
    if (!PlaceFinite({x, y, z})) return Fail(std::string(kNeedFinite));
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    // Records the point only; TURTLE_ANCHOR is a separate command, which StandardCommandANCHOR
    // records without values.
    types::track::AddCommandV(**t, types::TURTLE_SETANCHORPOINT, {x, y, z});
    (void)RenderFor(**t);
    return 0;
  }
};

class StandardCommandANCHOR : public TurtleCommand {
 public:
  std::string Syntax() override { return "DRIBBLE <filename>"; }
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::track::AddCommand(**t, types::TURTLE_ANCHOR, 0, 0);
    (void)RenderFor(**t);
    return 0;
  }
};

// Takes one command off the end of the track and renders what is left. Both results are dropped,
// so the command returns 0 once there is a turtle.
class StandardCommandBACKTRACK : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    (void)types::track::RemoveCommands(**t, 1);
    (void)types::track::Render(**t);
    return 0;
  }
};

TokenPtr PlaceVec(const types::Vec3& v) { return ListOfFloat64s({v[0], v[1], v[2]}); }

Result<TokenPtr> OriginHandler(LogoDriver& d, Turtle* handed, const std::string&,
                               const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  return PlaceVec(types::motion::HomeOrientation(*(*t)).Position);
}

// The axes come out as three lists in the order view, up, right. They are read from
// LastHomeOrientation, while origin takes its position from HomeOrientation.
Result<TokenPtr> OriginVectorsHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                      const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  const auto& h = types::motion::LastHomeOrientation(*(*t));
  return ListOfTokens({PlaceVec(h.ViewDir), PlaceVec(h.UpDir), PlaceVec(h.RightDir)});
}

// The three vectors are read and checked before the turtle is touched, so an error in the third
// does not leave the first two set. Unlike StandardCommandORI, this rebuilds no axis: they go on
// as given.
Result<TokenPtr> SetOriginVectorsHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                         const types::TokenList&, const types::TokenList& in) {
  const types::TokenList* l = PlaceList(in.Size() > 0 ? in.Get(0) : nullptr);
  if (!l || l->Size() != 3) return Fail("expect list");
  std::array<types::Vec3, 3> axes{};
  for (int64_t i = 0; i < 3; ++i) {
    const Vec3Read r = Vec3FromList(l->Get(i), true);
    if (!r) return std::unexpected(*r.Err);
    if (!PlaceFinite({r.V[0], r.V[1], r.V[2]})) return Fail(std::string(kNeedFinite));
    axes[static_cast<size_t>(i)] = r.V;
  }
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::motion::SetHomeVectors(**t, axes[0], axes[1], axes[2]);
  (void)RenderFor(**t);
  return TokenPtr{};
}

// The name it was called by picks the angle; a name other than zeropitch and zeroroll zeroes the
// heading.
Result<TokenPtr> ZeroHeadingHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  if (name == "zeropitch") {
    types::motion::ZeroPitch(**t);
  } else if (name == "zeroroll") {
    types::motion::ZeroRoll(**t);
  } else {
    types::motion::ZeroHeading(**t);
  }
  (void)RenderFor(**t);
  return TokenPtr{};
}

// Factory for command classes that take no options, which is why the build and the row go unused.
template <class T>
LegacyCommandPtr PlacePlain(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace

void BindPlacementPrimitives(PrimitiveBindings& b) {
  using namespace types;
  // lookUp asks for the second lookup by name, and angle makes the outcome of the render not
  // count. The inner lambda copies all three values, since it is used after this call has ended.
  auto one = [](TurtleCommandType kind, bool lookUp, bool angle) {
    return [=](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandSETONE>(kind, lookUp, angle);
    };
  };
  b.CommandClass("StandardCommandSETPOS", PlacePlain<StandardCommandSETPOS>)
      .CommandClass("StandardCommandSETX", one(TURTLE_POSX, false, false))
      .CommandClass("StandardCommandSETY", one(TURTLE_POSY, false, false))
      .CommandClass("StandardCommandSETZ", one(TURTLE_POSZ, true, false))
      .CommandClass("StandardCommandSETH", one(TURTLE_HEADING, true, true))
      .CommandClass("StandardCommandSETP", one(TURTLE_PITCH, true, true))
      .CommandClass("StandardCommandSETR", one(TURTLE_ROLL, true, true))
      .CommandClass("StandardCommandORI", PlacePlain<StandardCommandORI>)
      .CommandClass("StandardCommandHOMETURTLE", PlacePlain<StandardCommandHOMETURTLE>)
      .CommandClass("StandardCommandHOME", PlacePlain<StandardCommandHOME>)
      .CommandClass("StandardCommandSETHOME", PlacePlain<StandardCommandSETHOME>)
      .CommandClass("StandardCommandSETANCHOR", PlacePlain<StandardCommandSETANCHOR>)
      .CommandClass("StandardCommandANCHOR", PlacePlain<StandardCommandANCHOR>)
      .CommandClass("StandardCommandBACKTRACK", PlacePlain<StandardCommandBACKTRACK>);
  b.Plain("origin", OriginHandler)
      .Plain("originvectors", OriginVectorsHandler)
      .Plain("setoriginvectors", SetOriginVectorsHandler)
      .Plain("zeroheading", ZeroHeadingHandler);
}

}  // namespace gq::logo
