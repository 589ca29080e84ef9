#pragma once
// Test support for the tests that run the program in a window under Xvfb: how long they wait,
// xdotool run as a child process, and keys of their own for the characters a test types.

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utils/testing/wait_until.h"

namespace gq::kelbrin::testsupport {

constexpr auto kWait = std::chrono::seconds(20) * utils::testing::kSlowdown;
constexpr auto kLongWait = std::chrono::seconds(60) * utils::testing::kSlowdown;

// Runs the program args[0], found on the path, with the rest as its arguments; its exit status,
// or -1 when it could not run.
inline int RunChild(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs xdotool with the arguments; its exit status, or -1 when it could not run.
inline int Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunChild(std::move(args));
}

// Gives each keysym (such as "eacute" or "U2211") a key of its own in the display's keymap, on
// keys that have none. Left to itself, xdotool types a character that has no key by mapping a
// spare key, pressing it and mapping it back; a program that reads the press only after the map
// was put back, as a loaded machine may, reads another character. False when xmodmap failed.
inline bool BindKeysyms(const std::vector<std::string>& keysyms) {
  FILE* in = popen("xmodmap -pke", "r");
  if (!in) return false;
  std::vector<int> spare;
  char line[512];
  while (fgets(line, sizeof line, in)) {
    std::istringstream words(line);
    std::string keycode, eq, sym;
    int code = 0;
    if ((words >> keycode >> code >> eq) && keycode == "keycode" && !(words >> sym)) {
      spare.push_back(code);
    }
  }
  if (pclose(in) != 0 || spare.size() < keysyms.size()) return false;
  std::vector<std::string> args = {"xmodmap"};
  for (size_t i = 0; i < keysyms.size(); ++i) {
    args.push_back("-e");
    args.push_back("keycode " + std::to_string(spare[i]) + " = " + keysyms[i] + " " + keysyms[i]);
  }
  return RunChild(std::move(args)) == 0;
}

}  // namespace gq::kelbrin::testsupport
