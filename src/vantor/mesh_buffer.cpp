/*
 * Collects many meshes into few GL draws, in two kinds of batch. VertexBatch has arrays of fixed
 * size; when a mesh does not fit or changes the kind, Append has its owner empty the batch and
 * goes on. KeptBatch grows as needed and keeps its data in GL buffers where it can, uploading what
 * was added since the last draw. Both give vertices default attributes where their mesh has none,
 * once some mesh in the batch has them. The MeshBuffer functions work on one VertexBatch shared by
 * the whole process.
 */
#include "vantor/mesh_buffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::vantor {
namespace {

constexpr size_t kMax = MAX_MESH_VERTICES;

// Vertices of one primitive for the kinds that can be split; 0 for strips, loops and fans.
int PrimitiveSize(uint32_t thing) {
  switch (thing) {
    case gl::POINTS:
      return 1;
    case gl::LINES:
      return 2;
    case gl::TRIANGLES:
      return 3;
    default:
      return 0;
  }
}

// Fills entries [from, to) of an attribute array with the attribute's default.
void Pad(float* arr, uint32_t& count, uint32_t to, int width, const float* def) {
  for (; count < to; ++count) std::copy_n(def, width, arr + static_cast<size_t>(count) * width);
}

// Copies entries of a per-vertex attribute list for vertices [first, first + n) of the mesh to
// the batch at vertex `start`, keeping the batch's count in step with its vertices.
void CopyAttribute(float* arr, uint32_t& count, bool has, const float* list, size_t size, int width,
                   int first, int n, uint32_t start, const float* def) {
  // An attribute no mesh has used yet keeps count 0, which makes DrawArrays leave its array off.
  if (!has && count == 0) return;
  // Backfills the vertices of earlier meshes. Say 4 vertices have no normals and a mesh of 3 comes
  // with 2: entries 0 to 3 get the default, 4 and 5 the mesh's own, and the last Pad fills 6.
  Pad(arr, count, start, width, def);
  if (has) {
    const size_t listed = size / static_cast<size_t>(width);
    // A list shorter than its vertices gives what it has from first on; the comparison comes
    // before the unsigned subtraction, which would otherwise wrap.
    const size_t avail =
        listed > static_cast<size_t>(first) ? std::min(listed - first, static_cast<size_t>(n)) : 0;
    std::copy_n(list + static_cast<size_t>(first) * width, avail * width,
                arr + static_cast<size_t>(start) * width);
    count = start + static_cast<uint32_t>(avail);
  }
  Pad(arr, count, start + static_cast<uint32_t>(n), width, def);
}

constexpr float kDefaultNormal[3] = {0, 0, 1};
constexpr float kDefaultTexCoord[2] = {0, 0};
constexpr float kDefaultColor[4] = {1, 1, 1, 1};

class SharedOwner final : public VertexBatch::Owner {
 public:
  void Overflow(uint32_t thing, bool) override { MeshBuffer_Begin(thing); }
};

}  // namespace

VertexBatch::VertexBatch()
    : iv_arr_(new int32_t[kMax * 3]()),
      v_arr_(new float[kMax * 3]()),
      n_arr_(new float[kMax * 3]()),
      c_arr_(new float[kMax * 4]()),
      t_arr_(new float[kMax * 2]()) {}

void VertexBatch::Begin(uint32_t thing) {
  ObjectType = thing;
  ClearCounts();
}

void VertexBatch::ClearCounts() {
  VertexCount = 0;
  NormalCount = 0;
  ColorCount = 0;
  TexCoordCount = 0;
}

Status VertexBatch::Append(const Mesh& m, float x, float y, float z, Owner& owner,
                           const char* mix_message, const float* tc, size_t tc_size) {
  // Checked first, so an abort leaves the batch as it was. An empty batch takes either type.
  if (VertexCount > 0 && IntegerVertices != m.HasIntVerts()) throw Abort(mix_message);
  const size_t listed = (m.HasIntVerts() ? m.IVertices().size() : m.Vertices().size()) / 3;
  const int nv =
      static_cast<int>(std::min(listed, static_cast<size_t>(std::max(m.VertexCount(), 0))));
  const int prim = PrimitiveSize(m.Type());
  // Refused before anything changes. This also keeps prim above zero in the division below, as
  // only a mesh over kMax reaches that loop.
  if (static_cast<size_t>(nv) > kMax && prim == 0) {
    return Fail(
        fmt::format("mesh of {} vertices of kind {} does not fit the mesh buffer", nv, m.Type()));
  }
  // Overflow may still draw the old vertices with this flag, which fits them: a batch that is not
  // empty has passed the type check above.
  IntegerVertices = m.HasIntVerts();
  // An exact fit counts as overflow too, so a batch with room for 1 is emptied before a mesh of 1
  // vertex.
  if (nv >= MAX_MESH_VERTICES - VertexCount) {
    owner.Overflow(m.Type(), true);
  } else if (m.Type() != ObjectType) {
    owner.Overflow(m.Type(), false);
  }
  int first = 0;
  // Every Overflow must leave the batch empty, or chunk could fall to 0 and the loop would not
  // end.
  while (nv - first > MAX_MESH_VERTICES - VertexCount) {
    // Rounds down to whole primitives so that none is cut in two: room for 100 vertices takes 99
    // of a triangle mesh.
    const int chunk = (MAX_MESH_VERTICES - VertexCount) / prim * prim;
    CopyRange(m, first, chunk, x, y, z, tc, tc_size);
    first += chunk;
    owner.Overflow(m.Type(), true);
  }
  CopyRange(m, first, nv - first, x, y, z, tc, tc_size);
  return {};
}

void VertexBatch::CopyRange(const Mesh& m, int first, int count, float x, float y, float z,
                            const float* tc, size_t tc_size) {
  if (count <= 0) return;
  // The attribute copies below need the old count too, so VertexCount is raised only at the end.
  const uint32_t start = static_cast<uint32_t>(VertexCount);
  const size_t from = static_cast<size_t>(first) * 3;
  const size_t to = static_cast<size_t>(start) * 3;
  if (m.HasIntVerts()) {
    const int32_t off[3] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)};
    const int32_t* src = m.IVertices().data() + from;
    for (size_t k = 0; k < static_cast<size_t>(count) * 3; ++k)
      iv_arr_[to + k] = src[k] + off[k % 3];
  } else {
    const float off[3] = {x, y, z};
    const float* src = m.Vertices().data() + from;
    for (size_t k = 0; k < static_cast<size_t>(count) * 3; ++k)
      v_arr_[to + k] = src[k] + off[k % 3];
  }
  CopyAttribute(n_arr_.get(), NormalCount, m.HasNormals(), m.Normals().data(), m.Normals().size(),
                3, first, count, start, kDefaultNormal);
  // The replacement list is cut to the length of the mesh's own, and vertices past its end get the
  // default. A null tc means the mesh's own coordinates.
  if (tc && m.HasTexCoords()) {
    CopyAttribute(t_arr_.get(), TexCoordCount, true, tc, std::min(tc_size, m.TexCoords().size()), 2,
                  first, count, start, kDefaultTexCoord);
  } else {
    CopyAttribute(t_arr_.get(), TexCoordCount, m.HasTexCoords(), m.TexCoords().data(),
                  m.TexCoords().size(), 2, first, count, start, kDefaultTexCoord);
  }
  CopyAttribute(c_arr_.get(), ColorCount, m.HasColors(), m.Colors().data(), m.Colors().size(), 4,
                first, count, start, kDefaultColor);
  VertexCount += count;
}

void VertexBatch::DrawArrays() const {
  if (VertexCount <= 0) return;
  auto& gl = GL();
  gl.EnableClientState(gl::VERTEX_ARRAY);
  if (NormalCount) gl.EnableClientState(gl::NORMAL_ARRAY);
  if (TexCoordCount) gl.EnableClientState(gl::TEXTURE_COORD_ARRAY);
  if (ColorCount) gl.EnableClientState(gl::COLOR_ARRAY);
  if (IntegerVertices) {
    gl.VertexPointer(3, gl::INT, 0, iv_arr_.get());
  } else {
    gl.VertexPointer(3, gl::FLOAT, 0, v_arr_.get());
  }
  if (TexCoordCount) gl.TexCoordPointer(2, gl::FLOAT, 0, t_arr_.get());
  if (NormalCount) gl.NormalPointer(gl::FLOAT, 0, n_arr_.get());
  if (ColorCount) gl.ColorPointer(4, gl::FLOAT, 0, c_arr_.get());
  gl.Enable(gl::COLOR_MATERIAL);
  gl.DrawArrays(ObjectType, 0, VertexCount);
  gl.DisableClientState(gl::VERTEX_ARRAY);
  if (NormalCount) gl.DisableClientState(gl::NORMAL_ARRAY);
  if (TexCoordCount) gl.DisableClientState(gl::TEXTURE_COORD_ARRAY);
  if (ColorCount) gl.DisableClientState(gl::COLOR_ARRAY);
}

namespace {

// The growable form of CopyAttribute: entries of vertices [first, first + n) of the mesh at the
// end of arr, which holds `start` vertices' worth unless the attribute was absent so far.
void KeepAttribute(std::vector<float>& arr, bool has, const std::vector<float>& list, int width,
                   int first, int n, size_t start, const float* def) {
  // The list's length stands in for the count of the fixed arrays, and an empty list means an
  // absent attribute.
  if (!has && arr.empty()) return;
  const size_t w = static_cast<size_t>(width);
  while (arr.size() < start * w) arr.insert(arr.end(), def, def + width);
  if (has) {
    const size_t listed = list.size() / w;
    const size_t avail =
        listed > static_cast<size_t>(first) ? std::min(listed - first, static_cast<size_t>(n)) : 0;
    arr.insert(arr.end(), list.begin() + static_cast<std::ptrdiff_t>(first * w),
               list.begin() + static_cast<std::ptrdiff_t>((first + avail) * w));
  }
  while (arr.size() < (start + static_cast<size_t>(n)) * w) arr.insert(arr.end(), def, def + width);
}

}  // namespace

bool KeptBatch::Append(const Mesh& m, float x, float y, float z) {
  // Reports the mix to the caller, where VertexBatch aborts, and changes nothing.
  if (count_ > 0 && integer_ != m.HasIntVerts()) return false;
  integer_ = m.HasIntVerts();
  const size_t listed = (integer_ ? m.IVertices().size() : m.Vertices().size()) / 3;
  const int n =
      static_cast<int>(std::min(listed, static_cast<size_t>(std::max(m.VertexCount(), 0))));
  if (n <= 0) return true;
  const size_t start = static_cast<size_t>(count_);
  if (integer_) {
    const int32_t off[3] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)};
    const int32_t* src = m.IVertices().data();
    for (size_t k = 0; k < static_cast<size_t>(n) * 3; ++k) iv_.push_back(src[k] + off[k % 3]);
  } else {
    const float off[3] = {x, y, z};
    const float* src = m.Vertices().data();
    for (size_t k = 0; k < static_cast<size_t>(n) * 3; ++k) v_.push_back(src[k] + off[k % 3]);
  }
  KeepAttribute(n_, m.HasNormals(), m.Normals(), 3, 0, n, start, kDefaultNormal);
  KeepAttribute(t_, m.HasTexCoords(), m.TexCoords(), 2, 0, n, start, kDefaultTexCoord);
  KeepAttribute(c_, m.HasColors(), m.Colors(), 4, 0, n, start, kDefaultColor);
  count_ += n;
  return true;
}

// May delete GL buffers, so the context must still be current.
KeptBatch::~KeptBatch() { Release(); }

// The buffer names move with the batch and the source's are cleared, so its destructor deletes
// nothing; its count of 0 makes Draw return at once.
KeptBatch::KeptBatch(KeptBatch&& o) noexcept
    : thing_(o.thing_),
      count_(std::exchange(o.count_, 0)),
      integer_(o.integer_),
      iv_(std::move(o.iv_)),
      v_(std::move(o.v_)),
      n_(std::move(o.n_)),
      c_(std::move(o.c_)),
      t_(std::move(o.t_)),
      stored_(std::exchange(o.stored_, {})),
      clientOnly_(o.clientOnly_) {}

KeptBatch& KeptBatch::operator=(KeptBatch&& o) noexcept {
  if (this == &o) return *this;
  // The names held here are overwritten below, so they have to be deleted first.
  Release();
  thing_ = o.thing_;
  count_ = std::exchange(o.count_, 0);
  integer_ = o.integer_;
  iv_ = std::move(o.iv_);
  v_ = std::move(o.v_);
  n_ = std::move(o.n_);
  c_ = std::move(o.c_);
  t_ = std::move(o.t_);
  stored_ = std::exchange(o.stored_, {});
  clientOnly_ = o.clientOnly_;
  return *this;
}

// Const because Draw falls back on it; the vertices in memory stay, and a later Send starts from
// nothing.
void KeptBatch::Release() const noexcept {
  for (Stored& s : stored_) {
    if (s.Name) GL().DeleteBuffer(s.Name);
    s = {};
  }
}

bool KeptBatch::Send(Stored& s, const void* data, size_t vertices, size_t width) const {
  auto& gl = GL();
  if (!s.Name) {
    s.Name = gl.GenBuffer();
    if (!s.Name) return false;
  }
  const size_t stride = width * 4;
  gl.BindBuffer(gl::ARRAY_BUFFER, s.Name);
  // A new buffer for 300 vertices gets room for 300. At 310 the room becomes 600 and all 310 are
  // sent again; at 400 only the last 90 go, from byte 310 × 12 = 3720 for three numbers a vertex.
  if (vertices > s.Room) {
    // Room doubles, so a batch that grows by appends is sent about twice in all.
    s.Room = std::max({vertices, s.Room * 2, size_t{256}});
    gl.BufferData(gl::ARRAY_BUFFER, static_cast<int64_t>(s.Room * stride), nullptr,
                  gl::STATIC_DRAW);
    // BufferData replaces the storage, so what was sent before is gone.
    s.Sent = 0;
  }
  // Entries below Sent are not uploaded again, so they must not change once sent; appends add only
  // at the end.
  if (s.Sent < vertices) {
    gl.BufferSubData(gl::ARRAY_BUFFER, static_cast<int64_t>(s.Sent * stride),
                     static_cast<int64_t>((vertices - s.Sent) * stride),
                     static_cast<const unsigned char*>(data) + s.Sent * stride);
    s.Sent = vertices;
  }
  return true;
}

void KeptBatch::Draw() const {
  if (count_ <= 0) return;
  auto& gl = GL();
  const bool normals = !n_.empty(), texcoords = !t_.empty(), colors = !c_.empty();
  const size_t n = static_cast<size_t>(count_);
  bool buffered = !clientOnly_;
  if (buffered) {
    const void* vertices = integer_ ? static_cast<const void*>(iv_.data()) : v_.data();
    buffered = Send(stored_[0], vertices, n, 3) &&
               (!normals || Send(stored_[1], n_.data(), n, 3)) &&
               (!texcoords || Send(stored_[2], t_.data(), n, 2)) &&
               (!colors || Send(stored_[3], c_.data(), n, 4));
    if (!buffered) {
      // With a buffer bound, GL would read the client pointers below as offsets into it.
      if (stored_[0].Name) gl.BindBuffer(gl::ARRAY_BUFFER, 0);
      Release();
      // Stays set, so later draws go straight to client memory instead of trying again.
      clientOnly_ = true;
    }
  }
  // With buffers each pointer is an offset into its attribute's buffer, bound as it is given.
  auto source = [&](size_t attribute, const void* client) -> const void* {
    // GL ties a pointer to the buffer bound at the moment of the pointer call, so the bind happens
    // while that call's argument is worked out; null then means offset 0. Entries 0 to 3 are
    // vertices, normals, texture coordinates and colours.
    if (!buffered) return client;
    gl.BindBuffer(gl::ARRAY_BUFFER, stored_[attribute].Name);
    return nullptr;
  };
  gl.EnableClientState(gl::VERTEX_ARRAY);
  if (normals) gl.EnableClientState(gl::NORMAL_ARRAY);
  if (texcoords) gl.EnableClientState(gl::TEXTURE_COORD_ARRAY);
  if (colors) gl.EnableClientState(gl::COLOR_ARRAY);
  if (integer_) {
    gl.VertexPointer(3, gl::INT, 0, source(0, iv_.data()));
  } else {
    gl.VertexPointer(3, gl::FLOAT, 0, source(0, v_.data()));
  }
  if (texcoords) gl.TexCoordPointer(2, gl::FLOAT, 0, source(2, t_.data()));
  if (normals) gl.NormalPointer(gl::FLOAT, 0, source(1, n_.data()));
  if (colors) gl.ColorPointer(4, gl::FLOAT, 0, source(3, c_.data()));
  // Every other draw gives client pointers, which need no buffer bound.
  if (buffered) gl.BindBuffer(gl::ARRAY_BUFFER, 0);
  gl.Enable(gl::COLOR_MATERIAL);
  gl.DrawArrays(thing_, 0, count_);
  gl.DisableClientState(gl::VERTEX_ARRAY);
  if (normals) gl.DisableClientState(gl::NORMAL_ARRAY);
  if (texcoords) gl.DisableClientState(gl::TEXTURE_COORD_ARRAY);
  if (colors) gl.DisableClientState(gl::COLOR_ARRAY);
}

VertexBatch& SharedMeshBuffer() {
  // Never deleted, so code that runs at exit can still reach it.
  static VertexBatch* batch = new VertexBatch();  // lives as long as the process
  return *batch;
}

const Mesh*& LastMeshCopy() {
  // Serves only for comparing addresses: the mesh is not owned and may be gone, so the pointer
  // must not be followed.
  static const Mesh* last = nullptr;
  return last;
}

void MeshBuffer_Begin(uint32_t thing) {
  // Draws under the old kind before Begin replaces it and clears the counts.
  MeshBuffer_Flush();
  SharedMeshBuffer().Begin(thing);
}

void MeshBuffer_Flush() {
  auto& b = SharedMeshBuffer();
  b.DrawArrays();
  // Unlike a MeshBufferObject's batch, the shared one is emptied once drawn; its kind stays, so
  // meshes of that kind can follow without a Begin.
  b.ClearCounts();
}

Status MeshBuffer_Append(const Mesh& m, float x, float y, float z) {
  SharedOwner owner;
  return SharedMeshBuffer().Append(m, x, y, z, owner,
                                   "Meshbuffer cannot mix INT and FLOAT types for vertices");
}

}  // namespace gq::vantor
