// bench-deps: gq_core_memory gq_core_types
// The retro memory structures on live word memory: a page-table access, a 5-byte real's encode
// and decode, a cached variable lookup, compacting 1,000 strings with holes, and reading a full
// cube screen.

#include <benchmark/benchmark.h>

#include <string>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/mmu.h"
#include "core/memory/word_chunk.h"
#include "core/memory/word_memory.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/retro/msbin_values.h"
#include "core/types/retro/var_manager_msbin.h"

namespace {

using namespace gq;

void BM_MMUDo(benchmark::State& state) {
  auto unit = memory::NewMemoryManagementUnit();
  auto b = std::make_shared<memory::MemoryBlock>();
  b->Label = "ram";
  b->Size = 65536;
  b->ReadOk = b->WriteOk = b->Active = true;
  b->mcb = memory::NewMemoryControlBlock(nullptr, false);
  b->mcb->Add(memory::NewWordChunk(65536), 0);
  unit->Register(b);
  unit->SetBankREAD(0, 256, b);
  unit->SetBankWRITE(0, 256, b);
  int64_t addr = 0;
  for (auto _ : state) {
    uint64_t v = static_cast<uint64_t>(addr);
    unit->Do(addr, memory::MA_WRITE, v);
    unit->Do(addr, memory::MA_READ, v);
    benchmark::DoNotOptimize(v);
    addr = (addr + 97) & 0xFFFF;
  }
  state.SetItemsProcessed(state.iterations() * 2);  // accesses
}
BENCHMARK(BM_MMUDo);

// A word store through a block that belongs to a map, as the text screens and regions make them.
void BM_MCBWrite(benchmark::State& state) {
  auto map = memory::NewMemoryMap();
  auto block = memory::NewMemoryControlBlock(map, false);
  block->Add(memory::NewWordChunk(65536), 0x400);
  int64_t offset = 0;
  for (auto _ : state) {
    block->Write(offset, static_cast<uint64_t>(offset));
    offset = (offset + 97) & 0xFFFF;
  }
  benchmark::DoNotOptimize(block->Read(5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MCBWrite);

void BM_Float5bPair(benchmark::State& state) {
  double x = 1.2345;
  for (auto _ : state) {
    types::Float5b f;
    f.SetValue(x);
    x = f.GetValue() + 1e-3;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_Float5bPair);

// A store with 40 simple variables; the looked-up one is the last, found through the cache.
void BM_CachedLookup(benchmark::State& state) {
  auto mem = std::make_shared<memory::LiveWordMemory>();
  auto vm = types::NewVarManagerMSBIN(mem, 0, 0x69, 0x6B, 0x6F, 0x6D, 0x73, types::VUR_QUIET);
  vm->SetLoBound(0x800);
  vm->SetHiBound(0x9600);
  for (int i = 0; i < 40; i++) {
    const std::string name{static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26)};
    (void)vm->Create(name, types::VT_FLOAT, types::Float5b::Of(i));
  }
  (void)vm->GetValue("NB");
  for (auto _ : state) benchmark::DoNotOptimize(vm->GetValue("NB"));
}
BENCHMARK(BM_CachedLookup);

// 1,000 strings of 20 characters, every other one dropped, then compacted.
void BM_CleanStrings(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto mem = std::make_shared<memory::LiveWordMemory>();
    auto vm = types::NewVarManagerMSBIN(mem, 0, 0x69, 0x6B, 0x6F, 0x6D, 0x73, types::VUR_QUIET);
    vm->SetLoBound(0x800);
    vm->SetHiBound(0xFFF0);
    (void)vm->CreateStringIndexed("S$", {999}, "");
    for (int64_t i = 0; i < 1000; i++) {
      auto s = vm->allocStringMemory(std::string(20, static_cast<char>('a' + i % 26)));
      if (s) (void)vm->SetValueIndexed("S$", {i}, *s);
    }
    for (int64_t i = 0; i < 1000; i += 2)
      (void)vm->SetValueIndexed("S$", {i}, types::StringPtr3b{});
    state.ResumeTiming();
    benchmark::DoNotOptimize(vm->CleanStrings());
  }
}
BENCHMARK(BM_CleanStrings)->Unit(benchmark::kMillisecond);

void BM_CubeGetMapFull(benchmark::State& state) {
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(memory::NewWordChunk(65536), 0);
  auto screen = types::NewCubeScreen(0, 65536, block);
  for (int64_t k = 0; k < types::CubeMaxPoints; k++)
    screen->SetColorAtIndex(k, {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), 1}, 7);
  block->Write(0, types::CubeMaxPoints - 1);
  for (auto _ : state) benchmark::DoNotOptimize(screen->GetMap());
  state.SetItemsProcessed(state.iterations() * types::CubeMaxPoints);
}
BENCHMARK(BM_CubeGetMapFull)->Unit(benchmark::kMillisecond);

}  // namespace
