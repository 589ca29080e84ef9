#include "core/dialect/logo/workspace/gyrodeck.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "files/hostfs.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/digest.h"
#include "utils/strings.h"

namespace gq::logo {

namespace {

using utils::Lower;
namespace fs = std::filesystem;

std::shared_ptr<files::User> Active() {
  auto users = files::USERS();
  return users ? users->ActiveUser() : nullptr;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(s, start, at - start);
    out.append(to);
  }
  out.append(s, start);
  return out;
}

std::array<uint8_t, 16> Digest(std::string_view bytes) {
  const std::string hex = utils::MD5Hex(bytes);
  std::array<uint8_t, 16> sum{};
  for (size_t i = 0; i < sum.size() && 2 * i + 1 < hex.size(); ++i) {
    sum[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return sum;
}

bool AllZero(const std::array<uint8_t, 16>& sum) {
  return std::all_of(sum.begin(), sum.end(), [](uint8_t b) { return b == 0; });
}

// The autosaved form of the workspace, buried procedures included: the writer's lines, each
// with CR LF.
std::string SavedText(LogoDriver& d) {
  const std::vector<std::string> lines = GetWorkspaceBody(d, kAutoSaveText);
  std::string content;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (switches::Verbose.load()) log::Verbosef("(%05zu) %s\n", i, lines[i].c_str());
    content += lines[i];
    content += "\r\n";
  }
  return content;
}

bool IsLgo(std::string_view name) {
  return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".lgo";
}

// The autosaves as virtual paths, ordered by number (names that are no autosave first).
std::vector<std::string> ListAutoSaves(const std::string& folder) {
  std::vector<std::pair<int64_t, std::string>> found;
  for (auto& name : files::ReadFileNamesViaProvider(folder, "*.lgo")) {
    if (IsLgo(name)) found.emplace_back(AutoSaveNumber(name), std::move(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& [n, name] : found) paths.push_back(folder + "/" + name);
  return paths;
}

// What a save needs of the folder: the count, the highest number and the newest name, the last
// of ListAutoSaves. Names only: nothing is read or looked up per file.
struct AutoSaveSummary {
  int64_t Count = 0;
  int64_t Highest = 0;
  std::string Newest;
};

AutoSaveSummary SummariseAutoSaves(const std::string& folder) {
  AutoSaveSummary out;
  int64_t newestNumber = -1;
  for (auto& name : files::ReadFileNamesViaProvider(folder, "*.lgo")) {
    if (!IsLgo(name)) continue;
    const int64_t n = AutoSaveNumber(name);
    ++out.Count;
    out.Highest = std::max(out.Highest, n);
    if (out.Count == 1 || n > newestNumber || (n == newestNumber && name > out.Newest)) {
      newestNumber = n;
      out.Newest = std::move(name);
    }
  }
  return out;
}

std::string AutoSaveFolder(const std::string& savePath) {
  return sanitizePath(savePath + "/autosave");
}

// Removes a folder and what it holds, without recursion.
void RemoveTree(const std::string& root) {
  std::vector<std::string> folders{root}, order;
  while (!folders.empty() && order.size() < 100000) {
    std::string folder = folders.back();
    folders.pop_back();
    order.push_back(folder);
    files::Listing l = files::ReadDirViaProvider(folder, "*");
    if (!l.Err) continue;
    for (const auto& f : l.Files) (void)files::DeleteViaProvider(folder + "/" + f.NameExt());
    for (const auto& sub : l.Folders) {
      if (sub.Name != "." && sub.Name != "..") folders.push_back(folder + "/" + sub.NameExt());
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) (void)files::DeleteViaProvider(*it);
}

// The current gyrodeck's folders on the host made owner-only: the copy of a fork makes them as
// any folder of the path space.
void OwnerOnlyFolders(files::User& user) {
  auto root = user.ActiveSpaceFolder();
  if (!root) return;
  std::error_code ec, each;
  fs::permissions(*root, fs::perms::owner_all, fs::perm_options::replace, each);
  size_t seen = 0;
  for (fs::recursive_directory_iterator it(*root, ec), end; !ec && it != end && ++seen < 100000;
       it.increment(ec)) {
    if (it->is_directory(each) && !it->is_symlink(each)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::replace, each);
    }
  }
}

// The temporaries that killed saves left in the gyrodeck's folders: of autosaves, of the main
// text and the cover, of old saves and of snapshots. The history's are its own reader's.
void RemoveStaleSaves(const std::string& path, const std::string& deck) {
  const std::string folder = sanitizePath(path);
  const std::string main = Lower(files::GetFilename(deck)) + ".lgo",
                    old = Lower(files::GetFilename(deck)) + "_";
  const auto numbered = [](std::string_view name, std::string_view head, std::string_view tail) {
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail))
      return false;
    const std::string_view digits =
        name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  (void)files::RemoveStaleTemporaries(
      AutoSaveFolder(path), [](std::string_view name) { return AutoSaveNumber(name) >= 0; });
  (void)files::RemoveStaleTemporaries(folder, [&](std::string_view name) {
    const std::string lower = Lower(name);
    return lower == main || lower == "cover.png";
  });
  (void)files::RemoveStaleTemporaries(folder + "/oldsaves", [&](std::string_view name) {
    return numbered(Lower(name), old, ".lgo");
  });
  (void)files::RemoveStaleTemporaries(folder + "/snapshots", [&](std::string_view name) {
    const std::string lower = Lower(name);
    return lower == "snapshot.png" || numbered(lower, "snapshot_", ".png");
  });
}

}  // namespace

std::string sanitizePath(std::string_view p) {
  std::string out = ReplaceAll(std::string(p), "//", "/");
  if (out.ends_with('/')) out.pop_back();
  return out;
}

Result<std::string> fileWithPattern(const std::string& path, const std::string& filePattern) {
  const std::string pattern = filePattern.starts_with('/') ? filePattern.substr(1) : filePattern;
  (void)files::MkdirViaProvider(path);
  files::Listing listing = files::ReadDirViaProvider(path, "*.*");
  if (!listing.Err) return std::unexpected(listing.Err.error());
  std::vector<std::string> present;
  for (const auto& f : listing.Files) present.push_back(Lower(f.NameExt()));
  std::sort(present.begin(), present.end());
  // One more candidate than names present is always free.
  for (size_t n = 1; n <= present.size() + 1; ++n) {
    std::string candidate = fmt::sprintf(pattern, n);
    if (!std::binary_search(present.begin(), present.end(), Lower(candidate))) return candidate;
  }
  return Fail("no free name");
}

int64_t AutoSaveNumber(std::string_view name) {
  constexpr std::string_view head = "autosave_", tail = ".lgo";
  if (name.size() < head.size() + tail.size()) return -1;
  auto same = [](std::string_view a, std::string_view lower) {
    return std::equal(a.begin(), a.end(), lower.begin(), lower.end(), [](char x, char y) {
      return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
    });
  };
  if (!same(name.substr(0, head.size()), head) ||
      !same(name.substr(name.size() - tail.size()), tail))
    return -1;
  const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.empty() || digits.size() > 15) return -1;
  int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

Result<std::vector<std::string>> AutoSaveList(LogoDriver&) {
  auto user = Active();
  if (!user) return std::unexpected(ErrNoUser);
  return ListAutoSaves(AutoSaveFolder(user->CurrentSpace().second));
}

Result<std::vector<std::string>> SaveList(LogoDriver&) {
  auto user = Active();
  if (!user) return std::unexpected(ErrNoUser);
  const std::string folder = sanitizePath(user->CurrentSpace().second);
  files::Listing listing = files::ReadDirViaProvider(folder, "*.lgo");
  if (!listing.Err) return std::unexpected(listing.Err.error());
  std::vector<std::string> out;
  for (const auto& f : listing.Files) out.push_back(folder + "/" + f.NameExt());
  std::sort(out.begin(), out.end());
  return out;
}

void UpdateUndoPtr(LogoDriver&) {
  auto user = Active();
  if (!user) return;
  user->UndoPointer = SummariseAutoSaves(AutoSaveFolder(user->CurrentSpace().second)).Count - 1;
}

Status SaveSpace(LogoDriver& d) {
  auto user = Active();
  if (!user) return std::unexpected(ErrNoUser);
  if (settings::SuppressAutoSave.load() || user->NoAutoSave || !WorkspaceHasProcs(d)) return {};
  // Savers on several threads (console, logoroutines, socket clients) must not pick the same
  // number or race on the checksum and the pointer.
  std::lock_guard lock(*user->SaveMutex);

  auto [deck, path] = user->CurrentSpace();
  const std::string parent = files::GetPath(path), last = files::GetFilename(path);
  if (files::ExistsViaProvider(parent, last) && files::ReadOnlyPathViaProvider(parent, last)) {
    // An example on a read-only volume becomes the user's own copy.
    if (auto st = ForkWorkspace(d, ReplaceAll(files::GetFilename(deck), ".gqp", "")); !st)
      return st;
    std::tie(deck, path) = user->CurrentSpace();
  }
  // The gyrodeck's folder and its autosave folder, owner-only.
  if (auto st = user->ActivateSpace("autosave"); !st) return st;

  const std::string folder = AutoSaveFolder(path);
  if (user->TidiedSpace != path) {
    // The first save into a gyrodeck made current: what a killed save of an earlier run left
    // behind goes.
    RemoveStaleSaves(path, deck);
    user->TidiedSpace = path;
  }

  const std::string content = SavedText(d);
  const auto sum = Digest(content);
  // An unchanged text costs the text and its checksum only: the folder is not even listed.
  if (!AllZero(user->LastChecksum) && user->LastChecksum == sum) return {};
  (void)files::MkdirViaProvider(folder);
  // One listing, of names only.
  const AutoSaveSummary saves = SummariseAutoSaves(folder);
  if (AllZero(user->LastChecksum) && saves.Count > 0) {
    auto bytes = files::ReadBytesViaProvider(folder, saves.Newest);
    if (bytes && Digest(bytes->Content) == sum) {
      user->LastChecksum = sum;
      return {};
    }
  }

  // The highest number plus one; a name taken meanwhile by another process moves on.
  int64_t n = saves.Highest + 1;
  for (int tries = 0;; ++tries, ++n) {
    const std::string name = fmt::sprintf("autosave_%.5d.lgo", n);
    Status st = files::CreateBytesViaProvider(folder, name, content);
    if (st) break;
    if (st.error().Message != files::ErrFileExists || tries >= 1000) return st;
  }
  user->LastChecksum = sum;
  user->UndoPointer = saves.Count;
  return {};
}

Status ForkWorkspace(LogoDriver& d, const std::string& requested) {
  auto user = Active();
  if (!user) return std::unexpected(ErrNoUser);
  const std::string name = files::sanitizeName(requested);
  if (name.empty() || name == "." || name == "..") return Fail(std::string(files::FPAccess));
  const auto [deck, source] = user->CurrentSpace();
  const std::string parent = files::GetPath(source), last = files::GetFilename(source);
  if (!files::ReadOnlyPathViaProvider(parent, last)) {
    if (auto st = user->ActivateSpace(); !st) return st;
  }

  std::string target = "/" + name + ".gqp", newname = name;
  for (int n = 1; files::ExistsViaProvider("/", files::GetFilename(target)); ++n) {
    target = fmt::sprintf("/%s_%d.gqp", name, n);
    newname = fmt::sprintf("%s_%d", name, n);
  }
  // The copy goes to a folder of its own beside the target and takes the target's name only
  // when whole, so a failed copy leaves no half gyrodeck behind.
  static std::atomic<uint64_t> counter{0};
  const std::string temporary =
      fmt::format(".fork_{}_{}_{}", newname, static_cast<long>(::getpid()), counter.fetch_add(1));
  if (auto st = files::RCopyViaProvider(source, "/" + temporary); !st) {
    RemoveTree("/" + temporary);
    return st;
  }
  if (auto st = files::RenameViaProvider("/", temporary, newname + ".gqp"); !st) {
    RemoveTree("/" + temporary);
    return st;
  }
  const std::string oldMain = files::GetFilename(deck) + ".lgo", newMain = newname + ".lgo";
  if (Lower(oldMain) != Lower(newMain)) {
    log::Println("NewPath = [" + target + "]");
    auto st = files::RenameViaProvider(target, oldMain, newMain);
    log::Println(fmt::format("rename in {}: {} -> {}: {}", target, oldMain, newMain,
                             st ? std::string("<nil>") : st.error().Message));
  }
  user->SwitchSpace(newname, sanitizePath("/" + newname + ".gqp"));
  OwnerOnlyFolders(*user);
  const std::string saved = user->CurrentSpace().second;
  log::Println("saving interactive history ... to " + saved);
  if (EntOf(d)) (void)EntOf(d)->SaveHistoryForce(saved + "/interactive_history.txt");
  ServicesOf(d).Host->PublishWorkspace(d, false);
  return {};
}

Status SwitchSpace(LogoDriver& d, const std::string& requested, const std::string& path) {
  std::string spacename = requested;
  if (spacename.ends_with(".gqp")) spacename = ReplaceAll(spacename, ".gqp", "");
  auto user = Active();
  if (!user) return std::unexpected(ErrNoUser);
  if (auto st = SaveSpace(d); !st) return st;
  if (!user->HasSpace(spacename, path)) return std::unexpected(ErrNoSuchSpace);
  user->SwitchSpace(spacename, path);
  const std::string saved = user->CurrentSpace().second;
  if (EntOf(d)) {
    EntOf(d)->SetWorkDir(saved);
    (void)EntOf(d)->LoadHistory(saved + "/interactive_history.txt");
  }
  return {};
}

}  // namespace gq::logo
