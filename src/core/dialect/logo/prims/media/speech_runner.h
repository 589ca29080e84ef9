#pragma once
// Runs the system's speech program "say" with one text argument, without a shell, and reaps the
// children: at most kMaxSpeakers at once (a further request is dropped with a log line). The
// runner's thread reaps finished children; at shutdown the rest are ended and reaped.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gq::logo {

class SpeechRunner {
 public:
  static constexpr size_t kMaxSpeakers = 4;

  explicit SpeechRunner(std::string program = "say");
  ~SpeechRunner();
  SpeechRunner(const SpeechRunner&) = delete;
  SpeechRunner& operator=(const SpeechRunner&) = delete;

  // Starts the program on the text; false when it was dropped or could not start.
  bool Say(const std::string& text);
  // Waits until every child has ended (for tests), at most the time-out in milliseconds.
  bool WaitIdle(int timeoutMs);
  size_t Running();

 private:
  void Reap(std::stop_token stop);

  const std::string program_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::vector<pid_t> children_;
  std::jthread reaper_;
};

// The argument the program receives: a text that begins with "-" gets a leading space, so it is
// never read as an option.
std::string SpeechArgument(const std::string& text);

// The process-wide runner of the default output.
SpeechRunner& Speech();

}  // namespace gq::logo
