#include "utils/random.h"

#include <chrono>
#include <mutex>
#include <random>
#include <string_view>

namespace gq::utils {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::mutex generatorMutex;

std::mt19937_64& Generator() {
  static std::mt19937_64 generator;
  return generator;
}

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
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  std::lock_guard lock(generatorMutex);
  Generator().seed(static_cast<uint64_t>(ns));
}

}  // namespace gq::utils
