/*
 * Keeps waiting functions in a map ordered by deadline and runs them on one worker thread. Start
 * adds an entry and creates the worker on first use; Run sleeps until the earliest deadline or a
 * change to the map; Cancel empties the map and joins the worker. One mutex guards the map, the
 * cancelled flag and the worker handle.
 */
#include "core/dialect/logo/prims/wait/after_timers.h"

#include <utility>

#include "log/log.h"

namespace gq::logo {

TimerSet::~TimerSet() { Cancel(); }

Status TimerSet::Start(std::chrono::nanoseconds delay, std::function<void()> fire) {
  const auto now = std::chrono::steady_clock::now();
  // A delay beyond any run of the program waits for the cancel.
  const auto longest = std::chrono::hours(24 * 365 * 100);
  // The cap keeps now + delay from overflowing for a delay such as nanoseconds::max().
  const auto when = delay <= std::chrono::nanoseconds::zero() ? now
                    : delay > longest                         ? now + longest
                                                              : now + delay;
  {
    std::lock_guard lock(mu_);
    if (cancelled_) return Fail("timers are stopped");
    if (due_.size() >= kMaxPending) return Fail("too many timers waiting");
    due_.emplace(when, std::move(fire));
    if (!worker_.joinable()) {
      worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
  }
  cv_.notify_all();
  return {};
}

void TimerSet::Cancel() {
  std::jthread worker;
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    due_.clear();
    // Moved out so that the join below runs without the lock, which Run must retake before it can
    // end.
    worker = std::move(worker_);
  }
  if (worker.joinable()) {
    worker.request_stop();
    cv_.notify_all();
    worker.join();
  }
}

void TimerSet::DropPending() {
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(due_);
  }
  cv_.notify_all();
}

std::size_t TimerSet::Pending() const {
  std::lock_guard lock(mu_);
  return due_.size();
}

void TimerSet::Run(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (due_.empty()) {
      cv_.wait(lock, stop, [this] { return !due_.empty(); });
      continue;
    }
    const auto next = due_.begin()->first;
    if (std::chrono::steady_clock::now() < next) {
      // An earlier timer or an emptied map ends this sleep, and the loop then picks its deadline
      // afresh.
      cv_.wait_until(lock, stop, next,
                     [this, next] { return due_.empty() || due_.begin()->first < next; });
      continue;
    }
    auto fire = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    lock.unlock();
    try {
      if (fire) fire();
    } catch (...) {
      log::Printf("timer: its function failed");
    }
    lock.lock();
  }
}

}  // namespace gq::logo
