#pragma once
// The program file and the check that keeps it under the product's name. The program file is
// the running executable as the kernel knows it (/proc/self/exe), never the command line's first
// argument, which the caller chooses freely.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/error.h"

namespace gq::update {

// The real path of the running program.
Result<std::string> ProgramFile(const std::string& selfLink = "/proc/self/exe");

// The folder and the last name of a slash path; a bare name and a name directly under the root
// both give an empty folder.
std::pair<std::string, std::string> splitPath(std::string_view path);

// Starts the program at the path as a new process without arguments.
using ProcessStarter = std::function<Status(const std::string& path)>;
Status StartProcess(const std::string& path);

enum class FilenameCheck {
  Kept,        // the name begins with "gyroquill" in any letter case
  Restarted,   // renamed and started anew: this process should end with status 0
  NotRenamed,  // renaming failed (or the new name was taken); nothing changed
  NotStarted,  // renamed, but the new process did not start
};

// When the program file's name does not begin with "gyroquill" (any letter case), renames it
// to its folder + "/gyroquill" (never over an existing file), gives it mode 0755 and starts it
// anew, then waits for wait.
FilenameCheck CheckFilename(const std::string& programFile, const ProcessStarter& start,
                            std::chrono::milliseconds wait);

}  // namespace gq::update
