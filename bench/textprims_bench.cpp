// bench-deps: gq_kelbrin_headless
// The text screen primitives on the headless console's slot: reading a full row back, a saved
// and restored screen, a text colour and a printed word, and a width change and back. Each
// iteration types one line that repeats the operation 1,000 times; the time per operation is
// the line's time divided by 1,000 (the line's typing and the prompt cost about as much as
// one repeat of a few operations, so the figures are upper bounds).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kelbrin/headless/headless_console.h"

namespace {

using gq::logo::headless::HeadlessConsole;

constexpr int kRepeats = 1000;

HeadlessConsole& Console() {
  static std::unique_ptr<HeadlessConsole> console = [] {
    const std::string home = std::filesystem::temp_directory_path() / "gq_textprims_bench";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    auto booted = HeadlessConsole::Boot({.NoStartup = true});
    if (!booted) {
      std::fprintf(stderr, "boot: %s\n", booted.error().Message.c_str());
      std::exit(1);
    }
    auto c = std::move(*booted);
    // A full row to read back.
    c->TypeLine("ts ct setcursor [0 5] type \"" + std::string(99, 'x'));
    return c;
  }();
  return *console;
}

void Repeat(benchmark::State& state, const std::string& body) {
  HeadlessConsole& console = Console();
  const std::string line = "repeat " + std::to_string(kRepeats) + " [" + body + "] ct";
  for (auto _ : state) console.TypeLine(line);
  state.SetItemsProcessed(state.iterations() * kRepeats);
}

void BM_ReadTextLine(benchmark::State& state) { Repeat(state, "ignore readtextline 5"); }
void BM_SaveRestoreText(benchmark::State& state) { Repeat(state, "savetext restoretext"); }
void BM_TextColourAndPrint(benchmark::State& state) {
  Repeat(state, "settextcolor [3 0] print \"word");
}
void BM_WidthPair(benchmark::State& state) { Repeat(state, "setwidth 40 setwidth 100"); }
// The loop alone, to subtract.
void BM_EmptyRepeat(benchmark::State& state) { Repeat(state, ""); }

BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveRestoreText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TextColourAndPrint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WidthPair)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyRepeat)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
