#include "kelbrin/video/terrain_nodes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/types/world/vector.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_triangles.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_buffer.h"

namespace gq::video {
namespace {

using types::TerrainSegment;
using vantor::Color4;
using vantor::Vec3f;

constexpr int64_t kQuadrantSize = 10;
constexpr Vec3f kRight{1, 0, 0}, kForward{0, 1, 0}, kUp{0, 0, 1};

std::shared_mutex& TerrainMutex() {
  static std::shared_mutex mu;
  return mu;
}
std::map<std::string, TerrainNodeTable>& TerrainNodes() {
  static std::map<std::string, TerrainNodeTable> nodes;
  return nodes;
}

// The window's own copy of each space's segments (main thread only).
using SegmentCopies = std::map<std::string, std::shared_ptr<TerrainSegment>>;
std::map<std::string, SegmentCopies>& TerrainCopies() {
  static std::map<std::string, SegmentCopies> copies;
  return copies;
}

// What the window draws of a space's nodes, kept between frames so that a frame with no change
// copies no vertex: each node family (a style's surfaces or lines of one segment, the part of a
// name before its quadrant row and column) cut into blocks of kTerrainBlock x kTerrainBlock
// quadrants, each block a run gathered into kept batches with the bounds of its vertices. Runs
// keep the families' name order (every surface before every line); within a family blocks come
// in row order, which could only change which of two triangles of equal depth shows, as its
// quadrants meet at their edges alone. A node stored again marks its run
// for gathering again; a new table, or a name no run holds, lays the runs out anew. Main thread
// only, as the batches' buffers belong to the window's context.
constexpr int64_t kTerrainBlock = 4;

struct TerrainRun {
  std::vector<std::string> Names;
  std::vector<vantor::KeptBatch> Batches;
  bool Stale = true;
  bool Bounded = false;  // it has a vertex
  std::array<float, 3> Lo{}, Hi{};
};
struct TerrainKept {
  std::vector<TerrainRun> Runs;
  std::unordered_map<std::string, size_t> RunOf;
  bool Laid = false;
};
std::map<std::string, TerrainKept>& KeptTerrains() {
  static std::map<std::string, TerrainKept> kept;
  return kept;
}

void MarkStored(const std::string& space, const std::string& name) {
  auto it = KeptTerrains().find(space);
  if (it == KeptTerrains().end() || !it->second.Laid) return;
  auto run = it->second.RunOf.find(name);
  if (run == it->second.RunOf.end()) {
    it->second.Laid = false;
  } else {
    it->second.Runs[run->second].Stale = true;
  }
}

// A node name's family and quadrant: the name up to its last two fields, and those two as
// numbers; none when it does not end in two numbers.
struct NodePlace {
  std::string_view Family;
  int64_t QR = 0, QC = 0;
};
std::optional<NodePlace> PlaceOf(std::string_view name) {
  const size_t b = name.rfind('_');
  if (b == std::string_view::npos || b == 0) return std::nullopt;
  const size_t a = name.rfind('_', b - 1);
  if (a == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t, int64_t& out) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
  };
  NodePlace p;
  p.Family = name.substr(0, a);
  if (!number(name.substr(a + 1, b - a - 1), p.QR) || !number(name.substr(b + 1), p.QC)) {
    return std::nullopt;
  }
  return p;
}

void LayOut(TerrainKept& k, const TerrainNodeTable& table) {
  k.Runs.clear();
  k.RunOf.clear();
  // A family's names are adjacent in name order: its blocks are complete when the next begins.
  std::string family;
  std::map<std::pair<int64_t, int64_t>, std::vector<std::string>> blocks;
  auto close = [&] {
    for (auto& [key, names] : blocks) {
      for (const std::string& n : names) k.RunOf[n] = k.Runs.size();
      k.Runs.emplace_back().Names = std::move(names);
    }
    blocks.clear();
  };
  for (const auto& [name, m] : table) {
    if (!m) continue;
    const auto place = PlaceOf(name);
    const std::string_view f = place ? place->Family : std::string_view(name);
    if (f != family) {
      close();
      family = f;
    }
    blocks[place ? std::pair{place->QR / kTerrainBlock, place->QC / kTerrainBlock}
                 : std::pair<int64_t, int64_t>{0, 0}]
        .push_back(name);
  }
  close();
  k.Laid = true;
}

void Widen(TerrainRun& run, float x, float y, float z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  if (!run.Bounded) {
    run.Lo = run.Hi = {x, y, z};
    run.Bounded = true;
    return;
  }
  const float p[3] = {x, y, z};
  for (size_t i = 0; i < 3; ++i) {
    run.Lo[i] = std::min(run.Lo[i], p[i]);
    run.Hi[i] = std::max(run.Hi[i], p[i]);
  }
}

// Gathers the run's nodes into fresh batches and bounds; the vertices copied.
int64_t Gather(TerrainRun& run, const TerrainNodeTable& table) {
  run.Batches.clear();
  run.Bounded = false;
  int64_t copied = 0;
  for (const std::string& name : run.Names) {
    auto it = table.find(name);
    if (it == table.end() || !it->second) continue;
    const vantor::Mesh& m = *it->second;
    // A node of another kind or number type than the batch before begins a batch of its own.
    if (run.Batches.empty() || run.Batches.back().Kind() != m.Type() ||
        !run.Batches.back().Append(m, 0, 0, 0)) {
      run.Batches.emplace_back(m.Type());
      run.Batches.back().Append(m, 0, 0, 0);
    }
    if (m.HasIntVerts()) {
      const auto& v = m.IVertices();
      for (size_t i = 0; i + 2 < v.size(); i += 3) {
        Widen(run, static_cast<float>(v[i]), static_cast<float>(v[i + 1]),
              static_cast<float>(v[i + 2]));
      }
    } else {
      const auto& v = m.Vertices();
      for (size_t i = 0; i + 2 < v.size(); i += 3) Widen(run, v[i], v[i + 1], v[i + 2]);
    }
    copied += m.VertexCount();
  }
  run.Stale = false;
  return copied;
}

// Whether the run's bounds lie wholly on the outer side of one plane of the view volume of clip
// (column-major): -w <= x, y, z <= w in clip coordinates.
bool OutsideView(const std::array<float, 16>& clip, const TerrainRun& run) {
  if (!run.Bounded) return true;
  auto row = [&clip](size_t r, float x, float y, float z) {
    return clip[r] * x + clip[4 + r] * y + clip[8 + r] * z + clip[12 + r];
  };
  for (size_t axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      bool allOut = true;
      for (int corner = 0; corner < 8 && allOut; ++corner) {
        const float x = corner & 1 ? run.Hi[0] : run.Lo[0];
        const float y = corner & 2 ? run.Hi[1] : run.Lo[1];
        const float z = corner & 4 ? run.Hi[2] : run.Lo[2];
        allOut = row(3, x, y, z) + sign * row(axis, x, y, z) < 0;
      }
      if (allOut) return true;
    }
  }
  return false;
}

constexpr uint32_t kGLModelviewMatrix = 0x0BA6, kGLProjectionMatrix = 0x0BA7;

// Projection times modelview as GL holds them now; none when the driver gives no finite pair.
std::optional<std::array<float, 16>> CurrentClip() {
  std::array<float, 16> mv, p;
  mv.fill(std::numeric_limits<float>::quiet_NaN());
  p = mv;
  auto& gl = vantor::GL();
  gl.GetFloatv(kGLModelviewMatrix, mv.data());
  gl.GetFloatv(kGLProjectionMatrix, p.data());
  std::array<float, 16> c{};
  for (size_t col = 0; col < 4; ++col) {
    for (size_t r = 0; r < 4; ++r) {
      float sum = 0;
      for (size_t k = 0; k < 4; ++k) sum += p[k * 4 + r] * mv[col * 4 + k];
      if (!std::isfinite(sum)) return std::nullopt;
      c[col * 4 + r] = sum;
    }
  }
  return c;
}

void Store(const std::string& space, const std::string& name, std::shared_ptr<vantor::Mesh> m) {
  std::unique_lock lock(TerrainMutex());
  TerrainNodes()[space][name] = std::move(m);
  MarkStored(space, name);
}

// The height at row j, column i of quadrant (qr, qc), where j and i may step one over a border
// into the neighbouring quadrant; 0 where there is none.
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

float F(int64_t v) { return static_cast<float>(v); }

Vec3f Minus(Vec3f a, Vec3f b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
float Length(Vec3f a) { return std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z); }

std::string ColourText(Color4 c) {
  return "[" + std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + " " +
         std::to_string(c.A) + "]";
}

// The quadrant geometry shared by the builders.
struct Quadrant {
  const TerrainQuadrantArgs& a;
  float xb, yb, hres;

  explicit Quadrant(const TerrainQuadrantArgs& args)
      : a(args),
        xb(args.x1 + F(args.qc) * F(kQuadrantSize) * args.res),
        yb(args.y1 + F(args.qr) * F(kQuadrantSize) * args.res),
        hres(0.5f * args.res) {}

  float X(int64_t i) const { return F(i) * a.res + xb + hres; }
  float Y(int64_t j) const { return F(j) * a.res + yb + hres; }
  int64_t Value(int64_t j, int64_t i) const { return HeightAt(*a.sdata, a.qr, a.qc, j, i); }
  float D(int64_t j, int64_t i) const { return F(Value(j, i)) * a.res; }
  Vec3f P(int64_t j, int64_t i) const { return {X(i), Y(j), D(j, i)}; }
  Color4 C(int64_t j, int64_t i) const { return colorForHeight(Value(j, i), *a.palette); }
  bool FirstRow(int64_t j) const { return a.qr == 0 && j == 0; }
  bool LastRow(int64_t j) const { return a.qr == a.maxqr - 1 && j == kQuadrantSize - 1; }
  bool FirstCol(int64_t i) const { return a.qc == 0 && i == 0; }
  bool LastCol(int64_t i) const { return a.qc == a.maxqc - 1 && i == kQuadrantSize - 1; }
};

const std::vector<types::TerrainRGBA>& NoPalette() {
  static const std::vector<types::TerrainRGBA> none;
  return none;
}

// Runs the style's builder for one quadrant of the segment.
void BuildQuadrant(const std::string& space, const types::PalettizedTerrain& pt,
                   const std::string& sid, const TerrainSegment& s, int64_t qr, int64_t qc) {
  TerrainQuadrantArgs a;
  a.space = space;
  a.sid = sid;
  a.sdata = &s;
  a.qr = qr;
  a.qc = qc;
  a.maxqr = static_cast<int64_t>(s.Values.size());
  a.maxqc = s.Values.empty() ? 0 : static_cast<int64_t>(s.Values[0].size());
  a.res = static_cast<float>(pt.R);
  a.x1 = F(s.X1) * a.res;
  a.y1 = F(s.Y1) * a.res;
  a.floor = F(s.Floor);
  if (auto it = pt.I.find(sid); it != pt.I.end()) {
    a.c2 = {static_cast<float>(it->second[0]), static_cast<float>(it->second[1]),
            static_cast<float>(it->second[2]), static_cast<float>(it->second[3])};
  }
  auto pit = pt.P.find(sid);
  a.palette = pit != pt.P.end() ? &pit->second : &NoPalette();
  a.penWidth = s.PenWidth;
  a.penSides = s.PenSides;
  if (s.Type == "voxel") {
    BuildTerrainNode(a);
  } else if (s.Type == "triangle") {
    BuildTerrainNodeTriangles(a, false);
  } else if (s.Type == "combo") {
    BuildTerrainNodeTriangles(a, true);
  } else if (s.Type == "line") {
    BuildTerrainNodeWireframe(a);
  }
}

bool QuadrantExists(const TerrainSegment& s, int64_t qr, int64_t qc) {
  return qr >= 0 && qc >= 0 && qr < static_cast<int64_t>(s.Values.size()) &&
         qc < static_cast<int64_t>(s.Values[static_cast<size_t>(qr)].size());
}

}  // namespace

Color4 colorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette) {
  for (const auto& e : palette) {
    if (e.Height >= h) {
      return {static_cast<float>(e.Color[0]), static_cast<float>(e.Color[1]),
              static_cast<float>(e.Color[2]), static_cast<float>(e.Color[3])};
    }
  }
  return vantor::kWhite;
}

std::string TerrainNodeName(const std::string& space, const std::string& sid, int64_t qr,
                            int64_t qc) {
  return "__terr_" + space + "_" + sid + "_" + std::to_string(qr) + "_" + std::to_string(qc);
}

void BuildTerrains(const types::PalettizedTerrain* pt) {
  if (!pt) return;
  {
    std::unique_lock lock(TerrainMutex());
    TerrainNodes()[pt->S] = {};
    if (auto it = KeptTerrains().find(pt->S); it != KeptTerrains().end()) it->second.Laid = false;
  }
  // A hidden terrain keeps an empty table: nothing is drawn and no delta rebuilds a quadrant.
  if (pt->H) {
    TerrainCopies()[pt->S] = {};
    return;
  }
  // The segments are copied first: the turtle world may change its own records meanwhile.
  SegmentCopies copies;
  for (const auto& [sid, seg] : pt->T) {
    if (seg) copies[sid] = std::make_shared<TerrainSegment>(*seg);
  }
  TerrainCopies()[pt->S] = copies;
  for (const auto& [sid, seg] : copies) {
    const int64_t rows = static_cast<int64_t>(seg->Values.size());
    if (rows == 0) continue;
    const int64_t cols = static_cast<int64_t>(seg->Values[0].size());
    for (int64_t qr = 0; qr < rows; ++qr) {
      for (int64_t qc = 0; qc < cols; ++qc) {
        if (QuadrantExists(*seg, qr, qc)) BuildQuadrant(pt->S, *pt, sid, *seg, qr, qc);
      }
    }
  }
}

void UpdateTerrainDeltas(const types::PalettizedTerrain* pt,
                         const types::TerrainPartialUpdate* data) {
  if (!pt || !data) return;
  {
    std::shared_lock lock(TerrainMutex());
    if (!TerrainNodes().contains(data->Space)) return;
  }
  auto cit = TerrainCopies().find(data->Space);
  if (cit == TerrainCopies().end()) return;
  SegmentCopies& copies = cit->second;
  struct Rebuild {
    std::string sid;
    int64_t qr, qc;
  };
  std::vector<Rebuild> rebuild;
  for (const auto& [sid, updates] : data->Segments) {
    auto sit = copies.find(sid);
    if (sit == copies.end() || !sit->second) continue;
    TerrainSegment& seg = *sit->second;
    for (const auto& u : updates) {
      if (!QuadrantExists(seg, u.QR, u.QC)) continue;
      rebuild.push_back({sid, u.QR, u.QC});
      auto& q = seg.Values[static_cast<size_t>(u.QR)][static_cast<size_t>(u.QC)];
      for (const auto& [row, col, height] : u.Updates) {
        if (row < 0 || row >= kQuadrantSize || col < 0 || col >= kQuadrantSize) continue;
        q.Values[static_cast<size_t>(row)][static_cast<size_t>(col)] = height;
      }
    }
  }
  for (const Rebuild& r : rebuild) {
    BuildQuadrant(data->Space, *pt, r.sid, *copies[r.sid], r.qr, r.qc);
  }
}

std::optional<TerrainNodeTable> TerrainNodesOf(const std::string& space) {
  std::shared_lock lock(TerrainMutex());
  auto it = TerrainNodes().find(space);
  if (it == TerrainNodes().end()) return std::nullopt;
  return it->second;
}

TerrainDraw DrawTerrainNodes(const std::string& space) {
  return DrawTerrainNodes(space, CurrentClip());
}

TerrainDraw DrawTerrainNodes(const std::string& space,
                             const std::optional<std::array<float, 16>>& clip) {
  TerrainDraw counts;
  std::shared_lock lock(TerrainMutex());
  vantor::MeshBuffer_Flush();
  // Terrain meshes carry no texture coordinates: with texturing on they would take the colour of
  // whatever texture the frame bound last (often a clear or black one) and not show.
  auto& gl = vantor::GL();
  const bool textured = gl.IsEnabled(vantor::gl::TEXTURE_2D);
  if (textured) gl.Disable(vantor::gl::TEXTURE_2D);
  utils::ScopeExit retexture([&gl, textured] {
    if (textured) gl.Enable(vantor::gl::TEXTURE_2D);
  });
  // The surfaces are lit by the scene's lights, whatever the mesh drawn before them left: after
  // an unlit line the relief would show flat, every face of a band one colour. Lines stay unlit,
  // as the scene's own are.
  const bool lit = gl.IsEnabled(vantor::gl::LIGHTING);
  utils::ScopeExit relight([&gl, lit] {
    if (lit) {
      gl.Enable(vantor::gl::LIGHTING);
    } else {
      gl.Disable(vantor::gl::LIGHTING);
    }
  });
  std::optional<bool> lighting;
  auto light = [&](bool on) {
    if (lighting == on) return;
    if (on) {
      gl.Enable(vantor::gl::LIGHTING);
    } else {
      gl.Disable(vantor::gl::LIGHTING);
    }
    lighting = on;
  };
  auto it = TerrainNodes().find(space);
  if (it == TerrainNodes().end()) return counts;
  // Runs keep the families' order, by name bytes: surfaces ("__terr_") before lines ("line_").
  TerrainKept& kept = KeptTerrains()[space];
  if (!kept.Laid) LayOut(kept, it->second);
  for (TerrainRun& run : kept.Runs) {
    if (run.Stale) counts.GatheredVertices += Gather(run, it->second);
    if (clip && OutsideView(*clip, run)) continue;
    for (const vantor::KeptBatch& b : run.Batches) {
      light(b.Kind() != vantor::gl::LINES);
      b.Draw();
      counts.DrawnVertices += b.VertexCount();
    }
  }
  return counts;
}

void ResetTerrainNodes() {
  std::unique_lock lock(TerrainMutex());
  TerrainNodes().clear();
  TerrainCopies().clear();
  KeptTerrains().clear();
}

void BuildTerrainNode(const TerrainQuadrantArgs& a) {
  const Quadrant q(a);
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  const float res = a.res, fl = a.floor;
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const float x = q.X(i), y = q.Y(j), d = q.D(j, i);
      const Color4 c1 = q.C(j, i);
      m->CQuad({x, y, fl}, -res, -res, kRight, kForward, c1, a.c2);
      m->CQuad({x, y, fl + d}, -res, res, kRight, kForward, c1, a.c2);
      struct Side {
        int64_t dj, di;
        float cx, cy;
        Vec3f axis;
        float sign;
      };
      const Side sides[4] = {{0, -1, x - q.hres, y, kForward, 1},
                             {0, 1, x + q.hres, y, kForward, -1},
                             {1, 0, x, y + q.hres, kRight, 1},
                             {-1, 0, x, y - q.hres, kRight, -1}};
      for (const Side& s : sides) {
        const float w = q.D(j + s.dj, i + s.di);
        if (!(d > w)) continue;
        m->CQuad({s.cx, s.cy, fl + w + 0.5f * (d - w)}, res, s.sign * (d - w), s.axis, kUp, c1,
                 a.c2);
      }
    }
  }
  Store(a.space, TerrainNodeName(a.space, a.sid, a.qr, a.qc), std::move(m));
}

void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines) {
  const Quadrant q(a);
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  std::shared_ptr<vantor::Mesh> ml;
  if (lines) ml = vantor::NewMesh(a.penWidth > 1 ? vantor::gl::TRIANGLES : vantor::gl::LINES);
  const Color4 c2 = a.c2;
  auto tri = [&](Vec3f p1, Vec3f p2, Vec3f p3, Color4 k1, Color4 k2, Color4 k3) {
    TriangleCB(*m, p1, p2, p3, k1, k2, k3, true, false, c2);
  };
  auto zero = [](Vec3f p) { return Vec3f{p.X, p.Y, 0}; };
  auto raised = [](Vec3f p) { return Vec3f{p.X, p.Y, p.Z + 0.1f}; };
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const Vec3f P = q.P(j, i);
      const Vec3f L{P.X - a.res, P.Y, q.D(j, i - 1)};
      const Vec3f U{P.X, P.Y - a.res, q.D(j - 1, i)};
      const Vec3f D{P.X - a.res, P.Y - a.res, q.D(j - 1, i - 1)};
      const Vec3f P0 = zero(P), L0 = zero(L), U0 = zero(U), D0 = zero(D);
      const bool firstRow = q.FirstRow(j), firstCol = q.FirstCol(i);
      if (firstRow && !firstCol) {
        tri(P, L, L0, c2, c2, c2);
        tri(L0, P0, P, c2, c2, c2);
      }
      if (q.LastRow(j) && !firstCol) {
        tri(L0, L, P, c2, c2, c2);
        tri(P, P0, L0, c2, c2, c2);
      }
      if (firstCol && !firstRow) {
        tri(U0, U, P, c2, c2, c2);
        tri(P, P0, U0, c2, c2, c2);
      }
      if (q.LastCol(i) && !firstRow) {
        tri(P, U, U0, c2, c2, c2);
        tri(U0, P0, P, c2, c2, c2);
      }
      if (firstRow || firstCol) continue;
      const Color4 cl = q.C(j, i - 1), cu = q.C(j - 1, i), cd = q.C(j - 1, i - 1), cp = q.C(j, i);
      tri(L, D, U, cl, cd, cu);
      tri(U, P, L, cu, cp, cl);
      tri(U0, D0, L0, c2, c2, c2);
      tri(L0, P0, U0, c2, c2, c2);
      if (lines) {
        DrawLine(*ml, raised(P), raised(U), c2, c2, a.penWidth, a.penSides);
        DrawLine(*ml, raised(P), raised(L), c2, c2, a.penWidth, a.penSides);
      }
    }
  }
  const std::string name = TerrainNodeName(a.space, a.sid, a.qr, a.qc);
  Store(a.space, name, std::move(m));
  if (ml) Store(a.space, "line_" + name, std::move(ml));
}

void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a) {
  const Quadrant q(a);
  auto m = vantor::NewMesh(a.penWidth > 1 ? vantor::gl::TRIANGLES : vantor::gl::LINES);
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const Vec3f P = q.P(j, i);
      const Color4 c1 = q.C(j, i);
      if (!q.FirstRow(j)) {
        DrawLine(*m, P, {P.X, P.Y - a.res, q.D(j - 1, i)}, c1, q.C(j - 1, i), a.penWidth,
                 a.penSides);
      }
      if (!q.FirstCol(i)) {
        DrawLine(*m, P, {P.X - a.res, P.Y, q.D(j, i - 1)}, c1, q.C(j, i - 1), a.penWidth,
                 a.penSides);
      }
    }
  }
  Store(a.space, TerrainNodeName(a.space, a.sid, a.qr, a.qc), std::move(m));
}

void DrawLine(vantor::Mesh& m, Vec3f a, Vec3f b, Color4 c1, Color4 c2, double penWidth,
              int64_t penSides) {
  if (penWidth > 1.0) {
    // One line per terrain line would flood the log: only under -verbose.
    log::VerbosePrintln("cylinder line c1 = " + ColourText(c1) + ", c2 = " + ColourText(c2));
    const Vec3f ab = Minus(a, b);
    const float len = Length(ab);
    if (!(len > 0) || !std::isfinite(len)) return;
    const Vec3f dir{ab.X / len, ab.Y / len, ab.Z / len};
    Vec3f r0 = Cross(dir, {1, 0, 0});
    if (Length(r0) < 0.001f) r0 = Cross(dir, {0, 1, 0});
    const float half = static_cast<float>(0.5 * penWidth);
    const float sides = static_cast<float>(penSides);
    std::shared_ptr<vantor::Mesh> target(&m, [](vantor::Mesh*) {});
    GetConeAsMesh(target, false, half, half, sides, sides, len, 1, 1, true, Cross(r0, dir), dir, r0,
                  types::VT_CYLINDER, false, c1, c2, a);
    return;
  }
  log::VerbosePrintln("regular line");
  m.Vertex3f(a.X, a.Y, a.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Color4f(c1.R, c1.G, c1.B, c1.A);
  m.Color4f(c2.R, c2.G, c2.B, c2.A);
}

}  // namespace gq::video
