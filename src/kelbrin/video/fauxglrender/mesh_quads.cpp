// The quad emitters of the capture mesh. A face is two triangles sharing the diagonal a-d; a
// back face repeats them wound the other way, after the front face.
#include "core/settings/settings.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/mesh.h"

namespace gq::fauxglrender {
namespace {

constexpr Vec3f kNoNormal{0, 0, 0};

// Subtracting from 0.0f instead of using unary minus keeps a zero component at +0: 0.0f - 0.0f is
// +0, while -(0.0f) would carry a sign bit.
Vec3f Negated(Vec3f n) { return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z}; }

struct QuadTC {
  float U, V;
};

}  // namespace

bool STLOmitsBacks() { return settings::STLInProgress.load() && !settings::STLBacking.load(); }

void Mesh::Quad4vCDull(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Color4 c1, Color4 c2, bool backSide,
                       bool twoSided) {
  // One normal serves both triangles and b has no part in it, so when b lies off the plane of a, c
  // and d the second triangle still carries the first one's normal.
  const Vec3f nn = normal(a, c, d);
  for (const Vec3f& p : {a, c, d, d, b, a}) {
    Vertex3f(p.X, p.Y, p.Z);
    Normal3f(nn.X, nn.Y, nn.Z);
    Color4f(c1.R, c1.G, c1.B, c1.A);
  }
  // backSide alone decides here; the STL flags are not consulted.
  if (!backSide) return;
  const Vec3f back = twoSided ? Negated(nn) : kNoNormal;
  for (const Vec3f& p : {d, c, a, a, b, d}) {
    Vertex3f(p.X, p.Y, p.Z);
    Normal3f(back.X, back.Y, back.Z);
    Color4f(c2.R, c2.G, c2.B, c2.A);
  }
}

void Mesh::CQuad(Vec3f center, float w, float h, Vec3f xaxis, Vec3f yaxis, Color4 c1, Color4 c2) {
  // The corners lie half an extent either side of center. The axes are not normalised, so w and h
  // are the real sizes only for unit axes.
  const float ww = 0.5f * w;
  const float hh = 0.5f * h;
  const Vec3f X{xaxis.X * ww, xaxis.Y * ww, xaxis.Z * ww};
  const Vec3f Y{yaxis.X * hh, yaxis.Y * hh, yaxis.Z * hh};
  const Vec3f up{center.X + Y.X, center.Y + Y.Y, center.Z + Y.Z};
  const Vec3f down{center.X - Y.X, center.Y - Y.Y, center.Z - Y.Z};
  // Seen with xaxis to the right and yaxis up, a is top left, b bottom left, c top right and d
  // bottom right. Width and height 2 about the origin give a (-1, 1), b (-1, -1), c (1, 1), d (1,
  // -1).
  const Vec3f a{up.X - X.X, up.Y - X.Y, up.Z - X.Z};
  const Vec3f b{down.X - X.X, down.Y - X.Y, down.Z - X.Z};
  const Vec3f c{up.X + X.X, up.Y + X.Y, up.Z + X.Z};
  const Vec3f d{down.X + X.X, down.Y + X.Y, down.Z + X.Z};
  Quad4vCDull(a, b, c, d, c1, c2, true, false);
}

void Mesh::Quad4vDouble(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                        bool twosided) {
  Quad4v(a, b, c, d, n, tcx, tcy);
  if (STLOmitsBacks()) return;
  const Vec3f back = twosided ? Negated(n) : n;
  const Vec3f corners[6] = {d, c, a, a, b, d};
  // The pairs are listed in step with corners, so the two arrays must be reordered together.
  const QuadTC tcs[6] = {{tcx, 0}, {tcx, tcy}, {0, tcy}, {0, tcy}, {0, 0}, {tcx, 0}};
  for (int i = 0; i < 6; ++i) {
    Vertex3f(corners[i].X, corners[i].Y, corners[i].Z);
    Normal3f(back.X, back.Y, back.Z);
    TexCoord2f(tcs[i].U, tcs[i].V);
    Color4f(1, 1, 1, 1);
  }
}

namespace {

// Corner indexes (a 0, b 1, c 2, d 3) of the front and back faces.
constexpr int kFront[6] = {3, 2, 0, 0, 1, 3};
// Each triangle of kFront read backwards: 3 2 0 becomes 0 2 3, and 0 1 3 becomes 3 1 0.
constexpr int kBack[6] = {0, 2, 3, 3, 1, 0};

// Appends one face; corners holds the colours of a, b, c, d, or is null for white.
void QuadFace(Mesh& m, const int (&order)[6], const Vec3f (&pts)[4], Vec3f n, float tcx, float tcy,
              float tdx, float tdy, const Color4* corners) {
  // Indexed by corner, not by position in the face, so either winding gives a corner the same
  // pair.
  const QuadTC tcs[4] = {{tcx, tdy}, {tdx, tdy}, {tcx, tcy}, {tdx, tcy}};
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    m.Vertex3f(pts[k].X, pts[k].Y, pts[k].Z);
    const Color4 col = corners ? corners[k] : Color4{1, 1, 1, 1};
    m.Color4f(col.R, col.G, col.B, col.A);
    m.Normal3f(n.X, n.Y, n.Z);
    m.TexCoord2f(tcs[k].U, tcs[k].V);
  }
}

// n is a local copy whose sign carries from one block to the next. With invert and twosided it is
// negated for the front and negated again for the back, giving -n then n. With invert alone the
// first block is skipped and the back gets -n.
void QuadWalls(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
               float tdx, float tdy, bool twosided, bool invert, const Color4* corners) {
  const Vec3f pts[4] = {a, b, c, d};
  if (!invert || twosided) {
    if (invert) n = Negated(n);
    QuadFace(m, kFront, pts, n, tcx, tcy, tdx, tdy, corners);
  }
  if (twosided || invert) {
    n = Negated(n);
    QuadFace(m, kBack, pts, n, tcx, tcy, tdx, tdy, corners);
  }
}

}  // namespace

void Mesh::Quad4v4Double(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                         float tdx, float tdy, bool twosided) {
  const Vec3f pts[4] = {a, b, c, d};
  QuadFace(*this, kFront, pts, n, tcx, tcy, tdx, tdy, nullptr);
  if (STLOmitsBacks()) return;
  if (twosided) n = Negated(n);
  QuadFace(*this, kBack, pts, n, tcx, tcy, tdx, tdy, nullptr);
}

void Mesh::Quad4v4Wall(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                       float tdy, bool twosided, bool invert) {
  QuadWalls(*this, a, b, c, d, n, tcx, tcy, tdx, tdy, twosided, invert, nullptr);
}

void Mesh::Quad4v4WallC(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                        float tdx, float tdy, bool twosided, bool invert, Color4 ca, Color4 cb,
                        Color4 cc, Color4 cd) {
  // The order must match the corner indexes in kFront and kBack.
  const Color4 corners[4] = {ca, cb, cc, cd};
  QuadWalls(*this, a, b, c, d, n, tcx, tcy, tdx, tdy, twosided, invert, corners);
}

}  // namespace gq::fauxglrender
