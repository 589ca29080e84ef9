#pragma once
// The machine thread's guard: it creates a producer over the memory map, runs the producer's
// housekeeping loop, and when anything on that thread fails it keeps a crash report in the user
// area, asks the render side to rebuild its cameras and starts a new producer. Also the share
// control that the memory-share service steers the machine through.
//
// Threads: Run is the machine thread's body and ends when its stop token is raised, shutting
// the producer down (every producer thread joined). The share-control calls run on the share
// service's threads and wait for a producer, giving up when the guard stops. With the
// housekeeping apart, the housekeeping thread takes the producer over from Run's thread.
// Lock order: housekeeping_mu_ before handover_mu_; the guard's other locks are taken alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/map_services.h"
#include "core/producer.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::core {
class Producer;
}  // namespace gq::core

namespace gq::kelbrin {

class NetworkClient;

// The command each producer is created with.
inline constexpr std::string_view kBootstrapCommand = "run \"/boot/boot\"";

// On after a crash report; the render side clears it and rebuilds its cameras.
inline std::atomic<bool> REBOOT_NEEDED{false};

// The current producer, or none.
std::shared_ptr<core::Producer> ProducerMain();

// Counts the changes of the current producer. A waiter reads the count before it looks at
// ProducerMain, and waits with that count: a change in between ends the wait at once.
uint64_t ProducerChanges();
// Waits until the count differs from seen or until the time; true when it differs.
bool WaitProducerChange(uint64_t seen, std::chrono::steady_clock::time_point until);

class MachineGuard {
 public:
  // windowThread names the thread that must never wait on the slot.
  MachineGuard(std::shared_ptr<memory::MemoryMap> ram, std::shared_ptr<NetworkClient> network,
               std::thread::id windowThread);

  // The guard loop; returns once stop is raised.
  void Run(std::stop_token stop);

  // One failure: the report is kept, REBOOT_NEEDED raised. Never throws.
  void HandleException(const std::string& failure, core::Producer* producer);

  // Where the last report went, or the reason it could not be kept.
  std::string LastReport() const;

  // The machine's teardown is over: the guard has stopped, or the producer it shuts down has
  // settled its slots, whose threads have only their own end left. A process may exit then.
  bool TornDown() const;
  // Sleeps until TornDown holds or until the deadline, and answers TornDown then.
  bool WaitTornDown(std::chrono::steady_clock::time_point until) const;

  // Called once, instead of another attempt, when no producer can be made at all (a machine
  // profile that does not exist, say): that failure would only repeat. With none set the guard
  // keeps trying every RetryPause.
  std::function<void(const std::string& failure)> OnFatal;

  // Reports kept in one run at the most, so a failure that repeats cannot fill the disk.
  int MaxReports = 20;
  // Pause before a new producer after one that could not even be made.
  std::chrono::milliseconds RetryPause{1000};
  // When the producer lets slot 0 boot: once its launch requests are answered, by default.
  core::ReadyWhen Ready = core::ReadyWhen::Answered;
  // With this set, the first producer's housekeeping runs on a thread of its own once the
  // producer is published, and the thread Run was called on returns: that thread made the
  // producer, and on a busy machine a thread that has run past its share and sleeps briefly is
  // set aside when woken, as the process's end wakes every thread it has. The housekeeping
  // thread is made as the run begins and waits for the producer: a thread that has not had its
  // first turn yet when the process ends holds the end back until it has. The guard's run then
  // ends on that thread, which JoinHousekeeping and the destructor join.
  bool HousekeepingApart = false;
  // Makes the housekeeping thread ahead of Run, on the calling thread, when the housekeeping is
  // apart: a caller about to start Run's thread makes its other threads first, so that none of
  // their stacks is mapped while Run's thread starts (the new thread's first touches of its
  // memory would wait for the mapping, and on a busy machine the wake comes a time slice late).
  void PrepareHousekeeping();
  // Stops the housekeeping thread, when there is one, and waits for its end.
  void JoinHousekeeping();
  ~MachineGuard();

  std::atomic<bool> RUNNING{false};
  std::atomic<bool> STOPPED{true};
  std::atomic<int> Crashes{0};

 private:
  // Runs producers until stop is raised or a failure is fatal, beginning with made when given;
  // true once a producer's housekeeping moved to its own thread (handOff), which then finishes
  // the run.
  bool Guard(std::stop_token stop, std::shared_ptr<core::Producer> made, bool handOff);
  // One producer's life, made and published here unless given; true when its housekeeping moved
  // to its own thread.
  bool RunCore(std::stop_token stop, std::shared_ptr<core::Producer> producer, bool handOff);
  void Finish();

  std::shared_ptr<memory::MemoryMap> ram_;
  std::shared_ptr<NetworkClient> network_;
  std::thread::id window_thread_;
  mutable std::mutex mu_;
  std::string last_report_;
  mutable std::mutex stopping_mu_;            // guards stopping_; taken alone
  std::shared_ptr<core::Producer> stopping_;  // the producer Shutdown is ending
  // Gives the housekeeping thread the producer it keeps from now on, and Run's stop, or no
  // producer: the run ended without one on Run's thread. Called once for each thread made.
  void HandOver(std::shared_ptr<core::Producer> producer, std::stop_token stop);

  std::mutex housekeeping_mu_;  // guards housekeeping_
  std::jthread housekeeping_;
  std::mutex handover_mu_;  // guards the four below; taken alone or inside housekeeping_mu_
  std::condition_variable_any handover_cv_;
  std::shared_ptr<core::Producer> handed_;
  std::stop_token handedStop_;
  bool handedOver_ = false;
  bool runBegun_ = false;  // a Run has begun, which hands over at its end
};

// The share control: every operation but Freeze waits for a producer (checking every 50 ms)
// and passes the call on; the wait ends without a call once stop is raised.
class ShareControlPP final : public memory::ShareControl {
 public:
  explicit ShareControlPP(std::stop_token stop) : stop_(std::move(stop)) {}
  // Layers it forced on are given back to what they were.
  ~ShareControlPP() override;
  std::vector<uint8_t> Freeze(int slot) override;
  void Halt(int slot) override;
  void InjectCommands(int slot, const std::string& text) override;
  void ResumeTheWorld(int slot) override;
  // Stops the slot's interpreter while no peer is connected; the window keeps showing the slot
  // (its layers are forced on until the world resumes) instead of going black.
  void StopTheWorld(int slot) override;

 private:
  std::shared_ptr<core::Producer> WaitForProducer();
  std::stop_token stop_;
  std::atomic<bool> holdsLayers_{false};
  std::atomic<uint64_t> forcedBefore_{0};
};

}  // namespace gq::kelbrin
