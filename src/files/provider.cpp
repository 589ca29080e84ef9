/*
 * Holds the helpers that cut names and folders out of paths, the case-blind ordering of listings,
 * the default bodies of three provider operations and the process-wide table of light callbacks.
 * The path helpers keep no state and build on one another: GetExt starts from GetFilename, and
 * GetRelativePath ends in TidySlashes. The light table sits behind one mutex, held while callbacks
 * are stored or copied but not while they run.
 */
#include "files/provider.h"
#include "utils/strings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <unordered_set>

namespace gq::files {

namespace {

using utils::Lower;
using utils::Split;

struct Leds {
  std::mutex Mu;
  std::array<std::array<LedCallback, kLedSlots>, 2> Slots;
};

Leds& TheLeds() {
  static Leds leds;
  return leds;
}

}  // namespace

bool ByName::Less(std::size_t i, std::size_t j) const {
  return Lower(Entries[i].Name) < Lower(Entries[j].Name);
}

void ByName::Sort() {
  std::sort(Entries.begin(), Entries.end(),
            [](const FileDef& a, const FileDef& b) { return Lower(a.Name) < Lower(b.Name); });
}

std::string GetFilename(std::string_view s) {
  std::string t(s);
  std::replace(t.begin(), t.end(), '\\', '/');
  return Split(t, '/').back();
}

FileDef ParentFolderEntry(const std::string& path, std::shared_ptr<FileProvider> owner) {
  FileDef parent;
  parent.Name = "..";
  parent.Path = path;
  parent.Kind = DIRECTORY;
  parent.Owner = std::move(owner);
  return parent;
}

std::string TrimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

std::string ReplaceDoubleSlashes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') ++i;
  }
  return out;
}

std::string GetExt(std::string_view s) {
  const auto parts = Split(GetFilename(s), '.');
  // A leading dot separates too: ".profile" splits into "" and "profile" and so gives "profile".
  if (parts.size() < 2) return "";
  return parts.back();
}

std::string GetPath(std::string_view s) {
  auto parts = Split(s, '/');
  // One leading slash leaves an empty first part; dropping it makes "/a/b/c.txt" and "a/b/c.txt"
  // both give "a/b".
  if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) out += "/";
    out += parts[i];
  }
  return out;
}

std::string GetRelativePath(std::string_view name, const std::vector<std::string>& elements) {
  std::string joined(name);
  joined += "/";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) joined += "/";
    joined += elements[i];
  }
  return TidySlashes(joined);
}

std::string TidySlashes(std::string_view joined) {
  std::string out;
  out.reserve(joined.size());
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const char c = joined[i] == '\\' ? '/' : joined[i];
    out += c;
    // The next character is tested in its raw form, so a backslash after a slash is swallowed as
    // well. The skipped character is not compared again, which is why three slashes leave two.
    if (c == '/' && i + 1 < joined.size() && (joined[i + 1] == '/' || joined[i + 1] == '\\')) ++i;
  }
  return out;
}

void SetBlinkenCallback(int drive, int index, LedCallback callback) {
  if (drive < 0 || drive > 1 || index < 0 || index >= kLedSlots) return;
  auto& leds = TheLeds();
  std::lock_guard lock(leds.Mu);
  leds.Slots[static_cast<std::size_t>(drive)][static_cast<std::size_t>(index)] =
      std::move(callback);
}

void SetLED0(bool on) {
  // The callbacks run from a copy, after the lock is released, so one of them may call
  // SetBlinkenCallback without deadlocking on Mu. They are the slots as they stood at the copy.
  std::array<LedCallback, kLedSlots> copy;
  {
    auto& leds = TheLeds();
    std::lock_guard lock(leds.Mu);
    copy = leds.Slots[0];
  }
  for (const auto& cb : copy) {
    if (cb) cb(on);
  }
}

// Keeps the first of equal names, in listing order. The listing's Err is not passed on; files
// listed before an error are still returned.
std::vector<std::string> FileProvider::FileNames(const std::string& p, const std::string& pattern) {
  const Listing listing = DirFromBase(p, pattern);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& f : listing.Files) {
    if (std::string name = f.NameExt(); seen.insert(name).second) out.push_back(std::move(name));
  }
  return out;
}

Status FileProvider::CreateFileContent(const std::string& p, const std::string& f,
                                       std::string_view bytes) {
  if (Exists(p, f)) return Fail("file exists");
  return SetFileContent(p, f, bytes);
}

Status FileProvider::Refused(const std::string&, const std::string&, bool write) {
  if (write && IsReadOnly()) return Fail(std::string(FPAccess));
  return {};
}

}  // namespace gq::files
