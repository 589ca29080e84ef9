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

// OpenGL's primitive kinds, which both pipelines' meshes use.
inline constexpr uint32_t kLines = 1, kTriangles = 4, kTriangleFan = 6;

// The rules in which the pipelines' meshes differ.
struct SinkRules {
  // A one-sided back face of a fan, or an inner face of a sphere window, carries the front
  // normal (true) or a zero one.
  bool backKeepsFrontNormal = false;
  // The one-sided backs of a ring carry their own winding's normal (true) or a zero one.
  bool ringBacksLit = false;
  // The wedge step of a cylinder whose side count gives none (0, negative or too small); 0
  // builds nothing.
  int64_t cylinderFallbackStep = 0;
  // A frustum drawn as one segment of a partial turn gets both cut walls (true) or the start one.
  bool coneSegmentHasBothWalls = false;
  // A graded arc's angle step is (dir sweep) / n (true) or dir (sweep / n).
  bool arcStepScalesFirst = false;
  // A terrain cell's neighbour back along x or y sits at the centre of its own index (true) or
  // one cell size less than this cell's centre.
  bool terrainStepsByIndex = false;
};

// The types a sink names, for sinks to inherit.
template <class MeshType, class PointType, class ColorType>
struct SinkTypes {
  using Mesh = MeshType;
  using Vec3f = PointType;
  using Color4 = ColorType;
};

template <class S>
concept MeshSink = requires(typename S::Mesh& m, typename S::Vec3f p, float f) {
  typename S::Color4;
  { S::NewMesh(uint32_t{}) } -> std::same_as<std::shared_ptr<typename S::Mesh>>;
  // True while faces that only show a shape from behind or inside are to be left out.
  { S::OmitsBacks() } -> std::convertible_to<bool>;
  // The unit normal about which the three points run counter-clockwise.
  { S::Normal(p, p, p) } -> std::same_as<typename S::Vec3f>;
  // Its opposite, as 0 - component.
  { S::ReverseNormal(p, p, p) } -> std::same_as<typename S::Vec3f>;
  // The frame matrix of the forward v, up u and right r.
  { S::Frame(p, p, p) } -> std::same_as<std::array<float, 16>>;
  { S::kRules } -> std::convertible_to<SinkRules>;
  m.Vertex3f(f, f, f);
  m.Normal3f(f, f, f);
  m.Color4f(f, f, f, f);
};

}  // namespace gq::shapes
