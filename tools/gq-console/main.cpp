// gq-console: reads Logo lines on standard input, types each into a headless console followed
// by Return once the line before has run, and writes what the console printed to standard output. A
// line that leaves a program asking for a line (the restart question, say) is answered by the
// next input line. A line still typing or running after the timeout (30 s unless given) is
// halted as Escape halts it in the window.
//
//   gq-console [--timeout SECONDS] [--screen] [--no-startup]
//
// A line "bye" ends the input as its end does (exit 0), so programs written for other Logo
// consoles run unchanged.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "kelbrin/headless/headless_console.h"
#include "log/log.h"
#include "utils/heaps.h"

namespace {

int Usage() {
  std::cerr << "usage: gq-console [--timeout SECONDS] [--screen] [--no-startup] < program.lgo\n";
  return 2;
}

// The line, blanks aside, is the word bye in any letter case.
bool IsBye(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != "bye"[i]) return false;
  }
  return true;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The lines of a file descriptor, read in large pieces: the standard stream's line reader takes
// a call for each character. A last line without its end is a line; the end of the input, or an
// error reading it, ends the lines.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }

  // Whether a whole line is read already, so that the next Next takes it without a read.
  bool LineWaiting() const { return buffer_.find('\n', start_) != std::string::npos; }
  // Whether the next Next returns at once: a line is read already, or the input is a file, whose
  // reads never wait for a writer.
  bool NextAtOnce() const { return LineWaiting() || (regular_ && !ended_); }

  // The next line, without its '\n'; false once the input is over.
  bool Next(std::string& line) {
    line.clear();
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        line.append(buffer_, start_, end - start_);
        start_ = end + 1;
        return true;
      }
      line.append(buffer_, start_);
      buffer_.clear();
      start_ = 0;
      if (ended_ || !Fill()) return !line.empty();
    }
  }

 private:
  // Reads the next piece into the empty buffer; false at the end of the input. The piece is read
  // into room left as it is: a string's room would be cleared first, each time.
  bool Fill() {
    char piece[kPiece];
    for (;;) {
      const ssize_t n = ::read(fd_, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) buffer_.assign(piece, static_cast<size_t>(n));
      ended_ = n <= 0;
      return !ended_;
    }
  }

  static constexpr size_t kPiece = 16 * 1024;
  int fd_;
  std::string buffer_;
  size_t start_ = 0;
  bool ended_ = false;
  bool regular_ = false;
};

// The boot's diagnostics (two for each of its start-up requests) are kept and written to
// standard error in one piece when the boot is over, instead of one write each on the slot's
// thread. The logger calls its sink under its lock, and drops the sink under it too when
// another is set: the kept entries go out in their place, before any later entry.
class BootLog {
 public:
  BootLog() {
    auto kept = std::make_shared<Kept>();
    gq::log::SetLogSink([kept](std::string_view entry) { kept->Add(entry); });
  }
  ~BootLog() { End(); }
  BootLog(const BootLog&) = delete;
  BootLog& operator=(const BootLog&) = delete;

  void End() {
    if (ended_) return;
    ended_ = true;
    gq::log::SetLogSink(nullptr);
  }

 private:
  struct Kept {
    std::string text;
    void Add(std::string_view entry) {
      text.append(entry);
      if (text.size() >= kMaxKept) Write();
    }
    void Write() {
      WriteAll(STDERR_FILENO, text);
      text.clear();
    }
    ~Kept() { Write(); }
  };
  static constexpr size_t kMaxKept = 64 * 1024;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  gq::utils::GrowHeapsInLargeSteps();
  using namespace gq::logo::headless;
  HeadlessOptions options;
  bool screen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--screen") {
      screen = true;
    } else if (arg == "--no-startup") {
      options.NoStartup = true;
    } else if (arg == "--timeout" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      double seconds = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec != std::errc{} || end != value.data() + value.size() || !(seconds > 0) ||
          seconds > 1e6) {
        std::cerr << "gq-console: --timeout wants a number of seconds above 0\n";
        return 2;
      }
      options.LineTimeout = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    } else {
      return Usage();
    }
  }

  BootLog bootLog;
  auto booted = HeadlessConsole::Boot(options);
  bootLog.End();
  if (!booted) {
    std::cerr << "gq-console: boot failed: " << booted.error().Message << "\n";
    return 1;
  }
  HeadlessConsole& console = **booted;

  // The output so far is written as it grows, so a long run shows its progress.
  size_t written = 0;
  std::string text;
  auto flush = [&] {
    if (screen) return;
    // Only what came since the last flush: the whole transcript each line made a long script
    // quadratic.
    console.TranscriptSince(written, text);
    if (text.empty()) return;
    // Straight to the C stream, which the standard output stream writes through unbuffered.
    std::fwrite(text.data(), 1, text.size(), stdout);
    written += text.size();
    std::fflush(stdout);
    // A long stretch of output leaves no large buffer behind.
    if (text.capacity() > 64 * 1024) text = {};
  };
  flush();

  int status = 0;
  std::string line;
  int64_t number = 0;
  LineReader input(STDIN_FILENO);
  // The lines read already, or that a file gives at once, are fed to the console at once, which
  // types each after the one before has run, without waiting for this thread; the output goes
  // out once they have run, before this thread waits for more input, and every few milliseconds
  // meanwhile.
  constexpr size_t kFeedAhead = 4096;
  constexpr auto kWriteEvery = std::chrono::milliseconds(2);
  auto lastWrite = std::chrono::steady_clock::now();
  auto tick = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWrite < kWriteEvery) return;
    flush();
    lastWrite = now;
  };
  auto report = [&](int64_t n, Settled what) {
    flush();
    if (what == Settled::Halted) {
      std::cerr << "gq-console: line " << n << " ran past the timeout and was halted\n";
    } else {
      std::cerr << "gq-console: line " << n << " ran past the timeout and did not stop\n";
    }
  };
  size_t fed = 0;
  for (bool more = true; more;) {
    more = input.Next(line);
    if (more) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (IsBye(line)) more = false;
    }
    if (more) {
      console.Feed(line, number);
      ++fed;
      if (input.NextAtOnce() && fed < kFeedAhead) continue;
    }
    if (fed == 0) continue;
    fed = 0;
    const Settled settled = console.Drain(report, tick);
    flush();
    lastWrite = std::chrono::steady_clock::now();
    if (settled == Settled::Stuck) {
      status = 1;
      break;
    }
  }
  if (screen) {
    std::cout << JoinLines(console.Screen());
  } else {
    flush();
    // The prompt the console waits at ends the output, as it ends the screen.
    std::cout << console.Ending();
  }
  std::cout.flush();
  // The slot's teardown closes what the program left open and joins the threads; what is left
  // is freeing the process's tables, which the end of the process does at once. Checked builds
  // take the ordinary way out, where the leak check runs, and so does the release profile's
  // counting build, whose counts are written on that way. The quick way out waits for the
  // teardown but not for the machine thread's own end, which the process's end makes.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(GQ_PROFILE_COUNTING)
  console.StopForExit();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
#else
  console.Stop();
#endif
  booted->reset();
  return status;
}
