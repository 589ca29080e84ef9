/*
 * Draws meshes through batches that can be sent again and again. Draw hands a mesh to the object's
 * batch, which calls back into Overflow when the mesh does not fit or is of another kind; Overflow
 * sends what is there and begins anew. Send leaves the batch filled, and Begin empties it. The
 * manager keeps its objects in a growing list and raises Count with each one it makes.
 */
#include "vantor/mbo.h"

#include <limits>

#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::vantor {
namespace {

// Each object takes 15 MiB; a larger request is cut to this many.
constexpr int64_t kMaxObjects = 64;
constexpr const char* kMix = "mbo. cannot mix INT and FLOAT types for vertices";

}  // namespace

Status MeshBufferObject::Draw(float x, float y, float z, const Mesh& m) {
  // Set before Append, since Append may call Overflow, which reads it.
  verbose_flush_ = true;
  return batch_.Append(m, x, y, z, *this, kMix);
}

Status MeshBufferObject::DrawWithTexCoords(float x, float y, float z, const Mesh& m,
                                           const std::vector<float>& tc) {
  verbose_flush_ = false;
  return batch_.Append(m, x, y, z, *this, kMix, tc.data(), tc.size());
}

void MeshBufferObject::Overflow(uint32_t thing, bool full) {
  if (full && verbose_flush_) log::VerbosePrintln("Flush");
  Send(false);
  Begin(thing);
}

void MeshBufferObject::Send(bool) {
  if (batch_.VertexCount <= 0) return;
  batch_.DrawArrays();
  GL().Flush();
  ++FlushCounter;
}

MeshBufferObject* MBOManager::MBO(int64_t index) {
  if (index < 0) return nullptr;
  // Growing the list moves only the owning pointers, so objects handed out earlier stay where they
  // are until Free.
  while (static_cast<int64_t>(blocks_.size()) <= index) {
    blocks_.push_back(std::make_unique<MeshBufferObject>());
    ++Count;
  }
  return blocks_[static_cast<size_t>(index)].get();
}

void MBOManager::EnsureCapacity(int64_t width, int64_t height, int64_t perItem) {
  if (width <= 0 || height <= 0 || perItem <= 0) return;
  // Products of caller numbers are checked; a request beyond the int64 range is refused.
  const int64_t max = std::numeric_limits<int64_t>::max();
  // The first test must pass before the second computes width * height, so neither product can
  // overflow. With 2^40 for both, max / height is 8388607 and the request is dropped.
  if (width > max / height || width * height > max / perItem) return;
  // The + 1 covers the remainder that the division drops; an exact multiple gets one object to
  // spare.
  int64_t needed = width * height * perItem / MAX_MESH_VERTICES + 1;
  if (needed > kMaxObjects) {
    log::Printf("mbo: %lld objects asked for, %lld made", static_cast<long long>(needed),
                static_cast<long long>(kMaxObjects));
    needed = kMaxObjects;
  }
  while (static_cast<int64_t>(blocks_.size()) < needed) {
    blocks_.push_back(std::make_unique<MeshBufferObject>());
    ++Count;
  }
}

void MBOManager::Free() {
  blocks_.clear();
  Count = 0;
}

std::shared_ptr<MBOManager> NewMBOManager() { return std::make_shared<MBOManager>(); }

const std::map<uint32_t, bool>& MBOForceNewOnBegin() {
  static const std::map<uint32_t, bool> table = {
      {gl::POINTS, false},     {gl::LINES, false},     {gl::LINE_LOOP, true},
      {gl::LINE_STRIP, true},  {gl::TRIANGLES, false}, {gl::TRIANGLE_STRIP, true},
      {gl::TRIANGLE_FAN, true}};
  return table;
}

}  // namespace gq::vantor
