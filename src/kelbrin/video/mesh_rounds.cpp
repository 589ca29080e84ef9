#include "kelbrin/video/mesh_rounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_triangles.h"
#include "vantor/gl_api.h"

namespace gq::video {
namespace {

using vantor::Color4;
using vantor::Vec3f;

constexpr double kTwoPi = 6.283185307179586;

// Triangles gathered in the local frame: three points and colours each, one normal each.
struct WorkList {
  std::vector<Vec3f> vectors;
  std::vector<Color4> colors;
  std::vector<Vec3f> normals;

  void Add(Vec3f a, Vec3f b, Vec3f c, Color4 ka, Color4 kb, Color4 kc, Vec3f n) {
    vectors.insert(vectors.end(), {a, b, c});
    colors.insert(colors.end(), {ka, kb, kc});
    normals.push_back(n);
  }

  // Points transformed, the normal transformed as a direction, colours per point.
  std::shared_ptr<vantor::Mesh> Emit(Vec3f v, Vec3f u, Vec3f r) const {
    auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
    const auto M = FrameMatrix(v, u, r);
    for (size_t k = 0; 3 * k + 2 < vectors.size(); ++k) {
      const Vec3f n = TransformDirection(M, normals[k]);
      for (size_t i = 0; i < 3; ++i) {
        const Vec3f p = TransformPoint(M, vectors[3 * k + i]);
        const Color4& c = colors[3 * k + i];
        m->Vertex3f(p.X, p.Y, p.Z);
        m->Color4f(c.R, c.G, c.B, c.A);
        m->Normal3f(n.X, n.Y, n.Z);
      }
    }
    return m;
  }
};

// The ring and roller emission: each triangle reversed, white, with the normal of the
// transformed points on even triangles (all of them when twosided) and a zero normal otherwise.
std::shared_ptr<vantor::Mesh> EmitReversed(const std::vector<Vec3f>& list, bool twosided, Vec3f v,
                                           Vec3f u, Vec3f r) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  const auto M = FrameMatrix(v, u, r);
  for (size_t k = 0; 3 * k + 2 < list.size(); ++k) {
    const Vec3f a = TransformPoint(M, list[3 * k + 2]), b = TransformPoint(M, list[3 * k + 1]),
                c = TransformPoint(M, list[3 * k]);
    const Vec3f n = (k % 2 == 0 || twosided) ? vantor::normal(a, b, c) : Vec3f{0, 0, 0};
    for (const Vec3f& p : {a, b, c}) {
      m->Vertex3f(p.X, p.Y, p.Z);
      m->Color4f(1, 1, 1, 1);
      m->Normal3f(n.X, n.Y, n.Z);
    }
  }
  return m;
}

float F(double d) { return static_cast<float>(d); }

}  // namespace

std::shared_ptr<vantor::Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg,
                                             int64_t rSeg, int64_t cCutoff, int64_t rStart,
                                             int64_t rEnd, float zStretch, bool pipe, Vec3f vv,
                                             Vec3f uu, Vec3f rr, types::VectorType, bool hflip,
                                             Color4 col1, Color4 col2) {
  if (cSeg < 1 || rSeg < 1) return vantor::NewMesh(vantor::gl::TRIANGLES);
  cSeg = std::min(cSeg, kMaxRoundSegments);
  rSeg = std::min(rSeg, kMaxRoundSegments);
  // Ring segments past the last do not exist; a window outside the tube is cut to it.
  cCutoff = std::clamp<int64_t>(cCutoff, 0, cSeg);
  rStart = std::clamp<int64_t>(rStart, 0, rSeg - 1);
  rEnd = std::clamp<int64_t>(rEnd, -1, rSeg - 1);
  const bool isSlice = rStart != 0 || rEnd != rSeg - 1;
  const bool isArc = cCutoff < cSeg;
  const bool needsInner = isArc && pipe;
  const auto colorSegs =
      isArc ? interpColors(col1, col2, cCutoff - 1) : interpColors(col1, col2, rSeg - 1);
  const double sx = hflip ? -1.0 : 1.0;
  std::vector<Vec3f> centerPoints(static_cast<size_t>(cSeg));
  std::vector<Vec3f> segmentPoints(static_cast<size_t>(cSeg * rSeg));
  auto grid = [&](int64_t j, int64_t i) -> Vec3f& {
    return segmentPoints[static_cast<size_t>(j * rSeg + i)];
  };
  for (int64_t j = 0; j < cSeg; ++j) {
    const double ss = static_cast<double>(j % cSeg) * kTwoPi / static_cast<double>(cSeg);
    centerPoints[static_cast<size_t>(j)] = {F(sx * std::cos(ss) * c), F(std::sin(ss) * c), 0};
    for (int64_t i = 0; i < rSeg; ++i) {
      const double tt = static_cast<double>(i % rSeg) * kTwoPi / static_cast<double>(rSeg);
      const double x = (std::cos(tt) * r + c) * std::cos(ss);
      const double y = (std::cos(tt) * r + c) * std::sin(ss);
      const double z = std::sin(tt) * r;
      const float fx = F(x);
      grid(j, i) = {hflip ? -fx : fx, F(y), F(z) * zStretch};
    }
  }
  WorkList w;
  auto add = [&](Vec3f p1, Vec3f p2, Vec3f p3, Color4 k1, Color4 k2, Color4 k3) {
    if (hflip) {
      std::swap(p1, p3);
      std::swap(k1, k3);
    }
    w.Add(p1, p2, p3, k1, k2, k3, vantor::normal(p1, p2, p3));
    if (needsInner) {
      w.Add(p3, p2, p1, k3, k2, k1,
            twosided ? vantor::normal(p3, p2, p1) : vantor::normal(p1, p2, p3));
    }
  };
  const int64_t h = rSeg / 2;
  for (int64_t j = 0; j < cCutoff; ++j) {
    const bool capBegin = !pipe && isArc && j == 0;
    const bool capEnd = !pipe && isArc && j == cCutoff - 1;
    const int64_t c2i = (j + 1) % cSeg;
    const Vec3f s5 = centerPoints[static_cast<size_t>(j)];
    const Vec3f s6 = centerPoints[static_cast<size_t>(c2i)];
    Color4 segc1{}, segc2{}, c5{}, c6{};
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
        segc1 = colorSegs[static_cast<size_t>((i + h) % rSeg)];
        segc2 = colorSegs[static_cast<size_t>((r2 + h) % rSeg)];
      }
      const Vec3f s1 = grid(j, i), s2 = grid(j, r2), s3 = grid(c2i, i), s4 = grid(c2i, r2);
      Color4 c1, c2, c3, c4;
      if (isArc) {
        c1 = c2 = segc1;
        c3 = c4 = segc2;
      } else {
        c1 = c3 = segc1;
        c2 = c4 = segc2;
      }
      if (rStart <= i && i <= rEnd) {
        add(s3, s2, s1, c3, c2, c1);
        add(s3, s4, s2, c3, c4, c2);
        if (capBegin) add(s5, s1, s2, c5, c1, c2);
        if (capEnd) add(s4, s3, s6, c4, c3, c6);
      }
      if (sliceBegin) {
        add(s3, s1, s5, c3, c1, c5);
        add(s6, s3, s5, c6, c3, c5);
      }
      if (sliceEnd) {
        add(s6, s5, s2, c6, c5, c2);
        add(s4, s6, s2, c4, c6, c2);
      }
    }
  }
  return w.Emit(vv, uu, rr);
}

std::shared_ptr<vantor::Mesh> GetHemisphereAsMesh(bool twosided, double radius, int64_t sectorCount,
                                                  int64_t stackCount, int64_t minS, int64_t maxS,
                                                  int64_t, float stretch, float stretchAxis,
                                                  Color4 col1, Color4 col2, Vec3f v, Vec3f u,
                                                  Vec3f r, types::VectorType, bool capped,
                                                  int64_t minSect, int64_t maxSect, bool invert,
                                                  bool gradient) {
  if (sectorCount < 1 || stackCount < 1) return vantor::NewMesh(vantor::gl::TRIANGLES);
  sectorCount = std::min(sectorCount, kMaxRoundSegments);
  stackCount = std::min(stackCount, kMaxRoundSegments);
  // Windows are cut to the grid; every flag below reads the same of the cut window as of the
  // given one, and the colour ramp always has a row for every drawn stack's edges.
  minS = std::clamp<int64_t>(minS, 0, stackCount);
  maxS = std::clamp<int64_t>(maxS, minS - 1, stackCount);
  minSect = std::clamp<int64_t>(minSect, 0, sectorCount);
  maxSect = std::clamp<int64_t>(maxSect, -1, sectorCount);
  const bool partial = minS > 0 || maxS < stackCount || minSect > 0 || maxSect < sectorCount - 1;
  const bool needsInner = partial && !capped;
  const bool needsLowCap = minS > 0 && capped;
  const bool needsHighCap = maxS < stackCount && capped;
  const bool needsSectCap = capped && !(minSect <= 0 && maxSect >= sectorCount);
  const auto stackColors = interpColors(col1, col2, maxS - minS);
  float stretchx = 1, stretchy = 1, stretchz = 1;
  if (stretchAxis == 0) stretchx = stretch;
  if (stretchAxis == 1) stretchz = stretch;
  if (stretchAxis == 2) stretchy = stretch;

  const double pi = std::numbers::pi;
  const double sectorStep = 2 * pi / static_cast<double>(sectorCount);
  const double stackStep = pi / static_cast<double>(stackCount);
  std::vector<Vec3f> tmpVertices;
  std::vector<Vec3f> cenVertices;
  tmpVertices.reserve(static_cast<size_t>((stackCount + 1) * (sectorCount + 1)));
  for (int64_t i = 0; i <= stackCount; ++i) {
    const double stackAngle = pi / 2 - static_cast<double>(i) * stackStep;
    const double xy = radius * std::cos(stackAngle);
    const double z = radius * std::sin(stackAngle);
    for (int64_t j = 0; j <= sectorCount; ++j) {
      const double sectorAngle = static_cast<double>(j) * sectorStep;
      tmpVertices.push_back({F(xy * std::cos(sectorAngle)) * stretchx,
                             F(xy * std::sin(sectorAngle)) * stretchy, F(z) * stretchz});
    }
    cenVertices.push_back({0, 0, F(z) * stretchz});
  }

  WorkList w;
  auto add = [&](Vec3f q1, Vec3f q2, Vec3f q3, Color4 k1, Color4 k2, Color4 k3) {
    if (!invert) {
      std::swap(q1, q3);
      std::swap(k1, k3);
    }
    w.Add(q1, q2, q3, k1, k2, k3, vantor::normal(q1, q2, q3));
    if (needsInner) {
      w.Add(q3, q2, q1, k3, k2, k1, twosided ? vantor::normal(q3, q2, q1) : Vec3f{0, 0, 0});
    }
  };
  const int64_t firstStack = std::max<int64_t>(minS, 0);
  const int64_t lastStack = std::min(maxS, stackCount - 1);
  const int64_t firstSect = std::max<int64_t>(minSect, 0);
  const int64_t lastSect = std::min(maxSect, sectorCount - 1);
  for (int64_t i = firstStack; i <= lastStack; ++i) {
    for (int64_t j = firstSect; j <= lastSect; ++j) {
      const int64_t k1 = i * (sectorCount + 1) + j;
      const int64_t k2 = k1 + sectorCount + 1;
      const Vec3f g1 = tmpVertices[static_cast<size_t>(k1)];
      const Vec3f g2 = tmpVertices[static_cast<size_t>(k2)];
      const Vec3f g3 = tmpVertices[static_cast<size_t>(k1 + 1)];
      const Vec3f g4 = tmpVertices[static_cast<size_t>(k2 + 1)];
      const Color4 top = stackColors[static_cast<size_t>(i - minS)];
      const Color4 bottom = stackColors[static_cast<size_t>(i - minS + 1)];
      Color4 c1, c2, c3, c4;
      if (gradient) {
        c1 = c3 = top;
        c2 = c4 = bottom;
      } else {
        c1 = c2 = c3 = c4 = ((i + j) % 2 != 0) ? col2 : col1;
      }
      const Vec3f e1 = cenVertices[static_cast<size_t>(i)];
      const Vec3f e2 = cenVertices[static_cast<size_t>(i + 1)];
      const Color4 ce1 = top, ce2 = bottom;
      if (i == minS && needsLowCap) add(g3, g1, e1, c3, c1, ce1);
      if (i == maxS && needsHighCap) add(e2, g2, g4, ce2, c2, c4);
      if (j == minSect && needsSectCap) {
        add(e1, g1, g2, ce1, c1, c2);
        add(e2, e1, g2, ce2, ce1, c2);
      }
      if (j == maxSect && needsSectCap) {
        add(e1, g4, g3, ce1, c4, c3);
        add(g4, e1, e2, c4, ce1, ce2);
      }
      if (i == 0) {
        add(g4, g2, g1, c4, c2, c1);
      } else if (i == stackCount - 1) {
        add(g3, g2, g1, c3, c2, c1);
      } else {
        add(g3, g2, g1, c3, c2, c1);
        add(g3, g4, g2, c3, c4, c2);
      }
    }
  }
  return w.Emit(v, u, r);
}

std::shared_ptr<vantor::Mesh> GetRingAsMesh(bool twosided, double inner, double outer,
                                            int64_t totalSegments, int64_t startSegment,
                                            int64_t endSegment, Vec3f v, Vec3f u, Vec3f r,
                                            types::VectorType, bool hflip, float yStretch) {
  std::vector<Vec3f> list;
  if (totalSegments >= 1 && endSegment > startSegment) {
    totalSegments = std::min(totalSegments, kMaxRoundSegments);
    // More than one full turn would only lie over itself.
    endSegment = startSegment + std::min(endSegment - startSegment, totalSegments);
    const double theta = kTwoPi / static_cast<double>(totalSegments);
    const double sx = hflip ? -1.0 : 1.0;
    for (int64_t s = startSegment; s < endSegment; ++s) {
      const double a = static_cast<double>(s) * theta, b = static_cast<double>(s + 1) * theta;
      auto at = [&](double ang, double rad) {
        return Vec3f{F(sx * std::cos(ang) * rad) * yStretch, F(std::sin(ang) * rad), 0};
      };
      const Vec3f IA = at(a, inner), IB = at(b, inner), OA = at(a, outer), OB = at(b, outer);
      if (!hflip) {
        list.insert(list.end(), {IA, OB, OA, OA, OB, IA, IA, IB, OB, OB, IB, IA});
      } else {
        list.insert(list.end(), {OA, OB, IA, IA, OB, OA, OB, IB, IA, IA, IB, OB});
      }
    }
  }
  return EmitReversed(list, twosided, v, u, r);
}

std::shared_ptr<vantor::Mesh> GetRollerAsMesh(bool twosided, double inner, double outer,
                                              double length, int64_t totalSegments,
                                              int64_t numSegments, Vec3f v, Vec3f u, Vec3f r,
                                              types::VectorType, bool, float yStretch) {
  std::vector<Vec3f> list;
  if (totalSegments >= 1 && numSegments >= 1) {
    totalSegments = std::min(totalSegments, kMaxRoundSegments);
    numSegments = std::min(numSegments, totalSegments);
    const double theta = kTwoPi / static_cast<double>(totalSegments);
    const float l = F(-length);
    for (int64_t s = 0; s < numSegments; ++s) {
      const double a = static_cast<double>(s) * theta, b = static_cast<double>(s + 1) * theta;
      auto at = [&](double ang, double rad) {
        return Vec3f{F(-std::cos(ang) * rad), F(std::sin(ang) * rad) * yStretch, 0};
      };
      auto low = [l](Vec3f p) { return Vec3f{p.X, p.Y, l}; };
      const Vec3f p1 = at(a, inner), p2 = at(b, outer), p3 = at(a, outer), p4 = p1,
                  p5 = at(b, inner), p6 = p2;
      const Vec3f p1e = low(p1), p2e = low(p2), p3e = low(p3), p4e = low(p4), p5e = low(p5),
                  p6e = low(p6);
      list.insert(list.end(), {p3, p2, p1, p1, p2, p3, p6, p5, p4, p4, p5, p6});
      list.insert(list.end(), {p1e, p2e, p3e, p3e, p2e, p1e, p4e, p5e, p6e, p6e, p5e, p4e});
      // The outer and the inner wall, each quad as two triangles in both windings, the
      // outward one first so it takes the lit normal.
      list.insert(list.end(), {p2e, p2, p3, p3, p2, p2e, p3e, p2e, p3, p3, p2e, p3e});
      list.insert(list.end(), {p1, p5, p5e, p5e, p5, p1, p1, p5e, p1e, p1e, p5e, p1});
    }
  }
  return EmitReversed(list, twosided, v, u, r);
}

}  // namespace gq::video
