#pragma once
// The window side's mesh in a vector's mesh slot: a toolkit mesh behind the vector record's
// Meshable, so that the record needs no toolkit type.

#include <memory>

#include "core/types/world/vector.h"

namespace gq::vantor {
class Mesh;
}

namespace gq::video {

class SceneMesh final : public types::Meshable {
 public:
  explicit SceneMesh(std::shared_ptr<vantor::Mesh> mesh) : Mesh(std::move(mesh)) {}
  void Draw(float x, float y, float z) override;
  void DrawWithMeshBuffer(float x, float y, float z) override;
  std::shared_ptr<vantor::Mesh> Mesh;
};

// The mesh built for v, or none.
std::shared_ptr<vantor::Mesh> MeshOf(const types::Vector& v);
// Keeps m in v's mesh slot.
void SetMesh(types::Vector& v, std::shared_ptr<vantor::Mesh> m);

}  // namespace gq::video
