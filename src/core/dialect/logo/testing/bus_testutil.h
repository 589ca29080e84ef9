/*
 * Lets a test drive the bus handler without a network, real waits or running triggers, and keeps
 * records to check afterwards. BusFixture does the wiring: requests go onto its bus, the handler
 * gets the ones of its own kinds, and the other kinds land in the recorder. Work may happen on the
 * consumer thread, so the recorders lock their lists; call Idle before reading results that depend
 * on it. The trigger registries, services and settings are process-wide and the destructor resets
 * them, so two fixtures must not be alive at once.
 */
#pragma once
// Test support for the bus handler: a subscriber that records what the driver sends, trigger
// registries that record what fires, a web client that answers from tables, and a fixture that
// puts the handler on a bus of its own with a clock the test moves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/token_list.h"
#include "utils/testing/wait_until.h"

namespace gq::logo::testsupport {

// Holds its own copy of the type and payload, so it can be examined after the request itself is
// gone.
struct Sent {
  servicebus::ServiceBusRequestType Type;
  servicebus::PayloadValue Payload;
  template <class T>
  const T* As() const {
    return Payload.Get<T>();
  }
  std::string Text() const {
    // A payload that holds no string falls back to its own Text(), so Texts() also works for kinds
    // that carry something else.
    auto* s = Payload.Get<std::string>();
    return s ? *s : Payload.Text();
  }
};

class RecordingSubscriber : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    std::lock_guard lock(mu_);
    sent_.push_back({r.Type, r.Payload});
    return {std::nullopt, true};
  }
  // Injected requests join the same list as sent ones, in order of arrival. No lock is taken here
  // because HandleServiceBusRequest takes it and std::mutex is not recursive.
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& r) override {
    HandleServiceBusRequest(r);
  }
  std::vector<Sent> All() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  std::vector<Sent> Of(servicebus::ServiceBusRequestType kind) {
    std::vector<Sent> out;
    // Works on the copy from All(), so the lock is already released; a request that arrives during
    // the loop is not in this result.
    for (auto& s : All()) {
      if (s.Type == kind) out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Texts(servicebus::ServiceBusRequestType kind) {
    std::vector<std::string> out;
    for (auto& s : Of(kind)) out.push_back(s.Text());
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    sent_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<Sent> sent_;
};

struct Fired {
  std::string Registry;  // "turtles" or "bales"
  std::string Kind;
  std::string Args;
};

// Notes the trigger and runs nothing. The log and its mutex come from outside so that the
// recorders for turtles and bales can share one list, which keeps the order of events across both.
class RecordingTriggers : public RecordTriggerManager {
 public:
  RecordingTriggers(std::string name, std::shared_ptr<std::vector<Fired>> log,
                    std::shared_ptr<std::mutex> mu)
      : name_(std::move(name)), log_(std::move(log)), mu_(std::move(mu)) {}
  void RunTriggers(LogoDriver&, const std::string& kind, const types::TokenListPtr& args) override {
    std::lock_guard lock(*mu_);
    log_->push_back({name_, kind, Show(args)});
  }
  void ResetAll(LogoDriver&) override {
    std::lock_guard lock(*mu_);
    // A reset goes into the same log as the triggers, so a test can check what fired before and
    // after it.
    log_->push_back({name_, "resetall", ""});
  }

 private:
  std::string name_;
  std::shared_ptr<std::vector<Fired>> log_;
  std::shared_ptr<std::mutex> mu_;
};

// Answers from its tables; a missing entry fails with "missing".
class FakeWebClient : public GQWebClient {
 public:
  // Empty means not logged in: GetProfile then fails, while the project and blob calls do not look
  // at it.
  std::string user;
  // Fill the tables before the handler can use them: Find reads them without taking mu.
  std::map<int64_t, ProjectText> workspaces, published, templates;
  std::map<int64_t, ProjectRecord> projects, publishedRecords;
  std::map<int64_t, ProjectRecord> ownByPub;
  std::map<int64_t, ProjectResources> blobs, publishedBlobs, templateBlobs;
  std::map<int64_t, std::vector<uint8_t>> blobData;
  // Ids count up from here: two publishes give 500 and 501, two uploads 900 and 901. A call that
  // fails uses up no id.
  int64_t nextPublished = 500, nextBlob = 900;
  bool failUpload = false, failRegister = false;
  std::vector<std::string> calls;
  std::vector<std::pair<int64_t, std::string>> registered;  // blob and name
  std::mutex mu;

  // Every override except User() calls this first, before it decides on failure, so calls also
  // lists the attempts that failed. The lock is released on return, which lets SaveProjectResource
  // take mu again.
  void Call(const std::string& c) {
    std::lock_guard lock(mu);
    calls.push_back(c);
  }
  template <class M, class K>
  static auto Find(M& m, const K& k) -> Result<typename M::mapped_type> {
    auto it = m.find(k);
    if (it == m.end()) return Fail("missing");
    return it->second;
  }

  std::string User() override { return user; }
  Result<UserProfile> GetProfile() override {
    Call("GetProfile");
    if (user.empty()) return Fail("@Not logged in.");
    return UserProfile{user, {}};
  }
  Result<ProjectText> GetWorkspace(int64_t id) override {
    Call("GetWorkspace");
    return Find(workspaces, id);
  }
  Result<ProjectRecord> GetProject(int64_t id) override {
    Call("GetProject");
    return Find(projects, id);
  }
  Result<ProjectRecord> GetPublished(int64_t id) override {
    Call("GetPublished");
    return Find(publishedRecords, id);
  }
  Result<ProjectText> GetPublishedWorkspace(int64_t id) override {
    Call("GetPublishedWorkspace");
    return Find(published, id);
  }
  Result<std::optional<ProjectRecord>> GetUserProjectByPubIdSignature(int64_t id,
                                                                      const std::string&) override {
    Call("GetUserProjectByPubIdSignature");
    auto it = ownByPub.find(id);
    // Having no own project for this published id is a success with an empty optional, unlike the
    // "missing" failure that Find gives.
    if (it == ownByPub.end()) return std::optional<ProjectRecord>{};
    return std::optional<ProjectRecord>{it->second};
  }
  Result<ProjectText> GetTemplateWorkspace(int64_t id) override {
    Call("GetTemplateWorkspace");
    return Find(templates, id);
  }
  Result<int64_t> PublishProject(int64_t id) override {
    // The id is part of the logged text, so a test looks for "PublishProject 7" and not the bare
    // name; DeleteProject and UnDeleteProject log the same way.
    Call("PublishProject " + std::to_string(id));
    if (!projects.contains(id)) return Fail("@No such project.");
    return nextPublished++;
  }
  Status UnPublishProject(int64_t) override {
    Call("UnPublishProject");
    return {};
  }
  Result<ForkReply> ForkProject(int64_t id) override {
    Call("ForkProject");
    if (!projects.contains(id)) return Fail("@No such project.");
    // Forking 7 answers 8, but no entry for 8 is added to projects; a test that goes on to load
    // the fork must supply it.
    return ForkReply{id + 1, "a\nb"};
  }
  // Checks only that the id is in the table and leaves the entry there, so a later UnDeleteProject
  // of the same id succeeds.
  Status DeleteProject(int64_t id) override {
    Call("DeleteProject " + std::to_string(id));
    if (!projects.contains(id)) return Fail("missing");
    return {};
  }
  Status UnDeleteProject(int64_t id) override {
    Call("UnDeleteProject " + std::to_string(id));
    if (!projects.contains(id)) return Fail("missing");
    return {};
  }
  Status SetSharePath(int64_t, const std::string&) override {
    Call("SetSharePath");
    return {};
  }
  Result<ProjectResources> GetBlobs(int64_t id) override {
    Call("GetBlobs");
    return Find(blobs, id);
  }
  Result<ProjectResources> GetPublishedBlobs(int64_t id) override {
    Call("GetPublishedBlobs");
    return Find(publishedBlobs, id);
  }
  Result<ProjectResources> GetTemplateBlobs(int64_t id) override {
    Call("GetTemplateBlobs");
    return Find(templateBlobs, id);
  }
  Result<std::vector<uint8_t>> GetBlob(int64_t id) override {
    Call("GetBlob");
    return Find(blobData, id);
  }
  Result<int64_t> UploadBlob(const std::vector<uint8_t>&, const std::string&) override {
    Call("UploadBlob");
    if (failUpload) return Fail("upload failed");
    return nextBlob++;
  }
  Status SaveProjectResource(int64_t, int64_t blob, const std::string& name,
                             const std::string&) override {
    Call("SaveProjectResource");
    // Fails before the name is noted, so registered holds only the resources that were accepted.
    if (failRegister) return Fail("register failed");
    std::lock_guard lock(mu);
    registered.emplace_back(blob, name);
    return {};
  }
};

// No waits: halts run at once.
struct NoWaitServices : WorkspaceServices {
  // Atomic because a halt can come from the consumer thread while the test reads the count.
  std::atomic<int> halts{0};
  void Sleep(std::chrono::milliseconds) override {}
  void StopAllBales(bool) override { ++halts; }
  void StopAudio() override {}
  void StopMusic() override {}
  void PauseContState(bool) override {}
};

inline std::shared_ptr<PrimitiveRegistry> BusTestRegistry() {
  // Built on the first call and shared by later fixtures, so a change one test makes to it is seen
  // by the next.
  static const std::shared_ptr<PrimitiveRegistry> registry = LanguageRegistry();
  return registry;
}

// The handler on a bus of its own, subscribed as the interpreter subscribes it, with a recorder
// for every kind the driver sends, a clock the test moves and lines recorded instead of run.
struct BusFixture {
  servicebus::ServiceBus bus{1};
  std::shared_ptr<RecordingSubscriber> out = std::make_shared<RecordingSubscriber>();
  std::shared_ptr<std::vector<Fired>> fired = std::make_shared<std::vector<Fired>>();
  std::shared_ptr<std::mutex> firedMu = std::make_shared<std::mutex>();
  std::shared_ptr<FakeWebClient> web = std::make_shared<FakeWebClient>();
  std::shared_ptr<MemoryMediaStore> media = std::make_shared<MemoryMediaStore>();
  std::shared_ptr<NoWaitServices> services = std::make_shared<NoWaitServices>();
  // Starts an hour past the clock's zero, so a default time_point counts as an hour ago and a test
  // can step back a little without going negative.
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::mutex linesMu;
  // Appended together with lineThreads under linesMu, so entry i of one belongs to entry i of the
  // other.
  std::vector<std::string> lines;
  std::vector<std::thread::id> lineThreads;
  CapturingConsole console;
  std::unique_ptr<TestDriver> t;
  std::shared_ptr<LogoBusDriver> handler;
  std::jthread consumer;

  explicit BusFixture(bool startConsumer = true) {
    SetTriggerRegistries(std::make_shared<RecordingTriggers>("turtles", fired, firedMu),
                         std::make_shared<RecordingTriggers>("bales", fired, firedMu));
    SetWorkspaceServices(services);
    DriverServices s;
    s.Registry = BusTestRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    t = std::make_unique<TestDriver>(std::move(s));
    // The driver keeps the address of a member here, which is why the destructor sets it back to
    // null.
    t->d->ent = &console;
    LogoBusParts parts;
    parts.Bus = &bus;
    // Reads the field on each call, so assigning to now moves the handler's time at once. The
    // captured this means the fixture must outlive any use of the parts.
    parts.Now = [this] { return now; };
    parts.Web = web;
    parts.Media = media;
    // Reports success for any line, so a test sees which lines were asked for but not what they
    // would do.
    parts.RunLine = [this](LogoDriver&, const std::string& line) -> Status {
      std::lock_guard lock(linesMu);
      lines.push_back(line);
      lineThreads.push_back(std::this_thread::get_id());
      return {};
    };
    handler = std::make_shared<LogoBusDriver>(t->d, std::move(parts));
    for (auto kind : LogoBusKinds()) bus.Subscribe(0, kind, handler);
    // Gives the recorder the kinds below LastSBRT that the handler does not take. A kind listed in
    // LogoBusKinds is therefore not recorded in out.
    for (int k = 0; k < servicebus::LastSBRT; ++k) {
      auto kind = servicebus::ServiceBusRequestType(k);
      bool mine = false;
      for (auto m : LogoBusKinds()) mine = mine || m == kind;
      if (!mine) bus.Subscribe(0, kind, out);
    }
    if (startConsumer) Start();
  }
  void Start() {
    // The thread holds its own reference to the handler, which keeps it alive until
    // ConsumeNotifications returns.
    consumer = std::jthread([h = handler](std::stop_token stop) { h->ConsumeNotifications(stop); });
    // Holds the test back until the handler reports that it receives notifications, so that none
    // is sent too early. A timeout is recorded as a failure, but the test goes on.
    EXPECT_TRUE(utils::testing::WaitUntil([&] { return handler->ReceiveNotifications(); }))
        << "the notification consumer did not start";
  }
  ~BusFixture() {
    // The order matters: stop the handler, signal and join the thread, and only then clear the
    // console, registries and services that the thread may still be using. If Start was not
    // called, joinable() is false and the join is skipped.
    if (handler) handler->StopNotifications();
    consumer.request_stop();
    if (consumer.joinable()) consumer.join();
    handler.reset();
    t->d->ent = nullptr;
    SetTriggerRegistries(nullptr, nullptr);
    SetWorkspaceServices(nullptr);
    // Process-wide values: without these lines a flag or project id set in one test would carry
    // over into the next.
    settings::LogoSuspendThreads = false;
    settings::NoEscape = false;
    settings::BlockPaste = false;
    settings::SaveInProgress = 0;
    settings::GuardedSaveRunning = false;
    settings::WASMProjectID = -1;
    settings::WASMPublishedID = -1;
    settings::WASMOrigUserID = -1;
    settings::WASMProjectName.Set("untitled");
    settings::WASMProjectDescription.Set("Describe your project here!!");
    settings::WASMProjectCreators.Set({});
    settings::WASMOrigProjectName.Set("");
  }
  LogoDriver& d() { return *t->d; }
  servicebus::ServiceBusSendResult Send(servicebus::ServiceBusRequestType kind,
                                        const servicebus::PayloadValue& payload = {}) {
    return bus.Send(0, kind, payload);
  }
  void Inject(servicebus::ServiceBusRequestType kind,
              const servicebus::PayloadValue& payload = {}) {
    bus.Inject(0, kind, payload);
  }
  // Check the result: the wait is limited to five seconds, and the records may be incomplete if
  // the handler is still busy.
  bool Idle() { return handler->WaitIdle(std::chrono::seconds(5)); }
  std::vector<Fired> Fires() {
    std::lock_guard lock(*firedMu);
    return *fired;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(linesMu);
    return lines;
  }
  // The thread each line ran on.
  std::vector<std::thread::id> LineThreads() {
    // Compare an entry with consumer.get_id() to tell whether a line was run by the consumer or by
    // the test's own thread.
    std::lock_guard lock(linesMu);
    return lineThreads;
  }
};

}  // namespace gq::logo::testsupport
