#pragma once
// The recorded form of a scene (or of one turtle model): the meshes in the order they were made,
// each with the offset it is drawn at and the vector type it came from. Replay draws them every
// frame through the shared mesh buffer, merging runs of compatible meshes into one draw call and
// changing lighting, two-sidedness and texture only where they differ. The same list converts to
// per-colour triangle meshes for STL export and to JavaScript arrays of triangles.
//
// Entries come in groups (a side and a vector type, as the translation lists them). Replay keeps
// what it gathered for each group: a later frame draws the kept batches without copying a
// vertex, and entries added to a group's end are gathered onto its kept batches alone. The
// batches are the draw calls the merging rules give, and each group applies its state at its
// start. A segment that retraces one drawn already in the same style, with nothing of another
// style between them, is left out of the batches (it would change no pixel); it stays in Data.
//
// Entries share their meshes with whoever made them; one mesh may be recorded several times.
// Main thread only (it draws); no locks.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gq::vantor {
class KeptBatch;
class Mesh;
struct RasterMesh;
}  // namespace gq::vantor

namespace gq::video {

struct OrderCacheEntry {
  std::shared_ptr<vantor::Mesh> M;  // none: skipped everywhere
  float X = 0, Y = 0, Z = 0;
  int64_t Prim = 0;  // the vector type of the vector the mesh was built from
};

class OrderCache {
 public:
  OrderCache();
  ~OrderCache();
  OrderCache(const OrderCache&) = delete;
  OrderCache& operator=(const OrderCache&) = delete;

  // In group order. Change it only through Empty, BeginGroup, Add and Merge.
  std::vector<OrderCacheEntry> Data;
  uint32_t lastTextureId = 0;
  bool lastLightMode = false;
  bool lastTwoSided = false;

  // Forgets every entry; the last applied state is kept.
  void Empty();
  // Entries added from now on belong to the group of the side and the type until the next
  // call; without a call they form one group. Groups come in the order they were begun.
  void BeginGroup(bool twosided, int64_t type);
  // Records v at (x, y, z) at the end of the last group; the mesh takes the two-sided and
  // lighting flags (the last Add of a mesh recorded twice wins, until the mesh is replayed).
  void Add(int64_t prim, std::shared_ptr<vantor::Mesh> v, float x, float y, float z, bool twosided,
           bool lighting);
  // Moves more's entries to the ends of this cache's groups of the same side and type; a
  // group this cache lacks is placed where a full translation would put it (one-sided before
  // two-sided, ascending type). What is kept for the other groups stays.
  void Merge(OrderCache&& more);
  // Draws every entry: what was kept from the last replay as it stands, the rest gathered
  // first.
  void Replay();
  // Draws the cache once under each pose (a column-major model matrix), in the poses' order.
  // When every draw call holds separate primitives (points, lines, triangles, quads) of opaque
  // colours, untextured, each call is made once for a run of poses, its vertices moved on the
  // CPU: the poses' primitives keep their order within it, and the picture is the one a replay
  // per pose gives wherever two poses do not meet at one depth. A pose equal to an earlier one,
  // bit for bit, is then left out: its opaque fragments would repeat the earlier pose's. Otherwise,
  // and for a pose whose matrix cannot be inverted, each pose replays the cache under its own
  // matrix.
  void ReplayPosed(std::span<const std::array<float, 16>> poses);
  // Draw calls the last ReplayPosed made for runs of poses, the poses it replayed one by one, and
  // those it left out as repeats.
  int64_t LastPosedCalls() const { return posedCalls_; }
  int64_t LastSinglePoses() const { return singlePoses_; }
  int64_t LastRepeatedPoses() const { return repeatedPoses_; }
  // Vertices drawn by the last Replay, and those it gathered (copied) to draw them.
  int64_t LastDrawnVertices() const { return drawnVertices_; }
  int64_t LastGatheredVertices() const { return gatheredVertices_; }
  // Segments the last Replay found drawn already (see Gather) and left out of the batches.
  int64_t LastSkippedSegments() const { return skippedSegments_; }
  // Sets GL lighting, two-sided lighting and the bound texture from m.
  void applyMeshState(const vantor::Mesh& m);

  // Triangle meshes by colour key (the first vertex colour as six hex digits), or all under
  // "mono".
  std::map<std::string, std::shared_ptr<vantor::RasterMesh>> BuildFauxGLMesh(bool mono) const;
  // The scene as three JavaScript arrays: positions, colours and normals.
  std::string BuildJSON() const;

 private:
  struct Step;
  struct Group;
  void Gather(Group& g);
  // True when the gathered steps may be drawn for many poses in one call each.
  bool Posable() const;
  void DrawPosed(std::span<const std::array<float, 16>> poses,
                 std::span<const std::array<float, 9>> normals);
  // The poses without those equal to an earlier one, in order (held in distinctPoses_).
  std::span<const std::array<float, 16>> DistinctPoses(
      std::span<const std::array<float, 16>> poses);

  std::vector<Group> groups_;
  int64_t drawnVertices_ = 0;
  int64_t gatheredVertices_ = 0;
  int64_t skippedSegments_ = 0;
  int64_t posedCalls_ = 0;
  int64_t singlePoses_ = 0;
  int64_t repeatedPoses_ = 0;
  // Scratch of DistinctPoses: the table of poses seen and the poses kept.
  std::vector<size_t> poseSlots_;
  std::vector<std::array<float, 16>> distinctPoses_;
  // Scratch for the moved vertices of posed draws.
  std::vector<float> posedV_, posedN_, posedC_, posedT_;
};

std::shared_ptr<OrderCache> NewOrderCache();

}  // namespace gq::video
