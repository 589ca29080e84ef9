/*
 * Supplies default behaviour for the presentation and window ports, and timers that run callbacks
 * on one worker thread. Scheduling a timer queues it under a lock and wakes the worker, which
 * sleeps until the earliest is due and runs it with the lock released. Destroying the timers stops
 * and joins the worker, dropping what is still queued.
 */
#include "kelbrin/keydispatch_ports.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::kelbrin {

double KeyPresentation::Volume() { return settings::MixerVolume.load(); }

void KeyPresentation::SetVolume(double volume) { settings::MixerVolume.store(volume); }

Status KeyPresentation::MixerStartRecording(const std::string&) {
  return std::unexpected(Error{"no mixer"});
}

Result<std::string> KeyWindow::ReadClipboard() { return std::unexpected(Error{"no clipboard"}); }

struct ThreadKeyTimers::State {
  struct Pending {
    std::chrono::steady_clock::time_point Due;
    std::function<void()> Fn;
  };
  std::mutex Mu;
  std::condition_variable_any Cv;
  std::vector<Pending> Queue;
  // Raised by every new timer, so a wait for a later one ends.
  uint64_t Added = 0;
  // Declared last, so it is destroyed, and thereby joined, before the members its loop uses.
  std::jthread Worker;

  void Loop(std::stop_token stop) {
    std::unique_lock lock(Mu);
    while (!stop.stop_requested()) {
      if (Queue.empty()) {
        Cv.wait(lock, stop, [&] { return !Queue.empty(); });
        continue;
      }
      // Among equal due times the first one found wins, so those run in the order they were added.
      auto next =
          std::min_element(Queue.begin(), Queue.end(),
                           [](const Pending& a, const Pending& b) { return a.Due < b.Due; });
      const auto due = next->Due;
      if (std::chrono::steady_clock::now() < due) {
        const uint64_t seen = Added;
        // Wakes on a stop, at the due time, or when a timer is added, since the new one may be due
        // earlier.
        Cv.wait_until(lock, stop, due, [&] { return Added != seen; });
        continue;
      }
      // Moved out and erased while locked, because After can reallocate the queue once the lock is
      // released; unlocked, the callback may itself call After.
      auto fn = std::move(next->Fn);
      Queue.erase(next);
      lock.unlock();
      try {
        fn();
      } catch (const std::exception& e) {
        log::Printf("key timer: %s", e.what());
      } catch (...) {
        log::Println("key timer: unknown failure");
      }
      lock.lock();
    }
  }
};

ThreadKeyTimers::ThreadKeyTimers() : state_(std::make_unique<State>()) {}

// Waits for a callback in progress, so it must not run on the worker itself.
ThreadKeyTimers::~ThreadKeyTimers() {
  if (state_->Worker.joinable()) {
    state_->Worker.request_stop();
    state_->Worker.join();
  }
}

void ThreadKeyTimers::After(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::lock_guard lock(state_->Mu);
  state_->Queue.push_back({std::chrono::steady_clock::now() + delay, std::move(fn)});
  ++state_->Added;
  // The worker starts with the first timer; testing under the lock keeps two callers from both
  // starting one.
  if (!state_->Worker.joinable()) {
    state_->Worker = std::jthread([s = state_.get()](std::stop_token stop) { s->Loop(stop); });
  }
  state_->Cv.notify_all();
}

}  // namespace gq::kelbrin
