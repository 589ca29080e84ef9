#pragma once
// The window's sink for the shared shape builders: toolkit meshes with the toolkit's normals
// and frame; every face a builder asks for is kept.

#include <array>
#include <memory>

#include "kelbrin/video/shapes/sink.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_export.h"

namespace gq::video {

struct WindowSink : shapes::SinkTypes<vantor::Mesh, vantor::Vec3f, vantor::Color4> {
  static constexpr shapes::SinkRules kRules{.arcStepScalesFirst = true};

  static std::shared_ptr<Mesh> NewMesh(uint32_t kind) { return vantor::NewMesh(kind); }
  static bool OmitsBacks() { return false; }
  static Vec3f Normal(Vec3f a, Vec3f b, Vec3f c) { return vantor::normal(a, b, c); }
  static Vec3f ReverseNormal(Vec3f a, Vec3f b, Vec3f c) {
    return vantor::calcNormalForTriangle(a, b, c);
  }
  static std::array<float, 16> Frame(Vec3f v, Vec3f u, Vec3f r) {
    return vantor::GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  }
};
static_assert(shapes::MeshSink<WindowSink>);
static_assert(shapes::kTriangles == vantor::gl::TRIANGLES &&
              shapes::kTriangleFan == vantor::gl::TRIANGLE_FAN &&
              shapes::kLines == vantor::gl::LINES);

}  // namespace gq::video
