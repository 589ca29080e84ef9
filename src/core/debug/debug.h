#pragma once
// The interpreter's debug log: a time-stamped trace file in the user area, written while
// debugging is on. Lines are buffered and written in batches; while no file is open they are
// dropped. Write errors are ignored.
//
// The state is process-wide and guarded by one lock, so any thread may log.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::debug {

inline std::atomic<bool> DEBUG_ON{false};

// "$HOME/gyroquill/tamberlyn_debug_YYYYMMDD_HHMMSS.log" in local time. Fails when HOME is unset
// or empty, rather than placing the log under the file-system root.
Result<std::string> GetLogFilename();

// On: StartLogging; off: Flush. DEBUG_ON then takes the value, even when the file could not be
// created (lines are then dropped). The error of StartLogging is passed on.
Status SetDebug(bool on);

// Flushes and closes an open log, then creates a fresh file named by GetLogFilename (emptied
// when it exists, readable and writable by the user only), making the user-area folder when
// missing. On failure the error is logged and returned, and no file is open.
Status StartLogging();

// While DEBUG_ON, buffers "[%08d.%06d.%02d] %5s %s\r\n" when a file is open; once the buffer
// holds more than 100 lines they are all written.
void Log(int64_t ms, int64_t line, int64_t statement, std::string_view component,
         std::string_view message);

// Writes the buffered lines and closes the file; nothing when none is open.
void Flush();

// Writes the buffered lines; the file stays open.
void FlushOpen();

// The line Log buffers.
std::string FormatLine(int64_t ms, int64_t line, int64_t statement, std::string_view component,
                       std::string_view message);

}  // namespace gq::debug
