/*
 * Finds the running executable, and renames and restarts it when its file name lacks the expected
 * beginning. CheckFilename splits the path, tests the name, renames, then calls the starter it was
 * given; StartProcess fits that role.
 */
#include "update/program_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace gq::update {

Result<std::string> ProgramFile(const std::string& selfLink) {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink(selfLink.c_str(), buf, PATH_MAX);
  if (n <= 0) return Fail("program file: " + std::string(std::strerror(errno)));
  // readlink adds no terminating zero, so the length must come from n.
  return std::string(buf, static_cast<std::size_t>(n));
}

std::pair<std::string, std::string> splitPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

Status StartProcess(const std::string& path) {
  // The argument list holds just the path and must end with a null pointer.
  std::vector<char*> argv = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself, so rc is read here, not errno.
  if (rc != 0) return Fail("start " + path + ": " + std::strerror(rc));
  return {};
}

FilenameCheck CheckFilename(const std::string& programFile, const ProcessStarter& start,
                            std::chrono::milliseconds wait) {
  const auto [folder, name] = splitPath(programFile);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.starts_with("gyroquill")) return FilenameCheck::Kept;

  const std::string target = folder + "/gyroquill";
  // Never over a file that already has the name.
  if (::renameat2(AT_FDCWD, programFile.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return FilenameCheck::NotRenamed;
  }
  ::chmod(target.c_str(), 0755);
  const Status started = start ? start(target) : Status(Fail("no process starter"));
  // The wait also happens when the start failed.
  std::this_thread::sleep_for(wait);  // the old process lingers while the new one starts
  return started ? FilenameCheck::Restarted : FilenameCheck::NotStarted;
}

}  // namespace gq::update
