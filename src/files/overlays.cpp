/*
 * Keeps one process-wide map from trimmed names to providers and mounts archives and images into
 * it on demand. ResolveBrowseable checks the file type, asks hasOverlay whether the path is
 * mounted already, has Open read and convert the file, and stores the outcome through AddMapping.
 * Open reads through the path space, which calls back into ResolveBrowseable and hasOverlay, so
 * the table's non-recursive lock has to be free while it runs.
 */
#include "files/overlays.h"

#include <cctype>
#include <map>
#include <mutex>

#include "files/filetypes.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/zip_provider.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

struct OverlayTable {
  std::mutex Mu;
  std::map<std::string, ProviderPtr> Overlays;
  std::shared_ptr<ImageOpener> Opener;
};

OverlayTable& Table() {
  static OverlayTable table;
  return table;
}

// The rest of `path` below `name` when the name covers whole leading elements of it.
std::optional<std::string> Below(const std::string& name, const std::string& path) {
  // An empty name covers any path, and the rest is then the whole path.
  if (name.empty()) return TrimSlashes(path);
  if (path.size() < name.size() || Lower(path.substr(0, name.size())) != Lower(name))
    return std::nullopt;
  // The name must end where an element ends: "games/pack.zip" has 14 characters, and in
  // "games/pack.zipper/x" the character at index 14 is 'p', not '/'.
  if (path.size() > name.size() && path[name.size()] != '/') return std::nullopt;
  return TrimSlashes(path.substr(name.size()));
}

std::shared_ptr<ImageOpener> Opener() {
  std::lock_guard lock(Table().Mu);
  return Table().Opener;
}

Result<ProviderPtr> Open(const std::string& path, const std::string& ext, const FileMeta& meta) {
  const bool known = ext == "zip" || ext == "nib" || ext == "woz" || ext == "pak" || meta.Bootable;
  if (!known) return Fail("not mountable");
  // Reading from the parent folder mounts an enclosing archive first, so nested archives mount
  // from the outside in.
  auto read = ReadBytesViaProvider(GetPath(path), GetFilename(path));
  if (!read) return std::unexpected(read.error());
  if (ext == "zip") {
    auto zip = NewZipProvider(std::make_shared<filerecord::FileRecord>(std::move(*read)), path);
    // A file that does not read as an archive is not mounted: it stays a plain file.
    if (auto readable = zip->ArchiveStatus(); !readable) return std::unexpected(readable.error());
    return ProviderPtr(std::move(zip));
  }
  // Fetched as a shared pointer, which keeps the opener alive through the conversion even if
  // SetImageOpener replaces it meanwhile.
  const auto opener = Opener();
  if (!opener) return Fail("no image opener");
  if (ext == "nib") return opener->FromNibbles(read->Content, GetFilename(path));
  if (ext == "woz") return opener->FromWOZ(read->Content);
  if (ext == "pak")
    return opener->FromPack(std::make_shared<filerecord::FileRecord>(std::move(*read)), path);
  return opener->FromDiskImage(read->Content, path);
}

}  // namespace

void AddMapping(const std::string& path, const std::string&, ProviderPtr provider) {
  const std::string name = TrimSlashes(path);
  {
    std::lock_guard lock(Table().Mu);
    Table().Overlays.insert_or_assign(name, std::move(provider));
  }
  log::Verbosef("OVERLAY ADDED: %s", name.c_str());
}

std::optional<OverlayMatch> hasOverlay(const std::string& path) {
  const std::size_t lead = path.find_first_not_of('/');
  const std::string t = lead == std::string::npos ? "" : path.substr(lead);
  std::lock_guard lock(Table().Mu);
  std::optional<OverlayMatch> best;
  std::size_t best_len = 0;
  for (const auto& [name, provider] : Table().Overlays) {
    // best is tested too, because an empty name has length 0 and could otherwise never become the
    // first match.
    if (best && name.size() <= best_len) continue;
    auto rest = Below(name, path);
    if (!rest) rest = Below(name, t);
    if (!rest) continue;
    // The match shares ownership of the provider, so the caller can use it after the lock is gone.
    best = OverlayMatch{provider, std::move(*rest)};
    best_len = name.size();
  }
  return best;
}

void SetImageOpener(std::shared_ptr<ImageOpener> opener) {
  std::lock_guard lock(Table().Mu);
  Table().Opener = std::move(opener);
}

void ResolveBrowseable(const std::string& path) {
  const std::string ext = GetExt(path);
  const auto& info = FileInfo();
  const auto row = info.find(Lower(ext));
  if (row == info.end() || !row->second.Browsable) return;
  // An archive inside a mounted archive is claimed by the outer one yet still mounts.
  if (auto over = hasOverlay(path); over && over->Rest.empty()) return;
  log::Verbosef("*** AUTOMOUNT: %s\n", path.c_str());
  // A failure leaves no entry behind, so the next use of the path tries again.
  if (auto provider = Open(path, ext, row->second)) AddMapping(path, "", std::move(*provider));
}

}  // namespace gq::files
