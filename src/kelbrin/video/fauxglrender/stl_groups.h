#pragma once
// The STL side of the order cache: each group's triangles as STL positions, converted one
// entry at a time, so an export never holds the whole scene as rasteriser meshes. Groups are
// keyed as BuildFauxGLMesh keys them; lines do not reach STL, and a group without triangles is
// left out, so a scene of lines alone gives no group at all.

#include <map>
#include <string>

#include "encoding/stl/stl.h"
#include "kelbrin/video/fauxglrender/ordercache.h"

namespace gq::fauxglrender {

std::map<std::string, encoding::STLMesh> BuildSTLMeshes(const OrderCache& cache, bool combined);

}  // namespace gq::fauxglrender
