#pragma once
// The capture renderer's mesh sink for the shared shape builders (kelbrin/video/shapes): capture
// meshes, the capture's own normals and frame, and no back or inner faces while an STL export
// without backing runs.

#include <array>
#include <cstdint>
#include <memory>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/sink.h"

namespace gq::fauxglrender {

struct CaptureSink {
  using Mesh = fauxglrender::Mesh;
  using Vec3f = fauxglrender::Vec3f;
  using Color4 = fauxglrender::Color4;
  static constexpr uint32_t kTriangles = TRIANGLES;
  static constexpr uint32_t kTriangleFan = TRIANGLE_FAN;
  static constexpr uint32_t kLines = LINES;
  static constexpr bool kBackKeepsFrontNormal = true;
  static constexpr bool kRingBacksLit = true;
  static constexpr int64_t kCylinderFallbackStep = 5;
  static constexpr bool kArcStepScalesFirst = false;
  static constexpr bool kConeSegmentHasBothWalls = true;

  static std::shared_ptr<Mesh> NewMesh(uint32_t kind) { return fauxglrender::NewMesh(kind); }
  static bool OmitsBacks() { return STLOmitsBacks(); }
  static Vec3f Normal(Vec3f a, Vec3f b, Vec3f c) { return normal(a, b, c); }
  static Vec3f ReverseNormal(Vec3f a, Vec3f b, Vec3f c) { return calcNormalForTriangle(a, b, c); }
  static std::array<float, 16> Frame(Vec3f v, Vec3f u, Vec3f r) {
    return GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  }
};
static_assert(shapes::MeshSink<CaptureSink>);

}  // namespace gq::fauxglrender
