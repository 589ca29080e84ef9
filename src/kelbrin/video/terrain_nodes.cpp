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
#include "kelbrin/video/mesh_sink.h"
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
  return shapes::ColorForHeight<Color4>(h, palette);
}

std::string TerrainNodeName(const std::string& space, const std::string& sid, int64_t qr,
                            int64_t qc) {
  return shapes::TerrainNodeKey(space, sid, qr, qc);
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
  Store(a.space, TerrainNodeName(a.space, a.sid, a.qr, a.qc), shapes::VoxelQuadrant<WindowSink>(a));
}

void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines) {
  const auto kind = a.penWidth > 1 ? vantor::gl::TRIANGLES : vantor::gl::LINES;
  std::shared_ptr<vantor::Mesh> ml = lines ? vantor::NewMesh(kind) : nullptr;
  auto draw = [&a](vantor::Mesh& to, Vec3f p, Vec3f q, Color4 c1, Color4 c2) {
    DrawLine(to, p, q, c1, c2, a.penWidth, a.penSides);
  };
  auto m = shapes::TriangleQuadrant<WindowSink>(a, ml.get(), draw);
  const std::string name = TerrainNodeName(a.space, a.sid, a.qr, a.qc);
  Store(a.space, name, std::move(m));
  if (ml) Store(a.space, "line_" + name, std::move(ml));
}

void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a) {
  auto m = vantor::NewMesh(a.penWidth > 1 ? vantor::gl::TRIANGLES : vantor::gl::LINES);
  auto draw = [&a](vantor::Mesh& to, Vec3f p, Vec3f q, Color4 c1, Color4 c2) {
    DrawLine(to, p, q, c1, c2, a.penWidth, a.penSides);
  };
  shapes::WireQuadrant<WindowSink>(a, *m, draw);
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
  shapes::LinePair(m, a, b, c1, c2);
}

}  // namespace gq::video
