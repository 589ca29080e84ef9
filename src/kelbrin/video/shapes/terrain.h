#pragma once
// Terrain quadrants as meshes: the heights of one quadrant of 10 x 10 cells of a segment, in the
// "voxel" (columns), "triangle" and "combo" (a surface over a floor, combo with lines over it)
// and "line" (a wireframe) styles. Each pipeline files the meshes and draws the lines its own way.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/world/terrain.h"
#include "kelbrin/video/shapes/sink.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::shapes {

inline constexpr int64_t kQuadrantSize = 10;

// The height at row j, column i of quadrant (qr, qc), where j and i may step one over an edge
// into the neighbouring quadrant; 0 outside the segment.
inline int64_t HeightAt(const types::TerrainSegment& s, int64_t qr, int64_t qc, int64_t j,
                        int64_t i) {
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

// "__terr_<space>_<sid>_<qr>_<qc>"; the "combo" style's lines are filed under "line_" and that.
inline std::string TerrainNodeKey(const std::string& space, const std::string& sid, int64_t qr,
                                  int64_t qc) {
  return "__terr_" + space + "_" + sid + "_" + std::to_string(qr) + "_" + std::to_string(qc);
}

// The colour of the first band whose height is h or above; white when none is.
template <class C>
C ColorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette) {
  for (const auto& e : palette) {
    if (e.Height >= h) {
      return {static_cast<float>(e.Color[0]), static_cast<float>(e.Color[1]),
              static_cast<float>(e.Color[2]), static_cast<float>(e.Color[3])};
    }
  }
  return {1, 1, 1, 1};
}

// What the node builders of one quadrant share.
template <class C>
struct TerrainQuadrantArgs {
  std::string space, sid;
  const types::TerrainSegment* sdata = nullptr;
  int64_t qr = 0, qc = 0, maxqr = 0, maxqc = 0;
  float x1 = 0, y1 = 0, res = 0;
  C c2{0, 0, 0, 0};
  const std::vector<types::TerrainRGBA>* palette = nullptr;
  float floor = 0;
  double penWidth = 0;
  int64_t penSides = 0;
};

// The cell centres, heights and colours of one quadrant.
template <class V, class C>
struct Quadrant {
  const TerrainQuadrantArgs<C>& a;
  float xb, yb, hres;

  static float F(int64_t v) { return static_cast<float>(v); }

  explicit Quadrant(const TerrainQuadrantArgs<C>& args)
      : a(args),
        xb(args.x1 + F(args.qc * kQuadrantSize) * args.res),
        yb(args.y1 + F(kQuadrantSize * args.qr) * args.res),
        hres(0.5f * args.res) {}

  float X(int64_t i) const { return (F(i) * a.res + xb) + hres; }
  float Y(int64_t j) const { return (F(j) * a.res + yb) + hres; }
  int64_t Value(int64_t j, int64_t i) const { return HeightAt(*a.sdata, a.qr, a.qc, j, i); }
  float D(int64_t j, int64_t i) const { return F(Value(j, i)) * a.res; }
  V P(int64_t j, int64_t i) const { return {X(i), Y(j), D(j, i)}; }
  C Colour(int64_t j, int64_t i) const { return ColorForHeight<C>(Value(j, i), *a.palette); }
  bool FirstRow(int64_t j) const { return a.qr == 0 && j == 0; }
  bool LastRow(int64_t j) const { return a.qr == a.maxqr - 1 && j == kQuadrantSize - 1; }
  bool FirstCol(int64_t i) const { return a.qc == 0 && i == 0; }
  bool LastCol(int64_t i) const { return a.qc == a.maxqc - 1 && i == kQuadrantSize - 1; }
  // The centre one cell back along x (row j, column i - 1) and along y (row j - 1).
  V Left(const V& p, int64_t j, int64_t i, bool byIndex) const {
    return {byIndex ? X(i - 1) : p.X - a.res, p.Y, D(j, i - 1)};
  }
  V Back(const V& p, int64_t j, int64_t i, bool byIndex) const {
    return {p.X, byIndex ? Y(j - 1) : p.Y - a.res, D(j - 1, i)};
  }
};

// a, b, c in ca, cb, cc with its normal, then with backSide c, b, a in bc with BackNormal.
template <MeshSink S>
void TriangleCB(typename S::Mesh& m, typename S::Vec3f a, typename S::Vec3f b, typename S::Vec3f c,
                typename S::Color4 ca, typename S::Color4 cb, typename S::Color4 cc, bool backSide,
                bool twoSided, typename S::Color4 bc) {
  const auto n = S::Normal(a, b, c);
  EmitTriangle<S>(m, a, b, c, n, ca, cb, cc);
  if (backSide) EmitTriangle<S>(m, c, b, a, BackNormal(n, twoSided), bc, bc, bc);
}

// The line a to b in c1 to c2 as a vertex pair without normals.
template <class M, class V, class C>
void LinePair(M& m, V a, V b, C c1, C c2) {
  m.Vertex3f(a.X, a.Y, a.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Color4f(c1.R, c1.G, c1.B, c1.A);
  m.Color4f(c2.R, c2.G, c2.B, c2.A);
}

// Per cell a floor and a top quad in the cell's colour (backs in c2), and a wall towards every
// lower neighbour.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> VoxelQuadrant(const TerrainQuadrantArgs<typename S::Color4>& a) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  const Quadrant<V, C> q(a);
  const V right{1, 0, 0}, forward{0, 1, 0}, up{0, 0, 1};
  auto m = S::NewMesh(kTriangles);
  const float res = a.res, fl = a.floor;
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const float x = q.X(i), y = q.Y(j), d = q.D(j, i);
      const C c1 = q.Colour(j, i);
      m->CQuad({x, y, fl}, -res, -res, right, forward, c1, a.c2);
      m->CQuad({x, y, fl + d}, -res, res, right, forward, c1, a.c2);
      struct Wall {
        int64_t dj, di;
        float cx, cy;
        V axis;
        bool negate;
      };
      const Wall walls[4] = {{0, -1, x - q.hres, y, forward, false},
                             {0, 1, x + q.hres, y, forward, true},
                             {1, 0, x, y + q.hres, right, false},
                             {-1, 0, x, y - q.hres, right, true}};
      for (const Wall& w : walls) {
        const float n = q.D(j + w.dj, i + w.di);
        if (!(d > n)) continue;
        const float h = d - n;
        m->CQuad({w.cx, w.cy, (n + fl) + 0.5f * h}, res, w.negate ? -h : h, w.axis, up, c1, a.c2);
      }
    }
  }
  return m;
}

// The surface over its floor (z = 0) in the cell colours, closed along the segment's edges in
// c2; with lines also, into ml, the grid raised by 0.1 through line(ml, a, b, c1, c2).
template <MeshSink S, class Line>
std::shared_ptr<typename S::Mesh> TriangleQuadrant(const TerrainQuadrantArgs<typename S::Color4>& a,
                                                   typename S::Mesh* ml, Line line) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  const Quadrant<V, C> q(a);
  const bool byIndex = S::kRules.terrainStepsByIndex;
  auto m = S::NewMesh(kTriangles);
  const C c2 = a.c2;
  auto tri = [&](V p1, V p2, V p3, C k1, C k2, C k3) {
    TriangleCB<S>(*m, p1, p2, p3, k1, k2, k3, true, false, c2);
  };
  auto zero = [](V p) { return V{p.X, p.Y, 0}; };
  auto raised = [](V p) { return V{p.X, p.Y, p.Z + 0.1f}; };
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const V P = q.P(j, i);
      const V L = q.Left(P, j, i, byIndex);
      const V T = q.Back(P, j, i, byIndex);
      const V TL{L.X, T.Y, q.D(j - 1, i - 1)};
      const V P0 = zero(P), L0 = zero(L), T0 = zero(T), TL0 = zero(TL);
      const bool firstRow = q.FirstRow(j), firstCol = q.FirstCol(i);
      // Along the segment's first and last rows and columns the surface is closed down to the
      // floor.
      const bool closed[4] = {firstRow && !firstCol, q.LastRow(j) && !firstCol,
                              firstCol && !firstRow, q.LastCol(i) && !firstRow};
      const V walls[4][6] = {{P, L, L0, L0, P0, P},
                             {L0, L, P, P, P0, L0},
                             {T0, T, P, P, P0, T0},
                             {P, T, T0, T0, P0, P}};
      for (size_t k = 0; k < 4; ++k) {
        if (!closed[k]) continue;
        const V* w = walls[k];
        tri(w[0], w[1], w[2], c2, c2, c2);
        tri(w[3], w[4], w[5], c2, c2, c2);
      }
      if (firstRow || firstCol) continue;
      const C cl = q.Colour(j, i - 1), ctl = q.Colour(j - 1, i - 1), ct = q.Colour(j - 1, i),
              cp = q.Colour(j, i);
      tri(L, TL, T, cl, ctl, ct);
      tri(T, P, L, ct, cp, cl);
      tri(T0, TL0, L0, c2, c2, c2);
      tri(L0, P0, T0, c2, c2, c2);
      if (ml) {
        line(*ml, raised(P), raised(T), c2, c2);
        line(*ml, raised(P), raised(L), c2, c2);
      }
    }
  }
  return m;
}

// The grid from every cell to its neighbours back along y and x, through line(m, a, b, c1, c2).
template <MeshSink S, class Line>
void WireQuadrant(const TerrainQuadrantArgs<typename S::Color4>& a, typename S::Mesh& m,
                  Line line) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  const Quadrant<V, C> q(a);
  const bool byIndex = S::kRules.terrainStepsByIndex;
  for (int64_t j = 0; j < kQuadrantSize; ++j) {
    for (int64_t i = 0; i < kQuadrantSize; ++i) {
      const V P = q.P(j, i);
      const C c1 = q.Colour(j, i);
      if (!q.FirstRow(j)) line(m, P, q.Back(P, j, i, byIndex), c1, q.Colour(j - 1, i));
      if (!q.FirstCol(i)) line(m, P, q.Left(P, j, i, byIndex), c1, q.Colour(j, i - 1));
    }
  }
}

}  // namespace gq::shapes
