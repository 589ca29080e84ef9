#pragma once
// Durations and points in time kept in settings. The zero time point means "none".

#include <chrono>

namespace gq::settings {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

}  // namespace gq::settings
