/*
 * Splits the provider from its data through the AssetSource interface, so a different store can be
 * passed in place of the embedded one. Calls that would change files, metadata or sharing fail at
 * once without reaching the store. Navigation sets a current path, which Dir lists and
 * GetFileContent falls back on when given no folder. The base folder and priority are fixed at
 * construction.
 */
#pragma once
// A read-only provider over one folder of the embedded file store (the boot volume).

#include <memory>
#include <mutex>
#include <string>

#include "files/provider.h"

namespace gq::files {

// What the provider reads: the embedded store's two folder and file operations.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Called without the provider's mutex held, so a source used from several threads has to cope
  // with overlapping calls.
  virtual Result<std::string> Asset(const std::string& name) const = 0;
  // Having a value is the provider's test that a folder exists, so a source should answer an empty
  // folder with an empty list and not an error.
  virtual Result<std::vector<std::string>> AssetDir(const std::string& name) const = 0;
  // Whether Asset would give the file's bytes; a source may tell without unpacking them.
  virtual bool HasAsset(const std::string& name) const { return Asset(name).has_value(); }
};

// The program's own embedded store.
std::shared_ptr<const AssetSource> EmbeddedAssets();

// Instances have to be owned by a shared_ptr, as NewInternalFileProvider makes them, because
// listing calls shared_from_this to set the owner of its entries.
class InternalFileProvider : public FileProvider {
 public:
  // Reads the given store, or the program's own when none is given.
  InternalFileProvider(std::string basedir, int priority,
                       std::shared_ptr<const AssetSource> store = nullptr);

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Listing Dir(const std::string& pattern) override;
  // Lists `p` under the base folder and neither reads nor changes the current path.
  Listing DirFromBase(const std::string& p, const std::string& pattern) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override;
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return priority_; }
  bool IsPathReadOnly(const std::string&, const std::string&) override { return true; }
  bool IsReadOnly() override { return true; }
  bool IsVisible() override { return Visible; }
  Status Lock(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Status Meta(const std::string&, const std::string&, const MetaTable&) override {
    return Fail(std::string(FPAccess));
  }
  Status MkDir(const std::string&, const std::string&) override {
    return Fail("permission denied");
  }
  Status Rename(const std::string&, const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  // `create` is ignored: a folder the store does not have gives FPNotExist.
  Status SetCurrentPath(const std::string& p, bool create) override;
  Status SetFileContent(const std::string&, const std::string&, std::string_view) override {
    return Fail(std::string(FPAccess));
  }
  Status SetLoadAddress(const std::string&, const std::string&, int64_t) override {
    return Fail(std::string(FPAccess));
  }
  Result<ShareInfo> Share(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord&) override {
    return Fail(std::string(FPAccess));
  }
  std::string TypeName() const override { return "*files.InternalFileProvider"; }

  // Starts false, so a new provider reports itself as not visible until this is set.
  bool Visible = false;

 private:
  std::string StorePath(const std::string& p, const std::string& f) const;
  Listing List(const std::string& relative, const std::string& pattern);
  Result<std::string> Asset(const std::string& name) const;
  Result<std::vector<std::string>> AssetDir(const std::string& name) const;

  std::mutex mu_;  // guards cwd_
  // Relative to basedir_; empty at the start, which stands for the base folder itself.
  std::string cwd_;
  const std::string basedir_;
  const int priority_;
  // Not reassigned after construction, so it is read without mu_.
  std::shared_ptr<const AssetSource> store_;
};

std::shared_ptr<InternalFileProvider> NewInternalFileProvider(
    std::string basedir, int priority, std::shared_ptr<const AssetSource> store = nullptr);

}  // namespace gq::files
