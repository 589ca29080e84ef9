/*
 * Turns an order cache into STL meshes: each entry that has a mesh is drawn at its offset into one
 * reused scratch mesh, and the resulting triangle corners are appended as floats to the group its
 * key names.
 */
#include "kelbrin/video/fauxglrender/stl_groups.h"

#include "kelbrin/video/fauxglrender/texture.h"
#include "vantor/raster_mesh.h"

namespace gq::fauxglrender {

std::map<std::string, encoding::STLMesh> BuildSTLMeshes(const OrderCache& cache, bool combined) {
  std::map<std::string, encoding::STLMesh> out;
  vantor::RasterMesh scratch;
  for (const auto& e : cache.Data) {
    if (!e || !e->M) continue;
    const Mesh& m = *e->M;
    std::string key = "FFFFFF";
    if (!combined) {
      const auto* handle = m.Texture ? m.Texture->Handle().get() : nullptr;
      // A mesh without a texture gets "FFFFFF:nil", one whose texture has no handle "FFFFFF:tex0".
      key += ":" + (!m.Texture ? std::string("nil") : handle ? handle->Code() : "tex0");
    }
    scratch.Triangles.clear();
    scratch.Lines.clear();
    m.DrawToFauxGLMesh(scratch, e->X, e->Y, e->Z);
    if (scratch.Triangles.empty()) continue;
    // The lookup creates the group, so it has to stay behind the empty check, or a mesh of lines
    // would leave an empty model.
    auto& stl = out[key];
    for (const auto& t : scratch.Triangles) {
      for (const auto* v : {&t.V1, &t.V2, &t.V3}) {
        stl.Vertices.push_back({static_cast<float>(v->Position[0]),
                                static_cast<float>(v->Position[1]),
                                static_cast<float>(v->Position[2])});
      }
    }
  }
  return out;
}

}  // namespace gq::fauxglrender
