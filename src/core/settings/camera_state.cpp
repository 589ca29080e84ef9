/*
 * Keeps camera states by name in the shared LogoCameraPos table, and derives the program's
 * location from the first entry of Args.
 */
#include "core/settings/camera_state.h"

#include <filesystem>
#include <system_error>

#include "core/settings/text.h"

namespace gq::settings {

std::pair<CameraRef, bool> GetCameraState(const std::string& name) {
  return LogoCameraPos.Read([&name](const auto& table) -> std::pair<CameraRef, bool> {
    const auto it = table.find(name);
    if (it == table.end()) return {nullptr, false};
    return {it->second, true};
  });
}

void SetCameraState(const std::string& name, CameraRef state) {
  LogoCameraPos.Update([&](auto& table) { table[name] = std::move(state); });
}

std::string GetBinaryFile() {
  const std::vector<std::string> args = Args.Get();
  if (args.empty()) return "";
  std::error_code error;
  // Relative arguments resolve against the current directory at the time of the call, so changing
  // directory later changes the answer.
  const std::filesystem::path absolute = std::filesystem::absolute(args.front(), error);
  if (error) return args.front();
  return absolute.lexically_normal().string();
}

std::string GetBinaryPath() {
  const std::filesystem::path parent = std::filesystem::path(GetBinaryFile()).parent_path();
  // The parent is empty for a bare name and without arguments.
  return parent.empty() ? "." : parent.string();
}

}  // namespace gq::settings
