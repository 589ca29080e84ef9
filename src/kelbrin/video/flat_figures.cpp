// The flat types of the vector translation: triangles, quads, billboards, custom quads, filled
// ellipses, polygons and arcs. All are lit and take the call's two-sided flag.
#include "core/types/world/texture_info.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_mesh.h"
#include "kelbrin/video/vector_translation.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;
using types::Vector;

Vec3f Plus(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

// The defaults describe an untextured quad: handle 0 and an extent of 1 by 1.
struct QuadTexture {
  bool Textured = false;
  uint32_t Handle = 0;
  float TCX = 1, TCY = 1;
};

// Whether the vector carries a texture, its GL name and extent.
QuadTexture TextureFor(const Vector& v) {
  QuadTexture t;
  // A FauxTexture entry counts as textured even when TextureID is 0, so Quad then tints it white
  // instead of using the vector's colours.
  if (!v.Info() || (v.Info()->TextureID == 0 && !v.Info()->FauxTexture)) return t;
  t.Textured = true;
  t.Handle = v.Info()->TextureID;
  t.TCX = t.TCY = 0;
  if (auto it = v.Info()->TexCoords.find(types::TCIFront); it != v.Info()->TexCoords.end()) {
    t.TCX = it->second[0];
    t.TCY = it->second[1];
  }
  return t;
}

void Record(const TranslationContext& ctx, Vector& v, std::shared_ptr<vantor::Mesh> m, Vec3f at) {
  // SetMesh has to come first, since the next statement moves m away. Reused meshes pass through
  // here too, so a figure is added to the order cache on every call that draws it.
  SetMesh(v, m);
  ctx.Cache->Add(static_cast<int64_t>(v.Type), std::move(m), at.X, at.Y, at.Z, ctx.TwoSided, true);
}

// A null result tells the caller to build the mesh, either because the context asks for a rebuild
// or because the vector holds none yet.
std::shared_ptr<vantor::Mesh> Cached(const TranslationContext& ctx, const Vector& v) {
  return ctx.Invalidate ? nullptr : MeshOf(v);
}

// For turtle vectors the offset goes into the vertices, so a mesh reused through Cached keeps the
// offset it was built with. The layer is left out here and becomes the position given to Record.
Vec3f P(const TranslationContext& ctx, Vec3f p) { return ctx.IsTurtle ? Plus(p, ctx.Offset) : p; }
// For figures whose mesh is built without their centre: centre, offset and layer all go into the
// position, which is worked out afresh even when the mesh is reused.
Vec3f AtCentre(const TranslationContext& ctx, Vec3f centre) {
  return Plus(ctx.Layer, ctx.IsTurtle ? Plus(centre, ctx.Offset) : centre);
}

struct FrameSlots {
  Vec3f Centre, V, U, R, Params;
};
// Slots 0 to 4 hold these vectors in exactly this order; one missing slot voids the whole frame,
// so callers never see a partly filled one.
std::optional<FrameSlots> FrameOf(const Vector& v) {
  FrameSlots f;
  Vec3f* out[5] = {&f.Centre, &f.V, &f.U, &f.R, &f.Params};
  for (size_t k = 0; k < 5; ++k) {
    auto s = VectorSlot(v, k);
    if (!s) return std::nullopt;
    *out[k] = *s;
  }
  return f;
}

std::shared_ptr<vantor::Mesh> Triangle(Vec3f a, Vec3f b, Vec3f c, Color4 col, bool twosided) {
  auto m = vantor::NewMesh(gl::TRIANGLES);
  const Vec3f n = vantor::normal(a, b, c);
  // Subtracting from 0.0f instead of negating keeps a zero component at +0 rather than -0.
  const Vec3f back = twosided ? Vec3f{0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z} : Vec3f{0, 0, 0};
  // The second three points repeat the first in reverse winding. They are emitted in either mode,
  // so the mesh has six vertices even when one-sided, where the back ones carry a zero normal.
  const Vec3f points[6] = {a, b, c, c, b, a};
  for (int i = 0; i < 6; ++i) {
    const Vec3f& nn = i < 3 ? n : back;
    m->Vertex3f(points[i].X, points[i].Y, points[i].Z);
    m->Color4f(col.R, col.G, col.B, col.A);
    m->Normal3f(nn.X, nn.Y, nn.Z);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> Quad(const Vector& v, const std::array<Vec3f, 4>& p, Color4 c1,
                                   Color4 c2, bool twosided) {
  const QuadTexture tex = TextureFor(v);
  // White leaves the texture's own colours unchanged, while the vector's alpha still applies.
  if (tex.Textured) c1 = {1, 1, 1, c1.A};
  const Vec3f n = vantor::calcNormalForTriangle(p[0], p[1], p[2]);
  auto m = vantor::NewMesh(gl::TRIANGLES);
  m->Quad4vDouble(p[0], p[1], p[2], p[3], n, tex.TCX, tex.TCY, twosided);
  if (tex.Textured) {
    m->SetColor(c1.R, c1.G, c1.B, c1.A);
  } else if (v.Type == types::VT_CUSTOM_QUAD) {
    m->SetColor(c1.R, c1.G, c1.B, c1.A);
    // Vertex numbers follow the order in which Quad4vDouble emits them, so the two must change
    // together. Here the first six keep c1 and the last six take c2.
    for (int i = 6; i < 12; ++i) m->SetColor4f(i, c2.R, c2.G, c2.B, c2.A);
  } else {
    m->SetColor(c2.R, c2.G, c2.B, c2.A);
    // The two colours are mixed within each group of six: 0, 1, 5 and 7, 8, 9 take c1, while 2, 3,
    // 4, 6, 10 and 11 keep c2.
    for (int i : {0, 1, 5, 7, 8, 9}) m->SetColor4f(i, c1.R, c1.G, c1.B, c1.A);
  }
  m->Texture = vantor::TextureFromID(tex.Handle, 1, 1);
  return m;
}

}  // namespace

// True means the type is handled here, not that something was drawn: a vector lacking a slot or
// colour is skipped and still returns true. False is left for types that belong elsewhere.
bool TranslateFlatVector(const TranslationContext& ctx, types::Vector& v) {
  const auto c1 = VectorColour(v.RGBA);
  switch (v.Type) {
    case types::VT_TRIANGLE: {
      auto a = VectorSlot(v, 0), b = VectorSlot(v, 1), c = VectorSlot(v, 2);
      if (!a || !b || !c || !c1) return true;
      auto m = Cached(ctx, v);
      if (!m) m = Triangle(P(ctx, *a), P(ctx, *b), P(ctx, *c), *c1, ctx.TwoSided);
      Record(ctx, v, m, ctx.Layer);
      return true;
    }
    case types::VT_QUAD:
    case types::VT_BILLBOARD:
    case types::VT_CUSTOM_QUAD: {
      std::array<Vec3f, 4> p;
      for (size_t k = 0; k < 4; ++k) {
        auto s = VectorSlot(v, k);
        if (!s) return true;
        p[k] = P(ctx, *s);
      }
      const auto c2 = VectorColour(v.RGBA2());
      if (!c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) m = Quad(v, p, *c1, *c2, ctx.TwoSided);
      Record(ctx, v, m, ctx.Layer);
      return true;
    }
    case types::VT_CIRCLE: {
      auto f = FrameOf(v);
      const auto c2 = VectorColour(v.RGBA2());
      if (!f || !c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        m = GetCircleAsLinesRel(gl::TRIANGLES, f->Params.X, f->Params.Y, f->V, f->U, f->R, true,
                                ctx.TwoSided, *c2, *c1);
      }
      Record(ctx, v, m, AtCentre(ctx, f->Centre));
      return true;
    }
    case types::VT_POLY: {
      auto f = FrameOf(v);
      const auto c2 = VectorColour(v.RGBA2());
      if (!f || !c1 || !c2) return true;
      auto m = Cached(ctx, v);
      if (!m) {
        // A skew of 0 counts as not given and becomes the neutral 1.
        const float skew = f->Params.Z == 0 ? 1.0f : f->Params.Z;
        m = GetPolyAsLinesRel(gl::TRIANGLES, f->Params.X, f->Params.Y, skew, f->V, f->U, f->R,
                              ctx.TwoSided, *c2, *c1);
      }
      Record(ctx, v, m, AtCentre(ctx, f->Centre));
      return true;
    }
    case types::VT_ARC: {
      auto f = FrameOf(v);
      if (!f || !c1) return true;
      const Vec3f at = AtCentre(ctx, f->Centre);
      float ang = f->Params.Y, start = 0;
      // Arcs bypass Cached and are built on every call, since a wide one needs two meshes. An
      // angle of 270 gives a piece of 180 from 0, then one of 90 starting at 180; exactly 180
      // stays in one piece.
      if (ang > 180) {
        auto first =
            GetArcAsLinesRel(gl::TRIANGLES, f->Params.X, 180, 0, f->V, f->U, f->R, ctx.TwoSided);
        first->SetColor(c1->R, c1->G, c1->B, c1->A);
        Record(ctx, v, first, at);
        ang -= 180;
        start = 180;
      }
      auto m =
          GetArcAsLinesRel(gl::TRIANGLES, f->Params.X, ang, start, f->V, f->U, f->R, ctx.TwoSided);
      m->SetColor(c1->R, c1->G, c1->B, c1->A);
      Record(ctx, v, m, at);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace gq::video
