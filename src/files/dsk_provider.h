#pragma once
// The catalog of an Apple II disk image as a folder of the path space: listed, tested and read
// for every file system the disk package knows, and written on DOS 3.3 disks. A mounted image
// lies over its own path as an overlay; the two drive providers hand the inserted images to the
// machine. A file written into an image that came from a sector-image file is written back to
// that file, so that nothing saved is lost.
//
// A provider's folder state has no lock: calls come from the one thread that uses the path space.
// Only the image it shows is swapped under a lock (a drive's, by a mount or an eject).

#include <memory>
#include <mutex>
#include <string>

#include "files/provider.h"

namespace gq::disk {
class DSKWrapper;
}

namespace gq::files {

class DSKFileProvider : public FileProvider {
 public:
  DSKFileProvider(std::string basedir, int priority)
      : basedir_(std::move(basedir)), priority_(priority) {}

  // A drive's image is changed by whoever mounts or ejects, while others read it: the image and
  // its file are swapped under a lock, and each call works on the image it found.
  void RegisterImage(std::shared_ptr<disk::DSKWrapper> image) {
    std::lock_guard lock(mu_);
    pack_ = std::move(image);
  }
  std::shared_ptr<disk::DSKWrapper> Image() const {
    std::lock_guard lock(mu_);
    return pack_;
  }
  // The path-space file a changed image is saved to; none leaves changes in memory.
  void SetWriteBack(std::string folder, std::string name) {
    std::lock_guard lock(mu_);
    wb_folder_ = std::move(folder);
    wb_name_ = std::move(name);
  }

  Status ChDir(const std::string& p) override;
  Status Delete(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Listing Dir(const std::string& spec) override;
  Listing DirFromBase(const std::string& p, const std::string& pattern) override;
  bool Exists(const std::string& p, const std::string& f) override;
  std::string GetCurrentPath() override { return cwd_; }
  Result<filerecord::FileRecord> GetFileContent(const std::string& p,
                                                const std::string& f) override;
  int GetPriority() override { return priority_; }
  bool IsPathReadOnly(const std::string&, const std::string&) override { return !writeable_; }
  bool IsReadOnly() override { return !writeable_; }
  bool IsVisible() override { return true; }
  Status Lock(const std::string&, const std::string&) override { return {}; }
  Status Meta(const std::string&, const std::string&, const MetaTable&) override {
    return Fail(std::string(FPAccess));
  }
  Status MkDir(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Status Rename(const std::string&, const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Status SetCurrentPath(const std::string& p, bool create) override;
  Status SetFileContent(const std::string& p, const std::string& f,
                        std::string_view bytes) override;
  Status SetLoadAddress(const std::string&, const std::string&, int64_t) override {
    return Fail(std::string(FPAccess));
  }
  Result<ShareInfo> Share(const std::string&, const std::string&) override {
    return Fail(std::string(FPAccess));
  }
  Result<filerecord::FileRecord> Validate(const filerecord::FileRecord&) override {
    return filerecord::FileRecord{};
  }
  std::string TypeName() const override { return "*files.DSKFileProvider"; }

 private:
  std::string Folder(const std::string& p) const;

  std::string cwd_;
  bool writeable_ = false;
  std::string basedir_;
  std::string pattern_;
  int priority_ = 0;
  mutable std::mutex mu_;
  std::shared_ptr<disk::DSKWrapper> pack_;
  std::string wb_folder_;
  std::string wb_name_;
};

std::shared_ptr<DSKFileProvider> NewDSKFileProvider(const std::string& basedir, int priority);

// The providers of disk drives 0 and 1; none for any other drive.
std::shared_ptr<DSKFileProvider> DriveProvider(int drive);

// Reads the image at folder/name through the path space, lays a provider over its path and
// hands the image to the drive: "/disk0/" or "/disk1/", or the image's own path for any other
// drive.
Result<std::string> MountDSKImage(const std::string& folder, const std::string& name, int drive);

class ImageOpener;
// Opens nibble and WOZ files (write-protected), sector images and packs as providers.
std::shared_ptr<ImageOpener> NewDiskImageOpener();
// Installs that opener into the overlay table.
void StartDiskImages();

}  // namespace gq::files
