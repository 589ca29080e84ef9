#include "kelbrin/assets/assets.h"

#include <fmt/format.h>

#include <algorithm>

#include "kelbrin/assets/embedded.h"

namespace gq::assets {

namespace {

std::string Slashed(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::unexpected<Error> NotFound(std::string_view name) {
  return Fail(fmt::format("Asset {} not found", name));
}

bool ByPath(const EmbeddedFile& file, std::string_view path) { return file.Name() < path; }

}  // namespace

Store::Store(std::span<const EmbeddedFile> files) : files_(files) {}

Result<std::string> Store::Asset(std::string_view name) const {
  const std::string path = Slashed(name);
  const auto it = std::lower_bound(files_.begin(), files_.end(), path, ByPath);
  if (it == files_.end() || it->Name() != path) return NotFound(name);
  return std::string(reinterpret_cast<const char*>(it->Begin), it->Size());
}

Result<std::vector<std::string>> Store::AssetDir(std::string_view folder) const {
  std::string prefix = Slashed(folder);
  // No stored path has an empty element, so a leading, trailing or doubled "/" finds nothing.
  if (!prefix.empty()) prefix += '/';
  std::vector<std::string> names;
  for (auto it = std::lower_bound(files_.begin(), files_.end(), prefix, ByPath);
       it != files_.end() && it->Name().starts_with(prefix); ++it) {
    std::string_view rest = it->Name().substr(prefix.size());
    rest = rest.substr(0, rest.find('/'));
    if (names.empty() || names.back() != rest) names.emplace_back(rest);
  }
  if (names.empty()) return NotFound(folder);
  // Path order is not name order ("b-c/x" sorts before "b/x"), so sort the names themselves.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<std::string> Asset(std::string_view name) { return Store(EmbeddedFiles()).Asset(name); }

Result<std::vector<std::string>> AssetDir(std::string_view folder) {
  return Store(EmbeddedFiles()).AssetDir(folder);
}

}  // namespace gq::assets
