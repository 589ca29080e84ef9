#pragma once
// The provider over a zip archive held in memory. Every entry is unpacked into a table keyed by
// its lower-cased path inside the archive ("sub/notes.txt"; its folder is "sub"); after every
// change the whole table is packed into a new archive, which becomes the archive record's content
// and is written back to the archive's own path.
//
// Entries named with a load address ("game#0x0800.bin") are found, read, written, renamed and
// deleted under their plain name ("game.bin"). Paths with empty, "." or ".." elements or a NUL
// are refused. A rename never replaces another entry.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/provider.h"

namespace gq::files {

// Writes the archive's bytes to folder `p`, name `f` of the path space.
using ArchiveWriter =
    std::function<Status(const std::string& p, const std::string& f, std::string_view bytes)>;

class ZipFileProvider : public FileProvider {
 public:
  // An empty writer writes back through the path space.
  ZipFileProvider(std::shared_ptr<filerecord::FileRecord> source, std::string fullpath,
                  ArchiveWriter writer);

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string& p, const std::string& f) override;
  Listing Dir(const std::string& filespec) override;
  Listing DirFromBase(const std::string& p, const std::string& filespec) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override { return "/"; }
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return 0; }
  bool IsPathReadOnly(const std::string&, const std::string&) override { return !canupdate_; }
  bool IsReadOnly() override { return !canupdate_; }
  bool IsVisible() override { return true; }
  Status Lock(const std::string&, const std::string&) override { return {}; }
  Status Meta(const std::string&, const std::string&, const MetaTable&) override { return {}; }
  Status MkDir(const std::string& p, const std::string& f) override;
  Status Rename(const std::string& p, const std::string& f, const std::string& newname) override;
  Status SetCurrentPath(const std::string&, bool) override { return {}; }
  Status SetFileContent(const std::string& p, const std::string& f,
                        std::string_view bytes) override;
  Status SetLoadAddress(const std::string& p, const std::string& f, int64_t address) override;
  Result<ShareInfo> Share(const std::string& p, const std::string& f) override;
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord&) override {
    return filerecord::FileRecord{};
  }
  std::string TypeName() const override { return "*files.ZipFileProvider"; }

  // The archive's path in the path space.
  const std::string& GetPath() const { return fullpath_; }
  // The current folder inside the archive, as an entry key.
  std::string CurrentFolder();
  // Whether the archive bytes read as an archive within the size caps (limits.h); no bytes at all
  // is a new, empty archive. Callers that mount the archive ask this first.
  Status ArchiveStatus();
  // True when the archive record holds exactly these bytes: the archive file read again now is
  // the one this provider shows (or last wrote back).
  bool HoldsArchive(std::string_view bytes);

 private:
  friend std::shared_ptr<ZipFileProvider> NewZipProvider(std::shared_ptr<filerecord::FileRecord>,
                                                         std::string, ArchiveWriter);
  using Table = std::map<std::string, filerecord::FileRecord>;

  // Fills the table from the archive bytes when it is empty; callers hold mu_. Bytes that do not
  // read as an archive (or break a size cap) leave the table empty and give the error, which
  // every change then returns: a damaged archive is never overwritten.
  Status ReadArchiveLocked();
  // The key of the entry (p, f) names, load-address names included; callers hold mu_.
  std::optional<std::string> FindLocked(const std::string& p, const std::string& f);
  // Packs the table into the archive record; callers hold mu_. Returns the bytes to write.
  Result<std::string> PackLocked();
  // Packs and writes the archive back; callers hold mu_, so two writers never leave the older
  // archive on disk.
  Status WriteBackLocked();
  // Adds the missing folder entries of `folder`, writing back after each; callers hold mu_.
  Status MkDirLevelsLocked(const std::string& folder);
  Listing ListLocked(const std::string& folder, const std::string& filespec);

  // Guards content_, cwd_ and the source record, and is held while the archive is written back.
  // The writer must not call back into this provider.
  std::mutex mu_;
  Table content_;
  const bool canupdate_ = true;
  std::shared_ptr<filerecord::FileRecord> source_;
  const std::string fullpath_;
  std::string cwd_;
  ArchiveWriter writer_;
};

// Reads the archive at once when the source holds bytes; a damaged archive leaves it empty, finds
// nothing and refuses every change with its read error (see ArchiveStatus).
std::shared_ptr<ZipFileProvider> NewZipProvider(std::shared_ptr<filerecord::FileRecord> source,
                                                std::string fullpath, ArchiveWriter writer = {});

}  // namespace gq::files
