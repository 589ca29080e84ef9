/*
 * Builds tori, stacked spheres, rings and rollers as triangle meshes around the origin. The first
 * three go straight to the shared shape templates with WindowSink as the target. The roller is
 * laid out here as a list of local points, one segment at a time, and EmitReversed then turns the
 * list into a mesh in the caller's frame.
 */
#include "kelbrin/video/mesh_rounds.h"

#include <cmath>
#include <vector>

#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/rounds.h"

namespace gq::video {
namespace {

using vantor::Color4;
using vantor::Vec3f;

constexpr double kTwoPi = 6.283185307179586;

float F(double d) { return static_cast<float>(d); }

}  // namespace

std::shared_ptr<vantor::Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg,
                                             int64_t rSeg, int64_t cCutoff, int64_t rStart,
                                             int64_t rEnd, float zStretch, bool pipe, Vec3f vv,
                                             Vec3f uu, Vec3f rr, types::VectorType, bool hflip,
                                             Color4 col1, Color4 col2) {
  return shapes::Torus<WindowSink>(twosided, r, c, cSeg, rSeg, cCutoff, rStart, rEnd, zStretch,
                                   pipe, vv, uu, rr, hflip, col1, col2);
}

std::shared_ptr<vantor::Mesh> GetHemisphereAsMesh(bool twosided, double radius, int64_t sectorCount,
                                                  int64_t stackCount, int64_t minS, int64_t maxS,
                                                  int64_t, float stretch, float stretchAxis,
                                                  Color4 col1, Color4 col2, Vec3f v, Vec3f u,
                                                  Vec3f r, types::VectorType, bool capped,
                                                  int64_t minSect, int64_t maxSect, bool invert,
                                                  bool gradient) {
  return shapes::Hemisphere<WindowSink>(twosided, radius, sectorCount, stackCount, minS, maxS,
                                        stretch, stretchAxis, col1, col2, v, u, r, capped, minSect,
                                        maxSect, invert, gradient);
}

std::shared_ptr<vantor::Mesh> GetRingAsMesh(bool twosided, double inner, double outer,
                                            int64_t totalSegments, int64_t startSegment,
                                            int64_t endSegment, Vec3f v, Vec3f u, Vec3f r,
                                            types::VectorType, bool hflip, float yStretch) {
  return shapes::Ring<WindowSink>(twosided, inner, outer, totalSegments, startSegment, endSegment,
                                  v, u, r, hflip, yStretch);
}

std::shared_ptr<vantor::Mesh> GetRollerAsMesh(bool twosided, double inner, double outer,
                                              double length, int64_t totalSegments,
                                              int64_t numSegments, Vec3f v, Vec3f u, Vec3f r,
                                              types::VectorType, bool, float yStretch) {
  std::vector<Vec3f> list;
  // A count below 1 leaves the list empty, so the mesh has no triangles.
  if (totalSegments >= 1 && numSegments >= 1) {
    // The total is cut first, because both the window and the angle step depend on it. Asking for
    // 2^30 segments of 12 gives 12, one full turn with no segment laid twice.
    totalSegments = std::min(totalSegments, kMaxRoundSegments);
    numSegments = std::min(numSegments, totalSegments);
    const double theta = kTwoPi / static_cast<double>(totalSegments);
    const float l = F(-length);
    for (int64_t s = 0; s < numSegments; ++s) {
      // Both angles are computed from the index, not summed up, so the end of one segment equals
      // the start of the next exactly and no crack opens between them.
      const double a = static_cast<double>(s) * theta, b = static_cast<double>(s + 1) * theta;
      auto at = [&](double ang, double rad) {
        // The minus sign starts segment 0 on the −x side and runs it towards +y. With 12 segments
        // and inner radius 1, p1 is (−1, 0) and p5 is about (−0.87, 0.5 × yStretch).
        return Vec3f{F(-std::cos(ang) * rad), F(std::sin(ang) * rad) * yStretch, 0};
      };
      auto low = [l](Vec3f p) { return Vec3f{p.X, p.Y, l}; };
      // p4 and p6 repeat p1 and p2, the diagonal shared by the two triangles of the quad.
      const Vec3f p1 = at(a, inner), p2 = at(b, outer), p3 = at(a, outer), p4 = p1,
                  p5 = at(b, inner), p6 = p2;
      const Vec3f p1e = low(p1), p2e = low(p2), p3e = low(p3), p4e = low(p4), p5e = low(p5),
                  p6e = low(p6);
      // Triangles come in pairs, each followed by its reverse. The order within a pair matters:
      // without twosided the second one gets a zero normal.
      list.insert(list.end(), {p3, p2, p1, p1, p2, p3, p6, p5, p4, p4, p5, p6});
      // The far annulus lists its corners the other way round, so that its lit side faces −z, away
      // from the solid.
      list.insert(list.end(), {p1e, p2e, p3e, p3e, p2e, p1e, p4e, p5e, p6e, p6e, p5e, p4e});
      // The outer and the inner wall, each quad as two triangles in both windings, the
      // outward one first so it takes the lit normal.
      list.insert(list.end(), {p2e, p2, p3, p3, p2, p2e, p3e, p2e, p3, p3, p2e, p3e});
      // On the inner wall the lit side faces the axis, which is away from the material.
      list.insert(list.end(), {p1, p5, p5e, p5e, p5, p1, p1, p5e, p1e, p1e, p5e, p1});
    }
  }
  return shapes::EmitReversed<WindowSink>(list, twosided, v, u, r);
}

}  // namespace gq::video
