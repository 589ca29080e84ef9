#pragma once
// Test support for the tests that run the program in a window under Xvfb: how long they wait,
// and xdotool run as a child process.

#include <chrono>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utils/testing/wait_until.h"

namespace gq::kelbrin::testsupport {

constexpr auto kWait = std::chrono::seconds(20) * utils::testing::kSlowdown;
constexpr auto kLongWait = std::chrono::seconds(60) * utils::testing::kSlowdown;

// Runs xdotool with the arguments; its exit status, or -1 when it could not run.
inline int Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gq::kelbrin::testsupport
