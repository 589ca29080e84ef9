/*
 * Advances an integer state through Step and derives each draw from the new state. Intn, Float,
 * FloatRange and IntRange each take exactly one step, so the state after a run depends on the
 * number of draws, whatever their kind. Seeding sets the state without stepping.
 */
#include "random/simple_rng.h"

#include <algorithm>
#include <ctime>

namespace gq::random {
namespace {

// Two's-complement wrap-around without signed overflow.
std::int32_t Wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

SimpleRNG::SimpleRNG(std::int32_t modulus, std::int32_t multiplier, std::int32_t incrementer,
                     std::int32_t seed)
    : Modulus(modulus), X(seed), Multiplier(multiplier), Incrementer(incrementer) {}

SimpleRNG New(std::int32_t modulus, std::int32_t multiplier, std::int32_t incrementer,
              std::int32_t seed) {
  return SimpleRNG(modulus, multiplier, incrementer, seed);
}

void SimpleRNG::Step() {
  // With the process generator's first state, 7 * 536451 + 111 = 3755268, and the remainder by
  // 3349327 is 405941.
  const std::int32_t product = Wrap(std::int64_t{Multiplier} * X);
  const std::int32_t next = Wrap(std::int64_t{product} + Incrementer);
  // Widened so that INT32_MIN % -1 and the negation of INT32_MIN stay defined.
  std::int64_t rem = std::int64_t{next} % Modulus;
  if (rem < 0) rem = -rem;
  X = Wrap(rem);
}

void SimpleRNG::Seed(std::int32_t x) { X = Wrap(std::int64_t{x} % Modulus); }

void SimpleRNG::TimeSeed() { Seed(Wrap(static_cast<std::int64_t>(std::time(nullptr)))); }

std::int64_t SimpleRNG::Intn(std::int64_t n) {
  Step();
  // X is not negative after Step, so a positive n gives 0 to n - 1.
  return std::int64_t{X} % n;
}

float SimpleRNG::Float() {
  Step();
  return static_cast<float>(static_cast<double>(X) / (static_cast<double>(Modulus) - 1));
}

float SimpleRNG::FloatRange(float a, float b) {
  const float low = std::min(a, b);
  const float high = std::max(a, b);
  const float fraction = Float();
  return low + fraction * (high - low);
}

std::int64_t SimpleRNG::IntRange(std::int64_t a, std::int64_t b) {
  const std::int64_t low = std::min(a, b);
  const std::int64_t high = std::max(a, b);
  Step();
  // Bounds 10 and -3 give -3 plus a remainder by 13, so -3 to 9. Equal bounds would divide by
  // zero.
  return low + std::int64_t{X} % (high - low);
}

SimpleRNG& ProcessRNG() {
  // Built on the first call and returned by reference, so callers advance one shared state.
  static SimpleRNG rng(3349327, 7, 111, 536451);
  return rng;
}

}  // namespace gq::random
