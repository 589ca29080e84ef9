#pragma once
// The batched vertex buffer: five client-side arrays of MAX_MESH_VERTICES vertices that meshes
// are copied into, moved by an offset, and drawn with one glDrawArrays per batch. The shared
// mesh buffer is the process's one batch; each mesh buffer object holds a batch of its own.
//
// Every attribute a batch carries stays in step with its vertices: when a mesh with colours
// follows one without (or the other way round), the vertices that lack the attribute get its
// default (white, normal (0, 0, 1), coordinate (0, 0)), so no colour lands on another mesh's
// vertex. A mesh larger than a batch is split at primitive boundaries (points, lines and
// triangles); other kinds are refused with an error.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors/error.h"

namespace gq::vantor {

class Mesh;

inline constexpr int MAX_MESH_VERTICES = 262'144;

class VertexBatch {
 public:
  // Called when a mesh does not fit or has another kind: the owner draws what is gathered and
  // begins a batch of `thing`.
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual void Overflow(uint32_t thing, bool full) = 0;
  };

  VertexBatch();

  // Kind set, counts emptied; draws nothing.
  void Begin(uint32_t thing);
  // Appends m moved by (x, y, z). Aborts when integer and float vertices would mix.
  // `mix_message` is the abort text. `tc`, when given, replaces m's texture coordinates.
  Status Append(const Mesh& m, float x, float y, float z, Owner& owner, const char* mix_message,
                const float* tc = nullptr, size_t tc_size = 0);
  // The draw sequence for the gathered vertices; nothing when empty. Counts are kept.
  void DrawArrays() const;
  void ClearCounts();

  int32_t VertexCount = 0;
  uint32_t NormalCount = 0;
  uint32_t ColorCount = 0;
  uint32_t TexCoordCount = 0;
  uint32_t ObjectType = 0;
  bool IntegerVertices = false;

  const int32_t* iv() const { return iv_arr_.get(); }
  const float* v() const { return v_arr_.get(); }
  const float* n() const { return n_arr_.get(); }
  const float* c() const { return c_arr_.get(); }
  const float* t() const { return t_arr_.get(); }
  int32_t* iv() { return iv_arr_.get(); }
  float* v() { return v_arr_.get(); }
  float* n() { return n_arr_.get(); }
  float* c() { return c_arr_.get(); }
  float* t() { return t_arr_.get(); }

 private:
  void CopyRange(const Mesh& m, int first, int count, float x, float y, float z, const float* tc,
                 size_t tc_size);

  std::unique_ptr<int32_t[]> iv_arr_;
  std::unique_ptr<float[]> v_arr_;
  std::unique_ptr<float[]> n_arr_;
  std::unique_ptr<float[]> c_arr_;
  std::unique_ptr<float[]> t_arr_;
};

// A batch kept between frames: meshes are appended once and the batch is drawn from its own
// arrays any number of times, without copying a vertex again. It grows without bound and keeps
// the attribute rules of VertexBatch (a missing attribute gets its default once another mesh of
// the batch has it). Where the driver has buffer objects, each attribute lives in one: a draw
// sends only what was appended since the last one (all of it when the buffer had to grow), and a
// batch drawn again unchanged sends nothing. Main thread only; the GL context that drew it must
// be current when it is dropped.
class KeptBatch {
 public:
  explicit KeptBatch(uint32_t thing) : thing_(thing) {}
  ~KeptBatch();
  KeptBatch(KeptBatch&& o) noexcept;
  KeptBatch& operator=(KeptBatch&& o) noexcept;
  KeptBatch(const KeptBatch&) = delete;
  KeptBatch& operator=(const KeptBatch&) = delete;

  // Appends m moved by (x, y, z). False, with nothing appended, when m's vertices are of the
  // other number kind than the batch's.
  bool Append(const Mesh& m, float x, float y, float z);
  void Draw() const;

  uint32_t Kind() const { return thing_; }
  int32_t VertexCount() const { return count_; }
  bool IntegerVertices() const { return integer_; }
  const std::vector<float>& Colors() const { return c_; }
  // The float vertices (empty for an integer batch), normals and texture coordinates, as drawn.
  const std::vector<float>& Vertices() const { return v_; }
  const std::vector<float>& Normals() const { return n_; }
  const std::vector<float>& TexCoords() const { return t_; }

 private:
  // One attribute's buffer object: its name, the vertices it has room for and those sent.
  struct Stored {
    uint32_t Name = 0;
    size_t Room = 0, Sent = 0;
  };
  // Sends the vertices of the attribute (width four-byte values each) its buffer lacks; false
  // when the driver has no buffer objects.
  bool Send(Stored& s, const void* data, size_t vertices, size_t width) const;
  void Release() const noexcept;

  uint32_t thing_;
  int32_t count_ = 0;
  bool integer_ = false;
  std::vector<int32_t> iv_;
  std::vector<float> v_, n_, c_, t_;
  // Vertices, normals, texture coordinates, colours.
  mutable std::array<Stored, 4> stored_{};
  mutable bool clientOnly_ = false;  // the driver gave no buffer: drawn from the arrays
};

// The shared mesh buffer.
VertexBatch& SharedMeshBuffer();
// The mesh whose data Mesh::Draw copied into the shared arrays last (identity only).
const Mesh*& LastMeshCopy();

void MeshBuffer_Begin(uint32_t thing);
void MeshBuffer_Flush();
// As Mesh::DrawWithMeshBuffer, with the refusal as a value.
Status MeshBuffer_Append(const Mesh& m, float x, float y, float z);

}  // namespace gq::vantor
