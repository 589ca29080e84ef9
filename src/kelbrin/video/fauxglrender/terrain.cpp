#include "kelbrin/video/fauxglrender/terrain.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

using types::TerrainSegment;

constexpr int64_t kQuadrantSize = 10;
constexpr Vec3f kRight{1, 0, 0}, kForward{0, 1, 0}, kUp{0, 0, 1};

float TerrF(int64_t v) { return static_cast<float>(v); }

Vec3f TerrMinus(Vec3f a, Vec3f b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3f TerrCross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
float TerrLength(Vec3f a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.X) * a.X +
                                      static_cast<double>(a.Y) * a.Y +
                                      static_cast<double>(a.Z) * a.Z));
}

std::string TerrColourText(Color4 c) { return fmt::format("[{} {} {} {}]", c.R, c.G, c.B, c.A); }

void File(const std::string& space, const std::string& key, std::shared_ptr<Mesh> m) {
  auto& table = TerrainNodes();
  std::unique_lock lock(table.Mutex);
  table.Nodes[space][key] = std::move(m);
}

// The height at row j, column i of quadrant (qr, qc), where j and i may step one over an edge
// into the neighbouring quadrant; 0 outside the segment.
int64_t HeightAt(const TerrainSegment& s, int64_t qr, int64_t qc, int64_t j, int64_t i) {
  if (j < 0) {
    j += kQuadrantSize;
    --qr;
  } else if (j >= kQuadrantSize) {
    j -= kQuadrantSize;
    ++qr;
  }
  if (i < 0) {
    i += kQuadrantSize;
    --qc;
  } else if (i >= kQuadrantSize) {
    i -= kQuadrantSize;
    ++qc;
  }
  if (qr < 0 || qc < 0 || qr >= static_cast<int64_t>(s.Values.size())) return 0;
  const auto& row = s.Values[static_cast<size_t>(qr)];
  if (qc >= static_cast<int64_t>(row.size())) return 0;
  return row[static_cast<size_t>(qc)].Values[static_cast<size_t>(j)][static_cast<size_t>(i)];
}

struct Quadrant {
  const TerrainQuadrantArgs& a;
  float xb, yb, hres;

  explicit Quadrant(const TerrainQuadrantArgs& args)
      : a(args),
        xb(args.x1 + TerrF(args.qc * kQuadrantSize) * args.res),
        yb(args.y1 + TerrF(kQuadrantSize * args.qr) * args.res),
        hres(0.5f * args.res) {}

  float X(int64_t i) const { return (TerrF(i) * a.res + xb) + hres; }
  float Y(int64_t j) const { return (TerrF(j) * a.res + yb) + hres; }
  int64_t Value(int64_t j, int64_t i) const { return HeightAt(*a.sdata, a.qr, a.qc, j, i); }
  float D(int64_t j, int64_t i) const { return TerrF(Value(j, i)) * a.res; }
  Vec3f P(int64_t j, int64_t i) const { return {X(i), Y(j), D(j, i)}; }
  Color4 C(int64_t j, int64_t i) const { return colorForHeight(Value(j, i), *a.palette); }
  bool TopClosed(int64_t j) const { return a.qr == 0 && j == 0; }
  bool BotClosed(int64_t j) const { return a.qr == a.maxqr - 1 && j == kQuadrantSize - 1; }
  bool LeftClosed(int64_t i) const { return a.qc == 0 && i == 0; }
  bool RightClosed(int64_t i) const { return a.qc == a.maxqc - 1 && i == kQuadrantSize - 1; }
};

const std::vector<types::TerrainRGBA>& NoPalette() {
  static const std::vector<types::TerrainRGBA> none;
  return none;
}

// Why the segment cannot be built, or empty when it can.
std::string SegmentFault(const TerrainSegment* s) {
  if (!s) return "no segment record";
  if (s->Values.empty() || s->Values[0].empty()) return "no quadrants";
  for (const auto& row : s->Values) {
    if (row.size() != s->Values[0].size()) return "quadrant rows of unequal length";
  }
  return {};
}

}  // namespace

Color4 colorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette) {
  for (const auto& e : palette) {
    if (e.Height >= h) {
      return {static_cast<float>(e.Color[0]), static_cast<float>(e.Color[1]),
              static_cast<float>(e.Color[2]), static_cast<float>(e.Color[3])};
    }
  }
  return {1, 1, 1, 1};
}

std::string TerrainNodeKey(const std::string& space, const std::string& sid, int64_t qr,
                           int64_t qc) {
  return "__terr_" + space + "_" + sid + "_" + std::to_string(qr) + "_" + std::to_string(qc);
}

void BuildTerrains(const types::PalettizedTerrain& pt) {
  const std::string& space = pt.S;
  {
    auto& table = TerrainNodes();
    std::unique_lock lock(table.Mutex);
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
    a.sdata = seg.get();
    a.maxqr = static_cast<int64_t>(seg->Values.size());
    a.maxqc = static_cast<int64_t>(seg->Values[0].size());
    a.res = res;
    a.x1 = TerrF(seg->X1) * res;
    a.y1 = TerrF(seg->Y1) * res;
    a.floor = TerrF(seg->Floor);
    if (auto it = pt.I.find(sid); it != pt.I.end()) {
      a.c2 = {static_cast<float>(it->second[0]), static_cast<float>(it->second[1]),
              static_cast<float>(it->second[2]), static_cast<float>(it->second[3])};
    }
    auto pit = pt.P.find(sid);
    a.palette = pit != pt.P.end() ? &pit->second : &NoPalette();
    a.penWidth = seg->PenWidth;
    a.penSides = seg->PenSides;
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
  auto it = table.Nodes.find(space);
  if (it == table.Nodes.end()) return out;
  // The map is ordered by key bytes: "__terr_" surfaces before "line_" lines.
  for (const auto& [key, m] : it->second) {
    if (m) out.emplace_back(key, m);
  }
  return out;
}

void BuildTerrainNode(const TerrainQuadrantArgs& a) {
  const Quadrant q(a);
  auto m = NewMesh(TRIANGLES);
  const float res = a.res, fl = a.floor;
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const float x = q.X(i), y = q.Y(j), d = q.D(j, i);
      const Color4 c1 = q.C(j, i);
      m->CQuad({x, y, fl}, -res, -res, kRight, kForward, c1, a.c2);
      m->CQuad({x, y, fl + d}, -res, res, kRight, kForward, c1, a.c2);
      struct Wall {
        int64_t dj, di;
        float cx, cy;
        Vec3f axis;
        bool negate;
      };
      const Wall walls[4] = {{0, -1, x - q.hres, y, kForward, false},
                             {0, 1, x + q.hres, y, kForward, true},
                             {1, 0, x, y + q.hres, kRight, false},
                             {-1, 0, x, y - q.hres, kRight, true}};
      for (const Wall& w : walls) {
        const float n = q.D(j + w.dj, i + w.di);
        if (!(d > n)) continue;
        const float h = d - n;
        m->CQuad({w.cx, w.cy, (n + fl) + 0.5f * h}, res, w.negate ? -h : h, w.axis, kUp, c1, a.c2);
      }
    }
  }
  File(a.space, TerrainNodeKey(a.space, a.sid, a.qr, a.qc), std::move(m));
}

void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines) {
  const Quadrant q(a);
  auto m = NewMesh(TRIANGLES);
  std::shared_ptr<Mesh> ml;
  if (lines) ml = NewMesh(a.penWidth > 1 ? TRIANGLES : LINES);
  const Color4 c2 = a.c2;
  auto tri = [&](Vec3f p1, Vec3f p2, Vec3f p3, Color4 k1, Color4 k2, Color4 k3) {
    TriangleCB(*m, p1, p2, p3, k1, k2, k3, true, false, c2);
  };
  auto zero = [](Vec3f p) { return Vec3f{p.X, p.Y, 0}; };
  auto raised = [](Vec3f p) { return Vec3f{p.X, p.Y, p.Z + 0.1f}; };
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    const bool topClosed = q.TopClosed(j), botClosed = q.BotClosed(j);
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const bool leftClosed = q.LeftClosed(i), rightClosed = q.RightClosed(i);
      const float x = q.X(i), y = q.Y(j);
      const float px = (TerrF(i - 1) * a.res + q.xb) + q.hres;
      const float py = (TerrF(j - 1) * a.res + q.yb) + q.hres;
      const Vec3f P{x, y, q.D(j, i)};
      const Vec3f L{px, y, q.D(j, i - 1)};
      const Vec3f T{x, py, q.D(j - 1, i)};
      const Vec3f TL{px, py, q.D(j - 1, i - 1)};
      const Vec3f P0 = zero(P), L0 = zero(L), T0 = zero(T), TL0 = zero(TL);
      if (topClosed && !leftClosed) {
        tri(P, L, L0, c2, c2, c2);
        tri(L0, P0, P, c2, c2, c2);
      }
      if (botClosed && !leftClosed) {
        tri(L0, L, P, c2, c2, c2);
        tri(P, P0, L0, c2, c2, c2);
      }
      if (leftClosed && !topClosed) {
        tri(T0, T, P, c2, c2, c2);
        tri(P, P0, T0, c2, c2, c2);
      }
      if (rightClosed && !topClosed) {
        tri(P, T, T0, c2, c2, c2);
        tri(T0, P0, P, c2, c2, c2);
      }
      if (topClosed || leftClosed) continue;
      const Color4 cl = q.C(j, i - 1), ctl = q.C(j - 1, i - 1), ct = q.C(j - 1, i), cp = q.C(j, i);
      tri(L, TL, T, cl, ctl, ct);
      tri(T, P, L, ct, cp, cl);
      tri(T0, TL0, L0, c2, c2, c2);
      tri(L0, P0, T0, c2, c2, c2);
      if (lines) {
        DrawLine(*ml, raised(P), raised(T), c2, c2, a.penWidth, a.penSides);
        DrawLine(*ml, raised(P), raised(L), c2, c2, a.penWidth, a.penSides);
      }
    }
  }
  const std::string key = TerrainNodeKey(a.space, a.sid, a.qr, a.qc);
  File(a.space, key, std::move(m));
  if (ml) File(a.space, "line_" + key, std::move(ml));
}

void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a) {
  const Quadrant q(a);
  auto m = NewMesh(a.penWidth > 1 ? TRIANGLES : LINES);
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const Vec3f P = q.P(j, i);
      const Color4 c1 = q.C(j, i);
      if (!q.TopClosed(j)) {
        const float py = (TerrF(j - 1) * a.res + q.yb) + q.hres;
        DrawLine(*m, P, {P.X, py, q.D(j - 1, i)}, c1, q.C(j - 1, i), a.penWidth, a.penSides);
      }
      if (!q.LeftClosed(i)) {
        const float px = (TerrF(i - 1) * a.res + q.xb) + q.hres;
        DrawLine(*m, P, {px, P.Y, q.D(j, i - 1)}, c1, q.C(j, i - 1), a.penWidth, a.penSides);
      }
    }
  }
  File(a.space, TerrainNodeKey(a.space, a.sid, a.qr, a.qc), std::move(m));
}

void DrawLine(Mesh& m, Vec3f a, Vec3f b, Color4 c1, Color4 c2, double penWidth, int64_t penSides) {
  if (penWidth > 1.0) {
    // A terrain has thousands of lines: only under -verbose.
    log::VerbosePrintln("cylinder line c1 = " + TerrColourText(c1) +
                        ", c2 = " + TerrColourText(c2));
    const Vec3f ab = TerrMinus(a, b);
    const float len = TerrLength(ab);
    if (!(len > 0) || !std::isfinite(len)) return;
    const float inv = 1.0f / len;
    const Vec3f dir{ab.X * inv, ab.Y * inv, ab.Z * inv};
    Vec3f side = TerrCross(dir, kRight);
    if (TerrLength(side) < 0.001f) side = TerrCross(dir, kForward);
    const Vec3f up = TerrCross(side, dir);
    const float half = static_cast<float>(penWidth * 0.5);
    const float sides = static_cast<float>(penSides);
    // The builder appends to the mesh it is given; the caller keeps owning m.
    std::shared_ptr<Mesh> target(&m, [](Mesh*) {});
    GetConeAsMesh(target, false, half, half, sides, sides, len, 1, 1, true, up, dir, side,
                  types::VT_CYLINDER, false, c1, c2, a);
    return;
  }
  log::VerbosePrintln("regular line");
  m.Vertex3f(a.X, a.Y, a.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Color4f(c1.R, c1.G, c1.B, c1.A);
  m.Color4f(c2.R, c2.G, c2.B, c2.A);
}

void TriangleCB(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
                bool twoSided, Color4 bc) {
  const Vec3f n = normal(a, b, c);
  m.Vertex3f(a.X, a.Y, a.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Vertex3f(c.X, c.Y, c.Z);
  for (int k = 0; k < 3; ++k) m.Normal3f(n.X, n.Y, n.Z);
  m.Color4f(ca.R, ca.G, ca.B, ca.A);
  m.Color4f(cb.R, cb.G, cb.B, cb.A);
  m.Color4f(cc.R, cc.G, cc.B, cc.A);
  if (!backSide) return;
  const Vec3f back = twoSided ? Vec3f{-n.X, -n.Y, -n.Z} : Vec3f{0, 0, 0};
  m.Vertex3f(c.X, c.Y, c.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Vertex3f(a.X, a.Y, a.Z);
  for (int k = 0; k < 3; ++k) m.Normal3f(back.X, back.Y, back.Z);
  for (int k = 0; k < 3; ++k) m.Color4f(bc.R, bc.G, bc.B, bc.A);
}

}  // namespace gq::fauxglrender
