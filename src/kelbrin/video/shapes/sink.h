#pragma once
// A mesh sink names what one pipeline builds into: its mesh, point and colour types, how a new
// mesh is made, its face normal and frame matrix, and the few rules in which the two pipelines'
// meshes differ. The shape builders of this folder are templates over a sink; each pipeline has
// one sink and wraps the builders in its own function names.
//
// The builders' arithmetic is written once, in single precision with a fixed order of
// operations, and compiled in each pipeline's own files, so a pipeline's meshes are what its own
// flags make of that arithmetic.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>

namespace gq::shapes {

template <class S>
concept MeshSink = requires(typename S::Mesh& m, typename S::Vec3f p, float f) {
  typename S::Color4;
  { S::NewMesh(uint32_t{}) } -> std::same_as<std::shared_ptr<typename S::Mesh>>;
  { S::kTriangles } -> std::convertible_to<uint32_t>;
  { S::kTriangleFan } -> std::convertible_to<uint32_t>;
  { S::kLines } -> std::convertible_to<uint32_t>;
  // True while faces that only show a shape from behind or inside are to be left out.
  { S::OmitsBacks() } -> std::convertible_to<bool>;
  // The unit normal about which the three points run counter-clockwise.
  { S::Normal(p, p, p) } -> std::same_as<typename S::Vec3f>;
  // Its opposite, as 0 - component.
  { S::ReverseNormal(p, p, p) } -> std::same_as<typename S::Vec3f>;
  // The frame matrix of the forward v, up u and right r.
  { S::Frame(p, p, p) } -> std::same_as<std::array<float, 16>>;
  // The rules in which the pipelines' meshes differ. A one-sided back face of a fan, or an
  // inner face of a sphere window, carries the front normal (true) or a zero one (false):
  { S::kBackKeepsFrontNormal } -> std::convertible_to<bool>;
  // The one-sided backs of a ring carry their own winding's normal (true) or a zero one:
  { S::kRingBacksLit } -> std::convertible_to<bool>;
  // The wedge step of a cylinder whose side count gives none (0 builds nothing):
  { S::kCylinderFallbackStep } -> std::convertible_to<int64_t>;
  // A frustum drawn as one segment of a partial turn gets both cut walls (true) or the start one:
  { S::kConeSegmentHasBothWalls } -> std::convertible_to<bool>;
  // A graded arc's angle step is (dir sweep) / n (true) or dir (sweep / n):
  { S::kArcStepScalesFirst } -> std::convertible_to<bool>;
  m.Vertex3f(f, f, f);
  m.Normal3f(f, f, f);
  m.Color4f(f, f, f, f);
};

}  // namespace gq::shapes
