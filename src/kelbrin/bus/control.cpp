/*
 * Runs the sync callback at a steady rate from a ticker thread and keeps the one clock the process
 * shares. The thread sleeps to each grid point, OnTickAt decides whether a sync is due, and
 * SyncNow makes the call under the clock lock. Other threads change the rate and running state
 * through atomics.
 */
#include "kelbrin/bus/control.h"

#include <limits>

#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::bus {
namespace {

// Compare with this before subtracting: a difference with the minimum value can overflow.
constexpr int64_t kNever = std::numeric_limits<int64_t>::min();

int64_t Nanos(settings::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::mutex& ProcessMutex() {
  static std::mutex mu;
  return mu;
}

// Returns the shared pointer itself, so callers must hold ProcessMutex while they use the
// reference.
std::shared_ptr<BusClock>& ProcessClock() {
  // The clock the bus clock reads is made first, so that it is destroyed after the bus clock,
  // whose thread may still tick while statics are destroyed at exit.
  (void)settings::SteadyClock();
  static std::shared_ptr<BusClock> clock;
  return clock;
}

}  // namespace

BusClock::BusClock(const settings::Clock& clock)
    : clock_(clock), grid_ns_(kNever), last_sync_ns_(kNever), last_tick_ns_(kNever) {}

BusClock::~BusClock() { StopThread(); }

void BusClock::StartThread() {
  std::lock_guard lock(thread_mu_);
  if (thread_.joinable()) return;
  const auto period = ClockTime();
  tick_ns_.store(period.count());
  // Set before the thread starts, because ThreadLoop takes its first wake-up from it.
  grid_ns_.store(Nanos(std::chrono::steady_clock::now()) + period.count());
  thread_ = std::jthread([this, period](std::stop_token stop) { ThreadLoop(stop, period); });
}

// The join happens outside thread_mu_. The sync callback must not call this on the ticker thread,
// which cannot join itself.
void BusClock::StopThread() {
  std::jthread t;
  {
    std::lock_guard lock(thread_mu_);
    t = std::move(thread_);
  }
  if (t.joinable()) {
    t.request_stop();
    t.join();
  }
}

void BusClock::ThreadLoop(std::stop_token stop, std::chrono::nanoseconds period) {
  std::mutex mu;
  std::condition_variable_any cv;
  using std::chrono::steady_clock;
  const auto at = [](int64_t ns) { return steady_clock::time_point(std::chrono::nanoseconds(ns)); };
  int64_t next = grid_ns_.load();
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mu);
      // The predicate is always false, so only the deadline or a stop request ends the wait; the
      // check below tells them apart.
      if (cv.wait_until(lock, stop, at(next), [] { return false; })) break;
    }
    if (stop.stop_requested()) break;
    const int64_t scheduled = next;
    next = NextScheduled(scheduled, Nanos(steady_clock::now()), period.count());
    // An exception leaving the thread function would end the process.
    try {
      OnTickAt(scheduled);
    } catch (const std::exception& e) {
      log::Printf("bus clock: sync failed: %s", e.what());
    } catch (...) {
      log::Println("bus clock: sync failed");
    }
  }
}

std::optional<int64_t> BusClock::TickGridNs() const {
  const int64_t g = grid_ns_.load();
  if (g == kNever) return std::nullopt;
  return g;
}

bool BusClock::IsRunning() { return running_.load(); }

std::chrono::nanoseconds BusClock::ClockTime() {
  return std::chrono::nanoseconds(clock_time_ns_.load());
}

void BusClock::StartClock(std::chrono::nanoseconds period) {
  if (settings::IsRemInt.load()) return;
  clock_time_ns_.store(period.count());
  running_.store(true);
  log::VerbosePrintln("Start the clock...");
}

void BusClock::StopClock() {
  if (settings::IsRemInt.load()) return;
  running_.store(false);
  log::VerbosePrintln("Stop the clock...");
}

void BusClock::Sync() {
  if (settings::IsRemInt.load()) return;
  last_sync_ns_.store(Nanos(clock_.Now()));
  SyncNow();
}

// The copied pointer keeps the callback alive if it is replaced during the call. The lock is not
// recursive, so the callback must not call Sync or SyncDo.
void BusClock::SyncNow() {
  std::lock_guard lock(lock_);
  std::shared_ptr<const std::function<void()>> f;
  {
    std::lock_guard cb(callback_mu_);
    f = callback_;
  }
  if (f && *f) (*f)();
}

void BusClock::SetCallback(std::function<void()> f) {
  if (settings::IsRemInt.load()) return;
  auto held = std::make_shared<const std::function<void()>>(std::move(f));
  std::lock_guard cb(callback_mu_);
  callback_ = std::move(held);
}

void BusClock::SyncDo(const std::function<void()>& f) {
  if (settings::IsRemInt.load()) return;
  std::lock_guard lock(lock_);
  if (f) f();
}

void BusClock::OnTick() { OnTickAt(Nanos(clock_.Now())); }

void BusClock::OnTickAt(int64_t scheduledNs) {
  if (!running_.load() || settings::IsRemInt.load()) return;
  const int64_t half = tick_ns_.load() / 2;
  // With ticks of 16666666 ns and twice that as ClockTime, the limit is 33333332 - 8333333 =
  // 24999999: one tick after a sync is too soon, two are enough.
  if (last_tick_ns_ != kNever && scheduledNs - last_tick_ns_ < clock_time_ns_.load() - half) return;
  const int64_t outside = last_sync_ns_.load();
  if (outside != kNever && Nanos(clock_.Now()) - outside < half) return;
  last_tick_ns_ = scheduledNs;
  SyncNow();
}

// With scheduled 100 and period 10, waking at 105 gives 110, and waking at 135 gives 110 + (25 /
// 10 + 1) * 10 = 140.
int64_t BusClock::NextScheduled(int64_t scheduledNs, int64_t nowNs, int64_t periodNs) {
  if (periodNs <= 0) return nowNs;
  int64_t next = scheduledNs + periodNs;
  if (next <= nowNs) next += ((nowNs - next) / periodNs + 1) * periodNs;
  return next;
}

std::shared_ptr<BusClock> Start() {
  std::lock_guard lock(ProcessMutex());
  auto& clock = ProcessClock();
  if (!clock) {
    clock = std::make_shared<BusClock>();
    clock->StartThread();
    files::SetBusClock(clock);
  }
  return clock;
}

std::shared_ptr<BusClock> Current() {
  std::lock_guard lock(ProcessMutex());
  return ProcessClock();
}

void Shutdown() {
  std::shared_ptr<BusClock> clock;
  {
    std::lock_guard lock(ProcessMutex());
    clock = std::move(ProcessClock());
    ProcessClock().reset();
  }
  if (!clock) return;
  // Leaves a clock that someone else has installed since in place.
  if (files::GetBusClock() == clock) files::SetBusClock(nullptr);
  // Stopped explicitly, since other holders of the pointer may keep the clock from being destroyed
  // here.
  clock->StopThread();
}

}  // namespace gq::bus
