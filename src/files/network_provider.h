#pragma once
// The provider over the network service's file spaces: the user's own files, the shared legacy
// files, the system files, a project's files and a remote instance's files. Every operation is a
// request of the process-wide client (CONN); every file read or written is kept in the network
// file cache, so a read within a minute of the entry's write costs no request and a later one a
// 16-byte validation. Only a file the service answered as one (FIL, or COK to a validation) is
// cached or handed out.
//
// The flags pick the namespace of each operation, in a fixed order per operation. The provider's
// only changing state is its current folder, guarded by mu_.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/netcache/netcache.h"
#include "files/provider.h"

namespace gq::files {

class MappedFileProvider;

class NetworkUserFileProvider : public FileProvider {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  NetworkUserFileProvider(std::string basedir, bool writeable, bool shared, int priority);

  // The other file spaces; set before the provider is shared.
  bool system = false;
  bool project = false;
  bool remint = false;
  bool editable = false;
  std::string projectname;
  std::string remintname;
  // Validate is handed on to it when set.
  ProviderPtr inner;
  std::map<std::string, ProviderPtr> mappings;

  // "project/<name>", "system", "user", "remote", "legacy" or "unknown".
  std::string GetCacheContext() const;
  const Cache& C();
  ProviderPtr GetMappedFS(const std::string& path);
  // The time the one-minute freshness rule reads; the system clock unless a test sets one.
  void SetClock(Clock now) { now_ = std::move(now); }

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string& p, const std::string& f) override;
  Listing Dir(const std::string& pattern) override;
  Listing DirFromBase(const std::string& p, const std::string& pattern) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override;
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return priority_; }
  bool IsPathReadOnly(const std::string&, const std::string&) override { return !writeable_; }
  bool IsReadOnly() override { return !writeable_; }
  bool IsVisible() override { return true; }
  Status Lock(const std::string& p, const std::string& f) override;
  Status Meta(const std::string& p, const std::string& f, const MetaTable& values) override;
  Status MkDir(const std::string& p, const std::string& f) override;
  Status Rename(const std::string& p, const std::string& f, const std::string& newname) override;
  Status SetCurrentPath(const std::string& p, bool create) override;
  // Sends the content in pieces of 16 KiB (empty content as one empty store) and updates the
  // cache only when every piece went.
  Status SetFileContent(const std::string& p, const std::string& f,
                        std::string_view bytes) override;
  Status SetLoadAddress(const std::string& p, const std::string& f, int64_t address) override;
  Result<ShareInfo> Share(const std::string& p, const std::string& f) override;
  // Without an inner provider the record's file is read again.
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord& record) override;
  std::string TypeName() const override { return "*files.NetworkUserFileProvider"; }

  static constexpr std::size_t kBlockSize = 16384;
  static constexpr std::chrono::seconds kFresh{60};

 private:
  enum class Space { User, System, Legacy, Project, RemInt };
  Space ForRead() const;     // remint, system, project, shared
  Space ForRequest() const;  // system, project, shared
  Space ForWrite() const;
  std::string Additional(Space s) const;
  std::string BaseAdjust(std::string p) const;
  std::string FullAdjust(std::string p);
  Listing ListAt(const std::string& cwd, const std::string& pattern);

  std::mutex mu_;  // guards cwd_
  std::string cwd_;
  const bool writeable_;
  const std::string basedir_;
  const int priority_;
  const bool shared_;
  std::optional<Cache> c_;
  std::mutex cache_mu_;  // guards the making of c_
  Clock now_;
};

std::shared_ptr<NetworkUserFileProvider> NewNetworkUserFileProvider(const std::string& basedir,
                                                                    bool writeable, bool shared,
                                                                    int priority);
std::shared_ptr<NetworkUserFileProvider> NewProjectProvider(const std::string& basedir,
                                                            bool writeable, bool shared,
                                                            bool editable,
                                                            const std::string& projectname,
                                                            int priority);

// The network mount table: the user space as "userdata" (base path "rerovar") and the project
// "rerovar" at the root. Building it sends nothing.
std::shared_ptr<MappedFileProvider> BuildNetworkTable();
// The table start-up built, or none before it.
std::shared_ptr<MappedFileProvider> NetworkTable();
void SetNetworkTable(std::shared_ptr<MappedFileProvider> table);

}  // namespace gq::files
