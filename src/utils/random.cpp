#include "utils/random.h"

#include <chrono>
#include <mutex>
#include <random>
#include <string_view>

namespace gq::utils {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

uint64_t NowNanos() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

std::mutex generatorMutex;

// Seeded from the clock when it is made, so that no process draws the default sequence.
std::mt19937_64& Generator() {
  static std::mt19937_64 generator{NowNanos()};
  return generator;
}

// The generator is made, and so seeded, when the program starts, not at its first draw.
[[maybe_unused]] const bool kSeededAtStart = (Generator(), true);

}  // namespace

std::string RandStringRunes(int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
  std::lock_guard lock(generatorMutex);
  for (int i = 0; i < n; ++i) out.push_back(kLetters[pick(Generator())]);
  return out;
}

void SeedRandom() {
  const uint64_t ns = NowNanos();
  std::lock_guard lock(generatorMutex);
  Generator().seed(ns);
}

}  // namespace gq::utils
