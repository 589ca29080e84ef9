#pragma once
// VM: one machine slot. It holds the slot's interpreter, its display layers (16 HUD and 16
// graphics entries by layer index, records in the slot's memory words), its task queue and its
// scheduler thread that answers tasks and steps the interpreter. The group's dying signal marks
// the slot dying on the thread that raises it, through a stop callback.
//
// Threads: only the scheduler thread steps the interpreter and runs task handlers; every other
// thread changes the slot through named tasks (ExecuteRequest). A request made on the scheduler
// thread runs inline; a request to a dying or stopped slot ends with "slot is not running".
//
// Lock order: dependants_mu_ before any lock of a dependant slot (StopDependants stops them one
// by one while holding it). layers_mu_, e_mu_, t_mu_, music_mu_ and wake_mu_ are leaves: none is
// held while another lock is taken.
//
// Files: vm.cpp (construction, profile, layers, dependants), vm_scheduler.cpp (threads, loop,
// stop, teardown), vm_preinit.cpp (start-up defaults), vm_tasks*.cpp (the task vocabulary),
// launch_config.cpp (the launch configuration).

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"
#include "core/interfaces/vm.h"
#include "core/task.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::types {
class PacingClock;
}  // namespace gq::types

namespace gq::hardware {
struct MachineSpec;
class AssetReader;
}  // namespace gq::hardware

namespace gq::core {

class Producer;
class SlotBusSubscriber;
struct VMLauncherConfig;

enum VMMode : int { VMModeInterpreter = 0, VMModeEmulator = 1 };

// The slot's lifetime guard: the threads of one slot and the signal that ends them. Kill raises
// the dying signal (the first reason stays); Wait joins every thread and gives the kept reason.
class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts f on a new thread of the group; an error it returns kills the group with that reason.
  void Go(std::function<Status()> f);
  void Kill(std::optional<Error> reason);
  // Joins every thread; not on a thread of the group. Concurrent callers all return only once
  // the threads have ended.
  Status Wait();
  bool Dying() const;
  // Dying, and no function of the group runs any more: what is left of its threads is their end.
  bool Settled() const { return stop_.stop_requested() && running_.load() == 0; }
  std::stop_token DyingSignal() const { return stop_.get_token(); }

 private:
  std::mutex wait_mu_;  // held while joining; taken before mu_
  mutable std::mutex mu_;
  std::stop_source stop_;
  std::optional<Error> reason_;
  std::vector<std::jthread> threads_;
  std::atomic<int32_t> running_{0};  // threads whose function has not returned
};

class VM : public interfaces::VM, public Taskable, public std::enable_shared_from_this<VM> {
 public:
  VM(int index, std::shared_ptr<memory::MemoryMap> ram, Producer* producer);
  ~VM() override;
  VM(const VM&) = delete;
  VM& operator=(const VM&) = delete;

  // ---- interfaces::VM, in slot order ----
  bool ConsoleGoesOn(interfaces::Interpretable& console) override;
  std::unordered_map<std::string, bool> DisableGFXLayers() override;
  void EnableGFXLayers(const std::unordered_map<std::string, bool>& state) override;
  void ExecutePendingTasks() override;
  Result<std::any> ExecuteRequest(const std::string& action,
                                  const std::vector<std::any>& args) override;
  std::pair<interfaces::LayerPtr, bool> GetGFXLayerByID(const std::string& id) override;
  interfaces::LayerList GetGFXLayerSet() override;
  std::pair<interfaces::LayerPtr, bool> GetHUDLayerByID(const std::string& id) override;
  interfaces::LayerList GetHUDLayerSet() override;
  std::pair<interfaces::LayerList, interfaces::LayerList> GetLayers() override;
  uint64_t GetMemory(int64_t address) override;
  bool IsDying() override;
  void Logf(const std::string& format, const std::vector<std::any>& values) override;
  void SetMemory(int64_t address, uint64_t value) override;

  // ---- Taskable ----
  void TaskRequest(const std::shared_ptr<Task>& task) override;
  TaskPerformer& Performer() { return performer_; }

  // ---- Construction, profile and layers (vm.cpp) ----
  // Makes the interpreter (slot 0 only) bound to this slot.
  interfaces::InterpretablePtr CreateInterpreter(int slot, const std::string& name,
                                                 interfaces::DialecterPtr dialect,
                                                 const std::string& specfile);
  // Reads the profile from the embedded assets, or from the given reader.
  Status LoadSpec(const std::string& specfile, const hardware::AssetReader* assets = nullptr);
  // Sets the slot up from a profile already read.
  Status ApplySpec(const std::string& specfile, hardware::MachineSpec& spec);
  void BuildHardware(const hardware::MachineSpec& spec, bool skipReset);
  // The innermost interpreter: e, then each child while there is one.
  interfaces::InterpretablePtr GetInterpreter();
  void SetInterpreter(interfaces::InterpretablePtr e);
  bool IsHostingInterpreter();
  std::shared_ptr<memory::MemoryMap> GetMemoryMap() const { return RAM; }
  int GetMemIndex() const { return Index; }
  void WithHUDLayer(const std::string& id, const std::function<void(types::LayerSpecMapped&)>& f);
  void WithGFXLayer(const std::string& id, const std::function<void(types::LayerSpecMapped&)>& f);
  std::unordered_map<std::string, bool> DisableHUDLayers();
  void EnableHUDLayers(const std::unordered_map<std::string, bool>& state);
  void AddDependant(const std::shared_ptr<VM>& d);
  void RemoveDependant(const std::shared_ptr<VM>& d);
  void StopDependants();
  // Parent sits behind the slot's own dependants_mu_, which the parent takes after its own.
  std::shared_ptr<VM> GetParent();
  std::vector<std::shared_ptr<VM>> GetDependants();

  // ---- Threads and lifecycle (vm_scheduler.cpp) ----
  // Starts the scheduler in the group (a new one when none is given) and hooks the slot to the
  // group's dying signal.
  void Start(std::shared_ptr<TaskGroup> group);
  // Kills the group and waits for its threads; on the scheduler thread itself only raises the
  // dying signal. A slot whose loop failed lets go of its interpreters once the threads have
  // ended. A slot never started clears the producer's entry.
  Status Stop();
  // Raises the dying signal and returns at once: the slot starts its teardown while the caller
  // stops other threads before its Stop joins this slot's.
  void RequestStop();
  // Marks the slot dying once its group's signal is raised: on the raising thread, or at once
  // when the signal is up already.
  void MarkDying();
  // The scheduler thread of Start, given the group it runs in.
  Status MainLoop(const std::shared_ptr<TaskGroup>& group);
  void Teardown();
  // The clock of the scheduler's rests (the real one unless replaced); set before Start.
  void SetPacingClock(std::shared_ptr<types::PacingClock> clock);
  // Rests the scheduler thread (only it calls this) on the slot's clock for d. The rest ends
  // early when the slot is stopped, or when the slot was woken since the loop's pass began.
  void Rest(std::chrono::nanoseconds d) override;
  // The slot has something to do (a task was queued, keys were typed): the scheduler's rest
  // under way ends, and so does every later one until the loop begins its next pass. Any thread.
  void Wake();
  // True once Start has run.
  bool Started() const { return Group() != nullptr; }
  // The slot's loop has torn it down (the loop then ends).
  bool TornDown() const { return torn_down_.load(); }
  // Torn down and stopped, with no function of its threads running: they have only their end left.
  bool Settled() const;
  // True on the slot's scheduler thread.
  bool OnSchedulerThread() const;

  // Asks slot 0's scheduler to start its Logo console on its next step, as the boot does once a
  // process: a slot made anew after a restart shows the same console, screen and prompt. A slot
  // whose boot already started the console (its loop may run before the request comes) starts
  // it no second time.
  void RequestConsoleStart() {
    auto none = ConsoleStart::None;
    (void)consoleStart_.compare_exchange_strong(none, ConsoleStart::Asked);
  }
  // While held, the slot's boot check and console start wait (the slot is being set up).
  void HoldBoot(bool held) { bootHeld_.store(held); }
  // Whether this slot's Logo console has started (its start-up lines queued).
  bool ConsoleStarted() const { return consoleStart_.load() == ConsoleStart::Started; }

  // ---- Start-up defaults (vm_preinit.cpp) ----
  void PreInit();

  // ---- Task vocabulary (vm_tasks*.cpp) ----
  TaskResponse handleTask(const Task& task);

  // ---- Launch configuration (launch_config.cpp) ----
  // Without a configuration the slot's text mode is set by a chain of requests. ReplyWait::Later
  // sends it and returns: its outcome is then AwaitLaunch's, on the same thread.
  Status ApplyLaunchConfig(VMLauncherConfig* config, ReplyWait wait = ReplyWait::Here);
  // The outcome of the chain ApplyLaunchConfig sent without waiting; success when none is due.
  Status AwaitLaunch();

  Producer* GetProducer() const { return p.load(); }
  void SetProducer(Producer* producer) { p.store(producer); }

  // ---- Members, in order ----
  const int Index;
  const std::shared_ptr<memory::MemoryMap> RAM;
  VMMode Mode = VMModeInterpreter;
  std::string SpecName;
  std::string SpecFile;
  std::shared_ptr<hardware::MachineSpec> SpecData;
  std::string CoreCPU;

 private:
  // One pass of the scheduler loop, serving a task through the loop's handler; false once the
  // loop must end.
  bool Pass(const TaskGroup* group, interfaces::InterpretablePtr& current,
            const TaskHandler& loop_handler);
  void SchedulerStep(const std::stop_token& stop, interfaces::InterpretablePtr& current);
  void RestFor(std::chrono::nanoseconds d, const std::stop_token& stop);
  // The lifetime guard, or none before Start.
  std::shared_ptr<TaskGroup> Group() const;
  void FailureHandler(const std::string& failure);
  // Joins the music players started so far; their music must have been stopped.
  void JoinMusicPlayers();
  // The innermost interpreter and each parent in turn lose their child, slot and producer.
  void ReleaseInterpreters();
  interfaces::LayerList HUDCopy() const;
  interfaces::LayerList GFXCopy() const;

  TaskPerformer performer_;
  TaskHandler handler_;

  mutable std::mutex layers_mu_;
  interfaces::LayerList GFXLayers;  // 16 entries by layer index
  interfaces::LayerList HUDLayers;  // 16 entries by layer index

  mutable std::mutex e_mu_;
  interfaces::InterpretablePtr e;

  mutable std::mutex t_mu_;  // guards t; a leaf
  std::shared_ptr<TaskGroup> t;
  std::atomic<Producer*> p{nullptr};
  std::atomic<bool> mustExitImmediately{false};
  std::atomic<bool> countedDying_{false};  // counted in settings::DyingMachines
  std::atomic<std::thread::id> scheduler_id_{};
  std::atomic<bool> torn_down_{false};
  enum class ConsoleStart : uint8_t { None, Asked, Started };
  std::atomic<ConsoleStart> consoleStart_{ConsoleStart::None};
  std::atomic<bool> bootHeld_{false};
  // The launch chain's replies still to be waited for: only the thread that applies the
  // configuration touches them.
  TaskPerformer::ChainReplies launchReplies_;

  std::mutex dependants_mu_;
  std::vector<std::shared_ptr<VM>> Dependants;
  std::weak_ptr<VM> Parent;

  std::shared_ptr<SlotBusSubscriber> bus_;
  std::shared_ptr<types::PacingClock> clock_;

  // The loop's group's dying signal while MainLoop runs; read and written on its thread only.
  std::stop_token loop_stop_;
  std::mutex wake_mu_;  // a leaf; guards the changes of wake_pending_, and rest_wake_
  // Changed only under wake_mu_; read without it only as a hint that a rest may end at once.
  std::atomic<bool> wake_pending_{false};
  std::stop_source* rest_wake_ = nullptr;  // the rest under way, if any

  // ---- Task vocabulary (vm_tasks*.cpp) ----
  // The slot's own interpreter e, not its innermost child.
  interfaces::InterpretablePtr TopInterpreter() const;
  // Threads of "vm.music.play": each runs one PlayMusic call; finished ones are reaped at the
  // next play, the rest are joined when the slot is destroyed. The record, not the thread, holds
  // the interpreter, so the last reference to it (and through it to the slot) is never dropped on
  // the player's own thread; Thread is declared last so it is joined before Interp is let go.
  struct MusicPlayer {
    std::shared_ptr<std::atomic<bool>> Done;
    interfaces::InterpretablePtr Interp;
    std::jthread Thread;
  };
  std::mutex music_mu_;
  std::vector<MusicPlayer> music_players_;
  friend struct TaskActions;

  friend class VMTestAccess;

  // Last, so that it is unhooked from the group's signal before any other member goes.
  struct OnDying {
    VM* vm;
    void operator()() const noexcept { vm->MarkDying(); }
  };
  std::optional<std::stop_callback<OnDying>> on_dying_;  // set by Start, under t_mu_
};

// Builds a slot from the profile; the slot comes back even when loading the profile failed,
// together with that error.
std::pair<std::shared_ptr<VM>, Status> NewVM(int slot, std::shared_ptr<memory::MemoryMap> ram,
                                             Producer* producer, const std::string& specfile,
                                             VMMode mode);

}  // namespace gq::core
