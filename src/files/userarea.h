#pragma once
// The user area on the host ($HOME/gyroquill with its fixed folders), the helpers that name its
// folders, and UDProvider, which builds and keeps the mount table of the active user.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "files/provider.h"

namespace gq::files {

class MappedFileProvider;
class AssetSource;

// Errors of the gyrodeck operations.
inline constexpr std::string_view ErrSpaceAlreadyPermanent = "space already permanent";
inline constexpr std::string_view ErrTargetSpaceExists = "target space exists";

// $HOME, or the password database's home folder when HOME is unset or empty.
std::string HomeDir();
std::string GetUserDirectory(const std::string& name);
std::string GetSysRoot();
// The embedded store's boot folder ("bootsystem_wasm/boot" in the web build).
std::string BootDir();
// $HOME/gyroquill/MySaves/<booted volume name, made safe> (or "nodisk"), created when missing.
std::string GetDiskSaveDirectory(int slot);
void PurgeCache();

// Creates $HOME/gyroquill (renaming an old "fernwick" folder), "settings", "MyScreenshots" and
// "guest". A failed rename of the old folder is returned.
Status SetupUserArea();

// The active user as the mount table needs it; the user records own the rest.
struct ActiveUser {
  std::string Name;
  std::string RootFolder;  // "user_" + name
};
void SetActiveUser(std::optional<ActiveUser> user);
std::optional<ActiveUser> GetActiveUser();
// Makes the next UDProvider build a new list (after the active user was dropped).
void ForgetUDProvider();

// The provider list of the active user: exactly one mount table.
std::vector<ProviderPtr> UDProvider(const std::string& unused = "");

// Whether the first element of a virtual path (lower case) names one of the mounts beside the
// user's own folders: the settings folder, the embedded volumes and the host's root ("fs").
bool IsSystemMount(std::string_view element);

// The mount table over the given root folder, as UDProvider builds it.
std::shared_ptr<MappedFileProvider> BuildUserTable(const std::string& root);
// The table UDProvider builds once the user is active (its folder made when missing), without
// making the user active.
std::shared_ptr<MappedFileProvider> BuildTableFor(const ActiveUser& user);

// Where the embedded mounts read from; the program's own store unless a test sets one.
void SetBootStore(std::shared_ptr<const AssetSource> store);

}  // namespace gq::files
