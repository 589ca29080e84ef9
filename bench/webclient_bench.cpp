// bench-deps: gq_webclient gq_kelbrin gq_kelbrin_headless gq_core_dialect_logo
// gq_core_hardware_servicebus nlohmann_json::nlohmann_json The project service client against the
// fake service on 127.0.0.1: the user profile of 1,000 projects asked for through the Logo side
// until SendUserProfile reaches a subscriber (and the decode of that profile alone), a ping on a
// new connection, and a 1 MB workspace.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/hardware/servicebus/servicebus.h"
#include "kelbrin/headless/headless_console.h"
#include "kelbrin/project_service.h"
#include "webclient/testing/fake_project_service.h"
#include "webclient/web_client.h"

namespace {

using namespace gq;
namespace sb = servicebus;
using webclient::testsupport::FakeProjectService;

// Measures the client through one shared rig, which holds the fake service, a logged-in client, a
// booted console and a bus subscriber. A profile request goes out on the service bus, passes
// through the registered client to the fake service, and comes back as a bus message that the
// subscriber counts. The decode benchmark uses the same JSON text without the network, so the two
// times can be compared.
std::string ProfileBody() {
  webclient::JUserProfile profile;
  profile.User.Name = "ann";
  profile.User.Id = 1;
  for (int i = 0; i < 1000; ++i) {
    webclient::JProject p;
    p.Id = i + 1;
    p.Name = "Project number " + std::to_string(i);
    p.Description =
        "A project of the benchmark, with a description of some length " + std::string(120, 'd');
    p.Active = true;
    p.PublishedId = 1000 + i;
    p.UserId = 1;
    p.UserName = "ann";
    p.AgeStr = "3 days";
    p.Signature = "sig" + std::to_string(i);
    profile.Projects.push_back(std::move(p));
  }
  return webclient::EncodeJSON(profile);
}

class Recorder : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest&) override {
    ++count;
    return {std::nullopt, true};
  }
  // Forwards to the request handler, so a message is counted whichever of the two ways it is
  // delivered.
  void InjectServiceBusRequest(const sb::ServiceBusRequest& r) override {
    HandleServiceBusRequest(r);
  }
  // Atomic so that the handler may run on a different thread from the benchmark loop that reads
  // it.
  std::atomic<int> count{0};
};

struct Rig {
  // Declared first so that HOME already points to the temporary directory when the constructor
  // boots the console. mkdtemp replaces the X's in dir in place, so dir must be a writable array.
  // If it fails, home is empty, HOME is left alone and the destructor removes nothing.
  std::string home = [] {
    char dir[] = "/tmp/gq-webclient-bench-XXXXXX";
    const char* made = ::mkdtemp(dir);
    if (made) ::setenv("HOME", made, 1);
    return std::string(made ? made : "");
  }();
  FakeProjectService fake;
  std::unique_ptr<logo::headless::HeadlessConsole> console;
  std::shared_ptr<webclient::WebClient> client;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::string body = ProfileBody();

  Rig() {
    fake.AddUser("ann", "pw");
    fake.SetProfileBody(body);
    // The workspace is 1 << 20 = 1,048,576 characters under id 5; BM_GetWorkspace1MB asks for that
    // id and checks that size.
    fake.AddProject({5, "Big", std::string(1 << 20, 'w'), "ann"});
    auto booted = logo::headless::HeadlessConsole::Boot();
    if (booted) console = std::move(*booted);
    webclient::WebClientConfig config{fake.Base(), fake.Salt(), {}};
    // Raises the reply limit to 32 × 1,048,576 = 33,554,432 bytes, well above the workspace. It
    // has to be set before the client is constructed from config.
    config.Limits.MaxBody = 32 << 20;
    client = std::make_shared<webclient::WebClient>(config);
    (void)client->Login("ann", "pw");
    logo::SetWebClient(kelbrin::NewProjectServiceClient(client));
    sb::Subscribe(0, sb::SendUserProfile, recorder);
  }
  // The subscriber leaves the bus first. The console is released explicitly because members are
  // otherwise destroyed only after this body, when its home directory would already be gone.
  ~Rig() {
    sb::Unsubscribe(0, recorder.get());
    console.reset();
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

Rig& TheRig() {
  // Built on the first call and then shared, so its setup runs once and outside the timed loops,
  // since each benchmark fetches it before its loop.
  static Rig rig;
  return rig;
}

void BM_RequestUserProfile(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    const int before = rig.recorder->count.load();
    (void)sb::SendServiceBusMessage(0, sb::RequestUserProfile, std::string());
    // The count is read as soon as the send returns, so the profile must have arrived by then, and
    // exactly once. A missing or a repeated message both fail the benchmark.
    if (rig.recorder->count.load() != before + 1) state.SkipWithError("no SendUserProfile");
  }
  state.counters["bytes"] = static_cast<double>(rig.body.size());
}
BENCHMARK(BM_RequestUserProfile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_DecodeUserProfile(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    // A new profile for each pass, so decoding never starts with the projects of the pass before.
    webclient::JUserProfile profile;
    benchmark::DoNotOptimize(webclient::DecodeJSON(rig.body, profile));
  }
}
BENCHMARK(BM_DecodeUserProfile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PingNewConnection(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    if (!rig.client->Ping()) state.SkipWithError("ping failed");
  }
}
BENCHMARK(BM_PingNewConnection)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GetWorkspace1MB(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    auto ws = rig.client->GetWorkspace(5);
    if (!ws || ws->Workspace.size() != (1u << 20)) state.SkipWithError("workspace failed");
  }
}
BENCHMARK(BM_GetWorkspace1MB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
