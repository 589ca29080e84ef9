#pragma once
// A virtual X display for window tests: starts Xvfb on a free display number (it reports the
// number through -displayfd), points DISPLAY at it and asks Mesa for software rendering.
// The server is stopped and reaped when the object goes, and ends with the test process.

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace gq::vantor {

// Keeps the loaded software GL driver modules mapped after the windowing library shuts down, so
// leak reports name them (and a "leak:_dri.so" suppression applies) instead of an unloaded
// address.
inline void PinGLDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos) {
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

class XvfbDisplay {
 public:
  // screen: width x height x depth of screen 0.
  explicit XvfbDisplay(std::string screen = "640x480x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Opened before the fork: the child may only make async-signal-safe calls.
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test process, even when a sanitizer or a time-out kills it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(fds[0]);
      if (devnull >= 0) dup2(devnull, 2);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    if (devnull >= 0) close(devnull);
    close(fds[1]);
    if (pid_ < 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    std::string number;
    // The server writes its display number and a line end once it accepts connections.
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // Empty when the server could not be started.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace gq::vantor
