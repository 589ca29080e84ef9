#include "core/types/rate_limiter.h"

#include <chrono>
#include <utility>

#include "core/syncmanager/bounded_queue.h"

namespace gq::types {

RateLimiter::RateLimiter(int perSecond, std::shared_ptr<PacingClock> clock)
    : perSecond(perSecond),
      bucket(std::make_unique<syncmanager::BoundedQueue<bool>>(1)),
      clock_(clock ? std::move(clock) : SystemPacingClock()),
      feeder_([this](std::stop_token stop) { Feed(stop); }) {}

RateLimiter::~RateLimiter() { Done(); }

void RateLimiter::Feed(std::stop_token stop) {
  using std::chrono::nanoseconds;
  while (running.load() && !stop.stop_requested()) {
    int rate = perSecond.load();
    // A zero rate would divide by zero and a negative one would not pace at all; both are paced
    // as one per second, as AdjustRate sets them.
    if (rate <= 0) rate = 1;
    clock_->SleepFor(nanoseconds(1'000'000'000LL / rate), stop);
    if (!running.load() || stop.stop_requested()) break;
    bucket->Push(true, stop);
  }
}

void RateLimiter::Limit(std::stop_token stop) {
  if (!running.load()) return;
  bucket->Pop(stop);
}

void RateLimiter::AdjustRate(int n) { perSecond.store(n <= 0 ? 1 : n); }

int RateLimiter::GetRate() const { return perSecond.load(); }

void RateLimiter::Done() {
  running.store(false);
  bucket->Close();
  feeder_.request_stop();
  std::lock_guard lock(done_mutex_);
  if (feeder_.joinable()) feeder_.join();
}

std::shared_ptr<RateLimiter> NewRateLimiter(int n, std::shared_ptr<PacingClock> clock) {
  return std::make_shared<RateLimiter>(n, std::move(clock));
}

}  // namespace gq::types
