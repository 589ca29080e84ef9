/*
 * Locates and creates the user's folders on the host and builds the mount table through which
 * virtual paths reach them. SetupUserArea prepares the fixed folders; UDProvider then hands out
 * the table of the active user, or of the guest when none is set, and keeps it until what it was
 * built from changes. The user state and the embedded store have separate mutexes; where both are
 * needed, the user state's is taken first.
 */
#include "files/userarea.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/hostfs.h"
#include "files/internal_provider.h"
#include "files/local_provider.h"
#include "files/mapped_provider.h"

namespace gq::files {

namespace {

// Mu guards all the other fields. Providers is the kept table, and LastName or GuestKey tells whom
// it was built for: at most one of the two is set, and with neither set the next UDProvider call
// builds anew.
struct UserState {
  std::mutex Mu;
  std::optional<ActiveUser> Active;
  std::vector<ProviderPtr> Providers;
  std::optional<std::string> LastName;
  // What the guest's table was built from (its root, the boot folder and store, the system
  // root): a table built from the same is the same, and every path lookup asks for it.
  std::optional<std::string> GuestKey;
};

UserState& State() {
  static UserState state;
  return state;
}

std::mutex boot_mu;
std::shared_ptr<const AssetSource> boot_store;

std::string Area() { return HomeDir() + "/" + "gyroquill"; }

// Every mount of the user table but its root; BuildUserTable mounts exactly these.
constexpr std::string_view kSystemMounts[] = {"settings",   "boot",         "examples",
                                              "turtorials", "environments", "fs"};

}  // namespace

bool IsSystemMount(std::string_view element) {
  for (std::string_view m : kSystemMounts) {
    if (element == m) return true;
  }
  return false;
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fixed fallback size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw;
  passwd* result = nullptr;
  // A user without an entry also returns 0, with result left null, so both are tested. The pw_dir
  // text lies in buf and is copied into the returned string before buf goes away.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && *result->pw_dir != '\0') {
    return result->pw_dir;
  }
  return std::filesystem::temp_directory_path().string();
}

std::string GetUserDirectory(const std::string& name) { return HomeDir() + "/" + name; }

std::string GetSysRoot() { return "/"; }

std::string BootDir() { return settings::WASM ? "bootsystem_wasm/boot" : "bootsystem/boot"; }

std::string GetDiskSaveDirectory(int slot) {
  std::string name = GetFilename(settings::PureBootVolume[slot].Get());
  // Makes the volume name fit for a folder: "my disk(1).dsk" becomes "my_disk_1__dsk".
  for (char c : {' ', '.', '(', ')', '[', ']'}) std::replace(name.begin(), name.end(), c, '_');
  std::string folder = Area() + "/MySaves/" + (name.empty() ? "nodisk" : name);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!Exists(folder)) (void)MkdirAll(folder, 0755);
  return folder;
}

void PurgeCache() {
  // With the error code overload, a missing or undeletable cache folder does not throw.
  std::error_code ec;
  std::filesystem::remove_all(Area() + "/FILECACHE", ec);
}

Status SetupUserArea() {
  const std::string area = Area();
  if (!Exists(area)) {
    // The old folder is taken over only while the new one is missing; once the area exists, an old
    // folder beside it is left alone.
    const std::string old = HomeDir() + "/" + "fernwick";
    if (Exists(old)) {
      if (::rename(old.c_str(), area.c_str()) != 0) {
        return Fail(fmt::format("rename {} {}: {}", old, area, std::strerror(errno)));
      }
    } else if (auto st = MkdirAll(area, 0700); !st) {
      return st;
    }
  }
  if (!Exists(area + "/settings")) (void)MkdirAll(area + "/settings", 0700);
  if (!Exists(area + "/MyScreenshots") && Exists(area + "/Screenshots")) {
    (void)::rename((area + "/Screenshots").c_str(), (area + "/MyScreenshots").c_str());
  } else if (!Exists(area + "/MyScreenshots")) {
    (void)MkdirAll(area + "/MyScreenshots", 0700);
  }
  if (!Exists(area + "/guest")) (void)MkdirAll(area + "/guest", 0700);
  return {};
}

void SetActiveUser(std::optional<ActiveUser> user) {
  std::lock_guard lock(State().Mu);
  State().Active = std::move(user);
}

std::optional<ActiveUser> GetActiveUser() {
  std::lock_guard lock(State().Mu);
  return State().Active;
}

void ForgetUDProvider() {
  // Clearing the two marks is enough: an empty optional equals no name or key, so UDProvider
  // replaces Providers on its next call. Lists already handed out stay valid through their shared
  // pointers.
  std::lock_guard lock(State().Mu);
  State().LastName.reset();
  State().GuestKey.reset();
}

void SetBootStore(std::shared_ptr<const AssetSource> store) {
  std::lock_guard lock(boot_mu);
  boot_store = std::move(store);
}

std::shared_ptr<MappedFileProvider> BuildUserTable(const std::string& root) {
  const std::string area = Area();
  const std::string boot = BootDir();
  std::shared_ptr<const AssetSource> store;
  {
    // The pointer is copied so that the lock is not held while providers are built, and all four
    // embedded mounts read the same store.
    std::lock_guard lock(boot_mu);
    store = boot_store;
  }
  Mappings m;
  // The empty name is the root mount. A mount added or removed below must be changed in
  // kSystemMounts too, or IsSystemMount gives the wrong answer for it.
  m[""] = {NewLocalFileProvider(root, true, 0), ""};
  m["settings"] = {NewLocalFileProvider(area + "/settings", true, 0, "settings"), ""};
  m["boot"] = {NewInternalFileProvider(boot, 0, store), ""};
  m["examples"] = {NewInternalFileProvider(boot + "/examples", 0, store), ""};
  m["turtorials"] = {NewInternalFileProvider(boot + "/turtorials", 0, store), ""};
  m["environments"] = {NewInternalFileProvider(boot + "/environments", 0, store), ""};
  m["fs"] = {NewLocalFileProvider(GetSysRoot(), false, 0), ""};
  return NewMappedFileProvider(std::move(m));
}

std::shared_ptr<MappedFileProvider> BuildTableFor(const ActiveUser& user) {
  const std::string root = Area() + "/" + user.RootFolder;
  if (!Exists(root)) (void)MkdirAll(root, 0755);
  return BuildUserTable(root);
}

std::vector<ProviderPtr> UDProvider(const std::string&) {
  auto& s = State();
  // Held through the build, so concurrent callers share one table. Nothing called from here may
  // use SetActiveUser, GetActiveUser or ForgetUDProvider, which lock the same non-recursive mutex.
  std::lock_guard lock(s.Mu);
  std::string root;
  if (s.Active) {
    if (!s.Providers.empty() && s.LastName == s.Active->Name) return s.Providers;
    s.LastName = s.Active->Name;
    s.GuestKey.reset();
    root = Area() + "/" + s.Active->RootFolder;
    if (!Exists(root)) (void)MkdirAll(root, 0755);
  } else {
    root = Area() + "/guest";
    s.LastName.reset();
    std::string key = root;
    // A host path cannot contain a NUL, so as a separator it keeps neighbouring parts from running
    // together: "a" with "bc" differs from "ab" with "c".
    key.append(1, '\0').append(BootDir()).append(1, '\0').append(GetSysRoot());
    {
      // This lock must end with its block, because BuildUserTable below takes boot_mu again.
      std::lock_guard boot(boot_mu);
      key.append(1, '\0').append(fmt::format("{}", static_cast<const void*>(boot_store.get())));
    }
    if (!s.Providers.empty() && s.GuestKey == key) return s.Providers;
    s.GuestKey = std::move(key);
  }
  s.Providers = {BuildUserTable(root)};
  return s.Providers;
}

}  // namespace gq::files
