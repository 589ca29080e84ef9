/*
 * Draws bounded integers and letter strings from a 64-bit Mersenne Twister owned by the calling
 * thread, so drawing takes no lock.
 */
#include "random/thread_random.h"

#include <memory>
#include <string_view>

namespace gq::random {

std::mt19937_64& ThreadRandom() {
  thread_local std::unique_ptr<std::mt19937_64> gen;
  if (!gen) {
    std::random_device rd;
    // random_device gives 32 bits a call, so one call fills the high half of the 64-bit seed and
    // another the low half.
    gen = std::make_unique<std::mt19937_64>((static_cast<uint64_t>(rd()) << 32) ^ rd());
  }
  return *gen;
}

std::int64_t ThreadRandomIn(std::int64_t low, std::int64_t high) {
  return std::uniform_int_distribution<std::int64_t>(low, high)(ThreadRandom());
}

std::string RandomLetters(std::size_t length) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Both ends are inclusive, hence size minus 1: the indexes run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  auto& gen = ThreadRandom();
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out += kLetters[pick(gen)];
  return out;
}

}  // namespace gq::random
