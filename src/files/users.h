#pragma once
// The local users and their current gyrodeck (a project folder named "<name>.gqp").
//
// A user is a folder "user_<name>" in the user area; there is no users file, so the table is
// rebuilt from the folder names on every query. User names hold only letters, digits and "_" and
// are compared without regard to letter case, so a folder "user_Bob" is the user "bob".
//
// Lock order: UserManager's lock, then the user area's (SetActiveUser); neither is held across a
// file operation.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "files/provider.h"

namespace gq::types {
class Token;
}

namespace gq::files {

inline constexpr std::string_view ErrUserExists = "user exists";
inline constexpr std::string_view ErrNoSuchUser = "no such user";
inline constexpr std::string_view ErrBadUserName = "invalid user name";

// The path-space operations gyrodecks need, over the active user's mount table by default.
class SpaceOps {
 public:
  virtual ~SpaceOps() = default;
  virtual Status Mkdir(const std::string& path) = 0;
  virtual bool Exists(const std::string& p, const std::string& f) = 0;
  virtual Listing List(const std::string& folder, const std::string& pattern) = 0;
  virtual Status Rename(const std::string& folder, const std::string& name,
                        const std::string& newname) = 0;
};
std::shared_ptr<SpaceOps> PathSpaceOps();

class UserManager;

struct User {
  std::string Name;
  std::string RootFolder;
  std::string Gyrodeck;
  std::string SavePath;
  std::shared_ptr<const types::Token> SpaceDescription;
  std::shared_ptr<const types::Token> Creators;
  int64_t UndoPointer = 0;
  UserManager* Owner = nullptr;
  std::array<uint8_t, 16> LastChecksum{};
  bool NoAutoSave = false;
  // The gyrodeck whose folders the autosave last readied (SavePath); in memory only.
  std::string TidiedSpace;
  // Serialises the autosave of this record (number, write, checksum, pointer); copies of the
  // record share it.
  std::shared_ptr<std::mutex> SaveMutex = std::make_shared<std::mutex>();

  // The user's folder on the host.
  std::string HostFolder() const;
  // Gyrodeck and SavePath, read under the owner's lock.
  std::pair<std::string, std::string> CurrentSpace() const;

  // Prepares the untitled gyrodeck through `space` (the record's own by default).
  std::pair<std::string, std::string> GetUntitledGQNamePath(
      std::shared_ptr<SpaceOps> space = nullptr);
  std::pair<std::string, std::string> GetUntitledGQNamePathOld();
  // Creates the current gyrodeck's host folder, and the folder `sub` inside it when given, each
  // with its missing parents, owner-only (0700). An error names the folder by its path in the
  // user's path space, never by its host path.
  Status ActivateSpace(const std::string& sub = "");
  // ActivateSpace, and the host folder it made or found.
  Result<std::string> ActiveSpaceFolder();
  // A host error with every host path of the user's folder written as the user sees it.
  std::string InUserTerms(const std::string& message) const;
  Status SetGQName(const std::string& name);
  std::pair<std::string, bool> ResolveSpace(const std::string& name,
                                            const std::vector<std::string>& paths);
  bool HasSpace(const std::string& name, const std::string& path);
  void SwitchSpace(const std::string& name, const std::string& path);
  std::array<uint8_t, 16> GetCheckSum() const { return LastChecksum; }
  void SetCheckSum(const std::array<uint8_t, 16>& sum) { LastChecksum = sum; }
  std::shared_ptr<const types::Token> Description() const { return SpaceDescription; }
  void SetDescription(std::shared_ptr<const types::Token> description) {
    SpaceDescription = std::move(description);
  }
  void ResetUndoPointer() {}
  Status SaveWorkspaceContent(std::string_view) { return {}; }
  Result<std::string> LoadWorkspaceContent() { return std::string(); }

  std::shared_ptr<SpaceOps> Space() const;
};

// True when the lower-cased name holds only letters, digits and "_".
bool ValidUserName(std::string_view name);
// A folder-safe gyrodeck name.
std::string sanitizeName(std::string name);

class UserManager {
 public:
  explicit UserManager(std::string path, std::shared_ptr<SpaceOps> space = nullptr);

  Status Load();
  std::vector<std::string> Names();
  bool Exists(const std::string& name);
  std::optional<User> Get(const std::string& name);
  Status Add(const std::string& name);
  // The user's record, whole with its gyrodeck, becomes the active one and the mount table
  // follows it in one step under the lock: no reader sees a half-made switch.
  Status Select(const std::string& name);
  // The active user's record; none while the guest area is shown. Its Gyrodeck and SavePath
  // change under the manager's lock: read them from other threads through CurrentSpace().
  std::shared_ptr<User> ActiveUser();
  void ClearActive();
  void Lock() { mu_.lock(); }
  void Unlock() { mu_.unlock(); }

  const std::string Path;
  std::shared_ptr<SpaceOps> SpaceOperations() const { return space_; }

 private:
  std::mutex mu_;
  std::map<std::string, User> users_;  // by lower-cased name
  std::shared_ptr<User> active_;
  friend struct User;
  std::shared_ptr<SpaceOps> space_;
};

std::shared_ptr<UserManager> NewUserManager(const std::string& path,
                                            std::shared_ptr<SpaceOps> space = nullptr);

// Whether `file` is a temporary that a writer of this program left beside a file whose name
// `target` accepts ("." + name + ".tmp<pid>-<n>") and whose writing process has ended. A
// temporary of this process, or of a process still alive, is never stale.
bool IsStaleTemporary(std::string_view file, const std::function<bool(std::string_view)>& target);
// Deletes the stale temporaries of the path-space folder; how many went.
int RemoveStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view)>& target);

// The process-wide manager; set when the file system starts.
std::shared_ptr<UserManager> USERS();
void SetUSERS(std::shared_ptr<UserManager> manager);

}  // namespace gq::files
