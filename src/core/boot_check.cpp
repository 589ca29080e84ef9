/*
 * Keeps one process-wide callback behind a mutex and runs it on request, and, separately, gives a
 * file the product's name and an executable mode. The rename uses none of the callback state.
 */
#include "core/boot_check.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "utils/strings.h"

namespace gq::core {

namespace {

constexpr const char* kProductName = "gyroquill";

std::mutex check_mu;
std::function<void()> installed_check;

}  // namespace

void SetFilenameCheck(std::function<void()> check) {
  std::lock_guard lock(check_mu);
  installed_check = std::move(check);
}

void CheckFilename() {
  std::function<void()> check;
  {
    // Copying under the lock and calling after its release lets the check itself call
    // SetFilenameCheck without deadlocking.
    std::lock_guard lock(check_mu);
    check = installed_check;
  }
  if (check) check();
}

Result<std::string> RenameToProductName(const std::string& path) {
  namespace fs = std::filesystem;
  const auto slash = path.rfind('/');
  // For "bin/logo-studio" the name is "logo-studio" and the folder, which keeps its slash, is
  // "bin/".
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (utils::Lower(name).starts_with(kProductName)) return path;

  // A bare name stays in the current folder; a name under the root stays under the root.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string target = folder + kProductName;
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) return Fail(ec.message());
  fs::permissions(target, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
  if (ec) return Fail(ec.message());
  return target;
}

}  // namespace gq::core
