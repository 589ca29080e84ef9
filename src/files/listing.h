#pragma once
// Listing, deleting, renaming, locking and copying by virtual path, over the overlays and the
// providers of the active user's list. Folder paths are lower-cased and become "/" + the path
// without slashes at its ends; file names are lower-cased (a rename's new name keeps its case).
//
// Listings merge the entries of every provider: the first provider to list a folder name, or a
// file's full name, wins. Paths with empty, ".", ".." or NUL elements are refused by the
// operations that change anything ("Access is denied").

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "files/provider.h"

namespace gq::files {

// The last listing of each folder and pattern. Nothing answers from it; it is a record.
struct DirCacheEntry {
  std::chrono::system_clock::time_point Created;
  std::vector<FileDef> dirs;
  std::vector<FileDef> files;
  Status err;
};
// Records a listing under the lower-cased `p` without slashes at its ends, ":", and the
// lower-cased pattern, replacing a record under the same key.
void CacheDir(const std::string& p, const std::string& filespec, std::vector<FileDef> dirs,
              std::vector<FileDef> files, Status err);
std::optional<DirCacheEntry> CachedDir(const std::string& p, const std::string& filespec);

// Folders and files sorted byte by byte, a ".." entry last among the folders below the root;
// never an error.
Listing ReadDirViaProvider(const std::string& p, const std::string& filespec);
// The full names of the files ReadDirViaProvider would list, each once, in no fixed order, found
// without looking at each file, so a folder of thousands costs its names only; never an error.
std::vector<std::string> ReadFileNamesViaProvider(const std::string& p,
                                                  const std::string& filespec);
// Every file below `p`, depth first, each with `Path` the folder it was found in; no folders.
// Folders whose names begin with "." or that have an extension are not entered, nor host links
// to folders, nor folders more than 64 levels down.
Listing RecursiveDirViaProvider(const std::string& p, const std::string& filespec);

Status DeleteViaProvider(const std::string& p);
Status RenameViaProvider(const std::string& p, const std::string& f, const std::string& nf);
Status LockViaProvider(const std::string& p, const std::string& f);
Status UnlockViaProvider(const std::string& p, const std::string& f);
// A file nothing holds is no error and nothing changes.
Status SetLoadAddressViaProvider(const std::string& p, const std::string& f, int64_t address);
// True when the file may not be written, and when nothing holds it.
bool ReadOnlyPathViaProvider(const std::string& p, const std::string& f);

inline constexpr std::string_view ErrCopyIntoItself = "cannot copy a folder into itself";
inline constexpr std::string_view ErrTreeTooDeep = "folder tree too deep";

// Copies the content only; the load address and other record fields stay behind.
Status CopyFileViaProviders(const std::string& p, const std::string& dp);
// Copies the contents of `srcdir` into `destdir`, skipping ".DS_Store" and host links to
// folders. A destination inside the source is refused.
Status RCopyViaProvider(const std::string& srcdir, const std::string& destdir);
// Copies the folder `srcdir` itself into `destdir`; `progress` gets the fraction of files done
// before each file. A destination inside the source is refused.
using CopyProgress = std::function<void(double)>;
Status RecursiveCopyViaProvider(const std::string& srcdir, const std::string& destdir,
                                CopyProgress progress = {});

}  // namespace gq::files
