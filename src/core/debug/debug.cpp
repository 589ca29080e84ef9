/*
 * Collects trace lines in memory and writes them in batches to one file, with the descriptor and
 * buffer shared by the whole process under one lock. Log adds lines, and WriteBuffered empties the
 * buffer when it passes the limit, on FlushOpen and on closing. StartLogging and Flush both close
 * through CloseLocked, so pending lines reach the old file first. Log needs both DEBUG_ON and an
 * open descriptor, where -1 means none.
 */
#include "core/debug/debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "log/log.h"

namespace gq::debug {
namespace {

constexpr size_t kBufferLimit = 100;

struct LogState {
  std::mutex mutex;
  int fd = -1;
  std::vector<std::string> buffer;
};

LogState& State() {
  static LogState state;
  return state;
}

// Callers hold the state's lock.
void WriteBuffered(LogState& s) {
  for (const std::string& line : s.buffer) {
    size_t done = 0;
    while (done < line.size()) {
      // A write may take only part of a line: if 15 of 40 bytes go out, the next pass offers the
      // remaining 25.
      const ssize_t n = ::write(s.fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // write errors are ignored
      done += static_cast<size_t>(n);
    }
  }
  s.buffer.clear();
}

void CloseLocked(LogState& s) {
  if (s.fd < 0) return;
  WriteBuffered(s);
  ::close(s.fd);
  s.fd = -1;
}

}  // namespace

Result<std::string> GetLogFilename() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("debug log: HOME is not set");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{}/gyroquill/tamberlyn_debug_{:04}{:02}{:02}_{:02}{:02}{:02}.log", home,
                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

Status SetDebug(bool on) {
  Status status;
  if (on) {
    status = StartLogging();
  } else {
    Flush();
  }
  DEBUG_ON = on;
  return status;
}

Status StartLogging() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Closing first leaves the descriptor at -1, so each failure return below ends with no file
  // open.
  CloseLocked(s);
  auto name = GetLogFilename();
  if (!name) {
    log::Printf("%s", name.error().Message.c_str());
    return std::unexpected(name.error());
  }
  const std::string folder = name->substr(0, name->rfind('/'));
  // mkdir makes a single level, so HOME itself must exist. EEXIST is the normal result once the
  // folder has been made.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Error error{fmt::format("debug log: cannot create {}: {}", folder, std::strerror(errno))};
    log::Printf("%s", error.Message.c_str());
    return std::unexpected(error);
  }
  const int fd = ::open(name->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    Error error{fmt::format("debug log: cannot create {}: {}", *name, std::strerror(errno))};
    log::Printf("%s", error.Message.c_str());
    return std::unexpected(error);
  }
  ::fchmod(fd, 0600);  // an existing file keeps its mode through O_CREAT; make it private too
  s.fd = fd;
  return {};
}

std::string FormatLine(int64_t ms, int64_t line, int64_t statement, std::string_view component,
                       std::string_view message) {
  // The widths are minimums: a longer number or component widens the line and is not cut.
  return fmt::sprintf("[%08d.%06d.%02d] %5s %s\r\n", ms, line, statement, component, message);
}

void Log(int64_t ms, int64_t line, int64_t statement, std::string_view component,
         std::string_view message) {
  // Tested before locking, so a call with debugging off costs one atomic load and formats nothing.
  if (!DEBUG_ON) return;
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.fd < 0) return;
  s.buffer.push_back(FormatLine(ms, line, statement, component, message));
  if (s.buffer.size() > kBufferLimit) WriteBuffered(s);
}

void Flush() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
}

void FlushOpen() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.fd >= 0) WriteBuffered(s);
}

}  // namespace gq::debug
