// The recorders whose payload is more than their arguments: clamps, shades, point-list shapes,
// speckled cubes and quads, and the settings and readers that record nothing.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "core/types/turtle/turtle.h"
#include "core/types/world/speckle.h"

namespace gq::types {

namespace {

// A function-local static is built on first use, so the lock exists even when a static initializer
// of another file installs a builder. Builder() hands out a bare reference, and its callers hold
// this lock for as long as they touch it.
std::mutex& BuilderLock() {
  static std::mutex m;
  return m;
}

ShapeTextureBuilder& Builder() {
  static ShapeTextureBuilder b;
  return b;
}

// The process-wide random source of the recorders.
int64_t RandomSeedID() {
  // The engine changes its state on each draw and has no locking of its own, so draws from several
  // threads go one at a time. The range includes both ends, so 0 is a valid seed.
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(m);
  return std::uniform_int_distribution<int64_t>(0, 65535)(rng);
}

// The shade byte: magnitude up to 15, bit 0x80 for a negative shade.
int32_t ShadeByte(int32_t cval) {
  // Clamping first keeps the magnitude within four bits, clear of the sign bit: -20 becomes -15
  // and is stored as 0x80 | 15 = 0x8F, while -3 gives 0x83. ShadeOf reads the byte back.
  const int32_t v = std::clamp(cval, -15, 15);
  return v < 0 ? (0x80 | -v) : v;
}

double WidthLimit(double f) { return std::clamp(f, 1.0, 100.0); }

// The extent of one tile, kept from 0 so that a bad builder answer cannot divide by it.
float TexQuotient(float size, double extent) {
  // The zero test runs after narrowing, so an extent too small for a float counts as 0 too. A
  // shape 3 wide on a tile 2 wide gives 1.5 tiles.
  const float e = static_cast<float>(extent);
  return e == 0 ? 0.0f : size / e;
}

}  // namespace

// An installed builder replaces the speckle pattern entirely, and its failure is returned as it
// is, with no second try here. The seed comes from settings, so a caller that drew one must store
// it there first.
Result<ShapeTexture> BuildShapeTexture(const VideoPalette& palette, double w, double h,
                                       const TurtleSpeckleSettings& settings) {
  ShapeTextureBuilder b;
  {
    // The builder is copied under the lock and called after its release. A slow builder therefore
    // blocks nobody, and one that installs another builder does not deadlock.
    std::lock_guard lock(BuilderLock());
    b = Builder();
  }
  if (b) return b(palette, w, h, settings);
  SpeckleSettings s;
  s.SpeckleStyle = settings.SpeckleStyle;
  s.SpeckleSize = settings.SpeckleSize;
  s.SpeckleColors = settings.SpeckleColors;
  s.SpeckleGridW = settings.SpeckleGridW;
  s.SpeckleGridH = settings.SpeckleGridH;
  s.SpeckleSeedID = settings.SpeckleSeedID;
  s.SpeckleTUWidth = w;
  s.SpeckleTUHeight = h;
  SpeckleTexture built = BuildSpeckleTexture(palette, w, h, s);
  if (!built.Picture) return Fail("speckle settings make no picture");
  return ShapeTexture{built.Picture, built.Width, built.Height};
}

// An empty builder brings back the speckle pattern path of BuildShapeTexture. A build already
// running keeps the copy it took.
void SetShapeTextureBuilder(ShapeTextureBuilder builder) {
  std::lock_guard lock(BuilderLock());
  Builder() = std::move(builder);
}

// The answer of a host that does not override the lookup. GetParent passes this error on to its
// caller.
Result<std::shared_ptr<Turtle>> TurtleWorldHost::LookupTurtle(const std::string&) {
  return Fail("no such turtle");
}

// The clamp works on 64 bits, before the narrowing: 2^32 + 1 gives 4, where narrowing first would
// have turned it into 1.
void Turtle::SetSphereIters(int64_t i) {
  AddCommand(TURTLE_SPHERE_ITERS, 0, static_cast<int32_t>(std::clamp<int64_t>(i, 0, 4)));
}

void Turtle::SetPenWidth(float f) {
  AddCommand(TURTLE_PEN_WIDTH, static_cast<float>(WidthLimit(f)), 0);
}

void Turtle::SetPenWidths(double f1, double f2) {
  AddCommandV(TURTLE_PEN_END_WIDTH, {WidthLimit(f1), WidthLimit(f2), 0});
}

void Turtle::SetPenShade(int32_t cval) { AddCommand(TURTLE_PENSHADE, 0, ShadeByte(cval)); }

void Turtle::SetFillShade(int32_t cval) { AddCommand(TURTLE_FILLSHADE, 0, ShadeByte(cval)); }

// The range 0 to 10 is narrower than the one ShadeByte allows and has no negative shades, so the
// sign bit is never set on this path.
void Turtle::SetShade(int32_t cval) {
  const int32_t v = std::clamp(cval, 0, 10);
  SetFillShade(v);
  {
    // The fill command has already taken the pending context. Clearing it here leaves the pen
    // command without one, so a single call is not attributed to its source twice.
    std::lock_guard lock(tm);
    pendingCtx.reset();
  }
  SetPenShade(v);
}

// The recorded size is sizeh, with the width kept as a ratio: 4 by 2 gives {2, sides, 2}. A sizeh
// of 0 means a regular shape with ratio 1, and replacing it before the division also avoids
// dividing by 0. A size of 0 records nothing.
void Turtle::PolyOval(float size, float sizeh, float sides, bool solid) {
  if (size == 0) return;
  if (sizeh == 0) sizeh = size;
  const float stretch = size / sizeh;
  AddCommandV(solid ? TURTLE_POLY : TURTLE_LINEPOLY, {sizeh, sides, stretch});
}

// Only the outline carries segments; the solid form leaves that slot at 0.
void Turtle::Arc(float r, float angle, float fullAngle, float dir, bool solid, int64_t segments) {
  if (solid) {
    AddCommandP(TURTLE_ARC, {{r, angle, dir}, {fullAngle, 0, 0}});
  } else {
    AddCommandP(TURTLE_LINEARC, {{r, angle, dir}, {fullAngle, 0, static_cast<double>(segments)}});
  }
}

void Turtle::Pyramid(float width, float height, float depth, float anglew, float angled,
                     bool solid) {
  AddCommandP(solid ? TURTLE_PYRAMID : TURTLE_LINEPYRAMID,
              {{width, height, depth}, {anglew, angled, 0}});
}

void Turtle::SkewTrapezoid(double x, double y, double ratio, double angle, bool solid) {
  AddCommandP(solid ? TURTLE_SKEWTRAPEZOID : TURTLE_LINESKEWTRAPEZOID,
              {{x, y, 0}, {ratio, angle, 0}});
}

// With solid false nothing is recorded and the caller gets no sign of it. The two skewed voxeloid
// recorders below keep the same rule.
void Turtle::Trapevoxeloid(double x, double y, double z, double ratiow, double ratiod, bool solid) {
  if (solid) AddCommandP(TURTLE_TRAPEVOXELOID, {{x, y, z}, {ratiow, ratiod, 0}});
}

void Turtle::SkewVoxeloid(double x, double y, double z, double ratiow, double ratiod, bool solid) {
  if (solid) AddCommandP(TURTLE_SKEWVOXELOID, {{x, y, z}, {ratiow, ratiod, 0}});
}

void Turtle::SkewTrapeVoxeloid(double x, double y, double z, double ratiow, double ratiod,
                               double anglew, double angled, bool solid) {
  if (solid)
    AddCommandP(TURTLE_SKEWTRAPEVOXELOID, {{x, y, z}, {ratiow, ratiod, 0}, {anglew, angled, 0}});
}

// The point order differs from the argument order: sides goes before length. The single stretch
// fills both slots that DuoTube sets separately.
void Turtle::Cylinder(double radius, double length, double sides, double stretch) {
  AddCommandP(TURTLE_CYLINDER, {{radius, sides, length}, {stretch, stretch, 0}});
}

void Turtle::Tube(double radius, double length, double sides, double stretch) {
  AddCommandP(TURTLE_TUBE, {{radius, sides, length}, {stretch, stretch, 0}});
}

// The cap is expressed by the command type, not by a flag in the points, so a capped DuoTube with
// equal stretches records the same as Cylinder.
void Turtle::DuoTube(double radius, double length, double sides, double stretch1, double stretch2,
                     bool capped) {
  AddCommandP(capped ? TURTLE_CYLINDER : TURTLE_TUBE,
              {{radius, sides, length}, {stretch1, stretch2, 0}});
}

// The stretch is written twice, at the end of the second point and the start of the third, where
// DuoCone puts its two separate values. Keep both layouts in step, since they share one command
// type.
void Turtle::Cone(double radius, double radius2, double length, double sides, double actualSides,
                  double stretch) {
  AddCommandP(TURTLE_CONE,
              {{radius, radius2, length}, {sides, actualSides, stretch}, {stretch, 0, 0}});
}

void Turtle::Funnel(double radius, double radius2, double length, double sides, double actualSides,
                    double stretch) {
  AddCommandP(TURTLE_FUNNEL,
              {{radius, radius2, length}, {sides, actualSides, stretch}, {stretch, 0, 0}});
}

void Turtle::DuoCone(double radius, double radius2, double length, double sides, double actualSides,
                     double stretch1, double stretch2) {
  AddCommandP(TURTLE_CONE,
              {{radius, radius2, length}, {sides, actualSides, stretch1}, {stretch2, 0, 0}});
}

void Turtle::DuoFunnel(double radius, double radius2, double length, double sides,
                       double actualSides, double stretch1, double stretch2) {
  AddCommandP(TURTLE_FUNNEL,
              {{radius, radius2, length}, {sides, actualSides, stretch1}, {stretch2, 0, 0}});
}

void Turtle::Slice(double radius, double length, double sides, double angle, double stretch) {
  AddCommandP(TURTLE_SLICE, {{radius, sides, length}, {angle, stretch, 0}});
}

void Turtle::PipeSlice(double radius, double length, double sides, double angle, double stretch) {
  AddCommandP(TURTLE_PIPESLICE, {{radius, sides, length}, {angle, stretch, 0}});
}

void Turtle::Torus(double radius, double radius2, double rings, double sides, double sidesCutoff,
                   double rStart, double rEnd, bool pipe, double zStretch) {
  // A cut-off of 0 means no cut-off, so it becomes the full number of sides: with 24 sides the
  // command holds 24. In the points, sides comes before rings.
  if (sidesCutoff == 0) sidesCutoff = sides;
  AddCommandP(pipe ? TURTLE_TORUSPIPE : TURTLE_TORUS,
              {{radius, radius2, sides}, {rings, sidesCutoff, rStart}, {rEnd, zStretch, 0}});
}

void Turtle::Hemisphere(double radius, double sectors, double stacks, double stretch, bool capped) {
  // The axis is read while recording, so a later change of SpheroidAxis leaves commands already in
  // the track as they are.
  const auto axis = static_cast<double>(SpheroidAxis);
  AddCommandP(TURTLE_HEMISPHERE, {{radius, sectors, stacks}, {stretch, axis, capped ? 1.0 : 0.0}});
}

void Turtle::StackSphere(double radius, double sectors, double stacks, double stretch,
                         double stretchAxis, double actualSectors, bool capped) {
  AddCommandP(TURTLE_STACKSPHERE, {{radius, sectors, stacks},
                                   {stretch, stretchAxis, actualSectors},
                                   {0, 0, capped ? 1.0 : 0.0}});
}

void Turtle::StackSphereSectors(double radius, double sectors, double stacks, double stretch,
                                double stretchAxis, double minSector, double maxSector,
                                bool capped) {
  // The -1 sits where StackSphere puts actualSectors, and the sector range fills the two slots
  // StackSphere leaves at 0. Both forms share one command type, so the slots must keep these
  // places.
  AddCommandP(TURTLE_STACKSPHERE, {{radius, sectors, stacks},
                                   {stretch, stretchAxis, -1},
                                   {minSector, maxSector, capped ? 1.0 : 0.0}});
}

void Turtle::AmigaBall(double radius, double sectors, double stacks, double stretch,
                       double stretchAxis) {
  AddCommandP(TURTLE_AMIGABALL, {{radius, sectors, stacks}, {stretch, stretchAxis, 0}});
}

void Turtle::Ring(double radiusInner, double radiusOuter, double segments, double startAngle,
                  double endAngle, double stretch) {
  // The end angle comes first and the start angle last: start 4, end 5 and stretch 6 are stored as
  // {5, 6, 4}.
  AddCommandP(TURTLE_RING, {{radiusInner, radiusOuter, segments}, {endAngle, stretch, startAngle}});
}

void Turtle::Roller(double radiusInner, double radiusOuter, double segments, double angle,
                    double stretch, double length) {
  AddCommandP(TURTLE_ROLLER, {{radiusInner, radiusOuter, segments}, {angle, stretch, length}});
}

void Turtle::CropSphere(double radius, double sectors, double stacks, double min, double max,
                        double stretch, double actualSectors, bool capped) {
  const auto axis = static_cast<double>(SpheroidAxis);
  // The stretch travels in FValue beside the points, so the command is put together by hand.
  // Holding tm from Stamp to Append keeps a half-filled command out of the track.
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_CROPSPHERE);
  c->MutPValue() = {
      {radius, sectors, stacks}, {min, max, axis}, {actualSectors, capped ? 1.0 : 0.0, 0}};
  c->FValue = static_cast<float>(stretch);
  Append(std::move(c));
}

void Turtle::CropSphereSectors(double radius, double sectors, double stacks, double min, double max,
                               double stretch, double minSect, double maxSect, bool capped) {
  const auto axis = static_cast<double>(SpheroidAxis);
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_CROPSPHERE);
  // The same layout as CropSphere, with -1 in place of actualSectors and a fourth point for the
  // sector range.
  c->MutPValue() = {{radius, sectors, stacks},
                    {min, max, axis},
                    {-1, capped ? 1.0 : 0.0, 0},
                    {minSect, maxSect, 0}};
  c->FValue = static_cast<float>(stretch);
  Append(std::move(c));
}

// Returns null when speckles are off. The style branch reads the turtle's own SpeckleStyle, while
// the copied values come from LastTurtleSpeckleSettings. In the random style each call draws a new
// seed, so a recorder calls this once per shape and reuses the result.
std::shared_ptr<SpeckleSettings> Turtle::GetSpeckleSettings(double w, double h,
                                                            std::vector<double> dims) const {
  if (!SpeckleEnabled) return nullptr;
  const TurtleSpeckleSettings& last = LastTurtleSpeckleSettings;
  auto s = std::make_shared<SpeckleSettings>();
  s->SpeckleStyle = last.SpeckleStyle;
  s->SpeckleColors = last.SpeckleColors;
  s->SpeckleSize = last.SpeckleSize;
  s->SpeckleTUWidth = w;
  s->SpeckleTUHeight = h;
  s->SpeckleDims = std::move(dims);
  if (SpeckleStyle == TSSRandom) {
    s->SpeckleSeedID = RandomSeedID();
  } else if (SpeckleStyle == TSSGrid) {
    s->SpeckleGridW = last.SpeckleGridW;
    s->SpeckleGridH = last.SpeckleGridH;
  }
  return s;
}

void Turtle::Cube(const VideoPalette& palette, float x, float y, float z, bool solid, bool cx,
                  bool cy, bool cz) {
  if (!solid) {
    // The outline takes the early way out: no centring flags, no speckle data and no texture.
    AddCommandV(TURTLE_LINECUBE, {x, y, z});
    return;
  }
  // The tile is asked for as a square of the longest edge, so one picture serves all faces. A 2,
  // 3, 4 cube asks for 4 by 4.
  const float m = std::max({x, y, z});
  auto ss = GetSpeckleSettings(m, m, {x, y, z});
  TurtleSpeckleSettings copy = LastTurtleSpeckleSettings;
  // The texture must show the pattern described by SpeckleInfo, so the seed just drawn replaces
  // the one in the copied settings.
  if (ss) copy.SpeckleSeedID = ss->SpeckleSeedID;
  std::shared_ptr<TextureInfo> tex;
  if (SpeckleEnabled) {
    // A failed build leaves tex null, and the cube is still recorded, with its speckle settings
    // but no texture.
    if (auto built = BuildShapeTexture(palette, m, m, copy)) {
      tex = std::make_shared<TextureInfo>();
      tex->TextureData = built->Image;
      // Texture coordinates are tile counts per face, and each face uses its own two edges. With 8
      // by 8 tiles a 2, 3, 4 cube gets 3/8 and 2/8 on the front.
      tex->TexCoords[TCIFront] = {TexQuotient(y, built->TileWidth),
                                  TexQuotient(x, built->TileHeight)};
      tex->TexCoords[TCILeft] = {TexQuotient(z, built->TileWidth),
                                 TexQuotient(y, built->TileHeight)};
      tex->TexCoords[TCITop] = {TexQuotient(x, built->TileWidth),
                                TexQuotient(z, built->TileHeight)};
    }
  }
  // Completed before the append, so that no render pass sees the command half made.
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_CUBE);
  c->MutVValue() = Vec3{x, y, z};
  c->MutEx().SpeckleInfo = std::move(ss);
  c->MutEx().TexInfo = std::move(tex);
  // One bit per centred axis: x and z without y give 1 | 4 = 5.
  c->IValue = (cx ? 1 : 0) | (cy ? 2 : 0) | (cz ? 4 : 0);
  Append(std::move(c));
}

void Turtle::Quad(const VideoPalette& palette, float x, float y, bool solid, bool cx, bool cy) {
  const int32_t i = (cx ? 1 : 0) | (cy ? 2 : 0);
  if (!solid) {
    // Unlike the cube outline, the quad outline keeps its centring flags, which is why it does not
    // go through AddCommandV.
    std::lock_guard lock(tm);
    auto c = Stamp(TURTLE_LINEQUAD);
    c->MutVValue() = Vec3{x, y, 0};
    c->IValue = i;
    Append(std::move(c));
    return;
  }
  // A side may be negative. The picture size and tile counts need magnitudes, while the recorded
  // vector further down keeps the sign.
  const float w = std::fabs(x);
  const float h = std::fabs(y);
  auto ss = GetSpeckleSettings(w, h, {w, h});
  TurtleSpeckleSettings copy = LastTurtleSpeckleSettings;
  if (ss) copy.SpeckleSeedID = ss->SpeckleSeedID;
  std::shared_ptr<TextureInfo> tex;
  if (SpeckleEnabled) {
    if (auto built = BuildShapeTexture(palette, w, h, copy)) {
      tex = std::make_shared<TextureInfo>();
      tex->TextureData = built->Image;
      tex->TexCoords[TCIFront] = {TexQuotient(w, built->TileWidth),
                                  TexQuotient(h, built->TileHeight)};
    }
  }
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_QUAD);
  c->MutVValue() = Vec3{x, y, 0};
  c->MutEx().SpeckleInfo = std::move(ss);
  c->MutEx().TexInfo = std::move(tex);
  c->IValue = i;
  Append(std::move(c));
}

void Turtle::CQuad(const VideoPalette&, const Vec3& center, double w, double h, const Vec3& xaxis,
                   const Vec3& yaxis) {
  // Half-edge vectors along the two given axes. The axes are not normalised, so an axis of length
  // 2 doubles that side.
  Vec3 hx{}, hy{};
  for (int k = 0; k < 3; ++k) {
    hx[k] = w / 2 * xaxis[k];
    hy[k] = h / 2 * yaxis[k];
  }
  auto at = [&](double sy, double sx) {
    return Vec3{center[0] + sy * hy[0] + sx * hx[0], center[1] + sy * hy[1] + sx * hx[1],
                center[2] + sy * hy[2] + sx * hx[2]};
  };
  // The corners run in a zigzag, both on the -x side first, then both on the +x side. Centre {10,
  // 0, 0}, 4 by 2 on the unit axes, gives {8, 1}, {8, -1}, {12, 1}, {12, -1}.
  AddCommandP(TURTLE_CUSTOM_QUAD, {at(1, -1), at(-1, -1), at(1, 1), at(-1, 1)});
}

void Turtle::SetFluid(bool on) {
  std::lock_guard lock(tm);
  GradualDraw = on;
  Rendered = false;
}

void Turtle::SetNoDraw(bool on) {
  std::lock_guard lock(tm);
  NoDraw = on;
}

// The inverse of ShadeByte for a packed colour word: the shade byte is bits 16 to 23, so bit 23 is
// its 0x80 sign. A byte of 0x83 gives -3.
int32_t Turtle::ShadeOf(uint32_t word) {
  const auto b = static_cast<int32_t>((word >> 16) & 0xFF);
  return (word & (1u << 23)) ? -(b & 0x7F) : b;
}

Result<std::shared_ptr<Turtle>> Turtle::GetParent() {
  // The caller holds the turtle itself, so the answer for itself does not own it.
  if (Parent.empty() || Parent == Name)
    return std::shared_ptr<Turtle>(std::shared_ptr<Turtle>{}, this);
  // A world that is gone gives the same error as an unknown name, so callers have one case to
  // handle.
  auto world = buffer.lock();
  if (!world) return Fail("no such turtle");
  return world->LookupTurtle(Parent);
}

// The returned pointer is the handle by which AdjustCommandF, AdjustCommandP and WithdrawCommand
// find this very command again.
TurtleCommandPtr Turtle::RecordCommand(TurtleCommandType ct, float f, int32_t i) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->FValue = f;
  // For a mark the argument i is ignored and the turtle's current MarkFlipFlop is stored.
  c->IValue = ct == TURTLE_MARK ? MarkFlipFlop : i;
  Append(c);
  return c;
}

bool Turtle::AdjustCommandF(const TurtleCommandPtr& c, float f) {
  std::lock_guard lock(tm);
  // Only the newest command may change, compared by pointer and not by content. Once something
  // else is appended the call returns false and touches nothing.
  if (Track.empty() || Track.back() != c) return false;
  c->FValue = f;
  Rendered = false;
  return true;
}

bool Turtle::AdjustCommandP(const TurtleCommandPtr& c, std::vector<Vec3> v) {
  std::lock_guard lock(tm);
  if (Track.empty() || Track.back() != c) return false;
  // The whole point list is replaced, not merged, under the same last-command rule.
  c->MutPValue() = std::move(v);
  Rendered = false;
  return true;
}

bool Turtle::WithdrawCommand(const TurtleCommandPtr& c) {
  std::lock_guard lock(tm);
  // The search starts at the end, where a recently recorded command is found soonest.
  const auto it = std::find(Track.rbegin(), Track.rend(), c);
  if (it == Track.rend()) return false;
  // A reverse iterator's base() points one element past the one it refers to, so stepping on once
  // before taking base() yields the forward iterator of the match itself.
  Track.erase(std::next(it).base());
  Rendered = false;
  // The removed command may lie anywhere in the track, so a new pass over the tail is not enough:
  // a full render and a sync are requested as well.
  FullRender = true;
  ForceSync = true;
  return true;
}

}  // namespace gq::types
