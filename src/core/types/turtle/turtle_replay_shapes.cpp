// The replay of drawing commands: each kind reads its values, scales its sizes by the replay's
// model scale and calls a drawing operation of the turtle with a vector kind and a colour word.

#include "core/types/turtle/turtle_replay_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

using ShapeFn = Status (*)(Turtle&, const TurtleCommand&, double);

// The values one drawing command needs, gathered for the helpers. The scale is a copy here, so a
// shape cannot change that of the replay. V() gives zeros when the command has no vector. P() does
// not check its index and relies on the replay having compared the number of points with
// MinPoints.
struct ShapeCtx {
  Turtle& t;
  const TurtleCommand& c;
  double s;
  double v() const { return double(c.FValue); }
  Vec3 V() const { return c.VValue().value_or(Vec3{}); }
  const Vec3& P(size_t i) const { return c.PValue()[i]; }
  uint32_t fill() const { return t.FillColor; }
  uint32_t pen() const { return t.PenColor; }
};

// Model replays nested on this thread.
thread_local int modelNesting = 0;

// Casting a double that does not fit the integer type is undefined, so NaN and infinities become 0
// and the rest is limited to one billion either way. 7.9 gives 7, -7.9 gives -7 and 5e12 gives
// 1000000000.
int64_t Trunc(double d) {
  if (!std::isfinite(d)) return 0;
  return static_cast<int64_t>(std::clamp(d, -1e9, 1e9));
}

// The copies of a model's commands that a reference replays, stamped with the reference's tag.
TurtleTrack CopyWithTag(const TurtleTrack& cmds, const std::string& tag) {
  TurtleTrack out;
  // Made once, so that all copies share the same tag text.
  const SharedText shared(tag);
  for (const auto& c : cmds) {
    if (!c) continue;
    // New command objects are needed because the tag is changed here and the replay writes
    // topIndex into each command. Sharing the model's own commands would alter the stored model.
    auto n = std::make_shared<TurtleCommand>();
    n->Type = c->Type;
    n->FValue = c->FValue;
    n->IValue = c->IValue;
    n->CopyPoints(*c);
    // The extras are copied field by field, so a new field that model replays need has to be added
    // to this list.
    if (c->HasExtras()) {
      const TurtleCommandExtras& from = c->Ex();
      TurtleCommandExtras& to = n->MutEx();
      to.OValue = from.OValue;
      to.SValue = from.SValue;
      to.GValue = from.GValue;
      to.AValue = from.AValue;
    }
    // Hidden commands stay in the copy and are skipped by the replay, as they would be in the
    // model.
    n->Hidden = c->Hidden;
    n->Tag = shared;
    out.push_back(std::move(n));
  }
  return out;
}

// Draws a stored model at the turtle by replaying a tagged copy of its commands, then restores the
// turtle's state. A missing name, an unknown model or a reference nested too deep draws nothing
// and is no error.
Status ModelRef(ShapeCtx& x) {
  if (!x.c.Ex().SValue) return {};
  auto model = GetModelByName(*x.c.Ex().SValue);
  if (!model || !*model) return {};
  // A model may reach itself through its own references; past the bound it draws nothing.
  if (modelNesting >= kMaxModelNesting) return {};
  // Saved before the replay, because the model's commands move, turn and restyle this same turtle.
  const TurtleBackupState saved = x.t.GetState();
  const TurtleTrack cmds = CopyWithTag((*model)->Commands, x.c.Tag);
  struct Nest {
    Nest() { ++modelNesting; }
    ~Nest() { --modelNesting; }
  };
  {
    // Counts this level only while the model is replayed; the closing brace lowers the count
    // before the state is restored. The nested replay takes its scale from the turtle's ModelScale
    // and its status is dropped.
    Nest nest;
    (void)x.t.RenderCommands(cmds, false, x.t.ModelScale);
  }
  x.t.SetStateNoModel(saved);
  return {};
}

// Draws a flat stroke ahead, lifted along UpDir, and leaves the turtle at the unlifted end. In
// wrap mode the stroke is drawn piece by piece, one for each segment of the walk.
Status Mark(ShapeCtx& x) {
  Turtle& t = x.t;
  // IValue gives the lift in hundredths: 5 raises the stroke by 0.05.
  const double len = x.v() * x.s, h = double(x.c.IValue) / 100;
  if (t.BoundsMode == WRAP) {
    auto walk = t.GetRelativePointWithWrap(t.ViewDir, len, 0);
    // These tests cover only the drawing. The position still moves to the end of the walk when the
    // pen is up or in a dry run.
    if (!t.PenUp && !t.Simulate && !t.NoDraw) {
      for (const auto& seg : walk.Vectors) {
        // A segment needs both a start and an end point to be drawn.
        if (!seg || seg->X.size() < 2) continue;
        const Vec3 p0{seg->X[0], seg->Y[0], seg->Z[0]}, p1{seg->X[1], seg->Y[1], seg->Z[1]};
        const Vec3 a = AddScaled(p0, t.UpDir, h), b = AddScaled(p1, t.UpDir, h);
        // The turtle stands at the lifted start while the piece is drawn and goes to the unlifted
        // end afterwards, so the lift does not add up from piece to piece.
        t.Position = a;
        t.MarkLineTo(a[0], a[1], a[2], b[0], b[1], b[2]);
        t.Position = p1;
      }
    }
    t.Position = walk.End;
  } else {
    const Vec3 start = t.Position, end = AddScaled(t.Position, t.ViewDir, len);
    const Vec3 a = AddScaled(start, t.UpDir, h), b = AddScaled(end, t.UpDir, h);
    t.Position = a;
    t.MarkLineTo(a[0], a[1], a[2], b[0], b[1], b[2]);
    // Uses the unlifted end, so a following mark starts from the true height.
    t.Position = end;
  }
  t.CheckMovement();
  return {};
}

// Draws a rope ahead and moves the turtle to its end. Only the length is scaled here; the width is
// passed as the turtle holds it.
Status Rope(ShapeCtx& x) {
  Turtle& t = x.t;
  const double len = x.v() * x.s;
  if (t.BoundsMode == WRAP) {
    auto walk = t.GetRelativePointWithWrap(t.ViewDir, len, 1);
    t.Position = walk.End;
    // The walk already holds the finished vectors, so they are added as they are. The pen is
    // tested here, while the other branch hands PenUp to CylinderLineTo.
    if (!t.PenUp && !t.Simulate && !t.NoDraw) {
      for (auto& v : walk.Vectors) t.AddV(v);
    }
  } else {
    // The result of the call is the new position, so the turtle follows the rope's length even
    // though the pen state is only an argument.
    t.Position = t.CylinderLineTo(len, t.RopeWidth, t.RopeSides, 90, 0, t.PenUp, TURTLE_ROPE);
  }
  t.CheckMovement();
  return {};
}

// Rounds off one end of a mark with a half circle whose radius is half the mark's width: a
// MarkWidth of 4 gives 2. For the start cap the turtle is turned about so that the arc faces
// backwards.
Status MarkCap(ShapeCtx& x, bool start) {
  Turtle& t = x.t;
  const TurtleBackupState saved = t.GetState();
  if (start) t.RotateLR(-180);
  (void)t.DrawArc(0.5 * t.MarkWidth, 180, 1, 180, VT_ARC, t.PenColor, false, 0);
  // Undoes the half turn, so the stroke after a start cap still runs forward.
  t.SetStateNoModel(saved);
  return {};
}

// Closes a rope end with half a sphere of half the rope's width. The two ends differ only in the
// sign of the pitch turn.
Status RopeCap(ShapeCtx& x, double turn) {
  Turtle& t = x.t;
  const TurtleBackupState saved = t.GetState();
  t.RotateUD(turn);
  // The sphere has twice as many stacks as the rope has sides and only the second half is drawn:
  // with 8 sides, stacks 8 to 16 of 16. Using the side count for the sectors too lets the edge
  // match the rope.
  const double k = double(t.RopeSides);
  (void)t.DrawHemisphere(0.5 * t.RopeWidth * x.s, k, 2 * k, k, 2 * k, 1, 0, k, VT_STACKSPHERE,
                         t.PenColor, t.PenColor, false, 0, k);
  t.SetStateNoModel(saved);
  return {};
}

// P(0) holds radius, angle and direction, and P(1) the full angle, the reposition flag and the
// segment count. Only the radius is scaled.
Status LineArc(ShapeCtx& x) {
  Turtle& t = x.t;
  const double r = x.P(0)[0] * x.s, a = x.P(0)[1], dir = x.P(0)[2], full = x.P(1)[0];
  const bool repos = x.P(1)[1] != 0;
  const int64_t segs = Trunc(x.P(1)[2]);
  // A pen of width 1 or less gives a plain line arc, unless lines are turned off or STLMode is on.
  // Otherwise the arc becomes a tube with half the pen width as its radius: a width of 6 gives 3.
  if (t.PenWidth <= 1 && !t.NoLines && !t.STLMode) {
    return t.DrawArc(r, a, dir, full, VT_LINEARC, t.PenColor, repos, segs);
  }
  return t.DrawArcRope(r, a, dir, full, VT_TORUS, t.PenColor, repos, 0.5 * t.PenWidth, segs);
}

// Builds the drop from a cut sphere and a funnel narrowing to a point. With b = 10 the turtle
// rises 4.5, and the funnel starts with radius 8.9 and is 18 long.
Status Teardrop(ShapeCtx& x) {
  Turtle& t = x.t;
  const double b = x.V()[0] * x.s;
  // One count sets both sectors and stacks. The head stops at 0.65 of the stacks less one, so with
  // k = 30 it runs from stack 0 to 18, leaving the top to the tail.
  const int64_t k = Trunc(x.V()[1]);
  const double kd = double(k);
  // The state holds the pen and the position, both changed below, and is restored once the tail is
  // drawn.
  const TurtleBackupState saved = t.GetState();
  (void)t.DrawHemisphere(b, kd, kd, 0, double(Trunc(0.65 * kd) - 1), 1, 0, kd, VT_STACKSPHERE,
                         t.FillColor, t.FillColor, false, 0, kd);
  // The tail stands on the head, above the turtle (a vertical move takes positive distances
  // down); the step draws no pen line inside the drop.
  t.PenUp = true;
  (void)t.Move(-0.45 * b, 2);
  (void)t.DrawCone(0.89 * b, 0, kd, 1.8 * b, kd, 1, 1, VT_FUNNEL, t.FillColor);
  t.SetStateNoModel(saved);
  return {};
}

// The sphere kinds' sector range: 0 to actual, or the explicit pair when actual is -1.
std::pair<double, double> SectorRange(double actual, const Vec3& range) {
  // With actual 270 the range is 0 to 270; with -1 and a pair of 45 and 90 it is 45 to 90.
  if (actual == -1) return {range[0], range[1]};
  return {0, actual};
}

Status CropSphere(ShapeCtx& x) {
  const Vec3 &p0 = x.P(0), &p1 = x.P(1), &p2 = x.P(2);
  const double actual = p2[0];
  // The fourth point is needed only for an explicit range. MinPoints is asked by kind alone and
  // cannot see this value, so the test has to be made here.
  if (actual == -1 && x.c.PValue().size() < 4) return {};
  // P(3) is read only when actual is -1; the conditional does not evaluate it otherwise, as it may
  // not exist.
  const auto [a, b] = SectorRange(actual, actual == -1 ? x.P(3) : Vec3{});
  return x.t.DrawHemisphere(p0[0] * x.s, p0[1], p0[2], p1[0], p1[1], x.v(), p1[2], actual,
                            VT_STACKSPHERE, x.fill(), x.fill(), p2[1] != 0, a, b);
}

// Draws a solid triangle over three stored points. With test set, two points that nearly coincide
// would span no area, so nothing is drawn. The scaled value fills all three slots of the fourth
// entry: 2 at scale 3 gives {6, 6, 6}.
Status Shard(ShapeCtx& x, const std::array<Vec3, 3>& pts, bool test) {
  if (test && (ApproxPointEqual(pts[0], pts[1]) || ApproxPointEqual(pts[0], pts[2]) ||
               ApproxPointEqual(pts[2], pts[1]))) {
    return {};
  }
  const double d = x.v() * x.s;
  return x.t.DrawFatFrag({pts[0], pts[1], pts[2], {d, d, d}}, VT_SHARD, x.fill());
}

// Maps each kind to one drawing call or helper. Filled kinds take the fill colour and their line
// versions the pen colour. Where the scale is applied it goes to lengths, while angles, counts and
// ratios pass unchanged.
Status Dispatch(ShapeCtx& x) {
  Turtle& t = x.t;
  const double s = x.s;
  const Vec3 V = x.V();
  const uint32_t fill = x.fill(), pen = x.pen();
  switch (x.c.Type) {
    // Flat figures.
    case TURTLE_TRIANGLE:
      // Without a vector the triangle takes FValue for both sizes. Testing for its presence
      // matters, because V would otherwise read as zeros.
      if (x.c.VValue()) return t.DrawTriangle(V[0] * s, V[1] * s, VT_TRIANGLE, fill);
      return t.DrawTriangle(x.v() * s, x.v() * s, VT_TRIANGLE, fill);
    case TURTLE_LINETRIANGLE:
      return t.DrawTriangle(V[0] * s, V[1] * s, VT_TRIANGLE_LINE, pen);
    case TURTLE_QUAD:
      return t.DrawQuadTex(V[0] * s, V[1] * s, VT_QUAD, fill, x.c.Ex().TexInfo,
                           x.c.Ex().SpeckleInfo, uint32_t(x.c.IValue));
    case TURTLE_LINEQUAD:
      return t.DrawQuad(V[0] * s, V[1] * s, VT_LINEQUAD, pen, uint32_t(x.c.IValue));
    case TURTLE_BILLBOARD:
      return t.DrawQuadTex(V[0] * s, V[1] * s, VT_BILLBOARD, fill, x.c.Ex().TexInfo, nullptr,
                           uint32_t(x.c.IValue));
    case TURTLE_CUSTOM_QUAD:
      // The four corners are given as points and passed on without the scale, along with both
      // colours.
      return t.DrawQuadCustom(x.P(0), x.P(1), x.P(2), x.P(3), VT_CUSTOM_QUAD, fill, pen);
    case TURTLE_CIRCLE:
      return t.DrawCircle(x.v() * s, x.v() * s, VT_CIRCLE, fill);
    case TURTLE_LINECIRCLE:
      return t.DrawCircle(x.v() * s, x.v() * s, VT_LINECIRCLE, pen);
    case TURTLE_ELLIPSE:
      return t.DrawCircle(V[0] * s, V[1] * s, VT_CIRCLE, fill);
    case TURTLE_LINEELLIPSE:
      return t.DrawCircle(V[0] * s, V[1] * s, VT_LINECIRCLE, pen);
    case TURTLE_POLY:
      return t.DrawPoly(V[0] * s, V[1], V[2], VT_POLY, fill);
    case TURTLE_LINEPOLY:
      return t.DrawPoly(V[0] * s, V[1], V[2], VT_LINEPOLY, pen);
    case TURTLE_ARC:
      return t.DrawArc(x.P(0)[0] * s, x.P(0)[1], x.P(0)[2], x.P(1)[0], VT_ARC, fill, false, 0);
    case TURTLE_LINEARC:
      return LineArc(x);
    case TURTLE_ISO:
      // The vector is handed over whole, with no scale applied here; the rhombus, prism and tent
      // kinds do the same.
      return t.DrawIso(V, VT_TRIANGLE, fill);
    case TURTLE_LINE_ISO:
      return t.DrawIso(V, VT_TRIANGLE_LINE, pen);
    case TURTLE_RHOMBUS:
      return t.DrawRhombus(V, VT_TRIANGLE, fill);
    case TURTLE_TRAPEZOID:
      return t.DrawTrapezoid(V[0] * s, V[1] * s, V[2], VT_QUAD, fill);
    case TURTLE_LINETRAPEZOID:
      return t.DrawTrapezoid(V[0] * s, V[1] * s, V[2], VT_LINEQUAD, pen);
    case TURTLE_SKEWQUAD:
      return t.DrawSkewQuad(V[0] * s, V[1] * s, V[2], VT_QUAD, fill);
    case TURTLE_LINESKEWQUAD:
      return t.DrawSkewQuad(V[0] * s, V[1] * s, V[2], VT_LINEQUAD, pen);
    case TURTLE_SKEWTRAPEZOID:
      return t.DrawSkewTrapezoid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(1)[0], x.P(1)[1], VT_QUAD, fill);
    case TURTLE_LINESKEWTRAPEZOID:
      return t.DrawSkewTrapezoid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(1)[0], x.P(1)[1], VT_LINEQUAD,
                                 pen);
    case TURTLE_FRAG:
      return t.DrawFrag({t.LastPoints.begin(), t.LastPoints.end()}, VT_TRIANGLE, fill);
    case TURTLE_PINFRAG:
      return t.DrawFrag({t.PinPoints.begin(), t.PinPoints.end()}, VT_TRIANGLE, fill);

    // Marks and ropes.
    case TURTLE_MARK:
      return Mark(x);
    case TURTLE_STARTMARK:
      return MarkCap(x, true);
    case TURTLE_ENDMARK:
      return MarkCap(x, false);
    case TURTLE_MARK_ARC:
      return t.DrawArcMark(x.P(0)[0] * s, x.P(0)[1], x.P(0)[2], x.P(1)[0], VT_RING, pen,
                           x.P(1)[1] != 0);
    case TURTLE_ROPE:
      return Rope(x);
    case TURTLE_STARTROPE:
      return RopeCap(x, -90);
    case TURTLE_ENDROPE:
      return RopeCap(x, 90);
    case TURTLE_ROPE_ARC:
      return t.DrawArcRope(x.P(0)[0] * s, x.P(0)[1], x.P(0)[2], x.P(1)[0], VT_RING, pen,
                           x.P(1)[1] != 0, t.RopeWidth, 0);

    // Text.
    case TURTLE_GLYPH: {
      // The status is kept so that the movement check runs even when drawing the glyph failed.
      auto r = t.DrawGlyph(t.FontSize * s, static_cast<uint32_t>(x.c.IValue), fill);
      t.CheckMovement();
      return r;
    }
    case TURTLE_GLYPH_STR:
      return t.DrawLabel(t.FontSize * s, x.c.Ex().SValue.value_or(""), fill);

    // Stored models and grids.
    case TURTLE_MODEL_REF:
    case TURTLE_STAMP:
      return ModelRef(x);
    case TURTLE_PLACE_GRID: {
      const std::string name = x.c.Ex().SValue.value_or("");
      auto grid = GetGridByName(name);
      // An unknown grid name is no error and leaves HasGrid unmarked.
      if (!grid || !*grid) return {};
      t.HasGrid[name] = true;
      // Taken only after the grid was found and held until DrawGrid has returned, so the cells
      // stay locked for the whole drawing.
      std::lock_guard cells(GridMutex());
      t.DrawGrid(**grid, V);
      return {};
    }

    // Boxes and voxeloids.
    case TURTLE_CUBE: {
      // The three lowest bits are separate switches: a value of 5 sets the first and the third.
      const int32_t n = x.c.IValue;
      return t.DrawCube(V[0] * s, V[1] * s, V[2] * s, VT_CUBE, fill, x.c.Ex().TexInfo,
                        x.c.Ex().SpeckleInfo, n & 1, n & 2, n & 4);
    }
    case TURTLE_LINECUBE:
      return t.DrawCube(V[0] * s, V[1] * s, V[2] * s, VT_LINECUBE, pen);
    case TURTLE_TRAPEVOXELOID:
      // The three sizes in P(0) are scaled, but the two values in P(1) are passed as they are; the
      // next two kinds follow the same pattern.
      return t.DrawTrapevoxeloid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2] * s, x.P(1)[0], x.P(1)[1],
                                 VT_CUBE, fill);
    case TURTLE_SKEWVOXELOID:
      return t.DrawSkewVoxeloid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2] * s, x.P(1)[0], x.P(1)[1],
                                VT_CUBE, fill);
    case TURTLE_SKEWTRAPEVOXELOID:
      return t.DrawSkewTrapeVoxeloid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2] * s, x.P(1)[0],
                                     x.P(1)[1], x.P(2)[0], x.P(2)[1], VT_CUBE, fill);

    // Spheres.
    case TURTLE_SPHERE:
      return t.DrawSphere(V[0] * s, V[1], VT_SPHERE, fill);
    case TURTLE_HEMISPHERE: {
      const Vec3 &p0 = x.P(0), &p1 = x.P(1);
      // The point gives the stacks of the half, so the full sphere has twice as many: 8 draws
      // stacks 8 to 16 of 16. The sectors run all the way round, from 0 to p0[1].
      const double k = p0[2];
      return t.DrawHemisphere(p0[0] * s, p0[1], 2 * k, k, 2 * k, p1[0], p1[1], p0[1],
                              VT_STACKSPHERE, fill, fill, p1[2] != 0, 0, p0[1]);
    }
    case TURTLE_STACKSPHERE: {
      const Vec3 &p0 = x.P(0), &p1 = x.P(1), &p2 = x.P(2);
      // P(2) has two uses: its first two values are the sector range when p1[2] is -1, and its
      // third is a flag in either case.
      const auto [a, b] = SectorRange(p1[2], p2);
      return t.DrawHemisphere(p0[0] * s, p0[1], p0[2], 0, p0[2], p1[0], p1[1], p1[2],
                              VT_STACKSPHERE, fill, fill, p2[2] != 0, a, b);
    }
    case TURTLE_CROPSPHERE:
      return CropSphere(x);
    case TURTLE_AMIGABALL: {
      const Vec3 &p0 = x.P(0), &p1 = x.P(1);
      // Passing fill and pen as the two colours is what sets this ball apart from the other
      // spheres here, which pass the same colour twice.
      return t.DrawHemisphere(p0[0] * s, p0[1], p0[2], 0, p0[2], p1[0], p1[1], p0[1],
                              VT_STACKSPHERE, fill, pen, false, 0, p0[1]);
    }
    case TURTLE_TEARDROP:
      return Teardrop(x);

    // Solids of revolution, tori, rings and slices.
    case TURTLE_CYLINDER:
    case TURTLE_TUBE:
      // Both kinds pack their values alike and differ only in the vector kind; the pairs below
      // share their cases in the same way.
      return t.DrawCylinder(x.P(0)[0] * s, x.P(0)[1], x.P(0)[2] * s, x.P(1)[0], x.P(1)[1],
                            x.c.Type == TURTLE_TUBE ? VT_TUBE : VT_CYLINDER, fill);
    case TURTLE_CONE:
    case TURTLE_FUNNEL:
      // The order of the arguments is not that of the points: the scaled P(0)[2] comes after the
      // unscaled P(1)[0].
      return t.DrawCone(x.P(0)[0] * s, x.P(0)[1] * s, x.P(1)[0], x.P(0)[2] * s, x.P(1)[1],
                        x.P(1)[2], x.P(2)[0], x.c.Type == TURTLE_FUNNEL ? VT_FUNNEL : VT_CONE,
                        fill);
    case TURTLE_TORUS:
    case TURTLE_TORUSPIPE:
      return t.DrawTorus(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2], x.P(1)[0], float(x.P(1)[1]),
                         float(x.P(1)[2]), float(x.P(2)[0]), float(x.P(2)[1]),
                         x.c.Type == TURTLE_TORUSPIPE ? VT_TORUSPIPE : VT_TORUS, fill, 0);
    case TURTLE_RING:
      return t.DrawRing(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2], float(x.P(1)[2]), float(x.P(1)[0]),
                        VT_RING, fill, float(x.P(1)[1]));
    case TURTLE_SLICE:
    case TURTLE_PIPESLICE:
      return t.DrawSlice(x.P(0)[0] * s, x.P(0)[1], x.P(0)[2] * s, float(x.P(1)[0]), x.P(1)[1],
                         x.c.Type == TURTLE_PIPESLICE ? VT_PIPESLICE : VT_SLICE, fill);
    case TURTLE_POLYHEDRON:
      return t.DrawPoly(V[0] * s, V[1], V[2], VT_POLYHEDRON, fill);
    case TURTLE_ROLLER:
      return t.DrawRoller(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2], float(x.P(1)[0]), fill,
                          float(x.P(1)[1]), x.P(1)[2] * s);

    // Pyramids and wedges.
    case TURTLE_PYRAMID:
      return t.DrawPyramid(x.P(0)[0] * s, x.P(0)[1] * s, x.P(0)[2] * s, x.P(1)[0], x.P(1)[1],
                           VT_PYRAMID, fill);
    case TURTLE_LINEPYRAMID:
      return {};
    case TURTLE_PRISM:
      return t.DrawPrism(V, VT_SHARD, fill);
    case TURTLE_LINE_PRISM:
      return t.DrawPrism(V, VT_LINE_SHARD, pen);
    case TURTLE_TENT:
      return t.DrawTent(V, VT_SHARD, fill);
    case TURTLE_LINE_TENT:
      return t.DrawTent(V, VT_LINE_SHARD, pen);
    case TURTLE_SHARD:
      // Only the last points are tested for coinciding; pin points are drawn as they are.
      return Shard(x, t.LastPoints, true);
    case TURTLE_PINSHARD:
      return Shard(x, t.PinPoints, false);
    default:
      return {};
  }
}

// Must agree with the switch in Dispatch. A kind that has a case there but is absent here is not
// recognised as a shape, and the replay passes over it without an error.
constexpr std::array kShapeKinds{
    TURTLE_TRIANGLE,
    TURTLE_LINETRIANGLE,
    TURTLE_QUAD,
    TURTLE_LINEQUAD,
    TURTLE_BILLBOARD,
    TURTLE_CUSTOM_QUAD,
    TURTLE_CIRCLE,
    TURTLE_LINECIRCLE,
    TURTLE_ELLIPSE,
    TURTLE_LINEELLIPSE,
    TURTLE_POLY,
    TURTLE_LINEPOLY,
    TURTLE_ARC,
    TURTLE_LINEARC,
    TURTLE_ISO,
    TURTLE_LINE_ISO,
    TURTLE_RHOMBUS,
    TURTLE_TRAPEZOID,
    TURTLE_LINETRAPEZOID,
    TURTLE_SKEWQUAD,
    TURTLE_LINESKEWQUAD,
    TURTLE_SKEWTRAPEZOID,
    TURTLE_LINESKEWTRAPEZOID,
    TURTLE_FRAG,
    TURTLE_PINFRAG,
    TURTLE_MARK,
    TURTLE_STARTMARK,
    TURTLE_ENDMARK,
    TURTLE_MARK_ARC,
    TURTLE_ROPE,
    TURTLE_STARTROPE,
    TURTLE_ENDROPE,
    TURTLE_ROPE_ARC,
    TURTLE_GLYPH,
    TURTLE_GLYPH_STR,
    TURTLE_MODEL_REF,
    TURTLE_STAMP,
    TURTLE_PLACE_GRID,
    TURTLE_CUBE,
    TURTLE_LINECUBE,
    TURTLE_TRAPEVOXELOID,
    TURTLE_SKEWVOXELOID,
    TURTLE_SKEWTRAPEVOXELOID,
    TURTLE_SPHERE,
    TURTLE_HEMISPHERE,
    TURTLE_STACKSPHERE,
    TURTLE_CROPSPHERE,
    TURTLE_AMIGABALL,
    TURTLE_TEARDROP,
    TURTLE_CYLINDER,
    TURTLE_TUBE,
    TURTLE_CONE,
    TURTLE_FUNNEL,
    TURTLE_TORUS,
    TURTLE_TORUSPIPE,
    TURTLE_RING,
    TURTLE_SLICE,
    TURTLE_PIPESLICE,
    TURTLE_POLYHEDRON,
    TURTLE_ROLLER,
    TURTLE_PYRAMID,
    TURTLE_LINEPYRAMID,
    TURTLE_PRISM,
    TURTLE_LINE_PRISM,
    TURTLE_TENT,
    TURTLE_LINE_TENT,
    TURTLE_SHARD,
    TURTLE_PINSHARD,
};

}  // namespace

// Looks the kind up in a table built once from the list above. The range is tested before the
// index is used, so a value outside the enumeration gives false.
bool IsShapeKind(TurtleCommandType k) {
  static const auto table = [] {
    std::array<bool, kTurtleCommandKinds> t{};
    for (auto s : kShapeKinds) t[s] = true;
    return t;
  }();
  return k >= 0 && k < kTurtleCommandKinds && table[k];
}

// Entry point for kinds that have no handler in the replay table. A returned error meets the
// default rule there and ends the replay, even if more commands follow.
Status ReplayShapeCommand(Turtle& t, const TurtleCommand& c, double s) {
  ShapeCtx x{t, c, s};
  auto r = Dispatch(x);
  // The caps' drawing errors are dropped; the others end the replay.
  if (c.Type == TURTLE_STARTMARK || c.Type == TURTLE_ENDMARK || c.Type == TURTLE_STARTROPE ||
      c.Type == TURTLE_ENDROPE || c.Type == TURTLE_MODEL_REF || c.Type == TURTLE_STAMP ||
      c.Type == TURTLE_TEARDROP) {
    return {};
  }
  return r;
}

}  // namespace gq::types
