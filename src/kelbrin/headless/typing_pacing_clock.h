#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/types/pacing_clock.h"

namespace gq::logo::headless {

// The slot's rests, cut short while keys wait to be typed: the console takes one key per step,
// and a tool that types whole programs should not wait out a rest between each two keys. Keys
// typed during a rest end it through the slot's wake. A tool types its next line moments after
// the last one ran, so while keys keep coming a rest first watches the key queue a short while
// before it sleeps; an idle console sleeps at once. The watch is kept on a busy machine too,
// where the wake after a short sleep comes a time slice late: the thread that types runs on
// another processor meanwhile. Only a slot confined to one processor, where the watch would hold
// that thread back, sleeps at once.
class TypingPacingClock : public types::PacingClock {
 public:
  // How long a rest watches the key queue before it sleeps, while keys keep coming.
  static constexpr auto kWatchBeforeSleep = std::chrono::microseconds(300);
  // How long after the last key the rests still watch for the next.
  static constexpr auto kTypingSpell = std::chrono::seconds(1);

  // Sleeps go to the sleeper (the real clock by default). Rests watch when watch says so, by
  // default unless the slot is confined to one processor.
  explicit TypingPacingClock(std::shared_ptr<types::PacingClock> sleeper = nullptr,
                             std::optional<bool> watch = std::nullopt);

  // From now until the first keys (at most kFirstPromptSpell), rests watch the key queue before
  // they sleep, as they do while keys keep coming: a script's first line, or the end of its
  // input, comes moments after the first prompt.
  void WatchFirstPrompt();
  static constexpr auto kFirstPromptSpell = std::chrono::milliseconds(50);

  TimePoint Now() override;
  void SleepFor(std::chrono::nanoseconds d, std::stop_token stop) override;
  void Yield() override;

 private:
  using Clock = std::chrono::steady_clock;
  void KeysSeen() {
    lastKeys_.store(Clock::now(), std::memory_order_relaxed);
    firstPromptUntil_.store({}, std::memory_order_relaxed);
  }

  std::shared_ptr<types::PacingClock> sleeper_;
  std::optional<bool> watch_;
  std::atomic<Clock::time_point> lastKeys_{};
  std::atomic<Clock::time_point> firstPromptUntil_{};
};

}  // namespace gq::logo::headless
