#pragma once
// The recorded form of a scene (or of one turtle model): the meshes in the order they were made,
// each with the offset it is drawn at and the vector type it came from. Replay draws them every
// frame through the shared mesh buffer, merging runs of compatible meshes into one draw call and
// changing lighting, two-sidedness and texture only where they differ. The same list converts to
// per-colour triangle meshes for STL export and to JavaScript arrays of triangles.
//
// Entries share their meshes with whoever made them; one mesh may be recorded several times.
// Main thread only (it draws); no locks.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gq::vantor {
class Mesh;
struct RasterMesh;
}  // namespace gq::vantor

namespace gq::video {

struct OrderCacheEntry {
  std::shared_ptr<vantor::Mesh> M;  // none: skipped everywhere
  float X = 0, Y = 0, Z = 0;
  int64_t Prim = 0;  // the vector type of the vector the mesh was built from
};

class OrderCache {
 public:
  std::vector<OrderCacheEntry> Data;
  uint32_t lastTextureId = 0;
  bool lastLightMode = false;
  bool lastTwoSided = false;

  // Forgets every entry; the last applied state is kept.
  void Empty();
  // Records v at (x, y, z); the mesh takes the two-sided and lighting flags (the last Add of a
  // mesh recorded twice wins).
  void Add(int64_t prim, std::shared_ptr<vantor::Mesh> v, float x, float y, float z,
           bool twosided, bool lighting);
  // Draws every entry, then flushes the shared mesh buffer.
  void Replay();
  // Sets GL lighting, two-sided lighting and the bound texture from m.
  void applyMeshState(const vantor::Mesh& m);

  // Triangle meshes by colour key (the first vertex colour as six hex digits), or all under
  // "mono".
  std::map<std::string, std::shared_ptr<vantor::RasterMesh>> BuildFauxGLMesh(bool mono) const;
  // The scene as three JavaScript arrays: positions, colours and normals.
  std::string BuildJSON() const;
};

std::shared_ptr<OrderCache> NewOrderCache();

}  // namespace gq::video
