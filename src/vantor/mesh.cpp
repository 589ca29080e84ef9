/*
 * Builds the vertex and attribute lists of a mesh and draws them. Appending fills the lists, the
 * setters overwrite entries that exist, and the translate methods write moved copies beside the
 * untouched originals. Drawing goes one of two ways: Draw copies the lists into the shared
 * buffer's arrays and issues its own GL call, while DrawWithMeshBuffer adds the mesh to a batch
 * that is drawn later. Integer and float vertices live in separate lists, and hasIntVerts_ picks
 * the one that drawing reads.
 */
#include "vantor/mesh.h"

#include <algorithm>

#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_buffer.h"
#include "vantor/texture.h"

namespace gq::vantor {
namespace {

constexpr const char* kMixMessage = "Meshbuffer cannot mix INT and FLOAT types for vertices";

}  // namespace

std::shared_ptr<Mesh> NewMesh(uint32_t thing) { return std::make_shared<Mesh>(thing); }

void Mesh::Vertex3f(float x, float y, float z) {
  vertices_.insert(vertices_.end(), {x, y, z});
  // The second list gives Translate3f a place to write to, so vertices_ keeps the untranslated
  // positions.
  verticesT_.insert(verticesT_.end(), {x, y, z});
  ++vertexCount_;
}

void Mesh::Vertex3i(int32_t x, int32_t y, int32_t z) {
  ivertices_.insert(ivertices_.end(), {x, y, z});
  iverticesT_.insert(iverticesT_.end(), {x, y, z});
  ++vertexCount_;
  // Holds for the whole mesh: from here on drawing reads ivertices_ and passes over float
  // vertices.
  hasIntVerts_ = true;
}

void Mesh::Normal3f(float x, float y, float z) {
  hasNormals_ = true;
  normals_.insert(normals_.end(), {x, y, z});
}

void Mesh::TexCoord2f(float s, float t) {
  hasTexCoords_ = true;
  texcoords_.insert(texcoords_.end(), {s, t});
}

void Mesh::Color4f(float r, float g, float b, float a) {
  hasColors_ = true;
  colors_.insert(colors_.end(), {r, g, b, a});
}

namespace {

// Entry i of a list of `width` floats per vertex, when the vertex index is valid and present.
float* Entry(std::vector<float>& list, int i, int count, size_t width) {
  if (i < 0 || i >= count) return nullptr;
  const size_t at = static_cast<size_t>(i) * width;
  // Attributes are appended on their own, so a list can be shorter than the vertex count. Entry 2
  // of a list three wide starts at 6 and needs 9 floats.
  if (at + width > list.size()) return nullptr;
  return list.data() + at;
}

}  // namespace

void Mesh::SetVertex3f(int i, float x, float y, float z) {
  if (float* p = Entry(vertices_, i, vertexCount_, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void Mesh::SetTexCoord2f(int i, float s, float t) {
  if (float* p = Entry(texcoords_, i, vertexCount_, 2)) {
    p[0] = s;
    p[1] = t;
  }
}

void Mesh::SetNormal3f(int i, float x, float y, float z) {
  if (float* p = Entry(normals_, i, vertexCount_, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void Mesh::SetColor4f(int i, float r, float g, float b, float a) {
  // Solid can only be lowered here, as other vertices may be see-through; SetColor, which rewrites
  // every colour, sets it either way.
  if (Solid && a < 1) Solid = false;
  if (float* p = Entry(colors_, i, vertexCount_, 4)) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
}

void Mesh::SetColor(float r, float g, float b, float a) {
  Solid = a >= 1;
  const float c[4] = {r, g, b, a};
  // Rewrites the colours already listed; a mesh without any stays without, and only Solid changes.
  for (size_t k = 0; k < colors_.size(); ++k) colors_[k] = c[k % 4];
}

void Mesh::SetColorStipple(float r, float g, float b, float a, float r2, float g2, float b2,
                           float a2, int stipple) {
  Solid = a >= 1;
  const size_t s = static_cast<size_t>(std::max(stipple, 1));
  const float c1[4] = {r, g, b, a};
  const float c2[4] = {r2, g2, b2, a2};
  // The stipple counts floats, not vertices: 4 gives every other vertex the second colour, while 2
  // takes red and green from the first colour and blue and alpha from the second.
  for (size_t k = 0; k < colors_.size(); ++k) colors_[k] = (k % (2 * s) < s ? c1 : c2)[k % 4];
}

void Mesh::Translate3f(float x, float y, float z) {
  // DrawSubMesh lengthens vertices_ alone, so the shorter list sets how much is copied.
  const size_t n = std::min(vertices_.size(), verticesT_.size());
  // Starts again from the originals, so offsets do not add up: moving by 1 and then by 2 leaves
  // the copy at +2.
  std::copy_n(vertices_.begin(), n, verticesT_.begin());
  const float off[3] = {x, y, z};
  const size_t limit = std::min(n, static_cast<size_t>(std::max(vertexCount_, 0)) * 3);
  for (size_t k = 0; k < limit; ++k) verticesT_[k] += off[k % 3];
}

void Mesh::Translate3i(int32_t x, int32_t y, int32_t z) {
  const size_t n = std::min(ivertices_.size(), iverticesT_.size());
  std::copy_n(ivertices_.begin(), n, iverticesT_.begin());
  const int32_t off[3] = {x, y, z};
  const size_t limit = std::min(n, static_cast<size_t>(std::max(vertexCount_, 0)) * 3);
  for (size_t k = 0; k < limit; ++k) iverticesT_[k] += off[k % 3];
}

void Mesh::DrawSubMesh(const Mesh& sm, float x, float y, float z) {
  // A mesh without vertices takes either type and adopts that of sm.
  if (vertexCount_ > 0 && hasIntVerts_ != sm.hasIntVerts_) throw Abort(kMixMessage);
  hasIntVerts_ = sm.hasIntVerts_;
  if (sm.hasIntVerts_) {
    // The casts cut toward zero, so an offset of 1.9 moves integer vertices by 1, and -1.9 by -1.
    const int32_t off[3] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)};
    for (size_t k = 0; k < sm.ivertices_.size(); ++k)
      ivertices_.push_back(sm.ivertices_[k] + off[k % 3]);
    vertexCount_ += static_cast<int>(sm.ivertices_.size() / 3);
  } else {
    const float off[3] = {x, y, z};
    for (size_t k = 0; k < sm.vertices_.size(); ++k)
      vertices_.push_back(sm.vertices_[k] + off[k % 3]);
    vertexCount_ += static_cast<int>(sm.vertices_.size() / 3);
  }
  if (sm.hasNormals_) {
    normals_.insert(normals_.end(), sm.normals_.begin(), sm.normals_.end());
    hasNormals_ = true;
  }
  if (sm.hasTexCoords_) {
    texcoords_.insert(texcoords_.end(), sm.texcoords_.begin(), sm.texcoords_.end());
    hasTexCoords_ = true;
  }
  if (sm.hasColors_) {
    colors_.insert(colors_.end(), sm.colors_.begin(), sm.colors_.end());
    hasColors_ = true;
  }
}

void Mesh::Draw(float, float, float) const {
  auto& gl = GL();
  auto& buf = SharedMeshBuffer();
  if (Texture) gl.BindTexture(gl::TEXTURE_2D, Texture->Handle());
  gl.EnableClientState(gl::VERTEX_ARRAY);
  if (hasNormals_) gl.EnableClientState(gl::NORMAL_ARRAY);
  if (hasTexCoords_) gl.EnableClientState(gl::TEXTURE_COORD_ARRAY);
  if (hasColors_) gl.EnableClientState(gl::COLOR_ARRAY);
  // The shared arrays hold at most MAX_MESH_VERTICES; a larger mesh is drawn in part.
  const size_t max = MAX_MESH_VERTICES;
  if (LastMeshCopy() != this) {
    if (hasIntVerts_) {
      std::copy_n(ivertices_.begin(), std::min(ivertices_.size(), max * 3), buf.iv());
    } else {
      std::copy_n(vertices_.begin(), std::min(vertices_.size(), max * 3), buf.v());
    }
    if (hasNormals_) std::copy_n(normals_.begin(), std::min(normals_.size(), max * 3), buf.n());
    if (hasTexCoords_)
      std::copy_n(texcoords_.begin(), std::min(texcoords_.size(), max * 2), buf.t());
    if (hasColors_) std::copy_n(colors_.begin(), std::min(colors_.size(), max * 4), buf.c());
    LastMeshCopy() = this;
  }
  if (hasIntVerts_) {
    gl.VertexPointer(3, gl::INT, 0, buf.iv());
  } else {
    gl.VertexPointer(3, gl::FLOAT, 0, buf.v());
  }
  if (hasTexCoords_) gl.TexCoordPointer(2, gl::FLOAT, 0, buf.t());
  if (hasNormals_) gl.NormalPointer(gl::FLOAT, 0, buf.n());
  if (hasColors_) gl.ColorPointer(4, gl::FLOAT, 0, buf.c());
  const size_t listed = (hasIntVerts_ ? ivertices_.size() : vertices_.size()) / 3;
  // Bounded by the list in use as well, since vertexCount_ also counts vertices appended in the
  // other type.
  const int count =
      static_cast<int>(std::min({static_cast<size_t>(std::max(vertexCount_, 0)), listed, max}));
  gl.DrawArrays(thing_, 0, count);
  // Client state belongs to the context, so an array left enabled would also be read by the next
  // draw.
  gl.DisableClientState(gl::VERTEX_ARRAY);
  if (hasNormals_) gl.DisableClientState(gl::NORMAL_ARRAY);
  if (hasTexCoords_) gl.DisableClientState(gl::TEXTURE_COORD_ARRAY);
  if (hasColors_) gl.DisableClientState(gl::COLOR_ARRAY);
  if (Texture) gl.BindTexture(gl::TEXTURE_2D, 0);
}

void Mesh::DrawWithMeshBuffer(float x, float y, float z) const {
  // Only a returned failure is logged; the Abort for mixed vertex types passes through to the
  // caller.
  if (auto s = MeshBuffer_Append(*this, x, y, z); !s) log::Println(s.error().Message);
}

}  // namespace gq::vantor
