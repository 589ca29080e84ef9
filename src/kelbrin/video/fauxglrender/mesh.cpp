/*
 * Collects vertices and their attributes in growing lists and copies finished meshes, with an
 * offset, into another mesh or into one fixed-size buffer shared by the whole process. Float and
 * integer positions live in separate lists, and a mesh or filled buffer holds one kind at a time.
 * Normals, texture coordinates and colours are optional lists that can be shorter than the vertex
 * count, so access to them is checked. The shared buffer is changed only under its mutex.
 */
#include "kelbrin/video/fauxglrender/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/errors/error.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

constexpr const char* kMixMessage = "Meshbuffer cannot mix INT and FLOAT types for vertices";
constexpr Color4 kWhite{1, 1, 1, 1};

// Checks the index against both the vertex count and the list itself, since a vertex may have been
// added without, say, a colour. For i = 2 and width 3 the entry starts at 6 and the list needs at
// least 9 floats. The setters ignore a null result.
float* Entry(std::vector<float>& list, int i, int count, size_t width) {
  if (i < 0 || i >= count) return nullptr;
  const size_t at = static_cast<size_t>(i) * width;
  if (at + width > list.size()) return nullptr;
  return list.data() + at;
}

}  // namespace

std::shared_ptr<Mesh> NewMesh(uint32_t thing) { return std::make_shared<Mesh>(thing); }

// Each vertex goes into both lists: vertices keeps the original position, verticesT the translated
// one.
void Mesh::Vertex3f(float x, float y, float z) {
  // push_back: a range insert of three floats costs a memmove call each.
  vertices.push_back(x);
  vertices.push_back(y);
  vertices.push_back(z);
  verticesT.push_back(x);
  verticesT.push_back(y);
  verticesT.push_back(z);
  ++vertexCount;
}

void Mesh::Vertex3i(int32_t x, int32_t y, int32_t z) {
  ivertices.insert(ivertices.end(), {x, y, z});
  iverticesT.insert(iverticesT.end(), {x, y, z});
  ++vertexCount;
  hasIntVerts = true;
}

void Mesh::Normal3f(float x, float y, float z) {
  normals.push_back(x);
  normals.push_back(y);
  normals.push_back(z);
  hasNormals = true;
}

void Mesh::TexCoord2f(float u, float v) {
  texcoords.push_back(u);
  texcoords.push_back(v);
  hasTexCoords = true;
}

void Mesh::Color4f(float r, float g, float b, float a) {
  colors.push_back(r);
  colors.push_back(g);
  colors.push_back(b);
  colors.push_back(a);
  hasColors = true;
}

// Changes the original position only; verticesT follows at the next Translate3f.
void Mesh::SetVertex3f(int i, float x, float y, float z) {
  if (float* p = Entry(vertices, i, vertexCount, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void Mesh::SetTexCoord2f(int i, float u, float v) {
  if (float* p = Entry(texcoords, i, vertexCount, 2)) {
    p[0] = u;
    p[1] = v;
  }
}

void Mesh::SetNormal3f(int i, float x, float y, float z) {
  if (float* p = Entry(normals, i, vertexCount, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void Mesh::SetColor4f(int i, float r, float g, float b, float a) {
  // This can only take Solid away: one translucent vertex is enough, and an opaque one does not
  // prove that the others are opaque. SetColor, which recolours every entry, can set it again.
  if (Solid && a < 1) Solid = false;
  if (float* p = Entry(colors, i, vertexCount, 4)) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
}

void Mesh::SetColor(float r, float g, float b, float a) {
  Solid = a >= 1;
  const float c[4] = {r, g, b, a};
  for (size_t k = 0; k < colors.size(); ++k) colors[k] = c[k % 4];
}

// The stipple length counts floats of the colour list, four to a vertex. With 8, floats 0 to 7
// (two vertices) take the first colour and 8 to 15 the second. Values below 1 count as 1, which
// keeps the modulo from dividing by zero.
void Mesh::SetColorStipple(float r, float g, float b, float a, float r2, float g2, float b2,
                           float a2, int stipple) {
  Solid = a >= 1;
  const size_t s = static_cast<size_t>(std::max(stipple, 1));
  const float c1[4] = {r, g, b, a};
  const float c2[4] = {r2, g2, b2, a2};
  for (size_t k = 0; k < colors.size(); ++k) {
    const float* from = k % (2 * s) < s ? c1 : c2;
    colors[k] = from[k % 4];
  }
}

void Mesh::Translate3f(float x, float y, float z) {
  const size_t n = std::min(vertices.size(), verticesT.size());
  // Starting again from the originals means translations do not add up: moving by 5 and then by 3
  // leaves the mesh at 3.
  std::copy_n(vertices.begin(), n, verticesT.begin());
  const float off[3] = {x, y, z};
  const size_t limit = std::min(n, static_cast<size_t>(std::max(vertexCount, 0)) * 3);
  for (size_t k = 0; k < limit; ++k) verticesT[k] += off[k % 3];
}

void Mesh::Translate3i(int32_t x, int32_t y, int32_t z) {
  const size_t n = std::min(ivertices.size(), iverticesT.size());
  std::copy_n(ivertices.begin(), n, iverticesT.begin());
  const int32_t off[3] = {x, y, z};
  const size_t limit = std::min(n, static_cast<size_t>(std::max(vertexCount, 0)) * 3);
  for (size_t k = 0; k < limit; ++k) iverticesT[k] += off[k % 3];
}

void Mesh::LinePair3v(Vec3f a, Vec3f b, Vec3f c) {
  // b appears twice because lines are stored as separate pairs: a to b, then b to c.
  for (const Vec3f& p : {a, b, b, c}) {
    Vertex3f(p.X, p.Y, p.Z);
    Color4f(kWhite.R, kWhite.G, kWhite.B, kWhite.A);
  }
}

void Mesh::Line2v(Vec3f a, Vec3f b) {
  for (const Vec3f& p : {a, b}) {
    Vertex3f(p.X, p.Y, p.Z);
    Color4f(kWhite.R, kWhite.G, kWhite.B, kWhite.A);
  }
}

void Mesh::Triangle3v(Vec3f a, Vec3f b, Vec3f c, Vec3f n) {
  for (const Vec3f& p : {a, b, c}) {
    Vertex3f(p.X, p.Y, p.Z);
    Normal3f(n.X, n.Y, n.Z);
    Color4f(kWhite.R, kWhite.G, kWhite.B, kWhite.A);
  }
}

// The corners are not in order around the edge: a and d are opposite, and the triangles a, c, d
// and d, b, a share that diagonal. Texture coordinates go with the corner: a (0, tcy), b (0, 0), c
// (tcx, tcy), d (tcx, 0).
void Mesh::Quad4v(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy) {
  const Vec3f corners[6] = {a, c, d, d, b, a};
  const float tc[6][2] = {{0, tcy}, {tcx, tcy}, {tcx, 0}, {tcx, 0}, {0, 0}, {0, tcy}};
  for (int i = 0; i < 6; ++i) {
    Vertex3f(corners[i].X, corners[i].Y, corners[i].Z);
    Normal3f(n.X, n.Y, n.Z);
    TexCoord2f(tc[i][0], tc[i][1]);
    Color4f(kWhite.R, kWhite.G, kWhite.B, kWhite.A);
  }
}

void Mesh::Quad4v4(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                   float tdy) {
  // The same two triangles as in Quad4v, listed backwards, so they wind the other way. The texture
  // rectangle here runs between (tcx, tcy) and (tdx, tdy) instead of starting at zero.
  const Vec3f corners[6] = {d, c, a, a, b, d};
  const float tc[6][2] = {{tdx, tcy}, {tcx, tcy}, {tcx, tdy}, {tcx, tdy}, {tdx, tdy}, {tdx, tcy}};
  for (int i = 0; i < 6; ++i) {
    Vertex3f(corners[i].X, corners[i].Y, corners[i].Z);
    Normal3f(n.X, n.Y, n.Z);
    TexCoord2f(tc[i][0], tc[i][1]);
    Color4f(kWhite.R, kWhite.G, kWhite.B, kWhite.A);
  }
}

void Mesh::DrawSubMesh(const Mesh& sm, float x, float y, float z) {
  // An empty mesh takes on the position type of the first mesh added to it; after that the types
  // must agree, because one flag tells which list is in use.
  if (vertexCount > 0 && hasIntVerts != sm.hasIntVerts) throw Abort(kMixMessage);
  hasIntVerts = sm.hasIntVerts;
  if (sm.hasIntVerts) {
    // Integer meshes move by whole units: the offset is cut toward zero, so 1.9 becomes 1 and -1.9
    // becomes -1.
    const int32_t off[3] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)};
    for (size_t k = 0; k < sm.ivertices.size(); ++k)
      ivertices.push_back(sm.ivertices[k] + off[k % 3]);
    vertexCount += static_cast<int32_t>(sm.ivertices.size() / 3);
  } else {
    const float off[3] = {x, y, z};
    for (size_t k = 0; k < sm.vertices.size(); ++k) vertices.push_back(sm.vertices[k] + off[k % 3]);
    vertexCount += static_cast<int32_t>(sm.vertices.size() / 3);
  }
  if (sm.hasNormals) normals.insert(normals.end(), sm.normals.begin(), sm.normals.end());
  if (sm.hasTexCoords) texcoords.insert(texcoords.end(), sm.texcoords.begin(), sm.texcoords.end());
  if (sm.hasColors) colors.insert(colors.end(), sm.colors.begin(), sm.colors.end());
}

void Mesh::Draw(float, float, float) {}

MeshBuffer& CaptureMeshBuffer() {
  static MeshBuffer buffer;
  return buffer;
}

namespace {

// Only the counts go back to zero; the arrays keep their old contents, which later meshes
// overwrite. The caller must hold the buffer's mutex.
void Reset(MeshBuffer& b, uint32_t kind) {
  b.MeshBufferObjectType = kind;
  b.MeshBufferVertexCount = 0;
  b.MeshBufferNormalCount = 0;
  b.MeshBufferTexCoordCount = 0;
  b.MeshBufferColorCount = 0;
}

}  // namespace

void MeshBuffer_Begin(uint32_t kind) {
  auto& b = CaptureMeshBuffer();
  std::lock_guard lock(b.Mutex);
  Reset(b, kind);
}

void MeshBuffer_End() {
  auto& b = CaptureMeshBuffer();
  std::lock_guard lock(b.Mutex);
  // Empties the buffer but keeps its kind, so meshes of that kind can follow without another
  // Begin.
  Reset(b, b.MeshBufferObjectType);
}

void Mesh::DrawWithMeshBuffer(float x, float y, float z) {
  auto& b = CaptureMeshBuffer();
  std::lock_guard lock(b.Mutex);
  if (b.MeshBufferVertexCount > 0 && b.IntegerVertices != hasIntVerts) throw Abort(kMixMessage);
  // Everything is checked before the buffer changes: the fixed arrays have room for
  // MAX_MESH_VERTICES entries of each list, so a mesh with more of any is left out.
  const size_t positions = (hasIntVerts ? ivertices.size() : vertices.size()) / 3;
  // The larger of stored positions and vertexCount is used, so the room check holds even when the
  // two differ.
  const size_t verts = std::max(positions, static_cast<size_t>(std::max(vertexCount, 0)));
  const size_t nn = hasNormals ? normals.size() / 3 : 0;
  const size_t nt = hasTexCoords ? texcoords.size() / 2 : 0;
  const size_t nc = hasColors ? colors.size() / 4 : 0;
  constexpr size_t kMax = MAX_MESH_VERTICES;
  if (verts >= kMax || nn > verts || nt > verts || nc > verts) {
    log::Printf(
        "capture mesh buffer: mesh of %zu vertices, %zu normals, %zu colours and %zu texture "
        "coordinates left out (room for %zu, one of each per vertex)",
        verts, nn, nc, nt, kMax - 1);
    return;
  }
  b.IntegerVertices = hasIntVerts;
  // The comparison is strict, so each count stays below kMax and the subtraction cannot wrap. If
  // kMax were 10 with 6 entries stored, 3 more would fit and 4 would not.
  auto room = [&](int32_t count, size_t add) { return add < kMax - static_cast<size_t>(count); };
  if (thing != b.MeshBufferObjectType || !room(b.MeshBufferVertexCount, verts) ||
      !room(b.MeshBufferNormalCount, nn) || !room(b.MeshBufferTexCoordCount, nt) ||
      !room(b.MeshBufferColorCount, nc)) {
    // A change of kind or a lack of room in any list drops the stored contents, and this mesh
    // starts the buffer afresh. It is sure to fit, since the check above bounds every list below
    // kMax.
    Reset(b, thing);
  }
  // Has to be read after the possible reset, or the mesh would land behind entries that no longer
  // count.
  const size_t at = static_cast<size_t>(b.MeshBufferVertexCount) * 3;
  if (hasIntVerts) {
    const int32_t off[3] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)};
    for (size_t k = 0; k < positions * 3; ++k) b.iv_arr[at + k] = ivertices[k] + off[k % 3];
  } else {
    const float off[3] = {x, y, z};
    for (size_t k = 0; k < positions * 3; ++k) b.v_arr[at + k] = vertices[k] + off[k % 3];
  }
  b.MeshBufferVertexCount += static_cast<int32_t>(positions);
  std::copy_n(normals.begin(), nn * 3,
              b.n_arr.begin() + static_cast<size_t>(b.MeshBufferNormalCount) * 3);
  b.MeshBufferNormalCount += static_cast<int32_t>(nn);
  std::copy_n(texcoords.begin(), nt * 2,
              b.t_arr.begin() + static_cast<size_t>(b.MeshBufferTexCoordCount) * 2);
  b.MeshBufferTexCoordCount += static_cast<int32_t>(nt);
  std::copy_n(colors.begin(), nc * 4,
              b.c_arr.begin() + static_cast<size_t>(b.MeshBufferColorCount) * 4);
  b.MeshBufferColorCount += static_cast<int32_t>(nc);
}

// Uses the first vertex's colour for the whole mesh and ignores alpha. A component of 0.5 gives
// 127.5, cut to 127, and so "7f"; one above 1 takes more digits, as 2.0 gives 510 and "1fe".
std::string Mesh::GetMeshStaticColor() const {
  if (colors.empty()) return "ffffff";
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    // Missing components of a short list count as full; a component is truncated toward zero.
    const float c = i < colors.size() ? colors[i] : 1.0f;
    // The clamp makes even infinity finite and keeps the value within a 64-bit long. Not-a-number
    // passes through it unchanged and becomes 0 on the next line.
    const float scaled = std::clamp(c * 255.0f, -1e18f, 1e18f);
    const long v = std::isfinite(scaled) ? static_cast<long>(scaled) : 0;
    // The sign is written apart from the digits so that it does not use up the two-digit width: -5
    // gives "-05".
    out += v < 0 ? fmt::format("-{:02x}", -v) : fmt::format("{:02x}", v);
  }
  return out;
}

}  // namespace gq::fauxglrender
