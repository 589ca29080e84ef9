// The solid types of the vector translation: boxes, pyramids, shards, spheres, stacked spheres,
// polyhedra and the solids swept round the turtle's forward axis. All are lit and take the
// call's two-sided flag; counts read from slots are truncated and clamped before use.
#include <cmath>

#include "core/types/world/texture_info.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_corners.h"
#include "kelbrin/video/mesh_polyhedra.h"
#include "kelbrin/video/mesh_rounds.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_mesh.h"
#include "kelbrin/video/vector_translation.h"
#include "vantor/gl_api.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using types::Vector;

// Integer slot values: truncated toward zero, within ±kMaxSlotCount, 0 when not a number.
constexpr int64_t kMaxSlotCount = int64_t{1} << 30;
int64_t I(float f) { return TruncCount(f, -kMaxSlotCount, kMaxSlotCount).value_or(0); }

// Adds componentwise. AtCentre and the sphere case use it to move a centre.
Vec3f Plus(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

// The layer shift applies to every centre, the turtle offset only when the context is a turtle's.
// With centre (1, 0, 0), Layer (0, 0, 5) and Offset (10, 0, 0) the result is (11, 0, 5) for a
// turtle and (1, 0, 5) otherwise.
Vec3f AtCentre(const TranslationContext& ctx, Vec3f centre) {
  return Plus(ctx.Layer, ctx.IsTurtle ? Plus(centre, ctx.Offset) : centre);
}

// Keeps the mesh on the vector for Cached to find later, then queues it under the vector's type.
// SetMesh has to come first, because the move leaves m empty. Reused meshes pass through here too,
// so each translation queues its solid again, at the current position.
void Record(const TranslationContext& ctx, Vector& v, std::shared_ptr<vantor::Mesh> m, Vec3f at) {
  SetMesh(v, m);
  ctx.Cache->Add(static_cast<int64_t>(v.Type), std::move(m), at.X, at.Y, at.Z, ctx.TwoSided, true);
}

// Null tells the caller to build. Nothing here compares the slots, colours or two-sided flag with
// those the mesh was built from, so Invalidate is what forces a rebuild after such a change.
std::shared_ptr<vantor::Mesh> Cached(const TranslationContext& ctx, const Vector& v) {
  return ctx.Invalidate ? nullptr : MeshOf(v);
}

void SetColour(vantor::Mesh& m, Color4 c) { m.SetColor(c.R, c.G, c.B, c.A); }

// Reads slots 0 to N - 1, all or nothing: the first missing slot gives nullopt, so callers never
// see a partly filled array.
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

// Dereferences v.Info() unchecked, so the caller must have tested it, as Cube does through its
// textured flag.
std::array<float, 2> Extent(const Vector& v, types::TexCoordIndex i, std::array<float, 2> dflt) {
  if (auto it = v.Info()->TexCoords.find(i); it != v.Info()->TexCoords.end()) {
    return {it->second[0], it->second[1]};
  }
  return dflt;
}

std::shared_ptr<vantor::Mesh> Cube(const TranslationContext& ctx, const Vector& v,
                                   const std::array<Vec3f, 8>& corners, Color4 c1, Color4 c2) {
  const bool textured = v.Info() && (v.Info()->TextureID != 0 || v.Info()->FauxTexture);
  std::array<float, 2> front{1, 1}, left{1, 1}, top{1, 1};
  // Without an entry the front extent falls back to 0, 0, while left and top fall back to 1, 1.
  if (textured) {
    front = Extent(v, types::TCIFront, {0, 0});
    left = Extent(v, types::TCILeft, {1, 1});
    top = Extent(v, types::TCITop, {1, 1});
  }
  std::array<Color4, 8> c;
  // A textured cube is white at each corner, so c1 and c2 have no effect on it. Otherwise corners
  // 0 to 3 take c1 and 4 to 7 take c2.
  for (size_t i = 0; i < 8; ++i) c[i] = textured ? vantor::kWhite : (i < 4 ? c1 : c2);
  auto m = GetCubeAsQuadsVC(ctx.TwoSided, corners, front, left, top, v.Invert, c);
  // A faux texture with TextureID 0 still gets the extents and white corners above, but is given
  // texture 0 here.
  m->Texture = vantor::TextureFromID(textured ? v.Info()->TextureID : 0, 1, 1);
  return m;
}

// Compares exactly, so 6, 20 or 4.5 gives null; the polyhedron case then uses an empty mesh.
VertexGenerator PolyhedronGenerator(float faces) {
  if (faces == 4) return tetrahedronVertices;
  if (faces == 8) return octahedronVertices;
  if (faces == 12) return dodecahedronVertices;
  return nullptr;
}

std::shared_ptr<vantor::Mesh> StackSphere(const TranslationContext& ctx, Vector& v,
                                          const std::array<Vec3f, 8>& s, Color4 c1) {
  const Vec3f p4 = s[4], p5 = s[5], p6 = s[6], p7 = s[7];
  int64_t minSect = 0, maxSect = 0;
  // A p6.Y of -1 marks an explicit sector range in p7, counted from 1: 3 and 10 become 2 and 9.
  // Any other p6.Y is a count from sector 0, so 24 gives 0 to 23.
  if (p6.Y == -1) {
    minSect = I(p7.X) - 1;
    maxSect = I(p7.Y) - 1;
  } else {
    maxSect = I(p6.Y) - 1;
  }
  // Writes the main colour into the vector itself when it has no second one. This runs only on a
  // build, since a cached mesh skips this function.
  if (v.RGBA2().empty()) v.SetColorAlt(v.RGBA);
  const Color4 c2 = VectorColour(v.RGBA2()).value_or(c1);
  return GetHemisphereAsMesh(ctx.TwoSided, p4.X, I(p4.Y), I(p4.Z), I(p5.X), I(p5.Y), I(p6.Y), p5.Z,
                             p6.X, c1, c2, s[1], s[2], s[3], types::VT_STACKSPHERE, p6.Z != 0,
                             minSect, maxSect, v.Invert, p7.Z != 0);
}

// The frustum, torus, ring and roller types; false for any other.
bool TranslateRound(const TranslationContext& ctx, Vector& v, Color4 c1) {
  using namespace types;
  const VectorType t = v.Type;
  if (t != VT_CYLINDER && t != VT_TUBE && t != VT_SLICE && t != VT_PIPESLICE && t != VT_CONE &&
      t != VT_FUNNEL && t != VT_TORUS && t != VT_TORUSPIPE && t != VT_RING && t != VT_ROLLER) {
    return false;
  }
  auto s = Slots<7>(v);
  if (!s) {
    // The frustum types of one slot row less still read only slots 4 and 5; a ring of one row
    // less (a mark arc) starts at sector 0.
    if (t == VT_CYLINDER || t == VT_TUBE || t == VT_SLICE || t == VT_PIPESLICE || t == VT_RING) {
      auto s6 = Slots<6>(v);
      if (!s6) return true;
      // The seventh slot must be zeroed before the copy, which fills only the first six. A ring
      // reads its start sector from that slot.
      s = std::array<Vec3f, 7>{};
      std::copy(s6->begin(), s6->end(), s->begin());
    } else {
      // Cones, funnels, toruses and rollers read slot 6, so without it nothing is drawn. True
      // still reports the vector as handled.
      return true;
    }
  }
  const auto& p = *s;
  const Vec3f centre = p[0], fv = p[1], fu = p[2], fr = p[3], a = p[4], b = p[5], c = p[6];
  auto m = Cached(ctx, v);
  if (!m) {
    const Color4 c2 = VectorColour(v.RGBA2()).value_or(c1);
    const Vec3f none{0, 0, 0};
    switch (t) {
      case VT_CYLINDER:
      case VT_TUBE:
        // A frustum with equal ends: a.X and a.Y each fill a pair of arguments that a cone fills
        // from both a and b.
        m = GetConeAsMesh(nullptr, ctx.TwoSided, a.X, a.X, a.Y, a.Y, a.Z, b.X, b.Y,
                          t == VT_CYLINDER, fv, fu, fr, t, v.Invert, c1, c2, none);
        break;
      case VT_SLICE:
      case VT_PIPESLICE:
        m = GetConeAsMesh(nullptr, ctx.TwoSided, a.X, a.X, a.Y, b.X, a.Z, b.Y, b.Y, t == VT_SLICE,
                          fv, fu, fr, t, v.Invert, c1, c2, none);
        break;
      case VT_CONE:
      case VT_FUNNEL:
        m = GetConeAsMesh(nullptr, ctx.TwoSided, a.X, b.X, a.Y, b.Y, a.Z, b.Z, c.X, t == VT_CONE,
                          fv, fu, fr, t, v.Invert, c1, c2, none);
        break;
      case VT_TORUS:
      case VT_TORUSPIPE: {
        const int64_t sides = I(a.Y);
        const int64_t cut = I(b.Y);
        // A cut of 0 means all sides: with 24 sides, b.Y of 0 passes 24 and b.Y of 6 passes 6.
        m = GetTorusAsMesh(ctx.TwoSided, a.X, b.X, sides, I(a.Z), cut == 0 ? sides : cut, I(b.Z),
                           I(c.X), c.Y, t == VT_TORUSPIPE, fv, fu, fr, t, c.Z == -1, c1, c2);
        break;
      }
      case VT_RING:
        // A b.Z of 0 counts as unset and becomes 1. The builder takes no colour, so the whole mesh
        // is coloured afterwards.
        m = GetRingAsMesh(ctx.TwoSided, a.X, a.Y, I(a.Z), I(c.X), I(b.X), fv, fu, fr, t, b.Y == -1,
                          b.Z == 0 ? 1.0f : b.Z);
        SetColour(*m, c1);
        break;
      // The type test at the top leaves only the roller for this branch. A type added there
      // without its own case would be built as a roller.
      default:  // VT_ROLLER
        m = GetRollerAsMesh(ctx.TwoSided, a.X, a.Y, c.X, I(a.Z), I(b.X), fv, fu, fr, t, b.Y == -1,
                            b.Z == 0 ? 1.0f : b.Z);
        SetColour(*m, c1);
        break;
    }
  }
  Record(ctx, v, m, AtCentre(ctx, centre));
  return true;
}

}  // namespace

// True means the type belongs here, even when a missing slot or colour leaves nothing drawn; false
// leaves the vector to the caller.
bool TranslateSolidVector(const TranslationContext& ctx, types::Vector& v) {
  using namespace types;
  const auto c1 = VectorColour(v.RGBA);
  switch (v.Type) {
    case VT_CUBE: {
      auto s = Slots<8>(v);
      const auto c2 = VectorColour(v.RGBA2());
      // Cubes and pyramids need a readable second colour, whereas the stacked sphere and round
      // types fall back to c1.
      if (!s || !c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) m = Cube(ctx, v, *s, *c1, *c2);
      // The corners are already positions within the mesh, so only the layer shift is added.
      Record(ctx, v, m, ctx.Layer);
      return true;
    }
    case VT_PYRAMID: {
      auto s = Slots<5>(v);
      const auto c2 = VectorColour(v.RGBA2());
      if (!s || !c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const auto& p = *s;
        m = GetPyramidAsTrianglesVC(ctx.TwoSided, p[0], p[1], p[2], p[3], p[4], *c1, *c1, *c1, *c1,
                                    *c2);
      }
      Record(ctx, v, m, ctx.Layer);
      return true;
    }
    case VT_SHARD: {
      auto s = Slots<6>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        const auto& p = *s;
        m = GetShardAsTrianglesV(p[0], p[1], p[2], p[3], p[4], p[5], v.Invert);
        SetColour(*m, *c1);
      }
      Record(ctx, v, m, ctx.Layer);
      return true;
    }
    case VT_SPHERE: {
      auto s = Slots<5>(v);
      if (!s || !c1) return true;
      const auto& p = *s;
      auto m = Cached(ctx, v);
      if (!m) {
        // The level is held within 0 to 4, so 9.7 gives 4 and a value that is not a number gives
        // 0.
        const int64_t level = TruncCount(p[1].Z, 0, 4).value_or(0);
        m = sphereBuilder(level).MeshTriangles(p[1].X, p[1].Y, p[2], p[3], p[4], ctx.TwoSided,
                                               v.Invert);
        SetColour(*m, *c1);
      }
      Record(ctx, v, m, Plus(ctx.Layer, p[0]));
      return true;
    }
    case VT_STACKSPHERE: {
      auto s = Slots<8>(v);
      if (!s || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) m = StackSphere(ctx, v, *s, *c1);
      Record(ctx, v, m, AtCentre(ctx, (*s)[0]));
      return true;
    }
    case VT_POLYHEDRON: {
      auto s = Slots<5>(v);
      if (!s || !c1) return true;
      const auto& p = *s;
      auto m = Cached(ctx, v);
      if (!m) {
        const VertexGenerator gen = PolyhedronGenerator(p[4].Y);
        // An unknown face count still yields a mesh, though an empty one, so the colouring and
        // Record below have something to work on.
        m = gen ? GetPolyhedronAsMesh(ctx.TwoSided, p[4].X, p[4].Z, gen, p[1], p[2], p[3],
                                      VT_POLYHEDRON, v.Invert)
                : vantor::NewMesh(vantor::gl::TRIANGLES);
        SetColour(*m, *c1);
      }
      Record(ctx, v, m, AtCentre(ctx, p[0]));
      return true;
    }
    default:
      // The colour must be tested before TranslateRound, which is handed *c1. A new round type has
      // to be added both to this list and to the test in TranslateRound.
      if (!c1) {
        // A round type without its colour is passed over like any other vector lacking one.
        switch (v.Type) {
          case VT_CYLINDER:
          case VT_TUBE:
          case VT_SLICE:
          case VT_PIPESLICE:
          case VT_CONE:
          case VT_FUNNEL:
          case VT_TORUS:
          case VT_TORUSPIPE:
          case VT_RING:
          case VT_ROLLER:
            return true;
          default:
            return false;
        }
      }
      return TranslateRound(ctx, v, *c1);
  }
}

}  // namespace gq::video
