/*
 * Maps a user, scope and name to one host file and moves whole records in and out of it. Writes
 * end in PutAt, which stamps the digest and size before encoding; Get decodes the file and checks
 * that digest again. Upsert joins the two by reading the old entry first. A stamp taken by Get can
 * later be handed to Unchanged to learn whether the entry must be read again.
 */
#include "files/netcache/netcache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "api/client.h"
#include "files/hostfs.h"
#include "files/userarea.h"
#include "utils/digest.h"

namespace gq::files {
namespace {

// Keeps empty elements: "a//b" gives "a", "" and "b". Empty text gives one empty element, so the
// result is never empty and EntryPath may call back() on it.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    out.emplace_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Appends the elements of `part` to `path`, skipping empty ones; false on ".", ".." or a NUL.
bool AppendElements(std::string& path, std::string_view part) {
  for (const std::string& e : Split(part)) {
    if (e.empty()) continue;
    if (e == "." || e == ".." || e.find('\0') != std::string::npos) return false;
    path += "/" + e;
  }
  return true;
}

filerecord::Digest MD5(std::string_view bytes) {
  const std::string raw = utils::MD5Raw(bytes);
  filerecord::Digest d{};
  std::memcpy(d.data(), raw.data(), std::min(raw.size(), d.size()));
  return d;
}

// Makes "/games/a.lgo" and "games/a.lgo" the same key. The trailing slash goes first, so a lone
// "/" becomes empty and the second test finds nothing to remove.
std::string Shorten(std::string name) {
  if (name.ends_with('/')) name.pop_back();
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

}  // namespace

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ') {
      out.push_back('_');
    } else if (c != '(' && c != ')' && c != '[' && c != ']' && c != '\'') {
      out.push_back(c);
    }
  }
  return out;
}

std::string CacheKey(const filerecord::FileRecord& record) {
  return Shorten(record.FilePath + "/" + record.FileName);
}

Cache::Cache(std::string baseDir) : BaseDir(std::move(baseDir)) {}

// With no user source and no connection the name is empty. EntryPath then adds no user folder, and
// entries lie directly under the scope.
std::string Cache::User() const {
  if (user_) return user_();
  auto conn = api::CONN();
  return conn ? conn->Username() : std::string();
}

// The steps depend on their order. Backslashes become slashes before the split, so "x\y.lgo" has a
// folder "x". Cleaning comes before the checks, because removing characters can create a forbidden
// name: "(.)." turns into "..". The user and the scope are checked but not cleaned, and a scope
// such as "project/p1" yields two folders.
Result<std::string> Cache::EntryPath(const std::string& scope, const std::string& name) const {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  std::vector<std::string> parts = Split(n);
  if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
  const std::string last = sanitize(parts.back());
  parts.pop_back();
  std::string folder;
  for (std::size_t i = 0; i < parts.size(); ++i) folder += (i ? "/" : "") + parts[i];
  folder = sanitize(folder);

  const std::string root = files::HomeDir() + "/" + BaseDir;
  std::string path = root;
  if (!AppendElements(path, User()) || !AppendElements(path, scope) ||
      !AppendElements(path, folder)) {
    return Fail(std::string(ErrInvalidCachePath));
  }
  if (last == "." || last == ".." || last.find('\0') != std::string::npos ||
      last.find('/') != std::string::npos) {
    return Fail(std::string(ErrInvalidCachePath));
  }
  path += "/" + last + ".obj";
  // The built path must lie below the root, whatever the parts held.
  namespace fs = std::filesystem;
  const std::string normal = fs::path(path).lexically_normal().string();
  const std::string base = fs::path(root).lexically_normal().string();
  // The slash after the base matters: without it a sibling folder whose name merely begins like
  // the root would pass.
  if (!normal.starts_with(base + "/")) return Fail(std::string(ErrInvalidCachePath));
  return path;
}

bool Cache::IsCached(const std::string& scope, const std::string& name) const {
  auto path = EntryPath(scope, name);
  return path && files::Exists(*path);
}

std::pair<filerecord::FileRecord, Status> Cache::Get(const std::string& scope,
                                                     const std::string& name) const {
  Stamp stamp;
  return Get(scope, name, stamp);
}

namespace {
// A failed stat gives the default stamp with size -1, which Unchanged rejects, so two failed looks
// do not count as equal.
Cache::Stamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
          static_cast<int64_t>(st.st_mtim.tv_nsec)};
}
}  // namespace

// A modification time in the future gives a negative age, which is also below the limit, so the
// answer is false and the caller reads again.
bool Cache::Unchanged(const std::string& scope, const std::string& name, const Stamp& stamp) const {
  auto path = EntryPath(scope, Shorten(name));
  if (!path || stamp.Size < 0) return false;
  // File times advance in clock ticks: a file written in the tick of the stamp could change
  // again without its time moving, so a stamp that recent proves nothing.
  const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(stamp.Seconds) +
                                                             std::chrono::nanoseconds(stamp.Nanos));
  if (std::chrono::system_clock::now() - written < std::chrono::milliseconds(50)) return false;
  return StampOf(*path) == stamp;
}

std::pair<filerecord::FileRecord, Status> Cache::Get(const std::string& scope,
                                                     const std::string& name, Stamp& stamp) const {
  // Cleared first, so that after an invalid path, a missing entry or a failed read the caller
  // holds a stamp that Unchanged rejects.
  stamp = {};
  auto path = EntryPath(scope, Shorten(name));
  if (!path) return {{}, std::unexpected(path.error())};
  if (!IsCached(scope, name)) return {{}, Fail(std::string(ErrNotFound))};
  // Taken before the read: a change during the read makes a later look differ.
  const Stamp before = StampOf(*path);
  auto bytes = files::ReadBytes(*path);
  if (!bytes) return {{}, std::unexpected(bytes.error())};
  filerecord::FileRecord record;
  record.UnBSON(*bytes);
  // The time comes from the host file and replaces the one decoded from the entry.
  record.Modified.Seconds = before.Seconds;
  record.Modified.Nanos = static_cast<int32_t>(before.Nanos);
  record.Modified.OffsetSeconds = 0;
  stamp = before;
  // The digest covers the content alone. On a mismatch the decoded record is still returned, and
  // the stamp is already set.
  if (MD5(record.Content) != record.Checksum)
    return {record, Fail(std::string(ErrSignatureMismatch))};
  return {record, {}};
}

Status Cache::Put(const std::string& scope, filerecord::FileRecord& record) const {
  return PutAt(scope, CacheKey(record), record);
}

Status Cache::PutAt(const std::string& scope, const std::string& key,
                    filerecord::FileRecord& record) const {
  auto path = EntryPath(scope, key);
  if (!path) return std::unexpected(path.error());
  (void)files::MkdirAll(std::filesystem::path(*path).parent_path().string(), 0755);
  // Both fields must be set before BSON() encodes the record, as Get compares the stored digest.
  // The caller's record is changed as well.
  record.Checksum = MD5(record.Content);
  record.ContentSize = static_cast<int64_t>(record.Content.size());
  return files::WriteBytes(*path, record.BSON(), false);
}

Status Cache::Upsert(const std::string& scope, const filerecord::FileRecord& record) const {
  return UpsertAt(scope, CacheKey(record), record);
}

// A Status is true on success, so the first branch handles a missing, unreadable or damaged entry
// and stores the whole given record. Otherwise an address of 0 means "keep the old one": an entry
// at 2048 stays there when the new record has 0, and moves when it has 4096.
Status Cache::UpsertAt(const std::string& scope, const std::string& key,
                       const filerecord::FileRecord& record) const {
  auto [cached, err] = Get(scope, key);
  if (!err) {
    filerecord::FileRecord fresh = record;
    return PutAt(scope, key, fresh);
  }
  cached.Content = record.Content;
  if (record.Address != 0) cached.Address = record.Address;
  return PutAt(scope, key, cached);
}

Result<std::string> Cache::Extract(const std::string& path) {
  auto bytes = files::ReadBytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  filerecord::FileRecord record;
  record.UnBSON(*bytes);
  return std::move(record.Content);
}

Status ExtractFromCache(const std::string& path) {
  auto content = Cache::Extract(path);
  if (!content) return Fail(std::string(ErrExtractFailed));
  std::string name = path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  // The suffix is cut before the name is checked, since cutting can leave a name that is no file:
  // "...obj" becomes ".." and ".obj" becomes empty.
  if (name.ends_with(".obj")) name.resize(name.size() - 4);
  if (name.empty() || name == "." || name == "..") return Fail(std::string(ErrInvalidCachePath));
  return files::WriteBytes(name, *content, false);
}

}  // namespace gq::files
