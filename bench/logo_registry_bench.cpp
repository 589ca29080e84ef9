// bench-deps: gq_core_dialect_logo
// The cost of a driver's command table: the build alone, over the unbound vocabulary and with
// every class row making an object, and a whole new driver with and without the vocabulary.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/dialect/logo/exec/driver.h"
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

}  // namespace
}  // namespace gq::logo
