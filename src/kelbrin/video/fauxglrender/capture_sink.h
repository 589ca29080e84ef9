#pragma once
// The capture renderer's sink for the shared shape builders. Its meshes light one-sided backs,
// and while an STL export without backing runs it leaves out the faces that only show a shape
// from behind or inside, so the export stays a closed surface.

#include <array>
#include <memory>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/sink.h"

namespace gq::fauxglrender {

struct CaptureSink
    : shapes::SinkTypes<fauxglrender::Mesh, fauxglrender::Vec3f, fauxglrender::Color4> {
  static constexpr shapes::SinkRules kRules{.backKeepsFrontNormal = true,
                                            .ringBacksLit = true,
                                            .cylinderFallbackStep = 5,
                                            .coneSegmentHasBothWalls = true,
                                            .terrainStepsByIndex = true};

  static bool OmitsBacks() { return STLOmitsBacks(); }
  static std::shared_ptr<Mesh> NewMesh(uint32_t kind) { return fauxglrender::NewMesh(kind); }
  static Vec3f ReverseNormal(Vec3f a, Vec3f b, Vec3f c) { return calcNormalForTriangle(a, b, c); }
  static Vec3f Normal(Vec3f a, Vec3f b, Vec3f c) { return normal(a, b, c); }
  static std::array<float, 16> Frame(Vec3f v, Vec3f u, Vec3f r) {
    return GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  }
};
static_assert(shapes::MeshSink<CaptureSink>);
static_assert(shapes::kTriangles == TRIANGLES && shapes::kTriangleFan == TRIANGLE_FAN &&
              shapes::kLines == LINES);

}  // namespace gq::fauxglrender
