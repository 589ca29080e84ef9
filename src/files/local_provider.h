#pragma once
// The provider over one host folder. Names are found without regard to letter case, and a binary
// file keeps its load address in its stored name ("game#0x0800.bin" is read as "game.bin").
//
// Every read, listing, existence test, write, folder creation, rename and deletion checks that the
// final host path, links resolved, lies under the base folder, so neither "." and ".." in a path
// nor a link the user made can reach outside it: such an entry does not exist for Exists and
// listings, and its reads and writes fail with "Access is denied".
//
// Host paths never show in the errors: the base folder in them is replaced by the virtual path
// the provider is mounted at (`shown`, "" for the root).

#include <memory>
#include <mutex>
#include <string>

#include "files/provider.h"

namespace gq::files {

// The load-address name rule applied to records read from storage.
filerecord::FileRecord filt(filerecord::FileRecord record);

class LocalFileProvider : public FileProvider {
 public:
  LocalFileProvider(std::string basedir, bool writeable, int priority, std::string shown = "");

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string& p, const std::string& f) override;
  Listing Dir(const std::string& pattern) override;
  Listing DirFromBase(const std::string& p, const std::string& pattern) override;
  // From the folder's entries alone: only links and entries of unknown kind are looked up.
  std::vector<std::string> FileNames(const std::string& p, const std::string& pattern) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override;
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return priority_; }
  bool IsPathReadOnly(const std::string&, const std::string&) override { return false; }
  bool IsReadOnly() override { return !writeable_; }
  bool IsVisible() override { return true; }
  Status Lock(const std::string&, const std::string&) override { return {}; }
  Status Meta(const std::string& p, const std::string& f, const MetaTable& values) override;
  Status MkDir(const std::string& p, const std::string& f) override;
  Status Rename(const std::string& p, const std::string& f, const std::string& newname) override;
  Status SetCurrentPath(const std::string& p, bool create) override;
  Status SetFileContent(const std::string& p, const std::string& f,
                        std::string_view bytes) override;
  Status CreateFileContent(const std::string& p, const std::string& f,
                           std::string_view bytes) override;
  Status SetLoadAddress(const std::string& p, const std::string& f, int64_t address) override;
  Result<ShareInfo> Share(const std::string& p, const std::string& f) override;
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord& record) override;
  Status Refused(const std::string& p, const std::string& f, bool write) override;
  std::string TypeName() const override { return "*files.LocalFileProvider"; }

  const std::string& BaseDir() const { return basedir_; }

 private:
  std::string HostPath(const std::string& p, const std::string& f) const;
  // The host path a write of the file goes to: the stored name when the file exists in any
  // letter case, else the name as given in the stored form of its folder.
  std::string WriteTarget(const std::string& p, const std::string& f) const;
  // True when `target` is the base folder (with `allow_base`) or lies inside it.
  bool UnderBase(const std::string& target, bool allow_base) const;
  Listing List(const std::string& relative, const std::string& pattern);
  // The error with the base folder in it replaced by the mount's virtual path.
  Error Shown(const Error& error) const;
  Status Shown(Status st) const;

  std::mutex mu_;  // guards cwd_
  std::string cwd_;
  const bool writeable_;
  const std::string basedir_;
  const int priority_;
  const std::string shown_;
};

std::shared_ptr<LocalFileProvider> NewLocalFileProvider(std::string basedir, bool writeable,
                                                        int priority, std::string shown = "");

}  // namespace gq::files
