#pragma once
// Solids and outlines given by their corner points in the caller's coordinates: a pyramid and a
// box with a colour per corner, a shard (the prism between two triangles) as triangles or
// edges, and a box as edges.

#include <array>
#include <memory>
#include <utility>

#include "kelbrin/video/shapes/sink.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::shapes {

// A white textured box of full sizes w, h, d centred on the origin: 36 vertices, two
// counter-clockwise triangles a face seen from outside, each face over the whole texture.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Box(float w, float h, float d) {
  static constexpr float corners[36][3] = {
      {1, 1, 1},    {1, 1, -1},   {-1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},
      {-1, -1, -1}, {1, -1, -1},  {1, -1, 1},   {1, -1, 1},   {-1, -1, 1}, {-1, -1, -1},
      {1, 1, 1},    {-1, 1, 1},   {-1, -1, 1},  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},
      {1, -1, -1},  {-1, -1, -1}, {-1, 1, -1},  {-1, 1, -1},  {1, 1, -1},  {1, -1, -1},
      {-1, 1, 1},   {-1, 1, -1},  {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},
      {1, 1, 1},    {1, -1, 1},   {1, -1, -1},  {1, -1, -1},  {1, 1, -1},  {1, 1, 1},
  };
  static constexpr float normals[6][3] = {{0, 1, 0},  {0, -1, 0}, {0, 0, 1},
                                          {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
  static constexpr float texcoords[6][2] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}};
  auto m = S::NewMesh(kTriangles);
  const float hw = 0.5f * w, hh = 0.5f * h, hd = 0.5f * d;
  for (size_t k = 0; k < 36; ++k) {
    const float* p = corners[k];
    const float* n = normals[k / 6];
    const float* tc = texcoords[k % 6];
    m->Vertex3f(p[0] * hw, p[1] * hh, p[2] * hd);
    m->Normal3f(n[0], n[1], n[2]);
    m->TexCoord2f(tc[0], tc[1]);
    m->Color4f(1, 1, 1, 1);
  }
  return m;
}

// Base corners a to d, apex e: six faces of TriangleC, each with its back face when twosided.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Pyramid(bool twosided, typename S::Vec3f a, typename S::Vec3f b,
                                          typename S::Vec3f c, typename S::Vec3f d,
                                          typename S::Vec3f e, typename S::Color4 ca,
                                          typename S::Color4 cb, typename S::Color4 cc,
                                          typename S::Color4 cd, typename S::Color4 ce) {
  auto m = S::NewMesh(kTriangles);
  TriangleC<S>(*m, e, a, d, ce, ca, cd, twosided, twosided);
  TriangleC<S>(*m, e, c, b, ce, cc, cb, twosided, twosided);
  TriangleC<S>(*m, e, b, a, ce, cb, ca, twosided, twosided);
  TriangleC<S>(*m, e, d, c, ce, cd, cc, twosided, twosided);
  TriangleC<S>(*m, d, a, b, cd, ca, cb, twosided, twosided);
  TriangleC<S>(*m, d, b, c, cd, cb, cc, twosided, twosided);
  return m;
}

// Six wall quads with a colour per corner; f, l and t are the texture extents of the face pairs.
// While backs are left out the box is one-sided whatever twosided says, so it stays a closed
// outward surface; invert still turns the faces inward.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> BoxQuads(bool twosided, const std::array<typename S::Vec3f, 8>& v,
                                           std::array<float, 2> f, std::array<float, 2> l,
                                           std::array<float, 2> t, bool invert,
                                           const std::array<typename S::Color4, 8>& c) {
  auto m = S::NewMesh(kTriangles);
  if (S::OmitsBacks()) twosided = false;
  struct Quad {
    size_t A, B, C, D;
    float tcx, tcy, tdx, tdy;
  };
  const Quad quads[6] = {
      {4, 0, 7, 3, f[0], f[1], 0, 0}, {6, 2, 5, 1, 0, 0, f[0], f[1]},
      {5, 1, 4, 0, l[1], l[0], 0, 0}, {7, 3, 6, 2, 0, 0, l[1], l[0]},
      {0, 1, 3, 2, t[1], t[0], 0, 0}, {5, 4, 6, 7, 0, 0, t[1], t[0]},
  };
  for (const Quad& q : quads) {
    const auto n = S::ReverseNormal(v[q.A], v[q.C], v[q.D]);
    m->Quad4v4WallC(v[q.A], v[q.B], v[q.C], v[q.D], n, q.tcx, q.tcy, q.tdx, q.tdy, twosided, invert,
                    c[q.A], c[q.B], c[q.C], c[q.D]);
  }
  return m;
}

// The box outline, each edge twice.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> BoxLines(const std::array<typename S::Vec3f, 8>& v) {
  auto m = S::NewMesh(kLines);
  constexpr size_t pairs[12][3] = {{0, 4, 7}, {0, 3, 7}, {1, 5, 6}, {1, 2, 6},
                                   {1, 5, 4}, {1, 0, 4}, {2, 6, 7}, {2, 3, 7},
                                   {0, 1, 2}, {0, 3, 2}, {4, 5, 6}, {4, 7, 6}};
  for (const auto& p : pairs) m->LinePair3v(v[p[0]], v[p[1]], v[p[2]]);
  return m;
}

// The prism between a, b, c and d, e, f: eight white triangles, reversed with invert.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Shard(typename S::Vec3f a, typename S::Vec3f b,
                                        typename S::Vec3f c, typename S::Vec3f d,
                                        typename S::Vec3f e, typename S::Vec3f f, bool invert) {
  auto m = S::NewMesh(kTriangles);
  const std::array<typename S::Vec3f, 3> tris[8] = {{c, b, a}, {d, e, f}, {f, c, a}, {a, d, f},
                                                    {a, b, e}, {e, d, a}, {b, c, f}, {f, e, b}};
  for (auto tri : tris) {
    if (invert) std::swap(tri[0], tri[2]);
    m->Triangle3v(tri[0], tri[1], tri[2], S::Normal(tri[0], tri[1], tri[2]));
  }
  return m;
}

// The prism's nine edges.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> ShardLines(typename S::Vec3f a, typename S::Vec3f b,
                                             typename S::Vec3f c, typename S::Vec3f d,
                                             typename S::Vec3f e, typename S::Vec3f f) {
  auto m = S::NewMesh(kLines);
  const std::array<typename S::Vec3f, 2> edges[9] = {{a, b}, {b, c}, {c, a}, {d, e}, {e, f},
                                                     {f, d}, {a, d}, {b, e}, {c, f}};
  for (const auto& s : edges) m->Line2v(s[0], s[1]);
  return m;
}

}  // namespace gq::shapes
