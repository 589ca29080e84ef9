#pragma once
// The one random generator of the process, shared by every thread behind its own lock, and the
// remembered seed that rerandom replays.

#include <cstddef>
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

// Work that may be undone and made again draws the same numbers: while one of these is open,
// this thread's draws are kept, and GiveBack hands them out again, in their order, before the
// generator's next. Closing it (or its end) drops them. A seed drops every draw given back.
class RandomDrawsKept {
 public:
  RandomDrawsKept();
  ~RandomDrawsKept();
  RandomDrawsKept(const RandomDrawsKept&) = delete;
  RandomDrawsKept& operator=(const RandomDrawsKept&) = delete;
  void GiveBack();
  void Close();

 private:
  size_t mark_;
  bool closed_ = false;
};

}  // namespace gq::logo
