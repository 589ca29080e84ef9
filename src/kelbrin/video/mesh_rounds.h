#pragma once
// Round solids in the turtle frame (local x along right, y along forward, z along up): tori and
// their bends and slices, stacked spheres and their windows, flat rings and rollers. Every
// builder returns a new mesh of triangles around the origin; the caller places it.
//
// Counts and windows are clamped here: a ring or tube count is cut to kMaxRoundSegments, a count
// below 1 builds an empty mesh, and a window outside the grid is cut to the grid.

#include <cstdint>
#include <memory>

#include "core/types/world/vector.h"
#include "kelbrin/video/shapes/limits.h"
#include "vantor/mesh.h"

namespace gq::video {

inline constexpr int64_t kMaxRoundSegments = shapes::kMaxRoundSegments;

// A torus of tube radius r around a ring of radius c: cCutoff of cSeg ring segments, tube
// segments rStart to rEnd of rSeg; caps and cut faces unless pipe; an open bend shows its
// inside. The colour runs col1 to col2 along a bend, or round the tube of a whole ring.
std::shared_ptr<vantor::Mesh> GetTorusAsMesh(bool twosided, double r, double c, int64_t cSeg,
                                             int64_t rSeg, int64_t cCutoff, int64_t rStart,
                                             int64_t rEnd, float zStretch, bool pipe,
                                             vantor::Vec3f vv, vantor::Vec3f uu, vantor::Vec3f rr,
                                             types::VectorType t, bool hflip, vantor::Color4 col1,
                                             vantor::Color4 col2);

// A sphere of stacks (from the top pole) and sectors; stacks minS to maxS and sectors minSect
// to maxSect drawn, their cut edges closed when capped. stretchAxis 0, 1 or 2 picks local x, z
// or y for the stretch. gradient ramps col1 to col2 over the stacks, otherwise a checkerboard.
std::shared_ptr<vantor::Mesh> GetHemisphereAsMesh(
    bool twosided, double radius, int64_t sectorCount, int64_t stackCount, int64_t minS,
    int64_t maxS, int64_t actualSectors, float stretch, float stretchAxis, vantor::Color4 col1,
    vantor::Color4 col2, vantor::Vec3f v, vantor::Vec3f u, vantor::Vec3f r, types::VectorType t,
    bool capped, int64_t minSect, int64_t maxSect, bool invert, bool gradient);

// A flat white annulus: segments startSegment to endSegment − 1 of totalSegments (at most one
// full turn of them), each triangle in both windings.
std::shared_ptr<vantor::Mesh> GetRingAsMesh(bool twosided, double inner, double outer,
                                            int64_t totalSegments, int64_t startSegment,
                                            int64_t endSegment, vantor::Vec3f v, vantor::Vec3f u,
                                            vantor::Vec3f r, types::VectorType t, bool hflip,
                                            float yStretch);

// Two annuli length apart joined by their outer and inner walls: segments 0 to numSegments − 1
// of totalSegments, white, every triangle in both windings (16 per segment).
std::shared_ptr<vantor::Mesh> GetRollerAsMesh(bool twosided, double inner, double outer,
                                              double length, int64_t totalSegments,
                                              int64_t numSegments, vantor::Vec3f v, vantor::Vec3f u,
                                              vantor::Vec3f r, types::VectorType t, bool hflip,
                                              float yStretch);

}  // namespace gq::video
