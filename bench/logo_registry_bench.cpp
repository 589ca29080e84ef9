// bench-deps: gq_core_dialect_logo
// The cost of a driver's command table: the build alone, over the unbound vocabulary and with
// every class row making an object (the first build of a registry's shared table, and a driver's
// table after it), and a whole new driver with and without the vocabulary, and with the
// language's own bindings.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

struct BenchNoopCommand : LegacyCommand {
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    return 0;
  }
};

struct BenchNoopFunction : LegacyFunction {
  types::TokenListPtr stack = types::NewTokenList();
  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr,
                         const std::string&) override {
    return {};
  }
  int64_t GetMaxParams() override { return 2; }
  types::TokenListPtr GetStack() override { return stack; }
  void SetAllowMoreParams(bool) override {}
};

// Every class of every row bound to a maker of a small object.
PrimitiveBindings BenchAllClasses() {
  PrimitiveBindings bindings;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    if (IsCommandOp(row->Op)) {
      bindings.CommandClass(row->Class, [](PrimitiveBuild&, const PrimitiveRow&) {
        return std::make_shared<BenchNoopCommand>();
      });
    } else if (IsFunctionOp(row->Op)) {
      bindings.FunctionClass(row->Class, [](PrimitiveBuild&, const PrimitiveRow&) {
        return std::make_shared<BenchNoopFunction>();
      });
    }
  }
  return bindings;
}

std::shared_ptr<const parcel::Lexer> BenchLexer() {
  static const std::shared_ptr<const parcel::Lexer> lexer = NewLogoLexer(nullptr);
  return lexer;
}

void BenchBuild(benchmark::State& state, const PrimitiveBindings& bindings) {
  const auto registry = *NewPrimitiveRegistry(bindings);
  auto driver = NewLogoDriver(BenchLexer());
  for (auto _ : state) {
    CommandTable table;
    registry->RegisterFuncs(*driver, table);
    benchmark::DoNotOptimize(table.size());
  }
}

// A new registry each time: its first driver builds the table that later drivers share.
void BenchFirstBuild(benchmark::State& state, const PrimitiveBindings& bindings) {
  auto driver = NewLogoDriver(BenchLexer());
  for (auto _ : state) {
    const auto registry = *NewPrimitiveRegistry(bindings);
    CommandTable table;
    registry->RegisterFuncs(*driver, table);
    benchmark::DoNotOptimize(table.size());
  }
}

void BM_FirstTableBuildEveryClassBound(benchmark::State& state) {
  BenchFirstBuild(state, BenchAllClasses());
}
BENCHMARK(BM_FirstTableBuildEveryClassBound)->Unit(benchmark::kMicrosecond);

void BM_TableBuildUnbound(benchmark::State& state) { BenchBuild(state, {}); }
BENCHMARK(BM_TableBuildUnbound)->Unit(benchmark::kMicrosecond);

void BM_TableBuildEveryClassBound(benchmark::State& state) { BenchBuild(state, BenchAllClasses()); }
BENCHMARK(BM_TableBuildEveryClassBound)->Unit(benchmark::kMicrosecond);

void BM_NewDriverWithoutVocabulary(benchmark::State& state) {
  BenchLexer();
  for (auto _ : state) benchmark::DoNotOptimize(NewLogoDriver(BenchLexer()));
}
BENCHMARK(BM_NewDriverWithoutVocabulary)->Unit(benchmark::kMicrosecond);

void BM_NewDriverWithVocabulary(benchmark::State& state) {
  DriverServices services;
  services.Registry = *NewPrimitiveRegistry(BenchAllClasses());
  for (auto _ : state) benchmark::DoNotOptimize(NewLogoDriver(BenchLexer(), services));
}
BENCHMARK(BM_NewDriverWithVocabulary)->Unit(benchmark::kMicrosecond);

// A driver of the language as the program builds one for a hatchling or a logoroutine.
void BM_NewDriverOfTheLanguage(benchmark::State& state) {
  DriverServices services;
  services.Registry = LanguageRegistry();
  benchmark::DoNotOptimize(NewLogoDriver(BenchLexer(), services));
  for (auto _ : state) benchmark::DoNotOptimize(NewLogoDriver(BenchLexer(), services));
}
BENCHMARK(BM_NewDriverOfTheLanguage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq::logo
