// The straight-edged solids: cubes and cuboids (wire or solid, centred on the axes given as
// one-item lists), the pyramid, tents and prisms, the shard, the icospheres, and the skewed and
// trapezoidal boxes. The classes end with the shared ending; the three box handlers publish the
// turtle and answer success whatever the render says.

#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::Turtle;

// One axis of a cube: a list of one item gives that item and centring on the axis.
struct CubeAxis {
  double size = 0;
  bool centred = false;
};

// The list test needs exactly one item: [40] gives size 40 with centring on, while a bare 40 gives
// size 40 with centring off. Anything else, lists of other lengths included, goes through AsFloat
// and is not centred.
CubeAxis ReadCubeAxis(const TokenPtr& v) {
  const TokenList* l = ShapeList(v);
  if (l && l->Size() == 1) return {ShapeItem(*l, 0), true};
  return {types::AsFloat(v), false};
}

// Looks the turtle up twice: CallTurtle settles which turtle the call is for, then WorldTurtle is
// asked for one by that turtle's name, and its answer is what gets drawn on. The pyramid, ramp and
// sphere classes go this way; the cubes and the shard draw on the CallTurtle result directly.
Result<std::shared_ptr<Turtle>> SameNameTurtle(LogoDriver& d, Turtle* handed) {
  auto held = CallTurtle(d, handed);
  if (!held) return held;
  return WorldTurtle(d, types::id::Name(*(*held)));
}

// One size serves all three axes, and so does the one centring flag: an input of [40] draws a 40
// by 40 by 40 cube centred on every axis, and 40 draws the same cube centred on none.
class StandardCommandCUBE : public TurtleCommand {
 public:
  explicit StandardCommandCUBE(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const CubeAxis a = ReadCubeAxis(*value);
    // Checked before the turtle is looked up, so a bad size is the error reported when both would
    // fail, and nothing has been added to the turtle by then.
    if (auto s = ShapeFinite({a.size}); !s) return std::unexpected(s.error());
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    const auto size = static_cast<float>(a.size);
    types::shapes::Cube(t, types::motion::Palette(t), size, size, size, solid, a.centred, a.centred,
                        a.centred);
    return ShapeEnding(d, t);
  }
};

// Each axis carries its own size and centring, so the outer list must have three items and each
// item may itself be a one-item list. For [[10] 20 [30]] the sizes are 10, 20 and 30, with x and z
// centred and y not.
class StandardCommandCUBEXYZ : public TurtleCommand {
 public:
  explicit StandardCommandCUBEXYZ(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    const TokenList* l = ShapeList(*value);
    // The null test comes first because a value that is not a list leaves l null. The pointer is
    // taken from value, which therefore has to stay alive until the three axes are read.
    if (!l || l->Size() != 3) return Fail(NeedValues(3));
    const CubeAxis x = ReadCubeAxis(l->Get(0)), y = ReadCubeAxis(l->Get(1)),
                   z = ReadCubeAxis(l->Get(2));
    if (auto s = ShapeFinite({x.size, y.size, z.size}); !s) return std::unexpected(s.error());
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    types::shapes::Cube(t, types::motion::Palette(t), static_cast<float>(x.size),
                        static_cast<float>(y.size), static_cast<float>(z.size), solid, x.centred,
                        y.centred, z.centred);
    return ShapeEnding(d, t);
  }
};

constexpr std::string_view kNeedPyramid = "I NEED A VALUE OR LIST OF 3 VALUES";

// Accepts either one number, used for width, height and depth alike, or a list of exactly three:
// 50 gives 50, 50, 50 and [50 80 30] gives those three in that order.
class StandardCommandPYRAMID : public TurtleCommand {
 public:
  explicit StandardCommandPYRAMID(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    // Tested ahead of the parse so that an empty input gets this command's own message instead of
    // whatever the parser would report.
    if (in.Size() == 0) return Fail(std::string(kNeedPyramid));
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    double w = 0, h = 0, dp = 0;
    if (const TokenList* l = ShapeList(*value)) {
      if (l->Size() != 3) return Fail(std::string(kNeedPyramid));
      w = ShapeItem(*l, 0);
      h = ShapeItem(*l, 1);
      dp = ShapeItem(*l, 2);
    } else {
      w = h = dp = types::AsFloat(*value);
    }
    if (auto s = ShapeFinite({w, h, dp}); !s) return std::unexpected(s.error());
    auto held = SameNameTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    // The two zeros sit where SkewPyramidHandler passes its skew values, so this pyramid is the
    // unskewed case of the same shape call.
    types::shapes::Pyramid(**held, static_cast<float>(w), static_cast<float>(h),
                           static_cast<float>(dp), 0, 0, solid);
    return ShapeEnding(d, **held);
  }
};

// One class serves two shapes with the same three inputs; useTent picks Tent or Prism, and solid
// is handed on to either.
class StandardCommandRAMP : public TurtleCommand {
 public:
  StandardCommandRAMP(bool isSolid, bool tent) : solid(isSolid), useTent(tent) {}
  const bool solid;
  const bool useTent;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    const TokenList* l = ShapeList(*value);
    // The message of this class ends in a blank.
    if (!l || l->Size() != 3) return Fail(NeedValues(3) + " ");
    // Here the turtle is found before the numbers are checked, so a turtle error wins over a
    // non-finite size, the reverse of the other classes.
    auto held = SameNameTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    const double w = ShapeItem(*l, 0), h = ShapeItem(*l, 1), dp = ShapeItem(*l, 2);
    if (auto s = ShapeFinite({w, h, dp}); !s) return std::unexpected(s.error());
    if (useTent) {
      types::shapes::Tent(**held, w, h, dp, solid);
    } else {
      types::shapes::Prism(**held, w, h, dp, solid);
    }
    return ShapeEnding(d, **held);
  }
};

class StandardCommandSHARD : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    // Refuses lists as well as a null value; the null test also guards the dereference on the next
    // line.
    if (!*value || ShapeList(*value)) return Fail("EXPECTS VALUE");
    const double depth = (*value)->AsExtended();
    if (auto s = ShapeFinite({depth}); !s) return std::unexpected(s.error());
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::track::AddCommand(**held, types::TURTLE_SHARD, static_cast<float>(depth), 0);
    return ShapeEnding(d, **held);
  }
};

// The second value matters only when stretch is set and the input is a list. [50 2] gives r 50 and
// s 2 with stretch, but r 50 and s 1 without it; a bare 50 gives s 1 either way.
class StandardCommandSPHERE : public TurtleCommand {
 public:
  explicit StandardCommandSPHERE(bool withStretch) : stretch(withStretch) {}
  const bool stretch;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    double r = 0, s = 1;
    if (const TokenList* l = ShapeList(*value)) {
      r = ShapeItem(*l, 0);
      if (stretch) s = ShapeItem(*l, 1);
    } else {
      r = types::AsFloat(*value);
    }
    if (auto ok = ShapeFinite({r, s}); !ok) return std::unexpected(ok.error());
    auto held = SameNameTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::track::AddCommandV(**held, types::TURTLE_SPHERE,
                              {utils::SingleRounded(r), utils::SingleRounded(s), 0});
    return ShapeEnding(d, **held);
  }
};

// ---- the box handlers ----

// Takes the inputs from the front one by one; a missing one reads as 0.
struct HandlerInputs {
  const TokenList& in;
  // Moves on with every read, so the order of the reads in a handler is the order of the command's
  // inputs.
  int64_t next = 0;
  const TokenPtr& Raw() { return in.Get(next++); }
  double Number() { return types::AsExtended(Raw()); }
};

// Carries a failed status over into the handlers' result type. A good status becomes a null token,
// the same value the handlers return on success.
Result<TokenPtr> HandlerStatus(const Status& s) {
  if (!s) return std::unexpected(s.error());
  return TokenPtr{};
}

// The size is one input whether it is a number or a list, so the two skew values are always the
// second and third: both 10 5 6 and [10 20 30] 5 6 give skews 5 and 6.
Result<TokenPtr> SkewPyramidHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                    const TokenList&, const TokenList& right) {
  HandlerInputs in{right};
  const TokenPtr& size = in.Raw();
  double w = 0, h = 0, dp = 0;
  if (ShapeList(size)) {
    const Vec3Read v = Vec3FromList(size, false);
    if (!v) return std::unexpected(*v.Err);
    w = v.V[0];
    h = v.V[1];
    dp = v.V[2];
  } else {
    w = h = dp = types::AsExtended(size);
  }
  // Declarators in one declaration are evaluated left to right, which keeps these reads in input
  // order. As plain function arguments their order would be unspecified.
  const double aw = in.Number(), ad = in.Number();
  // An unmatched name returns success with nothing drawn. A list that Vec3FromList rejects has
  // already returned its error by this point, whatever the name.
  if (name != "skp" && name != "skewpyramid") return TokenPtr{};
  if (auto s = ShapeFinite({w, h, dp, aw, ad}); !s) return HandlerStatus(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::shapes::Pyramid(**held, static_cast<float>(w), static_cast<float>(h),
                         static_cast<float>(dp), static_cast<float>(-aw), static_cast<float>(-ad),
                         true);
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// A ratio of exactly 0 would make a degenerate face.
double NonZeroRatio(double r) { return r == 0 ? 0.0000001 : r; }

// The name decides what the fourth and fifth inputs mean. With 10 20 30 0 2, a skew name negates
// them as skews, while a trapezoidal name treats them as ratios and stores 0.0000001 and 2.
Result<TokenPtr> TrapeVoxeloidHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                      const TokenList&, const TokenList& right) {
  HandlerInputs in{right};
  const double w = in.Number(), h = in.Number(), dp = in.Number();
  double p = in.Number(), q = in.Number();
  const bool skewed = name == "skv" || name == "skewvoxeloid";
  const bool trapezoidal = name == "tvo" || name == "trapevoxeloid";
  if (!skewed && !trapezoidal) return TokenPtr{};
  if (skewed) {
    p = -p;
    q = -q;
  } else {
    // Only an exact zero is replaced; negative and tiny ratios pass unchanged, and a NaN compares
    // unequal to 0 and so reaches the finite check below.
    p = NonZeroRatio(p);
    q = NonZeroRatio(q);
  }
  if (auto s = ShapeFinite({w, h, dp, p, q}); !s) return HandlerStatus(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::track::AddCommandP(**held,
                            skewed ? types::TURTLE_SKEWVOXELOID : types::TURTLE_TRAPEVOXELOID,
                            {{w, h, dp}, {p, q, 0}});
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

Result<TokenPtr> SkewTrapeVoxeloidHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                          const TokenList&, const TokenList& right) {
  HandlerInputs in{right};
  const double w = in.Number(), h = in.Number(), dp = in.Number();
  // Both ratios come before both skews in the input. For 10 20 30 0 0.5 5 6 the stored triples are
  // 10 20 30, then 0.0000001 0.5 0, then -5 -6 0.
  const double rw = NonZeroRatio(in.Number()), rd = NonZeroRatio(in.Number());
  const double aw = in.Number(), ad = in.Number();
  if (name != "skvo" && name != "skewtrapevoxeloid") return TokenPtr{};
  if (auto s = ShapeFinite({w, h, dp, rw, rd, aw, ad}); !s) return HandlerStatus(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::track::AddCommandP(**held, types::TURTLE_SKEWTRAPEVOXELOID,
                            {{w, h, dp}, {rw, rd, 0}, {-aw, -ad, 0}});
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

}  // namespace

LegacyCommandPtr NewStandardCommandCUBE(bool solid) {
  return std::make_shared<StandardCommandCUBE>(solid);
}
LegacyCommandPtr NewStandardCommandCUBEXYZ(bool solid) {
  return std::make_shared<StandardCommandCUBEXYZ>(solid);
}
LegacyCommandPtr NewStandardCommandPYRAMID(bool solid) {
  return std::make_shared<StandardCommandPYRAMID>(solid);
}
// Both flags are fixed at construction, so each combination of shape and fill needs its own
// command object.
LegacyCommandPtr NewStandardCommandRAMP(bool solid, bool useTent) {
  return std::make_shared<StandardCommandRAMP>(solid, useTent);
}
LegacyCommandPtr NewStandardCommandSHARD() { return std::make_shared<StandardCommandSHARD>(); }
LegacyCommandPtr NewStandardCommandSPHERE(bool stretch) {
  return std::make_shared<StandardCommandSPHERE>(stretch);
}

// Binds only the three handlers; the class-based commands are obtained through the factories
// above. Each handler compares the name it receives with its own list, so a name changed here has
// to be changed there too, or the handler would return without drawing.
void BindSolidPrimitives(PrimitiveBindings& b) {
  b.Plain("skewpyramid", SkewPyramidHandler)
      .Plain("trapevoxeloid", TrapeVoxeloidHandler)
      .Plain("skewtrapevoxeloid", SkewTrapeVoxeloidHandler);
}

}  // namespace gq::logo
