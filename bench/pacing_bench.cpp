// bench-deps: gq_core_types
// Figures that depend on the machine and so stay out of the unit tests: how closely the rate
// limiter keeps its period on the real clock, and line lookups in a program whose line numbers
// lie far apart (answered from the stored lines, not by walking the numbers between).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/types/algorithm.h"
#include "core/types/rate_limiter.h"
#include "core/types/token_list.h"

namespace types = gq::types;

namespace {

// Twenty tokens at a thousand a second: about 20 ms a round when the limiter keeps its period.
void BM_RateLimiterTwentyTokensAtAThousandASecond(benchmark::State& state) {
  auto limiter = types::NewRateLimiter(1000);
  for (int i = 0; i < 2; ++i) limiter->Limit();  // the tokens stored while it was idle
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) limiter->Limit();
  }
  limiter->Done();
}
BENCHMARK(BM_RateLimiterTwentyTokensAtAThousandASecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

types::Line OneLine(types::TokenType type, const char* text) {
  types::Statement s{types::NewTokenList()};
  s.TokenList->Push(types::NewToken(type, text));
  return types::Line{s};
}

void BM_AlgorithmFarApartLines(benchmark::State& state) {
  constexpr int64_t kFar = 1'000'000'000'000'000'000;
  types::Algorithm a;
  a.Put(1, OneLine(types::TokenType::KEYWORD, "FD"));
  a.Put(kFar, OneLine(types::TokenType::KEYWORD, "BK"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.NextAfter(2));
    benchmark::DoNotOptimize(a.PrevAfter(kFar - 1));
    benchmark::DoNotOptimize(a.String());
  }
}
BENCHMARK(BM_AlgorithmFarApartLines)->Unit(benchmark::kMicrosecond);

}  // namespace
