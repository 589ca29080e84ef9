// bench-deps: gq_api gq_wirelace gq_wirelace_client gq_net_tcp gq_core_settings
// The network transport against a service of its own on 127.0.0.1: one request and its answer,
// and a 1 MB binary bundle through its wire form and back.

#include <benchmark/benchmark.h>

#include <random>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "wirelace/bundle.h"

namespace {

using namespace gq;

void BM_SendAndWaitRoundTrip(benchmark::State& state) {
  api::testsupport::FakeService service;
  service.Reply("VUP", {"VUO", "", true});
  auto client = api::New("127.0.0.1", service.PortText());
  if (!client->Attach("bench")) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (auto _ : state) {
    auto [reply, st] = client->SendAndWait("VUP", "session:key:x:1", {"VUO"});
    if (!st) {
      state.SkipWithError(st.error().Message.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  client->Shutdown();
}
BENCHMARK(BM_SendAndWaitRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_MarshalUnmarshalOneMegabyte(benchmark::State& state) {
  std::mt19937 rng(7);
  std::string payload(1 << 20, '\0');
  for (char& c : payload) c = static_cast<char>(rng());
  wirelace::WirelaceBundle b{"FIL", payload, true};
  for (auto _ : state) {
    auto line = b.MarshalBinary();
    wirelace::WirelaceBundle back;
    auto st = back.UnmarshalBinary(std::string_view(*line).substr(0, line->size() - 2));
    benchmark::DoNotOptimize(st);
    if (back.Payload.size() != payload.size()) state.SkipWithError("payload changed");
  }
}
BENCHMARK(BM_MarshalUnmarshalOneMegabyte)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
