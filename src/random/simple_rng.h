#pragma once
// A small linear congruential generator with 32-bit signed state, for any part of the program
// that wants a repeatable sequence. One step: state = (Multiplier * X + Incrementer) with 32-bit
// wrap-around, then the truncating remainder by Modulus, negated when negative; so after a step
// the state lies in [0, Modulus). Callers give a non-zero modulus and distinct range bounds.
//
// Not thread-safe: each generator has one user at a time (the process-wide one is advanced once
// at start-up).

#include <cstdint>

namespace gq::random {

class SimpleRNG {
 public:
  SimpleRNG(std::int32_t modulus, std::int32_t multiplier, std::int32_t incrementer,
            std::int32_t seed);

  // State = x modulo the modulus; a negative remainder is kept until the next step.
  void Seed(std::int32_t x);
  // Seed with the current time in whole seconds since 1970, cut to 32 bits.
  void TimeSeed();

  // One step, then the state modulo n.
  std::int64_t Intn(std::int64_t n);
  // One step, then the state divided by (modulus - 1): from 0 to 1.
  float Float();
  // One step, then a fraction of the way from the smaller bound to the larger.
  float FloatRange(float a, float b);
  // One step, then from the smaller bound up to but not including the larger.
  std::int64_t IntRange(std::int64_t a, std::int64_t b);

  std::int32_t Modulus;
  std::int32_t X;
  std::int32_t Multiplier;
  std::int32_t Incrementer;

 private:
  void Step();
};

SimpleRNG New(std::int32_t modulus, std::int32_t multiplier, std::int32_t incrementer,
              std::int32_t seed);

// The process-wide generator: modulus 3,349,327, multiplier 7, increment 111, state 536,451.
SimpleRNG& ProcessRNG();

}  // namespace gq::random
