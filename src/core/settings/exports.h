#pragma once
// The limits of scene captures and the sharing service's address, time-outs and reply cap.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/settings/locked.h"

namespace gq::settings {

// Largest picture a capture makes, in pixels (width times height).
inline std::atomic<int64_t> MaxCapturePixels{8192LL * 8192LL};
// The sharing service's scheme and host, without port or trailing slash.
inline Locked<std::string> ShareServiceBase{"http://localhost"};
// The port the upload goes to; picture links always name 9876.
inline std::atomic<int64_t> ShareUploadPort{9876};
// The share upload: connection and transfer time-outs in milliseconds, and the largest reply body.
inline std::atomic<int64_t> ShareConnectTimeoutMs{5000};
inline std::atomic<int64_t> ShareTransferTimeoutMs{30000};
inline std::atomic<int64_t> ShareMaxReplyBytes{1 << 20};

}  // namespace gq::settings
