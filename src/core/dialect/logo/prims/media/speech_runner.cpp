/*
 * Starts one child process per spoken text and keeps the process ids in a list that Say, the
 * reaper thread and the waiting calls share under one mutex. Say adds to the list and wakes the
 * reaper; the reaper removes ended children and wakes WaitIdle. The destructor stops the reaper
 * first and then deals with the children that are left.
 */
#include "core/dialect/logo/prims/media/speech_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "log/log.h"

extern char** environ;

namespace gq::logo {

std::string SpeechArgument(const std::string& text) {
  return text.starts_with("-") ? " " + text : text;
}

SpeechRunner::SpeechRunner(std::string program) : program_(std::move(program)) {
  reaper_ = std::jthread([this](std::stop_token stop) { Reap(stop); });
}

SpeechRunner::~SpeechRunner() {
  reaper_.request_stop();
  cv_.notify_all();
  // The join comes before the lock, since the reaper needs the mutex to leave its wait. From here
  // on nobody else waits for these children.
  if (reaper_.joinable()) reaper_.join();
  std::lock_guard lock(mu_);
  // Each child leads a process group of its own, so whatever it started ends with it.
  for (pid_t pid : children_) ::kill(-pid, SIGTERM);
  // The 500 ms are shared by all children, not granted to each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (pid_t pid : children_) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  children_.clear();
}

bool SpeechRunner::Say(const std::string& text) {
  std::lock_guard lock(mu_);
  if (children_.size() >= kMaxSpeakers) {
    log::Println("say: " + std::to_string(kMaxSpeakers) + " speakers busy, text dropped");
    return false;
  }
  // The argument array needs writable strings that live until the spawn call returns, hence the
  // local copies. The mutex stays held from the count check to the push, so parallel calls cannot
  // exceed the limit.
  std::string arg = SpeechArgument(text);
  std::string prog = program_;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, prog.c_str(), nullptr, &attr, argv, environ);
  ::posix_spawnattr_destroy(&attr);
  // A program that cannot be started ends here, and nothing is added to the list.
  if (failed != 0) return false;
  children_.push_back(pid);
  cv_.notify_all();
  return true;
}

size_t SpeechRunner::Running() {
  std::lock_guard lock(mu_);
  return children_.size();
}

bool SpeechRunner::WaitIdle(int timeoutMs) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return children_.empty(); });
}

void SpeechRunner::Reap(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    try {
      std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An error from waitpid also removes the entry, as there is no child left to wait for.
        return r == pid || r < 0;
      });
      cv_.notify_all();
    } catch (...) {
      log::Println("say: reaping failed");
    }
    // A new child wakes the wait, so an idle runner costs nothing.
    const size_t seen = children_.size();
    // Waiting releases the mutex. With children the list is polled every 20 ms, without any every
    // 500 ms; a stop request ends the wait at once.
    cv_.wait_for(lock, stop, std::chrono::milliseconds(seen == 0 ? 500 : 20),
                 [&] { return children_.size() > seen; });
  }
}

SpeechRunner& Speech() {
  static SpeechRunner runner;
  return runner;
}

}  // namespace gq::logo
