/*
 * Maps host folders to user records and carries a user from lookup to active: Get rescans the user
 * area and hands out a copy, Select prepares an untitled gyrodeck for it and then publishes record
 * and mount table under one lock. Gyrodeck operations read the current name and path through
 * CurrentSpace, turn the path into a host folder with HostForm, test it with UnderBase and then
 * touch the disk. File work is done before the manager's mutex is taken, and that mutex is not
 * recursive, so methods that lock must not be called while holding it. The last part clears
 * temporary files whose writing process has ended.
 */
#include "files/users.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

#include <signal.h>
#include <unistd.h>

#include "files/hostfs.h"
#include "files/listing.h"
#include "files/mapped_provider.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

namespace fs = std::filesystem;

// Works in one pass from left to right and does not look again at text it has already written, so
// "//" to "/" turns "//a//b" into "/a/b" but "///" into "//". An empty `from` would match at every
// position without advancing, hence the early return.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(s, start, at - start);
    out.append(to);
  }
  out.append(s, start);
  return out;
}

Status HostRename(const std::string& from, const std::string& to) { return RenameHost(from, to); }

// The host form of a path whose folders the path space may have made in another letter case: the
// stored form of its longest existing leading part, followed by the rest as given.
std::string HostForm(const std::string& path) {
  const PathLookup found = CheckPathCI(path);
  if (found.Found) return found.Path;
  // Empty elements are dropped, so doubled, leading and trailing slashes do not count. The two
  // lists can then be matched by position alone.
  auto elements = [](const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
      const std::size_t at = s.find('/', start);
      std::string e = s.substr(start, at == std::string::npos ? std::string::npos : at - start);
      if (!e.empty()) out.push_back(std::move(e));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    return out;
  };
  const auto wanted = elements(path);
  auto parts = elements(found.Path);
  // Only the elements past the found part are taken from the request. With four wanted and three
  // found, the first three keep their stored letter case and just wanted[3] is added as given.
  for (std::size_t i = parts.size(); i < wanted.size(); ++i) parts.push_back(wanted[i]);
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The first "untitled_NNN.gqp" not among the taken names.
std::string FreeUntitled(const std::set<std::string>& taken) {
  for (int n = 1;; ++n) {
    // The number is padded to at least three digits: 1 gives "untitled_001.gqp", 1000 gives
    // "untitled_1000.gqp". Gaps are filled first, and the loop ends because the set of taken names
    // is finite.
    std::string name = fmt::sprintf("untitled_%.3d.gqp", n);
    if (!taken.contains(name)) return name;
  }
}

// The active user's mount table, reached through the path space's own operations where they
// exist and through the table otherwise.
class MountedSpace : public SpaceOps {
 public:
  Status Mkdir(const std::string& path) override { return MkdirViaProvider(path); }
  bool Exists(const std::string& p, const std::string& f) override {
    return ExistsViaProvider(p, f);
  }
  Listing List(const std::string& folder, const std::string& pattern) override {
    const auto table = UDProvider();
    if (table.empty()) {
      Listing out;
      out.Err = Fail(std::string(FPNotExist));
      return out;
    }
    return table.front()->DirFromBase(TrimSlashes(Lower(folder)), pattern);
  }
  Status Rename(const std::string& folder, const std::string& name,
                const std::string& newname) override {
    // Source and new name are both checked before the table is asked. The source is lower-cased to
    // match the path space's names, while the new name is passed on in the case given.
    if (!SafePath(folder, name) || !SafePath("", newname)) return Fail(std::string(FPAccess));
    const auto table = UDProvider();
    if (table.empty()) return Fail(std::string(FPNotExist));
    return table.front()->Rename(TrimSlashes(Lower(folder)), Lower(name), newname);
  }
};

// The same operations over one user's table, before that user is the active one.
class TableSpace : public SpaceOps {
 public:
  explicit TableSpace(std::shared_ptr<MappedFileProvider> table) : table_(std::move(table)) {}
  Status Mkdir(const std::string& raw) override {
    if (!SafePath(raw, "")) return Fail(std::string(FPAccess));
    // Lower-cased and reduced to one leading slash before it is split, so GetPath and GetFilename
    // get the same shape of path however the caller wrote it.
    const std::string path = "/" + TrimSlashes(Lower(raw));
    return table_->MkDir(GetPath(path), GetFilename(path));
  }
  bool Exists(const std::string& p, const std::string& f) override {
    const std::string folder = TrimSlashes(Lower(p));
    // An empty folder stands for the table's current path, not for its root.
    return table_->Exists(folder.empty() ? table_->GetCurrentPath() : folder, Lower(f));
  }
  Listing List(const std::string& folder, const std::string& pattern) override {
    return table_->DirFromBase(TrimSlashes(Lower(folder)), pattern);
  }
  Status Rename(const std::string& folder, const std::string& name,
                const std::string& newname) override {
    if (!SafePath(folder, name) || !SafePath("", newname)) return Fail(std::string(FPAccess));
    return table_->Rename(TrimSlashes(Lower(folder)), Lower(name), newname);
  }

 private:
  std::shared_ptr<MappedFileProvider> table_;
};

// The static lives inside a function so that it is built on first use, whatever the order in which
// other globals start. Callers hold global_mu while they use the reference.
std::shared_ptr<UserManager>& Global() {
  static std::shared_ptr<UserManager> manager;
  return manager;
}
std::mutex global_mu;

}  // namespace

std::shared_ptr<SpaceOps> PathSpaceOps() { return std::make_shared<MountedSpace>(); }

// An empty name passes, since all_of is true for an empty range; Add therefore tests for it
// separately. That also lets a folder named just "user_" be looked up as the user "". The cast to
// unsigned char is needed because tolower is undefined for negative values.
bool ValidUserName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
  });
}

// Both kinds of slash become dots, so the result is a single path element: "a\b/c" gives "a.b.c".
// The names "", "." and ".." can still come out, and SetGQName refuses those itself.
std::string sanitizeName(std::string name) {
  name = ReplaceAll(std::move(name), "\\", ".");
  name = ReplaceAll(std::move(name), "/", ".");
  name = ReplaceAll(std::move(name), " ", "_");
  name = ReplaceAll(std::move(name), "\"", "");
  name = ReplaceAll(std::move(name), "'", "");
  return ReplaceAll(std::move(name), "-", "_");
}

// --- User ---

std::string User::HostFolder() const {
  return (Owner ? Owner->Path : std::string()) + "/" + RootFolder;
}

std::shared_ptr<SpaceOps> User::Space() const {
  if (Owner && Owner->space_) return Owner->space_;
  return PathSpaceOps();
}

// Both strings are copied under one lock, so a name is never paired with the path of another
// gyrodeck. A record without an owner has no lock to take.
std::pair<std::string, std::string> User::CurrentSpace() const {
  if (!Owner) return {Gyrodeck, SavePath};
  std::lock_guard lock(Owner->mu_);
  return {Gyrodeck, SavePath};
}

// Leaves "untitled" ready for use and returns its fixed name and path. An existing "untitled" that
// holds autosaved work is first renamed to a free numbered name; one without such work is reused
// as it is.
std::pair<std::string, std::string> User::GetUntitledGQNamePath(std::shared_ptr<SpaceOps> space) {
  static const std::pair<std::string, std::string> kUntitled{"untitled",
                                                             "/untitled_Gyroquill/untitled"};
  // Through the user's own path space the folders are made on the host first, owner-only; the
  // path space makes new names in lower case, so these are the names it finds.
  const bool own = Owner && !Owner->space_ && !Owner->Path.empty();
  const auto ownerOnly = [&](const std::string& rel) {
    if (own) (void)MkdirAll(HostForm(HostFolder() + rel), 0700);
  };
  if (!space) space = Space();
  ownerOnly("/untitled_gyroquill");
  (void)space->Mkdir("/untitled_Gyroquill");
  if (space->Exists("/untitled_Gyroquill", "untitled")) {
    // No autosave folder means there is nothing to keep.
    if (!space->Exists("/untitled_Gyroquill/untitled", "autosave")) return kUntitled;
    const Listing saves = space->List("/untitled_Gyroquill/untitled/autosave", "*.lgo");
    // Err is true when the listing succeeded. If it failed, the work cannot be ruled out, so the
    // code goes on to set the folder aside as if it held some.
    if (saves.Err) {
      const bool any = std::any_of(saves.Files.begin(), saves.Files.end(),
                                   [](const FileDef& d) { return Lower(d.Extension) == "lgo"; });
      if (!any) return kUntitled;
    }
    const Listing decks = space->List("/untitled_Gyroquill", "*.gqp");
    // Without a list of the numbered folders no free name can be chosen, so "untitled" stays where
    // it is.
    if (!decks.Err) return kUntitled;
    std::set<std::string> taken;
    for (const auto& d : decks.Folders) {
      if (d.Kind == DIRECTORY && d.Name.ends_with(".gqp")) taken.insert(d.Name);
    }
    (void)space->Rename("/untitled_Gyroquill", "untitled", FreeUntitled(taken));
  }
  // Reached when "untitled" did not exist or after the rename was tried.
  ownerOnly("/untitled_gyroquill/untitled");
  (void)space->Mkdir("/untitled_Gyroquill/untitled");
  return kUntitled;
}

// Finds the number by reading the host folder directly and only proposes a name: the parent folder
// is made, the numbered one is not. If the parent cannot be read, the plain untitled pair is
// returned.
std::pair<std::string, std::string> User::GetUntitledGQNamePathOld() {
  const std::string folder = HostForm(HostFolder() + "/untitled_Gyroquill");
  (void)MkdirAll(folder, 0700);
  std::error_code ec;
  std::set<std::string> taken;
  fs::directory_iterator it(folder, ec);
  if (ec) return {"untitled", "/untitled_Gyroquill/untitled"};
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && name.ends_with(".gqp")) taken.insert(name);
  }
  const std::string name = FreeUntitled(taken);
  // Cuts the four characters of ".gqp": "untitled_004.gqp" gives the name "untitled_004", while
  // the path keeps the suffix.
  return {name.substr(0, name.size() - 4), "/untitled_Gyroquill/" + name};
}

std::string User::InUserTerms(const std::string& message) const {
  // The user's folder and the folders above it, up to the user area, longest first: each is the
  // root of the path space as the user sees it.
  std::vector<std::string> roots;
  const std::string area = Owner ? Owner->Path : std::string();
  for (fs::path p = HostFolder(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    roots.push_back(p.string());
    // With the area "/a" and the folder "/a/user_bob", the roots are "/a/user_bob" and then "/a",
    // where the walk stops. Without an area only the user's own folder is used.
    if (area.empty() || p.string().size() <= area.size()) break;
  }
  std::string out = message;
  // The longest root must go first. Replacing "/a" before "/a/user_bob" would leave "/user_bob/x"
  // where the user should see "/x".
  for (const auto& root : roots) {
    std::string next;
    size_t start = 0;
    for (size_t at; (at = out.find(root, start)) != std::string::npos;) {
      const size_t end = at + root.size();
      next.append(out, start, at - start);
      // For the root "/a/user_bob", "/a/user_bob/x" becomes "/x" because the root is simply
      // dropped, "/a/user_bob:" becomes "/:", and "/a/user_bobby" is left alone in this round.
      if (end < out.size() && out[end] == '/') {
        // The rest of the path follows as it is.
      } else if (end == out.size() || out[end] == ':' || out[end] == ' ') {
        next.append("/");
      } else {
        next.append(root);  // another folder whose name merely begins the same way
      }
      start = end;
    }
    next.append(out, start);
    out = std::move(next);
  }
  return out;
}

Status User::ActivateSpace(const std::string& sub) {
  const auto [deck, path] = CurrentSpace();
  // HostForm picks up folders that exist in another letter case; joining the strings alone would
  // make a second folder beside them on a case-sensitive file system.
  std::string folder = HostForm(HostFolder() + path);
  if (!sub.empty()) folder = HostForm(folder + "/" + sub);
  // A gyrodeck path with ".." in it must not make folders outside the user's own.
  if (!UnderBase(HostFolder(), folder, true)) return Fail(std::string(FPAccess));
  if (auto st = MkdirAll(folder, 0700); !st) return Fail(InUserTerms(st.error().Message));
  return {};
}

Result<std::string> User::ActiveSpaceFolder() {
  const auto [deck, path] = CurrentSpace();
  const std::string folder = HostForm(HostFolder() + path);
  if (!UnderBase(HostFolder(), folder, true)) return Fail(std::string(FPAccess));
  if (auto st = MkdirAll(folder, 0700); !st) return Fail(InUserTerms(st.error().Message));
  return folder;
}

// Moves the gyrodeck to "/<name>.gqp" at the top of the user's folder, wherever it was before, and
// renames the workspace file inside it to match. The record changes only after both steps on disk
// have succeeded.
Status User::SetGQName(const std::string& requested) {
  const std::string name = sanitizeName(requested);
  const auto [deck, path] = CurrentSpace();
  // Compared after sanitizing, and before the check for an existing target, which would otherwise
  // find the gyrodeck's own folder and fail.
  if (name == deck) return {};
  // Without a current gyrodeck the old folder would be the user's own.
  if (TrimSlashes(path).empty()) return Fail(std::string(FPNotExist));
  if (name.empty() || name == "." || name == "..") return Fail(std::string(FPAccess));
  const std::string oldfolder = HostForm(HostFolder() + path);
  const std::string newfolder = HostFolder() + "/" + name + ".gqp";
  // Neither folder may lie outside the user's own, whatever the gyrodeck path says.
  if (!UnderBase(HostFolder(), oldfolder, false) || !UnderBase(HostFolder(), newfolder, false)) {
    return Fail(std::string(FPAccess));
  }
  std::error_code ec;
  if (fs::exists(newfolder, ec)) return Fail(std::string(ErrTargetSpaceExists));

  // The folder moves first; a failed rename of the workspace file inside it moves it back, so
  // the record never points at a folder that is not there.
  if (auto st = HostRename(oldfolder, newfolder); !st) return st;
  // The workspace file has already moved along with its folder, so it is looked for under the new
  // folder but still by its old name. A gyrodeck without one is renamed all the same.
  const std::string oldfile = newfolder + "/" + deck + ".lgo";
  if (!deck.empty() && fs::exists(oldfile, ec)) {
    if (auto st = HostRename(oldfile, newfolder + "/" + name + ".lgo"); !st) {
      (void)HostRename(newfolder, oldfolder);
      return st;
    }
  }
  // Taken only now, with the renames done, so no file operation runs under the lock.
  std::unique_lock<std::mutex> lock;
  if (Owner) lock = std::unique_lock(Owner->mu_);
  Gyrodeck = name;
  SavePath = ReplaceAll("/" + name + ".gqp", "//", "/");
  return {};
}

std::pair<std::string, bool> User::ResolveSpace(const std::string& requested,
                                                const std::vector<std::string>& paths) {
  const std::string name = ReplaceAll(requested, ".gqp", "");
  std::string found;
  bool any = false;
  // The loop does not stop at a hit, so the last matching folder wins. For the root, `folder` is
  // "/" and the joined path starts with "//", which the replacement folds into one.
  for (const auto& path : paths) {
    const std::string folder = "/" + TrimSlashes(path);
    if (HasSpace(name, folder + "/" + name + ".gqp")) {
      found = ReplaceAll(folder + "/" + name + ".gqp", "//", "/");
      any = true;
    }
  }
  return {found, any};
}

bool User::HasSpace(const std::string& /*name*/, const std::string& path) {
  return Space()->Exists(GetPath(path), GetFilename(path));
}

// Both fields change under one lock, to match CurrentSpace. The path is stored without a check
// that it stays in the user's folder; ActivateSpace, ActiveSpaceFolder and SetGQName make that
// check when they use it.
void User::SwitchSpace(const std::string& name, const std::string& path) {
  std::unique_lock<std::mutex> lock;
  if (Owner) lock = std::unique_lock(Owner->mu_);
  Gyrodeck = ReplaceAll(name, ".gqp", "");
  SavePath = ReplaceAll(path, "//", "/");
}

// --- UserManager ---

UserManager::UserManager(std::string path, std::shared_ptr<SpaceOps> space)
    : Path(std::move(path)), space_(std::move(space)) {}

std::shared_ptr<UserManager> NewUserManager(const std::string& path,
                                            std::shared_ptr<SpaceOps> space) {
  auto manager = std::make_shared<UserManager>(path, std::move(space));
  (void)manager->Load();
  return manager;
}

// The new table is built without the lock and swapped in at the end, so readers wait only for the
// swap. If the area cannot be opened, the previous table stays. The active record is held apart
// from this table and is not touched.
Status UserManager::Load() {
  std::error_code ec;
  fs::directory_iterator it(Path, ec);
  if (ec) return Fail(fmt::format("open {}: {}", Path, ec.message()));
  std::map<std::string, User> table;
  for (const auto& entry : it) {
    const std::string folder = entry.path().filename().string();
    if (!folder.starts_with("user_") || !entry.is_directory(ec)) continue;
    User user;
    user.Name = Lower(folder.substr(5));
    user.RootFolder = folder;
    user.Owner = this;
    // Of two folders that differ only in letter case, the one sorting first stands.
    auto [at, inserted] = table.emplace(user.Name, user);
    // Directory order is unspecified, so the choice must not depend on it: "user_Ann" beats
    // "user_ann" because capitals sort first. The emplace copied `user`, which is why it can still
    // be moved from here.
    if (!inserted && folder < at->second.RootFolder) at->second = std::move(user);
  }
  std::lock_guard lock(mu_);
  users_ = std::move(table);
  return {};
}

std::vector<std::string> UserManager::Names() {
  (void)Load();
  std::lock_guard lock(mu_);
  std::vector<std::string> names;
  for (const auto& [name, user] : users_) names.push_back(name);
  return names;
}

bool UserManager::Exists(const std::string& name) { return Get(name).has_value(); }

std::optional<User> UserManager::Get(const std::string& name) {
  if (!ValidUserName(name)) return std::nullopt;
  (void)Load();
  std::lock_guard lock(mu_);
  const auto it = users_.find(Lower(name));
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

Status UserManager::Add(const std::string& requested) {
  const std::string name = Lower(requested);
  if (name.empty() || !ValidUserName(name)) return Fail(std::string(ErrBadUserName));
  // Exists takes mu_ through Get, so it has to run before the lock below; calling it later would
  // deadlock.
  if (Exists(name)) return Fail(std::string(ErrUserExists));
  const std::string folder = "user_" + name;
  if (auto st = MkdirAll(Path + "/" + folder, 0755); !st) return st;
  User user;
  user.Name = name;
  user.RootFolder = folder;
  user.Owner = this;
  std::lock_guard lock(mu_);
  users_[name] = std::move(user);
  return {};
}

Status UserManager::Select(const std::string& name) {
  auto user = Get(name);
  if (!user) return Fail(std::string(ErrNoSuchUser));
  auto record = std::make_shared<User>(std::move(*user));
  const files::ActiveUser who{record->Name, record->RootFolder};
  // Records built by Load and Add carry no gyrodeck, so selecting a user starts in the untitled
  // one, even when that user is already active.
  if (record->Gyrodeck.empty()) {
    // Prepared in the user's own table while the record is nobody else's yet.
    auto space = space_ ? space_ : std::make_shared<TableSpace>(BuildTableFor(who));
    std::tie(record->Gyrodeck, record->SavePath) = record->GetUntitledGQNamePath(std::move(space));
  }
  // SetActiveUser is called with this lock held, which fixes the order of the two locks. Readers
  // who got the earlier record from ActiveUser keep it alive through their own pointer.
  std::lock_guard lock(mu_);
  active_ = record;
  SetActiveUser(who);
  return {};
}

std::shared_ptr<User> UserManager::ActiveUser() {
  std::lock_guard lock(mu_);
  return active_;
}

void UserManager::ClearActive() {
  {
    // The record and the mount table change together, as in Select.
    std::lock_guard lock(mu_);
    active_.reset();
    SetActiveUser(std::nullopt);
  }
  ForgetUDProvider();
}

std::shared_ptr<UserManager> USERS() {
  std::lock_guard lock(global_mu);
  return Global();
}

void SetUSERS(std::shared_ptr<UserManager> manager) {
  std::lock_guard lock(global_mu);
  Global() = std::move(manager);
}

// --- Temporaries ---

bool IsStaleTemporary(std::string_view file, const std::function<bool(std::string_view)>& target) {
  if (!file.starts_with('.')) return false;
  const size_t tmp = file.rfind(".tmp");
  // At least one character must stand between the leading dot and ".tmp". In ".a.lgo.tmp12-3", tmp
  // is 6, the target sees "a.lgo" and the tail is "12-3".
  if (tmp == std::string_view::npos || tmp < 2) return false;
  const std::string_view tail = file.substr(tmp + 4);
  const size_t dash = tail.find('-');
  // Both numbers must be present, and the first may have at most ten digits, which bounds what
  // stol has to convert.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size() || dash > 10)
    return false;
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Checking for plain digits also turns away signs and a second dash, as in "12-3-4".
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1))) return false;
  if (!target(file.substr(1, tmp - 1))) return false;
  const long pid = std::stol(std::string(tail.substr(0, dash)));
  // Zero and negative ids would make kill address process groups instead of one process; the upper
  // limit keeps the value within pid_t.
  if (pid <= 0 || pid > (1L << 30)) return false;
  // A writer of this process may be writing it now; another process alive may be too.
  if (pid == static_cast<long>(::getpid())) return false;
  // Signal 0 sends nothing and only tests for the process. ESRCH alone proves it is gone: EPERM
  // means it exists under another account, so the file is kept.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int RemoveStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view)>& target) {
  int removed = 0;
  for (const auto& name : ReadFileNamesViaProvider(folder, "*")) {
    // A file counts only when its deletion succeeded; one that could not be deleted is passed over
    // and can be tried on a later call.
    if (IsStaleTemporary(name, target) && DeleteViaProvider(folder + "/" + name)) ++removed;
  }
  return removed;
}

}  // namespace gq::files
