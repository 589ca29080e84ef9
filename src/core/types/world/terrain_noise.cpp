/*
 * Produces repeatable height maps from gradient noise. GradientNoise shuffles a table from a seed
 * and blends the gradients at the four corners around a point, FractalNoise adds up several
 * octaves of it, and TerrainMapFBM samples that sum into a grid of heights. The grid is filled by
 * generate, which has to run again whenever the size or seed changes, because GetHeight reads only
 * the stored values.
 */
#include "core/types/world/terrain_noise.h"

#include <cmath>
#include <random>

namespace gq::types {
namespace {

// Eight gradient directions: the axes and the diagonals, all of unit length.
constexpr double kDiag = 0.70710678118654752440;
constexpr std::array<std::array<double, 2>, 8> kGradients{{{1, 0},
                                                           {-1, 0},
                                                           {0, 1},
                                                           {0, -1},
                                                           {kDiag, kDiag},
                                                           {-kDiag, kDiag},
                                                           {kDiag, -kDiag},
                                                           {-kDiag, -kDiag}}};

// Unit gradients give at most sqrt(1/2) in two dimensions; this brings the range to -1 to 1.
constexpr double kScale = 1.41421356237309504880;

// Has zero slope and curvature at 0 and 1, so neighbouring cells join without visible creases. It
// maps 0 to 0, 0.5 to 0.5 and 1 to 1.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double Lerp(double a, double b, double t) { return a + t * (b - a); }

// The lattice index of a coordinate, wrapped to 0..255 (the far-out lattice repeats).
int Wrap(double f) {
  // Written as a negated comparison so that NaN is caught too. The limit keeps the cast to a
  // 64-bit integer in range; beyond it every coordinate shares index 0.
  if (!(std::fabs(f) < 9.0e15)) return 0;
  // The mask also wraps negatives upwards: -1 gives 255, so the lattice continues evenly across
  // zero.
  return static_cast<int>(static_cast<int64_t>(f) & 255);
}

}  // namespace

GradientNoise::GradientNoise(int64_t seed) {
  std::mt19937_64 gen(static_cast<uint64_t>(seed));
  std::array<uint8_t, 256> p{};
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
  // Fisher-Yates with the generator's raw words: no library distribution, whose algorithm the
  // standard leaves open.
  for (int i = 255; i > 0; --i) {
    const auto j = static_cast<int>(gen() % static_cast<uint64_t>(i + 1));
    std::swap(p[i], p[j]);
  }
  // The table is doubled because At adds a corner index of up to 256 to an entry of up to 255. The
  // sum can reach 511, which then needs no second wrap.
  for (int i = 0; i < 512; ++i) perm_[i] = p[i & 255];
}

double GradientNoise::At(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  const double fx = std::floor(x), fy = std::floor(y);
  const int xi = Wrap(fx), yi = Wrap(fy);
  const double dx = x - fx, dy = y - fy;
  auto dot = [&](int ix, int iy, double ox, double oy) {
    // The two lookups mix both corner indices, and the low three bits pick one of the eight
    // gradients.
    const auto& g = kGradients[perm_[perm_[ix] + iy] & 7];
    return g[0] * ox + g[1] * oy;
  };
  const double n00 = dot(xi, yi, dx, dy);
  const double n10 = dot(xi + 1, yi, dx - 1, dy);
  const double n01 = dot(xi, yi + 1, dx, dy - 1);
  const double n11 = dot(xi + 1, yi + 1, dx - 1, dy - 1);
  const double u = Fade(dx), v = Fade(dy);
  // Blends along x first, then along y. At a lattice point both offsets and weights are 0, so the
  // noise is exactly 0 there.
  return kScale * Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);
}

double FractalNoise::At(double x, double y) const {
  double sum = 0, amplitude = 1, total = 0, frequency = config_.Frequency;
  for (int i = 0; i < std::max(config_.Octaves, 1); ++i) {
    sum += amplitude * source_.At(x * frequency, y * frequency);
    total += amplitude;
    amplitude *= config_.Persistence;
    frequency *= config_.Lacunarity;
  }
  // Dividing by the summed amplitudes keeps the range of a single octave when Persistence is
  // positive. Three octaves at 0.5 are divided by 1 + 0.5 + 0.25 = 1.75.
  return total != 0 ? sum / total : 0;
}

TerrainMapFBM NewTerrainMapFBM(int64_t width, int64_t depth, int64_t seed,
                               std::optional<FBMConfig> config) {
  TerrainMapFBM m;
  m.seed_ = seed;
  m.width_ = std::max<int64_t>(width, 0);
  m.depth_ = std::max<int64_t>(depth, 0);
  m.config_ = config.value_or(DefaultFBMParams);
  m.generate();
  return m;
}

void TerrainMapFBM::generate() {
  Heights.assign(static_cast<size_t>(width_ * depth_), 0.0);
  const FractalNoise fbm(seed_, config_);
  for (int64_t y = 0; y < depth_; ++y) {
    for (int64_t x = 0; x < width_; ++x) {
      // Stored row by row, with x running fastest; GetHeight relies on the same layout. The noise
      // range of -1 to 1 is moved to 0 to 1, so cell (0, 0) gets 0.5.
      Heights[static_cast<size_t>(x + y * width_)] =
          0.5 * fbm.At(0.1 * static_cast<double>(x), 0.1 * static_cast<double>(y)) + 0.5;
    }
  }
}

void TerrainMapFBM::SetSize(int64_t x, int64_t y) {
  width_ = std::max<int64_t>(x, 0);
  depth_ = std::max<int64_t>(y, 0);
  generate();
}

void TerrainMapFBM::SetSeed(int64_t seed) {
  seed_ = seed;
  generate();
}

double TerrainMapFBM::GetHeight(int64_t x, int64_t y) const {
  // Negative coordinates give 0 instead of wrapping, and the size checks keep the remainders below
  // from dividing by zero.
  if (x < 0 || y < 0 || width_ == 0 || depth_ == 0) return 0;
  // The map repeats beyond its edges: with width 10 and depth 5, (12, 7) reads cell (2, 2) at
  // index 22.
  return Heights[static_cast<size_t>((x % width_) + width_ * (y % depth_))];
}

double TerrainMapFBM::GetHeightScaled(int64_t x, int64_t y, double min, double max) const {
  return GetHeight(x, y) * (max - min) + min;
}

}  // namespace gq::types
