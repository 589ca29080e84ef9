#pragma once
// Producer: the owner of the machine slots (one, slot 0) and their whole life. It creates the
// slot's machine from the profile and a pending launch record, starts it, applies its defaults and
// launch configuration, rebuilds it on request (reboot service), hands it music (music service),
// boots packs and keeps each slot's presentation state.
//
// Threads: the caller of NewProducer and Run (the machine thread), the thread of the reboot and
// music polls (unless RunUntil serves them) and one short-lived thread per reboot; all owned by
// the producer and joined by Shutdown.
// Creation of a slot holds that slot's creation lock, so two creators never both install a
// machine: the second stops the first one's machine and installs its own. A machine enters the
// slot table only once its threads run, so whoever finds it there and stops it stops it for good.
// The slot table entry sits behind its own small lock; readers take the reference once per use.
//
// Lock order: create_mu_ before vm_mu_; console_mu_, fields_mu_ and threads_mu_ are leaves. No lock
// but create_mu_ is held while a slot's threads are stopped or a task is awaited. The holder of
// create_mu_ may be waiting for the slot's scheduler thread, so that thread never simply blocks
// on it: while it waits it serves the slot's tasks, and it gives up once its machine is dying.
//
// Files: producer.cpp (creation, boot, housekeeping), producer_select.cpp (selection, world stop
// and resume, input), producer_services.cpp (reboot and music services), producer_pack.cpp (pack
// boot, control programs, presentation state).

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/producable.h"
#include "core/task.h"
#include "runestring/runestring.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::syncmanager {
template <class T>
class BoundedQueue;
}  // namespace gq::syncmanager

namespace gq::core {

class VM;
class TaskGroup;
struct VMLauncherConfig;

inline constexpr int64_t kNumSlots = 1;

// Raised by NewProducer; the slot's boot check waits for it.
bool ProducerIsReady();
void SetProducerIsReady(bool ready);

// A count of the moments a teardown may have ended: a slot group's last function returned, a
// producer marked its final stop. A watcher of the teardown sleeps until the count moves rather
// than polling for the end.
uint64_t SettleChanges();
void NoteSettleChange();
// Sleeps until the count differs from seen, or until the deadline; true when it moved.
bool WaitSettleChange(uint64_t seen, std::chrono::steady_clock::time_point until);

class Producer : public interfaces::Producable, public std::enable_shared_from_this<Producer> {
 public:
  explicit Producer(std::shared_ptr<memory::MemoryMap> ram);
  // Stops the services and the slot.
  ~Producer() override;
  Producer(const Producer&) = delete;
  Producer& operator=(const Producer&) = delete;

  // ---- Producable, in slot order ----
  void Activate(int64_t slot) override;
  bool AmIActive(interfaces::Interpretable& ent) override;
  Status BootStrap(const std::string& path) override;
  void Broadcast(const interfaces::InfernalMessage& message) override;
  void CallEndRemotes() override;
  void DropInterpreter(int64_t slot) override;
  void DropVM(int64_t slot) override;
  int64_t GetContext() override;
  interfaces::InterpretablePtr GetInterpreter(int64_t slot) override;
  std::vector<interfaces::InterpretablePtr> GetInterpreterList() override;
  std::pair<double, double> GetMasterLayerPos(int64_t slot) override;
  std::function<void(int64_t)> GetMemoryCallback(int64_t slot) override;
  std::pair<int64_t, interfaces::Duration> GetMinWait() override;
  int64_t GetNumInterpreters() override;
  bool HasRunningInterpreters() override;
  void Parse(const std::string& line) override;
  void PausePilotrigs() override;
  void Post(int64_t slot) override;
  void RestartInterpreter(int64_t slot) override;
  void ResumePilotrigs() override;
  void Run() override;
  void Select(int64_t slot) override;
  Status SetContext(int64_t slot) override;
  Status SetInputContext(int64_t slot) override;
  void SetMasterLayerPos(int64_t slot, double x, double y) override;
  void SetNeedsPrompt(bool on) override;
  void SetPState(int64_t slot, interfaces::PresentablePtr state,
                 const std::string& source) override;
  void SetPresentationSource(int64_t slot, const std::string& source) override;
  void Stop() override;
  void StopAudio() override;
  void StopPilotrigs() override;

  // ---- Creation, boot and housekeeping (producer.cpp) ----
  // Builds and starts a fresh machine in the slot, stopping the one it replaces. An error for a
  // slot number outside the table.
  Status CreateVM(int64_t slot, VMLauncherConfig* config, std::shared_ptr<TaskGroup> group,
                  ReplyWait wait = ReplyWait::Here);
  // The outcome of the launch requests that the slots' creation sent without waiting: the first
  // failure, which lowers the ready flag.
  Status AwaitLaunches();
  void PreInit(int64_t slot);
  std::shared_ptr<VMLauncherConfig> BuildBootConfig(int64_t slot);
  void RebootVM(int64_t slot);
  // One host file given to a slot: a disk image is recorded and inserted (or the profile
  // switched), a program files a pending launch, a pack reboots the slot on a producer thread.
  // Errors: "no such slot", "invalid drive" (a floppy image for a drive other than 1 or 2), and
  // the read error of a high-capacity image.
  Status VMMediaChange(int64_t slot, int64_t drive, const std::string& filename);
  void ResetSlot(int64_t slot);
  void TerminateSlot(int64_t slot);
  void StopInterpreter(int64_t slot);
  // Runs the housekeeping loop until the stop token is raised (Run never returns); the polls too
  // when the producer was made with ProducerPolls::InRun.
  void RunUntil(std::stop_token stop);

  // ---- Selection, world, input (producer_select.cpp) ----
  // Names the window thread, which must never wait on the slot: on it, Select hands its work to
  // a thread of the producer and returns at once, and GetInterpreter of an empty slot starts the
  // creation there and answers none until the machine exists.
  void SetWindowThread(std::thread::id id);
  bool OnWindowThread() const;
  void StopTheWorld(int64_t slot);
  void ResumeTheWorld(int64_t slot);
  void Halt(int64_t slot);
  std::vector<uint8_t> Freeze(int64_t slot);
  void InjectCommands(int64_t slot, const std::string& text);
  void SetPostCallback(int64_t slot, std::function<void(int64_t)> callback);
  void EndRemotes();
  void ExecutorInit(int64_t slot);
  void ExecutorInitBBC(int64_t slot);
  void ExecutorInitApple2(int64_t slot);
  void Executor(int64_t slot);

  // ---- Services (producer_services.cpp) ----
  // Starts the one thread that serves both polls below, each at its own period.
  void StartServices();
  // Or has RunUntil serve them, on its caller's thread; set before RunUntil starts.
  void PollInRun() { polls_in_run_ = true; }
  // True once Shutdown has stopped every slot: each is torn down and its threads have only their
  // own end left, and no creation can start another. A process that exits next need not wait.
  bool SlotsSettled();
  // Both polls on one thread: music at once and every MusicPeriod, restarts every RebootPeriod.
  void Services(std::stop_token stop);
  // One pass of each poll.
  void RebootPass();
  void MusicPass();
  // When each poll falls due next: music at once and every MusicPeriod, restarts every
  // RebootPeriod.
  struct PollTimes {
    std::chrono::steady_clock::time_point music;
    std::chrono::steady_clock::time_point reboot;
    std::chrono::steady_clock::time_point Next() const { return std::min(music, reboot); }
  };
  PollTimes FirstPolls() const {
    const auto now = std::chrono::steady_clock::now();
    return {now, now + RebootPeriod};
  }
  // The polls that are due, each moved on by its period; none after a stop.
  void PollsDue(PollTimes& due, const std::stop_token& stop);

  // ---- Pack boot, control programs, presentation state (producer_pack.cpp) ----
  void StartPilotrigs();
  void StartPendingControlPrograms();
  std::string GetPresentationSource(int64_t slot);
  interfaces::PresentablePtr GetPState(int64_t slot);
  void ClearPState(int64_t slot);
  // The pack path and the names of the control programs waiting to start.
  std::pair<std::string, std::vector<std::string>> PendingControlPrograms() const;

  // Stops the services, the reboot threads and the slot; joins every thread. Idempotent. Not
  // on a thread of the producer's own.
  void Shutdown();
  // Tells the services and the slot to stop, as Shutdown does first, and returns at once: a
  // caller that will shut the producer down lets them end meanwhile. From any thread.
  void RequestShutdown();

  // The slot's machine, or none; a valid slot number only.
  std::shared_ptr<VM> GetVM(int64_t slot);
  // The slot's machine while its threads run and it is not stopping, or none.
  std::shared_ptr<VM> RunningVM(int64_t slot);
  std::shared_ptr<memory::MemoryMap> AddressSpace() const { return AddressSpace_; }

  // The file-type questions VMMediaChange asks, and the reboot of a pack; tests replace them.
  struct MediaTypes {
    std::function<bool(const std::string&)> IsBootable;
    std::function<bool(const std::string&)> IsBinary;
    std::function<std::pair<std::string, std::string>(const std::string&)> Launchable;
    std::function<std::string(const std::string&)> Runnable;
    std::function<bool(const std::string&, int64_t)> HighCapacity;
  };
  MediaTypes Media = DefaultMediaTypes();
  static MediaTypes DefaultMediaTypes();
  std::function<void(int64_t slot)> PackReboot;

  // Service periods; tests shorten them.
  std::chrono::milliseconds RebootPeriod{500};
  std::chrono::milliseconds MusicPeriod{100};
  std::chrono::milliseconds HousekeepingPeriod{500};
  std::chrono::milliseconds InjectPace{500};

  // ---- Fields ----
  std::atomic<int64_t> Context{0};
  std::atomic<int64_t> InputContext{0};
  std::atomic<int64_t> TimeBetweenInstructionsNS{0};
  std::atomic<int64_t> LastExecute{0};
  std::atomic<int64_t> BootTime{0};
  std::atomic<bool> NeedsPrompt{false};
  std::atomic<bool> RebootNeeded{false};
  std::atomic<bool> EndRemotesNeeded{false};
  std::atomic<bool> Paused{false};
  std::array<std::atomic<uint64_t>, kNumSlots> ThreadActive{};

 private:
  friend class ProducerTestAccess;

  bool ValidSlot(int64_t slot) const { return slot >= 0 && slot < kNumSlots; }
  void SetVM(int64_t slot, std::shared_ptr<VM> vm);

 public:
  // Clears the slot's entry only while it still holds the given machine, so a machine that was
  // never started drops itself and never its successor.
  virtual void DropVMIfOwn(int64_t slot, const VM* own);

 private:
  // Starts fn on a reboot thread owned by the producer; finished ones are reaped.
  void SpawnReboot(std::function<void()> fn);
  // The slot's creation lock. On the scheduler thread of the slot's machine it serves that
  // machine's tasks while waiting, and comes back not owned once the machine is dying.
  std::unique_lock<std::mutex> LockCreate(int64_t slot);
  // Sleeps for d; false when the stop token was raised first.
  static bool SleepFor(std::stop_token stop, std::chrono::nanoseconds d);

  std::shared_ptr<memory::MemoryMap> AddressSpace_;

  std::mutex console_mu_;
  runestring::RuneString Command;
  std::vector<runestring::RuneString> History;
  int64_t HistIndex = 0, InsertPos = 0, Px = 0, Py = 0;

  std::array<std::mutex, kNumSlots> create_mu_;
  mutable std::mutex vm_mu_;
  std::array<std::shared_ptr<VM>, kNumSlots> VMs;

  mutable std::mutex fields_mu_;  // guards the fields below
  std::array<std::function<void(int64_t)>, kNumSlots> PostCallback;
  std::array<std::pair<double, double>, kNumSlots> MasterLayerPos{};
  std::array<bool, kNumSlots> ForceUpdate{};
  std::array<interfaces::PresentablePtr, kNumSlots> PStates;
  std::array<std::string, kNumSlots> LastPStateFile;
  std::string pendingControlPath;
  std::vector<std::string> pendingControlPrograms;

  // Nothing sends on these yet: slot interpreters keep identity 0.
  std::array<std::shared_ptr<syncmanager::BoundedQueue<bool>>, kNumSlots> Quit;

  struct RebootThread {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex threads_mu_;
  std::vector<RebootThread> reboots_;
  // Raised by Shutdown; ends the producer's own waits.
  std::stop_source stop_;
  std::jthread services_;
  bool polls_in_run_ = false;  // set before RunUntil starts
  std::atomic<bool> shut_down_{false};
  // Raised by Shutdown for each slot once it holds the slot's creation lock.
  std::array<std::atomic<bool>, kNumSlots> final_stop_{};
  std::atomic<std::thread::id> window_thread_{};
  // Raised while a creation handed off by the window thread is under way.
  std::atomic<bool> handed_off_{false};
};

using ProducerPtr = std::shared_ptr<Producer>;

// Where the producer's polls (music and restarts) run: on a thread of their own, started by
// NewProducer, or inside RunUntil on its caller's thread, which only sleeps between its passes.
enum class ProducerPolls { OwnThread, InRun };

// When NewProducer raises the ready flag, which lets slot 0 run its boot check: once the slot has
// answered its launch requests, or as soon as they are sent. The slot runs them before its boot
// check either way. A caller that acts on the producer once it is published, as the window does
// with a file to launch, has the console start after that; a console that only waits for the
// boot spares the slot a wait for this thread.
enum class ReadyWhen { Answered, Sent };

// Creates the producer and slot 0 from its pending launch record, starts the services and raises
// the ready flag. The boot command text is not used.
Result<ProducerPtr> NewProducer(std::shared_ptr<memory::MemoryMap> ram, const std::string& boot,
                                ProducerPolls polls = ProducerPolls::OwnThread,
                                ReadyWhen ready = ReadyWhen::Answered);

// The pending launch record of the slot as a launch configuration, consuming the record; none
// when no record is pending.
std::shared_ptr<VMLauncherConfig> ConfigFromPending(int64_t slot);

}  // namespace gq::core
