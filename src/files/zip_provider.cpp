/*
 * Serves the entries of a zip archive as files and folders from the in-memory table content_, and
 * turns changes back into archive bytes. A change checks its path with SafePath, takes mu_, loads
 * the table through ReadArchiveLocked, edits it and ends in WriteBackLocked, which packs with
 * PackLocked and hands the bytes to writer_. FindLocked resolves names, so a plain name also
 * reaches an entry stored with a load address. Methods ending in Locked expect mu_ to be held; it
 * is not recursive, so they must not call public methods that take it. source_->Content is both
 * what the load reads and what the pack replaces.
 */
#include "files/zip_provider.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "core/types/lower_case.h"
#include "files/hostfs.h"
#include "files/limits.h"
#include "files/local_provider.h"
#include "files/pathspace.h"
#include "files/pattern.h"
#include "files/provider.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using types::EqualsFold;
using utils::Lower;

using filerecord::FileRecord;
using filerecord::TimeStamp;

// libzip handles, each released on every way out.
struct ArchiveDiscard {
  // Discards instead of closing: closing would write the archive out, which an early return must
  // not do.
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct SourceFree {
  // Drops one reference. PackLocked takes a second one with zip_source_keep, so its bytes outlast
  // the archive.
  void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;
using FilePtr = std::unique_ptr<zip_file_t, FileClose>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// A libzip error record, cleared when it ends.
struct ZipError {
  zip_error_t error;
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  std::string Text() { return zip_error_strerror(&error); }
};

// The key of `f` in folder `p`: joined, lower-cased, without slashes at the ends.
std::string Key(std::string_view p, std::string_view f) {
  // The slash goes in even beside an empty part and is trimmed afterwards: ("", "A.txt") gives
  // "/a.txt" and then "a.txt", ("Docs", "") gives "docs", and two empty parts give "", the root.
  return TrimSlashes(Lower(std::string(p) + "/" + std::string(f)));
}

// "sub/deep/x.txt" gives "sub/deep"; a top-level key gives "", which is the root's own key.
std::string FolderOf(const std::string& key) {
  const auto at = key.rfind('/');
  return at == std::string::npos ? "" : key.substr(0, at);
}

std::string LastOf(const std::string& key) {
  const auto at = key.rfind('/');
  return at == std::string::npos ? key : key.substr(at + 1);
}

// Name without "." and extension, and the extension (text after the last ".").
std::pair<std::string, std::string> SplitExt(const std::string& name) {
  const std::string ext = GetExt(name);
  // A trailing dot is dropped: "readme." gives {"readme", ""}, while "a.lgo.bak" splits at its
  // last dot into {"a.lgo", "bak"}.
  if (ext.empty()) return {name.ends_with(".") ? name.substr(0, name.size() - 1) : name, ""};
  return {name.substr(0, name.size() - ext.size() - 1), ext};
}

// Digits are accepted in the extension, so "notes#0x10.txt2" parses and answers to "notes.txt2".
std::optional<LoadAddressName> EntryAddressName(std::string_view name) {
  return ParseLoadAddressName(name, AddressExt::kLettersAndDigits);
}

TimeStamp NowStamp() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return TimeStamp::FromUnixMillis(ms.count());
}

// `key` must already be in key form, since name and folder are cut from it unchanged.
FileRecord NewEntry(const std::string& key, bool directory) {
  FileRecord r;
  r.FileName = LastOf(key);
  r.FilePath = FolderOf(key);
  r.Directory = directory;
  r.Created = r.Modified = NowStamp();
  return r;
}

// An archive without entries: the end-of-directory record alone.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// The whole content of entry `index`, whose directory claims `declared` bytes; an entry that
// holds more or fewer bytes than it claims is an error.
Result<std::string> ReadEntry(zip_t* za, zip_int64_t index, zip_uint64_t declared) {
  FilePtr file(zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0));
  if (!file) return Fail(zip_strerror(za));
  // The claim is only an upper bound: the buffer grows with what really arrives, so an entry that
  // claims much and holds little costs what it holds.
  constexpr zip_uint64_t kStep = 64 * 1024;
  std::string content;
  zip_uint64_t done = 0;
  while (done < declared) {
    const zip_uint64_t want = std::min(kStep, declared - done);
    if (content.size() < done + want) {
      // At least doubles, but never past the claim: for 307207 declared bytes read in full steps
      // the buffer grows to 65536, 131072, 262144 and then 307207.
      content.resize(
          std::min<zip_uint64_t>(declared, std::max<zip_uint64_t>(done + want, 2 * done)));
    }
    const zip_int64_t got = zip_fread(file.get(), content.data() + done, want);
    if (got < 0) return Fail(zip_file_strerror(file.get()));
    // With 1000 bytes declared and 100 held, the first read gives 100 and the next 0; without this
    // exit the loop would never end.
    if (got == 0) return Fail("zip: entry shorter than its declared size");
    done += static_cast<zip_uint64_t>(got);
  }
  content.resize(done);
  char extra;
  // The loop stops at the claim and cannot see what lies beyond it, so one more byte is asked for;
  // 0 means the entry ends where declared. A claim of 0 skips the loop and is tested by this read
  // alone.
  const zip_int64_t more = zip_fread(file.get(), &extra, 1);
  if (more < 0) return Fail(zip_file_strerror(file.get()));
  if (more > 0) return Fail("zip: entry longer than its declared size");
  return content;
}

}  // namespace

// A null source becomes an empty record, so the other methods dereference source_ without a check.
ZipFileProvider::ZipFileProvider(std::shared_ptr<FileRecord> source, std::string fullpath,
                                 ArchiveWriter writer)
    : source_(source ? std::move(source) : std::make_shared<FileRecord>()),
      fullpath_(std::move(fullpath)),
      writer_(std::move(writer)) {
  if (!writer_) {
    writer_ = [](const std::string& p, const std::string& f, std::string_view bytes) {
      return WriteBytesViaProvider(p, f, bytes);
    };
  }
}

// The provider comes back even when this first read fails: the table then stays empty, so the next
// call reads again and reports the error itself. It must live in a shared_ptr, because ListLocked
// hands out shared_from_this() as the owner of its entries.
std::shared_ptr<ZipFileProvider> NewZipProvider(std::shared_ptr<FileRecord> source,
                                                std::string fullpath, ArchiveWriter writer) {
  auto provider =
      std::make_shared<ZipFileProvider>(std::move(source), std::move(fullpath), std::move(writer));
  (void)provider->ArchiveStatus();
  return provider;
}

std::string ZipFileProvider::CurrentFolder() {
  std::lock_guard lock(mu_);
  return cwd_;
}

Status ZipFileProvider::ArchiveStatus() {
  std::lock_guard lock(mu_);
  return ReadArchiveLocked();
}

// Compares bytes, not entries: the same files packed another way count as a different archive.
bool ZipFileProvider::HoldsArchive(std::string_view bytes) {
  std::lock_guard lock(mu_);
  return source_->Content == bytes;
}

Status ZipFileProvider::ReadArchiveLocked() {
  // A filled table was read before and may be ahead of the bytes, so it is not loaded again. An
  // archive without entries is parsed on each call and yields the empty table again.
  if (!content_.empty()) return {};
  const std::string& bytes = source_->Content;
  // No bytes at all is a new archive; anything else must read as one.
  if (bytes.empty()) return {};
  ZipError error;
  // The 0 leaves ownership with source_: libzip reads these bytes in place, so Content must not
  // change while za is open.
  SourcePtr src(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error.error));
  if (!src) return Fail(error.Text());
  ArchivePtr za(zip_open_from_source(src.get(), ZIP_RDONLY, &error.error));
  if (!za) return Fail(error.Text());
  (void)src.release();  // the archive owns its source now

  const int64_t entry_cap = MaxEntrySize();
  const int64_t archive_cap = MaxArchiveSize();
  int64_t total = 0;
  // Filled aside and moved into content_ only after the last entry, so an error halfway leaves
  // content_ empty and later calls fail as well.
  Table table;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
      return Fail(zip_strerror(za.get()));
    // Both caps and ReadEntry rest on this size, so an entry that does not state it ends the load.
    if (!(st.valid & ZIP_STAT_SIZE)) return Fail("zip: entry without a size");
    std::string name = st.name ? st.name : "";
    // Done before the folder test and the trim, so "Docs\Readme.TXT" becomes "docs/readme.txt" and
    // a trailing backslash marks a folder just as a slash does.
    std::replace(name.begin(), name.end(), '\\', '/');
    name = Lower(name);
    // Sizes in the directory are claims: checked before anything is allocated for them.
    if (st.size > static_cast<zip_uint64_t>(entry_cap)) {
      return Fail(fmt::format("zip: entry {} larger than {} bytes", name, entry_cap));
    }
    // Summed and checked before the entry is unpacked: with a cap of 150 and two entries of 100
    // bytes, the second raises the total to 200 and stops the load.
    total += static_cast<int64_t>(st.size);
    if (total > archive_cap)
      return Fail(fmt::format("zip: archive larger than {} bytes unpacked", archive_cap));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za.get(), static_cast<zip_uint64_t>(i), 0, &opsys,
                                     &attributes);
    // Tested on `name`, since the key below has lost its trailing slash. The attribute bit alone
    // is enough, so "Assets" without a slash can be a folder.
    const bool directory = name.ends_with("/") || (attributes & 16u) != 0;
    const std::string key = TrimSlashes(name);

    FileRecord r;
    // A folder that claims no bytes has nothing to read; one that does claim some passes the same
    // checks as a file.
    if (!directory || st.size > 0) {
      auto content = ReadEntry(za.get(), i, st.size);
      if (!content) return std::unexpected(content.error());
      r.Content = std::move(*content);
    }
    zip_uint32_t comment_length = 0;
    const char* comment =
        zip_file_get_comment(za.get(), static_cast<zip_uint64_t>(i), &comment_length, 0);
    if (comment) r.Description.assign(comment, comment_length);
    r.ContentSize = static_cast<int64_t>(st.size);
    r.FileName = LastOf(key);
    r.FilePath = FolderOf(key);
    // Widened before the multiplication, so seconds times 1000 cannot overflow where time_t has 32
    // bits. Without a stored time both stamps keep their default.
    if (st.valid & ZIP_STAT_MTIME)
      r.Created = r.Modified = TimeStamp::FromUnixMillis(int64_t{st.mtime} * 1000);
    r.Creator = source_->Creator;
    r.Owner = source_->Owner;
    r.Directory = directory;
    // Names that differ only in letter case or slash style share a key, and the later entry
    // replaces the earlier one.
    table[key] = std::move(r);
  }
  content_ = std::move(table);
  return {};
}

// Builds a new archive in a memory source from the whole table, closes it, then reads the bytes
// back out of that source. The order of declaration matters: za is destroyed before src. A failing
// return leaves source_->Content as it was.
Result<std::string> ZipFileProvider::PackLocked() {
  ZipError error;
  SourcePtr src(zip_source_buffer_create(nullptr, 0, 0, &error.error));
  if (!src) return Fail(error.Text());
  ArchivePtr za(zip_open_from_source(src.get(), ZIP_TRUNCATE, &error.error));
  if (!za) return Fail(error.Text());
  // The archive takes one reference to the source; this one keeps the bytes after the close.
  zip_source_keep(src.get());
  // The map is sorted, so "x" comes before "x/y" and a folder's own entry precedes what it holds.
  for (const auto& [key, r] : content_) {
    // An entry named "/" loads under the empty key, the root, which has no name to store.
    if (key.empty()) continue;
    zip_int64_t index;
    if (r.Directory) {
      index = zip_dir_add(za.get(), (key + "/").c_str(), ZIP_FL_ENC_UTF_8);
      if (index < 0) return Fail(zip_strerror(za.get()));
      // The trailing slash already marks the folder; the attribute marks it for readers that look
      // there instead.
      zip_file_set_external_attributes(za.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS,
                                       16);
    } else {
      // libzip refers to r.Content without copying it and reads it only in zip_close, so the table
      // must stay unchanged until then. The caller's lock sees to that.
      SourcePtr data(zip_source_buffer(za.get(), r.Content.data(), r.Content.size(), 0));
      if (!data) return Fail(zip_strerror(za.get()));
      index = zip_file_add(za.get(), key.c_str(), data.get(), ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) return Fail(zip_strerror(za.get()));
      (void)data.release();  // added: the archive owns it
      zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (!r.Description.empty()) {
      zip_file_set_comment(za.get(), static_cast<zip_uint64_t>(index), r.Description.data(),
                           static_cast<zip_uint16_t>(r.Description.size()), 0);
    }
    if (!r.Modified.IsZero()) {
      zip_file_set_mtime(za.get(), static_cast<zip_uint64_t>(index),
                         static_cast<time_t>(r.Modified.Seconds), 0);
    }
  }
  // The entries are read and compressed here, not when they are added. On failure the handle stays
  // valid and za discards it on return.
  if (zip_close(za.get()) != 0) return Fail(zip_strerror(za.get()));
  (void)za.release();  // closed: nothing left to discard

  std::string bytes;
  zip_stat_t st;
  // For an archive without entries zip_close leaves no data behind. These conditions then fail,
  // and `bytes` stays empty for the fallback below.
  if (zip_source_stat(src.get(), &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > 0 &&
      zip_source_open(src.get()) == 0) {
    bytes.resize(st.size);
    const zip_int64_t got = zip_source_read(src.get(), bytes.data(), st.size);
    zip_source_close(src.get());
    if (got != static_cast<zip_int64_t>(st.size))
      return Fail("zip: short read of the packed archive");
  }
  if (bytes.empty()) bytes = kEmptyArchive;
  // Also needed when the last entry was deleted: the table is then empty, and the next
  // ReadArchiveLocked parses these bytes. Old bytes here would bring the deleted entry back.
  source_->Content = bytes;
  return bytes;
}

// Table and record are already changed when the writer runs, and its failure does not undo them;
// the next successful write carries the change along. "/mine/pack.zip" reaches the writer as
// "mine" and "pack.zip".
Status ZipFileProvider::WriteBackLocked() {
  auto packed = PackLocked();
  if (!packed) return std::unexpected(packed.error());
  return writer_(files::GetPath(fullpath_), GetFilename(fullpath_), *packed);
}

// Scans in key order and returns the first match. nullopt stands for no match as well as for an
// unreadable archive; an empty key is the root, which callers that change a single entry must rule
// out.
std::optional<std::string> ZipFileProvider::FindLocked(const std::string& praw,
                                                       const std::string& f) {
  const std::string p = TrimSlashes(praw);
  if (!ReadArchiveLocked()) return std::nullopt;
  if (p.empty() && f.empty()) return std::string();
  const auto [fbase, fext] = SplitExt(f);
  for (const auto& [key, r] : content_) {
    if (!EqualsFold(r.FilePath, p)) continue;
    if (EqualsFold(r.FileName, f)) return key;
    // Without an extension only the stored name counts: "game" does not find "game#0x0800.bin".
    if (fext.empty()) continue;
    // For "game.bin" the stored "game#0x0800.bin" parses to base "game" and extension "bin" and
    // matches; the address itself takes no part.
    if (const auto named = EntryAddressName(r.FileName);
        named && EqualsFold(named->Base, fbase) && EqualsFold(named->Ext, fext)) {
      return key;
    }
  }
  return std::nullopt;
}

Status ZipFileProvider::ChDir(const std::string& p) {
  std::lock_guard lock(mu_);
  // From "sub", "deep" gives "sub/deep" and "/deep" gives "deep". From the root, "SUB" first
  // becomes "/SUB" and then "sub".
  const std::string target = TrimSlashes(Lower(p.starts_with("/") ? p : cwd_ + "/" + p));
  (void)ReadArchiveLocked();
  // The root has no entry and is accepted even when the archive cannot be read.
  if (!target.empty() && !content_.contains(target)) return Fail("Path not found");
  cwd_ = target;
  return {};
}

Status ZipFileProvider::Delete(const std::string& p, const std::string& f) {
  if (!SafePath(p, f)) return Fail(std::string(FPAccess));
  std::lock_guard lock(mu_);
  // An archive that cannot be read is never rewritten from an empty table.
  if (auto read = ReadArchiveLocked(); !read) return read;
  std::string key = Key(p, f);
  if (key.empty()) return Fail(std::string(FPAccess));
  // The slash keeps neighbours apart: "gamer.txt" starts with "game" but not with "game/".
  const std::string inside = key + "/";
  for (const auto& [k, r] : content_) {
    if (k.starts_with(inside)) return Fail("directory not empty");
  }
  if (!content_.contains(key)) {
    // "game.bin" names a stored "game#0x0800.bin".
    const auto found = FindLocked(p, f);
    // Nothing to delete counts as success and writes nothing.
    if (!found || found->empty()) return {};
    key = *found;
  }
  content_.erase(key);
  return WriteBackLocked();
}

// `folder` must be in key form, since it is compared with FilePath byte for byte. Folders are
// listed whatever the filespec; one that does not compile leaves out the files alone.
Listing ZipFileProvider::ListLocked(const std::string& folder, const std::string& filespec) {
  const auto self = shared_from_this();
  const auto accept = CompileListingPattern(filespec);
  Listing out;
  if (!folder.empty() && folder != "/") {
    out.Folders.push_back(ParentFolderEntry(folder, self));
  }
  for (const auto& [key, r] : content_) {
    if (key.empty() || r.FilePath != folder) continue;
    FileDef d;
    // Path keeps the stored name while Name loses the address: "game#0x0800.bin" at the top has
    // Path "/game#0x0800.bin" and Name "game".
    d.Path = folder + "/" + r.FileName;
    d.Owner = self;
    if (r.Directory) {
      d.Name = r.FileName;
      d.Kind = DIRECTORY;
      d.Description = "<dir>";
      out.Folders.push_back(std::move(d));
      continue;
    }
    if (!accept || !RE2::PartialMatch(r.FileName, *accept)) continue;
    auto [name, ext] = SplitExt(r.FileName);
    d.Extension = GetExt(r.FileName);
    // Without an extension the whole stored name is shown, including a trailing dot that SplitExt
    // would drop.
    d.Name = d.Extension.empty() ? r.FileName : name;
    d.Name = WithoutLoadAddress(d.Name);
    d.Kind = FILE;
    d.Size = r.ContentSize;
    out.Files.push_back(std::move(d));
  }
  return out;
}

Listing ZipFileProvider::Dir(const std::string& filespec) {
  std::lock_guard lock(mu_);
  (void)ReadArchiveLocked();
  return ListLocked(cwd_, filespec);
}

Listing ZipFileProvider::DirFromBase(const std::string& p, const std::string& filespec) {
  std::lock_guard lock(mu_);
  (void)ReadArchiveLocked();
  // As a change to `p` from the top, without touching the current folder others see.
  const std::string target = TrimSlashes(Lower(p));
  if (!target.empty() && !content_.contains(target)) {
    Listing out;
    out.Err = Fail("Path not found");
    return out;
  }
  return ListLocked(target, filespec);
}

bool ZipFileProvider::Exists(const std::string& p, const std::string& f) {
  if (!SafePath(p, f)) return false;
  std::lock_guard lock(mu_);
  if (f.empty()) {
    // A folder exists by its own entry or by holding entries.
    const std::string key = Key(p, "");
    if (key.empty()) return true;
    // Loads the table: this lookup of the root fails only when the archive cannot be read.
    if (!FindLocked("", "")) return false;
    const auto it = content_.lower_bound(key);
    if (it != content_.end() && it->first == key && it->second.Directory) return true;
    // Needs its own search, because other keys can sort between a folder and its contents:
    // "docs-old" comes after "docs" but before "docs/a.txt".
    const auto inside = content_.lower_bound(key + "/");
    return inside != content_.end() && inside->first.starts_with(key + "/");
  }
  return FindLocked(p, f).has_value();
}

Result<FileRecord> ZipFileProvider::GetFileContent(const std::string& p, const std::string& f) {
  if (f.empty() || !SafePath(p, f)) return Fail("Not found");
  std::lock_guard lock(mu_);
  const auto key = FindLocked(p, f);
  if (!key) return Fail("Not found");
  FileRecord& entry = content_[*key];
  // Taken from the archive record at each read, so a right changed there after the load takes
  // effect.
  entry.UserCanWrite = source_->UserCanWrite;
  return filt(entry);
}

// For "x/y" this adds "x" and then "x/y", one write for each missing level. `folder` must be lower
// case and trimmed. A failed write stops the walk.
Status ZipFileProvider::MkDirLevelsLocked(const std::string& folder) {
  std::string level;
  std::size_t start = 0;
  while (start <= folder.size()) {
    const std::size_t at = folder.find('/', start);
    const std::string element =
        folder.substr(start, at == std::string::npos ? std::string::npos : at - start);
    level = level.empty() ? element : level + "/" + element;
    if (!content_.contains(level)) {
      content_[level] = NewEntry(level, true);
      if (auto st = WriteBackLocked(); !st) return st;
    }
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return {};
}

Status ZipFileProvider::MkDir(const std::string& p, const std::string& f) {
  if (!SafePath(p, f)) return Fail(std::string(FPAccess));
  std::string folder = Lower(p);
  if (!f.empty()) folder += (folder.ends_with("/") ? "" : "/") + Lower(f);
  folder = TrimSlashes(folder);
  // The root is there already, so asking for it succeeds without a write.
  if (folder.empty()) return {};
  std::lock_guard lock(mu_);
  if (auto read = ReadArchiveLocked(); !read) return read;
  return MkDirLevelsLocked(folder);
}

Status ZipFileProvider::SetFileContent(const std::string& p, const std::string& f,
                                       std::string_view data) {
  if (f.empty() || !SafePath(p, f)) return Fail(std::string(FPAccess));
  const std::string key = Key(p, f);
  std::lock_guard lock(mu_);
  if (auto read = ReadArchiveLocked(); !read) return read;
  // An existing entry keeps its stored name, load address included.
  std::string target = key;
  // The exact key goes first. FindLocked takes the first match in key order, and "#" sorts before
  // ".", so with both "game.bin" and "game#0x0800.bin" stored it would return the latter.
  if (!content_.contains(key)) {
    if (const auto found = FindLocked(p, f)) target = *found;
  }
  const std::string folder = TrimSlashes(Lower(p));
  // Folders are made for a new entry only, so overwriting a file costs a single write.
  if (!content_.contains(target) && !folder.empty()) {
    if (auto st = MkDirLevelsLocked(folder); !st) return st;
  }
  auto it = content_.find(target);
  // A folder's entry must not turn into a file.
  if (it != content_.end() && it->second.Directory) return Fail(std::string(FPAccess));
  if (it == content_.end()) it = content_.emplace(target, NewEntry(target, false)).first;
  it->second.Content.assign(data);
  it->second.ContentSize = static_cast<int64_t>(data.size());
  it->second.Modified = NowStamp();
  return WriteBackLocked();
}

Status ZipFileProvider::Rename(const std::string& p, const std::string& f,
                               const std::string& newname) {
  // The new name is checked as a single element without a folder, so "a/b" is refused and a rename
  // stays within its folder.
  if (f.empty() || newname.empty() || !SafePath(p, f) || !SafePath("", newname)) {
    return Fail(std::string(FPAccess));
  }
  std::lock_guard lock(mu_);
  if (auto read = ReadArchiveLocked(); !read) return read;
  std::string oldkey = Key(p, f);
  // True for a key with an entry of its own and for a folder known only by what it holds.
  auto holds = [this](const std::string& key) {
    const auto it = content_.lower_bound(key);
    if (it != content_.end() && it->first == key) return true;
    const auto inside = content_.lower_bound(key + "/");
    return inside != content_.end() && inside->first.starts_with(key + "/");
  };
  std::string target = newname;
  if (!holds(oldkey)) {
    const auto found = FindLocked(p, f);
    if (!found || found->empty()) return Fail("file not found");
    oldkey = *found;
    // The stored load address goes with the entry unless the new name gives one.
    const auto [nbase, next] = SplitExt(newname);
    // Renaming "game.bin", stored as "game#0x0300.bin", to "play.bin" gives "play#0x0300.bin". A
    // new name without an extension has no place for the address and is used as it is.
    if (const auto named = EntryAddressName(LastOf(oldkey));
        named && !next.empty() && !EntryAddressName(newname)) {
      target = nbase + "#" + named->Marker + named->Hex + "." + next;
    }
  }
  const std::string newkey = Key(p, target);
  // Keys are lower case, so a change of letter case alone names the same entry.
  if (newkey == oldkey) return {};
  // FindLocked catches what the key test misses: "other.bin" is taken when "other#0x0800.bin" is
  // stored.
  if (holds(newkey) || FindLocked(p, target).has_value()) return Fail("file exists");
  // Map keys cannot be edited in place, so the table is rebuilt. Nothing can collide, since the
  // check above found no entry at or below the new key.
  Table renamed;
  const std::string inside = oldkey + "/";
  for (auto& [key, r] : content_) {
    if (key == oldkey || key.starts_with(inside)) {
      // Only the front part is swapped: for "game" to "play", "game/level.dat" keeps "/level.dat"
      // and becomes "play/level.dat".
      const std::string moved = newkey + key.substr(oldkey.size());
      r.FileName = LastOf(moved);
      r.FilePath = FolderOf(moved);
      renamed[moved] = std::move(r);
    } else {
      renamed[key] = std::move(r);
    }
  }
  content_ = std::move(renamed);
  return WriteBackLocked();
}

Status ZipFileProvider::SetLoadAddress(const std::string& p, const std::string& f,
                                       int64_t address) {
  if (!SafePath(p, f)) return Fail(std::string(FPAccess));
  std::lock_guard lock(mu_);
  if (auto read = ReadArchiveLocked(); !read) return read;
  const auto key = FindLocked(p, f);
  if (!key || key->empty()) return Fail("file not found");
  FileRecord entry = content_[*key];
  std::string base, ext;
  if (const auto named = EntryAddressName(entry.FileName)) {
    // Starting from the parsed base replaces an old address instead of adding a second:
    // "game#0x0800.bin" with 8192 becomes "game#0x2000.bin".
    base = named->Base;
    ext = named->Ext;
  } else {
    std::tie(base, ext) = SplitExt(entry.FileName);
  }
  const std::string name = FormatLoadAddressName(base, address, ext);
  const std::string newkey = entry.FilePath.empty() ? name : entry.FilePath + "/" + name;
  if (newkey != *key && content_.contains(newkey)) return Fail("file exists");
  entry.FileName = name;
  // Erase comes before insert: when the address is unchanged both keys are equal, and the other
  // order would remove the entry just stored.
  content_.erase(*key);
  content_[newkey] = std::move(entry);
  return WriteBackLocked();
}

// Starts nothing: the arguments come back in the answer.
Result<ShareInfo> ZipFileProvider::Share(const std::string& p, const std::string& f) {
  return ShareInfo{p, f, false};
}

}  // namespace gq::files
