#pragma once
// Process-wide switches that the value layer itself reads. Any thread reads and writes them
// directly; a change takes effect for comparisons and tracing that start after it.

#include <atomic>

namespace gq::settings {

// Progress and tracing lines go to standard output while this is on (option -verbose).
inline std::atomic<bool> Verbose{false};

// Token and word comparisons ignore letter case while this is on (the Logo case command).
inline std::atomic<bool> CaseInsensitiveCompare{false};

}  // namespace gq::settings
