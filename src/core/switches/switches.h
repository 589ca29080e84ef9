#pragma once
// Process-wide switches that the value layer itself reads. Any thread reads and writes them
// directly; a change takes effect for comparisons and tracing that start after it. They live in a
// leaf of their own so that the logger and the token code need nothing else; the settings store
// names them too (settings::Verbose, settings::CaseInsensitiveCompare).

#include <atomic>

namespace gq::switches {

// Progress and tracing lines go to standard output while this is on (option -verbose).
inline std::atomic<bool> Verbose{false};

// Token and word comparisons ignore letter case while this is on (the Logo case command).
inline std::atomic<bool> CaseInsensitiveCompare{false};

}  // namespace gq::switches
