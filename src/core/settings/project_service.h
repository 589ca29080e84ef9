#pragma once
// Settings of the project web service client: its base address and password salt (read from
// the user's settings file at start; empty means no service), and its HTTP limits.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/settings/locked.h"

namespace gq::settings {

// Scheme, host and optional port, without a trailing slash.
inline Locked<std::string> ProjectServiceBase;
// The 39-byte salt hashed after every password; never logged.
inline Locked<std::string> ProjectServiceSalt;
// Connection and transfer time-outs in milliseconds, and the largest reply body.
inline std::atomic<int64_t> ProjectServiceConnectTimeoutMs{5000};
inline std::atomic<int64_t> ProjectServiceTransferTimeoutMs{30000};
inline std::atomic<int64_t> ProjectServiceMaxReplyBytes{int64_t{32} << 20};

}  // namespace gq::settings
