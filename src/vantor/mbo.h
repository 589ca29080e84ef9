#pragma once
// MeshBufferObject: a batch of its own, kept between frames and drawn by Send any number of
// times until the next Begin; MBOManager hands out numbered objects and grows on demand.
// Objects are large (15 MiB each) and made one at a time. Not locked; Send on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/errors/error.h"
#include "vantor/mesh_buffer.h"

namespace gq::vantor {

class Mesh;

class MeshBufferObject final : private VertexBatch::Owner {
 public:
  void Begin(uint32_t thing) { batch_.Begin(thing); }
  // Appends m moved by the offset; a mesh that does not fit beside the batch sends it first.
  // Mixing integer and float vertices aborts.
  Status Draw(float x, float y, float z, const Mesh& m);
  // As Draw with tc in place of m's texture coordinates (only as many as m has).
  Status DrawWithTexCoords(float x, float y, float z, const Mesh& m, const std::vector<float>& tc);
  void Send(bool final);
  void ResetCount() { FlushCounter = 0; }
  int64_t GetFlushCount() const { return FlushCounter; }
  const VertexBatch& Batch() const { return batch_; }

  int64_t FlushCounter = 0;

 private:
  void Overflow(uint32_t thing, bool full) override;

  VertexBatch batch_;
  bool verbose_flush_ = true;
};

class MBOManager {
 public:
  // Object number index, made (with every lower number) when missing; none for a negative index.
  MeshBufferObject* MBO(int64_t index);
  // Enough objects for width × height items of verticesPerItem vertices.
  void EnsureCapacity(int64_t width, int64_t height, int64_t verticesPerItem);
  void Free();

  int64_t Count = 0;

 private:
  std::vector<std::unique_ptr<MeshBufferObject>> blocks_;
};

std::shared_ptr<MBOManager> NewMBOManager();

// By primitive kind: whether a user starts a new batch for every mesh of that kind (line loops,
// strips and fans, whose vertices must not run on from one mesh into the next).
const std::map<uint32_t, bool>& MBOForceNewOnBegin();

}  // namespace gq::vantor
