#pragma once
// The bus clock. A ticker thread counts syncs while the clock runs, one per ClockTime; each sync
// calls the sync callback under the clock lock, and the window draws its frames through SyncDo
// under the same lock, so counting and drawing never overlap.
//
// The ticker counts its ticks on a fixed grid, so a tick that wakes late or early does not move
// the next one; a sync from outside the ticker within half a tick makes the ticker's redundant.
//
// In remote-interpreter mode (settings::IsRemInt) the clock neither starts, stops, syncs,
// takes a callback nor runs synchronous calls.
//
// Lock order: lock_ (the clock lock) is taken before callback_mu_; callback_mu_ is held only
// to copy the callback out and never around a call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/settings/clock.h"
#include "files/pathspace.h"

namespace gq::bus {

// One second divided by 60, in whole nanoseconds.
inline constexpr std::chrono::nanoseconds kDefaultClockTime{16'666'666};

class BusClock final : public files::BusClock {
 public:
  // The clock reads the time from `clock`, which must outlive it. No thread runs until
  // StartThread.
  explicit BusClock(const settings::Clock& clock = settings::SteadyClock());
  // Stops and joins the ticker thread.
  ~BusClock() override;
  BusClock(const BusClock&) = delete;
  BusClock& operator=(const BusClock&) = delete;

  // Starts the ticker thread with the then ClockTime as its period; the period is never
  // changed later. Does nothing when the thread runs already.
  void StartThread();
  // Stops the ticker thread and waits for it to end.
  void StopThread();

  bool IsRunning() override;
  std::chrono::nanoseconds ClockTime() override;
  void StartClock(std::chrono::nanoseconds period) override;
  void ClearRunning() override { StopClock(); }
  void Sync() override;

  void StopClock();
  void StartDefault() { StartClock(ClockTime()); }
  void SetCallback(std::function<void()> f);
  // Runs f under the clock lock. A throwing f still releases the lock.
  void SyncDo(const std::function<void()>& f);

  // One ticker tick: syncs when the clock runs and ClockTime, less half a ticker period, has
  // passed since the last sync.
  void OnTick();
  // The ticker thread's tick for the grid point `scheduledNs` (steady-clock nanoseconds): the
  // time since the last tick's sync is counted on the grid, so a tick that wakes late is not
  // followed by a skipped one; a sync from outside within half a tick makes this tick's
  // redundant.
  void OnTickAt(int64_t scheduledNs);
  // The grid point after `scheduledNs` for a ticker woken at `nowNs`: the next one, or, after a
  // stall of more than a period, the first one still ahead.
  static int64_t NextScheduled(int64_t scheduledNs, int64_t nowNs, int64_t periodNs);
  // The ticker's period: the ClockTime of StartThread, kDefaultClockTime before.
  std::chrono::nanoseconds TickPeriod() const { return std::chrono::nanoseconds(tick_ns_.load()); }
  // A point of the ticker thread's grid (steady-clock nanoseconds), or none before its thread
  // runs: a loop that counts its syncs ticks between two of them, never beside one.
  std::optional<int64_t> TickGridNs() const;

 private:
  void ThreadLoop(std::stop_token stop, std::chrono::nanoseconds period);

  const settings::Clock& clock_;
  std::atomic<int64_t> clock_time_ns_{kDefaultClockTime.count()};
  std::atomic<bool> running_{false};
  std::atomic<int64_t> tick_ns_{kDefaultClockTime.count()};
  std::atomic<int64_t> grid_ns_;
  // Steady-clock nanoseconds of the last sync from outside the ticker; the minimum means never.
  std::atomic<int64_t> last_sync_ns_;
  // The grid point of the ticker's last sync; the minimum means never. Ticker thread only.
  int64_t last_tick_ns_;
  void SyncNow();
  std::mutex lock_;
  std::mutex callback_mu_;
  std::shared_ptr<const std::function<void()>> callback_;

  std::mutex thread_mu_;
  std::jthread thread_;
};

// The process's bus clock: created, started and installed as the file system's clock by the
// first call; later calls return the same clock until Shutdown.
std::shared_ptr<BusClock> Start();
// The process's clock, or none before Start and after Shutdown.
std::shared_ptr<BusClock> Current();
// Uninstalls the process's clock and stops and joins its thread.
void Shutdown();

}  // namespace gq::bus
