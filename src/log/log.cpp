#include "log/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "core/switches/switches.h"

namespace gq::log {
namespace {

std::mutex sinkMutex;
Sink diagnosticSink;  // empty: standard error
Sink verboseSink;     // empty: standard output

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log write
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string TimePrefix() {
  // Entries come in bursts (two for each task a slot serves): the text of a second is made once
  // on each thread.
  thread_local std::time_t second = -1;
  thread_local char buf[32];
  thread_local size_t n = 0;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm local{};
    localtime_r(&now, &local);
    n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
    second = now;
  }
  return std::string(buf, n);
}

void EmitDiagnostic(std::string_view text) {
  std::string entry = TimePrefix();
  entry.append(text);
  if (entry.empty() || entry.back() != '\n') entry.push_back('\n');
  std::lock_guard lock(sinkMutex);
  if (diagnosticSink) {
    diagnosticSink(entry);
  } else {
    WriteAll(STDERR_FILENO, entry);
  }
}

void EmitVerbose(std::string_view text) {
  std::lock_guard lock(sinkMutex);
  if (verboseSink) {
    verboseSink(text);
  } else {
    WriteAll(STDOUT_FILENO, text);
  }
}

}  // namespace

void Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  EmitDiagnostic(text);
}

void Println(std::string_view text) { EmitDiagnostic(text); }

void PrepareTimeZone() { tzset(); }

void Verbosef(const char* format, ...) {
  if (!switches::Verbose.load()) return;
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  EmitVerbose(text);
}

void VerbosePrintln(std::string_view text) {
  if (!switches::Verbose.load()) return;
  std::string line(text);
  line.push_back('\n');
  EmitVerbose(line);
}

void SetLogSink(Sink sink) {
  std::lock_guard lock(sinkMutex);
  diagnosticSink = std::move(sink);
}

void SetVerboseSink(Sink sink) {
  std::lock_guard lock(sinkMutex);
  verboseSink = std::move(sink);
}

}  // namespace gq::log
