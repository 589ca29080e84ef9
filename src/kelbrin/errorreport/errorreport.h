#pragma once
// Crash reports and the fatal report.
//
// A crash report describes a failure of the machine thread: where it happened, the failing
// thread's stack and the running program's frozen state. It holds the user's program, so it is
// kept in the user's own area with owner-only access and is never sent anywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "filerecord/filerecord.h"

namespace gq::errorreport {

// Stack traces in a crash report are cut at this many bytes.
inline constexpr std::size_t kMaxCrashTrace = 8192;

// What the guard gathered about one failure.
struct CrashDetails {
  int64_t Slot = 0;
  std::string Failure;     // the failure value as text
  std::string StackTrace;  // the failing thread's stack
  std::string Filepath;    // the running program's file record, when it has one
  std::string Filename;
  std::vector<uint8_t> FrozenState;  // the innermost interpreter's frozen state
  std::string Creator;               // the network user name, when there is one
  filerecord::TimeStamp Now;
};

// The report: summary "System crashed" (or "Program crash: " + Filepath + "/" + Filename with a
// file name), the body with slot, failure and trace, one automatic comment and the frozen state
// compressed with gzip as its one attachment.
filerecord::BugReport BuildCrashReport(const CrashDetails& details);

// Stores the report's BSON form as a new file in the folder "CrashReports" of the user area
// ($HOME/gyroquill), created owner-only when missing; the file itself is owner-only and appears
// whole or not at all. Returns the file's host path.
Result<std::string> SaveCrashReport(const filerecord::BugReport& report);

// The calling thread's stack, one frame a line, at most max bytes.
std::string CurrentStackTrace(std::size_t max);

// The description of the operating system: DISTRIB_DESCRIPTION of the lsb-release file, as it
// stands between its first and second "=", or "Unknown".
std::string GetOSVersion(const std::string& lsbRelease = "/etc/lsb-release");

// The fatal report's text; callerLine is the source position of the caller, now the error time.
std::string FatalReportText(std::string_view what, std::string_view error,
                            std::string_view callerLine, std::string_view now,
                            const std::string& osVersion);

// Prints the fatal report to standard output and ends the process with status 1.
[[noreturn]] void GracefulErrorReport(std::string_view what, std::string_view error);

}  // namespace gq::errorreport
