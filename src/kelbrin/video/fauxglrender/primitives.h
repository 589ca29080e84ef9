#pragma once
// The capture renderer's solid builders: single triangles, colour ramps, cylinders, tori, cones,
// hemispheres, rings and polyhedra. Each appends to a capture mesh and, while an STL export
// without backing runs, leaves out the faces it adds only to show a shape from behind or inside.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/types/world/vector.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/limits.h"

namespace gq::fauxglrender {

// The longest ramp interpColors makes; more midpoints are cut to it.
inline constexpr int64_t kMaxRampMidpoints = shapes::kMaxRampMidpoints;

// The unit normal about which p1, p2, p3 run counter-clockwise; with rev each component negated.
Vec3f calcNormal(Vec3f p1, Vec3f p2, Vec3f p3, bool rev);

// a, b, c in the first four entries of color, then with backSide the back face c, b, a whose
// normal is the negated one when twoSided and (0, 0, 0) when not. A colour list shorter than four
// fills the missing entries with 1.
void Triangle(Mesh& m, Vec3f a, Vec3f b, Vec3f c, const std::vector<float>& color, bool backSide,
              bool twoSided);
// As Triangle with the colours ca, cb, cc on a, b, c (and on the back face's c, b, a).
void TriangleC(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
               bool twoSided);

// midpoints + 2 colours from c1 to exactly c2 by repeated steps of (c2 - c1) / (midpoints + 1).
// Below 0 midpoints the single colour c2.
std::vector<Color4> interpColors(Color4 c1, Color4 c2, int64_t midpoints);

// The window's bounds on counts that come from vectors.
inline constexpr float kMaxRoundSides = shapes::kMaxRoundSides;
inline constexpr int64_t kMaxRoundSegments = shapes::kMaxRoundSegments;

// A white cylinder from the origin to -length along local z, wedges of 360 / sides degrees
// (whole degrees, at least 5: sides of 0, negative or above 72 give 72 wedges), the last wedge
// overlapping the first when the step does not divide 360; caps only for VT_CYLINDER. Normals
// point out, or in when twosided. A side count that is not a number builds nothing.
std::shared_ptr<Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides, float length,
                                        Vec3f v, Vec3f u, Vec3f r, types::VectorType t);

// A torus of tube radius r about a centre circle of radius c: cCutoff of cSeg ring steps, tube
// bands rStart to rEnd of rSeg, with end discs and cut faces unless pipe; an open pipe arc gets
// inner faces except in an STL export without backing. Counts are cut to kMaxRoundSegments and
// the cut-offs clamped into the grid; a count below 1 builds nothing.
std::shared_ptr<Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg, int64_t rSeg,
                                     int64_t cCutoff, int64_t rStart, int64_t rEnd, float zStretch,
                                     bool pipe, Vec3f vv, Vec3f uu, Vec3f rr, types::VectorType t,
                                     bool hflip, Color4 col1, Color4 col2);

// A frustum: actualSides of sides drawn, c1 at the top rim and c2 at the bottom, caps and wedge
// walls when capped, inner faces when uncapped or two-sided (none in an STL export without
// backing). Appends to m (a new mesh when none) moved by offs. Sides above kMaxRoundSides are
// cut with the drawn part of the turn kept; at most twice kMaxRoundSides segments; a side count
// of 0 or one that is not finite builds nothing.
std::shared_ptr<Mesh> GetConeAsMesh(std::shared_ptr<Mesh> m, bool twosided, float radiustop,
                                    float radiusbot, float sides, float actualSides, float length,
                                    float stretch, float stretch2, bool capped, Vec3f v, Vec3f u,
                                    Vec3f r, types::VectorType t, bool invert, Color4 c1, Color4 c2,
                                    Vec3f offs);

// Stacks minS to maxS and sectors minSect to maxSect of a sphere, closed by caps and sector
// walls when capped; a partial uncapped shape gets inner copies (none in an STL export without
// backing) whose one-sided normal is the front one. Counts are cut to kMaxRoundSegments and the
// windows to the grid; a count below 1, or maxS below minS - 1, builds nothing.
std::shared_ptr<Mesh> GetHemisphereAsMesh(bool twosided, double radius, int64_t sectorCount,
                                          int64_t stackCount, int64_t minS, int64_t maxS,
                                          int64_t actualSectors, float stretch, float stretchAxis,
                                          Color4 col1, Color4 col2, Vec3f v, Vec3f u, Vec3f r,
                                          types::VectorType t, bool capped, int64_t minSect,
                                          int64_t maxSect, bool invert, bool gradient);

// A flat white annulus, segments startSegment to endSegment - 1 of totalSegments (at most one
// turn), each segment two front triangles and, except in an STL export without backing, two
// back ones; every triangle has the normal of its own winding. Logs whether backs are made.
std::shared_ptr<Mesh> GetRingAsMesh(bool twosided, double inner, double outer,
                                    int64_t totalSegments, int64_t startSegment, int64_t endSegment,
                                    Vec3f v, Vec3f u, Vec3f r, types::VectorType t, bool hflip,
                                    float stretch);

using PolyPoints = std::vector<Vec3f>;
// Every three consecutive points are one triangle, its right-hand normal pointing into the solid.
using VertexGenerator = PolyPoints (*)(float size, float skew);

PolyPoints tetrahedronVertices(float size, float skew);
PolyPoints octahedronVertices(float size, float skew);
PolyPoints dodecahedronVertices(float size, float skew);
// The fan of a polygon round its centroid, after scaling polyPoints in place by size (0 counts
// as 1); reverse turns every triangle.
PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse);

// The generator's triangles placed in the frame, white: outward unless invert, inward with
// invert, both when twosided. In an STL export without backing twosided counts as false, so the
// export stays a closed surface.
std::shared_ptr<Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                          VertexGenerator vf, Vec3f v, Vec3f u, Vec3f r,
                                          types::VectorType t, bool invert);

}  // namespace gq::fauxglrender
