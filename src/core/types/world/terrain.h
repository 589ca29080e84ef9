#pragma once
// The terrain records the turtle world sends to the window side: a space's whole terrain and the
// heights changed since.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gq::types {

struct TerrainQuadrant {
  std::array<std::array<int64_t, 10>, 10> Values{};
};

struct TerrainSegment {
  std::vector<std::vector<TerrainQuadrant>> Values;  // rows along world y
  int64_t Floor = 0;
  std::string Type;  // "voxel", "triangle", "combo" or "line"
  int64_t X1 = 0, Y1 = 0;
  double PenWidth = 0;
  int64_t PenSides = 0;
};

struct TerrainRGBA {
  int64_t Height = 0;
  std::array<double, 4> Color{};
};

// Payload of UpdateTerrain. The segments are the turtle world's own records.
struct PalettizedTerrain {
  std::string S;
  std::map<std::string, std::shared_ptr<TerrainSegment>> T;
  std::map<std::string, std::vector<TerrainRGBA>> P;
  std::map<std::string, std::array<double, 4>> I;
  int64_t R = 0;
  bool H = false;
  int64_t PL = 0, UPL = 0;
  bool WL = false, UWL = false;
};

struct TerrainSegmentUpdate {
  int64_t QR = 0, QC = 0;
  std::vector<std::array<int64_t, 3>> Updates;
};

// Payload of UpdateTerrainDelta.
struct TerrainPartialUpdate {
  std::string Space;
  std::map<std::string, std::vector<TerrainSegmentUpdate>> Segments;
};

}  // namespace gq::types
