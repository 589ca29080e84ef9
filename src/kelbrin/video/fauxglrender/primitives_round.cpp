// Solids of revolution: cylinders, tori, cones, hemispheres and rings.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

constexpr double kTwoPi = 6.283185307179586;

float F(double d) { return static_cast<float>(d); }

std::array<float, 16> RoundFrame(Vec3f v, Vec3f u, Vec3f r) {
  return GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Triangles gathered in the local frame: three points and colours each, one normal each.
struct LocalTriangles {
  std::vector<Vec3f> vectors;
  std::vector<Color4> colors;
  std::vector<Vec3f> normals;

  void Add(Vec3f a, Vec3f b, Vec3f c, Color4 ka, Color4 kb, Color4 kc, Vec3f n) {
    vectors.insert(vectors.end(), {a, b, c});
    colors.insert(colors.end(), {ka, kb, kc});
    normals.push_back(n);
  }

  // Points placed, normals turned as directions.
  std::shared_ptr<Mesh> Emit(Vec3f v, Vec3f u, Vec3f r) const {
    auto m = NewMesh(TRIANGLES);
    const auto M = RoundFrame(v, u, r);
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

struct ConeTriangle {
  Vec3f a, b, c;
  Color4 ca, cb, cc;
};

}  // namespace

std::shared_ptr<Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides, float length,
                                        Vec3f v, Vec3f u, Vec3f r, types::VectorType t) {
  auto m = NewMesh(TRIANGLES);
  if (std::isnan(sides)) return m;
  // Zero, negative and tiny steps all become 5; beyond a million degrees there is one wedge.
  const float quotient = 360.0f / sides;
  const int64_t step = sides > 0 && std::isfinite(quotient) ? *TruncCount(quotient, 5, 1 << 20) : 5;
  std::vector<std::array<Vec3f, 3>> list;
  const double rd = radius;
  for (int64_t a0 = 0; a0 < 360; a0 += step) {
    const int64_t a1 = (a0 + step) % 360;
    const double r0 = Radians(static_cast<double>(a0)), r1 = Radians(static_cast<double>(a1));
    const float x0 = F(std::cos(r0) * rd), y0 = F(std::sin(r0) * rd);
    const float x1 = F(std::cos(r1) * rd), y1 = F(std::sin(r1) * rd);
    const Vec3f p00{x0, y0, 0}, p10{x1, y1, 0}, p11{x1, y1, -length}, p01{x0, y0, -length};
    list.push_back({p00, p10, p11});
    list.push_back({p00, p11, p01});
    if (t == types::VT_CYLINDER) {
      list.push_back({Vec3f{0, 0, 0}, p10, p00});
      list.push_back({Vec3f{0, 0, -length}, p01, p11});
    }
  }
  const auto M = RoundFrame(v, u, r);
  for (const auto& tri : list) {
    const Vec3f A = TransformPoint(M, tri[0]), B = TransformPoint(M, tri[1]),
                C = TransformPoint(M, tri[2]);
    const Vec3f n = twosided ? calcNormalForTriangleInv(A, B, C) : calcNormalForTriangle(A, B, C);
    for (const Vec3f& p : {A, B, C}) m->Vertex3f(p.X, p.Y, p.Z);
    for (int i = 0; i < 3; ++i) m->Color4f(1, 1, 1, 1);
    for (int i = 0; i < 3; ++i) m->Normal3f(n.X, n.Y, n.Z);
  }
  return m;
}

std::shared_ptr<Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg, int64_t rSeg,
                                     int64_t cCutoff, int64_t rStart, int64_t rEnd, float zStretch,
                                     bool pipe, Vec3f vv, Vec3f uu, Vec3f rr, types::VectorType,
                                     bool hflip, Color4 col1, Color4 col2) {
  if (cSeg < 1 || rSeg < 1) return NewMesh(TRIANGLES);
  cSeg = std::min(cSeg, kMaxRoundSegments);
  rSeg = std::min(rSeg, kMaxRoundSegments);
  cCutoff = std::clamp<int64_t>(cCutoff, 0, cSeg);
  rStart = std::clamp<int64_t>(rStart, 0, rSeg - 1);
  rEnd = std::clamp<int64_t>(rEnd, -1, rSeg - 1);
  const bool isArc = cSeg > cCutoff;
  const bool isSlice = rStart != 0 || rEnd != rSeg - 1;
  const bool needsInner = isArc && pipe && !STLOmitsBacks();
  const auto colorSegs =
      isArc ? interpColors(col1, col2, cCutoff - 1) : interpColors(col1, col2, rSeg - 1);
  const double sx = hflip ? -1.0 : 1.0;
  std::vector<Vec3f> centerPoints(static_cast<size_t>(cSeg));
  std::vector<Vec3f> segmentPoints(static_cast<size_t>(cSeg * rSeg));
  auto grid = [&](int64_t j, int64_t i) -> Vec3f& {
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
  LocalTriangles w;
  auto add = [&](Vec3f p1, Vec3f p2, Vec3f p3, Color4 k1, Color4 k2, Color4 k3) {
    if (hflip) {
      std::swap(p1, p3);
      std::swap(k1, k3);
    }
    const Vec3f n = normal(p1, p2, p3);
    w.Add(p1, p2, p3, k1, k2, k3, n);
    if (needsInner) w.Add(p3, p2, p1, k3, k2, k1, twosided ? normal(p3, p2, p1) : n);
  };
  const int64_t half = rSeg / 2;
  for (int64_t j = 0; j < cCutoff; ++j) {
    const bool capBegin = !pipe && isArc && j == 0;
    const bool capEnd = !pipe && isArc && j == cCutoff - 1;
    const int64_t c2i = (j + 1) % cSeg;
    const Vec3f P5 = centerPoints[static_cast<size_t>(j)];
    const Vec3f P6 = centerPoints[static_cast<size_t>(c2i)];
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
        segc1 = colorSegs[static_cast<size_t>((i + half) % rSeg)];
        segc2 = colorSegs[static_cast<size_t>((r2 + half) % rSeg)];
      }
      const Vec3f P1 = grid(j, i), P2 = grid(j, r2), P3 = grid(c2i, i), P4 = grid(c2i, r2);
      Color4 c1, c2, c3, c4;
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

std::shared_ptr<Mesh> GetConeAsMesh(std::shared_ptr<Mesh> m, bool twosided, float radiustop,
                                    float radiusbot, float sides, float actualSides, float length,
                                    float stretch, float stretch2, bool capped, Vec3f v, Vec3f u,
                                    Vec3f r, types::VectorType, bool invert, Color4 c1, Color4 c2,
                                    Vec3f offs) {
  if (!m) m = NewMesh(TRIANGLES);
  sides = std::fabs(sides);
  actualSides = std::fabs(actualSides);
  if (!std::isfinite(sides) || !std::isfinite(actualSides) || !(sides > 0)) return m;
  if (sides > kMaxRoundSides) {
    actualSides = actualSides * (kMaxRoundSides / sides);
    sides = kMaxRoundSides;
  }
  const bool needsInner = (!capped || twosided) && !STLOmitsBacks();
  const float step = 360.0f / sides;
  const float iang = actualSides * step;
  // Turns past the second lie over the first two.
  const int64_t sideTarget = *TruncCount(actualSides, 0, static_cast<int64_t>(2 * kMaxRoundSides));
  const Vec3f Ot{0, 0, 0}, Ob{0, 0, -length};
  std::vector<ConeTriangle> list;
  auto add = [&](bool inner, ConeTriangle t) {
    if (!inner || needsInner) list.push_back(t);
  };
  const double rt = radiustop, rb = radiusbot;
  for (int64_t k = 0; k < sideTarget; ++k) {
    const float a0 = static_cast<float>(k) * step;
    const float a1 = step + a0;
    const double r0 = Radians(a0), r1 = Radians(a1);
    const Vec3f p00{F(std::cos(r0) * rt) * stretch, F(std::sin(r0) * rt), 0};
    const Vec3f p10{F(std::cos(r1) * rt) * stretch, F(std::sin(r1) * rt), 0};
    const Vec3f p01{F(std::cos(r0) * rb) * stretch2, F(std::sin(r0) * rb), -length};
    const Vec3f p11{F(std::cos(r1) * rb) * stretch2, F(std::sin(r1) * rb), -length};
    add(true, {p00, p10, p11, c1, c1, c2});
    add(false, {p11, p10, p00, c2, c1, c1});
    add(true, {p00, p11, p01, c1, c2, c2});
    add(false, {p01, p11, p00, c2, c2, c1});
    if (capped && sides > actualSides) {
      // The start wall on the first segment, the end wall on the last; one segment has both.
      if (a0 == 0) {
        add(true, {Ob, Ot, p00, c2, c1, c1});
        add(false, {p00, Ot, Ob, c1, c1, c2});
        add(true, {Ob, p00, p01, c2, c1, c2});
        add(false, {p01, p00, Ob, c2, c1, c2});
      }
      if (iang < a1 + step) {
        add(true, {p10, Ot, Ob, c1, c1, c2});
        add(false, {Ob, Ot, p10, c2, c1, c1});
        add(true, {p11, p10, Ob, c2, c1, c2});
        add(false, {Ob, p10, p11, c2, c1, c2});
      }
    }
    if (capped) {
      add(true, {Ot, p10, p00, c1, c1, c1});
      add(false, {p00, p10, Ot, c1, c1, c1});
      add(true, {Ob, p01, p11, c2, c2, c2});
      add(false, {p11, p01, Ob, c2, c2, c2});
    }
  }
  const auto M = RoundFrame(v, u, r);
  auto place = [&](Vec3f p) {
    const Vec3f q = TransformPoint(M, p);
    return Vec3f{q.X + offs.X, q.Y + offs.Y, q.Z + offs.Z};
  };
  for (const ConeTriangle& t : list) {
    const Vec3f a = place(t.a), b = place(t.b), c = place(t.c);
    if (invert) {
      TriangleC(*m, c, b, a, t.cc, t.cb, t.ca, needsInner, twosided);
    } else {
      TriangleC(*m, a, b, c, t.ca, t.cb, t.cc, needsInner, twosided);
    }
  }
  return m;
}

std::shared_ptr<Mesh> GetHemisphereAsMesh(bool twosided, double radius, int64_t sectorCount,
                                          int64_t stackCount, int64_t minS, int64_t maxS, int64_t,
                                          float stretch, float stretchAxis, Color4 col1,
                                          Color4 col2, Vec3f v, Vec3f u, Vec3f r, types::VectorType,
                                          bool capped, int64_t minSect, int64_t maxSect,
                                          bool invert, bool gradient) {
  if (sectorCount < 1 || stackCount < 1) return NewMesh(TRIANGLES);
  sectorCount = std::min(sectorCount, kMaxRoundSegments);
  stackCount = std::min(stackCount, kMaxRoundSegments);
  // Windows are cut to the grid; every flag reads the same of the cut window as of the given one.
  minS = std::clamp<int64_t>(minS, 0, stackCount);
  maxS = std::clamp<int64_t>(maxS, minS - 1, stackCount);
  minSect = std::clamp<int64_t>(minSect, 0, sectorCount);
  maxSect = std::clamp<int64_t>(maxSect, -1, sectorCount);
  const bool partial = minS > 0 || maxS < stackCount || minSect > 0 || maxSect < sectorCount - 1;
  const bool needsInner = partial && !capped && !STLOmitsBacks();
  const bool needsLowCap = minS > 0 && capped;
  const bool needsHighCap = maxS < stackCount && capped;
  const bool needsSectCap = capped && (minSect > 0 || maxSect < sectorCount);
  const auto stackColors = interpColors(col1, col2, maxS - minS);
  float fx = 1, fy = 1, fz = 1;
  if (stretchAxis == 0) fx = stretch;
  if (stretchAxis == 1) fz = stretch;
  if (stretchAxis == 2) fy = stretch;

  const double pi = std::numbers::pi;
  const double sectorStep = 2 * pi / static_cast<double>(sectorCount);
  const double stackStep = pi / static_cast<double>(stackCount);
  std::vector<Vec3f> grid;
  std::vector<Vec3f> axis;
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

  LocalTriangles w;
  auto add = [&](Vec3f X, Vec3f Y, Vec3f Z, Color4 kx, Color4 ky, Color4 kz) {
    if (invert) {
      std::swap(X, Z);
      std::swap(kx, kz);
    }
    const Vec3f n = normal(X, Y, Z);
    w.Add(X, Y, Z, kx, ky, kz, n);
    if (needsInner) w.Add(Z, Y, X, kz, ky, kx, twosided ? normal(Z, Y, X) : n);
  };
  for (int64_t s = std::max<int64_t>(minS, 0); s <= std::min(maxS, stackCount - 1); ++s) {
    for (int64_t q = std::max<int64_t>(minSect, 0); q <= std::min(maxSect, sectorCount - 1); ++q) {
      const size_t k1 = static_cast<size_t>(s * (sectorCount + 1) + q);
      const size_t k2 = k1 + static_cast<size_t>(sectorCount + 1);
      const Vec3f A = grid[k1], B = grid[k2], C = grid[k1 + 1], D = grid[k2 + 1];
      const Color4 top = stackColors[static_cast<size_t>(s - minS)];
      const Color4 bottom = stackColors[static_cast<size_t>(s - minS + 1)];
      Color4 cA, cB, cC, cD;
      if (gradient) {
        cA = cC = top;
        cB = cD = bottom;
      } else {
        cA = cB = cC = cD = ((s + q) % 2 != 0) ? col2 : col1;
      }
      const Vec3f cen = axis[static_cast<size_t>(s)], cenp = axis[static_cast<size_t>(s + 1)];
      if (s == minS && needsLowCap) add(cen, A, C, top, cA, cC);
      if (s == maxS && needsHighCap) add(D, B, cenp, cD, cB, bottom);
      if (q == minSect && needsSectCap) {
        add(B, A, cen, cB, cA, top);
        add(B, cen, cenp, cB, top, bottom);
      }
      if (q == maxSect && needsSectCap) {
        add(C, D, cen, cC, cD, top);
        add(cenp, cen, D, bottom, top, cD);
      }
      if (s == 0) {
        add(A, B, D, cA, cB, cD);
      } else {
        add(A, B, C, cA, cB, cC);
        if (s != stackCount - 1) add(B, D, C, cB, cD, cC);
      }
    }
  }
  return w.Emit(v, u, r);
}

std::shared_ptr<Mesh> GetRingAsMesh(bool, double inner, double outer, int64_t totalSegments,
                                    int64_t startSegment, int64_t endSegment, Vec3f v, Vec3f u,
                                    Vec3f r, types::VectorType, bool hflip, float stretch) {
  const bool needsBack = !STLOmitsBacks();
  log::Printf("ring needs back? %s", needsBack ? "true" : "false");
  auto m = NewMesh(TRIANGLES);
  if (totalSegments < 1 || endSegment <= startSegment) return m;
  totalSegments = std::min(totalSegments, kMaxRoundSegments);
  // More than one full turn would only lie over itself.
  endSegment = startSegment + std::min(endSegment - startSegment, totalSegments);
  const double theta = kTwoPi / static_cast<double>(totalSegments);
  auto P = [&](double rho, double alpha) {
    const float x = F(std::cos(alpha) * rho) * stretch;
    return Vec3f{hflip ? -x : x, F(std::sin(alpha) * rho), 0};
  };
  std::vector<Vec3f> list;
  for (int64_t k = startSegment; k < endSegment; ++k) {
    const double angle = static_cast<double>(k) * theta;
    const double nextAngle = static_cast<double>(k + 1) * theta;
    const Vec3f I0 = P(inner, angle), I1 = P(inner, nextAngle), O0 = P(outer, angle),
                O1 = P(outer, nextAngle);
    const std::array<Vec3f, 12> tris =
        hflip ? std::array<Vec3f, 12>{O0, O1, I0, I0, O1, O0, O1, I1, I0, I0, I1, O1}
              : std::array<Vec3f, 12>{I0, O1, O0, O0, O1, I0, I0, I1, O1, O1, I1, I0};
    for (size_t t = 0; t < 4; ++t)
      if (needsBack || t % 2 == 0) list.insert(list.end(), &tris[3 * t], &tris[3 * t + 3]);
  }
  const auto M = RoundFrame(v, u, r);
  // Each triangle reversed, with the normal of its own winding.
  for (size_t k = 0; 3 * k + 2 < list.size(); ++k) {
    const Vec3f a = TransformPoint(M, list[3 * k + 2]), b = TransformPoint(M, list[3 * k + 1]),
                c = TransformPoint(M, list[3 * k]);
    const Vec3f n = normal(a, b, c);
    for (const Vec3f& p : {a, b, c}) {
      m->Vertex3f(p.X, p.Y, p.Z);
      m->Color4f(1, 1, 1, 1);
      m->Normal3f(n.X, n.Y, n.Z);
    }
  }
  return m;
}

}  // namespace gq::fauxglrender
