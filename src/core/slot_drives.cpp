/*
 * Mounts an image in one of two drives and makes the drive reachable as a folder, or empties the
 * drive again.
 */
#include "core/slot_drives.h"

#include <string_view>

#include "files/dsk_provider.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::core {

// "local:disks\a.dsk" becomes "/fs/disks/a.dsk"; a name without the prefix passes through
// unchanged.
std::string DriveImagePath(const std::string& name) {
  constexpr std::string_view kHost = "local:";
  if (!name.starts_with(kHost)) return name;
  std::string host = name.substr(kHost.size());
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return "/fs/" + files::TrimSlashes(host);
}

Result<std::string> InsertDisk(int64_t drive, const std::string& name) {
  // Checked before the casts to int, which could turn 4294967296 into drive 0.
  if (drive != 0 && drive != 1) return Fail("no such drive");
  const std::string path = DriveImagePath(name);
  const std::string file = files::GetFilename(path);
  if (file.empty()) return Fail("FILE NOT FOUND");
  auto mounted = files::MountDSKImage(files::GetPath(path), file, static_cast<int>(drive));
  if (!mounted) return mounted;
  // Reached only after a successful mount, so a failed insert adds no mapping.
  files::AddMapping(drive == 0 ? "disk0" : "disk1", "",
                    files::DriveProvider(static_cast<int>(drive)));
  return mounted;
}

void EjectDisk(int64_t drive) {
  if (drive != 0 && drive != 1) return;
  auto provider = files::DriveProvider(static_cast<int>(drive));
  provider->RegisterImage(nullptr);
  provider->SetWriteBack("", "");
}

}  // namespace gq::core
