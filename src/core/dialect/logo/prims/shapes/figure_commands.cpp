// The flat figures: arcs and pies, circles and spots, ellipses and ovals, isosceles triangles
// and rhombuses, polygons, boxes and squares, rectangles and quads, triangles and wedges (command
// classes), and the arc, marker arc, skewed and trapezoid figures and polygon ovals (handlers
// that decide by the calling name). Each records one figure command; the classes end with the
// shared ending, the handlers publish the turtle.

#include <array>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::Turtle;

// The inputs of a two-value figure: a list of exactly two (at least two when atLeast is set).
Result<const TokenList*> TwoValues(const TokenList& in, TokenPtr& keep, bool atLeast = false) {
  auto value = ParseTokensForResult(in);
  if (!value) return std::unexpected(value.error());
  // The returned pointer leads into the list this token holds, so the caller's keep has to live as
  // long as the pointer is used.
  keep = *value;
  const TokenList* l = ShapeList(keep);
  // NeedValues(2) is the complaint both for a value that is no list and for a wrong count.
  if (!l || (atLeast ? l->Size() < 2 : l->Size() != 2)) return Fail(NeedValues(2));
  return l;
}

// The angle of an arc, or [angle segments].
struct ArcAngle {
  double angle = 0;
  // Stays 0 when the input names no segment count.
  int64_t segments = 0;
};

// A plain 90 gives {90, 0} and [90 12] gives {90, 12}. A list of any other length is not taken
// apart but converted as a single value. The extended flag selects the conversion of the angle
// alone; the segments are read as an integer either way.
ArcAngle ReadArcAngle(const TokenPtr& v, bool extended) {
  const TokenList* l = ShapeList(v);
  if (l && l->Size() == 2) {
    return {extended ? types::AsExtended(l->Get(0)) : types::AsFloat(l->Get(0)),
            types::AsInteger(l->Get(1))};
  }
  return {extended ? types::AsExtended(v) : types::AsFloat(v), 0};
}

// A value of a quad, or [value] to centre the figure on that axis.
struct QuadSide {
  double size = 0;
  bool centred = false;
};

// 50 gives {50, false} and [50] gives {50, true}; of a longer list just the first item is read.
QuadSide ReadQuadSide(const TokenPtr& v) {
  if (const TokenList* l = ShapeList(v)) return {ShapeItem(*l, 0), true};
  return {types::AsFloat(v), false};
}

// Without lookUp this is the turtle CallTurtle yields. With it, that turtle's name is looked up
// again in the world and the turtle found there is used; a failure of CallTurtle is passed on
// before any lookup.
Result<std::shared_ptr<Turtle>> LookedUp(LogoDriver& d, Turtle* handed, bool lookUp) {
  auto held = CallTurtle(d, handed);
  if (!held || !lookUp) return held;
  return WorldTurtle(d, types::id::Name(*(*held)));
}

// Takes the angle first and the radius second, the angle optionally as [angle segments]. Unlike
// the handler for leftarc it has no gradual drawing and always passes direction 1.
class StandardCommandARC : public TurtleCommand {
 public:
  explicit StandardCommandARC(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    TokenPtr keep;
    auto l = TwoValues(in, keep);
    if (!l) return std::unexpected(l.error());
    const ArcAngle a = ReadArcAngle((*l)->Get(0), false);
    const double r = ShapeItem(**l, 1);
    // Checked before the turtle is fetched, as in the other figures, so a refused value leaves no
    // command behind.
    if (auto s = ShapeFinite({a.angle, r}); !s) return std::unexpected(s.error());
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    const auto angle = static_cast<float>(a.angle);
    types::shapes::Arc(**held, static_cast<float>(r), angle, angle, 1, solid, a.segments);
    return ShapeEnding(d, **held);
  }
};

// One radius, drawn on the turtle CallTurtle yields, with no second lookup in the world.
class StandardCommandCIRCLE : public TurtleCommand {
 public:
  explicit StandardCommandCIRCLE(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const double r = types::AsFloat(*value);
    if (auto s = ShapeFinite({r}); !s) return std::unexpected(s.error());
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::shapes::Circle(**held, static_cast<float>(r), solid);
    return ShapeEnding(d, **held);
  }
};

// The figures of two plain values, told apart by what they record.
enum class PairFigure { Ellipse, Iso, Rhombus, Triangle };

// Ellipses, isosceles triangles, rhombuses and triangles share reading, checking and ending, and
// differ in the switch alone. A new figure of two plain values needs an enumerator, a case there
// and a factory at the end.
class StandardCommandPAIR : public TurtleCommand {
 public:
  StandardCommandPAIR(PairFigure figure, bool isSolid) : figure_(figure), solid(isSolid) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    TokenPtr keep;
    auto l = TwoValues(in, keep);
    if (!l) return std::unexpected(l.error());
    const double a = ShapeItem(**l, 0), b = ShapeItem(**l, 1);
    if (auto s = ShapeFinite({a, b}); !s) return std::unexpected(s.error());
    // The ellipse alone draws on the turtle as handed over; the other three go through the world
    // by name.
    auto held = LookedUp(d, handed, figure_ != PairFigure::Ellipse);
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    switch (figure_) {
      case PairFigure::Ellipse:
        types::shapes::Ellipse(t, a, b, solid);
        break;
      case PairFigure::Iso:
        // The 0 is the skew, the argument for which the skewiso handler passes its third input.
        types::shapes::IsoTriangle(t, a, b, 0, solid);
        break;
      case PairFigure::Rhombus:
        // Recorded directly as a track command, with 0 in the third place.
        types::track::AddCommandV(t, types::TURTLE_RHOMBUS, {a, b, 0});
        break;
      case PairFigure::Triangle:
        types::shapes::Triangle(t, static_cast<float>(a), static_cast<float>(b), solid);
        break;
    }
    return ShapeEnding(d, t);
  }

 private:
  PairFigure figure_;
  const bool solid;
};

// Takes the size and then the number of sides. At least two values are required, and any beyond
// the second are ignored.
class StandardCommandPOLY : public TurtleCommand {
 public:
  explicit StandardCommandPOLY(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    TokenPtr keep;
    auto l = TwoValues(in, keep, true);
    if (!l) return std::unexpected(l.error());
    const double size = ShapeItem(**l, 0);
    // Read as an integer first, then widened so that it can go through the same finite check as
    // the size.
    const auto sides = static_cast<double>(types::AsInteger((*l)->Get(1)));
    if (auto s = ShapeFinite({size, sides}); !s) return std::unexpected(s.error());
    auto held = LookedUp(d, handed, true);
    if (!held) return std::unexpected(held.error());
    types::shapes::Poly(**held, static_cast<float>(size), static_cast<float>(sides), solid);
    return ShapeEnding(d, **held);
  }
};

// One value serves as width and height, and centring follows it: 50 leaves the square uncentred,
// [50] centres it on both axes.
class StandardCommandQUAD : public TurtleCommand {
 public:
  explicit StandardCommandQUAD(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const QuadSide side = ReadQuadSide(*value);
    if (auto s = ShapeFinite({side.size}); !s) return std::unexpected(s.error());
    auto held = LookedUp(d, handed, true);
    if (!held) return std::unexpected(held.error());
    const auto size = static_cast<float>(side.size);
    types::shapes::Quad(**held, VectorLayerPalette(d), size, size, solid, side.centred,
                        side.centred);
    return ShapeEnding(d, **held);
  }
};

// Width and height are read separately, so 100 [50] centres the figure on the height's axis and
// not on the width's.
class StandardCommandQUADXY : public TurtleCommand {
 public:
  explicit StandardCommandQUADXY(bool isSolid) : solid(isSolid) {}
  const bool solid;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    TokenPtr keep;
    auto l = TwoValues(in, keep);
    if (!l) return std::unexpected(l.error());
    const QuadSide w = ReadQuadSide((*l)->Get(0)), h = ReadQuadSide((*l)->Get(1));
    if (auto s = ShapeFinite({w.size, h.size}); !s) return std::unexpected(s.error());
    auto held = LookedUp(d, handed, true);
    if (!held) return std::unexpected(held.error());
    types::shapes::Quad(**held, VectorLayerPalette(d), static_cast<float>(w.size),
                        static_cast<float>(h.size), solid, w.centred, h.centred);
    return ShapeEnding(d, **held);
  }
};

// ---- the handlers ----

struct FigureInputs {
  // A reading cursor over a handler's inputs. It holds a reference, so the list must outlive it,
  // and every read moves on by one. The order of the calls is therefore the order of the inputs:
  // handlers read into separate declarators, which C++ evaluates left to right, whereas calls
  // placed together as function arguments would have no fixed order.
  const TokenList& in;
  int64_t next = 0;
  const TokenPtr& Raw() { return in.Get(next++); }
  double Number() { return types::AsExtended(Raw()); }
};

// Carries a failed check over into the handlers' result type. Call it with a failed status only,
// since it reads the error without testing for one.
Result<TokenPtr> FigureRefused(const Status& s) { return std::unexpected(s.error()); }

// The frames the turtle's animation names for this movement, or an empty list when the turtle has
// no animation or the animation has none for it.
std::vector<std::string> FluidFrames(Turtle& t, const std::string& movement) {
  if (!types::life::Animation(t)) return {};
  return types::life::Animation(t)->FluidCommandAnimations(movement).value_or(
      std::vector<std::string>{});
}

// leftarc, larc, rightarc, rarc: an arc that the turtle travels along and turns by.
Result<TokenPtr> ArcHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                            const TokenList&, const TokenList& right) {
  FigureInputs in{right};
  const ArcAngle a = ReadArcAngle(in.Raw(), true);
  const double r = in.Number();
  const bool leftward = name == "leftarc" || name == "larc";
  // The sign tells the side: 1 for leftarc and larc, -1 for every other name the handler is called
  // by.
  const double dir = leftward ? 1 : -1;
  if (auto s = ShapeFinite({a.angle, r}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  Turtle& t = **held;
  // Gradual drawing hands the whole arc to fluidP and returns, so the immediate path below does
  // not draw it a second time.
  if (types::motion::GradualDraw(t)) {
    // leftarc 90 50 gives {50, 90, 1} and {90, 1, 0}; with [90 12] as the angle the last number is
    // 12, and for rightarc the direction is -1.
    std::vector<std::array<double, 3>> points{{r, a.angle, dir},
                                              {a.angle, 1, static_cast<double>(a.segments)}};
    (void)fluidP(d, t, types::TURTLE_LINEARC, points, 0, 1,
                 FluidFrames(t, leftward ? "larc" : "rarc"));
    return TokenPtr{};
  }
  const auto angle = static_cast<float>(a.angle);
  types::shapes::ArcRepos(t, static_cast<float>(r), angle, angle, static_cast<float>(dir), false,
                          a.segments);
  (void)types::track::Publish(t);
  return TokenPtr{};
}

// leftmarc, lmarc, rightmarc, rmarc: the same arc drawn as a marker strip.
Result<TokenPtr> MarkArcHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const TokenList&, const TokenList& right) {
  // Both inputs are plain numbers here, so a marker arc takes no segment count and the last place
  // of its points is 0 in both paths.
  FigureInputs in{right};
  const double angle = in.Number(), r = in.Number();
  const bool leftward = name == "leftmarc" || name == "lmarc";
  const double dir = leftward ? 1 : -1;
  if (auto s = ShapeFinite({angle, r}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  Turtle& t = **held;
  if (types::motion::GradualDraw(t)) {
    std::vector<std::array<double, 3>> points{{r, angle, dir}, {angle, 1, 0}};
    (void)fluidP(d, t, types::TURTLE_MARK_ARC, points, 0, 1,
                 FluidFrames(t, leftward ? "lmarc" : "rmarc"));
    return TokenPtr{};
  }
  // The immediate command stores single-precision values, much as the plain arc narrows its own to
  // float, while the gradual path above passes them on unrounded.
  const double fr = utils::SingleRounded(r), fa = utils::SingleRounded(angle);
  types::track::AddCommandP(t, types::TURTLE_MARK_ARC, {{fr, fa, dir}, {fa, 1, 0}});
  (void)types::track::Publish(t);
  return TokenPtr{};
}

// Inputs are width, height and skew. The skew changes sign on its way to the shape, so 20 is
// passed as -20, and the names skewfiso and skf set the solid flag.
Result<TokenPtr> SkewIsoHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const TokenList&, const TokenList& right) {
  FigureInputs in{right};
  const double w = in.Number(), h = in.Number(), skew = in.Number();
  if (auto s = ShapeFinite({w, h, skew}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::shapes::IsoTriangle(**held, w, h, -skew, name == "skewfiso" || name == "skf");
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// Serves two figures with the same three inputs. The trapezoid names pass the third value as
// given, the skew names pass it negated, so 15 becomes -15. Within each group the final flag is
// set for the first name and its short form, for example trapezoid and tz but not traperect and
// tre.
Result<TokenPtr> TrapezoidHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                  const TokenList&, const TokenList& right) {
  FigureInputs in{right};
  const double w = in.Number(), h = in.Number(), third = in.Number();
  if (auto s = ShapeFinite({w, h, third}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  Turtle& t = **held;
  if (name == "trapezoid" || name == "tz" || name == "traperect" || name == "tre") {
    types::shapes::Trapezoid(t, w, h, third, name == "trapezoid" || name == "tz");
  } else if (name == "skewquad" || name == "skq" || name == "skewrect" || name == "skr") {
    types::shapes::SkewRect(t, w, h, -third, name == "skewquad" || name == "skq");
  }
  (void)types::track::Publish(t);
  return TokenPtr{};
}

// Four inputs: width, height, ratio and angle. Only the angle is negated, in line with the other
// skewed figures.
Result<TokenPtr> SkewTrapezoidHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                      const TokenList&, const TokenList& right) {
  FigureInputs in{right};
  const double w = in.Number(), h = in.Number(), ratio = in.Number(), angle = in.Number();
  if (auto s = ShapeFinite({w, h, ratio, angle}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::shapes::SkewTrapezoid(**held, w, h, ratio, -angle,
                               name == "skewtrapezoid" || name == "skt");
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// Takes width, height and sides, the sides through an integer conversion as in the polygon
// command. The last argument is true just for the full name polyoval.
Result<TokenPtr> PolyOvalHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                 const TokenList&, const TokenList& right) {
  FigureInputs in{right};
  const double w = in.Number(), h = in.Number();
  const auto sides = static_cast<double>(types::AsInteger(in.Raw()));
  if (auto s = ShapeFinite({w, h, sides}); !s) return FigureRefused(s);
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  types::shapes::PolyOval(**held, static_cast<float>(w), static_cast<float>(h),
                          static_cast<float>(sides), name == "polyoval");
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

}  // namespace

LegacyCommandPtr NewStandardCommandARC(bool solid) {
  return std::make_shared<StandardCommandARC>(solid);
}
LegacyCommandPtr NewStandardCommandCIRCLE(bool solid) {
  return std::make_shared<StandardCommandCIRCLE>(solid);
}
LegacyCommandPtr NewStandardCommandELLIPSE(bool solid) {
  return std::make_shared<StandardCommandPAIR>(PairFigure::Ellipse, solid);
}
LegacyCommandPtr NewStandardCommandISO(bool solid, bool isDouble) {
  // isDouble selects the rhombus, which the shared class records as a command of its own and not
  // as two triangles.
  return std::make_shared<StandardCommandPAIR>(isDouble ? PairFigure::Rhombus : PairFigure::Iso,
                                               solid);
}
LegacyCommandPtr NewStandardCommandPOLY(bool solid) {
  return std::make_shared<StandardCommandPOLY>(solid);
}
LegacyCommandPtr NewStandardCommandQUAD(bool solid) {
  return std::make_shared<StandardCommandQUAD>(solid);
}
LegacyCommandPtr NewStandardCommandQUADXY(bool solid) {
  return std::make_shared<StandardCommandQUADXY>(solid);
}
LegacyCommandPtr NewStandardCommandTRIANGLE(bool solid) {
  return std::make_shared<StandardCommandPAIR>(PairFigure::Triangle, solid);
}

// Each handler is bound under one name. The other spellings are compared inside the handlers, so
// adding or renaming a variant means changing the tests there as well; an unmatched name quietly
// takes the fallback branch, for instance rightward for an arc.
void BindFigurePrimitives(PrimitiveBindings& b) {
  b.Plain("leftarc", ArcHandler)
      .Plain("leftmarc", MarkArcHandler)
      .Plain("skewiso", SkewIsoHandler)
      .Plain("trapezoid", TrapezoidHandler)
      .Plain("skewtrapezoid", SkewTrapezoidHandler)
      .Plain("polyoval", PolyOvalHandler);
}

}  // namespace gq::logo
