// bench-deps: gq_files gq_api gq_api_testing gq_utils_testing gq_core_settings
// The network file provider against a service of its own on 127.0.0.1: reads served by a
// fresh cache entry (no request), reads of a stale entry validated by COK (one request), and a
// 1 MB store in 64 pieces.

#include <benchmark/benchmark.h>

#include "api/client.h"
#include "api/testing/fake_files.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "files/network_provider.h"
#include "utils/testing/scoped_home.h"

namespace {

using namespace std::chrono_literals;
using gq::filerecord::FileRecord;

// Joins a provider to a service of its own for the length of one benchmark. Members are built in
// order, so files can be given a service that already exists, and are destroyed in reverse, the
// provider before the service and the home.
struct World {
  gq::utils::testsupport::ScopedHome home;
  gq::api::testsupport::FakeService service;
  gq::api::testsupport::FakeFiles files{service};
  std::shared_ptr<gq::files::NetworkUserFileProvider> provider;

  World() {
    gq::settings::APIInitialSession.Set(std::string(32, 'S'));
    auto conn = gq::api::New("127.0.0.1", service.PortText());
    if (!conn->Attach("bench")) throw std::runtime_error("no fake service");
    // The connection is shared only once Attach has succeeded, and before the provider is made.
    gq::api::SetCONN(conn);
    provider = gq::files::NewNetworkUserFileProvider("", true, false, 0);
  }
  // Runs before the members are destroyed, so the shared connection is dropped while the service
  // still exists.
  ~World() { gq::api::SetCONN(nullptr); }

  // Puts the file straight into the service, not through the provider, so the first read has to
  // fetch it. The bytes repeat every 256: byte 9 is 279 - 256 = 23.
  void Serve(const std::string& name, std::size_t size) {
    FileRecord r;
    r.FilePath = "bench";
    r.FileName = name;
    r.Content.resize(size);
    for (std::size_t i = 0; i < size; ++i) r.Content[i] = static_cast<char>(i * 31);
    files.Set(r);
  }
};

void BM_FreshRead(benchmark::State& state) {
  World w;
  const auto size = static_cast<std::size_t>(state.range(0));
  w.Serve("f.bin", size);
  if (!w.provider->GetFileContent("bench", "f.bin")) state.SkipWithError("first read failed");
  // Counted after the untimed first read has filled the cache, so one comparison after the loop
  // catches a request from any pass.
  const std::size_t sent = w.service.Received().size();
  for (auto _ : state) {
    auto r = w.provider->GetFileContent("bench", "f.bin");
    benchmark::DoNotOptimize(r);
  }
  if (w.service.Received().size() != sent) state.SkipWithError("a fresh read sent a request");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FreshRead)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_StaleReadValidated(benchmark::State& state) {
  World w;
  const auto size = static_cast<std::size_t>(state.range(0));
  w.Serve("s.bin", size);
  // Fills the cache under the real clock, before the clock is moved an hour ahead.
  if (!w.provider->GetFileContent("bench", "s.bin")) state.SkipWithError("first read failed");
  // Every entry is older than a minute to this clock.
  w.provider->SetClock([] { return std::chrono::system_clock::now() + 1h; });
  for (auto _ : state) {
    auto r = w.provider->GetFileContent("bench", "s.bin");
    if (!r) state.SkipWithError(r.error().Message.c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_StaleReadValidated)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

void BM_Store1MB(benchmark::State& state) {
  World w;
  // Built once, outside the timing: 1,048,576 bytes, so each of the 64 pieces is 16,384 bytes.
  std::string content(1 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  for (auto _ : state) {
    auto st = w.provider->SetFileContent("bench", "big.bin", content);
    if (!st) state.SkipWithError(st.error().Message.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_Store1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
