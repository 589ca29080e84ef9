#include "kelbrin/video/order_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/types/world/vector.h"
#include "kelbrin/video/scene_gl.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/raster_mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

constexpr uint32_t kGLLighting = 0x0B50;
constexpr int kGLNearest = 0x2600;

// Kinds that always begin a draw call of their own.
bool AlwaysNewBatch(int64_t prim) {
  return prim == types::VT_CUBE || prim == types::VT_QUAD || prim == types::VT_BILLBOARD ||
         prim == types::VT_ARC || prim == types::VT_LINEARC;
}

// Kinds that always set their GL state anew.
bool AlwaysNewState(int64_t prim) {
  return prim == types::VT_CUBE || prim == types::VT_QUAD || prim == types::VT_BILLBOARD;
}

bool SameState(const vantor::Mesh& a, const vantor::Mesh& b) {
  const bool textures = (!a.Texture && !b.Texture) ||
                        (a.Texture && b.Texture && a.Texture->Handle() == b.Texture->Handle());
  return textures && a.GLLightingEnabled == b.GLLightingEnabled && a.GLTwoSided == b.GLTwoSided;
}

}  // namespace

std::shared_ptr<OrderCache> NewOrderCache() { return std::make_shared<OrderCache>(); }

// One draw call of a group, with the state applied before it when `State` is set.
struct OrderCache::Step {
  std::shared_ptr<vantor::Mesh> State;
  vantor::KeptBatch Batch;
};

// The keys of a group's drawn set, named so that the group's record may hold them.
namespace order_keys {

// The ends of a line segment as drawn (offset applied).
using SegmentKey = std::array<float, 6>;

struct SegmentHash {
  size_t operator()(const SegmentKey& k) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (float f : k) {
      h ^= std::bit_cast<uint32_t>(f == 0 ? 0.0f : f);
      h *= 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    return static_cast<size_t>(h);
  }
};

// What decides a segment's pixels besides its ends: one colour on both ends, opaque, the
// normal and the mesh state. Two segments of one style that end at the same points draw the
// same pixels with the same depths.
struct SegmentStyle {
  std::array<float, 4> Colour{};
  std::array<float, 3> Normal{};
  bool HasNormal = false;
  bool Lighting = false, TwoSided = false;
  bool operator==(const SegmentStyle&) const = default;
};

}  // namespace order_keys

using order_keys::SegmentHash;
using order_keys::SegmentKey;
using order_keys::SegmentStyle;

namespace {

// The style of a mesh that is one opaque segment of one colour, untextured; none otherwise.
std::optional<SegmentStyle> StyleOf(const vantor::Mesh& m) {
  if (m.Type() != vantor::gl::LINES || m.VertexCount() != 2 || m.HasIntVerts() || m.Texture ||
      !m.HasColors() || m.Colors().size() < 8 || m.Vertices().size() < 6) {
    return std::nullopt;
  }
  const auto& c = m.Colors();
  SegmentStyle s;
  for (size_t i = 0; i < 4; ++i) {
    if (c[i] != c[i + 4]) return std::nullopt;
    s.Colour[i] = c[i];
  }
  if (!(s.Colour[3] >= 1)) return std::nullopt;  // blending would add a second layer
  if (m.HasNormals()) {
    const auto& n = m.Normals();
    if (n.size() < 6) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
      if (n[i] != n[i + 3]) return std::nullopt;
      s.Normal[i] = n[i];
    }
    s.HasNormal = true;
  }
  s.Lighting = m.GLLightingEnabled;
  s.TwoSided = m.GLTwoSided;
  return s;
}

}  // namespace

// A run of Data and what Replay kept of it: the batches of its first `Gathered` entries and
// where the merging stood after them. While every segment gathered since the last change of
// style shares one style, a segment equal to one of them is drawn already and is left out.
struct OrderCache::Group {
  bool TwoSided = false;
  int64_t Type = 0;
  bool Named = false;
  size_t First = 0, Count = 0;
  size_t Gathered = 0;
  std::vector<Step> Steps;
  int64_t LastPrim = 0;
  uint32_t LastKind = 0;
  std::shared_ptr<vantor::Mesh> Last;
  std::optional<SegmentStyle> Style;
  std::unordered_set<SegmentKey, SegmentHash> Drawn;
};

OrderCache::OrderCache() = default;
OrderCache::~OrderCache() = default;

void OrderCache::Empty() {
  Data.clear();
  groups_.clear();
}

void OrderCache::BeginGroup(bool twosided, int64_t type) {
  if (!groups_.empty()) {
    const Group& g = groups_.back();
    if (g.Named && g.TwoSided == twosided && g.Type == type) return;
  }
  Group g;
  g.TwoSided = twosided;
  g.Type = type;
  g.Named = true;
  g.First = Data.size();
  groups_.push_back(std::move(g));
}

void OrderCache::Add(int64_t prim, std::shared_ptr<vantor::Mesh> v, float x, float y, float z,
                     bool twosided, bool lighting) {
  if (v) {
    v->GLTwoSided = twosided;
    v->GLLightingEnabled = lighting;
  }
  if (groups_.empty()) {
    groups_.emplace_back();
    groups_.back().First = Data.size();
  }
  Data.push_back({std::move(v), x, y, z, prim});
  ++groups_.back().Count;
}

void OrderCache::Merge(OrderCache&& more) {
  for (Group& add : more.groups_) {
    if (add.Count == 0) continue;
    auto key = [](const Group& g) { return std::make_pair(g.TwoSided, g.Type); };
    auto at = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
      return g.Named == add.Named && key(g) == key(add);
    });
    if (at == groups_.end()) {
      at = !add.Named ? groups_.end()
                      : std::find_if(groups_.begin(), groups_.end(),
                                     [&](const Group& g) { return g.Named && key(g) > key(add); });
      Group g;
      g.TwoSided = add.TwoSided;
      g.Type = add.Type;
      g.Named = add.Named;
      g.First = at == groups_.end() ? Data.size() : at->First;
      at = groups_.insert(at, std::move(g));
    }
    const size_t pos = at->First + at->Count;
    auto from = more.Data.begin() + static_cast<std::ptrdiff_t>(add.First);
    Data.insert(Data.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(from),
                std::make_move_iterator(from + static_cast<std::ptrdiff_t>(add.Count)));
    at->Count += add.Count;
    for (auto later = at + 1; later != groups_.end(); ++later) later->First += add.Count;
  }
  more.Empty();
}

void OrderCache::applyMeshState(const vantor::Mesh& m) {
  auto& gl = vantor::GL();
  if (m.GLLightingEnabled) {
    gl.Enable(kGLLighting);
  } else {
    gl.Disable(kGLLighting);
  }
  lastLightMode = m.GLLightingEnabled;
  GetSceneGL().LightModelTwoSide(m.GLTwoSided);
  lastTwoSided = m.GLTwoSided;
  if (m.Texture) {
    gl.BindTexture(vantor::gl::TEXTURE_2D, m.Texture->Handle());
    gl.TexParameteri(vantor::gl::TEXTURE_2D, vantor::gl::TEXTURE_MIN_FILTER, kGLNearest);
    gl.TexParameteri(vantor::gl::TEXTURE_2D, vantor::gl::TEXTURE_MAG_FILTER, kGLNearest);
    lastTextureId = m.Texture->Handle();
  } else {
    gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
    lastTextureId = 0;
  }
}

// Gathers the group's entries past those kept, continuing the merging where it stood: a run of
// compatible meshes shares a batch; a change of kind, of vector type or of state, and the kinds
// that never join, begin a new one.
void OrderCache::Gather(Group& g) {
  for (size_t i = g.First + g.Gathered; i < g.First + g.Count; ++i) {
    const OrderCacheEntry& e = Data[i];
    if (!e.M) continue;
    const vantor::Mesh& m = *e.M;
    const uint32_t k = m.Type();
    const int64_t p = e.Prim;
    if (auto style = StyleOf(m); !style || style != g.Style || p != g.LastPrim) {
      g.Drawn.clear();
      g.Style = style;
    }
    if (g.Style) {
      const auto& v = m.Vertices();
      const SegmentKey key = {v[0] + e.X, v[1] + e.Y, v[2] + e.Z,
                              v[3] + e.X, v[4] + e.Y, v[5] + e.Z};
      if (!g.Drawn.insert(key).second && g.Last) {
        ++skippedSegments_;
        continue;
      }
    }
    const bool joins = g.Last && p == g.LastPrim && k == g.LastKind &&
                       g.LastKind != vantor::gl::LINE_LOOP &&
                       g.LastKind != vantor::gl::TRIANGLE_FAN && !AlwaysNewBatch(p);
    const bool state = !g.Last || !SameState(m, *g.Last) || AlwaysNewState(p);
    if (!joins || state) g.Steps.push_back({state ? e.M : nullptr, vantor::KeptBatch(k)});
    if (!g.Steps.back().Batch.Append(m, e.X, e.Y, e.Z)) {
      // Integer and float vertices never share a batch.
      g.Steps.push_back({nullptr, vantor::KeptBatch(k)});
      g.Steps.back().Batch.Append(m, e.X, e.Y, e.Z);
    }
    gatheredVertices_ += m.VertexCount();
    g.LastPrim = p;
    g.LastKind = k;
    g.Last = e.M;
  }
  g.Gathered = g.Count;
}

void OrderCache::Replay() {
  drawnVertices_ = 0;
  gatheredVertices_ = 0;
  skippedSegments_ = 0;
  vantor::MeshBuffer_Flush();
  for (Group& g : groups_) {
    if (g.Gathered < g.Count) Gather(g);
    for (const Step& s : g.Steps) {
      if (s.State) applyMeshState(*s.State);
      s.Batch.Draw();
      drawnVertices_ += s.Batch.VertexCount();
    }
  }
}

namespace {

constexpr uint32_t kGLQuads = 7;
// Vertices moved for one posed draw at most; longer runs of poses are drawn in parts.
constexpr size_t kPosedVertices = size_t{1} << 17;

// Kinds whose primitives stand alone: the vertices of many draws, end to end, draw the same.
bool SeparatePrimitives(uint32_t kind) {
  return kind == vantor::gl::POINTS || kind == vantor::gl::LINES || kind == vantor::gl::TRIANGLES ||
         kind == kGLQuads;
}

// The inverse transpose of the pose's upper 3x3 (what GL moves normals by, row-major), or false
// when the pose cannot be inverted.
bool NormalMatrix(const std::array<float, 16>& m, std::array<float, 9>& out) {
  auto a = [&m](int r, int c) { return static_cast<double>(m[static_cast<size_t>(c * 4 + r)]); };
  const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  if (!std::isfinite(det) || det == 0) return false;
  const double c10 = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  const double c11 = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  const double c12 = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  const double c20 = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  const double c21 = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  const double c22 = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  const double cof[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  for (size_t i = 0; i < 9; ++i) out[i] = static_cast<float>(cof[i] / det);
  return true;
}

}  // namespace

bool OrderCache::Posable() const {
  for (const Group& g : groups_) {
    for (const Step& s : g.Steps) {
      const vantor::KeptBatch& b = s.Batch;
      if (b.VertexCount() <= 0) continue;
      if (!SeparatePrimitives(b.Kind()) || b.IntegerVertices()) return false;
      if (s.State && s.State->Texture) return false;
      const auto& c = b.Colors();
      if (c.size() < static_cast<size_t>(b.VertexCount()) * 4) return false;
      for (size_t i = 3; i < c.size(); i += 4) {
        if (!(c[i] >= 1)) return false;  // blending makes the order of the poses show
      }
    }
  }
  return true;
}

void OrderCache::DrawPosed(std::span<const std::array<float, 16>> poses,
                           std::span<const std::array<float, 9>> normals) {
  auto& gl = vantor::GL();
  vantor::MeshBuffer_Flush();
  for (Group& g : groups_) {
    for (const Step& s : g.Steps) {
      if (s.State) applyMeshState(*s.State);
      const vantor::KeptBatch& b = s.Batch;
      const size_t n = static_cast<size_t>(std::max(b.VertexCount(), 0));
      if (n == 0) continue;
      const size_t total = n * poses.size();
      const auto& v = b.Vertices();
      const auto& nv = b.Normals();
      const auto& t = b.TexCoords();
      const auto& c = b.Colors();
      posedV_.resize(total * 3);
      posedN_.resize(nv.empty() ? 0 : total * 3);
      posedT_.resize(t.empty() ? 0 : total * 2);
      posedC_.resize(total * 4);
      for (size_t p = 0; p < poses.size(); ++p) {
        const auto& m = poses[p];
        float* out = posedV_.data() + p * n * 3;
        for (size_t i = 0; i < n; ++i) {
          const float x = v[i * 3], y = v[i * 3 + 1], z = v[i * 3 + 2];
          for (size_t r = 0; r < 3; ++r) {
            out[i * 3 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
          }
        }
        if (!nv.empty()) {
          const auto& q = normals[p];
          float* no = posedN_.data() + p * n * 3;
          for (size_t i = 0; i < n; ++i) {
            const float x = nv[i * 3], y = nv[i * 3 + 1], z = nv[i * 3 + 2];
            for (size_t r = 0; r < 3; ++r) {
              no[i * 3 + r] = q[r * 3] * x + q[r * 3 + 1] * y + q[r * 3 + 2] * z;
            }
          }
        }
        std::copy(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n * 4),
                  posedC_.begin() + static_cast<std::ptrdiff_t>(p * n * 4));
        if (!t.empty()) {
          std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n * 2),
                    posedT_.begin() + static_cast<std::ptrdiff_t>(p * n * 2));
        }
      }
      // Client arrays: no buffer may be bound.
      gl.BindBuffer(vantor::gl::ARRAY_BUFFER, 0);
      gl.EnableClientState(vantor::gl::VERTEX_ARRAY);
      if (!posedN_.empty()) gl.EnableClientState(vantor::gl::NORMAL_ARRAY);
      if (!posedT_.empty()) gl.EnableClientState(vantor::gl::TEXTURE_COORD_ARRAY);
      gl.EnableClientState(vantor::gl::COLOR_ARRAY);
      gl.VertexPointer(3, vantor::gl::FLOAT, 0, posedV_.data());
      if (!posedT_.empty()) gl.TexCoordPointer(2, vantor::gl::FLOAT, 0, posedT_.data());
      if (!posedN_.empty()) gl.NormalPointer(vantor::gl::FLOAT, 0, posedN_.data());
      gl.ColorPointer(4, vantor::gl::FLOAT, 0, posedC_.data());
      gl.Enable(vantor::gl::COLOR_MATERIAL);
      gl.DrawArrays(b.Kind(), 0, static_cast<int>(total));
      gl.DisableClientState(vantor::gl::VERTEX_ARRAY);
      if (!posedN_.empty()) gl.DisableClientState(vantor::gl::NORMAL_ARRAY);
      if (!posedT_.empty()) gl.DisableClientState(vantor::gl::TEXTURE_COORD_ARRAY);
      gl.DisableClientState(vantor::gl::COLOR_ARRAY);
      drawnVertices_ += static_cast<int64_t>(total);
      ++posedCalls_;
    }
  }
}

std::span<const std::array<float, 16>> OrderCache::DistinctPoses(
    std::span<const std::array<float, 16>> poses) {
  // An open-addressed table of pose indexes (plus one), at most half full.
  size_t size = 16;
  while (size < poses.size() * 2) size *= 2;
  poseSlots_.assign(size, 0);
  distinctPoses_.clear();
  for (size_t i = 0; i < poses.size(); ++i) {
    const auto& m = poses[i];
    const std::string_view bytes(reinterpret_cast<const char*>(m.data()), sizeof(m));
    size_t at = std::hash<std::string_view>{}(bytes) & (size - 1);
    bool seen = false;
    while (poseSlots_[at] != 0) {
      if (std::memcmp(poses[poseSlots_[at] - 1].data(), m.data(), sizeof(m)) == 0) {
        seen = true;
        break;
      }
      at = (at + 1) & (size - 1);
    }
    if (seen) {
      ++repeatedPoses_;
      continue;
    }
    poseSlots_[at] = i + 1;
    distinctPoses_.push_back(m);
  }
  return distinctPoses_;
}

void OrderCache::ReplayPosed(std::span<const std::array<float, 16>> poses) {
  posedCalls_ = 0;
  singlePoses_ = 0;
  repeatedPoses_ = 0;
  for (Group& g : groups_) {
    if (g.Gathered < g.Count) Gather(g);
  }
  auto& gl = vantor::GL();
  int64_t drawn = 0;
  auto single = [&](const std::array<float, 16>& m) {
    gl.PushMatrix();
    gl.MultMatrixf(m.data());
    Replay();
    gl.PopMatrix();
    drawn += drawnVertices_;
    ++singlePoses_;
  };
  if (!Posable()) {
    for (const auto& m : poses) single(m);
    drawnVertices_ = drawn;
    return;
  }
  poses = DistinctPoses(poses);
  size_t perPose = 0;
  for (const Group& g : groups_) {
    for (const Step& s : g.Steps)
      perPose += static_cast<size_t>(std::max(s.Batch.VertexCount(), 0));
  }
  const size_t room = std::max<size_t>(1, kPosedVertices / std::max<size_t>(perPose, 1));
  std::vector<std::array<float, 9>> normals;
  normals.reserve(std::min(room, poses.size()));
  size_t from = 0;  // the first pose of the run being gathered
  auto flush = [&](size_t to) {
    if (to > from) {
      drawnVertices_ = 0;
      DrawPosed(poses.subspan(from, to - from), normals);
      drawn += drawnVertices_;
    }
    normals.clear();
    from = to;
  };
  for (size_t i = 0; i < poses.size(); ++i) {
    if (i - from == room) flush(i);
    std::array<float, 9> q;
    if (NormalMatrix(poses[i], q)) {
      normals.push_back(q);
      continue;
    }
    flush(i);
    single(poses[i]);
    from = i + 1;
  }
  flush(poses.size());
  drawnVertices_ = drawn;
}

std::map<std::string, std::shared_ptr<vantor::RasterMesh>> OrderCache::BuildFauxGLMesh(
    bool mono) const {
  std::map<std::string, std::shared_ptr<vantor::RasterMesh>> out;
  for (const auto& e : Data) {
    if (!e.M) continue;
    auto& f = out[mono ? std::string("mono") : e.M->GetMeshStaticColor()];
    if (!f) f = std::make_shared<vantor::RasterMesh>();
    e.M->DrawToFauxGLMesh(*f, e.X, e.Y, e.Z);
  }
  // The single mono mesh would go through the simplifier at factor 1, which keeps every
  // triangle: it is handed on as built.
  return out;
}

std::string OrderCache::BuildJSON() const {
  std::string positions = "var TRIANGLE_POSITIONS = [\n";
  std::string colors = "var VERTEX_COLORS = [\n";
  std::string normals = "var VERTEX_NORMALS = [\n";
  for (const auto& e : Data) {
    if (!e.M) continue;
    positions += e.M->JSONVertex(e.X, e.Y, e.Z);
    colors += e.M->JSONColor();
    normals += e.M->JSONNormal();
  }
  positions += "];\n";
  colors += "];\n";
  normals += "];\n";
  return "// start of vertex and color data\n" + positions + "\n" + colors + "\n" + normals;
}

}  // namespace gq::video
