// Flat shapes and boxes: corner lists built from the working pose, one vector each (two for the
// rhombus), and the speckle pattern taken from a plot grid.

#include <cmath>

#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/turtle_shape_support.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace shape_support {

// Coordinates stay in double until this last step, so rounding to float happens once per number.
// For n points the result holds 3n values, and n = 0 gives an empty list.
std::vector<float> Floats(const Vec3* pts, size_t n) {
  std::vector<float> out;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    for (double d : pts[i]) out.push_back(static_cast<float>(d));
  }
  return out;
}

// Turns a copy of p about the turtle's position and returns the difference, not the turned point.
// Callers can then add one displacement to several corners and move them together without changing
// the shape they form.
Vec3 SkewDisplacement(const Turtle& t, const Vec3& p, const Vec3& axis, double angle) {
  std::vector<Vec3> pts{p};
  RotateAboutOrigin(angle, pts, t.Position, axis);
  return Sub(pts[0], p);
}

}  // namespace shape_support

using namespace shape_support;

namespace {

// A vector of corner points in colour c; none for an empty palette.
VectorPtr ShapeVector(const Turtle& t, VectorType k, bool twoSided, uint32_t c, const Vec3* pts,
                      size_t n) {
  // A null result is not an error for the drawing functions, which still return success. Code that
  // sets something on the vector must test for null first, as the callers below do.
  if (t.Palette.Size() <= 0) return nullptr;
  return NewVector(t.VectorSource, k, twoSided, t.ColorOf(c), Floats(pts, n));
}

// Pen colour first and fill colour second when the pen is multi-coloured.
void MultiColour(const Turtle& t, Vector& v) {
  // Replaces the colour ShapeVector has already set, so it has to run after the vector is made and
  // before it is moved into AddV.
  if (!t.MultiColor) return;
  v.SetColor(t.ColorOf(t.PenColor));
  v.SetColorAlt(t.ColorOf(t.FillColor));
}

}  // namespace

// Corners 0 to 3 go round the base as (0, 0), (0, z), (x, z), (x, 0) in width and depth, and
// corner i + 4 lies above corner i. Box vectors and the skew code below rely on this order. The
// signs of size are kept, so a negative width extends to the other side.
std::array<Vec3, 8> Turtle::GetCubePoints(const Vec3& size, double ratiow, double ratiod, bool cx,
                                          bool cy, bool cz) const {
  const double x = size[0], y = size[1], z = size[2];
  // Each centring flag moves the starting corner back by half of that size. With size {10, 20, 30}
  // and cx and cz set, the base starts at (-5, 0, -15).
  const Vec3 b =
      GetRelativePointCustom(Position, {cx ? -x / 2 : 0, cy ? -y / 2 : 0, cz ? -z / 2 : 0});
  // The inset on each side of the top. Width 4 with ratiow 0.5 gives tx = 1, so the top runs from
  // 1 to 3. Ratio 1 gives no inset, ratio 0 closes the top to its middle, and a ratio above 1
  // makes tx negative and the top wider than the base.
  const double tx = (x - ratiow * x) / 2, tz = (z - ratiod * z) / 2;
  std::array<Vec3, 8> p;
  p[0] = b;
  p[1] = GetRelativePointCustom(b, {0, 0, z});
  p[2] = GetRelativePointCustom(p[1], {x, 0, 0});
  p[3] = GetRelativePointCustom(b, {x, 0, 0});
  // Each top corner starts from the base corner under it, and the signs of tx and tz point inwards
  // from that corner.
  p[4] = GetRelativePointCustom(p[0], {tx, y, tz});
  p[5] = GetRelativePointCustom(p[1], {tx, y, -tz});
  p[6] = GetRelativePointCustom(p[2], {-tx, y, -tz});
  p[7] = GetRelativePointCustom(p[3], {-tx, y, tz});
  return p;
}

std::array<Vec3, 8> Turtle::GetCubePointsTrapeSkewed(const Vec3& size, double ratiow, double ratiod,
                                                     double anglew, double angled) const {
  auto p = GetCubePoints(size, ratiow, ratiod, false, false, false);
  const Vec3 top = AddScaled(Position, ViewDir, size[1]);
  // Both displacements are measured from the same unskewed point at the height of the top and then
  // summed, so neither angle acts on the result of the other. With height 4 and anglew 90 the
  // point 4 ahead swings to 4 on the left, a shift of (-4, -4) in width and height.
  const Vec3 s = Add(SkewDisplacement(*this, top, UpDir, anglew),
                     SkewDisplacement(*this, top, RightDir, angled));
  // One shift for all four top corners keeps the top parallel to the base and its size unchanged;
  // the base stays where it is.
  for (size_t i = 4; i < 8; ++i) p[i] = Add(p[i], s);
  return p;
}

std::array<Vec3, 8> Turtle::GetCubePointsSkewed(const Vec3& size, double anglew,
                                                double angled) const {
  return GetCubePointsTrapeSkewed(size, 1, 1, anglew, angled);
}

// Unlike the boxes, the base is centred on the turtle in both width and depth. The apex is the
// fifth point, after the four base corners.
std::array<Vec3, 5> Turtle::GetPyramidPoints(double w, double h, double d, double anglew,
                                             double angled) const {
  std::array<Vec3, 5> p;
  p[0] = GetRelativePointCustom(Position, {-w / 2, 0, -d / 2});
  p[1] = GetRelativePointCustom(Position, {-w / 2, 0, d / 2});
  p[2] = GetRelativePointCustom(Position, {w / 2, 0, d / 2});
  p[3] = GetRelativePointCustom(Position, {w / 2, 0, -d / 2});
  const Vec3 apex = GetRelativePointCustom(Position, {0, h, 0});
  p[4] = apex;
  // Both skews are taken from the upright apex, not from p[4], so the second angle does not turn a
  // point the first has already moved.
  if (anglew != 0) p[4] = Add(p[4], SkewDisplacement(*this, apex, UpDir, anglew));
  if (angled != 0) p[4] = Add(p[4], SkewDisplacement(*this, apex, RightDir, angled));
  return p;
}

// Only the first three points are used. A shorter list draws nothing and still counts as success.
Status Turtle::DrawFrag(const std::vector<Vec3>& points, VectorType vt, uint32_t c) {
  if (points.size() < 3) return {};
  AddV(ShapeVector(*this, vt, TwoSided, c, points.data(), 3));
  return {};
}

// The fourth entry is not a corner: its first component carries the signed depth. The other three
// are the front face, and their winding decides which way the solid is extruded.
Status Turtle::DrawFatFrag(const std::vector<Vec3>& points, VectorType vt, uint32_t c) {
  if (points.size() < 4) return {};
  const Vec3 &a = points[0], &b = points[1], &cc = points[2];
  const double d = points[3][0];
  const Vec3 n = Cross(Sub(b, a), Sub(cc, b));
  // The cross product of two edges is zero when the corners coincide or lie on one line, and
  // dividing by that length would give unusable offsets. The negated comparison below also refuses
  // a NaN length.
  const double len = Len(n);
  // Corners on one line have no side to extrude towards.
  if (!(len > 0) || !std::isfinite(len)) return {};
  // Scaled to the size of the depth without its sign. Corners (0,0,0), (10,0,0), (0,10,0) give a
  // normal of (0,0,100) with length 100, so depth 2 moves the back face by (0,0,2). Depth -2 gives
  // the same corners and differs only in Invert.
  const Vec3 off = Scale(n, std::fabs(d) / len);
  const std::array<Vec3, 6> p{a, b, cc, Add(a, off), Add(b, off), Add(cc, off)};
  auto v = ShapeVector(*this, vt, TwoSided, c, p.data(), p.size());
  if (!v) return {};
  v->Invert = d < 0;
  AddV(std::move(v));
  return {};
}

// The right angle is at the turtle, with a1 to the right and a2 ahead. For a negative a1 the last
// two corners change places, which keeps the winding the same as for a positive one; the sign of
// a2 is not compensated.
Status Turtle::DrawTriangle(double a1, double a2, VectorType vt, uint32_t c) {
  const Vec3 side = GetRelativePoint({a1, 0, 0}), ahead = GetRelativePoint({0, a2, 0});
  const std::array<Vec3, 3> p = a1 >= 0 ? std::array<Vec3, 3>{Position, side, ahead}
                                        : std::array<Vec3, 3>{Position, ahead, side};
  auto v = ShapeVector(*this, vt, TwoSided, c, p.data(), 3);
  if (!v) return {};
  // The second colour is the pen for a solid triangle and the fill for other kinds, while c stays
  // the first colour.
  if (MultiColor) v->SetColorAlt(ColorOf(vt == VT_TRIANGLE ? PenColor : FillColor));
  AddV(std::move(v));
  return {};
}

// Reads a as half width, height and skew in degrees. The skew moves only the apex, so the base
// stays centred on the turtle.
Status Turtle::DrawIso(const Vec3& a, VectorType vt, uint32_t c) {
  Vec3 apex = GetRelativePoint({0, a[1], 0});
  if (a[2] != 0) apex = Add(apex, SkewDisplacement(*this, apex, UpDir, a[2]));
  const std::array<Vec3, 3> p{GetRelativePoint({a[0], 0, 0}), apex,
                              GetRelativePoint({-a[0], 0, 0})};
  AddV(ShapeVector(*this, vt, vt == VT_TRIANGLE && TwoSided, c, p.data(), 3));
  return {};
}

Status Turtle::DrawRhombus(const Vec3& a, VectorType vt, uint32_t c) {
  const bool two = vt == VT_TRIANGLE && TwoSided;
  // Reads the current pose each time it is called, so the same lambda gives the other half once
  // the turtle has turned.
  auto half = [&] {
    const std::array<Vec3, 3> p{GetRelativePoint({a[0], 0, 0}), GetRelativePoint({0, a[1], 0}),
                                GetRelativePoint({-a[0], 0, 0})};
    return ShapeVector(*this, vt, two, c, p.data(), 3);
  };
  auto first = half();
  // Copies just the orientation part of the turtle. Assigning it back restores the exact values,
  // where a second half turn could leave rounding residue in the direction vectors.
  const TurtleOrientationState saved = *this;
  RotateLR(180);
  auto second = half();
  static_cast<TurtleOrientationState&>(*this) = saved;
  AddV(std::move(first));
  AddV(std::move(second));
  return {};
}

// The depth travels in the fourth entry, as DrawFatFrag expects. The triangle is centred on the
// turtle, so a[0] is half the width.
Status Turtle::DrawTent(const Vec3& a, VectorType vt, uint32_t c) {
  return DrawFatFrag({GetRelativePoint({-a[0], 0, 0}),
                      GetRelativePoint({0, a[1], 0}),
                      GetRelativePoint({a[0], 0, 0}),
                      {a[2], 0, 0}},
                     vt, c);
}

// Here the turtle stands on a corner of the triangle, so a[0] is the full width, unlike in
// DrawTent.
Status Turtle::DrawPrism(const Vec3& a, VectorType vt, uint32_t c) {
  return DrawFatFrag(
      {Position, GetRelativePoint({0, a[1], 0}), GetRelativePoint({a[0], 0, 0}), {a[2], 0, 0}}, vt,
      c);
}

namespace {

// Corners come as near left, far left, near right, far right. Bit 1 of cc centres the width and
// bit 2 the height: with x = 10, y = 4 and cc = 3 the first corner is at (-5, -2).
std::array<Vec3, 4> QuadCorners(const Turtle& t, double x, double y, uint32_t cc) {
  const double ox = (cc & 1) ? -x / 2 : 0, oy = (cc & 2) ? -y / 2 : 0;
  std::array<Vec3, 4> p{t.GetRelativePoint({ox, oy, 0}), t.GetRelativePoint({ox, oy + y, 0}),
                        t.GetRelativePoint({ox + x, oy, 0}),
                        t.GetRelativePoint({ox + x, oy + y, 0})};
  // For a negative width the two sides change places, so x = -10 without centring lists the
  // corners at -10 before those at 0.
  if (x < 0) std::swap(p[0], p[2]), std::swap(p[1], p[3]);
  return p;
}

}  // namespace

Status Turtle::DrawQuad(double x, double y, VectorType k, uint32_t c, uint32_t cc) {
  const auto p = QuadCorners(*this, x, y, cc);
  AddV(ShapeVector(*this, k, TwoSided, c, p.data(), 4));
  return {};
}

Status Turtle::DrawQuadTex(double x, double y, VectorType k, uint32_t c,
                           std::shared_ptr<TextureInfo> tex, std::shared_ptr<SpeckleSettings> spec,
                           uint32_t cc) {
  auto p = QuadCorners(*this, x, y, cc);
  // DrawQuad leaves a negative height as it is; here the near and far corners are exchanged too,
  // so the list starts at the lower end.
  if (y < 0) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
  auto v = ShapeVector(*this, k, TwoSided, c, p.data(), 4);
  if (!v) return {};
  // Must come before tex is moved into the vector on the next step, since tex is empty afterwards.
  if (tex && tex->Publish && !tex->WGLTex.empty()) v->SetTexString("tex:" + tex->WGLTex);
  v->SetInfo(std::move(tex));
  v->SetSpeckle(std::move(spec));
  MultiColour(*this, *v);
  AddV(std::move(v));
  return {};
}

// The points are used as given, without the turtle's position or directions. The second colour is
// set whether or not MultiColor is on.
Status Turtle::DrawQuadCustom(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                              VectorType k, uint32_t c1, uint32_t c2) {
  const std::array<Vec3, 4> p{p1, p2, p3, p4};
  auto v = ShapeVector(*this, k, TwoSided, c1, p.data(), 4);
  if (!v) return {};
  v->SetColorAlt(ColorOf(c2));
  AddV(std::move(v));
  return {};
}

Status Turtle::DrawTrapezoid(double x, double y, double ratio, VectorType k, uint32_t c) {
  // The far edge is drawn in by this much at each end. Width 4 with ratio 0 gives xd = 2, so both
  // far corners meet at 2 and the shape is a triangle.
  const double xd = (x - ratio * x) / 2;
  const std::array<Vec3, 4> p{Position, GetRelativePoint({xd, y, 0}), GetRelativePoint({x, 0, 0}),
                              GetRelativePoint({x - xd, y, 0})};
  AddV(ShapeVector(*this, k, TwoSided, c, p.data(), 4));
  return {};
}

Status Turtle::DrawSkewTrapezoid(double x, double y, double ratio, double angle, VectorType k,
                                 uint32_t c) {
  const double xd = (x - ratio * x) / 2;
  // Measured once at the point straight ahead of the turtle and added to both far corners, so the
  // far edge stays parallel to the near one.
  const Vec3 w = SkewDisplacement(*this, GetRelativePoint({0, y, 0}), UpDir, angle);
  const std::array<Vec3, 4> p{Position, Add(GetRelativePoint({xd, y, 0}), w),
                              GetRelativePoint({x, 0, 0}),
                              Add(GetRelativePoint({x - xd, y, 0}), w)};
  AddV(ShapeVector(*this, k, TwoSided, c, p.data(), 4));
  return {};
}

Status Turtle::DrawSkewQuad(double x, double y, double angle, VectorType k, uint32_t c) {
  return DrawSkewTrapezoid(x, y, 1, angle, k, c);
}

namespace {

// Common last step of the boxes and the pyramid. Everything is set before AddV because the vector
// is moved away there.
Status BoxVector(Turtle& t, const Vec3* p, size_t n, VectorType k, uint32_t c, bool twoSided,
                 bool invert, std::shared_ptr<TextureInfo> tex = nullptr,
                 std::shared_ptr<SpeckleSettings> spec = nullptr) {
  auto v = ShapeVector(t, k, twoSided, c, p, n);
  if (!v) return {};
  v->Invert = invert;
  v->SetInfo(std::move(tex));
  v->SetSpeckle(std::move(spec));
  MultiColour(t, *v);
  t.AddV(std::move(v));
  return {};
}

}  // namespace

Status Turtle::DrawPyramid(double w, double h, double d, double anglew, double angled, VectorType k,
                           uint32_t c) {
  const auto p = GetPyramidPoints(w, h, d, anglew, angled);
  return BoxVector(*this, p.data(), p.size(), k, c, TwoSided, false);
}

Status Turtle::DrawCube(double x, double y, double z, VectorType k, uint32_t c,
                        std::shared_ptr<TextureInfo> tex, std::shared_ptr<SpeckleSettings> spec,
                        bool cx, bool cy, bool cz) {
  // Sizes lose their signs before the corners are built, and any negative one sets Invert. Two
  // negatives do not cancel: {-2, 4, -6} has the corners of {2, 4, 6} and is inverted.
  const auto p = GetCubePoints({std::fabs(x), std::fabs(y), std::fabs(z)}, 1, 1, cx, cy, cz);
  return BoxVector(*this, p.data(), p.size(), k, c, TwoSided, x < 0 || y < 0 || z < 0,
                   std::move(tex), std::move(spec));
}

Status Turtle::DrawTrapevoxeloid(double x, double y, double z, double ratiow, double ratiod,
                                 VectorType k, uint32_t c) {
  // Sizes go in with their signs, unlike in DrawCube, and the vector is neither inverted nor
  // two-sided, whatever the turtle's TwoSided says.
  const auto p = GetCubePoints({x, y, z}, ratiow, ratiod, false, false, false);
  return BoxVector(*this, p.data(), p.size(), k, c, false, false);
}

Status Turtle::DrawSkewVoxeloid(double x, double y, double z, double anglew, double angled,
                                VectorType k, uint32_t c) {
  const auto p = GetCubePointsSkewed({x, y, z}, anglew, angled);
  return BoxVector(*this, p.data(), p.size(), k, c, false, false);
}

Status Turtle::DrawSkewTrapeVoxeloid(double x, double y, double z, double ratiow, double ratiod,
                                     double anglew, double angled, VectorType k, uint32_t c) {
  const auto p = GetCubePointsTrapeSkewed({x, y, z}, ratiow, ratiod, anglew, angled);
  return BoxVector(*this, p.data(), p.size(), k, c, false, false);
}

// ---- speckles ----

Status Turtle::SetSpeckleGridInline(const std::string& name) {
  auto grid = GetGridByName(name);
  // Leaves before any speckle field is touched, so an unknown name keeps the pattern that was
  // there.
  if (!grid) return std::unexpected(grid.error());
  // Held until the function returns, so the size, the empty value and the cells are read under one
  // lock.
  std::lock_guard cells(GridMutex());
  const auto& g = **grid;
  const int64_t w = g.Max.X, h = g.Max.Y;
  auto colours = std::make_shared<std::vector<int64_t>>();
  colours->reserve(static_cast<size_t>(w * h));
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      // Cells are stored row by row with x running fastest, so cell (x, y) ends up at y * w + x.
      // Only layer 0 of the plot is read, and a cell without a point takes the plot's empty value.
      auto it = g.Points.find(TurtleGridPos{uint8_t(x), uint8_t(y), 0});
      colours->push_back(it == g.Points.end() ? g.Empty : it->second);
    }
  }
  SpeckleGridH = h;
  SpeckleGridW = w;
  SpeckleGridName = name;
  // A new list replaces the old one instead of being written into it, so whoever still shares the
  // old list sees no change.
  SpeckleColors = std::move(colours);
  return {};
}

// The name is checked now, so a wrong one fails at the call and records nothing. The command holds
// the name alone, not the colours the plot has at this moment.
Status Turtle::SetSpeckleGrid(const std::string& name) {
  if (auto grid = GetGridByName(name); !grid) return std::unexpected(grid.error());
  AddCommandS(TURTLE_SETSPECKLEGRID, name);
  return {};
}

void Turtle::SetSpeckleEnabled(bool on) { AddCommand(TURTLE_SETSPECKLEENABLED, 0, on ? 1 : 0); }

void Turtle::SetSpeckleStyle(TurtleSpeckleStyle style) {
  AddCommand(TURTLE_SETSPECKLESTYLE, 0, static_cast<int32_t>(style));
}

// The size travels in the command's float argument; the switch and the style above use the integer
// one.
void Turtle::SetSpeckleSize(float size) { AddCommand(TURTLE_SETSPECKLESIZE, size, 0); }

void Turtle::SetSpeckleColors(std::vector<int64_t> colours) {
  AddCommandIL(TURTLE_SETSPECKLECOLORS, std::move(colours));
}

}  // namespace gq::types
