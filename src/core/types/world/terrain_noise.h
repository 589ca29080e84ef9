#pragma once
// The fractal noise that fills terrain segments: a two-dimensional gradient noise whose
// permutation and gradients are drawn from std::mt19937_64 by integer arithmetic only, summed over
// octaves. The same seed, size and settings give the same heights on every machine.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gq::types {

struct FBMConfig {
  int Octaves = 1;
  double Persistence = 0.5;
  double Lacunarity = 2.0;
  double Frequency = 1.0;
};

inline constexpr FBMConfig DefaultFBMParams{};

// Gradient noise over the plane, nominally in -1 to 1; 0 at every lattice point.
class GradientNoise {
 public:
  explicit GradientNoise(int64_t seed);
  double At(double x, double y) const;

 private:
  std::array<uint8_t, 512> perm_{};
};

// The fractal sum of a noise source: octaves of rising frequency and falling amplitude,
// normalised by the sum of the amplitudes.
class FractalNoise {
 public:
  FractalNoise(int64_t seed, const FBMConfig& config) : source_(seed), config_(config) {}
  double At(double x, double y) const;

 private:
  GradientNoise source_;
  FBMConfig config_;
};

// A width x depth map of noise values, nominally 0 to 1; sample (x, y) at index x + y * width,
// taken 0.1 apart in noise space from the map's own corner.
class TerrainMapFBM {
 public:
  std::vector<double> Heights;

  void SetSize(int64_t x, int64_t y);
  std::array<int64_t, 2> GetSize() const { return {width_, depth_}; }
  void SetSeed(int64_t seed);
  int64_t GetSeed() const { return seed_; }
  // The value at (x mod width, y mod depth); 0 for a negative position or an empty map.
  double GetHeight(int64_t x, int64_t y) const;
  double GetHeightScaled(int64_t x, int64_t y, double min, double max) const;

 private:
  friend TerrainMapFBM NewTerrainMapFBM(int64_t, int64_t, int64_t, std::optional<FBMConfig>);
  void generate();

  int64_t seed_ = 0, width_ = 0, depth_ = 0;
  FBMConfig config_{};
};

TerrainMapFBM NewTerrainMapFBM(int64_t width, int64_t depth, int64_t seed,
                               std::optional<FBMConfig> config = std::nullopt);

}  // namespace gq::types
