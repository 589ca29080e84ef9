#pragma once
// Terrain of the capture renderer: a space's terrain cut into one capture mesh per quadrant of
// 10 x 10 heights, in the style each segment names ("voxel", "triangle", "combo", "line"), and
// filed in TerrainNodes() by space and node key. Every build replaces all of a space's meshes.
//
// Building holds no lock; the node table's lock is taken for writing only to replace a space's
// map or to file a finished mesh. No setting is read: back faces are made during an STL export
// as at any other time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/world/terrain.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/terrain.h"

namespace gq::fauxglrender {

// The colour of the first band whose height is h or above; white when none is.
Color4 colorForHeight(int64_t h, const std::vector<types::TerrainRGBA>& palette);

using shapes::TerrainNodeKey;

// Replaces the meshes of the space pt names by those of its segments. A segment without
// quadrant rows, or whose rows differ in length, is skipped and the reason logged.
void BuildTerrains(const types::PalettizedTerrain& pt);

// The space's meshes in ascending byte order of key, read under the node table's lock.
std::vector<std::pair<std::string, std::shared_ptr<Mesh>>> TerrainMeshesOf(
    const std::string& space);

using TerrainQuadrantArgs = shapes::TerrainQuadrantArgs<Color4>;

void BuildTerrainNode(const TerrainQuadrantArgs& a);
void BuildTerrainNodeTriangles(const TerrainQuadrantArgs& a, bool lines);
void BuildTerrainNodeWireframe(const TerrainQuadrantArgs& a);

// One line from a to b, c1 to c2: a capped cylinder when penWidth is above 1 (none for a line of
// no length), else a vertex pair without normals. Logs each line under -verbose.
void DrawLine(Mesh& m, Vec3f a, Vec3f b, Color4 c1, Color4 c2, double penWidth, int64_t penSides);

// The triangle a, b, c in ca, cb, cc with the normal of its winding, then with backSide the
// triangle c, b, a in bc whose normal is the negated one when twoSided and (0, 0, 0) when not.
void TriangleCB(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
                bool twoSided, Color4 bc);

}  // namespace gq::fauxglrender
