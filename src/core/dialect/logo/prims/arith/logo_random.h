#pragma once
// The one random generator of the process, shared by every thread behind its own lock, and the
// remembered seed that rerandom replays.

#include <cstdint>

namespace gq::logo {

// A uniform fraction in [0, 1).
double RandomFraction();
// A uniform whole number in [0, n); 0 when n is not positive.
int64_t RandomBelow(int64_t n);
// Restarts the generator: the same seed gives the same sequence.
void SeedRandom(uint64_t seed);
// The remembered seed: the start time in nanoseconds, renewed by Rerandom.
int64_t LogoRandomSeed();
// Takes a new seed from the clock, remembers it and seeds the generator with it.
void Rerandom();

}  // namespace gq::logo
