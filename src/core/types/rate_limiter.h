#pragma once
// Lets a given number of events through per second.
//
// A feeder thread, owned by the limiter, sleeps one period (one second divided by the rate, read
// afresh each cycle) and then puts a token into a store that holds at most one, waiting while it
// is full. Limit takes a token. An idle limiter therefore lets a burst of at most two events
// through (the stored token and the one the feeder holds) and then one per period. A rate change
// takes effect at the feeder's next cycle.

#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/types/pacing_clock.h"

namespace gq::syncmanager {
template <class T>
class BoundedQueue;
}  // namespace gq::syncmanager

namespace gq::types {

class RateLimiter {
 public:
  // Starts the feeder thread before returning. A rate of 0 or below is paced as 1 per second.
  RateLimiter(int perSecond, std::shared_ptr<PacingClock> clock);
  // Ends the limiter (Done) and joins the feeder.
  ~RateLimiter();

  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Takes one token, waiting until the feeder has put one there. Returns at once after Done, and
  // as soon as stop is requested.
  void Limit(std::stop_token stop = {});
  // Sets the rate; 0 and below are taken as 1.
  void AdjustRate(int n);
  int GetRate() const;
  // Stops the feeder and joins it; every later Limit returns at once. Safe to call again.
  void Done();

 private:
  void Feed(std::stop_token stop);

  std::atomic<int> perSecond;
  std::unique_ptr<syncmanager::BoundedQueue<bool>> bucket;
  std::atomic<bool> running{true};
  std::shared_ptr<PacingClock> clock_;
  std::mutex done_mutex_;
  std::jthread feeder_;  // last: it starts after every field above is ready
};

// A limiter of n events per second on the given clock (the real clock when none is given).
std::shared_ptr<RateLimiter> NewRateLimiter(int n, std::shared_ptr<PacingClock> clock = nullptr);

}  // namespace gq::types
