#pragma once
// Plain host-file operations and the case-insensitive host lookup that the host-folder provider
// resolves every path through.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::files {

// True when the host reports the path's status (links followed) without error.
bool Exists(const std::string& path);
inline constexpr std::string_view ErrFileTooLarge = "file too large";
// The whole file; "FILE NOT FOUND" when Exists says it is not there. Only a regular file is read,
// and only up to MaxReadSize() bytes (limits.h, else ErrFileTooLarge); anything else is an error.
Result<std::string> ReadBytes(const std::string& path);
// Creates or replaces the file with exactly these bytes (a new file gets 0666 before the mask, an
// existing one keeps its mode). The bytes go to a new file renamed over the old one, so a failed
// write leaves the old content whole; a link is written through. With `app` appends to an
// existing file only.
Status WriteBytes(const std::string& path, std::string_view data, bool app);
inline constexpr std::string_view ErrFileExists = "file exists";
// Creates the file with these bytes, never replacing one: ErrFileExists when the name is taken.
// The bytes are synced before the name appears and the folder after, so the file, once listed,
// is whole.
Status WriteNewBytes(const std::string& path, std::string_view data);
// Renames a host entry, replacing what `to` names as the host's rename does.
Status RenameHost(const std::string& from, const std::string& to);

// A seam for tests of failure atomicity: while a hook is installed, every host write of file
// bytes, every sync and every rename asks it first, and a non-zero errno it answers fails that
// step as the host would have. None removes the hook.
enum class HostStep { kWrite, kSync, kRename };
using HostFaultHook = std::function<int(HostStep step, const std::string& path)>;
void SetHostFaultHook(HostFaultHook hook);

// Creates the folder and its missing parents with the given mode; an existing folder is no error.
Status MkdirAll(const std::string& path, unsigned mode);

// Every entry name of a host folder in the host's order, without "." and "..".
Result<std::vector<std::string>> getFilenames(const std::string& folder);

// The host path with every link on it followed, a link whose target does not exist included:
// where a write through the path lands. None for a loop of links.
std::optional<std::string> FollowLinks(const std::string& path);

// True when `target`, with links (dangling ones too) and ".." resolved, lies inside the folder
// `base`; `base` itself counts only with `allow_base`. Every host path built from a virtual path
// is checked with it.
bool UnderBase(const std::string& base, const std::string& target, bool allow_base);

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

// A stored name that carries a load address: "game#0x0800.bin" is Base "game", Marker "0x",
// Hex "0800", Ext "bin". Letter case is ignored; the marker is "0x" or "$".
struct LoadAddressName {
  std::string Base;
  std::string Marker;
  std::string Hex;
  std::string Ext;
};
// The parts of `name`, when it carries a load address and an extension. The read rule takes an
// extension of letters only; the zip entries also take digits in it.
enum class AddressExt { kLetters, kLettersAndDigits };
std::optional<LoadAddressName> ParseLoadAddressName(std::string_view name, AddressExt ext);
// "base#0x%.4x.ext", or "base#0x%.4x" without an extension.
std::string FormatLoadAddressName(std::string_view base, int64_t address, std::string_view ext);

// True when the load-address name form "name#0x1234.ext" / "name#$1234.ext" matches.
bool IsLoadAddressName(std::string_view name);

// A listed name without its load-address suffix ("game#0x0800" gives "game"); other names as given.
std::string WithoutLoadAddress(const std::string& name);

}  // namespace gq::files
