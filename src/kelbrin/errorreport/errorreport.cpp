/*
 * Builds crash reports and stores them as files, and prints a fatal error before ending the
 * process. On the crash path, BuildCrashReport fills the record and SaveCrashReport writes it,
 * returning the file's path or an error. On the fatal path, GracefulErrorReport gathers the
 * caller's frame, the time and the OS version, has FatalReportText lay them out, and exits. The
 * two paths are independent of each other.
 */
#include "kelbrin/errorreport/errorreport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "files/userarea.h"
#include "update/build.h"
#include "utils/gzip.h"

namespace gq::errorreport {
namespace {

constexpr std::string_view kSupportAddress = "the Gyroquill maintainers";
constexpr std::string_view kSignature = "The Gyroquill team";

// Must run straight after the failed call, before anything else can change errno.
std::string Errno(const std::string& what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

// Writes all bytes to fd; false on any short or failed write.
bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the data: if 4 of 10 bytes go out, the next round sends the
  // other 6. An interrupted call is repeated, and a result of 0 counts as failure so that the loop
  // cannot spin.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The calling thread's stack, one frame a line.
std::string CurrentStack(int maxFrames) {
  std::vector<void*> frames(static_cast<std::size_t>(maxFrames));
  const int n = ::backtrace(frames.data(), maxFrames);
  char** names = ::backtrace_symbols(frames.data(), n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    // backtrace_symbols returns null when it cannot allocate, and the bare addresses are printed
    // then.
    out += names ? names[i] : fmt::format("{}", frames[static_cast<std::size_t>(i)]);
    out += '\n';
  }
  // The names lie in one allocation with the array, so a single free releases them all; free
  // accepts null.
  std::free(names);
  return out;
}

}  // namespace

// Limited twice, to 64 frames and then to max bytes, so the last line may be cut short.
std::string CurrentStackTrace(std::size_t max) { return CurrentStack(64).substr(0, max); }

filerecord::BugReport BuildCrashReport(const CrashDetails& details) {
  filerecord::BugReport report;
  report.Summary = "System crashed";
  // A view into details, so the cut copies nothing; a shorter trace is used whole.
  const std::string_view trace = std::string_view(details.StackTrace).substr(0, kMaxCrashTrace);
  report.Body = fmt::format("\nSystem crash  occurred in Slot#{}\n{}\n\nStack trace:\n{}\n    ",
                            details.Slot, details.Failure, trace);
  report.Creator = details.Creator;
  report.Created = details.Now;
  report.Filepath = details.Filepath;
  report.Filename = details.Filename;
  report.Comments = std::vector<filerecord::BugComment>{
      {0, "system", "Logged automatically by runtime system.", details.Now}};
  // The length is passed explicitly, so zero bytes in the state do not end it early.
  const std::string_view frozen(reinterpret_cast<const char*>(details.FrozenState.data()),
                                details.FrozenState.size());
  report.Attachments = std::vector<filerecord::BugAttachment>{
      {0, "Compressed Runstate", utils::GZIPBytes(frozen), details.Now}};
  // Without a file name the general summary stays. With path "/a" and name "b.lgo" it reads
  // "Program crash: /a/b.lgo".
  if (!details.Filename.empty()) {
    report.Summary = "Program crash: " + details.Filepath + "/" + details.Filename;
  }
  return report;
}

Result<std::string> SaveCrashReport(const filerecord::BugReport& report) {
  const std::string folder = files::HomeDir() + "/gyroquill/CrashReports";
  // Parent first, because mkdir creates one level only. A folder that already exists is no error.
  for (const std::string& dir : {files::HomeDir() + "/gyroquill", folder}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(Errno("mkdir " + dir));
  }
  struct stat st {};
  // EEXIST is also reported for a plain file or a link. lstat does not follow links, so even a
  // link to a real folder is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("crash report folder is not a folder: " + folder);
  }
  // Tells apart reports that one process saves within the same millisecond; the process id
  // separates different processes.
  static std::atomic<unsigned> sequence{0};
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string name =
      fmt::format("{}/crash-{}-{}-{}.bson", folder, millis, ::getpid(), sequence.fetch_add(1));
  const std::string temp = name + ".part";
  // O_EXCL makes an existing file of this name an error instead of overwriting it, and mode 0600
  // limits the report to its owner.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(Errno("create " + temp));
  // The data is flushed to disk before the rename below, so the .bson name does not appear on a
  // half-written report. The descriptor is closed even if the write failed.
  const bool written = WriteAll(fd, report.BSON()) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), name.c_str()) != 0) {
    // Built before unlink, which could overwrite errno.
    const std::string error = Errno("write " + name);
    ::unlink(temp.c_str());
    return Fail(error);
  }
  return name;
}

std::string GetOSVersion(const std::string& lsbRelease) {
  std::ifstream in(lsbRelease);
  std::string line;
  while (in && std::getline(in, line)) {
    const auto first = line.find('=');
    // The whole key must match, so a longer or shorter key is passed over. An unreadable file ends
    // the loop at once and yields "Unknown".
    if (first == std::string::npos || line.compare(0, first, "DISTRIB_DESCRIPTION") != 0) continue;
    const auto second = line.find('=', first + 1);
    // Takes the text between the first and second "=": "b" from "KEY=b=c". Quotes around the value
    // are kept.
    return line.substr(first + 1,
                       second == std::string::npos ? std::string::npos : second - first - 1);
  }
  return "Unknown";
}

std::string FatalReportText(std::string_view what, std::string_view error,
                            std::string_view callerLine, std::string_view now,
                            const std::string& osVersion) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  line("");
  line("ERROR");
  line("");
  line(what);
  line("");
  line("The reported error is: ");
  line("");
  line(fmt::format("\t{}", error));
  line("");
  line(fmt::format("Please report this issue to {}, including this message.", kSupportAddress));
  line("");
  line("Architecture: amd64");
  line("OS:           linux");
  line(fmt::format("Version:      {}", osVersion));
  // hardware_concurrency may return 0 when the count cannot be determined.
  line(fmt::format("Cores:        {}", std::thread::hardware_concurrency()));
  line(fmt::format("Version:      {}", update::BuildNumber));
  line(fmt::format("Hash:         {}", update::SourceRevision));
  line(fmt::format("Date:         {}", update::BuildDate));
  line(fmt::format("Error time:   {}", now));
  line("");
  line(fmt::format("Source:       {}", callerLine));
  line("");
  line("We will endeavour to investigate and resolve the issue.");
  line("");
  out += kSignature;
  out += "\n\t\t\t";
  return out;
}

// Does not return: std::exit runs static destructors and exit handlers, but not the destructors of
// locals in the calling functions.
void GracefulErrorReport(std::string_view what, std::string_view error) {
  // The seventh line of the stack is the caller's frame.
  std::istringstream stack(CurrentStack(16).substr(0, 4096));
  std::string callerLine;
  // The body is empty because getline itself leaves the latest line in callerLine. The depth is
  // fixed, so adding or removing a call level above this function changes which frame is named.
  for (int i = 0; i < 7 && std::getline(stack, callerLine); ++i) {
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Keeps only the fraction of the second: 5,000,042 microseconds leave 42, printed as 000042.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000;
  char zone[64];
  std::strftime(zone, sizeof zone, "%z %Z", &local);
  const std::string when = fmt::format("{:%Y-%m-%d %H:%M:%S}.{:06d} {}", local, micros, zone);
  std::cout << FatalReportText(what, error, callerLine, when, GetOSVersion()) << std::flush;
  std::exit(1);
}

}  // namespace gq::errorreport
