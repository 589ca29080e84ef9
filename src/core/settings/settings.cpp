/*
 * Throws the abort for an out-of-range slot and finds the running program's directory through
 * Linux's /proc link.
 */
#include "core/settings/settings.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/errors/error.h"
#include "core/settings/text.h"

namespace gq::settings {

void AbortBadSlot(int64_t slot) {
  throw gq::Abort("settings: slot " + std::to_string(slot) + " is out of range");
}

std::string ExecutableDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link yields the working directory instead of an exception.
  if (error || !exe.has_parent_path()) return ".";
  return exe.parent_path().string();
}

}  // namespace gq::settings
