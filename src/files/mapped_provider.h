#pragma once
// The mount table: sends the first element of a path to the provider mounted under that name and
// everything else to the root mount (the empty name), the user's own folder.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/provider.h"

namespace gq::files {

struct ProviderHolder {
  ProviderPtr Provider;
  std::string BasePath;
};

using Mappings = std::map<std::string, ProviderHolder>;
using MapBuilder = std::function<Mappings()>;

struct Resolved {
  ProviderPtr Provider;  // none when nothing takes the path
  std::string Path;
  std::string File;
};

class MappedFileProvider : public FileProvider {
 public:
  explicit MappedFileProvider(Mappings mappings = {}, MapBuilder builder = nullptr);

  void Add(const std::string& name, const std::string& basepath, ProviderPtr provider);
  void Remove(const std::string& name);
  void CheckMap();
  std::pair<ProviderPtr, std::string> Resolve(const std::string& name);
  Resolved ResolveProviderPathFile(const std::string& p, const std::string& f);

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string& p, const std::string& f) override;
  Listing Dir(const std::string& pattern) override;
  Listing DirFromBase(const std::string& p, const std::string& pattern) override;
  std::vector<std::string> FileNames(const std::string& p, const std::string& pattern) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override;
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return 0; }
  bool IsPathReadOnly(const std::string& p, const std::string& f) override;
  bool IsReadOnly() override { return false; }
  bool IsVisible() override { return true; }
  Status Lock(const std::string& p, const std::string& f) override;
  Status Meta(const std::string& p, const std::string& f, const MetaTable& values) override;
  Status MkDir(const std::string& p, const std::string& f) override;
  Status Rename(const std::string& p, const std::string& f, const std::string& newname) override;
  Status SetCurrentPath(const std::string& p, bool create) override;
  Status SetFileContent(const std::string& p, const std::string& f,
                        std::string_view bytes) override;
  // Through to the mounted provider, so a create never replaces a file that appears meanwhile.
  Status CreateFileContent(const std::string& p, const std::string& f,
                           std::string_view bytes) override;
  Status SetLoadAddress(const std::string& p, const std::string& f, int64_t address) override;
  Result<ShareInfo> Share(const std::string& p, const std::string& f) override;
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord& record) override;
  Status Refused(const std::string& p, const std::string& f, bool write) override;
  std::string TypeName() const override { return "*files.MappedFileProvider"; }

  // Validate as described: the caller's record takes the resolved path and file.
  Result<filerecord::FileRecord> ValidateInPlace(filerecord::FileRecord& record);

 private:
  Mappings Snapshot();
  Listing ListAt(const std::string& cwd, const std::string& pattern);

  std::mutex mu_;  // guards cwd_ and mappings_
  std::string cwd_;
  Mappings mappings_;
  MapBuilder mapbuilder_;
};

std::shared_ptr<MappedFileProvider> NewMappedFileProvider(
    std::optional<Mappings> mappings = std::nullopt);

}  // namespace gq::files
