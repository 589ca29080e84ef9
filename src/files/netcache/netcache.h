#pragma once
// The network file cache: each network file a provider reads or writes is kept on the host as
// the BSON form of its record, with the MD5 of its content, at
//   $HOME/<BaseDir>/<user>/<scope>/<folder>/<name>.obj
// where the user is the network client's user name. Every element of the user, the scope, the
// folder and the name is checked: "." and "..", NUL bytes and paths that end up outside the
// cache root are refused with "invalid cache path". The cache takes no lock; every operation
// reads or writes one whole entry file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/error.h"
#include "filerecord/filerecord.h"

namespace gq::files {

inline constexpr std::string_view kBaseDir = "gyroquill/FILECACHE";
inline constexpr std::string_view ErrNotFound = "not found";
inline constexpr std::string_view ErrSignatureMismatch = "Signature mismatch";
inline constexpr std::string_view ErrInvalidCachePath = "invalid cache path";
inline constexpr std::string_view ErrExtractFailed = "Extract failed";

// Spaces become "_"; "(", ")", "[", "]" and "'" are removed.
std::string sanitize(std::string_view text);

// The key of a record: FilePath "/" FileName, less one trailing and then one leading "/".
std::string CacheKey(const filerecord::FileRecord& record);

class Cache {
 public:
  explicit Cache(std::string baseDir = std::string(kBaseDir));

  std::string BaseDir;

  // The user name the entries are filed under; the network client's by default.
  void SetUserSource(std::function<std::string()> user) { user_ = std::move(user); }

  // The entry file of a scope and a name, or "invalid cache path".
  Result<std::string> EntryPath(const std::string& scope, const std::string& name) const;

  // The host's identity of an entry file at one moment: equal stamps mean the same bytes.
  struct Stamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = -1, Seconds = 0, Nanos = 0;
    bool operator==(const Stamp&) const = default;
  };

  bool IsCached(const std::string& scope, const std::string& name) const;
  // The record with its Modified set to the entry file's time. Errors: "not found", the read's
  // error (an empty record), "Signature mismatch" (with the decoded record).
  std::pair<filerecord::FileRecord, Status> Get(const std::string& scope,
                                                const std::string& name) const;
  // The same, with the entry file's stamp as it was read.
  std::pair<filerecord::FileRecord, Status> Get(const std::string& scope, const std::string& name,
                                                Stamp& stamp) const;
  // Whether the entry file still has the stamp: false when it cannot be looked at, and for a
  // stamp too recent to tell.
  bool Unchanged(const std::string& scope, const std::string& name, const Stamp& stamp) const;
  // Files the record under its own key; sets its Checksum and ContentSize.
  Status Put(const std::string& scope, filerecord::FileRecord& record) const;
  // Files the record under the given key; sets its Checksum and ContentSize.
  Status PutAt(const std::string& scope, const std::string& key,
               filerecord::FileRecord& record) const;
  // Replaces the content (and a non-zero Address) of the valid entry under the record's key,
  // keeping its other fields; stores the record itself when there is no valid entry.
  Status Upsert(const std::string& scope, const filerecord::FileRecord& record) const;
  // The same under a given key.
  Status UpsertAt(const std::string& scope, const std::string& key,
                  const filerecord::FileRecord& record) const;

  // The content of the entry file at a host path; the digest is not checked.
  static Result<std::string> Extract(const std::string& path);

 private:
  std::string User() const;
  std::function<std::string()> user_;
};

// Writes the content of the entry file at `path` to a file named after its last element, less a
// final ".obj", in the working folder. Errors: "Extract failed", the write's error.
Status ExtractFromCache(const std::string& path);

}  // namespace gq::files
