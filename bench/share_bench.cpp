// bench-deps: gq_core_memory_share gq_core_memory gq_fastserv gq_encoding_mempak gq_net_tcp
// gq_wirelace gq_encoding_ffpak gq_core_settings Slot sharing on 127.0.0.1: a mapped write through
// a block until its "B" reaches a peer, a relayed message until 32 peers have it, and how many
// writes a second Post takes while the sender runs.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/share/share_service.h"
#include "fastserv/fastserv.h"
#include "fastserv/testing/fake_peer.h"

namespace {

using namespace gq;
using fastserv::testsupport::FakePeer;

// Measures sharing over real sockets, with FakePeer clients connected to a service or server in
// the same process. The service needs a control object, and this one ignores each request and
// freezes to an empty state. Each peer identifies itself and reads one message before timing
// starts, so connecting is not measured. Two of the benchmarks wait in every round until peers
// have received the message; the third only issues writes.
class NoControl final : public memory::ShareControl {
 public:
  std::vector<uint8_t> Freeze(int) override { return {}; }
  void Halt(int) override {}
  void InjectCommands(int, const std::string&) override {}
  void ResumeTheWorld(int) override {}
  void StopTheWorld(int) override {}
};

void BM_MappedWriteToPeer(benchmark::State& state) {
  auto map = memory::NewMemoryMap();
  // The hint covers the same words as the block below, 256 from address 1024, so the two have to
  // be changed together.
  map->CreateMemoryHint(0, "screen", {{1024, 256}});
  auto service = share::NewShareService();
  service->Start(std::make_shared<NoControl>(), *map, 0, 0);
  FakePeer peer(service->Port());
  peer.Identify("Fbench");
  peer.Next();
  // A store through a block of the map, as the screens make them.
  auto block = memory::NewMemoryControlBlock(map, false);
  block->Add(memory::NewWordChunk(256), 1024);
  uint64_t v = 0;
  for (auto _ : state) {
    // The value rises in every round, so no store repeats the one before it. The next write waits
    // until the peer has read a B message.
    block->Write(0, ++v);
    if (!peer.NextOf('B')) {
      state.SkipWithError("no B message");
      // Leaves the loop after the error, and Stop below still runs.
      break;
    }
  }
  service->Stop();
}
BENCHMARK(BM_MappedWriteToPeer)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void BM_RelayTo32Peers(benchmark::State& state) {
  // Port 0 lets the system choose a free port, which is why the peers ask for Port() only after
  // Run has succeeded.
  fastserv::Server server("127.0.0.1:0", {});
  if (!server.Run()) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::vector<std::unique_ptr<FakePeer>> peers;
  for (int i = 0; i < 32; ++i) {
    peers.push_back(std::make_unique<FakePeer>(server.Port()));
    peers.back()->Identify("Fpeer" + std::to_string(i));
    peers.back()->Next();
  }
  while (server.GetUsers().size() < 32) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto _ : state) {
    server.Broadcast("Cnews");
    // The peers are read one after another, yet the round lasts until the slowest has its copy,
    // because messages that arrive early simply wait to be read.
    for (auto& p : peers) {
      if (!p->NextOf('C')) state.SkipWithError("a peer missed the message");
    }
  }
  server.Stop();
}
BENCHMARK(BM_RelayTo32Peers)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void BM_Post100kWrites(benchmark::State& state) {
  auto map = memory::NewMemoryMap();
  map->CreateMemoryHint(0, "screen", {{1024, 4096}});
  auto service = share::NewShareService();
  service->Start(std::make_shared<NoControl>(), *map, 0, 0);
  FakePeer peer(service->Port());
  peer.Identify("Fbench");
  peer.Next();
  auto block = memory::NewMemoryControlBlock(map, false);
  block->Add(memory::NewWordChunk(4096), 1024);
  for (auto _ : state) {
    // The mask wraps the index at 4,096, the size of the block, so 100,000 writes go over it 24
    // times and then store 1,696 more. The peer is not read here, so delivery is not waited for.
    for (int i = 0; i < 100'000; ++i) block->Write(i & 4095, static_cast<uint64_t>(i));
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
  service->Stop();
}
BENCHMARK(BM_Post100kWrites)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();

}  // namespace
