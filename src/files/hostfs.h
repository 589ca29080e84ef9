#pragma once
// Plain host-file operations and the case-insensitive host lookup that the host-folder provider
// resolves every path through.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::files {

// True when the host reports the path's status (links followed) without error.
bool Exists(const std::string& path);
// The whole file; "FILE NOT FOUND" when Exists says it is not there.
Result<std::string> ReadBytes(const std::string& path);
// Creates or truncates (0666 before the mask); with `app` appends to an existing file only.
Status WriteBytes(const std::string& path, std::string_view data, bool app);
// Creates the folder and its missing parents with the given mode; an existing folder is no error.
Status MkdirAll(const std::string& path, unsigned mode);

// Every entry name of a host folder in the host's order, without "." and "..".
Result<std::vector<std::string>> getFilenames(const std::string& folder);

struct PathLookup {
  bool Found = false;
  std::string Path;  // the stored form; on a miss, of the longest existing leading part
};
// Matches the host path element by element without regard to letter case; the last element also
// matches a stored load-address name ("game.bin" finds "game#0x0800.bin").
PathLookup CheckPathCI(const std::string& path);

struct PathVariants {
  bool Found = false;
  std::vector<std::string> Paths;
};
// Whether the path exists as written or, failing that, which load-address variants of it exist
// (sorted). Names are compared literally: "*", "?" and "[" in them are not patterns.
PathVariants ExistsCP(const std::string& path);

// True when the load-address name form "name#0x1234.ext" / "name#$1234.ext" matches.
bool IsLoadAddressName(std::string_view name);

// A listed name without its load-address suffix ("game#0x0800" gives "game"); other names as given.
std::string WithoutLoadAddress(const std::string& name);

}  // namespace gq::files
