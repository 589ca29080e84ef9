#pragma once
// The diagnostic logger. Diagnostics go to standard error, each entry prefixed with the local date
// and time ("YYYY/MM/DD HH:MM:SS ") and ending in one line end. Progress and tracing go to standard
// output, unprefixed, and only while gq::switches::Verbose is on.
//
// Every function may be called from any thread; one entry reaches its sink in one call, so entries
// never interleave. Sinks are called under the logger's lock and must not log themselves.

#include <functional>
#include <string_view>

namespace gq::log {

// Receives one complete entry (prefix and line end included).
using Sink = std::function<void(std::string_view)>;

// Formats like printf and writes one time-stamped entry to the diagnostic sink.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text as one time-stamped entry to the diagnostic sink.
void Println(std::string_view text);

// Formats like printf and writes the text as it is to the verbose sink, while Verbose is on.
void Verbosef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text and a line end to the verbose sink, while Verbose is on.
void VerbosePrintln(std::string_view text);

// Reads the system's time zone, which the first entry's time stamp would otherwise read: a
// thread with time to spare takes the reading off the way of the first thread to log.
void PrepareTimeZone();

// Replace the diagnostic sink (standard error) or the verbose sink (standard output);
// nullptr restores the default.
void SetLogSink(Sink sink);
void SetVerboseSink(Sink sink);

}  // namespace gq::log
