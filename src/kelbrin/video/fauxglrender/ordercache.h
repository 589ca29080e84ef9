#pragma once
// The capture renderer's record of every mesh it made, in the order made, with the offset each
// is placed at and the vector kind it came from. BuildFauxGLMesh turns the record into one
// rasteriser mesh per key: "FFFFFF" for everything when combined, else "FFFFFF:nil" for the
// untextured meshes and "FFFFFF:" and a texture's code for each texture.
//
// A cache belongs to one capture layer and is used by the thread that runs the capture; it is
// not locked. Entries share their meshes with whoever made them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/mesh.h"
#include "vantor/raster_mesh.h"

namespace gq::fauxglrender {

struct OrderCacheEntry {
  std::shared_ptr<Mesh> M;  // none: skipped everywhere
  float X = 0, Y = 0, Z = 0;
  int64_t Prim = 0;
};

struct FauxGLMeshes {
  std::map<std::string, std::shared_ptr<vantor::RasterMesh>> Meshes;
  std::map<std::string, std::shared_ptr<vantor::RasterImageTexture>> Textures;
};

class OrderCache {
 public:
  std::vector<std::shared_ptr<OrderCacheEntry>> Data;
  uint32_t lastTextureId = 0;
  bool lastLightMode = false;
  bool lastTwoSided = false;

  // Drops the entries; the meshes are not touched.
  void Empty();
  // Gives v the two render flags (the last recording of a mesh wins) and records it.
  void Add(int64_t prim, std::shared_ptr<Mesh> v, float x, float y, float z, bool twosided,
           bool lighting);
  // Feeds every mesh into the capture mesh buffer, beginning it anew where the kind, the
  // vector kind or the render state changes.
  void Replay() const;
  // The rasteriser meshes by key and, under the same key, the texture of the key's first mesh.
  FauxGLMeshes BuildFauxGLMesh(bool combined) const;
};

std::shared_ptr<OrderCache> NewOrderCache();

}  // namespace gq::fauxglrender
