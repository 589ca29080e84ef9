/*
 * Maps file calls onto requests of the shared client and keeps a disk cache in step with them. An
 * operation cleans its path, takes the current client and turns the flags into a space, whose
 * letter and extra name go into the request. Reads try the cache entry and ask the service when it
 * is missing or stale; writes send the content first and touch the cache after the last piece.
 * Reads, writes and address changes must build the same scope and key, or one would miss what
 * another filed. Listings bypass the cache and turn the service's text lines into entries.
 */
#include "files/network_provider.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "api/client.h"
#include "files/local_provider.h"
#include "files/mapped_provider.h"
#include "log/log.h"

namespace gq::files {
namespace {

using filerecord::FileRecord;
using Millis = std::chrono::milliseconds;

// Guards the pointer g_table, not the contents of the table it points to.
std::mutex g_table_mu;
std::shared_ptr<MappedFileProvider> g_table;

// Operations look the client up anew, so one swapped in later serves the next call, while the
// shared pointer held by a running call keeps its own client alive.
std::shared_ptr<api::Client> Conn() { return api::CONN(); }

std::unexpected<Error> NotConnected() { return Fail("Not connected"); }

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so bytes above 127 must go
  // through unsigned char where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// `from` must not be empty, or the loop would not end. The search resumes after the inserted text,
// so a `to` that contains `from` cannot keep it running.
std::string ReplaceEvery(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// A size of at most 32 bits in the base its prefix gives; 0 when it cannot be read.
int64_t ParseSize(const std::string& text) {
  if (text.empty()) return 0;
  // strtoll reports overflow through errno but does not clear it on success, so a value left by an
  // earlier call would spoil this one.
  errno = 0;
  char* end = nullptr;
  // Base 0 goes by the prefix: "0x200" gives 512, "010" gives 8 and "512" stays 512.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // `end` must reach the end of the text, so "5k" gives 0 rather than 5. The range test is needed
  // because long long is wider: 3000000000 parses without an error and still gives 0.
  if (errno != 0 || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX) return 0;
  return v;
}

// The entry's age against the freshness rule.
bool Fresh(const FileRecord& r, std::chrono::system_clock::time_point now) {
  const auto written = std::chrono::system_clock::time_point(Millis(r.Modified.UnixMillis()));
  // The limit is inclusive: an age of exactly 60 s is fresh, one of 61 s is stale.
  return now - written <= NetworkUserFileProvider::kFresh;
}

}  // namespace

NetworkUserFileProvider::NetworkUserFileProvider(std::string basedir, bool writeable, bool shared,
                                                 int priority)
    : writeable_(writeable),
      basedir_(std::move(basedir)),
      priority_(priority),
      shared_(shared),
      now_([] { return std::chrono::system_clock::now(); }) {}

std::shared_ptr<NetworkUserFileProvider> NewNetworkUserFileProvider(const std::string& basedir,
                                                                    bool writeable, bool shared,
                                                                    int priority) {
  return std::make_shared<NetworkUserFileProvider>(basedir, writeable, shared, priority);
}

std::shared_ptr<NetworkUserFileProvider> NewProjectProvider(const std::string& basedir,
                                                            bool writeable, bool shared,
                                                            bool editable,
                                                            const std::string& projectname,
                                                            int priority) {
  auto p = std::make_shared<NetworkUserFileProvider>(basedir, writeable, shared, priority);
  // The flags are plain members without a lock, so they are set here, before the pointer is handed
  // out.
  p->project = true;
  p->editable = editable;
  p->projectname = projectname;
  return p;
}

std::shared_ptr<MappedFileProvider> BuildNetworkTable() {
  auto table = NewMappedFileProvider(Mappings{});
  // Writeable but with no other flag, this provider works in the user space and files its cache
  // entries under "unknown".
  table->Add("userdata", "rerovar", NewNetworkUserFileProvider("", true, false, 0));
  // The empty prefix is the root mapping. Project and editable are both set, so writes as well as
  // reads go to the project space.
  table->Add("", "", NewProjectProvider("", true, true, true, "rerovar", 0));
  return table;
}

std::shared_ptr<MappedFileProvider> NetworkTable() {
  // The lock covers copying the pointer; the caller's copy keeps a table alive after
  // SetNetworkTable has replaced it.
  std::lock_guard lock(g_table_mu);
  return g_table;
}

void SetNetworkTable(std::shared_ptr<MappedFileProvider> table) {
  std::lock_guard lock(g_table_mu);
  g_table = std::move(table);
}

// Names the cache scope shared by reads, writes and address changes. The first matching flag
// decides, so a project provider files by its project name whatever else is set. A plain user
// provider gets "unknown"; "user" takes the editable flag without project or system. Changing a
// returned string would cut off the entries already filed under it.
std::string NetworkUserFileProvider::GetCacheContext() const {
  if (project) return "project/" + projectname;
  if (system) return "system";
  if (editable) return "user";
  if (remint) return "remote";
  if (shared_) return "legacy";
  return "unknown";
}

const Cache& NetworkUserFileProvider::C() {
  // Two first callers must not both build the cache. The reference stays valid after the lock is
  // released because c_ is not reset later.
  std::lock_guard lock(cache_mu_);
  if (!c_) c_.emplace(std::string(kBaseDir));
  return *c_;
}

// Looks up the folder part: "a/b/c.txt" searches mappings for "a/b", and a path without a slash
// searches for "". A missing or null mapping falls back to this provider, which must be owned by a
// shared_ptr for shared_from_this to work.
ProviderPtr NetworkUserFileProvider::GetMappedFS(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (auto it = mappings.find(folder); it != mappings.end() && it->second) return it->second;
  return shared_from_this();
}

// Chooses the space for loads, listings, existence checks, Lock, MkDir and Meta; here the remint
// flag outranks the others.
NetworkUserFileProvider::Space NetworkUserFileProvider::ForRead() const {
  if (remint) return Space::RemInt;
  return ForRequest();
}

// Chooses the space for Delete, Rename, Share and cache validation. It does not look at remint, so
// a provider with just that flag ends in the user space.
NetworkUserFileProvider::Space NetworkUserFileProvider::ForRequest() const {
  if (system) return Space::System;
  if (project) return Space::Project;
  if (shared_) return Space::Legacy;
  return Space::User;
}

// Write access counts here. A shared provider stores to the legacy space when it is not writeable;
// a writeable one goes on to the later tests. System needs writeable and project needs editable,
// and without them the user space is the fallback.
NetworkUserFileProvider::Space NetworkUserFileProvider::ForWrite() const {
  if (shared_ && !writeable_) return Space::Legacy;
  if (system && writeable_) return Space::System;
  if (project && editable) return Space::Project;
  return Space::User;
}

std::string NetworkUserFileProvider::Additional(Space s) const {
  if (s == Space::Project) return projectname;
  if (s == Space::RemInt) return remintname;
  return {};
}

namespace {
// Indexes by the order of Space: User 0 gives 'U', System 1 'S', Legacy 2 'L', Project 3 'P',
// RemInt 4 'I'. Reordering the enum would send requests to the wrong space. The parameter is an
// int because Space is private to the class.
char Letter(int s) { return "USLPI"[s]; }
}  // namespace

// With basedir_ "b", the path "x//y/" becomes "b/x//y/", then "b/x/y/", then "b/x/y". An empty
// path becomes the base folder itself.
std::string NetworkUserFileProvider::BaseAdjust(std::string p) const {
  if (!basedir_.empty()) p = basedir_ + "/" + p;
  p = ReplaceEvery(std::move(p), "//", "/");
  if (p.ends_with('/')) p.pop_back();
  return p;
}

// An empty result stands for the current folder, so "" with cwd_ "/docs" gives "docs". Dropping
// the leading slash lets "/g" and "g" share one cache key. GetCurrentPath takes mu_, so callers
// must not hold it.
std::string NetworkUserFileProvider::FullAdjust(std::string p) {
  p = BaseAdjust(std::move(p));
  if (p.empty()) p = GetCurrentPath();
  if (p.size() > 1 && p.front() == '/') p.erase(0, 1);
  return p;
}

Status NetworkUserFileProvider::ChDir(const std::string& p) {
  std::lock_guard lock(mu_);
  if (p == "..") {
    if (cwd_.empty() || cwd_ == "/") return Fail(std::string(FPAccess));
    // Up one folder, whether or not the current one ends with "/".
    std::string cwd = cwd_;
    while (cwd.size() > 1 && cwd.ends_with('/')) cwd.pop_back();
    // Without a slash the parent is the top, "". "/a" gives "" as well, since its slash is at 0.
    const std::size_t slash = cwd.rfind('/');
    cwd_ = slash == std::string::npos ? std::string() : cwd.substr(0, slash);
    return {};
  }
  // A relative name such as "sub" is accepted but leaves the folder as it is.
  if (p.starts_with('/')) cwd_ = p;
  return {};
}

std::string NetworkUserFileProvider::GetCurrentPath() {
  std::lock_guard lock(mu_);
  return cwd_;
}

Status NetworkUserFileProvider::SetCurrentPath(const std::string& p, bool) {
  std::lock_guard lock(mu_);
  cwd_ = p;
  return {};
}

Status NetworkUserFileProvider::Delete(const std::string& p, const std::string& f) {
  const std::string path = BaseAdjust(p);
  // An empty name succeeds before the client is looked up, so it needs no connection. Lock, MkDir,
  // Meta, Rename and Share do the same.
  if (f.empty()) return {};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRequest();
  // The id is the space letter plus "DF": "UDF" for the user's files, "PDF" for a project's.
  return conn->DeleteCustomFile(std::string(1, Letter(int(s))) + "DF", Additional(s), path, f);
}

Status NetworkUserFileProvider::Lock(const std::string& p, const std::string& f) {
  const std::string path = BaseAdjust(p);
  if (f.empty()) return {};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRead();
  return conn->LockCustomFile(std::string(1, Letter(int(s))) + "LF", Additional(s), path, f);
}

Status NetworkUserFileProvider::MkDir(const std::string& p, const std::string& f) {
  const std::string path = BaseAdjust(p);
  if (f.empty()) return {};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRead();
  return conn->CreateCustomDir(std::string(1, Letter(int(s))) + "CD", Additional(s), path, f);
}

Status NetworkUserFileProvider::Meta(const std::string& p, const std::string& f,
                                     const MetaTable& values) {
  const std::string path = BaseAdjust(p);
  if (f.empty()) return {};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRead();
  return conn->MetaDataCustomFile(std::string(1, Letter(int(s))) + "MD", Additional(s), path, f,
                                  values);
}

Status NetworkUserFileProvider::Rename(const std::string& p, const std::string& f,
                                       const std::string& newname) {
  const std::string path = BaseAdjust(p);
  if (f.empty()) return {};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRequest();
  // The letter comes last in this id: "RFU", "RFS".
  return conn->RenameCustomFile(std::string("RF") + Letter(int(s)), Additional(s), path, f,
                                newname);
}

Result<ShareInfo> NetworkUserFileProvider::Share(const std::string& p, const std::string& f) {
  const std::string path = BaseAdjust(p);
  if (f.empty()) return ShareInfo{};
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForRequest();
  auto [share, st] =
      conn->ShareCustomFile(std::string(1, Letter(int(s))) + "SH", Additional(s), path, f);
  if (!st) return std::unexpected(st.error());
  return ShareInfo{share.Host, share.Port, share.Created};
}

bool NetworkUserFileProvider::Exists(const std::string& p, const std::string& f) {
  std::string path = BaseAdjust(p);
  while (path.ends_with('/')) path.pop_back();
  // Path and name are sent in lower case, so "A.LGO" asks for "a.lgo".
  path = Lower(path);
  const std::string name = Lower(f);
  // A folder alone is taken to exist, without asking the service.
  if (name.empty()) return true;
  auto conn = Conn();
  if (!conn) return false;
  const Space s = ForRead();
  if (s == Space::User) log::Verbosef("user file check %s, %s\n", path.c_str(), name.c_str());
  const bool found =
      conn->ExistsCustomFile(std::string(1, Letter(int(s))) + "EF", Additional(s), path, name)
          .first;
  log::VerbosePrintln(found ? "Yes" : "No");
  return found;
}

Result<FileRecord> NetworkUserFileProvider::GetFileContent(const std::string& p,
                                                           const std::string& f) {
  const std::string path = FullAdjust(p);
  log::Verbosef("NFP looking for %s\n", (path + "/" + f).c_str());
  const std::string scope = GetCacheContext();
  const std::string key = path + "/" + f;
  const Cache& cache = C();
  // Taken here but tested later, so a fresh, unchanged entry is served even with no client.
  auto conn = Conn();

  // Identifies the entry file that Get read, so Unchanged can tell below whether it is still the
  // same one.
  Cache::Stamp stamp;
  // Despite its name, `miss` is true when the entry was found.
  auto [cached, miss] = cache.Get(scope, key, stamp);
  if (!miss) {
    if (!conn) return NotConnected();
    api::FileReply got;
    switch (ForRead()) {
      case Space::RemInt:
        got = conn->FetchRemIntFile(remintname, path, f);
        break;
      case Space::System:
        got = conn->FetchSystemFile(path, f);
        break;
      case Space::Project:
        got = conn->FetchProjectFile(projectname, path, f);
        break;
      case Space::Legacy:
        got = conn->FetchLegacyFile(path, f);
        break;
      case Space::User:
        got = conn->FetchUserFile(path, f);
        break;
    }
    if (!got.Err) return std::unexpected(got.Err.error());
    // Only a file the service sent is a file: any other answer caches and gives nothing.
    if (got.ReplyID != "FIL") return Fail(std::string(FPNotExist));
    (void)cache.PutAt(scope, key, got.Record);
    // filt runs after PutAt, so the cache gets the record as the service sent it, under the
    // requested path and name even when the record gives others.
    return filt(std::move(got.Record));
  }

  std::optional<FileRecord> validated;  // the service's answer to a validation
  if (!Fresh(cached, now_())) {
    if (!conn) return NotConnected();
    const Space s = ForRequest();
    auto checked =
        conn->ValidateCacheCustomFile(std::string(1, Letter(int(s))) + "CF", Additional(s), cached);
    if (!checked.Err) return std::unexpected(checked.Err.error());
    // Any other answer fails the read and leaves the entry in place.
    if (checked.ReplyID != "COK" && checked.ReplyID != "FIL") {
      return Fail("Unexpected message");
    }
    // A different checksum means the service's file changed. The answer already holds the new
    // record, so no separate load follows.
    if (checked.Record.Checksum != cached.Checksum) {
      (void)cache.PutAt(scope, key, checked.Record);
      return filt(std::move(checked.Record));
    }
    // Kept as the reference for a second read below. The entry is not rewritten when the checksums
    // match, so its time stays old and the next read validates again.
    validated = std::move(checked.Record);
  }
  // An entry file that is still the one just read holds the same record; any other is read again.
  if (cache.Unchanged(scope, key, stamp)) return filt(std::move(cached));
  // What the second read is measured against: the service's answer if there was one, otherwise the
  // fresh copy read first.
  FileRecord candidate = validated ? std::move(*validated) : std::move(cached);
  auto [again, err] = cache.Get(scope, key);
  // A vanished entry or another checksum means the entry changed between the two reads. The
  // candidate is filed again, so this read fails but a later one can find it.
  if (!err || again.Checksum != candidate.Checksum) {
    (void)cache.PutAt(scope, key, candidate);
    return Fail("Possible cache tamper");
  }
  return filt(std::move(again));
}

Status NetworkUserFileProvider::SetFileContent(const std::string& p, const std::string& f,
                                               std::string_view bytes) {
  const std::string path = FullAdjust(p);
  const std::string scope = GetCacheContext();
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForWrite();
  const std::string extra = Additional(s);
  // Empty content still goes as one store, so the service's file is emptied too.
  std::size_t at = 0;
  do {
    const std::string block(bytes.substr(at, kBlockSize));
    Status st;
    // The first piece is a store, which replaces the file, and later ones are appends, so they
    // must go in order: 40000 bytes go as 16384, 16384 and 7232.
    if (at == 0) {
      switch (s) {
        case Space::System:
          st = conn->StoreSystemFile(path, f, block);
          break;
        case Space::Project:
          st = conn->StoreProjectFile(extra, path, f, block);
          break;
        case Space::Legacy:
          st = conn->StoreLegacyFile(path, f, block);
          break;
        // The user space lands here; ForWrite does not return RemInt.
        default:
          st = conn->StoreUserFile(path, f, block);
          break;
      }
    } else {
      st = conn->AppendCustomFile(std::string("A") + Letter(int(s)) + "F", extra, path, f, block);
    }
    // Stopping here leaves the cache entry as it was; pieces already sent are not taken back.
    if (!st) return st;
    at += block.size();
  } while (at < bytes.size());

  // Path and key are built as in GetFileContent, so the next read finds this entry.
  FileRecord record;
  record.FileName = f;
  record.FilePath = path;
  record.Content = std::string(bytes);
  (void)C().UpsertAt(scope, path + "/" + f, record);
  return {};
}

Status NetworkUserFileProvider::SetLoadAddress(const std::string& p, const std::string& f,
                                               int64_t address) {
  auto conn = Conn();
  if (!conn) return NotConnected();
  const Space s = ForWrite();
  const Status st =
      conn->CustomLoadAddress(std::string(1, Letter(int(s))) + "SA", Additional(s), p, f, address);
  // Traced before the status is tested, so failures show too.
  log::Verbosef("NFP::SetLoadAddress(%s, %s) -> %s\n", p.c_str(), f.c_str(),
                st ? "<nil>" : st.error().Message.c_str());
  if (!st) return st;
  // The entry under the key its reads use.
  const std::string key = FullAdjust(p) + "/" + f;
  auto [cached, err] = C().Get(GetCacheContext(), key);
  // `err` is true when an entry was found. Without one there is nothing to update.
  if (err) {
    cached.Address = address;
    (void)C().PutAt(GetCacheContext(), key, cached);
  }
  return {};
}

Result<FileRecord> NetworkUserFileProvider::Validate(const FileRecord& record) {
  if (inner) return inner->Validate(record);
  return GetFileContent(record.FilePath, record.FileName);
}

Listing NetworkUserFileProvider::Dir(const std::string& pattern) {
  std::string cwd;
  {
    // The trimmed folder is written back, so "/docs/" stays "docs" for later calls. The lock ends
    // with this block and is not held during the request; ListAt works on a copy.
    std::lock_guard lock(mu_);
    const std::size_t a = cwd_.find_first_not_of('/');
    cwd_ =
        a == std::string::npos ? std::string() : cwd_.substr(a, cwd_.find_last_not_of('/') - a + 1);
    cwd = cwd_;
  }
  return ListAt(cwd, pattern);
}

Listing NetworkUserFileProvider::DirFromBase(const std::string& p, const std::string& pattern) {
  log::Verbosef("Nfp.DirFromBase(%s, %s)\n", p.c_str(), pattern.c_str());
  const std::string path = BaseAdjust(p);
  log::Verbosef("Exists: %s\n", Exists(path, "") ? "true" : "false");
  // Listed as Dir would with `path` current; the provider's own folder stays as it is.
  const std::size_t a = path.find_first_not_of('/');
  const std::string cwd =
      a == std::string::npos ? std::string() : path.substr(a, path.find_last_not_of('/') - a + 1);
  return ListAt(cwd, pattern);
}

Listing NetworkUserFileProvider::ListAt(const std::string& cwd, const std::string& pattern) {
  log::Verbosef("Calling dir for %s\n", cwd.c_str());
  Listing out;
  // At the top there is no parent to offer. The entry is added before the request, so a failed
  // listing still carries the way up.
  if (!cwd.empty() && cwd != "\\" && cwd != "/") {
    out.Folders.push_back(ParentFolderEntry(cwd, shared_from_this()));
  }
  auto conn = Conn();
  if (!conn) {
    out.Err = NotConnected();
    return out;
  }
  Result<std::string> listing;
  switch (ForRead()) {
    case Space::RemInt:
      listing = conn->FetchRemIntDir(remintname, cwd, pattern);
      break;
    case Space::System:
      listing = conn->FetchSystemDir(cwd, pattern);
      break;
    case Space::Project:
      listing = conn->FetchProjectDir(projectname, cwd, pattern);
      break;
    case Space::Legacy:
      listing = conn->FetchLegacyDir(cwd, pattern);
      break;
    case Space::User:
      listing = conn->FetchUserDir(cwd, pattern);
      break;
  }
  if (!listing) {
    out.Err = std::unexpected(listing.error());
    return out;
  }
  // Compiled once and shared by later calls. It matches "game#0x0800" and "game#$0800", in either
  // case; just the first group, the plain name, is read below.
  static const RE2 address("(?i)^(.+)#(0x|[$])([a-f0-9]+)$");
  const std::string& text = *listing;
  auto self = shared_from_this();
  std::size_t start = 0;
  // After the last line `start` is size + 2, which ends the loop. A text ending in "\r\n" gives
  // one more pass with an empty line, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    // kind ":" name ":" size ":" description; missing fields read as empty.
    std::string fields[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos > line.size()) break;
      // The fourth field takes the rest of the line, so a description may hold colons:
      // "F:readme:5:my: notes" gives "my: notes".
      const std::size_t colon = i < 3 ? line.find(':', pos) : std::string::npos;
      fields[i] = line.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      // size + 1 marks the line as used up; size itself is still a valid start, for an empty field
      // after a final colon.
      pos = colon == std::string::npos ? line.size() + 1 : colon + 1;
    }
    const std::string& kind = fields[0];
    const std::string& name = fields[1];
    FileDef def;
    def.Description = fields[3];
    def.Owner = self;
    if (kind == "D") {
      if (name.empty()) continue;
      def.Name = name;
      def.Path = cwd + "/" + name;
      def.Kind = DIRECTORY;
      out.Folders.push_back(std::move(def));
      continue;
    }
    // Kinds other than "D" are treated as files.
    const std::size_t dot = name.rfind('.');
    def.Extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    def.Name = dot == std::string::npos ? name : name.substr(0, dot);
    def.Path = cwd + "/" + name;
    def.Kind = FILE;
    def.Size = ParseSize(fields[2]);
    std::string shown;
    // "game#0x0800.bin" is shown as "game" with extension "bin", while Path keeps the name as
    // listed, address included.
    if (RE2::FullMatch(def.Name, address, &shown)) {
      def.Name = shown;
    } else {
      log::Verbosef("%s.%s not match\n", def.Name.c_str(), def.Extension.c_str());
    }
    out.Files.push_back(std::move(def));
  }
  return out;
}

}  // namespace gq::files
