#pragma once
// The overlay table: providers laid over virtual paths, asked before the mount table by every
// path operation. A browsable archive or disk image is mounted over its own path on first use,
// so "games/pack.zip/readme.txt" reads an entry of the archive.
//
// An overlay claims a path when its name, without regard to letter case, equals the path's
// leading elements: "disk0" claims "disk0/x" but not "disk01/x". When several claim one path, the
// longest name answers. Overlays are never removed. The table is guarded by its own lock, never
// held while a provider is asked anything.

#include <memory>
#include <optional>
#include <string>

#include "core/errors/error.h"
#include "files/provider.h"

namespace gq::files {

struct OverlayMatch {
  ProviderPtr Provider;
  std::string Rest;  // the path below the overlay's name, without slashes at its ends
};

// Stores `provider` under `path` without slashes at its ends, replacing one of the same name.
// `base` is not used.
void AddMapping(const std::string& path, const std::string& base, ProviderPtr provider);
std::optional<OverlayMatch> hasOverlay(const std::string& path);
// Mounts the archive or image that `path` names when its file type is browsable and no overlay
// is mounted at that very path; a failed read or conversion mounts nothing and reports nothing.
void ResolveBrowseable(const std::string& path);

// Opens the kinds of browsable files that other packages read: disk images and packs.
class ImageOpener {
 public:
  virtual ~ImageOpener() = default;
  // A nibble image as a write-protected disk named `name`.
  virtual Result<ProviderPtr> FromNibbles(const std::string& bytes, const std::string& name) = 0;
  // A WOZ 1 image as a write-protected disk.
  virtual Result<ProviderPtr> FromWOZ(const std::string& bytes) = 0;
  // A sector image of a bootable type, writable, named `name`.
  virtual Result<ProviderPtr> FromDiskImage(const std::string& bytes, const std::string& name) = 0;
  // A pack over the record read from `path`.
  virtual Result<ProviderPtr> FromPack(std::shared_ptr<filerecord::FileRecord> record,
                                       const std::string& path) = 0;
};
// Without an opener only zip archives mount.
void SetImageOpener(std::shared_ptr<ImageOpener> opener);

}  // namespace gq::files
