#include "kelbrin/video/order_cache.h"

#include "core/types/world/vector.h"
#include "kelbrin/video/scene_gl.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/raster_mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

constexpr uint32_t kGLLighting = 0x0B50;
constexpr int kGLNearest = 0x2600;

// Kinds that always begin a draw call of their own.
bool AlwaysNewBatch(int64_t prim) {
  return prim == types::VT_CUBE || prim == types::VT_QUAD || prim == types::VT_BILLBOARD ||
         prim == types::VT_ARC || prim == types::VT_LINEARC;
}

// Kinds that always set their GL state anew.
bool AlwaysNewState(int64_t prim) {
  return prim == types::VT_CUBE || prim == types::VT_QUAD || prim == types::VT_BILLBOARD;
}

bool SameState(const vantor::Mesh& a, const vantor::Mesh& b) {
  const bool textures = (!a.Texture && !b.Texture) ||
                        (a.Texture && b.Texture && a.Texture->Handle() == b.Texture->Handle());
  return textures && a.GLLightingEnabled == b.GLLightingEnabled && a.GLTwoSided == b.GLTwoSided;
}

}  // namespace

std::shared_ptr<OrderCache> NewOrderCache() { return std::make_shared<OrderCache>(); }

void OrderCache::Empty() { Data.clear(); }

void OrderCache::Add(int64_t prim, std::shared_ptr<vantor::Mesh> v, float x, float y, float z,
                     bool twosided, bool lighting) {
  if (v) {
    v->GLTwoSided = twosided;
    v->GLLightingEnabled = lighting;
  }
  Data.push_back({std::move(v), x, y, z, prim});
}

void OrderCache::applyMeshState(const vantor::Mesh& m) {
  auto& gl = vantor::GL();
  if (m.GLLightingEnabled) {
    gl.Enable(kGLLighting);
  } else {
    gl.Disable(kGLLighting);
  }
  lastLightMode = m.GLLightingEnabled;
  GetSceneGL().LightModelTwoSide(m.GLTwoSided);
  lastTwoSided = m.GLTwoSided;
  if (m.Texture) {
    gl.BindTexture(vantor::gl::TEXTURE_2D, m.Texture->Handle());
    gl.TexParameteri(vantor::gl::TEXTURE_2D, vantor::gl::TEXTURE_MIN_FILTER, kGLNearest);
    gl.TexParameteri(vantor::gl::TEXTURE_2D, vantor::gl::TEXTURE_MAG_FILTER, kGLNearest);
    lastTextureId = m.Texture->Handle();
  } else {
    gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
    lastTextureId = 0;
  }
}

void OrderCache::Replay() {
  int64_t lastPrim = 0;
  uint32_t lastKind = 0;
  const vantor::Mesh* last = nullptr;
  for (const auto& e : Data) {
    if (!e.M) continue;
    const vantor::Mesh& m = *e.M;
    const uint32_t k = m.Type();
    const int64_t p = e.Prim;
    const bool joins = p == lastPrim && k == lastKind && lastKind != vantor::gl::LINE_LOOP &&
                       lastKind != vantor::gl::TRIANGLE_FAN && !AlwaysNewBatch(p);
    if (!joins) vantor::MeshBuffer_Begin(k);
    if (!last) {
      applyMeshState(m);
    } else if (!SameState(m, *last) || AlwaysNewState(p)) {
      vantor::MeshBuffer_Begin(k);
      applyMeshState(m);
    }
    m.DrawWithMeshBuffer(e.X, e.Y, e.Z);
    lastPrim = p;
    lastKind = k;
    last = &m;
  }
  vantor::MeshBuffer_Flush();
}

std::map<std::string, std::shared_ptr<vantor::RasterMesh>> OrderCache::BuildFauxGLMesh(
    bool mono) const {
  std::map<std::string, std::shared_ptr<vantor::RasterMesh>> out;
  for (const auto& e : Data) {
    if (!e.M) continue;
    auto& f = out[mono ? std::string("mono") : e.M->GetMeshStaticColor()];
    if (!f) f = std::make_shared<vantor::RasterMesh>();
    e.M->DrawToFauxGLMesh(*f, e.X, e.Y, e.Z);
  }
  // The single mono mesh would go through the simplifier at factor 1, which keeps every
  // triangle: it is handed on as built.
  return out;
}

std::string OrderCache::BuildJSON() const {
  std::string positions = "var TRIANGLE_POSITIONS = [\n";
  std::string colors = "var VERTEX_COLORS = [\n";
  std::string normals = "var VERTEX_NORMALS = [\n";
  for (const auto& e : Data) {
    if (!e.M) continue;
    positions += e.M->JSONVertex(e.X, e.Y, e.Z);
    colors += e.M->JSONColor();
    normals += e.M->JSONNormal();
  }
  positions += "];\n";
  colors += "];\n";
  normals += "];\n";
  return "// start of vertex and color data\n" + positions + "\n" + colors + "\n" + normals;
}

}  // namespace gq::video
