/*
 * Keeps each space's terrain as a list of height segments behind one shared mutex and turns world
 * positions into cell heights. A new segment is checked, generated without the lock, checked again
 * and appended. Queries and edits then find the first segment under a point through RelativeCell
 * and reach the stored value through indices. Changes to the segments, the resolution or the
 * hidden state clear sentFull_ under the lock and, once it is released, call BuildTerrain, which
 * sends a full copy and sets the flag again. Height edits go out as a delta instead, keyed by the
 * same segment indexes as the full copy.
 */
#include "core/types/world/terrain_store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/terrain_noise.h"
#include "log/log.h"

namespace gq::types {
namespace {

using i128 = __int128;

// Corners beyond this many quadrants are refused, so that every product of cell bounds and
// resolution stays inside 128 bits.
constexpr int64_t kMaxQuadrant = 1'000'000'000'000'000;

// A float to the integer toward zero, saturated at the 64-bit bounds; NaN gives 0.
int64_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  // The limit lies just under 2^63 (about 9.223e18), so the cast below never sees a value out of
  // range, which would be undefined behaviour.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The largest integer not above v, saturated; none for NaN.
std::optional<int64_t> FloorToInt(double v) {
  if (std::isnan(v)) return std::nullopt;
  // Floors before the cast, because a plain cast rounds toward zero: -0.5 must become -1, or a
  // point just outside a segment starting at 0 would count as inside it.
  return TruncToInt(std::floor(v));
}

bool Verbose() { return switches::Verbose.load(std::memory_order_relaxed); }

// The segment-relative cell under the floored position, when the segment holds it (both far
// edges included). A segment without cells holds nothing.
std::optional<TerrainCell> RelativeCell(const StoredTerrainSegment& s, int64_t res, double x,
                                        double y) {
  if (s.Width == 0 || s.Height == 0) return std::nullopt;
  const auto fx = FloorToInt(x), fy = FloorToInt(y);
  if (!fx || !fy) return std::nullopt;
  // World bounds are cell bounds times the resolution. With resolution 10, X1 = 20 and X2 = 30,
  // the segment spans 200 to 300, and x = 257.9 floors to 257 and gives relative cell (257 - 200)
  // / 10 = 5.
  const i128 lx = i128{s.p.X1} * res, hx = i128{s.p.X2} * res;
  const i128 ly = i128{s.p.Y1} * res, hy = i128{s.p.Y2} * res;
  if (*fx < lx || *fx > hx || *fy < ly || *fy > hy) return std::nullopt;
  return TerrainCell{static_cast<int64_t>((*fx - lx) / res),
                     static_cast<int64_t>((*fy - ly) / res)};
}

// A relative offset (possibly far outside) clamped to the segment's cells along one axis.
int64_t ClampCell(i128 v, int64_t cells) {
  // Needs at least one cell, since std::clamp requires its upper bound not to be below the lower
  // one. Callers get here only after RelativeCell has ruled out a segment without cells.
  return static_cast<int64_t>(std::clamp<i128>(v, 0, cells - 1));
}

// Result of a footprint search. Cell and Height mean something only when Found is true.
struct Highest {
  TerrainCell Cell;  // absolute
  int64_t Height = 0;
  bool Found = false;
};

// The highest cell among the relative cells that lie in the segment, ties to the earlier one.
// The walks cover only the segment's own cells: those beyond it are never read.
template <class Walk>
Highest HighestPoint(const StoredTerrainSegment& s, Walk&& walk) {
  Highest h;
  int64_t best = -9'999'999;
  walk([&](int64_t rx, int64_t ry) {
    const auto [qr, qc, r, c] = s.indices(rx, ry);
    const int64_t v = s.Data.Values[qr][qc].Values[r][c];
    // The first visited cell is taken whatever its height. After that the strict comparison keeps
    // the earlier cell on a tie, so the loop order of the walk decides which of several equal
    // peaks is reported, and with it where a snapped position lands.
    if (!h.Found || v > best) {
      h.Cell = {rx + s.p.X1, ry + s.p.Y1};
      h.Height = v;
      best = std::max(best, v);
      h.Found = true;
    }
  });
  if (Verbose()) {
    log::Printf("highestPoint: {X:%lld Y:%lld}, %lld, %s", static_cast<long long>(h.Cell.X),
                static_cast<long long>(h.Cell.Y), static_cast<long long>(h.Height),
                h.Found ? "true" : "false");
  }
  return h;
}

// The cells of the disc of that radius around (cx, cy), outer loop along x.
Highest DiscHighest(const StoredTerrainSegment& s, int64_t cx, int64_t cy, int64_t radius) {
  return HighestPoint(s, [&](auto&& visit) {
    // A negative radius would still pass the distance test below once squared, so it is turned
    // away here and the result stays not found.
    if (radius < 0) return;
    const int64_t w = s.Width * QuadrantSize, h = s.Height * QuadrantSize;
    const i128 r2 = i128{radius} * radius;
    const int64_t x0 = ClampCell(i128{cx} - radius, w), x1 = ClampCell(i128{cx} + radius, w);
    const int64_t y0 = ClampCell(i128{cy} - radius, h), y1 = ClampCell(i128{cy} + radius, h);
    // Tests the unclamped range, because clamping moves a range that lies wholly outside onto the
    // border cells.
    if (i128{cx} + radius < 0 || i128{cx} - radius >= w) return;
    if (i128{cy} + radius < 0 || i128{cy} - radius >= h) return;
    for (int64_t px = x0; px <= x1; ++px) {
      for (int64_t py = y0; py <= y1; ++py) {
        const i128 dx = cx - px, dy = cy - py;
        // Compares squared distances in whole cells, edge included: radius 2 visits 13 cells,
        // among them (cx + 2, cy) but not (cx + 2, cy + 1), as 5 > 4.
        if (dx * dx + dy * dy <= r2) visit(px, py);
      }
    }
  });
}

// The cells of the box between the two relative corners, outer loop along y.
Highest BoxHighest(const StoredTerrainSegment& s, i128 ex, i128 ey, i128 gx, i128 gy) {
  return HighestPoint(s, [&](auto&& visit) {
    const int64_t w = s.Width * QuadrantSize, h = s.Height * QuadrantSize;
    // The corners may come in either order, as a box can be given with its bounds swapped.
    const i128 lx = std::min(ex, gx), hx = std::max(ex, gx);
    const i128 ly = std::min(ey, gy), hy = std::max(ey, gy);
    // Without this test a box wholly beyond the segment would be clamped onto an edge row or
    // column and report a height it does not touch.
    if (hx < 0 || lx >= w || hy < 0 || ly >= h) return;
    for (int64_t y = ClampCell(ly, h); y <= ClampCell(hy, h); ++y) {
      for (int64_t x = ClampCell(lx, w); x <= ClampCell(hx, w); ++x) visit(x, y);
    }
  });
}

// Must list the same names as StoredTerrainSegment::Generate, which leaves all heights at 0 for a
// name it does not know.
bool KnownMethod(const std::string& m) { return m == "fbm" || m == "flat"; }

bool KnownStyle(const std::string& s) {
  return s == "line" || s == "combo" || s == "voxel" || s == "triangle";
}

bool Overlaps(const std::vector<StoredTerrainSegment>& segments, const SetTerrainParams& p) {
  auto inside = [](const SetTerrainParams& e, int64_t x, int64_t y) {
    // Strict on all sides, so a segment that merely starts on another's far edge is accepted as a
    // neighbour.
    return e.X1 < x && x < e.X2 && e.Y1 < y && y < e.Y2;
  };
  for (const auto& s : segments) {
    const auto& e = s.p;
    // Identical bounds need their own test: the corners then lie exactly on the edges, which the
    // strict comparison does not count as inside.
    if (p.X1 == e.X1 && p.X2 == e.X2 && p.Y1 == e.Y1 && p.Y2 == e.Y2) return true;
    if (inside(e, p.X1, p.Y1) || inside(e, p.X2, p.Y2)) return true;
  }
  return false;
}

void Send(servicebus::ServiceBusRequestType kind, servicebus::PayloadValue payload) {
  (void)servicebus::SendServiceBusMessage(0, kind, payload);
}

}  // namespace

// Sorts on each insertion because HeightColor takes the first band that reaches the height. Code
// that fills Colors directly has to keep the ascending order itself.
void TerrainColorSet::Add(const TerrainColor& band) {
  Colors.push_back(band);
  std::stable_sort(Colors.begin(), Colors.end(),
                   [](const auto& a, const auto& b) { return a.MaxElevation < b.MaxElevation; });
}

std::array<int64_t, 2> TerrainColorSet::HeightColor(int64_t height) const {
  if (Colors.empty()) return {0, 0};
  // With bands at 5 and 10, height 5 takes the first, 7 the second, and 12 falls through to the
  // last band below.
  for (const auto& c : Colors) {
    if (c.MaxElevation >= height) return {c.FillColor, c.FillShade};
  }
  return {Colors.back().FillColor, Colors.back().FillShade};
}

// Splits each coordinate into quadrant and cell within it, rows before columns: (37, 12) gives
// quadrant row 1, quadrant column 3, row 2, column 7. The clamps keep the result inside the arrays
// for a segment that has quadrants; with none it still returns zeros, so callers test Width and
// Height before indexing.
std::array<int64_t, 4> StoredTerrainSegment::indices(int64_t x, int64_t y) const {
  int64_t qr = y / QuadrantSize, qc = x / QuadrantSize;
  int64_t r = y % QuadrantSize, c = x % QuadrantSize;
  qr = std::clamp<int64_t>(qr, 0, std::max<int64_t>(Height - 1, 0));
  qc = std::clamp<int64_t>(qc, 0, std::max<int64_t>(Width - 1, 0));
  r = std::clamp<int64_t>(r, 0, QuadrantSize - 1);
  c = std::clamp<int64_t>(c, 0, QuadrantSize - 1);
  return {qr, qc, r, c};
}

std::optional<int64_t> StoredTerrainSegment::GetHeight(int64_t x, int64_t y) const {
  // The far edges are excluded here, unlike in RelativeCell, so cells X1 to X2 - 1 are held.
  if (x < p.X1 || x >= p.X2 || y < p.Y1 || y >= p.Y2 || Width == 0 || Height == 0) {
    return std::nullopt;
  }
  const auto [qr, qc, r, c] = indices(x - p.X1, y - p.Y1);
  return Data.Values[qr][qc].Values[r][c];
}

// Sizes count quadrants, not cells: QX 2 to 5 and QY 0 to 2 give 3 columns and 2 rows, or 30 x 20
// cells. Colours and interior colour are not set here; SetTerrain adds them before the segment is
// stored.
StoredTerrainSegment NewTerrainSegmentWithParams(const SetTerrainParams& p) {
  StoredTerrainSegment s;
  s.p = p;
  s.Width = p.QX2 >= p.QX1 ? p.QX2 - p.QX1 : p.QX1 - p.QX2;
  s.Height = p.QY2 >= p.QY1 ? p.QY2 - p.QY1 : p.QY1 - p.QY2;
  // The published floor is MinLev, the base from which elevations are scaled, and not p.Floor,
  // which only limits cell heights.
  s.Data.Floor = p.MinLev;
  s.Data.Type = p.Style;
  s.Data.X1 = p.X1;
  s.Data.Y1 = p.Y1;
  s.Data.PenWidth = p.PenWidth;
  s.Data.PenSides = p.PenSides;
  s.Data.Values.assign(static_cast<size_t>(s.Height),
                       std::vector<TerrainQuadrant>(static_cast<size_t>(s.Width)));
  return s;
}

void StoredTerrainSegment::Generate() {
  if (p.Method == "fbm") {
    GenerateFBM();
  } else if (p.Method == "flat") {
    GenerateFlat();
  }
}

void StoredTerrainSegment::GenerateFBM() {
  const int64_t w = Width * QuadrantSize, d = Height * QuadrantSize;
  if (w == 0 || d == 0) return;
  FBMConfig config = DefaultFBMParams;
  // A larger Mag lowers the frequency and stretches the hills. Zero is replaced by 0.001, a
  // frequency of 1000, to avoid dividing by zero.
  config.Frequency = 1.0 / (p.Mag == 0 ? 0.001 : p.Mag);
  const auto map = NewTerrainMapFBM(w, d, p.Seed, config);
  const double range = static_cast<double>(p.MaxLev - p.MinLev);
  for (int64_t y = 0; y < d; ++y) {
    auto& row = Data.Values[y / QuadrantSize];
    for (int64_t x = 0; x < w; ++x) {
      const double n = map.Heights[static_cast<size_t>(x + w * y)];
      int64_t h = TruncToInt(n * range + static_cast<double>(p.MinLev));
      // The ceiling is applied last and wins when the limits cross. With levels 0 to 20, a sample
      // of 0.63 gives 12.6, cut to 12; a floor of 15 raises it to 15, and a ceiling of 14 brings
      // it down to 14.
      h = std::min(std::max(h, p.Floor), p.Ceiling);
      row[x / QuadrantSize].Values[y % QuadrantSize][x % QuadrantSize] = h;
    }
  }
}

void StoredTerrainSegment::GenerateFlat() {
  // Same precedence as in GenerateFBM: top level 3, floor 5 and ceiling 4 fill the segment with 4.
  const int64_t h = std::min(p.Ceiling, std::max(p.MaxLev, p.Floor));
  for (auto& row : Data.Values) {
    for (auto& q : row) {
      for (auto& r : q.Values) r.fill(h);
    }
  }
}

GlobalTerrain::GlobalTerrain(std::string space, uint32_t internalFillColor)
    : space_(std::move(space)),
      palette_(Palette().Copy()),
      colors_(std::make_shared<const TerrainColorSet>(TerrainColorSet{{{10, 15, 0}}})),
      internalFillColor_(internalFillColor) {
  points_.reserve(16);
}

bool GlobalTerrain::HasSegments() const {
  std::shared_lock lock(mu_);
  return !segments_.empty();
}

Elevation GlobalTerrain::ElevationAt(double x, double y) const {
  std::shared_lock lock(mu_);
  for (const auto& s : segments_) {
    const auto cell = RelativeCell(s, resolution_, x, y);
    if (!cell) continue;
    const auto [qr, qc, r, c] = s.indices(cell->X, cell->Y);
    const int64_t v = s.Data.Values[qr][qc].Values[r][c];
    const double f = static_cast<double>(s.Data.Floor);
    // Only the height above the floor is scaled by the resolution: value 7 over floor 2 at
    // resolution 10 gives 2 + 5 * 10 = 52.
    return {x, y, f + (static_cast<double>(v) - f) * static_cast<double>(resolution_), true};
  }
  return {};
}

// Finds the segment under the centre point, then the ground height for the footprint: one cell,
// the highest cell under a disc, or the highest under a box. Only that segment is searched, so
// footprint cells over a neighbouring segment do not count. The shared lock is held throughout,
// because the helpers work on references into segments_.
Elevation GlobalTerrain::ElevationAtVec3(double x, double y, bool snapToGrid,
                                         const ElevationAtVec3Params& fp) const {
  std::shared_lock lock(mu_);
  const int64_t res = resolution_;
  const double half = 0.5 * static_cast<double>(res);
  auto land = [&](const StoredTerrainSegment& s, const TerrainCell& abs, int64_t v,
                  double lift) -> Elevation {
    const double f = static_cast<double>(s.Data.Floor);
    const double z = (static_cast<double>(v) - f) * static_cast<double>(res) + f + lift;
    if (!snapToGrid) return {x, y, z, true};
    // Snapping moves x and y to the centre of the chosen cell, which for a footprint is the
    // highest cell and not the one under the centre. Absolute cell 5 at resolution 10 gives 5 * 10
    // + 5 = 55.
    const Elevation e{static_cast<double>(abs.X) * static_cast<double>(res) + half,
                      static_cast<double>(abs.Y) * static_cast<double>(res) + half, z, true};
    if (Verbose()) {
      log::Printf("snapToGrid: origin = {X:%g Y:%g Z:0}, correction = {X:%g Y:%g Z:%g}", x, y, e.X,
                  e.Y, e.Z);
    }
    return e;
  };
  for (const auto& s : segments_) {
    const auto cell = RelativeCell(s, res, x, y);
    if (Verbose()) log::Printf("ElevationAt(%f, %f): found = %s", x, y, cell ? "true" : "false");
    if (!cell) continue;
    switch (fp.Mode) {
      case ELMPoint: {
        const auto [qr, qc, r, c] = s.indices(cell->X, cell->Y);
        if (Verbose()) {
          log::Printf("qr = %lld, qc = %lld, r = %lld, c = %lld", static_cast<long long>(qr),
                      static_cast<long long>(qc), static_cast<long long>(r),
                      static_cast<long long>(c));
        }
        return land(s, {cell->X + s.p.X1, cell->Y + s.p.Y1}, s.Data.Values[qr][qc].Values[r][c], 0);
      }
      case ELMSphere: {
        // The radius is cut to whole cells: diameter 50 at resolution 10 gives 25 / 10 = 2. A
        // sphere smaller than that allows gets radius 0 and tests just its own cell.
        const int64_t radius = TruncToInt(fp.Diameter * 0.5) / res;
        const auto h = DiscHighest(s, cell->X, cell->Y, radius);
        if (!h.Found) return {};
        // Lifts the result by half the diameter, so a sphere centred at that height rests on the
        // highest cell.
        return land(s, h.Cell, h.Height, fp.Diameter / 2);
      }
      case ELMVoxel: {
        const i128 lx = i128{s.p.X1} * res, ly = i128{s.p.Y1} * res;
        // The box is relative to the query point, so its corners are moved there first and then
        // turned into segment-relative cells. They may lie far outside the segment; BoxHighest
        // cuts them down.
        const i128 ex = (TruncToInt(fp.Box.X1 + x) - lx) / res;
        const i128 ey = (TruncToInt(fp.Box.Y1 + y) - ly) / res;
        const i128 gx = (TruncToInt(fp.Box.X2 + x) - lx) / res;
        const i128 gy = (TruncToInt(fp.Box.Y2 + y) - ly) / res;
        const auto h = BoxHighest(s, ex, ey, gx, gy);
        if (!h.Found) return {};
        return land(s, h.Cell, h.Height, fp.Box.Z2);
      }
      default:
        break;
    }
  }
  return {};
}

Status GlobalTerrain::SetTerrain(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t maxLev,
                                 int64_t floor, int64_t ceiling, int64_t seed,
                                 const std::string& method, double mag, const std::string& style,
                                 bool system, double penWidth, int64_t penSides) {
  SetTerrainParams p;
  // Sorting the corners lets callers give them in any order, and gives Overlaps and the cell count
  // below bounds that never run backwards.
  p.QX1 = std::min(x1, x2);
  p.QX2 = std::max(x1, x2);
  p.QY1 = std::min(y1, y2);
  p.QY2 = std::max(y1, y2);
  p.MaxLev = maxLev;
  p.Floor = floor < 0 ? 0 : floor;
  p.Ceiling = ceiling == -1 ? maxLev : ceiling;
  p.Seed = seed;
  p.Method = method;
  p.Mag = mag;
  p.Style = style;
  p.PenWidth = penWidth;
  p.PenSides = penSides;
  auto far = [](int64_t q) { return q > kMaxQuadrant || q < -kMaxQuadrant; };
  const bool tooFar = far(p.QX1) || far(p.QX2) || far(p.QY1) || far(p.QY2);
  // Cell bounds are worked out only for corners within the limit, where the product fits 64 bits.
  // A corner too far out skips the overlap test and is refused below as too large.
  if (!tooFar) {
    p.X1 = QuadrantSize * p.QX1;
    p.Y1 = QuadrantSize * p.QY1;
    p.X2 = QuadrantSize * p.QX2;
    p.Y2 = QuadrantSize * p.QY2;
  }

  // Checked under the write lock, so that two callers cannot both pass the overlap and size
  // tests; generated outside it.
  {
    std::unique_lock lock(mu_);
    sentFull_ = false;
    if (!tooFar && Overlaps(segments_, p)) return Fail("cannot overlap terrains in same space");
  }
  if (!KnownMethod(method)) return Fail("unknown terrain method: " + method);
  if (!KnownStyle(style)) return Fail("unknown terrain style: " + style);
  // Counted in 128 bits: the widest accepted span is 2e15 quadrants a side, which makes 4e32
  // cells. A 3 x 2 segment counts 600.
  const i128 cells =
      tooFar ? 0 : i128{p.QX2 - p.QX1} * i128{p.QY2 - p.QY1} * QuadrantSize * QuadrantSize;
  const i128 cap = settings::MaxTerrainCells.load(std::memory_order_relaxed);
  // Runs before the segment is built, so a request over the cap never allocates its heights.
  if (tooFar || cells + CellCount() > cap) return Fail("terrain too large");

  auto s = NewTerrainSegmentWithParams(p);
  {
    std::shared_lock lock(mu_);
    s.Colors = colors_;
    s.InternalFillColor = internalFillColor_;
  }
  // The segment is still local to this call, so this long step holds no lock and elevation queries
  // on other segments go on meanwhile.
  s.Generate();
  {
    std::unique_lock lock(mu_);
    // Another caller may have added a segment meanwhile.
    if (Overlaps(segments_, p)) return Fail("cannot overlap terrains in same space");
    if (cells + cellCountLocked() > cap) return Fail("terrain too large");
    // One flag serves the whole terrain: the segment added last decides whether Clear and
    // SetHidden need sys.
    system_ = system;
    segments_.push_back(std::move(s));
    // Cleared a second time because another caller's BuildTerrain may have set it during
    // generation, which would keep the new segment from being sent.
    sentFull_ = false;
  }
  // Called after the lock's scope ends, since BuildTerrain takes mu_ itself and the mutex is not
  // recursive.
  BuildTerrain();
  return {};
}

int64_t GlobalTerrain::CellCount() const {
  std::shared_lock lock(mu_);
  return cellCountLocked();
}

// The caller must hold mu_, shared or exclusive. SetTerrain uses this form under its write lock,
// where CellCount would lock the same mutex again.
int64_t GlobalTerrain::cellCountLocked() const {
  int64_t n = 0;
  for (const auto& s : segments_) n += s.Width * s.Height * QuadrantSize * QuadrantSize;
  return n;
}

void GlobalTerrain::SetElevationAt(const std::vector<std::array<double, 3>>& points,
                                   bool overrideFloor) {
  TerrainPartialUpdate tpu;
  tpu.Space = space_;
  {
    std::unique_lock lock(mu_);
    for (const auto& pt : points) {
      for (size_t i = 0; i < segments_.size(); ++i) {
        auto& s = segments_[i];
        const auto cell = RelativeCell(s, resolution_, pt[0], pt[1]);
        if (!cell) continue;
        const auto [qr, qc, r, c] = s.indices(cell->X, cell->Y);
        // Heights are stored in cells, so a world height is divided by the resolution: 57 at
        // resolution 10 is stored as 5. The segment's Floor then raises it unless overridden;
        // Ceiling limits generated heights only.
        int64_t v = TruncToInt(pt[2]) / resolution_;
        if (v < s.p.Floor && !overrideFloor) v = s.p.Floor;
        s.Data.Values[qr][qc].Values[r][c] = v;
        // The key is the segment's index, as in GetPalettized. Indexes stay valid because segments
        // are only appended or cleared all together.
        auto& list = tpu.Segments[std::to_string(i)];
        // Changes are grouped by quadrant. Two points in one cell both stay in the list in order,
        // and the later value is the one left in the store.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& u) { return u.QR == qr && u.QC == qc; });
        if (it == list.end()) {
          list.push_back({qr, qc, {{r, c, v}}});
        } else {
          it->Updates.push_back({r, c, v});
        }
        break;
      }
    }
  }
  Send(servicebus::UpdateTerrainDelta, std::move(tpu));
}

// Removes the segments and point maps but keeps colours, resolution and the hidden state, then
// publishes the emptied terrain. A system terrain ignores the call unless sys is set.
void GlobalTerrain::Clear(bool sys) {
  {
    std::unique_lock lock(mu_);
    if (system_ && !sys) return;
    segments_.clear();
    points_.clear();
    needRender_ = true;
    sentFull_ = false;
  }
  BuildTerrain();
}

void GlobalTerrain::GenerateFBM(TerrainType t, const SetTerrainParams& p) {
  const int64_t w = p.X2 - p.X1, d = p.Y2 - p.Y1;
  // Dividing the cap avoids overflow in w * d, and the sign tests come first so that d is never
  // zero here. With a cap of 1000 and d = 30 the limit is 33, so w = 34 is refused.
  if (w <= 0 || d <= 0 || w > settings::MaxTerrainCells.load() / d) return;
  const TerrainMapFBM map = NewTerrainMapFBM(w, d, p.Seed);
  TerrainPointMap points;
  for (int64_t y = 0; y < d; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const double n = map.Heights[static_cast<size_t>(x + w * y)];
      const auto value = static_cast<int64_t>(n * static_cast<double>(p.MaxLev - p.MinLev) +
                                              static_cast<double>(p.MinLev));
      points.emplace(TerrainPosition{p.X1 + x, p.Y1 + y}, TerrainValue{value, p.MinLev, t});
    }
  }
  // The map is built without the lock, which covers just the append. Nothing is published;
  // PointMaps hands out copies.
  std::unique_lock lock(mu_);
  points_.push_back(std::move(points));
}

std::vector<TerrainPointMap> GlobalTerrain::PointMaps() const {
  std::shared_lock lock(mu_);
  return points_;
}

void GlobalTerrain::SetHidden(bool hidden, bool sys) {
  {
    std::unique_lock lock(mu_);
    if (system_ && !sys) return;
    // An unchanged state returns early, so repeated calls do not publish the whole terrain again.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    sentFull_ = false;
  }
  BuildTerrain();
}

void GlobalTerrain::SetResolution(int64_t r) {
  {
    std::unique_lock lock(mu_);
    // Kept at 1 or more because cell lookups divide by it. Stored heights are not converted, so
    // the same cells cover other world positions: cell 25 starts at 250 with resolution 10 and at
    // 125 with 5.
    resolution_ = std::max<int64_t>(r, 1);
    sentFull_ = false;
  }
  BuildTerrain();
}

int64_t GlobalTerrain::GetResolution() const {
  std::shared_lock lock(mu_);
  return resolution_;
}

std::shared_ptr<const TerrainColorSet> GlobalTerrain::GetColors() const {
  std::shared_lock lock(mu_);
  return colors_;
}

// A null set is ignored, so colors_ always points to a set. Existing segments keep the set they
// were made with; the new one reaches segments added later.
void GlobalTerrain::SetColors(std::shared_ptr<const TerrainColorSet> colors) {
  std::unique_lock lock(mu_);
  if (colors) colors_ = std::move(colors);
}

uint32_t GlobalTerrain::GetInternalFillColor() const {
  std::shared_lock lock(mu_);
  return internalFillColor_;
}

void GlobalTerrain::SetInternalFillColor(uint32_t colour) {
  std::unique_lock lock(mu_);
  internalFillColor_ = colour;
}

std::vector<SetTerrainParams> GlobalTerrain::GetParams() const {
  std::shared_lock lock(mu_);
  std::vector<SetTerrainParams> out;
  out.reserve(segments_.size());
  for (const auto& s : segments_) out.push_back(s.p);
  return out;
}

bool GlobalTerrain::IsHidden() const {
  std::shared_lock lock(mu_);
  return hidden_;
}

bool GlobalTerrain::IsSystem() const {
  std::shared_lock lock(mu_);
  return system_;
}

bool GlobalTerrain::SentFull() const {
  std::shared_lock lock(mu_);
  return sentFull_;
}

// Reads only the constant palette and takes no lock, so GetPalettized can call it while holding
// mu_. White stands in when the palette is empty or has no such entry.
std::array<double, 4> GlobalTerrain::paletteRGBA(int64_t index, int64_t shade) const {
  const int64_t n = palette_.Size();
  if (n <= 0) return {1, 1, 1, 1};
  // A negative index takes the entry of its positive remainder.
  const auto colour = palette_.Get(static_cast<int>(((index % n) + n) % n));
  if (!colour) return {1, 1, 1, 1};
  auto c = colour->ToFRGBA64();
  const int64_t s = std::clamp<int64_t>(shade, -15, 15);
  // Positive shades darken and negative ones lighten, in sixteenths: 4 turns 0.5 into 0.5 * 12 /
  // 16 = 0.375, and -4 turns it into 0.5 + 0.5 * 4 / 16 = 0.625. The fourth component is left
  // alone.
  for (int i = 0; i < 3; ++i) {
    if (s > 0) {
      c[i] *= static_cast<double>(16 - s) / 16.0;
    } else if (s < 0) {
      c[i] += (1 - c[i]) * static_cast<double>(-s) / 16.0;
    }
  }
  return c;
}

// Resolves each band's colour and shade to RGBA in band order, so the ascending elevations carry
// over to the message.
std::vector<TerrainRGBA> GlobalTerrain::terrainPalette(const StoredTerrainSegment& s) const {
  std::vector<TerrainRGBA> out;
  if (!s.Colors) return out;
  out.reserve(s.Colors->Colors.size());
  for (const auto& band : s.Colors->Colors) {
    out.push_back({band.MaxElevation, paletteRGBA(band.FillColor, band.FillShade)});
  }
  return out;
}

PalettizedTerrain GlobalTerrain::GetPalettized() const {
  std::shared_lock lock(mu_);
  PalettizedTerrain pt;
  pt.S = space_;
  pt.R = resolution_;
  pt.H = hidden_;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const auto& s = segments_[i];
    const std::string key = std::to_string(i);
    // A fresh copy of the heights, so later edits under mu_ cannot change a message already handed
    // out.
    pt.T[key] = std::make_shared<TerrainSegment>(s.Data);
    pt.P[key] = terrainPalette(s);
    pt.I[key] = paletteRGBA(s.InternalFillColor, 0);
  }
  return pt;
}

std::shared_ptr<const PalettizedTerrain> GlobalTerrain::PalettizedCopy() const {
  if (!HasSegments()) return nullptr;
  return std::make_shared<const PalettizedTerrain>(GetPalettized());
}

void GlobalTerrain::BuildTerrain() {
  {
    std::unique_lock lock(mu_);
    // Test and set share one lock, so two callers cannot both send the same state. During a
    // capture the flag stays false, which leaves the change to be sent by a later call.
    if (settings::FauxGLCaptureInProgress.load() || sentFull_) return;
    sentFull_ = true;
  }
  // GetPalettized locks again and may already include a newer change. That change cleared the flag
  // itself, so its own BuildTerrain call still publishes.
  Send(servicebus::UpdateTerrain, GetPalettized());
}

std::shared_ptr<GlobalTerrain> GetGlobalTerrain(const std::string& space, const Turtle* ctx) {
  auto t = AdoptTerrain(space, [&](std::shared_ptr<TurtleTerrain> cur) {
    // An existing store terrain is kept as it is, and ctx matters only on creation. A missing
    // entry or a terrain of another kind yields a new GlobalTerrain, which is what makes the
    // static cast below valid.
    if (std::dynamic_pointer_cast<GlobalTerrain>(cur)) return cur;
    const uint32_t fill = ctx ? static_cast<uint32_t>(ctx->GetFillColor()) : 0;
    return std::shared_ptr<TurtleTerrain>(std::make_shared<GlobalTerrain>(LowerCase(space), fill));
  });
  return std::static_pointer_cast<GlobalTerrain>(t);
}

std::shared_ptr<GlobalTerrain> GetGlobalTerrainNoCreate(const std::string& space) {
  std::shared_ptr<GlobalTerrain> found;
  AdoptTerrain(space, [&](std::shared_ptr<TurtleTerrain> cur) {
    found = std::dynamic_pointer_cast<GlobalTerrain>(cur);
    // Handing back the same pointer leaves the registry's entry as it was; a terrain of another
    // kind is reported as none.
    return cur;
  });
  return found;
}

void ClearAllTerrains(bool sys) {
  DropAllTerrains([&](TurtleTerrain& t) {
    // Terrains of other kinds are skipped. Clear takes the terrain's own lock and publishes, and
    // with sys false it leaves a system terrain's segments in place for whoever still holds a
    // pointer to it.
    if (auto* g = dynamic_cast<GlobalTerrain*>(&t)) g->Clear(sys);
  });
}

}  // namespace gq::types
