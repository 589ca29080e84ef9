#pragma once
// LogoBusDriver: the main Logo driver's receiver on the service bus. It answers every kind of
// LogoBusKinds() (all reported handled, with an empty answer): workspace text for the browser
// editor, console paste and Enter, help and value look-ups, the user's projects in the project web
// service, image and sound resources, halts and pauses, and input events that fire the Logo
// triggers.
//
// Threads. A sent request runs on the sender's thread. An injected one is queued (256 at most)
// and runs on the notification thread (ConsumeNotifications), one at a time; injections before
// that thread runs, and after it has ended, are dropped. An injection never waits long: when the
// queue is full the request is dropped and logged, so the window thread never waits on the
// machine. Lines for the main driver and file loads go to one owned worker, which hands each to
// the dialect's line entry (run on the slot's own thread); the worker and the colour timer are
// stopped and joined by the destructor. The handler holds no lock of its own while it works; the
// parts it calls guard their own data.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/syncmanager/bounded_queue.h"

namespace gq::logo {

class LogoDriver;
}  // namespace gq::logo
namespace gq::types {
class TokenList;
}  // namespace gq::types
namespace gq::logo {
class GQWebClient;
class MediaStore;
class TimerSet;

// The kinds the driver subscribes to, in the order of its table.
std::vector<servicebus::ServiceBusRequestType> LogoBusKinds();

struct LogoBusParts {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The bus messages go to; the process bus when none.
  servicebus::ServiceBus* Bus = nullptr;
  Clock Now;  // steady clock when empty
  // None: the process-wide client and store, asked at each request.
  std::shared_ptr<GQWebClient> Web;
  std::shared_ptr<MediaStore> Media;
  // Shares the scene: the picture's link. Fails until scene sharing lands.
  std::function<Result<std::string>(LogoDriver&, const std::string& user, const std::string& title,
                                    const std::string& description)>
      ShareVectors;
  // The scene as PNG bytes. Fails until scene capture lands.
  std::function<Result<std::vector<uint8_t>>(LogoDriver&, int width, int height, bool allowTrans)>
      CapturePNG;
  // Runs a line on the main driver as if typed; the dialect's line entry when empty.
  std::function<Status(LogoDriver&, const std::string&)> RunLine;
  // The player's base address.
  std::string PlayerBase = "http://localhost:1967";
  // How long a thread other than the notification thread may wait for room in the queue.
  std::chrono::milliseconds InjectWait{2};
  // How long alert-style waits and the red flash last.
  std::chrono::milliseconds FlashTime{1000};
};

class LogoBusDriver : public servicebus::ServiceBusSubscriber {
 public:
  static constexpr size_t kQueueSize = 256;

  LogoBusDriver(std::shared_ptr<LogoDriver> driver, LogoBusParts parts = {});
  ~LogoBusDriver() override;
  LogoBusDriver(const LogoBusDriver&) = delete;
  LogoBusDriver& operator=(const LogoBusDriver&) = delete;

  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) override;
  void ServiceBusProcessPending() {}

  // The notification thread's body: runs until the stop or StopNotifications.
  void ConsumeNotifications(std::stop_token stop);
  // Readies the queue and marks the driver receiving with no thread yet: the first injection
  // calls launch(true), which is to run ConsumeNotifications on a thread, and the loop takes the
  // queue as it stands. A stop before that calls launch(false). Each launch is called once.
  void ArmNotifications(std::function<void(bool launch)> launch);
  // Forgets a launch not yet called; with no loop running, closes the queue and drops its content.
  void DisarmNotifications();
  // Ends the notification thread (the driver reset); later injections are dropped.
  void StopNotifications();
  bool ReceiveNotifications() const { return receiving_.load(); }
  // Blocks until the queue and the worker have nothing left (bounded by the timeout). For tests
  // and the benchmark.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // Requests dropped because the queue was full or closed.
  uint64_t Dropped() const { return dropped_.load(); }

  // ---- project blobs ----
  servicebus::NotifyWorkspaceBlobList loadProjectBlobs(int64_t id, bool published);
  servicebus::NotifyWorkspaceBlobList loadTemplateBlobs(int64_t id);
  servicebus::NotifyWorkspaceBlobList saveProjectImageBlobs();
  servicebus::NotifyWorkspaceBlobList saveProjectAudioBlobs();

  LogoDriver& Driver() { return *driver_; }

 private:
  using Req = servicebus::ServiceBusRequest;
  struct KindRow {
    servicebus::ServiceBusRequestType Kind;
    void (*Run)(LogoBusDriver&, const Req&);
  };
  // Every kind the driver serves with its handler.
  static std::span<const KindRow> Rows();
  friend std::vector<servicebus::ServiceBusRequestType> LogoBusKinds();
  void Dispatch(const Req& r);
  void Send(servicebus::ServiceBusRequestType kind, const servicebus::PayloadValue& payload = {});
  void Inject(servicebus::ServiceBusRequestType kind, const servicebus::PayloadValue& payload = {});
  void GeneralError(const std::string& text);
  void GeneralSuccess(const std::string& text);
  std::chrono::steady_clock::time_point Now() const;
  std::shared_ptr<GQWebClient> Web() const;
  std::shared_ptr<MediaStore> Media() const;
  // Queues work for the worker; false when it is stopped or full.
  bool Post(std::function<void()> work);
  // Runs work that reads or changes the main driver's scopes or workspace on the driver's own
  // thread, between its lines (at once when no interpreter runs it). Work that comes after this
  // receiver is destroyed is skipped; WaitIdle counts it until it has run.
  void OnSlot(std::function<void()> work);
  // Runs work at once, or after the slot work still waiting when some is (an answer that must see
  // an edit sent before it).
  void AfterSlotWork(std::function<void()> work);
  void Work(std::stop_token stop);
  // Takes n off the busy count and wakes WaitIdle when nothing is left.
  void Settle(int64_t n = 1);
  Status RunLine(const std::string& line);
  void Halt();

  // ---- input, control and resource kinds ----
  void FireTriggers(const std::string& kind, const std::shared_ptr<types::TokenList>& args,
                    bool bales);
  void OnMouse(const Req& r);
  void OnKey(const Req& r);
  void OnButton(const Req& r);
  void OnPaddle(const Req& r);
  void OnNearMissile(const Req& r);
  void OnRunFlag();
  void OnInit();
  void OnHaltMain();
  void OnPauseCont();
  void OnAudioComplete(const Req& r);
  void OnDictionary();
  void OnLoadImage(const Req& r);
  void OnLoadAudio(const Req& r);
  void OnLoadResources(const Req& r);

  // ---- editor and workspace-text kinds ----
  void OnLoadFile(const Req& r);
  void OnLoadFileURL(const Req& r, bool import);
  void OnMerge(const Req& r);
  void OnPaste(const Req& r);
  void OnSync();
  void OnExecOnThread(const Req& r);
  void OnRunPrompt();
  void OnEditContext(const Req& r);
  void EditContextOf(const std::string& context);
  void OnEditProc(const Req& r);
  void OnLoadHistory(const Req& r);
  void OnInfo(const Req& r);
  void OnHelp(const Req& r);
  void OnRequestWorkspace();
  void ConsoleReport(const servicebus::LogoErrorDetails& details);
  std::vector<std::string> FullText(bool title);

  // ---- project kinds ----
  void OnSaveUser(const Req& r);
  void OnProfile(const Req& r);
  void OnLoadUser(int64_t id);
  void OnShare(const Req& r);
  void OnPublish(const Req& r, bool embed);
  void OnUnPublish(const Req& r);
  void OnFork(const Req& r);
  void OnLoadPublished(const Req& r);
  void OnDelete(const Req& r, bool undelete);
  void OnTemplate(const Req& r);
  void OnDownloadPNG();
  void OnPlayerEmbed();
  struct LoadSpec;
  void ProjectLoad(const std::string& name, const std::string& source, const LoadSpec& spec);
  void ProjectLoadHere(const std::string& name, const std::string& source, const LoadSpec& spec);
  std::string PlayerLink(int64_t publishedId) const;

  std::shared_ptr<LogoDriver> driver_;
  LogoBusParts parts_;
  std::atomic<bool> receiving_{false};
  std::mutex events_mu_;  // guards events_ being replaced, and launch_
  std::shared_ptr<syncmanager::BoundedQueue<Req>> events_;
  std::function<void(bool)> launch_;  // armed, not yet called
  std::atomic<std::thread::id> consumer_{};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int64_t> busy_{0};  // requests taken and not yet handled, worker jobs included
  // WaitIdle sleeps on idle_cv_ until busy_ falls to zero. Taken alone, never with another lock.
  std::mutex idle_mu_;
  std::condition_variable idle_cv_;
  std::mutex tap_mu_;
  std::chrono::steady_clock::time_point lastInitTap_{};
  std::shared_ptr<TimerSet> timers_;
  std::unique_ptr<syncmanager::BoundedQueue<std::function<void()>>> work_;
  // The worker starts with the first job: most slots never post one.
  std::once_flag worker_once_;
  std::jthread worker_;
  struct SlotLife {
    std::recursive_mutex Mu;  // held while the work runs, which may queue more
    bool Alive = true;
  };
  std::shared_ptr<SlotLife> slot_life_ = std::make_shared<SlotLife>();
  std::atomic<int64_t> slot_pending_{0};
};

// The lines, in order, that do not begin with remove.
std::vector<std::string> filterPrefix(const std::vector<std::string>& lines,
                                      std::string_view remove);
// The text with &, <, >, ' and " as HTML entities.
std::string HTMLEscape(std::string_view text);
// The help entry's kept lines as HTML, tooltip or full form.
std::string FormatHelpHTML(const std::vector<std::string>& lines, bool tooltip);
// A character code as one UTF-8 character; U+FFFD for a code that is no character.
std::string CharacterOfCode(int64_t code, bool* valid = nullptr);

}  // namespace gq::logo
