#pragma once
// Terrain on the window side: a space's terrain cut into one mesh per quadrant of 10 x 10
// heights, kept in a process-wide node table by space and node name.
// A full copy rebuilds a space's nodes, a delta only the quadrants it names.
//
// The window keeps its own copy of each space's segments, taken with the full copy; deltas
// change that copy, never the turtle world's records. Main thread; the node table has its own
// reader/writer lock, taken for writing only to replace a space's table or store one quadrant.
// What is drawn is kept in vertex buffers between frames, so a frame that changes no node (an
// orbit, say) copies no vertex.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types/world/terrain.h"
#include "kelbrin/video/shapes/terrain.h"
#include "vantor/mesh.h"

namespace gq::video {

using TerrainNodeTable = std::map<std::string, std::shared_ptr<vantor::Mesh>>;

// The colour of the first palette entry whose height is h or above; white above them all.
vantor::Color4 colorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette);

// "__terr_<space>_<sid>_<qr>_<qc>"; the combo style's lines are "line_" + that.
std::string TerrainNodeName(const std::string& space, const std::string& sid, int64_t qr,
                            int64_t qc);

// Replaces every node of the space the copy names.
void BuildTerrains(const types::PalettizedTerrain* pt);
// Applies the delta to the window's copy of the space and rebuilds the quadrants it names;
// nothing for a space without nodes or without a full copy.
void UpdateTerrainDeltas(const types::PalettizedTerrain* pt,
                         const types::TerrainPartialUpdate* data);

// A copy of the space's node table, or none.
std::optional<TerrainNodeTable> TerrainNodesOf(const std::string& space);
// What one draw of a space's nodes drew, and what it copied into batches to draw it.
struct TerrainDraw {
  int64_t DrawnVertices = 0;
  int64_t GatheredVertices = 0;
};
// Draws the space's nodes from batches kept between draws, segment by segment in name order and
// every surface before every line: only the nodes stored since the last draw (and those of
// their block of quadrants) are copied. A block whose bounds lie wholly outside the
// view volume of `clip` (projection times modelview, column-major) is not drawn; without a clip
// every block is. Surfaces are drawn lit and lines unlit, whatever the lighting was before;
// it is put back after. The context that drew them must be current when the nodes are reset.
TerrainDraw DrawTerrainNodes(const std::string& space,
                             const std::optional<std::array<float, 16>>& clip);
// As above, in the view volume of the matrices GL holds now.
TerrainDraw DrawTerrainNodes(const std::string& space);
// Empties the node table and the segment copies.
void ResetTerrainNodes();

using TerrainQuadrantArgs = shapes::TerrainQuadrantArgs<vantor::Color4>;

void BuildTerrainNode(const TerrainQuadrantArgs& a);
void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines);
void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a);
// A line from a to b, c1 to c2: a capped cylinder when penWidth is above 1, else a line pair.
void DrawLine(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Color4 c1,
              vantor::Color4 c2, double penWidth, int64_t penSides);

}  // namespace gq::video
