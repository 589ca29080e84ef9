#pragma once
// The terrain store: one GlobalTerrain per space, made of rectangular segments of heights laid
// out on quadrants of 10 x 10 cells, filled from fractal noise or at one level. It answers the
// turtle's elevation queries, takes height edits, and publishes the whole terrain (UpdateTerrain)
// and the cells an edit changed (UpdateTerrainDelta) to slot 0 of the service bus. Messages carry
// copies: the window side never reads the store's own heights.
//
// Lock order: the registry's lock, then a terrain's own lock. A terrain's lock is never held
// while it publishes.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/terrain.h"

namespace gq::types {

class Turtle;

inline constexpr int64_t QuadrantSize = 10;

// The parameters of one segment: quadrant bounds, cell bounds (ten times those), the noise range
// and the limits of generated cells, and what the window's mesh builder needs.
struct SetTerrainParams {
  int64_t QX1 = 0, QY1 = 0, QX2 = 0, QY2 = 0;
  int64_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int64_t MinLev = 0, MaxLev = 0, Floor = 0, Ceiling = 0;
  int64_t Seed = 0;
  std::string Method;
  double Mag = 1;
  std::string Style;
  double PenWidth = 0;
  int64_t PenSides = 0;
};

struct TerrainColor {
  int64_t MaxElevation = 0, FillColor = 0, FillShade = 0;
  bool operator==(const TerrainColor&) const = default;
};

// Colour bands in ascending MaxElevation, equal ones in the order they were added.
struct TerrainColorSet {
  std::vector<TerrainColor> Colors;
  void Add(const TerrainColor& band);
  // The first band at or above the height, else the last; (0, 0) without bands.
  std::array<int64_t, 2> HeightColor(int64_t height) const;
};

struct TerrainCell {
  int64_t X = 0, Y = 0;
};

// One segment as the store keeps it: the published record and what only the store reads.
// A point-height map: values at absolute cell coordinates.
struct TerrainPosition {
  int64_t X = 0, Y = 0;
  auto operator<=>(const TerrainPosition&) const = default;
};
enum TerrainType : int64_t { TTVoxel = 0, TTTriangle = 1 };
struct TerrainValue {
  int64_t Value = 0, Floor = 0, Type = 0;
  bool operator==(const TerrainValue&) const = default;
};
using TerrainPointMap = std::map<TerrainPosition, TerrainValue>;

struct StoredTerrainSegment {
  SetTerrainParams p;
  TerrainSegment Data;
  int64_t Width = 0, Height = 0;  // quadrant columns and rows
  std::shared_ptr<const TerrainColorSet> Colors;
  uint32_t InternalFillColor = 0;

  // The height at absolute cell coordinates, when the segment holds them.
  std::optional<int64_t> GetHeight(int64_t x, int64_t y) const;
  // Segment-relative cell to (quadrant row, quadrant column, row, column), each clamped.
  std::array<int64_t, 4> indices(int64_t x, int64_t y) const;
  void Generate();
  void GenerateFBM();
  void GenerateFlat();
};

// Builds a segment with all heights 0.
StoredTerrainSegment NewTerrainSegmentWithParams(const SetTerrainParams& p);

class GlobalTerrain : public TurtleTerrain {
 public:
  GlobalTerrain(std::string space, uint32_t internalFillColor);

  bool HasSegments() const override;
  bool Hidden() const override { return IsHidden(); }
  // The whole terrain for the capture renderer; none while it has no segment.
  std::shared_ptr<const PalettizedTerrain> PalettizedCopy() const override;
  Elevation ElevationAt(double x, double y) const override;
  Elevation ElevationAtVec3(double x, double y, bool snapToGrid,
                            const ElevationAtVec3Params& footprint) const override;

  // Adds a segment and publishes the terrain. Corners in quadrants; a negative floor means 0,
  // a ceiling of -1 the top level.
  Status SetTerrain(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t maxLev, int64_t floor,
                    int64_t ceiling, int64_t seed, const std::string& method, double mag,
                    const std::string& style, bool system, double penWidth, int64_t penSides);
  // Writes the height under each point in the first segment holding it and publishes the
  // changed cells as one delta, also when none changed.
  void SetElevationAt(const std::vector<std::array<double, 3>>& points, bool overrideFloor);

  void Clear(bool sys);
  // Adds a point-height map of fractal noise over the cells of p.
  void GenerateFBM(TerrainType t, const SetTerrainParams& p);
  std::vector<TerrainPointMap> PointMaps() const;
  void SetHidden(bool hidden, bool sys);
  void SetResolution(int64_t r);
  int64_t GetResolution() const;
  std::shared_ptr<const TerrainColorSet> GetColors() const;
  void SetColors(std::shared_ptr<const TerrainColorSet> colors);
  uint32_t GetInternalFillColor() const;
  void SetInternalFillColor(uint32_t colour);
  std::vector<SetTerrainParams> GetParams() const;
  bool IsHidden() const;
  bool IsSystem() const;
  bool SentFull() const;
  int64_t CellCount() const;
  const std::string& Space() const { return space_; }

  // The whole terrain, with copies of its segments.
  PalettizedTerrain GetPalettized() const;
  // Publishes the whole terrain unless it was sent since its last change or a scene capture
  // is in progress.
  void BuildTerrain() override;

 private:
  std::vector<TerrainRGBA> terrainPalette(const StoredTerrainSegment& s) const;
  std::array<double, 4> paletteRGBA(int64_t index, int64_t shade) const;
  int64_t cellCountLocked() const;

  mutable std::shared_mutex mu_;
  const std::string space_;
  const VideoPalette palette_;
  std::vector<StoredTerrainSegment> segments_;
  std::vector<TerrainPointMap> points_;
  std::shared_ptr<const TerrainColorSet> colors_;
  bool needRender_ = false;
  bool hidden_ = false;
  int64_t resolution_ = 10;
  uint32_t internalFillColor_ = 0;
  bool sentFull_ = false;
  bool system_ = false;
};

// The terrain of the lower-cased space, made for ctx (its fill colour is the interior colour)
// on first use.
std::shared_ptr<GlobalTerrain> GetGlobalTerrain(const std::string& space, const Turtle* ctx);
// The store's terrain of the lower-cased space, or none: nothing is made or registered.
std::shared_ptr<GlobalTerrain> GetGlobalTerrainNoCreate(const std::string& space);
// Clears every terrain with sys, then forgets them all.
void ClearAllTerrains(bool sys);

}  // namespace gq::types
