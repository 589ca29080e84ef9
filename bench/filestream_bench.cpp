// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing gq_files
// The file streams over a user area in a temporary HOME: readfile of a 1 MB file of 100-byte
// lines, writing 1 MB through a file writer in 100-byte prints and closing it, and reading a
// file back one byte per call through the store.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/types/turtle/turtle_file.h"
#include "files/userarea.h"

namespace {

using namespace gq::logo;

struct FileHost : WorkspaceHost {
  bool WriteOutput(LogoDriver& d, const std::string& text) override { return RouteOutput(d, text); }
};

// A driver over a fresh user area whose guest folder holds big.txt (1 MB of 100-byte lines).
struct Area {
  std::string home;
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<FileHost>();
    return s;
  }()};
  testsupport::CapturingConsole console;

  Area() {
    char pattern[] = "/tmp/gq-filestream-bench-XXXXXX";
    home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    (void)gq::files::SetupUserArea();
    t->ent = &console;
    std::ofstream out(home + "/gyroquill/guest/big.txt", std::ios::binary);
    const std::string line = std::string(98, 'x') + "\r\n";
    for (int i = 0; i < 10'000; ++i) out << line;
  }
};

Area& Shared() {
  static Area area;
  return area;
}

void BM_ReadFile1MB(benchmark::State& state) {
  Area& a = Shared();
  for (auto _ : state) {
    auto r = a.t->RunCommandLines({"make \"lines readfile \"big"});
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
}
BENCHMARK(BM_ReadFile1MB)->Unit(benchmark::kMillisecond);

void BM_Write1MBInPrintsAndClose(benchmark::State& state) {
  Area& a = Shared();
  const std::string word = std::string(98, 'y');
  for (auto _ : state) {
    auto r = a.t->RunCommandLines(
        {"open \"out setwrite \"out repeat 10000 [print \"" + word + "] setwrite \""});
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
}
BENCHMARK(BM_Write1MBInPrintsAndClose)->Unit(benchmark::kMillisecond);

void BM_ReadOneByteThroughTheStore(benchmark::State& state) {
  Area& a = Shared();
  (void)a.t->RunCommandLines({"open \"big setread \"big"});
  DriverFileSettings files(*a.t.d);
  for (auto _ : state) {
    auto read = gq::types::TurtleFileReadData(files, 1);
    if (read.Err) (void)gq::types::TurtleFileSetReadPos(files, 0);
    benchmark::DoNotOptimize(read.Data);
  }
  (void)a.t->RunCommandLines({"setread \""});
}
BENCHMARK(BM_ReadOneByteThroughTheStore);

}  // namespace
