// DrawVectorData: the entry of the vector translation and the line-like types.
#include "kelbrin/video/vector_translation.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_corners.h"
#include "kelbrin/video/mesh_planes.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_mesh.h"
#include "log/log.h"
#include "vantor/gl_api.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;
using types::Vector;
using vantor::Color4;
using vantor::Vec3f;

// Turns a table of vectors, grouped by type, into meshes recorded in the layer's order cache with
// a position and drawing flags. DrawVectorData fills a TranslationContext and walks the groups; a
// vector that still holds a usable mesh is recorded at once, and the others go to the line, flat
// and solid translators in turn. TranslateLineVector builds the line types and stores each mesh on
// its vector through Record, for the next pass to reuse. Plain lines also share equal meshes
// through a per-thread table. Mesh and position stay apart, so a moved layer needs no new meshes.
Vec3f Plus(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

// The first n slots, or none when one is missing.
template <size_t N>
std::optional<std::array<Vec3f, N>> Slots(const Vector& v) {
  std::array<Vec3f, N> out;
  for (size_t k = 0; k < N; ++k) {
    auto s = VectorSlot(v, k);
    if (!s) return std::nullopt;
    out[k] = *s;
  }
  return out;
}

// A turtle frame: centre, forward, up, right, then the parameter slots.
struct Frame {
  Vec3f Centre, V, U, R;
};
std::optional<Frame> FrameOf(const Vector& v) {
  auto s = Slots<4>(v);
  if (!s) return std::nullopt;
  return Frame{(*s)[0], (*s)[1], (*s)[2], (*s)[3]};
}

void Record(const TranslationContext& ctx, Vector& v, std::shared_ptr<vantor::Mesh> m, Vec3f at,
            bool lighting) {
  SetMesh(v, m);
  ctx.Cache->Add(static_cast<int64_t>(v.Type), std::move(m), at.X, at.Y, at.Z, ctx.TwoSided,
                 lighting);
}

// The cached mesh, or none when it must be built.
std::shared_ptr<vantor::Mesh> Cached(const TranslationContext& ctx, const Vector& v) {
  if (ctx.Invalidate) return nullptr;
  return MeshOf(v);
}

void SetColour(vantor::Mesh& m, Color4 c) { m.SetColor(c.R, c.G, c.B, c.A); }

// A line's mesh by everything it is made of and recorded with, bit for bit: its ends, colours
// and normal, and the flags the cache gives the mesh.
struct LineKey {
  // Six coordinates, eight colour parts and three normal parts make the 17 words. Comparing bits
  // keeps 0.0 and -0.0 apart and lets a NaN equal itself, so equal keys also have equal hashes.
  std::array<uint32_t, 17> Bits{};
  bool Lit = false, TwoSided = false;
  bool operator==(const LineKey&) const = default;
};
struct LineKeyHash {
  size_t operator()(const LineKey& k) const {
    // Only the array is hashed as bytes; the flags are mixed in below, because the whole struct
    // can hold padding whose value is not defined.
    const std::string_view bytes(reinterpret_cast<const char*>(k.Bits.data()), sizeof(k.Bits));
    return std::hash<std::string_view>{}(bytes) ^ (k.Lit ? 0x9e37u : 0) ^
           (k.TwoSided ? 0x79b9u : 0);
  }
};
// Turtles that walk one path draw segments equal to one another's: one mesh serves them all.
// The table holds the meshes of the scene's own vectors; it is emptied when the scene is
// translated anew and when it grows past a bound. Per thread, as the translation is.
constexpr size_t kSharedLinesKept = size_t{1} << 16;
std::unordered_map<LineKey, std::shared_ptr<vantor::Mesh>, LineKeyHash>& SharedLines() {
  thread_local std::unordered_map<LineKey, std::shared_ptr<vantor::Mesh>, LineKeyHash> lines;
  return lines;
}

// Point-list types: the points with the turtle offset when a turtle is drawn.
Vec3f P(const TranslationContext& ctx, Vec3f p) { return ctx.IsTurtle ? Plus(p, ctx.Offset) : p; }
// Turtle-frame types: the entry at the layer plus the centre (and the turtle offset).
Vec3f AtCentre(const TranslationContext& ctx, Vec3f centre) {
  // The circle, polygon and arc line builders are not given the centre, so it has to come in here.
  // Layer (10, 0, 0), centre (1, 2, 0) and offset (5, 0, 0) give (16, 2, 0) for a turtle and (11,
  // 2, 0) otherwise.
  return Plus(ctx.Layer, ctx.IsTurtle ? Plus(centre, ctx.Offset) : centre);
}

// Lines between the listed points, one colour.
std::shared_ptr<vantor::Mesh> Lines(std::initializer_list<Vec3f> points, Color4 c) {
  // LINES takes the points in pairs, so a corner shared by two edges is listed twice. No normals
  // are set; callers add them with normalizeMesh.
  auto m = vantor::NewMesh(gl::LINES);
  for (const Vec3f& p : points) {
    m->Vertex3f(p.X, p.Y, p.Z);
    m->Color4f(c.R, c.G, c.B, c.A);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> LineLoop(const Vector& v, Color4 c1, Color4 c2, Vec3f n) {
  auto m = vantor::NewMesh(gl::LINES);
  const size_t count = v.X.size();
  if (count < 2) return m;
  const float div = static_cast<float>(count - 1);
  // The colour changes by the same step at each point, whatever their distance. Three points with
  // red from 0 to 1 give a step of 0.5: the first segment goes 0 to 0.5, the second 0.5 to 1.
  // Nothing joins the last point to the first.
  const Color4 step{(c2.R - c1.R) / div, (c2.G - c1.G) / div, (c2.B - c1.B) / div,
                    (c2.A - c1.A) / div};
  Color4 c = c1;
  for (size_t i = 0; i + 1 < count; ++i) {
    // The slots are read without a check: the caller has made sure that Y and Z are at least as
    // long as X.
    const Vec3f a = *VectorSlot(v, i), b = *VectorSlot(v, i + 1);
    const Color4 next{c.R + step.R, c.G + step.G, c.B + step.B, c.A + step.A};
    m->Vertex3f(a.X, a.Y, a.Z);
    m->Color4f(c.R, c.G, c.B, c.A);
    m->Normal3f(n.X, n.Y, n.Z);
    m->Vertex3f(b.X, b.Y, b.Z);
    m->Color4f(next.R, next.G, next.B, next.A);
    m->Normal3f(n.X, n.Y, n.Z);
    c = next;
  }
  return m;
}

// The lighting flag of a type whose cached meshes are reused; none for the types rebuilt on
// every call and those this translation does not handle.
std::optional<bool> CachedEntryLighting(types::VectorType t, bool lightLines) {
  // For the line types this has to match the flag TranslateLineVector passes to Record, or a mesh
  // would change its lighting when it is reused.
  switch (t) {
    case types::VT_LINE:
    case types::VT_TRIANGLE_LINE:
    case types::VT_LINEQUAD:
    case types::VT_LINECUBE:
    case types::VT_LINE_SHARD:
    case types::VT_LINECIRCLE:
    case types::VT_LINEPOLY:
    case types::VT_LINELOOP:
      return lightLines;
    case types::VT_TRIANGLE:
    case types::VT_QUAD:
    case types::VT_BILLBOARD:
    case types::VT_CUSTOM_QUAD:
    case types::VT_CIRCLE:
    case types::VT_POLY:
      return true;
    default:
      return std::nullopt;
  }
}

// Where a cached mesh's entry goes: the layer, or for the turtle-frame types the layer plus
// the centre.
std::optional<Vec3f> CachedEntryPosition(const TranslationContext& ctx, const Vector& v) {
  // The two outline types here are the reusable ones that TranslateLineVector records with
  // AtCentre; if one were missing from this list, its mesh would jump to the bare layer position
  // on reuse.
  switch (v.Type) {
    case types::VT_LINECIRCLE:
    case types::VT_LINEPOLY:
    case types::VT_CIRCLE:
    case types::VT_POLY:
      if (auto c = VectorSlot(v, 0)) return AtCentre(ctx, *c);
      return std::nullopt;
    default:
      return ctx.Layer;
  }
}

}  // namespace

// Empties the calling thread's table only. Meshes still held by vectors or cache entries live on
// through their own pointers.
void ForgetSharedLineMeshes() { SharedLines().clear(); }

void SceneMesh::Draw(float x, float y, float z) {
  if (Mesh) Mesh->Draw(x, y, z);
}

void SceneMesh::DrawWithMeshBuffer(float x, float y, float z) {
  if (Mesh) Mesh->DrawWithMeshBuffer(x, y, z);
}

std::shared_ptr<vantor::Mesh> MeshOf(const types::Vector& v) {
  const types::Meshable* m = v.M().get();
  // The exact type is compared, so a class derived from SceneMesh is not taken for one. A vector
  // holding nothing or something else counts as having no mesh.
  if (!m || typeid(*m) != typeid(SceneMesh)) return nullptr;
  return static_cast<const SceneMesh*>(m)->Mesh;
}

void SetMesh(types::Vector& v, std::shared_ptr<vantor::Mesh> m) {
  types::Meshable* held = v.M().get();
  if (held && typeid(*held) == typeid(SceneMesh)) {
    auto* s = static_cast<SceneMesh*>(held);
    s->Mesh = std::move(m);
  } else {
    v.SetM(std::make_shared<SceneMesh>(std::move(m)));
  }
}

std::optional<Vec3f> VectorSlot(const types::Vector& v, size_t k) {
  if (k >= v.X.size() || k >= v.Y.size() || k >= v.Z.size()) return std::nullopt;
  return Vec3f{v.X[k], v.Y[k], v.Z[k]};
}

std::optional<Color4> VectorColour(const types::FloatArray& c) {
  if (c.size() < 4) return std::nullopt;
  return Color4{c[0], c[1], c[2], c[3]};
}

void normalizeMesh(vantor::Mesh& m, Vec3f n, bool lightLines) {
  if (!lightLines) return;
  // Normals already there are overwritten and the missing ones appended, so that each vertex ends
  // with one. With 2 normals and 6 vertices, two are set and four added.
  const int existing = m.NormalCount();
  for (int i = 0; i < existing; ++i) m.SetNormal3f(i, n.X, n.Y, n.Z);
  for (int i = existing; i < m.VertexCount(); ++i) m.Normal3f(n.X, n.Y, n.Z);
}

// True means the type belongs here, not that something was recorded: a vector short of slots or
// colours also returns true, adds no entry and is kept from the other translators. False is for
// other types only.
bool TranslateLineVector(const TranslationContext& ctx, types::Vector& v) {
  const Vec3f n = ctx.LinesNormal;
  const auto c1 = VectorColour(v.RGBA);
  const bool lit = ctx.LightLines;
  switch (v.Type) {
    case types::VT_LINE: {
      auto s = Slots<2>(v);
      const auto c2 = VectorColour(v.RGBA2());
      if (!s || !c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const Vec3f a = P(ctx, (*s)[0]), b = P(ctx, (*s)[1]);
        LineKey key;
        // The ends go in with the turtle offset applied, so a point at (1, 0, 0) moved by (2, 0,
        // 0) matches a fixed one at (3, 0, 0). Direction counts too: the same line drawn the other
        // way has another key.
        key.Bits = {std::bit_cast<uint32_t>(a.X),   std::bit_cast<uint32_t>(a.Y),
                    std::bit_cast<uint32_t>(a.Z),   std::bit_cast<uint32_t>(b.X),
                    std::bit_cast<uint32_t>(b.Y),   std::bit_cast<uint32_t>(b.Z),
                    std::bit_cast<uint32_t>(c1->R), std::bit_cast<uint32_t>(c1->G),
                    std::bit_cast<uint32_t>(c1->B), std::bit_cast<uint32_t>(c1->A),
                    std::bit_cast<uint32_t>(c2->R), std::bit_cast<uint32_t>(c2->G),
                    std::bit_cast<uint32_t>(c2->B), std::bit_cast<uint32_t>(c2->A),
                    std::bit_cast<uint32_t>(n.X),   std::bit_cast<uint32_t>(n.Y),
                    std::bit_cast<uint32_t>(n.Z)};
        key.Lit = lit;
        key.TwoSided = ctx.TwoSided;
        auto& lines = SharedLines();
        // A translation that must build every mesh anew takes none from the table either.
        if (auto it = ctx.Invalidate ? lines.end() : lines.find(key); it != lines.end()) {
          m = it->second;
        } else {
          m = vantor::NewMesh(gl::LINES);
          m->Vertex3f(a.X, a.Y, a.Z);
          m->Color4f(c1->R, c1->G, c1->B, c1->A);
          m->Normal3f(n.X, n.Y, n.Z);
          m->Vertex3f(b.X, b.Y, b.Z);
          m->Color4f(c2->R, c2->G, c2->B, c2->A);
          m->Normal3f(n.X, n.Y, n.Z);
          // At 65536 entries the table is emptied, not trimmed. Vectors and cache entries keep
          // their meshes; only the sharing starts afresh.
          if (lines.size() >= kSharedLinesKept) lines.clear();
          // With Invalidate set the key may already be present, and a plain insert would leave the
          // old mesh for later lines to find.
          lines.insert_or_assign(key, m);
        }
      }
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    case types::VT_TRIANGLE_LINE: {
      auto s = Slots<3>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const Vec3f a = P(ctx, (*s)[0]), b = P(ctx, (*s)[1]), c = P(ctx, (*s)[2]);
        m = Lines({a, b, b, c, c, a}, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    case types::VT_LINEQUAD: {
      auto s = Slots<4>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const Vec3f a = P(ctx, (*s)[0]), b = P(ctx, (*s)[1]), c = P(ctx, (*s)[2]),
                    d = P(ctx, (*s)[3]);
        // The slots run row by row, not round the rim. Corners (0, 0), (1, 0), (0, 1), (1, 1) give
        // the four sides this way; taking a, b, c, d in turn would draw both diagonals.
        m = Lines({a, b, b, d, d, c, c, a}, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    case types::VT_LINECUBE: {
      auto s = Slots<8>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        m = GetCubeAsLinesV(*s);
        SetColour(*m, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    case types::VT_LINE_SHARD: {
      auto s = Slots<6>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const auto& p = *s;
        m = GetShardAsLinesV(p[0], p[1], p[2], p[3], p[4], p[5]);
        SetColour(*m, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    case types::VT_LINECIRCLE: {
      auto f = FrameOf(v);
      auto p = VectorSlot(v, 4);
      if (!f || !p || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        m = GetCircleAsLinesLoop(gl::LINE_LOOP, p->X, p->Y, f->V, f->U, f->R, lit);
        SetColour(*m, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, AtCentre(ctx, f->Centre), lit);
      return true;
    }
    case types::VT_LINEPOLY: {
      auto f = FrameOf(v);
      auto p = VectorSlot(v, 4);
      if (!f || !p || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        // A Z of 0 in slot 4 counts as 1; other values are used as they are.
        const float skew = p->Z == 0 ? 1.0f : p->Z;
        m = GetPolyAsLinesLoop(gl::LINE_LOOP, p->X, p->Y, skew, f->V, f->U, f->R);
        SetColour(*m, *c1);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, AtCentre(ctx, f->Centre), lit);
      return true;
    }
    case types::VT_LINEARC: {
      auto f = FrameOf(v);
      auto p = VectorSlot(v, 4), q = VectorSlot(v, 5);
      const auto c2 = VectorColour(v.RGBA2());
      if (!f || !p || !q || !c1 || !c2) return true;
      // A mesh held from an earlier call is not asked for, since it may be a line strip where the
      // export needs pipes, or the other way round.
      std::shared_ptr<vantor::Mesh> m;
      if (ctx.STLExport) {
        log::Println("in cylarc");
        const int64_t segments = TruncCount(q->Y, 0, kMaxArcSegments).value_or(0);
        m = GetArcAsPipes(gl::TRIANGLES, p->X, p->Y, 0, f->V, f->U, f->R, ctx.TwoSided, q->X, *c1,
                          *c2, p->Z, segments);
      } else {
        m = GetArcAsLinesStrip2(gl::LINE_STRIP, p->X, p->Y, 0, f->V, f->U, f->R, ctx.TwoSided, q->X,
                                *c1, *c2, p->Z);
        normalizeMesh(*m, n, lit);
      }
      Record(ctx, v, m, AtCentre(ctx, f->Centre), lit);
      return true;
    }
    case types::VT_LINELOOP: {
      const auto c2 = VectorColour(v.RGBA2());
      if (!c1 || !c2 || v.Y.size() < v.X.size() || v.Z.size() < v.X.size()) return true;
      auto m = Cached(ctx, v);
      if (!m) m = LineLoop(v, *c1, *c2, n);
      Record(ctx, v, m, ctx.Layer, lit);
      return true;
    }
    default:
      return false;
  }
}

void GraphicsLayer::DrawVectorData(bool twosided, const VectorTable& data, bool isTurtle,
                                   const types::Vector* turtleAttr) {
  TranslationContext ctx;
  ctx.Cache = meshCache.get();
  if (!ctx.Cache) return;
  if (Spec) {
    const auto pos = Spec->GetPos();
    ctx.Layer = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                 static_cast<float>(pos[2])};
  }
  if (isTurtle && turtleAttr) {
    if (auto o = VectorSlot(*turtleAttr, 0)) ctx.Offset = *o;
  }
  ctx.IsTurtle = isTurtle;
  ctx.TwoSided = twosided;
  if (!PxMesh) PxMesh = GetCubeAsTriangles(20, 20, 20);
  vantor::GL().Color4f(1, 1, 1, 1);
  float width = settings::LineWidth[0].load();
  // The negated test also catches NaN, for which the comparison is false; isfinite catches
  // infinity.
  if (!(width > 0) || !std::isfinite(width)) width = settings::DefaultLineWidth.load();
  GetSceneGL().LineWidth(width);
  // The table is ordered by type, so like meshes meet in runs when replayed.
  for (const auto& [type, list] : data) {
    ctx.Cache->BeginGroup(twosided, static_cast<int64_t>(type));
    // The settings are read once per group, so the vectors of one type are all translated under
    // the same values.
    ctx.LightLines = settings::LightLines.load();
    const auto ln = settings::LinesNormal.Get();
    ctx.LinesNormal = {static_cast<float>(ln[0]), static_cast<float>(ln[1]),
                       static_cast<float>(ln[2])};
    ctx.Invalidate = settings::InvalidateSceneCache.load();
    ctx.STLExport = settings::STLExportRequested.load();
    // The flag follows the group's type, which is why the shortcut below also compares the
    // vector's own type; a vector filed under another type goes to the translators.
    const auto lighting = CachedEntryLighting(type, ctx.LightLines);
    for (const auto& v : list) {
      if (!v) continue;
      // A mesh kept from an earlier rebuild was made from these very slots: it is recorded as
      // it stands, without reading the vector again.
      if (lighting && !ctx.Invalidate && v->Type == type) {
        auto m = MeshOf(*v);
        auto at = m ? CachedEntryPosition(ctx, *v) : std::nullopt;
        if (at) {
          // Position and two-sidedness come from this call, not from the one that built the mesh.
          ctx.Cache->Add(static_cast<int64_t>(type), std::move(m), at->X, at->Y, at->Z, twosided,
                         *lighting);
          continue;
        }
      }
      // Types that draw nothing add no entry.
      if (!TranslateLineVector(ctx, *v) && !TranslateFlatVector(ctx, *v)) {
        TranslateSolidVector(ctx, *v);
      }
    }
  }
}

}  // namespace gq::video
