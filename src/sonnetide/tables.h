#pragma once
// The synthesiser's shared lookup tables (sine, cosine and arcsine of 16,384 entries each) and its
// own uniform random source.
//
// The tables are built once, on first use, before any generator reads them; NewOscillator asks for
// them, so every generator finds them ready. They are read-only afterwards.

#include <cmath>
#include <cstdint>

namespace gq::sonnetide {

inline constexpr int RESOLUTION = 16384;
inline constexpr double kTwoPi = 2.0 * 3.141592653589793;

struct LookupTables {
  double sval[RESOLUTION];
  double cval[RESOLUTION];
  double asval[RESOLUTION];
};

const LookupTables& Tables();

// Table index of an angle: trunc(x / 2pi * 16384) reduced into 0 .. 16383; entry 0 for an angle
// that is not finite or too large for a 64-bit integer.
inline int TableIndex(double x) {
  const double q = x / kTwoPi * RESOLUTION;
  if (!(q > -9.0e18 && q < 9.0e18)) return 0;
  return static_cast<int>(static_cast<int64_t>(q) & (RESOLUTION - 1));
}

// T(x) of the waveform formulas.
inline double TableSin(const LookupTables& t, double x) { return t.sval[TableIndex(x)]; }

// A uniform number in [0, 1). Each thread draws from its own generator, seeded once from the
// system's entropy, so the audio thread and offline renders never share state.
double UniformRandom();

}  // namespace gq::sonnetide
