// StandardCommandCYLINDER: the round solids, one class told apart by its mode word. Each mode
// takes a fixed count of values (a list of exactly that many, or a single value for the three
// plain polyhedra), checks them, records one shape command on the calling turtle and runs the
// shared ending. Values are read as floats; a word that is no number reads as 0.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::Turtle;
using types::TurtleCommandType;

double Val(const TokenList& l, int i) { return ShapeItem(l, i); }
// Value i, or the fallback when the mode has no such value (i < 0).
double ValOr(const TokenList& l, int i, double fallback) { return i < 0 ? fallback : Val(l, i); }

// A block written by letters: 'A'.. for the values in order, '0' and '1' for constants; padded
// with zeros to whole 3-vectors.
Status RecordBlock(Turtle& t, TurtleCommandType kind, std::string_view layout, const TokenList& l) {
  // Indexing by c - 'A' relies on the table in SolidModes: a layout may name no letter beyond its
  // mode's count, which Execute has already matched against the list. Letters may repeat or change
  // order. For cone, A0BCC11 with the values 50 100 20 gives 50 0 100 20 20 1 1; two zeros are
  // added, and the block becomes (50 0 100), (20 20 1), (1 0 0).
  std::vector<double> flat;
  for (char c : layout) flat.push_back(c == '0' ? 0.0 : c == '1' ? 1.0 : Val(l, c - 'A'));
  while (flat.size() % 3 != 0) flat.push_back(0);
  // The block is checked before anything is added, so a refused value leaves no half-written
  // command on the turtle.
  if (auto s = ShapeFinite(flat); !s) return s;
  std::vector<types::Vec3> block;
  // Reading i + 1 and i + 2 stays in bounds because the padding above made the size a multiple of
  // three.
  for (size_t i = 0; i < flat.size(); i += 3) block.push_back({flat[i], flat[i + 1], flat[i + 2]});
  types::track::AddCommandP(t, kind, block);
  return {};
}

// The five values go on in the order written, with no swap of sides and length as in the cylinder
// and tube layouts. The closed flag is all that separates duocylindroid (true) from duotuboid
// (false).
Status DuoTube(Turtle& t, const TokenList& l, bool closed) {
  const double a = Val(l, 0), b = Val(l, 1), c = Val(l, 2), d = Val(l, 3), e = Val(l, 4);
  if (auto s = ShapeFinite({a, b, c, d, e}); !s) return s;
  types::shapes::DuoTube(t, a, b, c, d, e, closed);
  return {};
}

// Exactly 2 is accepted for either count. A word that is no number has become 0 by now and is
// refused here. A NaN is not less than 2 and gets through, so callers still need their ShapeFinite
// call afterwards.
Status SectorsAndStacks(double sectors, double stacks) {
  if (sectors < 2 || stacks < 2) return Fail("not enough sectors or stacks");
  return {};
}

// The axis comes from the turtle and not from the value list, so it depends on the turtle's state
// when the command runs. Domes and cropped spheres do not use it.
double Axis(const Turtle& t) { return static_cast<double>(types::shapes::SpheroidAxis(t)); }

// Values: radius, stacks, sectors[, stretch].
Status Dome(Turtle& t, const TokenList& l, int stretchAt, bool capped) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2),
               stretch = ValOr(l, stretchAt, 1);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  if (auto s = ShapeFinite({r, stacks, sectors, stretch}); !s) return s;
  // The list has stacks before sectors, while the shape helpers take sectors first. The values 50
  // 10 24 therefore arrive as radius 50, sectors 24, stacks 10; keep the swap when adding a mode.
  types::shapes::Hemisphere(t, r, sectors, stacks, stretch, capped);
  return {};
}

// Values: radius, stacks, sectors, then the stretch and the sectors drawn where the mode has them.
Status Sphere(Turtle& t, const TokenList& l, int stretchAt, int drawnAt, bool capped) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2);
  // Without a drawn value the full sector count stands in. The sphere values 50 12 24 pass 24 both
  // as sectors and as drawn, while sphereslice with 50 12 24 6 passes 24 and 6.
  const double stretch = ValOr(l, stretchAt, 1), drawn = ValOr(l, drawnAt, sectors);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  if (auto s = ShapeFinite({r, stacks, sectors, stretch, drawn}); !s) return s;
  types::shapes::StackSphere(t, r, sectors, stacks, stretch, Axis(t), drawn, capped);
  return {};
}

// Values: radius, stacks, sectors, first sector, last sector, stretch.
Status SphereSectors(Turtle& t, const TokenList& l, bool capped) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2);
  // The first and last sector go on as written, without the shift to counting from 0 that
  // CropSphere gives its stacks.
  const double first = Val(l, 3), last = Val(l, 4), stretch = Val(l, 5);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  if (auto s = ShapeFinite({r, stacks, sectors, first, last, stretch}); !s) return s;
  types::shapes::StackSphereSectors(t, r, sectors, stacks, stretch, Axis(t), first, last, capped);
  return {};
}

// Values: radius, stacks, sectors, first stack, last stack (counted from 1), then the stretch and
// the sectors drawn where the mode has them; -1 sectors drawn draws them all.
Status CropSphere(Turtle& t, const TokenList& l, int stretchAt, int drawnAt, bool capped) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  // The shift by one turns stacks counted from 1 into indexes from 0: 3 and 7 become 2 and 6.
  double min = Val(l, 3) - 1, max = Val(l, 4) - 1;
  // The two ends may come in either order. Swapping before the checks means that one test on each
  // end is enough: with 10 stacks, 7 and 3 give the same crop as 3 and 7.
  if (min > max) std::swap(min, max);
  // A stack given as 0 has become -1 and stops here.
  if (min < 0) return Fail("invalid minimum");
  if (max > stacks) return Fail("invalid maximum");
  double drawn = ValOr(l, drawnAt, -1);
  // The modes without a drawn value arrive with the same -1 from the fallback, so one test serves
  // them and a user who wrote -1. It must run before the finite check and the call, which take the
  // real count.
  if (drawn == -1) drawn = sectors;
  const double stretch = ValOr(l, stretchAt, 1);
  if (auto s = ShapeFinite({r, stacks, sectors, min, max, stretch, drawn}); !s) return s;
  types::shapes::CropSphere(t, r, sectors, stacks, min, max, stretch, drawn, capped);
  return {};
}

// Values: radius, stacks, sectors, first and last stack, first and last sector, stretch. Only the
// counts are checked; the ranges go as given (the stacks less 1).
Status CropSphereSectors(Turtle& t, const TokenList& l) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  const double min = Val(l, 3) - 1, max = Val(l, 4) - 1;
  const double first = Val(l, 5), last = Val(l, 6), stretch = Val(l, 7);
  if (auto s = ShapeFinite({r, stacks, sectors, min, max, first, last, stretch}); !s) return s;
  // This mode has no capped form, so the flag is fixed to false.
  types::shapes::CropSphereSectors(t, r, sectors, stacks, min, max, stretch, first, last, false);
  return {};
}

// Takes the same values and checks as Dome, but hands on the turtle's axis and has no cap flag.
Status AmigaBall(Turtle& t, const TokenList& l, int stretchAt) {
  const double r = Val(l, 0), stacks = Val(l, 1), sectors = Val(l, 2),
               stretch = ValOr(l, stretchAt, 1);
  if (auto s = SectorsAndStacks(sectors, stacks); !s) return s;
  if (auto s = ShapeFinite({r, stacks, sectors, stretch}); !s) return s;
  types::shapes::AmigaBall(t, r, sectors, stacks, stretch, Axis(t));
  return {};
}

Status Polyhedron(Turtle& t, const TokenList& l, double faces, int stretchAt) {
  const double size = Val(l, 0), stretch = ValOr(l, stretchAt, 1);
  if (auto s = ShapeFinite({size, stretch}); !s) return s;
  // The face count is the only thing that tells the solids apart, so all of them share one command
  // kind. Size and stretch are rounded to single precision before they are stored; a mode without
  // a stretch stores exactly 1.
  types::track::AddCommandV(
      t, types::TURTLE_POLYHEDRON,
      {utils::SingleRounded(size), faces, stretchAt < 0 ? 1.0 : utils::SingleRounded(stretch)});
  return {};
}

// Values: size (a number, or a list of three), height ratio[, width angle, depth angle].
Status Pyramoid(Turtle& t, const TokenList& l, bool skew) {
  // The height is never given directly but is the ratio times a size. A size of 40 with ratio 1.5
  // gives width 40, height 60, depth 40; a size of [10 20 30] with ratio 0.5 gives width 10,
  // height 10, depth 30.
  const double ratio = Val(l, 1);
  double w = 0, h = 0, dp = 0;
  if (ShapeList(l.Get(0))) {
    const Vec3Read v = Vec3FromList(l.Get(0), false);
    // A size list that cannot be read as a vector ends the command with the reader's own error,
    // before anything is recorded.
    if (!v) return std::unexpected(*v.Err);
    w = v.V[0];
    h = ratio * v.V[1];
    dp = v.V[2];
  } else {
    w = dp = Val(l, 0);
    h = ratio * w;
  }
  // Both angles change sign on the way to the shape helper, so 15 is passed as -15. The plain mode
  // has only two values, and the test on skew keeps positions 2 and 3 from being read there.
  const double aw = skew ? -Val(l, 2) : 0, ad = skew ? -Val(l, 3) : 0;
  if (auto s = ShapeFinite({w, h, dp, aw, ad}); !s) return s;
  types::shapes::Pyramid(t, static_cast<float>(w), static_cast<float>(h), static_cast<float>(dp),
                         static_cast<float>(aw), static_cast<float>(ad), true);
  return {};
}

// Where a torus mode finds its further values; -1 takes the default.
struct TorusSpec {
  // Positions count from 0 and the four fixed values fill 0 to 3, so the first further value of a
  // mode sits at 4.
  int arc = -1, first = -1, last = -1, stretch = -1;
  bool pipe = false;
};

// Values: radius, second radius, rings, sides, then the further values of the spec.
Status Torus(Turtle& t, const TokenList& l, TorusSpec m) {
  const double r = Val(l, 0), r2 = Val(l, 1), rings = Val(l, 2), sides = Val(l, 3);
  // The defaults give the whole torus: the arc covers all sides and the slice runs from 1 to the
  // last ring. They meet the range checks below once sides and rings are known to be at least 1.
  const double arc = ValOr(l, m.arc, sides), first = ValOr(l, m.first, 1),
               last = ValOr(l, m.last, rings);
  const double stretch = ValOr(l, m.stretch, 1);
  if (sides < 1 || rings < 1) return Fail("not enough rings or sides");
  if (first < 1 || first > rings)
    return Fail("Slice start must be 1 or more and not more than sides");
  if (last < 1 || last > rings) return Fail("Slice end must be 1 or more and not more than sides");
  if (first > last) return Fail("Slice start must be less than end");
  if (arc < 1 || arc > sides) return Fail("Arc must be between 1 and sides");
  if (auto s = ShapeFinite({r, r2, rings, sides, arc, first, last, stretch}); !s) return s;
  // The slice is checked counting from 1 and passed counting from 0. With 24 rings the default
  // slice 1 to 24 goes on as 0 to 23, and a slice from 5 to 8 as 4 to 7.
  types::shapes::Torus(t, r, r2, rings, sides, arc, first - 1, last - 1, m.pipe, stretch);
  return {};
}

// Values: width, inner radius, segments, then the end (or [start end]) and the stretch where the
// mode has them.
Status Ring(Turtle& t, const TokenList& l, int endAt, int stretchAt, bool ranged) {
  const double segments = Val(l, 2);
  if (segments < 2) return Fail("not enough segments");
  const double width = Val(l, 0), inner = Val(l, 1), stretch = ValOr(l, stretchAt, 1);
  double start = 0, end = ValOr(l, endAt, 360);
  if (ranged) {
    // A list of exactly two items gives both ends. Anything else is read as the end alone, and the
    // start stays 0.
    const types::TokenPtr& range = l.Get(endAt);
    const TokenList* pair = ShapeList(range);
    if (pair && pair->Size() == 2) {
      start = types::AsExtended(pair->Get(0));
      end = types::AsExtended(pair->Get(1));
    } else {
      end = types::AsExtended(range);
    }
    // The ends are put in order before they are clamped, so each needs a clamp on one side only.
    // With 36 segments, [30 10] becomes 10 to 30 and [-5 50] becomes 0 to 36.
    if (end < start) std::swap(start, end);
    if (start < 0) start = 0;
    if (end > segments) end = segments;
  }
  // The user gives the wall width, but the helper takes the outer radius: width 10 and inner
  // radius 40 pass 40 and 50. The sum is checked as well because it is a value handed on.
  if (auto s = ShapeFinite({width, inner, inner + width, segments, start, end, stretch}); !s)
    return s;
  types::shapes::Ring(t, inner, inner + width, segments, start, end, stretch);
  return {};
}

// Values: wall width, inner radius, length, segments[, stretch].
Status Roller(Turtle& t, const TokenList& l, int stretchAt) {
  const double segments = Val(l, 3);
  if (segments < 2) return Fail("not enough segments");
  const double width = Val(l, 0), inner = Val(l, 1), length = Val(l, 2),
               stretch = ValOr(l, stretchAt, 1);
  if (auto s = ShapeFinite({width, inner, inner + width, length, segments, stretch}); !s) return s;
  // As in Ring, the outer radius is the inner one plus the wall width. The length comes fourth
  // from the end in no mode list but third in the values, and last in this call.
  types::shapes::Roller(t, inner, inner + width, segments, 360, stretch, length);
  return {};
}

using SolidRun = std::function<Status(Turtle&, const TokenList&)>;

// One table entry. Execute compares the list size with count before it calls run, so run may read
// positions 0 to count - 1 without a size test. Raising a position in a runner means raising count
// too.
struct SolidMode {
  size_t count = 0;
  SolidRun run;
};

// The closure keeps a view, not a copy, of the layout. That holds because the layouts are string
// literals, which live as long as the program; a layout built at run time would leave the view
// dangling.
SolidRun Block(TurtleCommandType kind, std::string_view layout) {
  return [kind, layout](Turtle& t, const TokenList& l) { return RecordBlock(t, kind, layout, l); };
}

const std::unordered_map<std::string, SolidMode>& SolidModes() {
  using namespace types;
  // Built once, on the first call, and constant afterwards. C++ makes the initialisation of a
  // function's static thread-safe, so later lookups need no lock.
  static const std::unordered_map<std::string, SolidMode> modes = [] {
    std::unordered_map<std::string, SolidMode> m;
    // Cones and funnels: radius, radius2, length, sides, sides drawn, the two end stretches.
    struct BlockRow {
      const char* mode;
      size_t count;
      TurtleCommandType kind;
      const char* layout;
    };
    // Rows differ in which values they repeat or fix. A doubled last letter, as in ABCDEFF, uses
    // one stretch for both ends; 11 leaves both at 1; a doubled D, as in ABCDD11, draws as many
    // sides as there are.
    static constexpr BlockRow kBlocks[] = {
        {"cone", 3, TURTLE_CONE, "A0BCC11"},
        {"conoid", 4, TURTLE_CONE, "A0BCCDD"},
        {"coneslice", 4, TURTLE_CONE, "A0BCD11"},
        {"conoidslice", 5, TURTLE_CONE, "A0BCDEE"},
        {"cropcone", 4, TURTLE_CONE, "ABCDD11"},
        {"cropconoid", 5, TURTLE_CONE, "ABCDDEE"},
        {"cropconeslice", 5, TURTLE_CONE, "ABCDE11"},
        {"cutconoidslice", 6, TURTLE_CONE, "ABCDEFF"},
        {"duocutconoid", 6, TURTLE_CONE, "ABCDDEF"},
        {"funnel", 3, TURTLE_FUNNEL, "A0BCC11"},
        {"funneloid", 4, TURTLE_FUNNEL, "A0BCCDD"},
        {"funnelslice", 4, TURTLE_FUNNEL, "A0BCD11"},
        {"funneloidslice", 5, TURTLE_FUNNEL, "A0BCDEE"},
        {"cropfunnel", 4, TURTLE_FUNNEL, "ABCDD11"},
        {"cropfunneloid", 5, TURTLE_FUNNEL, "ABCDDEE"},
        {"cutfunnelslice", 5, TURTLE_FUNNEL, "ABCDE11"},
        {"cutfunneloidslice", 6, TURTLE_FUNNEL, "ABCDEFF"},
        {"duocropfunneloid", 6, TURTLE_FUNNEL, "ABCDDEF"},
        // Cylinders, tubes and slices: the sides before the length.
        {"cylinder", 3, TURTLE_CYLINDER, "ACB11"},
        {"cylindoid", 4, TURTLE_CYLINDER, "ACBDD"},
        {"tube", 3, TURTLE_TUBE, "ACB11"},
        {"tuboid", 4, TURTLE_TUBE, "ACBDD"},
        {"slice", 4, TURTLE_SLICE, "ACBD1"},
        {"slicoid", 5, TURTLE_SLICE, "ACBDE"},
        {"pipeslice", 4, TURTLE_PIPESLICE, "ACBD1"},
        {"pipeslicoid", 5, TURTLE_PIPESLICE, "ACBDE"},
    };
    for (const BlockRow& r : kBlocks) m[r.mode] = {r.count, Block(r.kind, r.layout)};
    m["duocylindroid"] = {5, [](Turtle& t, const TokenList& l) { return DuoTube(t, l, true); }};
    m["duotuboid"] = {5, [](Turtle& t, const TokenList& l) { return DuoTube(t, l, false); }};

    // Two passes register each of these six modes twice, once plain and once with the prefix, as
    // in dome and cappeddome. The flag is captured by value because the loop variable is gone when
    // the closure runs.
    for (bool capped : {false, true}) {
      const std::string c = capped ? "capped" : "";
      m[c + "dome"] = {3,
                       [capped](Turtle& t, const TokenList& l) { return Dome(t, l, -1, capped); }};
      m[c + "domoid"] = {4,
                         [capped](Turtle& t, const TokenList& l) { return Dome(t, l, 3, capped); }};
      m[c + "sphereslice"] = {
          4, [capped](Turtle& t, const TokenList& l) { return Sphere(t, l, -1, 3, capped); }};
      m[c + "spheroidslice"] = {
          6, [capped](Turtle& t, const TokenList& l) { return SphereSectors(t, l, capped); }};
      m[c + "cropsphere"] = {
          5, [capped](Turtle& t, const TokenList& l) { return CropSphere(t, l, -1, -1, capped); }};
      m[c + "cropspheroid"] = {
          6, [capped](Turtle& t, const TokenList& l) { return CropSphere(t, l, 5, -1, capped); }};
    }
    m["sphere"] = {3, [](Turtle& t, const TokenList& l) { return Sphere(t, l, -1, -1, false); }};
    m["spheroid"] = {4, [](Turtle& t, const TokenList& l) { return Sphere(t, l, 3, -1, false); }};
    // The sixth value is the number of sectors drawn here, whereas in cropspheroid the sixth value
    // is the stretch; only the positions passed tell them apart.
    m["cutsphereslice"] = {
        6, [](Turtle& t, const TokenList& l) { return CropSphere(t, l, -1, 5, false); }};
    m["cutspheroidslice"] = {8, CropSphereSectors};
    m["amigaball"] = {3, [](Turtle& t, const TokenList& l) { return AmigaBall(t, l, -1); }};
    m["amigaballoid"] = {4, [](Turtle& t, const TokenList& l) { return AmigaBall(t, l, 3); }};
    struct PolyRow {
      const char* plain;
      const char* stretched;
      double faces;
    };
    static constexpr PolyRow kPolys[] = {{"tetrahedron", "tetrahedroid", 4},
                                         {"octahedron", "octahedroid", 8},
                                         {"dodecahedron", "dodecahedroid", 12}};
    // Each row makes two modes: the plain one with a count of 1, which Execute treats specially,
    // and the stretched one, which takes a list of two.
    for (const PolyRow& r : kPolys) {
      const double faces = r.faces;
      m[r.plain] = {1,
                    [faces](Turtle& t, const TokenList& l) { return Polyhedron(t, l, faces, -1); }};
      m[r.stretched] = {
          2, [faces](Turtle& t, const TokenList& l) { return Polyhedron(t, l, faces, 1); }};
    }
    m["pyramoid"] = {2, [](Turtle& t, const TokenList& l) { return Pyramoid(t, l, false); }};
    m["skewpyramoid"] = {4, [](Turtle& t, const TokenList& l) { return Pyramoid(t, l, true); }};

    struct TorusRow {
      const char* mode;
      size_t count;
      TorusSpec spec;
    };
    // The further values follow the order arc, first, last, stretch, with absent ones closed up.
    // That is why the stretch is at 4 in torusoid but at 7 in torusoidarcslice. Each count is one
    // more than the highest position used.
    const TorusRow kTori[] = {
        {"torus", 4, {}},
        {"torusoid", 5, {.stretch = 4}},
        {"torusslice", 6, {.first = 4, .last = 5}},
        {"torusoidslice", 7, {.first = 4, .last = 5, .stretch = 6}},
        {"torusarc", 5, {.arc = 4}},
        {"torusarcoid", 6, {.arc = 4, .stretch = 5}},
        {"torusarcslice", 7, {.arc = 4, .first = 5, .last = 6}},
        {"torusoidarcslice", 8, {.arc = 4, .first = 5, .last = 6, .stretch = 7}},
        {"pipearc", 5, {.arc = 4, .pipe = true}},
        {"pipearcoid", 6, {.arc = 4, .stretch = 5, .pipe = true}},
        {"pipearcslice", 7, {.arc = 4, .first = 5, .last = 6, .pipe = true}},
        {"tuboidarcslice", 8, {.arc = 4, .first = 5, .last = 6, .stretch = 7, .pipe = true}},
    };
    for (const TorusRow& r : kTori) {
      // The rows are local to this initialiser, so the closure takes its own copy of the spec.
      const TorusSpec spec = r.spec;
      m[r.mode] = {r.count, [spec](Turtle& t, const TokenList& l) { return Torus(t, l, spec); }};
    }
    // Position 3 is the end in ringarc but the stretch in ringoid. Only ringoidarc has both, and
    // only it accepts a [start end] pair.
    m["ring"] = {3, [](Turtle& t, const TokenList& l) { return Ring(t, l, -1, -1, false); }};
    m["ringarc"] = {4, [](Turtle& t, const TokenList& l) { return Ring(t, l, 3, -1, false); }};
    m["ringoid"] = {4, [](Turtle& t, const TokenList& l) { return Ring(t, l, -1, 3, false); }};
    m["ringoidarc"] = {5, [](Turtle& t, const TokenList& l) { return Ring(t, l, 3, 4, true); }};
    m["roller"] = {4, [](Turtle& t, const TokenList& l) { return Roller(t, l, -1); }};
    // The registry spells the stretched roller's mode word so.
    m["rolleroid"] = {5, [](Turtle& t, const TokenList& l) { return Roller(t, l, 4); }};
    return m;
  }();
  return modes;
}

// Holds nothing but its mode word and looks up the behaviour on each run. Input shape, count and
// turtle are settled in that order before the runner is called, so a refused input never reaches a
// turtle.
class StandardCommandCYLINDER : public TurtleCommand {
 public:
  explicit StandardCommandCYLINDER(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto value = ShapeInputs(in);
    if (!value) return std::unexpected(value.error());
    const auto& modes = SolidModes();
    const auto found = modes.find(Mode);
    // The constructor accepts any word, so a misspelt mode shows up here, at the first run.
    if (found == modes.end()) return Fail("unknown solid: " + Mode);
    const SolidMode& m = found->second;
    // The plain polyhedra take their one value itself; every other mode a list of its count.
    TokenList single;
    const TokenList* values = nullptr;
    if (m.count == 1) {
      if (!*value || ShapeList(*value)) return Fail(std::string(kNeedValue));
      // The value is wrapped in a one-item list so that runners read position 0 as in any other
      // mode. The list is declared outside this branch because values still points at it when the
      // runner is called.
      single.Push(*value);
      values = &single;
    } else {
      values = ShapeList(*value);
      // The count must match exactly: extra values are refused just like missing ones, and a lone
      // value in place of a list is refused too.
      if (!values || values->Size() != static_cast<int64_t>(m.count))
        return Fail(NeedValues(m.count));
    }
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    // The shared ending runs only after the shape has been recorded; a failed runner returns its
    // error and skips it.
    if (auto s = m.run(**held, *values); !s) return std::unexpected(s.error());
    return ShapeEnding(d, **held);
  }
};

}  // namespace

// The modes of the round solids with their value counts, for tests that walk them all.
std::vector<std::pair<std::string, size_t>> SolidModeCounts() {
  // The order is that of an unordered map and so unspecified; callers should not depend on it.
  std::vector<std::pair<std::string, size_t>> out;
  for (const auto& [mode, m] : SolidModes()) out.emplace_back(mode, m.count);
  return out;
}

LegacyCommandPtr NewStandardCommandCYLINDER(std::string mode) {
  return std::make_shared<StandardCommandCYLINDER>(std::move(mode));
}

}  // namespace gq::logo
