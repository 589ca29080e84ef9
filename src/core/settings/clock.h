#pragma once
// A source of the current time for settings operations that expire, so tests can set the time.

#include "core/settings/time_types.h"

namespace gq::settings {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The process's steady clock.
const Clock& SteadyClock();

}  // namespace gq::settings
