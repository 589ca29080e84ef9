#include "utils/open_url.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace gq::utils {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolved before forking, so that the child only calls async-signal-safe functions.
std::string FindProgram(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

void WriteErrno(int fd, int err) {
  while (::write(fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
}

}  // namespace

Status OpenURL(std::string_view url) { return OpenURL(url, "xdg-open"); }

Status OpenURL(std::string_view url, std::string_view opener) {
  if (url.starts_with("-")) {
    return gq::Fail("refusing to open \"" + std::string(url) + "\": it begins with \"-\"");
  }
  std::string program = FindProgram(opener);
  if (program.empty()) {
    return gq::Fail("exec: \"" + std::string(opener) + "\": executable file not found in PATH");
  }
  std::string name(opener), argument(url);
  char* argv[] = {name.data(), argument.data(), nullptr};

  // The opener's standard streams go to the null device, so it holds none of ours open.
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return gq::Fail(std::string("open /dev/null: ") + std::strerror(errno));

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(null);
    return gq::Fail(std::string("pipe: ") + std::strerror(err));
  }

  // Fork twice: the middle child exits at once and is reaped here, so the opener is adopted by
  // init and never lingers as our zombie.
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(null);
    ::close(fds[0]);
    ::close(fds[1]);
    return gq::Fail(std::string("fork: ") + std::strerror(err));
  }
  if (child == 0) {
    ::close(fds[0]);
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execve(program.c_str(), argv, environ);
      WriteErrno(fds[1], errno);
      ::_exit(127);
    }
    if (grandchild < 0) WriteErrno(fds[1], errno);
    ::_exit(0);
  }
  ::close(null);
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int childErr = 0;
  ssize_t n;
  while ((n = ::read(fds[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    return gq::Fail("fork/exec " + program + ": " + std::strerror(childErr));
  }
  return {};
}

}  // namespace gq::utils
