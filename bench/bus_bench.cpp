// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing gq_files
// The bus handler: SyncWorkspace and RequestWorkspace on a workspace of 1,000 procedures, the
// time from an injection to the start of its handler on the notification thread with the queue
// empty, and injection throughput at the pointer's rate of MousePosition requests.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/hardware/servicebus/servicebus.h"

namespace {

using namespace gq::logo;
namespace sb = gq::servicebus;

// Puts a LogoBusDriver on a ServiceBus and times Send and Inject calls against it. Bench owns the
// bus, the workspace and the thread that consumes notifications, while Sink is a do-nothing
// receiver for three message kinds. Stamp notes when a trigger run begins; BM_InjectToHandler
// injects a message, waits for Stamp's count to move and takes the end time from it. Bench has its
// consumer running before timing begins and stops it before its members are destroyed.
struct Sink : sb::ServiceBusSubscriber {
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest&) override {
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest&) override {}
};

// Marks when a mouse trigger run starts.
struct Stamp : RecordTriggerManager {
  std::atomic<int64_t> at{0};
  std::atomic<int64_t> count{0};
  void RunTriggers(LogoDriver&, const std::string&, const gq::types::TokenListPtr&) override {
    // The time is stored before count goes up, so a reader that sees the new count also finds the
    // matching time.
    at = std::chrono::steady_clock::now().time_since_epoch().count();
    ++count;
  }
};

struct Bench {
  // Declared first and so destroyed last: the handler is given a plain pointer to it.
  sb::ServiceBus bus{1};
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
  std::unique_ptr<testsupport::TestDriver> t;
  std::shared_ptr<LogoBusDriver> handler;
  std::jthread consumer;
  explicit Bench(int64_t procs) {
    DriverServices s;
    s.Host = std::make_shared<WorkspaceHost>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    // The last body line differs per procedure: proc7, for example, ends in fd 7.
    for (int64_t i = 0; i < procs; ++i) {
      (void)StoreProcForTurtle(
          *t->d, "verire", "proc" + std::to_string(i), {":size"},
          {"  repeat 4 [fd :size rt 90]", "  print [a [b c] d]", "  fd " + std::to_string(i)});
    }
    LogoBusParts parts;
    parts.Bus = &bus;
    handler = std::make_shared<LogoBusDriver>(t->d, parts);
    for (auto kind : LogoBusKinds()) bus.Subscribe(0, kind, handler);
    // Messages of these three kinds go to a receiver that does nothing, so taking them in costs
    // next to nothing.
    bus.Subscribe(0, sb::LogoUpdateAll, sink);
    bus.Subscribe(0, sb::LogoUpdateAllSave, sink);
    bus.Subscribe(0, sb::SendProjectCreator, sink);
    // The thread holds its own reference to the handler. The wait below lasts until the handler
    // reports that it is receiving, which keeps thread start-up out of the timings.
    consumer = std::jthread([h = handler](std::stop_token stop) { h->ConsumeNotifications(stop); });
    while (!handler->ReceiveNotifications()) std::this_thread::yield();
  }
  ~Bench() {
    // Calling join on a jthread does not request a stop, so the handler has to be told first or
    // the join could wait forever.
    handler->StopNotifications();
    consumer.join();
  }
};

void BM_SyncWorkspace(benchmark::State& state) {
  Bench b(1000);
  for (auto _ : state) b.bus.Send(0, sb::SyncWorkspace);
}
BENCHMARK(BM_SyncWorkspace)->Unit(benchmark::kMillisecond);

void BM_RequestWorkspace(benchmark::State& state) {
  Bench b(1000);
  for (auto _ : state) b.bus.Send(0, sb::RequestWorkspace);
}
BENCHMARK(BM_RequestWorkspace)->Unit(benchmark::kMillisecond);

void BM_InjectToHandler(benchmark::State& state) {
  auto stamp = std::make_shared<Stamp>();
  // Installed before Bench exists, so the handler's trigger runs reach stamp from the first
  // message on.
  SetTriggerRegistries(stamp, std::make_shared<RecordTriggerManager>());
  Bench b(0);
  for (auto _ : state) {
    // Read before the injection: the handler may run before Inject returns, and a count taken
    // afterwards might then never change.
    const int64_t before = stamp->count.load();
    const auto start = std::chrono::steady_clock::now();
    b.bus.Inject(0, sb::MousePosition, sb::MousePositionState{1, 2, 0, 0, 0, 0});
    while (stamp->count.load() == before) std::this_thread::yield();
    // The end point is the time stored on the handler's thread, so this thread's polling delay is
    // not counted. Both tick counts are taken as nanoseconds.
    const auto took = std::chrono::nanoseconds(stamp->at.load() - start.time_since_epoch().count());
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  SetTriggerRegistries(nullptr, nullptr);
}
BENCHMARK(BM_InjectToHandler)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MouseInjectionThroughput(benchmark::State& state) {
  Bench b(0);
  for (auto _ : state) b.bus.Inject(0, sb::MousePosition, sb::MousePositionState{1, 2, 0, 0, 0, 0});
  // The queue is drained outside the loop, so the timed part is the Inject calls; the wait is
  // given ten seconds.
  b.handler->WaitIdle(std::chrono::seconds(10));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseInjectionThroughput);

}  // namespace
