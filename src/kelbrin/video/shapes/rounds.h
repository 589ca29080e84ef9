#pragma once
// Round solids in the turtle frame (local x along right, y along forward, z along up): tori and
// their bends and slices, stacked spheres and their windows, flat rings. Every builder returns a
// new mesh of triangles around the origin.
//
// Counts and windows are clamped here: a ring or tube count is cut to kMaxRoundSegments, a count
// below 1 builds an empty mesh, and a window outside the grid is cut to the grid.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "kelbrin/video/shapes/frame.h"
#include "kelbrin/video/shapes/limits.h"
#include "kelbrin/video/shapes/sink.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::shapes {

namespace round_detail {

constexpr double kTwoPi = 6.283185307179586;

inline float F(double d) { return static_cast<float>(d); }

}  // namespace round_detail

// Triangles gathered in the local frame: three points and colours each, one normal each.
template <MeshSink S>
struct LocalTriangles {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  std::vector<V> vectors;
  std::vector<C> colors;
  std::vector<V> normals;

  void Add(V a, V b, V c, C ka, C kb, C kc, V n) {
    vectors.insert(vectors.end(), {a, b, c});
    colors.insert(colors.end(), {ka, kb, kc});
    normals.push_back(n);
  }

  // a, b, c (turned to c, b, a with flip) with its normal; with inner also the reversed face,
  // whose normal is its own when twosided and, when not, the front one with frontForOneSided
  // or a zero one.
  void AddFace(V a, V b, V c, C ka, C kb, C kc, bool flip, bool inner, bool twosided,
               bool frontForOneSided) {
    if (flip) {
      std::swap(a, c);
      std::swap(ka, kc);
    }
    const V n = S::Normal(a, b, c);
    Add(a, b, c, ka, kb, kc, n);
    if (!inner) return;
    Add(c, b, a, kc, kb, ka, twosided ? S::Normal(c, b, a) : frontForOneSided ? n : V{0, 0, 0});
  }

  // Points placed, normals turned as directions, colours per point.
  std::shared_ptr<typename S::Mesh> Emit(V v, V u, V r) const {
    auto m = S::NewMesh(kTriangles);
    const auto M = S::Frame(v, u, r);
    for (size_t k = 0; 3 * k + 2 < vectors.size(); ++k) {
      const V n = TransformDirection(M, normals[k]);
      for (size_t i = 0; i < 3; ++i) {
        const V p = TransformPoint(M, vectors[3 * k + i]);
        const C& c = colors[3 * k + i];
        m->Vertex3f(p.X, p.Y, p.Z);
        m->Color4f(c.R, c.G, c.B, c.A);
        m->Normal3f(n.X, n.Y, n.Z);
      }
    }
    return m;
  }
};

// Each triangle of list reversed and placed, white, with the normal of its own winding; the
// odd ones (the backs) get a zero normal unless twosided or the sink lights one-sided backs.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> EmitReversed(const std::vector<typename S::Vec3f>& list,
                                               bool twosided, typename S::Vec3f v,
                                               typename S::Vec3f u, typename S::Vec3f r) {
  using V = typename S::Vec3f;
  auto m = S::NewMesh(kTriangles);
  const auto M = S::Frame(v, u, r);
  for (size_t k = 0; 3 * k + 2 < list.size(); ++k) {
    const V a = TransformPoint(M, list[3 * k + 2]), b = TransformPoint(M, list[3 * k + 1]),
            c = TransformPoint(M, list[3 * k]);
    const V n =
        (k % 2 == 0 || twosided || S::kRules.ringBacksLit) ? S::Normal(a, b, c) : V{0, 0, 0};
    for (const V& p : {a, b, c}) {
      m->Vertex3f(p.X, p.Y, p.Z);
      m->Color4f(1, 1, 1, 1);
      m->Normal3f(n.X, n.Y, n.Z);
    }
  }
  return m;
}

// A torus of tube radius r around a ring of radius c: cCutoff of cSeg ring segments, tube
// segments rStart to rEnd of rSeg; caps and cut faces unless pipe; an open bend shows its
// inside (unless backs are left out). The colour runs col1 to col2 along a bend, or round the
// tube of a whole ring.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Torus(bool twosided, double r, double c, int64_t cSeg,
                                        int64_t rSeg, int64_t cCutoff, int64_t rStart, int64_t rEnd,
                                        float zStretch, bool pipe, typename S::Vec3f vv,
                                        typename S::Vec3f uu, typename S::Vec3f rr, bool hflip,
                                        typename S::Color4 col1, typename S::Color4 col2) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  using round_detail::F;
  using round_detail::kTwoPi;
  if (cSeg < 1 || rSeg < 1) return S::NewMesh(kTriangles);
  cSeg = std::min(cSeg, kMaxRoundSegments);
  rSeg = std::min(rSeg, kMaxRoundSegments);
  // Ring segments past the last do not exist; a window outside the tube is cut to it.
  cCutoff = std::clamp<int64_t>(cCutoff, 0, cSeg);
  rStart = std::clamp<int64_t>(rStart, 0, rSeg - 1);
  rEnd = std::clamp<int64_t>(rEnd, -1, rSeg - 1);
  const bool isArc = cSeg > cCutoff;
  const bool isSlice = rStart != 0 || rEnd != rSeg - 1;
  const bool needsInner = isArc && pipe && !S::OmitsBacks();
  const auto colorSegs =
      isArc ? InterpColors(col1, col2, cCutoff - 1) : InterpColors(col1, col2, rSeg - 1);
  const double sx = hflip ? -1.0 : 1.0;
  std::vector<V> centerPoints(static_cast<size_t>(cSeg));
  std::vector<V> segmentPoints(static_cast<size_t>(cSeg * rSeg));
  auto grid = [&](int64_t j, int64_t i) -> V& {
    return segmentPoints[static_cast<size_t>(j * rSeg + i)];
  };
  for (int64_t j = 0; j < cSeg; ++j) {
    const double tt = static_cast<double>(j % cSeg) * kTwoPi / static_cast<double>(cSeg);
    centerPoints[static_cast<size_t>(j)] = {F(sx * std::cos(tt) * c), F(std::sin(tt) * c), 0};
    for (int64_t i = 0; i < rSeg; ++i) {
      const double ss = static_cast<double>(i % rSeg) * kTwoPi / static_cast<double>(rSeg);
      const float x = F((std::cos(ss) * r + c) * std::cos(tt));
      const float y = F((std::cos(ss) * r + c) * std::sin(tt));
      grid(j, i) = {hflip ? -x : x, y, F(std::sin(ss) * r) * zStretch};
    }
  }
  LocalTriangles<S> w;
  auto add = [&](V p1, V p2, V p3, C k1, C k2, C k3) {
    w.AddFace(p1, p2, p3, k1, k2, k3, hflip, needsInner, twosided, true);
  };
  const int64_t half = rSeg / 2;
  for (int64_t j = 0; j < cCutoff; ++j) {
    const bool capBegin = !pipe && isArc && j == 0;
    const bool capEnd = !pipe && isArc && j == cCutoff - 1;
    const int64_t c2i = (j + 1) % cSeg;
    const V P5 = centerPoints[static_cast<size_t>(j)];
    const V P6 = centerPoints[static_cast<size_t>(c2i)];
    C segc1{}, segc2{}, c5{}, c6{};
    if (isArc) {
      segc1 = c5 = colorSegs[static_cast<size_t>(j)];
      segc2 = c6 = colorSegs[static_cast<size_t>(c2i)];
    } else {
      c5 = c6 = colorSegs[static_cast<size_t>((rSeg + 1) / 2)];
    }
    for (int64_t i = 0; i < rSeg; ++i) {
      const bool sliceBegin = !pipe && isSlice && i == rStart;
      const bool sliceEnd = !pipe && isSlice && i == rEnd;
      const int64_t r2 = (i + 1) % rSeg;
      if (!isArc) {
        segc1 = colorSegs[static_cast<size_t>((i + half) % rSeg)];
        segc2 = colorSegs[static_cast<size_t>((r2 + half) % rSeg)];
      }
      const V P1 = grid(j, i), P2 = grid(j, r2), P3 = grid(c2i, i), P4 = grid(c2i, r2);
      C c1, c2, c3, c4;
      if (isArc) {
        c1 = c2 = segc1;
        c3 = c4 = segc2;
      } else {
        c1 = c3 = segc1;
        c2 = c4 = segc2;
      }
      if (rStart <= i && i <= rEnd) {
        add(P3, P2, P1, c3, c2, c1);
        add(P3, P4, P2, c3, c4, c2);
        if (capBegin) add(P5, P1, P2, c5, c1, c2);
        if (capEnd) add(P4, P3, P6, c4, c3, c6);
      }
      if (sliceBegin) {
        add(P3, P1, P5, c3, c1, c5);
        add(P6, P3, P5, c6, c3, c5);
      }
      if (sliceEnd) {
        add(P6, P5, P2, c6, c5, c2);
        add(P4, P6, P2, c4, c6, c2);
      }
    }
  }
  return w.Emit(vv, uu, rr);
}

// A sphere of stacks (from the top pole) and sectors; stacks minS to maxS and sectors minSect
// to maxSect drawn, their cut edges closed when capped; a partial uncapped shape shows its inside
// (unless backs are left out). stretchAxis 0, 1 or 2 picks local x, z or y for the stretch.
// gradient ramps col1 to col2 over the stacks, otherwise a checkerboard. A count below 1, or
// maxS below minS - 1, builds nothing.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Hemisphere(bool twosided, double radius, int64_t sectorCount,
                                             int64_t stackCount, int64_t minS, int64_t maxS,
                                             float stretch, float stretchAxis,
                                             typename S::Color4 col1, typename S::Color4 col2,
                                             typename S::Vec3f v, typename S::Vec3f u,
                                             typename S::Vec3f r, bool capped, int64_t minSect,
                                             int64_t maxSect, bool invert, bool gradient) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  using round_detail::F;
  if (sectorCount < 1 || stackCount < 1) return S::NewMesh(kTriangles);
  sectorCount = std::min(sectorCount, kMaxRoundSegments);
  stackCount = std::min(stackCount, kMaxRoundSegments);
  // Windows are cut to the grid; every flag below reads the same of the cut window as of the
  // given one, and the colour ramp always has a row for every drawn stack's edges.
  minS = std::clamp<int64_t>(minS, 0, stackCount);
  maxS = std::clamp<int64_t>(maxS, minS - 1, stackCount);
  minSect = std::clamp<int64_t>(minSect, 0, sectorCount);
  maxSect = std::clamp<int64_t>(maxSect, -1, sectorCount);
  const bool partial = minS > 0 || maxS < stackCount || minSect > 0 || maxSect < sectorCount - 1;
  const bool needsInner = partial && !capped && !S::OmitsBacks();
  const bool needsLowCap = minS > 0 && capped;
  const bool needsHighCap = maxS < stackCount && capped;
  const bool needsSectCap = capped && (minSect > 0 || maxSect < sectorCount);
  const auto stackColors = InterpColors(col1, col2, maxS - minS);
  float fx = 1, fy = 1, fz = 1;
  if (stretchAxis == 0) fx = stretch;
  if (stretchAxis == 1) fz = stretch;
  if (stretchAxis == 2) fy = stretch;

  const double pi = std::numbers::pi;
  const double sectorStep = 2 * pi / static_cast<double>(sectorCount);
  const double stackStep = pi / static_cast<double>(stackCount);
  std::vector<V> grid;
  std::vector<V> axis;
  grid.reserve(static_cast<size_t>((stackCount + 1) * (sectorCount + 1)));
  for (int64_t i = 0; i <= stackCount; ++i) {
    const double stackAngle = pi / 2 - static_cast<double>(i) * stackStep;
    const double xy = radius * std::cos(stackAngle);
    const double z = radius * std::sin(stackAngle);
    for (int64_t j = 0; j <= sectorCount; ++j) {
      const double sectorAngle = static_cast<double>(j) * sectorStep;
      grid.push_back(
          {F(xy * std::cos(sectorAngle)) * fx, F(xy * std::sin(sectorAngle)) * fy, F(z) * fz});
    }
    axis.push_back({0, 0, F(z) * fz});
  }

  LocalTriangles<S> w;
  auto add = [&](V X, V Y, V Z, C kx, C ky, C kz) {
    w.AddFace(X, Y, Z, kx, ky, kz, invert, needsInner, twosided, S::kRules.backKeepsFrontNormal);
  };
  for (int64_t s = std::max<int64_t>(minS, 0); s <= std::min(maxS, stackCount - 1); ++s) {
    for (int64_t q = std::max<int64_t>(minSect, 0); q <= std::min(maxSect, sectorCount - 1); ++q) {
      const size_t k1 = static_cast<size_t>(s * (sectorCount + 1) + q);
      const size_t k2 = k1 + static_cast<size_t>(sectorCount + 1);
      const V A = grid[k1], B = grid[k2], Cc = grid[k1 + 1], D = grid[k2 + 1];
      const C top = stackColors[static_cast<size_t>(s - minS)];
      const C bottom = stackColors[static_cast<size_t>(s - minS + 1)];
      C cA, cB, cC, cD;
      if (gradient) {
        cA = cC = top;
        cB = cD = bottom;
      } else {
        cA = cB = cC = cD = ((s + q) % 2 != 0) ? col2 : col1;
      }
      const V cen = axis[static_cast<size_t>(s)], cenp = axis[static_cast<size_t>(s + 1)];
      if (s == minS && needsLowCap) add(cen, A, Cc, top, cA, cC);
      if (s == maxS && needsHighCap) add(D, B, cenp, cD, cB, bottom);
      if (q == minSect && needsSectCap) {
        add(B, A, cen, cB, cA, top);
        add(B, cen, cenp, cB, top, bottom);
      }
      if (q == maxSect && needsSectCap) {
        add(Cc, D, cen, cC, cD, top);
        add(cenp, cen, D, bottom, top, cD);
      }
      if (s == 0) {
        add(A, B, D, cA, cB, cD);
      } else {
        add(A, B, Cc, cA, cB, cC);
        if (s != stackCount - 1) add(B, D, Cc, cB, cD, cC);
      }
    }
  }
  return w.Emit(v, u, r);
}

// A flat white annulus: segments startSegment to endSegment - 1 of totalSegments (at most one
// full turn of them), each segment two front triangles and, unless backs are left out, two back
// ones.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Ring(bool twosided, double inner, double outer,
                                       int64_t totalSegments, int64_t startSegment,
                                       int64_t endSegment, typename S::Vec3f v, typename S::Vec3f u,
                                       typename S::Vec3f r, bool hflip, float stretch) {
  using V = typename S::Vec3f;
  using round_detail::F;
  std::vector<V> list;
  if (totalSegments >= 1 && endSegment > startSegment) {
    const bool needsBack = !S::OmitsBacks();
    totalSegments = std::min(totalSegments, kMaxRoundSegments);
    // More than one full turn would only lie over itself.
    endSegment = startSegment + std::min(endSegment - startSegment, totalSegments);
    const double theta = round_detail::kTwoPi / static_cast<double>(totalSegments);
    const double sx = hflip ? -1.0 : 1.0;
    auto at = [&](double ang, double rad) {
      return V{F(sx * std::cos(ang) * rad) * stretch, F(std::sin(ang) * rad), 0};
    };
    for (int64_t k = startSegment; k < endSegment; ++k) {
      const double a = static_cast<double>(k) * theta, b = static_cast<double>(k + 1) * theta;
      const V I0 = at(a, inner), I1 = at(b, inner), O0 = at(a, outer), O1 = at(b, outer);
      const V tris[12] = {I0, O1, O0, O0, O1, I0, I0, I1, O1, O1, I1, I0};
      const V flipped[12] = {O0, O1, I0, I0, O1, O0, O1, I1, I0, I0, I1, O1};
      const V* t = hflip ? flipped : tris;
      for (size_t i = 0; i < 4; ++i)
        if (needsBack || i % 2 == 0) list.insert(list.end(), t + 3 * i, t + 3 * i + 3);
    }
  }
  return EmitReversed<S>(list, twosided, v, u, r);
}

}  // namespace gq::shapes
