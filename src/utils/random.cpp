#include "utils/random.h"

#include <openssl/rand.h>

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

Result<std::string> RandomHexToken(size_t bytes) {
  std::string raw(bytes, '\0');
  if (bytes > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    return Fail("no secure random source");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * bytes);
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 15]);
  }
  return token;
}

}  // namespace gq::utils
