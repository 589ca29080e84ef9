// The emitters: one whole primitive per call, each vertex with the normal, colour and texture
// coordinate its table prescribes. The corner orders of a quad are a-first (a c d d b a) and
// d-first (d c a a b d); both triangles share the diagonal a-d.
#include <cmath>

#include "vantor/mesh.h"

namespace gq::vantor {
namespace {

// Subtracting from 0 turns a zero component into +0, where a unary minus would give -0.
Vec3f Neg(Vec3f n) { return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z}; }
constexpr Vec3f kZero{0, 0, 0};

}  // namespace

// Normalised cross product of p2 - p1 and p3 - p1, so the order of the points decides the side:
// (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Points on one line give length 0, an infinite s and
// not-a-number in every component.
Vec3f normal(Vec3f p1, Vec3f p2, Vec3f p3) {
  const Vec3f u{p2.X - p1.X, p2.Y - p1.Y, p2.Z - p1.Z};
  const Vec3f v{p3.X - p1.X, p3.Y - p1.Y, p3.Z - p1.Z};
  const Vec3f q{u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z, u.X * v.Y - u.Y * v.X};
  const float sum = (q.X * q.X + q.Y * q.Y) + q.Z * q.Z;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
  const float s = 1.0f / length;
  return {q.X * s, q.Y * s, q.Z * s};
}

// b is sent twice because separate line segments share no vertices: the pairs are a-b and b-c.
void Mesh::LinePair3v(Vec3f a, Vec3f b, Vec3f c) {
  for (const Vec3f& p : {a, b, b, c}) {
    Vertex(p);
    Colour(kWhite);
  }
}

void Mesh::Line2v(Vec3f a, Vec3f b) {
  for (const Vec3f& p : {a, b}) {
    Vertex(p);
    Colour(kWhite);
  }
}

void Mesh::Triangle3v(Vec3f a, Vec3f b, Vec3f c, Vec3f n) {
  for (const Vec3f& p : {a, b, c}) {
    Vertex(p);
    Normal(n);
    Colour(kWhite);
  }
}

namespace {

struct TC {
  float U, V;
};

}  // namespace

void Mesh::Quad4v(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy) {
  const Vec3f corners[6] = {a, c, d, d, b, a};
  // Listed in step with corners: a gets (0, tcy), b (0, 0), c (tcx, tcy) and d (tcx, 0).
  const TC q2[6] = {{0, tcy}, {tcx, tcy}, {tcx, 0}, {tcx, 0}, {0, 0}, {0, tcy}};
  for (int i = 0; i < 6; ++i) {
    Vertex(corners[i]);
    Normal(n);
    TexCoord2f(q2[i].U, q2[i].V);
    Colour(kWhite);
  }
}

void Mesh::Quad4vDouble(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                        bool twosided) {
  Quad4v(a, b, c, d, n, tcx, tcy);
  // A back that is not two-sided still gets normals, of length zero, so the vertex and normal
  // counts stay equal.
  const Vec3f back = twosided ? Neg(n) : kZero;
  // The opposite winding of the front. Callers may depend on these positions: of the twelve
  // vertices, 0, 1, 5, 7, 8 and 9 are a or c.
  const Vec3f corners[6] = {d, c, a, a, b, d};
  // Each corner keeps the coordinate it has on the front, so the image appears mirrored from
  // behind.
  const TC tcs[6] = {{tcx, 0}, {tcx, tcy}, {0, tcy}, {0, tcy}, {0, 0}, {tcx, 0}};
  for (int i = 0; i < 6; ++i) {
    Vertex(corners[i]);
    Normal(back);
    TexCoord2f(tcs[i].U, tcs[i].V);
    Colour(kWhite);
  }
}

void Mesh::Quad4vCDull(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Color4 c1, Color4 c2, bool backSide,
                       bool twoSided) {
  // Taken in the winding order of the front face, whose first triangle is a, c, d.
  const Vec3f nn = normal(a, c, d);
  for (const Vec3f& p : {a, c, d, d, b, a}) {
    Vertex(p);
    Normal(nn);
    Colour(c1);
  }
  // Without a back side, c2 and twoSided have no effect.
  if (!backSide) return;
  const Vec3f back = twoSided ? Neg(nn) : kZero;
  for (const Vec3f& p : {d, c, a, a, b, d}) {
    Vertex(p);
    Normal(back);
    Colour(c2);
  }
}

// w and h are true sizes only if the axes have unit length, since the half extents are multiplied
// by them. With w = h = 2 and the x and y axes around the origin, a is (-1, 1, 0) and d is (1, -1,
// 0).
void Mesh::CQuad(Vec3f center, float w, float h, Vec3f xaxis, Vec3f yaxis, Color4 c1, Color4 c2) {
  const float ww = w * 0.5f;
  const float hh = h * 0.5f;
  const Vec3f hy{hh * yaxis.X, hh * yaxis.Y, hh * yaxis.Z};
  const Vec3f wx{ww * xaxis.X, ww * xaxis.Y, ww * xaxis.Z};
  const Vec3f up{center.X + hy.X, center.Y + hy.Y, center.Z + hy.Z};
  const Vec3f down{center.X - hy.X, center.Y - hy.Y, center.Z - hy.Z};
  const Vec3f a{up.X - wx.X, up.Y - wx.Y, up.Z - wx.Z};
  const Vec3f b{down.X - wx.X, down.Y - wx.Y, down.Z - wx.Z};
  const Vec3f c{up.X + wx.X, up.Y + wx.Y, up.Z + wx.Z};
  const Vec3f d{down.X + wx.X, down.Y + wx.Y, down.Z + wx.Z};
  Quad4vCDull(a, b, c, d, c1, c2, true, false);
}

void Mesh::Quad4v4(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                   float tdy) {
  Quad4v4Faces(a, b, c, d, n, tcx, tcy, tdx, tdy, false, false, nullptr);
}

void Mesh::Quad4v4Double(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                         float tdx, float tdy, bool twosided, bool invert) {
  Quad4v4Faces(a, b, c, d, n, tcx, tcy, tdx, tdy, twosided, invert, nullptr);
}

void Mesh::Quad4v4Wall(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                       float tdy, bool twosided, bool invert) {
  Quad4v4Faces(a, b, c, d, n, tcx, tcy, tdx, tdy, twosided, invert, nullptr);
}

void Mesh::Quad4v4WallC(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                        float tdx, float tdy, bool twosided, bool invert, Color4 ca, Color4 cb,
                        Color4 cc, Color4 cd) {
  const Color4 corners[4] = {ca, cb, cc, cd};
  Quad4v4Faces(a, b, c, d, n, tcx, tcy, tdx, tdy, twosided, invert, corners);
}

// corners: the colours of a, b, c, d, or none for white.
void Mesh::Quad4v4Faces(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                        float tdx, float tdy, bool twosided, bool invert, const Color4* corners) {
  // Indexed by position in the order, not by corner, so a and d trade coordinates between the
  // faces: a has (tcx, tdy) when d comes first and (tdx, tcy) when a does.
  const TC q4[6] = {{tdx, tcy}, {tcx, tcy}, {tcx, tdy}, {tcx, tdy}, {tdx, tdy}, {tdx, tcy}};
  const Vec3f pts[4] = {a, b, c, d};
  // Corner indexes (a 0, b 1, c 2, d 3) of the two orders.
  constexpr int kDFirst[6] = {3, 2, 0, 0, 1, 3};
  constexpr int kAFirst[6] = {0, 2, 3, 3, 1, 0};
  auto face = [&](const int(&order)[6], Vec3f fn) {
    for (int i = 0; i < 6; ++i) {
      Vertex(pts[order[i]]);
      Normal(fn);
      TexCoord2f(q4[i].U, q4[i].V);
      // Colours go by corner, so a corner looks the same on both faces.
      Colour(corners ? corners[order[i]] : kWhite);
    }
  };
  // Neither flag gives the d-first face with n; twosided adds the a-first face with -n; invert
  // alone gives just the a-first face with -n; both give d-first with -n, then a-first with n.
  if (!(invert && !twosided)) {
    if (invert) n = Neg(n);
    face(kDFirst, n);
  }
  if (twosided || invert) {
    // With both flags n has already been negated above, so this restores the caller's normal.
    n = Neg(n);
    face(kAFirst, n);
  }
}

}  // namespace gq::vantor
