// bench-deps: gq_kelbrin_webworker gq_kelbrin_headless gq_core_dialect_logo
// gq_core_hardware_servicebus OpenSSL::SSL The browser editor's round trips over a
// websocket on 127.0.0.1 against the headless console: a command line to its "open-url",
// "pause-cont" to "set-pause-state", a console print to its "textbuffer-response", and 100 sessions
// of 100 events while the newest keeps its round trip.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include "core/dialect/logo/prims/system/system_prims.h"
#include "core/hardware/servicebus/servicebus.h"
#include "kelbrin/headless/headless_console.h"
#include "kelbrin/webworker/editor.h"
#include "kelbrin/webworker/testing/ws_client.h"

namespace {

using namespace gq;
using webworker::testing::WsClient;

// Members are initialized in declaration order, so HOME already points at the temporary folder
// when the constructor body boots the console. Setting it later would let the console start on the
// real home.
struct Rig {
  // A fresh user area under a temporary HOME.
  std::string home = [] {
    // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails,
    // home stays empty, HOME is left alone and the destructor removes nothing.
    char dir[] = "/tmp/gq-editor-bench-XXXXXX";
    const char* made = ::mkdtemp(dir);
    if (made) ::setenv("HOME", made, 1);
    return std::string(made ? made : "");
  }();
  std::unique_ptr<logo::headless::HeadlessConsole> console;
  uint16_t port = 0;

  Rig() {
    // Port 0 lets the system pick a free port. The address has to be set before the "ide" line
    // starts the editor, and the port actually chosen is read back after it.
    webworker::SetEditorAddress("127.0.0.1:0");
    auto booted = logo::headless::HeadlessConsole::Boot();
    if (!booted) std::abort();
    console = std::move(*booted);
    // Working on a copy and storing it back keeps the other hooks as they were. The empty OpenURL
    // keeps a real browser from opening, so it must be in place before "ide" is typed.
    auto hooks = logo::GetSystemPrimHooks();
    hooks.IdeWait = std::chrono::milliseconds(0);
    hooks.OpenURL = [](const std::string&) {};
    logo::SetSystemPrimHooks(hooks);
    console->TypeLine("ide");
    port = webworker::EDITOR().Port();
  }
  ~Rig() {
    // The editor is shut down while the console still exists, and the folder goes last, after
    // both.
    webworker::ShutdownEditor();
    console.reset();
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

// Built on the first call and shared by the benchmarks here, so they all talk to one console and
// one port.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

// Sorts the caller's samples in place and sets no counters when there are none. With 200 samples
// the median is ms[100] and the 99th percentile ms[198].
void Percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

template <class F>
double TimeMs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CommandToOpenURL(benchmark::State& state) {
  auto& rig = TheRig();
  WsClient tab;
  // 101 is the HTTP status for switching protocols, so any other value means the websocket
  // handshake did not succeed.
  if (tab.Connect(rig.port) != 101) return state.SkipWithError("no websocket");
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(TimeMs([&] {
      tab.Send("logo-command", R"({"command":"openlink \"x","haltAll":true})");
      if (!tab.ReadEvent("open-url")) state.SkipWithError("no open-url");
    }));
  }
  Percentiles(state, ms);
}
// The fixed count gives the percentiles a known number of samples. Real time is used because the
// waiting for a reply would hardly show in this thread's CPU time.
BENCHMARK(BM_CommandToOpenURL)->Iterations(200)->UseRealTime();

void BM_PauseToState(benchmark::State& state) {
  auto& rig = TheRig();
  WsClient tab;
  if (tab.Connect(rig.port) != 101) return state.SkipWithError("no websocket");
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(TimeMs([&] {
      tab.Send("pause-cont", "\"\"");
      if (!tab.ReadEvent("set-pause-state")) state.SkipWithError("no set-pause-state");
    }));
  }
  Percentiles(state, ms);
}
BENCHMARK(BM_PauseToState)->Iterations(400)->UseRealTime();

void BM_PrintToText(benchmark::State& state) {
  auto& rig = TheRig();
  WsClient tab;
  if (tab.Connect(rig.port) != 101) return state.SkipWithError("no websocket");
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    // A new word each pass, so successive prints differ. The first one sends {"command":"print
    // \"w1","haltAll":true}.
    const std::string word = "w" + std::to_string(++n);
    ms.push_back(TimeMs([&] {
      tab.Send("logo-command", R"({"command":"print \")" + word + R"(","haltAll":true})");
      // Updates that do not mention TEXT are read and dropped. The return below leaves just the
      // timed lambda, not the benchmark.
      for (;;) {
        auto m = tab.ReadEvent("textbuffer-response");
        if (!m) {
          state.SkipWithError("no textbuffer-response");
          return;
        }
        // The word's last letter lands in the last update.
        if (m->find("TEXT") != std::string::npos) break;
      }
    }));
  }
  Percentiles(state, ms);
}
BENCHMARK(BM_PrintToText)->Iterations(100)->UseRealTime();

// 100 sessions send 100 events each while the newest measures its own round trips.
void BM_ManySessions(benchmark::State& state) {
  auto& rig = TheRig();
  for (auto _ : state) {
    // The sender threads hold references into this vector, so it is filled completely before they
    // start and outlives them.
    std::vector<std::unique_ptr<WsClient>> tabs;
    for (int i = 0; i < 100; ++i) {
      tabs.push_back(std::make_unique<WsClient>());
      if (tabs.back()->Connect(rig.port) != 101) return state.SkipWithError("no websocket");
    }
    WsClient newest;
    if (newest.Connect(rig.port) != 101) return state.SkipWithError("no websocket");
    std::vector<double> ms;
    std::atomic<bool> sending{true};
    const double all = TimeMs([&] {
      std::vector<std::jthread> senders;
      for (auto& t : tabs) {
        senders.emplace_back([&t] {
          for (int e = 0; e < 100; ++e) t->Send("render-complete", "null");
        });
      }
      while (ms.size() < 50) {
        ms.push_back(TimeMs([&] {
          newest.Send("pause-cont", "\"\"");
          (void)newest.ReadEvent("set-pause-state");
        }));
      }
      // Clearing joins the threads, so the total time runs until all 10,000 events are sent, even
      // if the 50 round trips finish sooner.
      senders.clear();
      sending = false;
    });
    state.counters["all_sent_ms"] = all;
    Percentiles(state, ms);
  }
}
// The counters are assigned, not summed, so a single iteration reports exactly what it measured.
BENCHMARK(BM_ManySessions)->Iterations(1)->UseRealTime();

}  // namespace
