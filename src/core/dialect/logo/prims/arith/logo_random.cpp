#include "core/dialect/logo/prims/arith/logo_random.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

namespace gq::logo {
namespace {

// This thread's draws that were given back, handed out again before the generator's, and the
// draws kept while a RandomDrawsKept is open.
struct RndDraws {
  std::vector<uint64_t> again;
  size_t next = 0;
  std::vector<uint64_t> kept;
  int keeping = 0;
};
thread_local RndDraws tRndDraws;

int64_t RndNowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// xoshiro256** seeded through splitmix64.
class RndGenerator {
 public:
  RndGenerator() { Seed(static_cast<uint64_t>(RndNowNanos())); }

  void Seed(uint64_t seed) {
    RndDraws& t = tRndDraws;
    t.again.clear();
    t.next = 0;
    t.kept.clear();
    std::lock_guard lock(mu_);
    for (auto& word : s_) {
      seed += 0x9e3779b97f4a7c15ULL;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }

  double Fraction() {
    std::lock_guard lock(mu_);
    return static_cast<double>(Draw() >> 11) * 0x1.0p-53;
  }

  int64_t Below(int64_t n) {
    if (n <= 0) return 0;
    const uint64_t bound = static_cast<uint64_t>(n);
    // Rejects the short top band so every value is equally likely.
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
    std::lock_guard lock(mu_);
    uint64_t v = Draw();
    while (v >= limit) v = Draw();
    return static_cast<int64_t>(v % bound);
  }

 private:
  // The next word of the sequence: one given back first, else the generator's.
  uint64_t Draw() {
    RndDraws& t = tRndDraws;
    uint64_t v;
    if (t.next < t.again.size()) [[unlikely]] {
      v = t.again[t.next++];
      if (t.next == t.again.size()) {
        t.again.clear();
        t.next = 0;
      }
    } else {
      v = Next();
    }
    if (t.keeping) [[unlikely]]
      t.kept.push_back(v);
    return v;
  }
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

  std::mutex mu_;
  uint64_t s_[4] = {};
};

std::atomic<int64_t>& RndSeedCell() {
  static std::atomic<int64_t> seed{RndNowNanos()};
  return seed;
}

RndGenerator& RndShared() {
  static RndGenerator generator;
  return generator;
}

// Both are made with the package, not at the first draw.
[[maybe_unused]] const bool kRndMade = (RndSeedCell(), RndShared(), true);

}  // namespace

double RandomFraction() { return RndShared().Fraction(); }
int64_t RandomBelow(int64_t n) { return RndShared().Below(n); }
void SeedRandom(uint64_t seed) { RndShared().Seed(seed); }
int64_t LogoRandomSeed() { return RndSeedCell().load(std::memory_order_relaxed); }

RandomDrawsKept::RandomDrawsKept() : mark_(tRndDraws.kept.size()) { ++tRndDraws.keeping; }

RandomDrawsKept::~RandomDrawsKept() { Close(); }

void RandomDrawsKept::Close() {
  if (closed_) return;
  closed_ = true;
  RndDraws& t = tRndDraws;
  // An outer keeper still open keeps this one's draws too.
  if (--t.keeping == 0) t.kept.clear();
}

void RandomDrawsKept::GiveBack() {
  if (closed_) return;
  RndDraws& t = tRndDraws;
  if (t.kept.size() > mark_) {
    // The kept draws come out again first, in their order, then any given back before them.
    std::vector<uint64_t> again(t.kept.begin() + static_cast<std::ptrdiff_t>(mark_), t.kept.end());
    again.insert(again.end(), t.again.begin() + static_cast<std::ptrdiff_t>(t.next), t.again.end());
    t.again = std::move(again);
    t.next = 0;
    t.kept.resize(mark_);
  }
  Close();
}

void Rerandom() {
  const int64_t seed = RndNowNanos();
  RndSeedCell().store(seed, std::memory_order_relaxed);
  SeedRandom(static_cast<uint64_t>(seed));
}

}  // namespace gq::logo
