#pragma once
// The read-only store of files compiled into the program.
//
// Paths are relative to the asset folder, separated by "/" and compared exactly (letter case
// counts, nothing is trimmed); a "\" in a name is read as "/". The store never changes, so it may
// be read from any thread; every call hands out bytes of its own.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::assets {

struct EmbeddedFile;

// The bytes of a file; "Asset <name> not found" when there is no such file (a folder is not one).
Result<std::string> Asset(std::string_view name);

// The names of a folder's children (files and folders), sorted; the empty name lists the top
// level. "Asset <name> not found" when no folder has that path, also for a file, and for a name
// with a leading or trailing "/".
Result<std::vector<std::string>> AssetDir(std::string_view folder);

// The same operations over any table of files sorted by path (byte order).
class Store {
 public:
  explicit Store(std::span<const EmbeddedFile> files);

  Result<std::string> Asset(std::string_view name) const;
  Result<std::vector<std::string>> AssetDir(std::string_view folder) const;

 private:
  std::span<const EmbeddedFile> files_;
};

}  // namespace gq::assets
