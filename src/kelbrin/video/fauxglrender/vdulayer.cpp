// DrawVectorData of the capture layer: every drawable vector kind of one side of a space into a
// capture mesh, cached in the record's FM slot and recorded in the order cache. A record whose
// point or colour lists are too short for its kind is passed over. Only FM is written: the
// records are shared with the window, which reads the rest of them.
#include <array>
#include <cmath>
#include <optional>
#include <typeinfo>

#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/world/texture_info.h"
#include "kelbrin/video/fauxglrender/cube.h"
#include "kelbrin/video/fauxglrender/flatlayer.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/fauxglrender/sphere.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

using types::Vector;

// Integer parameters: truncated toward zero, within ±kMaxSlotCount, 0 when not a number.
constexpr int64_t kMaxSlotCount = int64_t{1} << 30;
// A parameter of 12.9 gives 12 and one of -3.7 gives -3, so a count held as a float can't round up
// to one more than the record states.
int64_t SlotInt(float f) { return TruncCount(f, -kMaxSlotCount, kMaxSlotCount).value_or(0); }

Vec3f ReplayPlus(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

// The three coordinate lists are checked one by one, since a record may hold lists of different
// lengths. Slot k exists only when X, Y and Z all reach it; otherwise the result is empty and
// nothing is read past an end.
std::optional<Vec3f> RecordSlot(const Vector& v, size_t k) {
  if (k >= v.X.size() || k >= v.Y.size() || k >= v.Z.size()) return std::nullopt;
  return Vec3f{v.X[k], v.Y[k], v.Z[k]};
}

// N is the number of slots a kind needs. One missing slot empties the whole result, while slots
// beyond N are ignored, so a record with spare points is still drawn.
template <size_t N>
std::optional<std::array<Vec3f, N>> RecordSlots(const Vector& v) {
  std::array<Vec3f, N> out;
  for (size_t k = 0; k < N; ++k) {
    auto s = RecordSlot(v, k);
    if (!s) return std::nullopt;
    out[k] = *s;
  }
  return out;
}

// Fewer than four components give no colour at all instead of a partly filled one. Components
// after the fourth are ignored.
std::optional<Color4> RecordColour(const types::FloatArray& c) {
  if (c.size() < 4) return std::nullopt;
  return Color4{c[0], c[1], c[2], c[3]};
}

// The list must match the cases of Replay::LineKind. DrawVectorData loads the line settings only
// for kinds named here, so a line kind missing from it would be replayed with the defaults or with
// whatever an earlier kind loaded.
bool IsLineKind(types::VectorType t) {
  using namespace types;
  switch (t) {
    case VT_LINE:
    case VT_TRIANGLE_LINE:
    case VT_LINECUBE:
    case VT_LINEQUAD:
    case VT_LINECIRCLE:
    case VT_LINEPOLY:
    case VT_LINEARC:
    case VT_LINE_SHARD:
    case VT_LINELOOP:
      return true;
    default:
      return false;
  }
}

// The exact dynamic type is compared, so a slot that holds another Meshable, even one derived from
// Mesh, counts as having no cached mesh and is filled anew. That check is also what makes the
// static cast below valid.
std::shared_ptr<Mesh> CaptureMeshOf(const Vector& v) {
  const types::Meshable* m = v.FM().get();
  if (!m || typeid(*m) != typeid(Mesh)) return nullptr;
  return std::static_pointer_cast<Mesh>(v.FM());
}

// State of one DrawVectorData call. Each of its kind handlers returns true when the record's kind
// is its own, even if the record was too short to draw, so true means "stop looking" and not
// "something was recorded".
struct Replay {
  GraphicsLayer& layer;
  OrderCache& cache;
  bool twosided = false;
  // L is the layer's position and T the turtle's offset. Both stay zero when the layer has no Spec
  // or the turtle has no first point.
  Vec3f L{}, T{};
  bool isTurtle = false;
  bool lightLines = false;
  Vec3f linesNormal{};
  // While this is set, the handlers ignore the mesh in a record's FM slot and build a new one.
  bool invalidate = false;

  // The turtle offset goes into the vertices themselves, so a cached mesh keeps the offset it was
  // built with. L is left out here because it travels as the position of the cache entry.
  Vec3f P(Vec3f p) const { return isTurtle ? ReplayPlus(p, T) : p; }
  // For kinds whose builders are not given the centre, it goes into the entry's position: centre
  // {5, 6, 7}, T {1, 0, 0} and L {10, 0, 0} give {16, 6, 7}. It is worked out on every replay, so
  // a moved centre takes effect even when the mesh is reused.
  Vec3f AtCentre(Vec3f c) const { return ReplayPlus(ReplayPlus(c, isTurtle ? T : Vec3f{}), L); }

  void Record(Vector& v, std::shared_ptr<Mesh> m, Vec3f at, bool lighting) {
    // The slot is set first because the next statement moves m away. The record and the cache
    // entry then share one mesh.
    v.SetFM(m);
    cache.Add(static_cast<int64_t>(v.Type), std::move(m), at.X, at.Y, at.Z, twosided, lighting);
  }

  // The record's texture handle, when it has a texture and the layer made one for it.
  std::shared_ptr<vantor::RasterImageTexture> FauxTexture(const Vector& v) const {
    // A null result covers both a record without texture info and a layer that has no texture for
    // it, so callers need only the one test.
    if (!v.Info()) return nullptr;
    auto t = layer.TextureOf(*v.Info());
    return t ? t->Handle() : nullptr;
  }
  // True as soon as the record names a texture, even if the layer has no handle for it. Quad then
  // still drops the record's own colours and simply leaves the mesh's Texture unset. The layer is
  // asked last, only when the record's own fields say nothing.
  bool HasTexture(const Vector& v) const {
    return v.Info() && (v.Info()->TextureID != 0 || v.Info()->FauxTexture || FauxTexture(v));
  }

  // Call this after all vertices are added, since the first branch adds normals until there is one
  // per vertex. With line lighting off the mesh is left as it is, without added normals.
  void normalizeMesh(Mesh& m) const {
    if (!lightLines) return;
    if (m.NormalCount() == 0) {
      while (m.NormalCount() < m.VertexCount())
        m.Normal3f(linesNormal.X, linesNormal.Y, linesNormal.Z);
      return;
    }
    // Builders that supply normals of their own have each one replaced by the line normal of the
    // settings, so the line kinds are lit alike.
    const auto n = settings::LinesNormal.Get();
    for (int i = 0; i < m.VertexCount(); ++i) {
      m.SetNormal3f(i, static_cast<float>(n[0]), static_cast<float>(n[1]),
                    static_cast<float>(n[2]));
    }
  }

  // Points are taken in pairs, each pair one separate segment, so a corner shared by two segments
  // must be listed twice. Every vertex gets the same colour.
  std::shared_ptr<Mesh> Lines(std::initializer_list<Vec3f> points, Color4 c) const {
    auto m = NewMesh(LINES);
    for (const Vec3f& p : points) {
      m->Vertex3f(p.X, p.Y, p.Z);
      m->Color4f(c.R, c.G, c.B, c.A);
    }
    return m;
  }

  // Builds a quad as 12 vertices, coloured in one of three ways: white when textured, by halves
  // for VT_CUSTOM_QUAD, and by corner for the other kinds.
  std::shared_ptr<Mesh> Quad(const Vector& v, const std::array<Vec3f, 4>& p, Color4 c1,
                             Color4 c2) const {
    float tcx = 1, tcy = 1;
    const bool textured = HasTexture(v);
    if (textured) {
      // White leaves the texture's own colours unchanged, and only the alpha of the first colour
      // is kept. The second colour has no effect on a textured quad.
      c1 = {1, 1, 1, c1.A};
      // A textured quad without front coordinates gets an extent of 0, while an untextured one
      // keeps 1.
      tcx = tcy = 0;
      if (auto it = v.Info()->TexCoords.find(types::TCIFront); it != v.Info()->TexCoords.end()) {
        tcx = it->second[0];
        tcy = it->second[1];
      }
    }
    // One normal, taken from the first three corners, serves the whole quad, so the fourth corner
    // is expected to lie in their plane.
    const Vec3f n = calcNormalForTriangle(p[0], p[1], p[2]);
    auto m = NewMesh(TRIANGLES);
    m->Quad4vDouble(p[0], p[1], p[2], p[3], n, tcx, tcy, twosided);
    if (textured) {
      m->SetColor(c1.R, c1.G, c1.B, c1.A);
    } else if (v.Type == types::VT_CUSTOM_QUAD) {
      m->SetColor(c1.R, c1.G, c1.B, c1.A);
      // Vertices 0 to 5 keep the first colour and 6 to 11 take the second.
      for (int i = 6; i < 12; ++i) m->SetColor4f(i, c2.R, c2.G, c2.B, c2.A);
    } else {
      // SetColor paints the whole mesh, so it has to come before the six single vertices are set;
      // the other way round they would be lost. The indices depend on the order in which
      // Quad4vDouble emits its vertices and must change with it.
      m->SetColor(c2.R, c2.G, c2.B, c2.A);
      for (int i : {0, 1, 5, 7, 8, 9}) m->SetColor4f(i, c1.R, c1.G, c1.B, c1.A);
    }
    if (textured) {
      if (auto h = FauxTexture(v)) m->Texture = TextureFromID(h);
    }
    return m;
  }

  // Unlike Quad, this keeps the record's colours when there is a texture.
  std::shared_ptr<Mesh> Cube(const Vector& v, const std::array<Vec3f, 8>& corners, Color4 c1,
                             Color4 c2) const {
    std::array<float, 2> f{1, 1}, l{1, 1}, t{1, 1};
    const bool textured = HasTexture(v);
    if (textured) {
      auto extent = [&](types::TexCoordIndex i, std::array<float, 2> dflt) {
        auto it = v.Info()->TexCoords.find(i);
        return it != v.Info()->TexCoords.end() ? std::array<float, 2>{it->second[0], it->second[1]}
                                               : dflt;
      };
      // The sides have different defaults: a missing front entry gives {0, 0}, while missing left
      // and top entries stay at {1, 1}.
      f = extent(types::TCIFront, {0, 0});
      l = extent(types::TCILeft, l);
      t = extent(types::TCITop, t);
    }
    std::array<Color4, 8> c;
    // Corners 0 to 3 take the first colour and corners 4 to 7 the second.
    for (size_t i = 0; i < 8; ++i) c[i] = i < 4 ? c1 : c2;
    auto m = GetCubeAsQuadsVC(twosided, corners, f, l, t, v.Invert, c);
    if (textured) {
      if (auto h = FauxTexture(v)) m->Texture = TextureFromID(h);
    }
    return m;
  }

  // The line kinds; false when v is of another kind.
  bool LineKind(Vector& v) {
    using namespace types;
    const auto c1 = RecordColour(v.RGBA);
    // Lines are lit only when the setting asks for it, whereas the flat and solid kinds pass true
    // to Record.
    const bool lit = lightLines;
    // A null result means "build it". A reused mesh keeps the points, colours and texture it was
    // built with, so changes to the record show only after a rebuild.
    auto cached = [&]() { return invalidate ? nullptr : CaptureMeshOf(v); };
    switch (v.Type) {
      case VT_LINE: {
        auto s = RecordSlots<2>(v);
        const auto c2 = RecordColour(v.RGBA2());
        // A short record still returns true, which keeps the caller from trying the other handlers
        // on it.
        if (!s || !c1 || !c2) return true;
        auto m = cached();
        if (!m) {
          m = NewMesh(LINES);
          const Vec3f a = P((*s)[0]), b = P((*s)[1]), n = linesNormal;
          m->Vertex3f(a.X, a.Y, a.Z);
          m->Color4f(c1->R, c1->G, c1->B, c1->A);
          // The normals are added whether or not lines are lit, so normalizeMesh is not needed
          // here.
          m->Normal3f(n.X, n.Y, n.Z);
          m->Vertex3f(b.X, b.Y, b.Z);
          m->Color4f(c2->R, c2->G, c2->B, c2->A);
          m->Normal3f(n.X, n.Y, n.Z);
        }
        Record(v, m, L, lit);
        return true;
      }
      case VT_TRIANGLE_LINE: {
        auto s = RecordSlots<3>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          const Vec3f a = P((*s)[0]), b = P((*s)[1]), c = P((*s)[2]);
          // Three segments, a-b, b-c and c-a, which makes 6 vertices.
          m = Lines({a, b, b, c, c, a}, *c1);
          normalizeMesh(*m);
        }
        Record(v, m, L, lit);
        return true;
      }
      case VT_LINEQUAD: {
        auto s = RecordSlots<4>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          const Vec3f a = P((*s)[0]), b = P((*s)[1]), c = P((*s)[2]), d = P((*s)[3]);
          // The corners come in two rows, a b and c d, so the outline has to run a, b, d, c and
          // back to a. Going a, b, c, d would draw the diagonal b-c instead of a side.
          m = Lines({a, b, b, d, d, c, c, a}, *c1);
          normalizeMesh(*m);
        }
        Record(v, m, L, lit);
        return true;
      }
      case VT_LINECUBE: {
        auto s = RecordSlots<8>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          m = GetCubeAsLinesV(*s);
          normalizeMesh(*m);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, L, lit);
        return true;
      }
      case VT_LINE_SHARD: {
        auto s = RecordSlots<6>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          const auto& p = *s;
          m = GetShardAsLinesV(p[0], p[1], p[2], p[3], p[4], p[5]);
          normalizeMesh(*m);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, L, lit);
        return true;
      }
      case VT_LINECIRCLE:
      case VT_LINEPOLY: {
        auto s = RecordSlots<5>(v);
        if (!s || !c1) return true;
        const auto& p = *s;
        auto m = cached();
        if (!m) {
          if (v.Type == VT_LINECIRCLE) {
            // Slots 1 to 3 are the frame and slot 4 holds the sizes. The centre in slot 0 is not
            // given to the builder; it reaches the entry through AtCentre.
            m = GetCircleAsLinesLoop(LINE_LOOP, p[4].X, p[4].Y, p[1], p[2], p[3], lit);
          } else {
            // A skew of 0 means that none was given and is read as 1.
            const float skew = p[4].Z == 0 ? 1.0f : p[4].Z;
            m = GetPolyAsLinesLoop(LINE_LOOP, p[4].X, p[4].Y, skew, p[1], p[2], p[3]);
          }
          normalizeMesh(*m);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, AtCentre(p[0]), lit);
        return true;
      }
      case VT_LINEARC: {
        auto s = RecordSlots<6>(v);
        const auto c2 = RecordColour(v.RGBA2());
        if (!s || !c1 || !c2) return true;
        const auto& p = *s;
        log::Println("in line arc");
        // Rebuilt on every replay.
        auto m = GetArcAsLinesStrip2(LINES, p[4].X, p[4].Y, 0, p[1], p[2], p[3], twosided, p[5].X,
                                     *c1, *c2, p[4].Z);
        normalizeMesh(*m);
        Record(v, m, AtCentre(p[0]), lit);
        return true;
      }
      case VT_LINELOOP: {
        const auto c2 = RecordColour(v.RGBA2());
        // The X list sets the number of points, and Y and Z must be at least as long. This is what
        // allows the RecordSlot results in the loop below to be dereferenced unchecked.
        if (!c1 || !c2 || v.Y.size() < v.X.size() || v.Z.size() < v.X.size()) return true;
        auto m = cached();
        if (!m) {
          m = NewMesh(LINES);
          const size_t count = v.X.size();
          // Below two points there is no segment, and count - 1 would be zero or wrap around. The
          // empty mesh is still recorded.
          if (count >= 2) {
            const float n = static_cast<float>(count - 1);
            // The colour moves in equal steps from the first to the second. Three points from
            // black to white give n = 2 and a step of 0.5: the first segment runs from 0 to 0.5,
            // the second from 0.5 to 1.
            const Color4 step{(c2->R - c1->R) / n, (c2->G - c1->G) / n, (c2->B - c1->B) / n,
                              (c2->A - c1->A) / n};
            Color4 k = *c1;
            const Vec3f ln = linesNormal;
            for (size_t i = 0; i + 1 < count; ++i) {
              const Vec3f a = *RecordSlot(v, i), b = *RecordSlot(v, i + 1);
              m->Vertex3f(a.X, a.Y, a.Z);
              m->Vertex3f(b.X, b.Y, b.Z);
              m->Color4f(k.R, k.G, k.B, k.A);
              // Stepping between the two colour calls makes a segment end in the colour the next
              // one starts with, so there is no jump at the joint.
              k = {k.R + step.R, k.G + step.G, k.B + step.B, k.A + step.A};
              m->Color4f(k.R, k.G, k.B, k.A);
              m->Normal3f(ln.X, ln.Y, ln.Z);
              m->Normal3f(ln.X, ln.Y, ln.Z);
            }
          }
        }
        Record(v, m, L, lit);
        return true;
      }
      default:
        return false;
    }
  }

  // The flat kinds; false when v is of another kind.
  bool FlatKind(Vector& v) {
    using namespace types;
    const auto c1 = RecordColour(v.RGBA);
    auto cached = [&]() { return invalidate ? nullptr : CaptureMeshOf(v); };
    switch (v.Type) {
      case VT_TRIANGLE: {
        auto s = RecordSlots<3>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          m = NewMesh(TRIANGLES);
          Triangle(*m, P((*s)[0]), P((*s)[1]), P((*s)[2]), {c1->R, c1->G, c1->B, c1->A}, true,
                   twosided);
        }
        Record(v, m, L, true);
        return true;
      }
      case VT_QUAD:
      case VT_BILLBOARD:
      case VT_CUSTOM_QUAD: {
        auto s = RecordSlots<4>(v);
        const auto c2 = RecordColour(v.RGBA2());
        if (!s || !c1 || !c2) return true;
        auto m = cached();
        if (!m) m = Quad(v, {P((*s)[0]), P((*s)[1]), P((*s)[2]), P((*s)[3])}, *c1, *c2);
        Record(v, m, L, true);
        return true;
      }
      case VT_CIRCLE:
      case VT_POLY: {
        auto s = RecordSlots<5>(v);
        const auto c2 = RecordColour(v.RGBA2());
        if (!s || !c1 || !c2) return true;
        const auto& p = *s;
        auto m = cached();
        if (!m) {
          if (v.Type == VT_CIRCLE) {
            // The second colour is passed before the first, here and for the polygon. Swapping
            // them would turn the shading inside out.
            m = GetCircleAsLinesRel(TRIANGLES, p[4].X, p[4].Y, p[1], p[2], p[3], true, twosided,
                                    *c2, *c1);
          } else {
            const float skew = p[4].Z == 0 ? 1.0f : p[4].Z;
            m = GetPolyAsLinesRel(TRIANGLES, p[4].X, p[4].Y, skew, p[1], p[2], p[3], twosided, *c2,
                                  *c1);
          }
        }
        Record(v, m, AtCentre(p[0]), true);
        return true;
      }
      case VT_ARC: {
        auto s = RecordSlots<5>(v);
        if (!s || !c1) return true;
        const auto& p = *s;
        const Vec3f at = AtCentre(p[0]);
        float ang = p[4].Y, start = 0;
        // Rebuilt on every replay; more than a half turn is two entries.
        if (ang > 180) {
          // An angle of 270 gives a first piece of 180 from 0 and a second of 90 from 180, while
          // exactly 180 stays one piece. As Record sets the FM slot each time, the record ends up
          // holding the second piece.
          auto first = GetArcAsLinesRel(TRIANGLES, p[4].X, 180, 0, p[1], p[2], p[3], twosided);
          first->SetColor(c1->R, c1->G, c1->B, c1->A);
          Record(v, first, at, true);
          ang -= 180;
          start = 180;
        }
        auto m = GetArcAsLinesRel(TRIANGLES, p[4].X, ang, start, p[1], p[2], p[3], twosided);
        m->SetColor(c1->R, c1->G, c1->B, c1->A);
        Record(v, m, at, true);
        return true;
      }
      default:
        return false;
    }
  }

  // The frustum, torus and ring kinds; false for any other.
  bool RoundKind(Vector& v, Color4 c1) {
    using namespace types;
    const VectorType t = v.Type;
    // The kind is tested before the slots, because the short-list path below returns true and
    // would otherwise claim records of foreign kinds.
    if (t != VT_CYLINDER && t != VT_TUBE && t != VT_SLICE && t != VT_PIPESLICE && t != VT_CONE &&
        t != VT_FUNNEL && t != VT_TORUS && t != VT_TORUSPIPE && t != VT_RING) {
      return false;
    }
    auto s = RecordSlots<7>(v);
    if (!s) {
      // The frustum kinds read only slots 4 and 5; a ring of one row less starts at sector 0.
      if (t == VT_CYLINDER || t == VT_TUBE || t == VT_SLICE || t == VT_PIPESLICE || t == VT_RING) {
        auto s6 = RecordSlots<6>(v);
        if (!s6) return true;
        // The seventh slot is left at zero, so c reads as {0, 0, 0} for a record of six slots. The
        // cone, funnel and torus kinds read c and are passed over instead.
        s = std::array<Vec3f, 7>{};
        std::copy(s6->begin(), s6->end(), s->begin());
      } else {
        return true;
      }
    }
    const auto& p = *s;
    const Vec3f fv = p[1], fu = p[2], fr = p[3], a = p[4], b = p[5], c = p[6];
    std::shared_ptr<Mesh> m = invalidate ? nullptr : CaptureMeshOf(v);
    if (!m) {
      // A missing or short second colour falls back to the first here, where the flat kinds would
      // pass the record over.
      const Color4 c2 = RecordColour(v.RGBA2()).value_or(c1);
      const Vec3f none{0, 0, 0};
      switch (t) {
        case VT_CYLINDER:
        case VT_TUBE:
          // Cylinder and tube go through the cone builder with a.X and a.Y each given twice, where
          // a cone gives a pair of different values. The boolean is all that sets the cylinder
          // apart from the tube, apart from the kind itself.
          m = GetConeAsMesh(nullptr, twosided, a.X, a.X, a.Y, a.Y, a.Z, b.X, b.Y, t == VT_CYLINDER,
                            fv, fu, fr, t, v.Invert, c1, c2, none);
          break;
        case VT_SLICE:
        case VT_PIPESLICE:
          m = GetConeAsMesh(nullptr, twosided, a.X, a.X, a.Y, b.X, a.Z, b.Y, b.Y, t == VT_SLICE, fv,
                            fu, fr, t, v.Invert, c1, c2, none);
          break;
        case VT_CONE:
        case VT_FUNNEL:
          m = GetConeAsMesh(nullptr, twosided, a.X, b.X, a.Y, b.Y, a.Z, b.Z, c.X, t == VT_CONE, fv,
                            fu, fr, t, v.Invert, c1, c2, none);
          break;
        case VT_TORUS:
        case VT_TORUSPIPE: {
          const int64_t sides = SlotInt(a.Y);
          // A cut of 0 means the full number of sides: a.Y = 8 with b.Y = 0 gives a cut of 8.
          const int64_t cut = b.Y == 0 ? sides : SlotInt(b.Y);
          m = GetTorusAsMesh(twosided, a.X, b.X, sides, SlotInt(a.Z), cut, SlotInt(b.Z),
                             SlotInt(c.X), c.Y, t == VT_TORUSPIPE, fv, fu, fr, t, c.Z == -1, c1,
                             c2);
          break;
        }
        default:  // VT_RING
          m = GetRingAsMesh(twosided, a.X, a.Y, SlotInt(a.Z), SlotInt(c.X), SlotInt(b.X), fv, fu,
                            fr, t, b.Y == -1, b.Z == 0 ? 1.0f : b.Z);
          // The ring builder takes no colours, so the mesh is coloured afterwards and the second
          // colour is unused.
          m->SetColor(c1.R, c1.G, c1.B, c1.A);
          break;
      }
    }
    Record(v, m, AtCentre(p[0]), true);
    return true;
  }

  // The solid kinds; false for any other.
  bool SolidKind(Vector& v) {
    using namespace types;
    const auto c1 = RecordColour(v.RGBA);
    auto cached = [&]() { return invalidate ? nullptr : CaptureMeshOf(v); };
    switch (v.Type) {
      case VT_CUBE: {
        auto s = RecordSlots<8>(v);
        const auto c2 = RecordColour(v.RGBA2());
        if (!s || !c1 || !c2) return true;
        auto m = cached();
        if (!m) m = Cube(v, *s, *c1, *c2);
        Record(v, m, L, true);
        return true;
      }
      case VT_PYRAMID: {
        auto s = RecordSlots<5>(v);
        const auto c2 = RecordColour(v.RGBA2());
        if (!s || !c1 || !c2) return true;
        auto m = cached();
        if (!m) {
          const auto& p = *s;
          // The first four points get the first colour and the fifth the second, so the colour
          // blends towards the fifth point.
          m = GetPyramidAsTrianglesVC(twosided, p[0], p[1], p[2], p[3], p[4], *c1, *c1, *c1, *c1,
                                      *c2);
        }
        Record(v, m, L, true);
        return true;
      }
      case VT_SHARD: {
        auto s = RecordSlots<6>(v);
        if (!s || !c1) return true;
        auto m = cached();
        if (!m) {
          const auto& p = *s;
          m = GetShardAsTrianglesV(p[0], p[1], p[2], p[3], p[4], p[5], v.Invert);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, L, true);
        return true;
      }
      case VT_SPHERE: {
        auto s = RecordSlots<5>(v);
        if (!s || !c1) return true;
        const auto& p = *s;
        auto m = cached();
        if (!m) {
          // The level is held within 0 to 4 because the vertex count grows fourfold with each one:
          // level 0 has 20 triangles or 60 vertices, level 4 has 20 * 256 triangles. A level of 9
          // becomes 4, and -3 becomes 0.
          const int64_t level = TruncCount(p[1].Z, 0, 4).value_or(0);
          m = sphereBuilder(level).MeshTriangles(p[1].X, p[1].Y, p[2], p[3], p[4], v.Invert);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, ReplayPlus(p[0], L), true);
        return true;
      }
      case VT_STACKSPHERE: {
        auto s = RecordSlots<8>(v);
        if (!s || !c1) return true;
        const auto& p = *s;
        auto m = cached();
        if (!m) {
          // Without an explicit range the sectors run from 0 to the count less one, so 12 gives 0
          // to 11. A count of -1 means that slot 7 holds the range, counted from 1: {3, 6} becomes
          // 2 to 5.
          int64_t minSect = 0, maxSect = SlotInt(p[6].Y) - 1;
          if (p[6].Y == -1) {
            minSect = SlotInt(p[7].X) - 1;
            maxSect = SlotInt(p[7].Y) - 1;
          }
          // A record without a second colour list is drawn in its first; the record is shared
          // with the window and left as it is.
          const Color4 c2 = v.RGBA2().empty() ? *c1 : RecordColour(v.RGBA2()).value_or(*c1);
          m = GetHemisphereAsMesh(twosided, p[4].X, SlotInt(p[4].Y), SlotInt(p[4].Z),
                                  SlotInt(p[5].X), SlotInt(p[5].Y), SlotInt(p[6].Y), p[5].Z, p[6].X,
                                  *c1, c2, p[1], p[2], p[3], VT_STACKSPHERE, p[6].Z != 0, minSect,
                                  maxSect, v.Invert, p[7].Z != 0);
        }
        Record(v, m, AtCentre(p[0]), true);
        return true;
      }
      case VT_POLYHEDRON: {
        auto s = RecordSlots<5>(v);
        if (!s || !c1) return true;
        const auto& p = *s;
        auto m = cached();
        if (!m) {
          // Only 4, 8 and 12 faces have a generator. Any other number gives an empty mesh that is
          // recorded all the same, so the entry exists but draws nothing.
          VertexGenerator gen = nullptr;
          if (p[4].Y == 4) gen = tetrahedronVertices;
          if (p[4].Y == 8) gen = octahedronVertices;
          if (p[4].Y == 12) gen = dodecahedronVertices;
          m = gen ? GetPolyhedronAsMesh(twosided, p[4].X, p[4].Z, gen, p[1], p[2], p[3],
                                        VT_POLYHEDRON, v.Invert)
                  : NewMesh(TRIANGLES);
          m->SetColor(c1->R, c1->G, c1->B, c1->A);
        }
        Record(v, m, AtCentre(p[0]), true);
        return true;
      }
      default:
        // RoundKind needs a first colour, so a record without one ends here undrawn.
        return c1 ? RoundKind(v, *c1) : false;
    }
  }
};

}  // namespace

// Replays one set of records into the layer's mesh cache. Entries are added to those already
// there; emptying the cache is up to the caller.
void GraphicsLayer::DrawVectorData(bool twosided, const VectorSet& data, bool isTurtle,
                                   const types::Vector* turtleAttr) {
  if (data.empty()) return;
  Replay r{*this, *meshCache};
  r.twosided = twosided;
  if (Spec) {
    const auto pos = Spec->GetPos();
    r.L = {static_cast<float>(pos[0]), static_cast<float>(pos[1]), static_cast<float>(pos[2])};
  }
  r.isTurtle = isTurtle;
  if (isTurtle && turtleAttr) {
    if (auto o = RecordSlot(*turtleAttr, 0)) r.T = *o;
  }
  // The request is only read here, not cleared, so every replay rebuilds until it is cleared
  // elsewhere.
  r.invalidate = rebuild;
  // The map is ordered by kind: every record of a lower kind is recorded first.
  for (const auto& [kind, list] : data) {
    // The settings are read once for each line kind, so all records of one list share the same
    // lighting and normal.
    if (IsLineKind(kind)) {
      r.lightLines = settings::LightLines.load();
      const auto n = settings::LinesNormal.Get();
      r.linesNormal = {static_cast<float>(n[0]), static_cast<float>(n[1]),
                       static_cast<float>(n[2])};
    }
    for (const auto& v : list) {
      // Null entries and records whose type no longer matches the list they are filed under are
      // skipped.
      if (!v || v->Type != kind) continue;
      // No handler has a case for these two kinds, so they leave neither a mesh nor an entry.
      if (kind == types::VT_HEMISPHERE || kind == types::VT_ROLLER) continue;
      // The handlers are tried in turn until one claims the record.
      if (!r.LineKind(*v) && !r.FlatKind(*v)) r.SolidKind(*v);
    }
  }
}

}  // namespace gq::fauxglrender
