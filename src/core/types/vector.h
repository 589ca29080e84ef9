#pragma once
// A drawable primitive of the turtle world, as the machine side publishes it and the window side
// draws it. The window side keeps the mesh it built for a vector in the vector's mesh slot.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gq::types {

enum VectorType : uint64_t {
  VT_TURTLE = 0,
  VT_LINE = 1,
  VT_CURVE = 2,
  VT_POINT = 3,
  VT_CUBE = 4,
  VT_TRIANGLE_LINE = 5,
  VT_TRIANGLE = 6,
  VT_QUAD = 7,
  VT_LINECUBE = 8,
  VT_LINEQUAD = 9,
  VT_CIRCLE = 10,
  VT_LINECIRCLE = 11,
  VT_SPHERE = 12,
  VT_POLY = 13,
  VT_LINEPOLY = 14,
  VT_ARC = 15,
  VT_LINEARC = 16,
  VT_PYRAMID = 17,
  VT_SHARD = 18,
  VT_CYLINDER = 19,
  VT_TUBE = 20,
  VT_BILLBOARD = 21,
  VT_LINE_SHARD = 22,
  VT_SLICE = 23,
  VT_CONE = 24,
  VT_TORUS = 25,
  VT_TORUSPIPE = 26,
  VT_HEMISPHERE = 27,
  VT_STACKSPHERE = 28,
  VT_RING = 29,
  VT_PIPESLICE = 30,
  VT_POLYHEDRON = 31,
  VT_FUNNEL = 32,
  VT_LINELOOP = 33,
  VT_MODEL_DEFINITION = 34,
  VT_TURTLE_MODEL = 35,
  VT_ROLLER = 36,
  VT_CUSTOM_QUAD = 37,
};

class TextureInfo;

// What the window side keeps in a vector's mesh slot (its meshes implement it).
class Meshable {
 public:
  virtual ~Meshable() = default;
};

struct Vector {
  VectorType Type = VT_TURTLE;
  bool TwoSided = false;
  std::vector<float> RGBA;   // red, green, blue, alpha in 0..1
  std::vector<float> RGBA2;  // second colour, or empty
  std::shared_ptr<TextureInfo> Info;
  bool Invert = false;
  std::vector<float> X, Y, Z;
  std::shared_ptr<Meshable> M;   // the window side's mesh
  std::shared_ptr<Meshable> FM;  // the capture renderer's mesh
};

using VectorPtr = std::shared_ptr<Vector>;
// A list of vectors shared, unchanged, by everyone who holds it.
using VectorList = std::shared_ptr<const std::vector<VectorPtr>>;

}  // namespace gq::types
