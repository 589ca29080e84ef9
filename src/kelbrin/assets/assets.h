#pragma once
// The read-only store of files compiled into the program, each kept gzip-compressed.
//
// Paths are relative to the asset folder, separated by "/" and compared exactly (letter case
// counts, nothing is trimmed); a "\" in a name is read as "/". The store never changes, so it may
// be read from any thread; every call unpacks the entry anew and hands out bytes of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::assets {

struct EmbeddedFile;

// The file information of an entry, as a file-status record.
struct bindataFileInfo {
  std::string name;  // the full path in the store
  int64_t size = 0;  // uncompressed
  uint32_t mode = 0666;
  std::chrono::sys_seconds modTime{};  // when the store was built

  const std::string& Name() const { return name; }
  int64_t Size() const { return size; }
  uint32_t Mode() const { return mode; }
  std::chrono::sys_seconds ModTime() const { return modTime; }
  bool IsDir() const { return false; }
  const void* Sys() const { return nullptr; }
};

// Unpacks one gzip entry; "Read \"<name>\": <cause>" when the stream is not gzip or is damaged.
Result<std::string> bindataRead(std::string_view data, std::string_view name);

// The store's three operations over any table of files sorted by path (byte order).
class Store {
 public:
  explicit Store(std::span<const EmbeddedFile> files);

  // The uncompressed bytes; "Asset <name> not found" when there is no such file (a folder is not
  // one), "Asset <name> can't read by error: <cause>" for a damaged entry.
  Result<std::string> Asset(std::string_view name) const;
  // Whether a file has that path, told without unpacking it (a damaged entry counts).
  bool HasFile(std::string_view name) const;
  // "AssetInfo <name> not found" / "AssetInfo <name> can't read by error: <cause>".
  Result<bindataFileInfo> AssetInfo(std::string_view name) const;
  // The names of a folder's children (files and folders), sorted; the empty name lists the top
  // level. "Asset <name> not found" when no folder has that path, also for a file, and for a name
  // with a leading or trailing "/".
  Result<std::vector<std::string>> AssetDir(std::string_view folder) const;

 private:
  friend Store NewStore(std::vector<std::pair<std::string, std::string>> files);
  Store(std::shared_ptr<const void> keep, std::span<const EmbeddedFile> files);

  std::shared_ptr<const void> keep_;  // owns the table of a store made at run time
  std::span<const EmbeddedFile> files_;
};

// A store over files given as (path, uncompressed bytes), compressed here; paths in any order.
Store NewStore(std::vector<std::pair<std::string, std::string>> files);

// The program's own store. Asset gives a file that RawFiles also holds from that uncompressed
// copy, the same bytes without unpacking them.
Result<std::string> Asset(std::string_view name);
bool HasFile(std::string_view name);
Result<bindataFileInfo> AssetInfo(std::string_view name);
Result<std::vector<std::string>> AssetDir(std::string_view folder);

}  // namespace gq::assets
