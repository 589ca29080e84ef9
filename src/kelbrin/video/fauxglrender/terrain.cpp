/*
 * Builds a space's terrain meshes quadrant by quadrant and keeps them in the shared node table.
 * BuildTerrains empties the space's map, fills one argument record per usable segment and passes
 * it to the builder of the segment's style once for each quadrant. The builders leave the geometry
 * to the shape templates, instantiated with CaptureSink, and file the finished meshes; the styles
 * with lines hand those templates a callback to DrawLine. TerrainMeshesOf later reads the table
 * under a shared lock.
 */
#include "kelbrin/video/fauxglrender/terrain.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

using types::TerrainSegment;

constexpr Vec3f kRight{1, 0, 0}, kForward{0, 1, 0};

float TerrF(int64_t v) { return static_cast<float>(v); }

Vec3f TerrMinus(Vec3f a, Vec3f b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3f TerrCross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
// Squares are summed in double: a component of 1e20 squares to 1e40, which a float cannot hold.
float TerrLength(Vec3f a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.X) * a.X +
                                      static_cast<double>(a.Y) * a.Y +
                                      static_cast<double>(a.Z) * a.Z));
}

std::string TerrColourText(Color4 c) { return fmt::format("[{} {} {} {}]", c.R, c.G, c.B, c.A); }

// Takes the exclusive lock itself, so no caller may already hold the table's mutex. A mesh filed
// under a key in use replaces the earlier one.
void File(const std::string& space, const std::string& key, std::shared_ptr<Mesh> m) {
  auto& table = TerrainNodes();
  std::unique_lock lock(table.Mutex);
  table.Nodes[space][key] = std::move(m);
}

// The argument record stores a pointer to its palette, so the empty one has to be a static that
// outlives the call.
const std::vector<types::TerrainRGBA>& NoPalette() {
  static const std::vector<types::TerrainRGBA> none;
  return none;
}

// Why the segment cannot be built, or empty when it can.
std::string SegmentFault(const TerrainSegment* s) {
  if (!s) return "no segment record";
  if (s->Values.empty() || s->Values[0].empty()) return "no quadrants";
  // The column count is read from row 0 and used for every row, so a shorter row would be indexed
  // past its end.
  for (const auto& row : s->Values) {
    if (row.size() != s->Values[0].size()) return "quadrant rows of unequal length";
  }
  return {};
}

}  // namespace

Color4 colorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette) {
  return shapes::ColorForHeight<Color4>(h, palette);
}

void BuildTerrains(const types::PalettizedTerrain& pt) {
  const std::string& space = pt.S;
  {
    auto& table = TerrainNodes();
    std::unique_lock lock(table.Mutex);
    // The block ends the lock before any quadrant is built, since File locks the same mutex and
    // would otherwise deadlock. A reader that comes in during the build can see the space empty or
    // partly filled.
    table.Nodes[space] = {};
  }
  const float res = static_cast<float>(pt.R);
  for (const auto& [sid, seg] : pt.T) {
    if (const std::string why = SegmentFault(seg.get()); !why.empty()) {
      log::Println("capture terrain: segment " + sid + " of " + space + " skipped: " + why);
      continue;
    }
    TerrainQuadrantArgs a;
    a.space = space;
    a.sid = sid;
    // The record borrows the segment, and below the palette, from pt, which must stay unchanged
    // until the loops end.
    a.sdata = seg.get();
    a.maxqr = static_cast<int64_t>(seg->Values.size());
    a.maxqc = static_cast<int64_t>(seg->Values[0].size());
    a.res = res;
    a.x1 = TerrF(seg->X1) * res;
    a.y1 = TerrF(seg->Y1) * res;
    // The floor is not multiplied by the resolution, unlike the segment's origin.
    a.floor = TerrF(seg->Floor);
    if (auto it = pt.I.find(sid); it != pt.I.end()) {
      a.c2 = {static_cast<float>(it->second[0]), static_cast<float>(it->second[1]),
              static_cast<float>(it->second[2]), static_cast<float>(it->second[3])};
    }
    auto pit = pt.P.find(sid);
    a.palette = pit != pt.P.end() ? &pit->second : &NoPalette();
    a.penWidth = seg->PenWidth;
    a.penSides = seg->PenSides;
    // The loop counters are fields of the record, so each builder finds its quadrant in the same
    // argument that carries everything else.
    for (a.qr = 0; a.qr < a.maxqr; ++a.qr) {
      for (a.qc = 0; a.qc < a.maxqc; ++a.qc) {
        // Style names are compared exactly; any other builds nothing.
        if (seg->Type == "voxel") {
          BuildTerrainNode(a);
        } else if (seg->Type == "triangle") {
          BuildTerrainNodeTriangles(a, false);
        } else if (seg->Type == "combo") {
          BuildTerrainNodeTriangles(a, true);
        } else if (seg->Type == "line") {
          BuildTerrainNodeWireframe(a);
        }
      }
    }
  }
}

std::vector<std::pair<std::string, std::shared_ptr<Mesh>>> TerrainMeshesOf(
    const std::string& space) {
  std::vector<std::pair<std::string, std::shared_ptr<Mesh>>> out;
  auto& table = TerrainNodes();
  std::shared_lock lock(table.Mutex);
  // A find rather than operator[], which would insert a missing space while only the shared lock
  // is held.
  auto it = table.Nodes.find(space);
  if (it == table.Nodes.end()) return out;
  // The map is ordered by key bytes: "__terr_" surfaces before "line_" lines.
  for (const auto& [key, m] : it->second) {
    // The pointers are shared, so a caller's meshes outlive a rebuild that drops them from the
    // table.
    if (m) out.emplace_back(key, m);
  }
  return out;
}

void BuildTerrainNode(const TerrainQuadrantArgs& a) {
  File(a.space, TerrainNodeKey(a.space, a.sid, a.qr, a.qc), shapes::VoxelQuadrant<CaptureSink>(a));
}

void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines) {
  std::shared_ptr<Mesh> ml;
  // The mesh kind has to match what DrawLine appends: a pen of 1.5 gives cylinder triangles, a pen
  // of 1 vertex pairs. Without lines the pointer stays null and is passed on as such.
  if (lines) ml = NewMesh(a.penWidth > 1 ? TRIANGLES : LINES);
  auto m = shapes::TriangleQuadrant<CaptureSink>(
      a, ml.get(), [&a](Mesh& to, auto... ends) { DrawLine(to, ends..., a.penWidth, a.penSides); });
  const std::string key = TerrainNodeKey(a.space, a.sid, a.qr, a.qc);
  File(a.space, key, std::move(m));
  // The prefix keeps the lines from replacing the surface filed under the same node key.
  if (ml) File(a.space, "line_" + key, std::move(ml));
}

void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a) {
  auto m = NewMesh(a.penWidth > 1 ? TRIANGLES : LINES);
  shapes::WireQuadrant<CaptureSink>(
      a, *m, [&a](Mesh& to, auto... ends) { DrawLine(to, ends..., a.penWidth, a.penSides); });
  File(a.space, TerrainNodeKey(a.space, a.sid, a.qr, a.qc), std::move(m));
}

void DrawLine(Mesh& m, Vec3f a, Vec3f b, Color4 c1, Color4 c2, double penWidth, int64_t penSides) {
  if (penWidth > 1.0) {
    // A terrain has thousands of lines: only under -verbose.
    log::VerbosePrintln("cylinder line c1 = " + TerrColourText(c1) +
                        ", c2 = " + TerrColourText(c2));
    const Vec3f ab = TerrMinus(a, b);
    const float len = TerrLength(ab);
    // Written as a negation so that NaN is turned away too, before the division below.
    if (!(len > 0) || !std::isfinite(len)) return;
    const float inv = 1.0f / len;
    const Vec3f dir{ab.X * inv, ab.Y * inv, ab.Z * inv};
    Vec3f side = TerrCross(dir, kRight);
    // A line along x is parallel to kRight and its cross product vanishes, so kForward steps in.
    // From (0, 0, 0) to (10, 0, 0), dir is (-1, 0, 0), side (0, 0, -1) and up (0, 1, 0).
    if (TerrLength(side) < 0.001f) side = TerrCross(dir, kForward);
    const Vec3f up = TerrCross(side, dir);
    // The pen width is a diameter: 1.5 gives a radius of 0.75 at both ends.
    const float half = static_cast<float>(penWidth * 0.5);
    const float sides = static_cast<float>(penSides);
    // The builder appends to the mesh it is given; the caller keeps owning m.
    std::shared_ptr<Mesh> target(&m, [](Mesh*) {});
    GetConeAsMesh(target, false, half, half, sides, sides, len, 1, 1, true, up, dir, side,
                  types::VT_CYLINDER, false, c1, c2, a);
    return;
  }
  log::VerbosePrintln("regular line");
  shapes::LinePair(m, a, b, c1, c2);
}

void TriangleCB(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
                bool twoSided, Color4 bc) {
  shapes::TriangleCB<CaptureSink>(m, a, b, c, ca, cb, cc, backSide, twoSided, bc);
}

}  // namespace gq::fauxglrender
