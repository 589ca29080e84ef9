#include "kelbrin/headless/typing_pacing_clock.h"

#include <utility>

#include "core/settings/input.h"
#include "utils/spin_watch.h"
#include "utils/thread_start.h"

namespace gq::logo::headless {

TypingPacingClock::TypingPacingClock(std::shared_ptr<types::PacingClock> sleeper,
                                     std::optional<bool> watch)
    : sleeper_(sleeper ? std::move(sleeper) : types::SystemPacingClock()), watch_(watch) {}

void TypingPacingClock::WatchFirstPrompt() {
  firstPromptUntil_.store(Clock::now() + kFirstPromptSpell, std::memory_order_relaxed);
}

types::PacingClock::TimePoint TypingPacingClock::Now() { return Clock::now(); }

void TypingPacingClock::SleepFor(std::chrono::nanoseconds d, std::stop_token stop) {
  const auto start = Clock::now();
  const bool typing = (watch_ ? *watch_ : utils::SeveralProcessors()) &&
                      (start < firstPromptUntil_.load(std::memory_order_relaxed) ||
                       start - lastKeys_.load(std::memory_order_relaxed) < kTypingSpell);
  // The watch reads the clock every few looks: a look is a short spin, far shorter than the watch.
  constexpr unsigned kLooksPerReading = 8;
  auto passed = Clock::duration::zero();
  for (unsigned looks = 0; settings::KeyBuffer.Empty() && !stop.stop_requested(); ++looks) {
    if (looks % kLooksPerReading == 0) passed = Clock::now() - start;
    if (!typing || passed >= kWatchBeforeSleep || passed >= d) {
      if (passed < d) sleeper_->SleepFor(d - passed, stop);
      // Keys that ended the sleep start a spell of typing, as keys found by the watch go on
      // with one: without it every line typed after a sleep would cost the slot a sleep and a
      // wake.
      if (!settings::KeyBuffer.Empty()) KeysSeen();
      return;
    }
    // The watch keeps the processor: a yield on a busy machine hands it over for a time slice.
    for (int i = 0; i < 64; ++i) utils::SpinPause();
  }
  KeysSeen();
}

void TypingPacingClock::Yield() { types::SystemYield(); }

}  // namespace gq::logo::headless
