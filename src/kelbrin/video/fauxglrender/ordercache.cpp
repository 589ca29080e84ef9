#include "kelbrin/video/fauxglrender/ordercache.h"

#include <cmath>

#include "core/settings/scene.h"
#include "kelbrin/video/fauxglrender/texture.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

// Vector kinds that always begin the buffer anew, and those that do so after any mesh.
bool BeginsAlways(int64_t vt) { return vt == 4 || vt == 7 || vt == 15 || vt == 16 || vt == 21; }
bool BeginsAfterMesh(int64_t vt) { return vt == 4 || vt == 7 || vt == 21; }

const vantor::RasterImageTexture* HandleOf(const Mesh& m) {
  return m.Texture ? m.Texture->Handle().get() : nullptr;
}

}  // namespace

std::shared_ptr<OrderCache> NewOrderCache() { return std::make_shared<OrderCache>(); }

void OrderCache::Empty() { Data = {}; }

void OrderCache::Add(int64_t prim, std::shared_ptr<Mesh> v, float x, float y, float z,
                     bool twosided, bool lighting) {
  if (v) {
    v->GLTwoSided = twosided;
    v->GLLightingEnabled = lighting;
  }
  Data.push_back(std::make_shared<OrderCacheEntry>(OrderCacheEntry{std::move(v), x, y, z, prim}));
}

void OrderCache::Replay() const {
  int64_t lastVT = 0;
  uint32_t lastT = 0;
  const Mesh* last = nullptr;
  for (const auto& e : Data) {
    if (!e || !e->M) continue;
    const Mesh& m = *e->M;
    const int64_t vt = e->Prim;
    const uint32_t t = m.thing;
    bool begin = vt != lastVT || t != lastT || lastT == LINE_LOOP || lastT == TRIANGLE_FAN ||
                 BeginsAlways(vt);
    if (last) {
      const bool textureChanged = (last->Texture == nullptr) != (m.Texture == nullptr) ||
                                  (last->Texture && m.Texture && HandleOf(*last) != HandleOf(m));
      const bool lightStateChanged = last->GLLightingEnabled != m.GLLightingEnabled;
      const bool twoSidedChanged = last->GLTwoSided != m.GLTwoSided;
      begin =
          begin || textureChanged || lightStateChanged || twoSidedChanged || BeginsAfterMesh(vt);
    }
    if (begin) MeshBuffer_Begin(t);
    e->M->DrawWithMeshBuffer(e->X, e->Y, e->Z);
    lastVT = vt;
    lastT = t;
    last = &m;
  }
  MeshBuffer_End();
}

FauxGLMeshes OrderCache::BuildFauxGLMesh(bool combined) const {
  FauxGLMeshes out;
  std::string code;
  const vantor::RasterImageTexture* lastTexture = nullptr;
  std::shared_ptr<vantor::RasterImageTexture> lastHandle;
  int count = 0;
  for (const auto& e : Data) {
    if (!e || !e->M) continue;
    const Mesh& m = *e->M;
    if (!m.Texture || combined) {
      code = "nil";
      lastTexture = nullptr;
      lastHandle = nullptr;
    } else {
      log::Println("BuildFauxGLMesh: mesh has a texture, whoo!");
      const auto& handle = m.Texture->Handle();
      if (handle.get() != lastTexture || !lastHandle) {
        // The serial code, never an address: it lands in file names and the log.
        code = handle ? handle->Code() : "tex0";
        log::Printf("BuildFauxGLMesh: texcode = [%s]", code.c_str());
        lastTexture = handle.get();
        lastHandle = handle;
      }
    }
    const std::string key = combined ? "FFFFFF" : "FFFFFF:" + code;
    auto& mesh = out.Meshes[key];
    if (!mesh) {
      mesh = std::make_shared<vantor::RasterMesh>();
      if (lastHandle) out.Textures[key] = lastHandle;
    }
    m.DrawToFauxGLMesh(*mesh, e->X, e->Y, e->Z);
    ++count;
  }
  log::Printf("*** STL build with %d meshes", count);
  return out;
}

namespace {

struct Converter {
  const Mesh& m;
  double off[3];
  bool textured;
  std::array<double, 3> linesNormal{};
  bool haveNormals;

  // A vertex whose lists hold fewer entries than it needs takes zeros for the missing ones.
  vantor::RasterVertex Vertex(size_t k, bool lineNormal) const {
    vantor::RasterVertex v;
    if (k * 3 + 2 < m.vertices.size()) {
      for (size_t i = 0; i < 3; ++i)
        v.Position[i] = static_cast<double>(m.vertices[k * 3 + i]) + off[i];
    }
    if (lineNormal) {
      v.Normal = linesNormal;
    } else if (k * 3 + 2 < m.normals.size()) {
      for (size_t i = 0; i < 3; ++i) v.Normal[i] = m.normals[k * 3 + i];
    }
    if (k * 4 + 3 < m.colors.size()) {
      for (size_t i = 0; i < 4; ++i) v.Color[i] = m.colors[k * 4 + i];
    }
    if (textured && k * 2 + 1 < m.texcoords.size()) {
      v.Texture = {m.texcoords[k * 2], -static_cast<double>(m.texcoords[k * 2 + 1]), -1.0};
    }
    return v;
  }
};

}  // namespace

void Mesh::DrawToFauxGLMesh(vantor::RasterMesh& f, float x, float y, float z) const {
  const size_t n = vertices.size() / 3;
  Converter c{*this,
              {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)},
              thing == TRIANGLES && Texture && Texture->Handle(),
              {},
              !normals.empty()};
  auto lineEnd = [&](size_t k) {
    if (!c.haveNormals) {
      c.linesNormal = settings::LinesNormal.Get();
    }
    return c.Vertex(k, !c.haveNormals);
  };
  switch (thing) {
    case LINES:
      for (size_t k = 0; k + 1 < n; k += 2) {
        vantor::RasterLine l;
        l.V1 = lineEnd(k);
        l.V2 = lineEnd(k + 1);
        f.Lines.push_back(l);
      }
      break;
    case LINE_LOOP: {
      log::Println("got a line loop");
      if (n < 2) break;
      const size_t first = f.Lines.size();
      for (size_t k = 0; k + 1 < n; ++k) {
        vantor::RasterLine l;
        l.V1 = lineEnd(k);
        l.V2 = lineEnd(k + 1);
        f.Lines.push_back(l);
      }
      vantor::RasterLine close;
      close.V1 = f.Lines.back().V2;
      close.V2 = f.Lines[first].V1;
      f.Lines.push_back(close);
      break;
    }
    case TRIANGLES:
      for (size_t k = 0; k + 2 < n; k += 3)
        f.Triangles.push_back({c.Vertex(k, false), c.Vertex(k + 1, false), c.Vertex(k + 2, false)});
      break;
    case TRIANGLE_STRIP:
      for (size_t k = 0; k + 2 < n; ++k)
        f.Triangles.push_back({c.Vertex(k, false), c.Vertex(k + 1, false), c.Vertex(k + 2, false)});
      break;
    case TRIANGLE_FAN:
      for (size_t k = 0; k + 2 < n; ++k)
        f.Triangles.push_back({c.Vertex(0, false), c.Vertex(k + 1, false), c.Vertex(k + 2, false)});
      break;
    default:
      break;
  }
}

}  // namespace gq::fauxglrender
