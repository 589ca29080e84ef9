// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing
// Growth with the size of the input, on a console driver with the whole language: a sum of many
// terms in parentheses, the parse of long typed lines (flat words and nested brackets), what
// completion reads of the line at each key while a long line is typed, and item, count and word
// on long words. Each runs at three sizes a factor of about ten apart, so that a
// cost that grows faster than the size shows as a time per item that grows too.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/frontend/completion_context.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace {

using gq::logo::testsupport::TestDriver;

TestDriver LanguageDriver() {
  gq::logo::DriverServices s;
  s.Registry = gq::logo::LanguageRegistry();
  s.Collector = std::make_shared<gq::logo::StatementCollector>();
  return TestDriver(std::move(s));
}

void Run(benchmark::State& state, TestDriver& d, const std::string& line) {
  auto r = d->RunCommandLines({line});
  if (!r) state.SkipWithError(r.error().Message.c_str());
}

// make "s (sum 1 1 ... 1): items are terms.
void BM_LongSum(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const int64_t n = state.range(0);
  std::string line = "make \"s (sum";
  for (int64_t i = 0; i < n; ++i) line += " 1";
  line += ")";
  for (auto _ : state) Run(state, d, line);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LongSum)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

// A typed line of about n bytes: a list of short words. Items are bytes.
void BM_ParseLongLine(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const auto n = static_cast<size_t>(state.range(0));
  std::string line = "make \"l [";
  while (line.size() + 6 < n) line += "word7 ";
  line += "]";
  for (auto _ : state) {
    auto parsed = d->Parse(line);
    if (!parsed) state.SkipWithError(parsed.error().Message.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ParseLongLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A typed line of n bytes of nested brackets, half opening and half closing. Items are bytes.
void BM_ParseNestedBrackets(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const auto n = static_cast<size_t>(state.range(0));
  const std::string line = std::string(n / 2, '[') + std::string(n / 2, ']');
  for (auto _ : state) {
    auto parsed = d->Parse(line);
    if (!parsed) state.SkipWithError(parsed.error().Message.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ParseNestedBrackets)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A line of about n bytes typed key by key, reading at each key what completion needs of the text
// before the word being typed, as the console asks for it: told how much of the line is unchanged
// (range 1 = 1), or left to compare (0). Items are bytes typed.
void BM_TypeLongLineCompletion(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const auto n = static_cast<size_t>(state.range(0));
  const bool told = state.range(1) != 0;
  std::string text = "make \"l [";
  while (text.size() + 6 < n) text += "word7 ";
  text += "]";
  // One context for every run, as the console keeps one: each run starts a new line (nothing
  // kept), so the context's storage is reused, not touched afresh.
  gq::logo::CompletionContext context;
  for (auto _ : state) {
    gq::runestring::RuneString typed;
    typed.Runes.reserve(text.size());
    int64_t wordStart = 0;
    for (const char c : text) {
      const auto kept = static_cast<int64_t>(typed.Runes.size());
      typed.Runes.push_back(c);
      if (c == ' ') {
        wordStart = static_cast<int64_t>(typed.Runes.size());
        continue;  // no completion after a blank
      }
      benchmark::DoNotOptimize(context.Read(*d.d, typed, wordStart, told ? kept : -1));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TypeLongLineCompletion)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// 2,000 calls of count item 5 :w on an ASCII word of n characters. Items are calls.
void BM_ItemOfLongWord(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const auto n = static_cast<size_t>(state.range(0));
  d->SetVar("w", gq::types::NewToken(gq::types::TokenType::IDENTIFIER, std::string(n, 'a')), false);
  for (auto _ : state) Run(state, d, "repeat 2000 [make \"c count item 5 :w]");
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ItemOfLongWord)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A word built one character at a time, n times. Items are characters.
void BM_BuildWordByCharacter(benchmark::State& state) {
  TestDriver d = LanguageDriver();
  const int64_t n = state.range(0);
  const std::string line =
      "make \"s \" repeat " + std::to_string(n) + " [make \"s word :s char 65]";
  for (auto _ : state) Run(state, d, line);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildWordByCharacter)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
