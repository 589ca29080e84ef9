/*
 * Saves data over the autosave target after putting the old content under a free numbered name
 * beside it. AutoSave runs in a fixed order under one lock: pick a name, read the old file, create
 * the backup, and only then write the target. A failure before the last step returns early, so the
 * old file is still in place.
 */
#include "files/autosave_backup.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <mutex>

#include "core/settings/text.h"
#include "files/hostfs.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "log/log.h"

namespace gq::files {

namespace {

struct BackupParts {
  std::string Folder, Base, Ext;
};

// Cuts the extension and its dot off the base: "work.lgo" has 8 characters, less 3 and 1 leaves
// "work".
BackupParts SplitBackup(const std::string& filename) {
  BackupParts out{GetPath(filename), GetFilename(filename), GetExt(filename)};
  if (!out.Ext.empty()) out.Base.resize(out.Base.size() - out.Ext.size() - 1);
  return out;
}

std::string BackupName(const BackupParts& p, int64_t n) {
  return fmt::sprintf("%s_%d.%s", p.Base, n, p.Ext);
}

// The folder may have lost the leading slash of the original path; it is put back so that the
// result is absolute exactly when the input was.
std::string Joined(const std::string& original, const std::string& folder,
                   const std::string& name) {
  const std::string lead = original.starts_with('/') && !folder.starts_with('/') ? "/" : "";
  return lead + (folder.empty() || folder.ends_with('/') ? folder + name : folder + "/" + name);
}

}  // namespace

// Counts up from 1 and stops at the first gap, so a deleted backup's number is used again. The
// answer holds only for the moment of the check; the caller must still create the file in a way
// that fails if it exists.
std::string GetNextAutosaveFilename(const std::string& filename) {
  const BackupParts p = SplitBackup(filename);
  int64_t n = 1;
  while (ExistsViaProvider(p.Folder, BackupName(p, n))) ++n;
  return Joined(filename, p.Folder, BackupName(p, n));
}

Status AutoSave(int slot, std::string_view data) {
  // One save at a time in this process: a second would back up the same old content and its
  // own write would replace the first one's unsaved.
  static std::mutex one;
  std::lock_guard lock(one);
  const std::string target = settings::AutosaveFilename[static_cast<size_t>(slot)].Get();
  log::Println("[autosave] called with target " + target);
  // No target means autosave is off, which counts as success.
  if (target.empty()) return {};
  std::string backup = GetNextAutosaveFilename(target);

  const std::string folder = GetPath(target), name = GetFilename(target);
  if (ExistsViaProvider(folder, name)) {
    auto old = ReadBytesViaProvider(folder, name);
    if (!old) {
      log::Println("[autosave] error reading old file: " + old.error().Message);
      return std::unexpected(old.error());
    }
    // Another save may take the name first; the next free one is taken then.
    for (int tries = 0;; ++tries) {
      Status st = CreateBytesViaProvider(GetPath(backup), GetFilename(backup), old->Content);
      if (st) break;
      // Only a taken name is worth another try. Any other error, or a name still taken at the
      // 1001st attempt, ends the save with the target untouched.
      if (st.error().Message != ErrFileExists || tries >= 1000) {
        log::Println("[autosave] error writing old file: " + st.error().Message);
        return st;
      }
      backup = GetNextAutosaveFilename(target);
    }
    log::Println(fmt::format("[autosave] backed up {} to {}", target, backup));
  }
  log::Println(fmt::format("[autosave] saving {} bytes to {}", data.size(), target));
  // Reached only when the old content has its backup or there was no old file.
  return WriteBytesViaProvider(folder, name, data);
}

}  // namespace gq::files
