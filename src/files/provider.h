#pragma once
// The interface of every storage backend of the path space, the listing entry, path helpers, the
// package's shared error texts and the drive activity light.
//
// Paths handed to a provider are relative to its own root, lower-cased, without slashes at the
// ends: `p` names a folder (empty for the root), `f` a file (empty for the folder itself).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "filerecord/filerecord.h"

namespace gq::files {

inline constexpr std::string_view FPAccess = "Access is denied";
inline constexpr std::string_view FPNotExist = "File Not Found";
inline constexpr std::string_view FPIOError = "I/O Error";

enum FileType : int { FILE = 1, DIRECTORY = 2 };

class FileProvider;

struct FileDef {
  std::string Name;
  std::string Path;
  FileType Kind = FILE;
  int64_t Size = 0;
  bool Writable = false;
  std::shared_ptr<FileProvider> Owner;
  std::string Extension;
  std::string Description;

  std::string NameExt() const { return Extension.empty() ? Name : Name + "." + Extension; }
};

// Sorts by lower-cased name, byte by byte; entries differing only in case keep no fixed order.
struct ByName {
  std::vector<FileDef>& Entries;

  std::size_t Len() const { return Entries.size(); }
  void Swap(std::size_t i, std::size_t j) { std::swap(Entries[i], Entries[j]); }
  bool Less(std::size_t i, std::size_t j) const;
  void Sort();
};

// A listing: folders and files, and the error of the listing. Both halves count together: with
// an error the lists hold what was listed before it (a host folder that cannot be read still
// gives its ".." entry), and callers that merge listings keep those entries; without one they are
// the whole listing.
struct Listing {
  std::vector<FileDef> Folders;
  std::vector<FileDef> Files;
  Status Err;
};

// The ".." entry a provider lists first in every folder below its root.
FileDef ParentFolderEntry(const std::string& path, std::shared_ptr<FileProvider> owner);

struct ShareInfo {
  std::string Host;
  std::string Port;
  bool Created = false;
};

using MetaTable = std::map<std::string, std::string>;

class FileProvider : public std::enable_shared_from_this<FileProvider> {
 public:
  virtual ~FileProvider() = default;

  virtual Status ChDir(const std::string& p) = 0;
  virtual Status Delete(const std::string& p, const std::string& f) = 0;
  virtual Listing Dir(const std::string& pattern) = 0;
  virtual Listing DirFromBase(const std::string& p, const std::string& pattern) = 0;
  // The full names of the files (no folders) in `p` that the pattern takes, as DirFromBase names
  // them, in no fixed order; nothing else about each file is looked up, so a large folder costs
  // its names only. The default takes them from DirFromBase.
  virtual std::vector<std::string> FileNames(const std::string& p, const std::string& pattern);
  virtual bool Exists(const std::string& p, const std::string& f) = 0;
  virtual std::string GetCurrentPath() = 0;
  virtual Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                        const std::string& f) = 0;
  virtual int GetPriority() = 0;
  virtual bool IsPathReadOnly(const std::string& p, const std::string& f) = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsVisible() = 0;
  virtual Status Lock(const std::string& p, const std::string& f) = 0;
  virtual Status Meta(const std::string& p, const std::string& f, const MetaTable& values) = 0;
  virtual Status MkDir(const std::string& p, const std::string& f) = 0;
  virtual Status Rename(const std::string& p, const std::string& f, const std::string& newname) = 0;
  virtual Status SetCurrentPath(const std::string& p, bool create) = 0;
  virtual Status SetFileContent(const std::string& p, const std::string& f,
                                std::string_view bytes) = 0;
  // Creates the file, never replacing one ("file exists" when the name is taken). The default
  // tests and then writes; a provider over host files makes the test and the write one step.
  virtual Status CreateFileContent(const std::string& p, const std::string& f,
                                   std::string_view bytes);
  virtual Status SetLoadAddress(const std::string& p, const std::string& f, int64_t address) = 0;
  virtual Result<ShareInfo> Share(const std::string& p, const std::string& f) = 0;
  // With no record of its own a provider answers an empty record and no error.
  virtual Result<filerecord::FileRecord> Validate(const filerecord::FileRecord& record) = 0;
  // "Access is denied" when the provider would refuse the entry: for a read, one that exists but
  // lies outside the provider's storage (a link out of it), though Exists does not show it; for a
  // write, one it would not write, or one whose folder is missing (the write's own error). No
  // error otherwise. The default refuses writes only when the
  // whole provider is read-only.
  virtual Status Refused(const std::string& p, const std::string& f, bool write);

  // The provider's type name, for trace lines.
  virtual std::string TypeName() const = 0;
};

using ProviderPtr = std::shared_ptr<FileProvider>;

// Path helpers shared by the whole program.
std::string GetFilename(std::string_view s);
std::string GetExt(std::string_view s);
std::string GetPath(std::string_view s);
std::string GetRelativePath(std::string_view name, const std::vector<std::string>& elements);
// The path with backslashes read as "/" and each pair of slashes made one, as GetRelativePath
// gives its joined elements.
std::string TidySlashes(std::string_view joined);
// The path without slashes at either end.
std::string TrimSlashes(std::string_view s);
// Every "//" becomes "/" ("///" gives "//").
std::string ReplaceDoubleSlashes(std::string_view s);

// The drive activity light: ten callback slots per drive, one per machine slot memory index.
using LedCallback = std::function<void(bool on)>;
inline constexpr int kLedSlots = 10;
// Fills (or with an empty callback, clears) a slot; an index outside 0..9 registers nothing.
void SetBlinkenCallback(int drive, int index, LedCallback callback);
void SetLED0(bool on);

// Switches the drive-0 light on for its lifetime.
class LedOn {
 public:
  LedOn() { SetLED0(true); }
  ~LedOn() { SetLED0(false); }
  LedOn(const LedOn&) = delete;
  LedOn& operator=(const LedOn&) = delete;
};

}  // namespace gq::files
