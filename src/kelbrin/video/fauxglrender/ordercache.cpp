/*
 * Records meshes in drawing order, then either replays them into the capture mesh buffer or
 * converts them into rasteriser meshes. Replay compares each entry with the one before it to
 * decide where the buffer starts over. BuildFauxGLMesh takes two passes: the first picks a target
 * mesh for each entry and adds up sizes, the second has the meshes append their triangles and
 * lines through DrawToFauxGLMesh. Both read the shared meshes as they are at that moment, so a
 * mesh changed after Add gives the changed result.
 */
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

// Null both for a mesh without a texture and for a texture without a handle. Comparing handles
// lets two Texture objects that share one handle count as the same texture.
const vantor::RasterImageTexture* HandleOf(const Mesh& m) {
  return m.Texture ? m.Texture->Handle().get() : nullptr;
}

}  // namespace

std::shared_ptr<OrderCache> NewOrderCache() { return std::make_shared<OrderCache>(); }

void OrderCache::Empty() { Data = {}; }

void OrderCache::Add(int64_t prim, std::shared_ptr<Mesh> v, float x, float y, float z,
                     bool twosided, bool lighting) {
  // The flags have to be written before v is moved into the entry below. An empty v still makes an
  // entry, which the readers skip.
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
    // A loop joins its last vertex to its first and a fan shares its first vertex, so a second
    // mesh of that kind cannot run on in the same batch.
    bool begin = vt != lastVT || t != lastT || lastT == LINE_LOOP || lastT == TRIANGLE_FAN ||
                 BeginsAlways(vt);
    if (last) {
      // The first test tells an untextured mesh from one whose texture has no handle; HandleOf
      // gives null for both.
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

namespace {

// What DrawToFauxGLMesh appends for the mesh: triangles and lines.
std::pair<size_t, size_t> Output(const Mesh& m) {
  // The counts have to follow the switch in DrawToFauxGLMesh. They only reserve space, so a wrong
  // count costs time or memory but does not change the geometry.
  const size_t n = m.vertices.size() / 3;
  switch (m.thing) {
    case LINES:
      return {0, n / 2};
    case LINE_LOOP:
      return {0, n >= 2 ? n : 0};
    case TRIANGLES:
      return {n / 3, 0};
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
      // The guard keeps the unsigned n - 2 from wrapping when n is 0 or 1.
      return {n >= 2 ? n - 2 : 0, 0};
    default:
      return {0, 0};
  }
}

}  // namespace

FauxGLMeshes OrderCache::BuildFauxGLMesh(bool combined) const {
  FauxGLMeshes out;
  std::string code;
  const vantor::RasterImageTexture* lastTexture = nullptr;
  std::shared_ptr<vantor::RasterImageTexture> lastHandle;
  // The key changes only with the code, so a run of entries shares one look-up.
  vantor::RasterMesh* current = nullptr;
  bool codeChanged = true;
  struct Step {
    vantor::RasterMesh* mesh;
    const OrderCacheEntry* entry;
  };
  // The raw pointers hold through the second pass because out.Meshes owns the meshes and Data
  // keeps the entries.
  std::vector<Step> steps;
  std::map<vantor::RasterMesh*, std::pair<size_t, size_t>> sizes;
  // Stays valid while sizes grows, since std::map does not move its elements.
  std::pair<size_t, size_t>* currentSize = nullptr;
  for (const auto& e : Data) {
    if (!e || !e->M) continue;
    const Mesh& m = *e->M;
    if (!m.Texture || combined) {
      codeChanged = codeChanged || code != "nil";
      code = "nil";
      lastTexture = nullptr;
      lastHandle = nullptr;
    } else {
      log::Println("BuildFauxGLMesh: mesh has a texture, whoo!");
      const auto& handle = m.Texture->Handle();
      // Holding lastHandle keeps the previous handle alive, so a new one cannot reuse its address
      // and pass for it. The second test catches a texture without a handle after an untextured
      // mesh: both addresses are null, yet the code must go from nil to tex0.
      if (handle.get() != lastTexture || !lastHandle) {
        // The serial code, never an address: it lands in file names and the log.
        code = handle ? handle->Code() : "tex0";
        codeChanged = true;
        log::Printf("BuildFauxGLMesh: texcode = [%s]", code.c_str());
        lastTexture = handle.get();
        lastHandle = handle;
      }
    }
    if (codeChanged || !current) {
      const std::string key = combined ? "FFFFFF" : "FFFFFF:" + code;
      auto& mesh = out.Meshes[key];
      if (!mesh) {
        mesh = std::make_shared<vantor::RasterMesh>();
        if (lastHandle) out.Textures[key] = lastHandle;
      }
      current = mesh.get();
      // A key that comes back finds its earlier totals here and adds to them.
      currentSize = &sizes[current];
      codeChanged = false;
    }
    steps.push_back({current, e.get()});
    const auto [t, l] = Output(m);
    currentSize->first += t;
    currentSize->second += l;
  }
  // Sized once, so that a large scene is not copied as its lists grow.
  for (auto& [mesh, size] : sizes) {
    mesh->Triangles.reserve(size.first);
    mesh->Lines.reserve(size.second);
  }
  for (const Step& s : steps)
    s.entry->M->DrawToFauxGLMesh(*s.mesh, s.entry->X, s.entry->Y, s.entry->Z);
  // Counts the entries drawn, not the keys they were sorted into.
  log::Printf("*** STL build with %zu meshes", steps.size());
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
  // Fills v, which starts zeroed, in place.
  void Fill(vantor::RasterVertex& v, size_t k, bool lineNormal) const {
    // Vertex k needs entries 3k to 3k + 2, so vertex 1 is read only from a list of six or more.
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
  }
  void Triangle(vantor::RasterMesh& f, size_t a, size_t b, size_t c) const {
    auto& t = f.Triangles.emplace_back();
    Fill(t.V1, a, false);
    Fill(t.V2, b, false);
    Fill(t.V3, c, false);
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
  // Without normals both ends of a line take the setting's normal, read as the line is made.
  auto line = [&](size_t k1, size_t k2) {
    if (!c.haveNormals) c.linesNormal = settings::LinesNormal.Get();
    auto& l = f.Lines.emplace_back();
    c.Fill(l.V1, k1, !c.haveNormals);
    c.Fill(l.V2, k2, !c.haveNormals);
  };
  switch (thing) {
    case LINES:
      for (size_t k = 0; k + 1 < n; k += 2) line(k, k + 1);
      break;
    case LINE_LOOP: {
      log::Println("got a line loop");
      // With fewer than two vertices no line is made, and the closing step below would have no
      // line of this mesh to read.
      if (n < 2) break;
      // An index rather than a reference, because adding lines may move the list, which may also
      // hold lines of earlier meshes.
      const size_t first = f.Lines.size();
      for (size_t k = 0; k + 1 < n; ++k) line(k, k + 1);
      vantor::RasterLine close{f.Lines.back().V2, f.Lines[first].V1};
      f.Lines.push_back(close);
      break;
    }
    case TRIANGLES:
      for (size_t k = 0; k + 2 < n; k += 3) c.Triangle(f, k, k + 1, k + 2);
      break;
    case TRIANGLE_STRIP:
      for (size_t k = 0; k + 2 < n; ++k) c.Triangle(f, k, k + 1, k + 2);
      break;
    case TRIANGLE_FAN:
      for (size_t k = 0; k + 2 < n; ++k) c.Triangle(f, 0, k + 1, k + 2);
      break;
    default:
      break;
  }
}

}  // namespace gq::fauxglrender
