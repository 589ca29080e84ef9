/*
 * Keeps every open file as one in-memory string with a single position, and serves reads, writes
 * and transcript output from it under one mutex. Open fills the buffer through callbacks, the
 * selected reader or writer name then routes ReadData and WriteData to a buffer or to a driver
 * channel, and closing hands the buffer to the flush callback. Methods whose names end in Locked
 * expect the mutex to be held; it is not recursive, so code holding it may call only those.
 * Selections live in the settings object, not here, so each operation looks the name up again and
 * copes with a file closed meanwhile. The free functions at the end forward to one shared store.
 */
#include "core/types/turtle/turtle_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/types/lower_case.h"

namespace gq::types {

namespace {

// Compares exact letter case, so callers pass names that are already lower-cased.
bool IsChannel(std::string_view name) { return name == kTurtleAPI || name == kTurtleWebText; }

// Copies the constant text into an Error, in a form that both Status and Result returns accept.
std::unexpected<Error> Err(std::string_view text) { return Fail(std::string(text)); }

// A channel gives either bytes or an error, never both, unlike a file read. An empty success
// passes through with no error, so it does not look like the end of a file.
TurtleFileReadResult FromRemote(Result<TurtleBytes> r) {
  if (!r) return {{}, r.error()};
  return {std::move(*r), std::nullopt};
}

}  // namespace

void TurtleFileStore::SetMaxSize(int64_t bytes) {
  std::lock_guard lock(turtleFileMutex);
  // A negative cap becomes 0, under which only empty files open and no buffer grows. Files already
  // open keep their contents even when they exceed the new cap.
  max_ = std::max<int64_t>(bytes, 0);
}

int64_t TurtleFileStore::MaxSize() const {
  std::lock_guard lock(turtleFileMutex);
  return max_;
}

// The key must already be lower-cased. The pointer stays good while the entry is in the table,
// even if other files are added, but it may be used only while the lock is held.
TurtleFile* TurtleFileStore::FindLocked(const std::string& lowered) {
  const auto it = files_.find(lowered);
  return it == files_.end() ? nullptr : &it->second;
}

const TurtleFile* TurtleFileStore::FindLocked(const std::string& lowered) const {
  const auto it = files_.find(lowered);
  return it == files_.end() ? nullptr : &it->second;
}

Status TurtleFileStore::Open(const std::string& path, const TurtleFileExistsFunc& exists,
                             const TurtleFileReadFunc& read) {
  std::lock_guard lock(turtleFileMutex);
  std::string lowered = LowerCase(path);
  // The lock is held from this check to the insertion, so two threads cannot both load the same
  // path. Paths that differ only in letter case count as the same file.
  if (FindLocked(lowered)) return Err(kTurtleFileAlreadyOpen);
  TurtleFile f;
  f.Path = path;
  // Without both callbacks the file is treated as new. The callbacks get the path as the caller
  // wrote it, not the lower-cased key.
  if (exists && read && exists(path)) {
    auto content = read(path);
    if (!content) return std::unexpected(content.error());
    // A file of exactly the cap is accepted. This and the read failure return before the
    // insertion, so a failed open leaves the table as it was.
    if (static_cast<int64_t>(content->size()) > max_) return Err(kTurtleFileTooLarge);
    f.Buffer = std::move(*content);
  } else {
    // Makes closing flush the file even if nothing is ever written, so an empty new file still
    // reaches the callback.
    f.Created = true;
  }
  files_.emplace(std::move(lowered), std::move(f));
  return {};
}

Status TurtleFileStore::CloseLocked(const std::string& path, const TurtleFileFlushFunc& flush) {
  const std::string lowered = LowerCase(path);
  // The entry leaves the table before the flush, so the file is closed even when the flush fails.
  // The node owns the file until this method returns, which keeps the reference below valid.
  auto node = files_.extract(lowered);
  if (node.empty()) return Err(kTurtleFileNotFound);
  // Closing the dribble file by its path also ends the dribble, so the target does not go on
  // naming a closed file.
  if (lowered == dribble_) SetDribbleLocked({});
  const TurtleFile& f = node.mapped();
  // With no flush callback, changes are dropped and the close still succeeds.
  if (flush && (f.Written || f.Created)) return flush(f.Path, f.Buffer);
  return {};
}

// Settings that name this file as reader or writer are not touched; later operations through them
// find no entry and report that nothing is selected.
Status TurtleFileStore::Close(const std::string& path, const TurtleFileFlushFunc& flush) {
  std::lock_guard lock(turtleFileMutex);
  return CloseLocked(path, flush);
}

std::map<std::string, Error> TurtleFileStore::CloseAll(const TurtleFileFlushFunc& flush,
                                                       const std::function<bool()>& stop) {
  std::map<std::string, Error> failed;
  // Works from a sorted snapshot of the paths, because AllOpen takes the lock itself. The lock is
  // then taken per file, so other threads can get in between; a file they close first is listed as
  // "file not found".
  for (const std::string& path : AllOpen()) {
    if (stop && stop()) break;
    std::lock_guard lock(turtleFileMutex);
    if (auto st = CloseLocked(path, flush); !st) failed.emplace(path, st.error());
  }
  return failed;
}

// Counts bytes in the buffer, including writes not yet flushed.
Result<int64_t> TurtleFileStore::Length(const std::string& path) const {
  std::lock_guard lock(turtleFileMutex);
  const TurtleFile* f = FindLocked(LowerCase(path));
  if (!f) return Err(kTurtleFileNotOpen);
  return static_cast<int64_t>(f->Buffer.size());
}

std::vector<std::string> TurtleFileStore::AllOpen() const {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(turtleFileMutex);
    paths.reserve(files_.size());
    for (const auto& [key, f] : files_) paths.push_back(f.Path);
  }
  // The table has no useful order, so sorting makes the result repeatable; it works on copies and
  // needs no lock.
  std::sort(paths.begin(), paths.end());
  return paths;
}

Status TurtleFileStore::SetReader(TurtleFileSettings& settings, const std::string& path,
                                  const TurtleFileFlushFunc& flush) {
  const std::string lowered = LowerCase(path);
  const std::string current = settings.GetReader();
  // An empty path closes a file that was the reader rather than just deselecting it. Close takes
  // the lock itself, so this must come before the lock below.
  if (lowered.empty() && !current.empty() && current != kTurtleAPI) {
    Status st = Close(current, flush);
    // The selection is cleared even when the close failed, since the file has left the table by
    // then.
    settings.SetReader("");
    return st;
  }
  if (lowered.empty() && !current.empty()) {
    settings.SetReader("");
    return {};
  }
  std::lock_guard lock(turtleFileMutex);
  // An unknown file is refused before the settings change, so the previous reader stays selected.
  if (!lowered.empty() && !IsChannel(lowered) && !FindLocked(lowered))
    return Err(kTurtleFileNotOpen);
  settings.SetReader(lowered);
  return {};
}

Status TurtleFileStore::SetWriter(TurtleFileSettings& settings, const std::string& path,
                                  const TurtleFileFlushFunc& flush) {
  const std::string lowered = LowerCase(path);
  const std::string current = settings.GetWriter();
  // Same rule as for the reader: deselecting a file closes and flushes it, while a channel has no
  // table entry and is only deselected.
  if (lowered.empty() && !current.empty() && !IsChannel(current)) {
    Status st = Close(current, flush);
    settings.SetWriter("");
    return st;
  }
  if (lowered.empty() && !current.empty()) {
    settings.SetWriter("");
    return {};
  }
  std::lock_guard lock(turtleFileMutex);
  if (!lowered.empty() && !IsChannel(lowered)) {
    TurtleFile* f = FindLocked(lowered);
    if (!f) return Err(kTurtleFileNotOpen);
    // A newly chosen writer adds to the file; only setwritepos moves it back into the text.
    if (current != lowered) f->Ptr = static_cast<int64_t>(f->Buffer.size());
  }
  // Also reached with an empty name when nothing was selected, which simply succeeds.
  settings.SetWriter(lowered);
  return {};
}

// The caller supplies the error text, so one lookup serves both reader and writer. A selected file
// that has since been closed gives the same error as no selection.
Result<int64_t> TurtleFileStore::PosOf(const std::string& name, std::string_view none) const {
  if (IsChannel(name)) return 0;
  if (name.empty()) return Err(none);
  std::lock_guard lock(turtleFileMutex);
  const TurtleFile* f = FindLocked(LowerCase(name));
  if (!f) return Err(none);
  return f->Ptr;
}

Status TurtleFileStore::SetPosOf(const std::string& name, std::string_view none, int64_t p,
                                 bool toEnd) {
  if (IsChannel(name)) return {};
  if (name.empty()) return Err(none);
  std::lock_guard lock(turtleFileMutex);
  TurtleFile* f = FindLocked(LowerCase(name));
  if (!f) return Err(none);
  const auto len = static_cast<int64_t>(f->Buffer.size());
  // Handled first because the remainder below would divide by zero.
  if (len == 0) {
    f->Ptr = 0;
    return {};
  }
  // The writer set at or past the end stays there, so what it writes is added to the file.
  if (toEnd && p >= len) {
    f->Ptr = len;
    return {};
  }
  // A negative position counts back from the end, so it too lands inside the file.
  const int64_t r = p % len;
  // With length 10, p = 23 gives 3, p = -3 gives 7 and p = -10 gives 0. For p = 10 a reader wraps
  // to 0, while a writer has already been placed at 10 above.
  f->Ptr = r < 0 ? r + len : r;
  return {};
}

Result<int64_t> TurtleFileStore::ReadPos(const TurtleFileSettings& settings) const {
  return PosOf(settings.GetReader(), kTurtleNoReader);
}

Result<int64_t> TurtleFileStore::WritePos(const TurtleFileSettings& settings) const {
  return PosOf(settings.GetWriter(), kTurtleNoWriter);
}

Status TurtleFileStore::SetReadPos(const TurtleFileSettings& settings, int64_t p) {
  return SetPosOf(settings.GetReader(), kTurtleNoReader, p, false);
}

Status TurtleFileStore::SetWritePos(const TurtleFileSettings& settings, int64_t p) {
  return SetPosOf(settings.GetWriter(), kTurtleNoWriter, p, true);
}

Result<bool> TurtleFileStore::ReadEOF(const TurtleFileSettings& settings) const {
  const std::string name = settings.GetReader();
  if (IsChannel(name)) return true;
  if (name.empty()) return Err(kTurtleNoReader);
  std::lock_guard lock(turtleFileMutex);
  const TurtleFile* f = FindLocked(LowerCase(name));
  if (!f) return Err(kTurtleNoReader);
  // True at once for an empty file, and also after the same file is newly chosen as writer,
  // because that moves the shared position to the end.
  return f->Ptr >= static_cast<int64_t>(f->Buffer.size());
}

TurtleFileReadResult TurtleFileStore::ReadData(TurtleFileSettings& settings, int64_t n) {
  const std::string name = settings.GetReader();
  // The channels wait for their peer, so they are asked without the lock.
  if (name == kTurtleAPI) return FromRemote(settings.APIRead());
  if (name == kTurtleWebText) return FromRemote(settings.IDERead());
  if (name.empty()) return {{}, Error{std::string(kTurtleNoReader)}};
  std::lock_guard lock(turtleFileMutex);
  TurtleFile* f = FindLocked(LowerCase(name));
  if (!f) return {{}, Error{std::string(kTurtleNoReader)}};
  // Asking for nothing is a success with no bytes, even at the end of the file.
  if (n <= 0) return {};
  const auto len = static_cast<int64_t>(f->Buffer.size());
  const int64_t from = std::clamp<int64_t>(f->Ptr, 0, len);
  // With 12 bytes, position 8 and n = 10, count is 4: those 4 bytes come back together with "end
  // of file". With n = 4 there is no error, and only the next read reports the end.
  const int64_t count = std::min(n, len - from);
  TurtleFileReadResult out;
  out.Data.assign(f->Buffer.begin() + from, f->Buffer.begin() + from + count);
  f->Ptr = from + count;
  if (count < n) out.Err = Error{std::string(kTurtleEndOfFile)};
  return out;
}

Status TurtleFileStore::WriteLocked(TurtleFile& f, std::string_view bytes) {
  // Leaves Written unset, so an empty write does not cause a flush on closing, and keeps a
  // possibly null data pointer away from memcpy.
  if (bytes.empty()) return {};
  const auto len = static_cast<int64_t>(f.Buffer.size());
  const int64_t at = std::clamp<int64_t>(f.Ptr, 0, len);
  // Checked before anything changes: only growth is capped, so a file over a lowered cap can
  // still be overwritten in place.
  const bool grows = static_cast<uint64_t>(len - at) < bytes.size();
  // Taking the smaller of at and max_ keeps the room from going negative and turning into a huge
  // unsigned number. With a cap of 100, length 95 and position 90, 20 bytes would grow the file
  // but only 10 fit, so the write is refused whole.
  if (grows && static_cast<uint64_t>(max_ - std::min(at, max_)) < bytes.size())
    return Err(kTurtleFileTooLarge);
  const int64_t end = at + static_cast<int64_t>(bytes.size());
  if (end > len) f.Buffer.resize(static_cast<std::size_t>(end));
  std::memcpy(f.Buffer.data() + at, bytes.data(), bytes.size());
  f.Ptr = end;
  f.Written = true;
  return {};
}

Status TurtleFileStore::WriteData(TurtleFileSettings& settings, const TurtleBytes& bytes) {
  const std::string name = settings.GetWriter();
  // Channel writes go straight to the driver without the lock and are not subject to the size cap.
  if (name == kTurtleAPI) return settings.APIWrite(bytes);
  if (name == kTurtleWebText) return settings.IDEWrite(bytes);
  if (name.empty()) return Err(kTurtleNoWriter);
  std::lock_guard lock(turtleFileMutex);
  TurtleFile* f = FindLocked(LowerCase(name));
  if (!f) return Err(kTurtleNoWriter);
  return WriteLocked(*f,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Status TurtleFileStore::Dribble(const std::string& path) {
  std::lock_guard lock(turtleFileMutex);
  std::string lowered = LowerCase(path);
  if (FindLocked(lowered)) return Err(kTurtleFileAlreadyOpen);
  // Never read: an existing file is replaced when the dribble ends.
  TurtleFile f;
  f.Path = path;
  f.Created = true;
  // The key is copied here because the next line moves it into the dribble target. If another
  // dribble was running, its file stays open as an ordinary one.
  files_.emplace(lowered, std::move(f));
  SetDribbleLocked(std::move(lowered));
  return {};
}

Status TurtleFileStore::EndDribble(const TurtleFileFlushFunc& flush) {
  std::lock_guard lock(turtleFileMutex);
  if (dribble_.empty() || !FindLocked(dribble_)) {
    SetDribbleLocked({});
    return Err(kTurtleNotDribbling);
  }
  // A copy is needed because the next line empties dribble_, and CloseLocked takes its path by
  // reference.
  const std::string target = dribble_;
  SetDribbleLocked({});
  return CloseLocked(target, flush);
}

Status TurtleFileStore::DribbleData(std::string_view bytes) {
  std::lock_guard lock(turtleFileMutex);
  TurtleFile* f = dribble_.empty() ? nullptr : FindLocked(dribble_);
  if (!f) return Err(kTurtleNoWriter);
  // A transcript only grows: the copy goes to the end whatever the position.
  const int64_t keep = f->Ptr;
  // The position is shared, so a reader or writer of this file also finds itself at the new end
  // afterwards.
  f->Ptr = static_cast<int64_t>(f->Buffer.size());
  Status st = WriteLocked(*f, bytes);
  // A refused write changed neither buffer nor position, so putting the old position back undoes
  // everything.
  if (!st) f->Ptr = keep;
  return st;
}

bool TurtleFileStore::IsDribbling() const {
  // The flag only answers the common "no" cheaply; a "yes" is confirmed against the table under
  // the lock.
  if (!dribbleNamed_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(turtleFileMutex);
  return !dribble_.empty() && FindLocked(dribble_);
}

// For a channel the answer is whether its peer is present, which the caller passes in remote; for
// a file it is whether the file is still open, and remote is ignored.
bool TurtleFileStore::Selected(const std::string& name, bool remote) const {
  if (IsChannel(name)) return remote;
  if (name.empty()) return false;
  std::lock_guard lock(turtleFileMutex);
  return FindLocked(LowerCase(name)) != nullptr;
}

bool TurtleFileStore::IsReading(const TurtleFileSettings& settings) const {
  const std::string name = settings.GetReader();
  // "api" asks HasAPI and "webtext" asks HasIDE; for a file name the expression is false without
  // asking the driver.
  return Selected(
      name, name == kTurtleAPI ? settings.HasAPI() : name == kTurtleWebText && settings.HasIDE());
}

bool TurtleFileStore::IsWriting(const TurtleFileSettings& settings) const {
  const std::string name = settings.GetWriter();
  return Selected(
      name, name == kTurtleAPI ? settings.HasAPI() : name == kTurtleWebText && settings.HasIDE());
}

TurtleFileStore& TurtleFiles() {
  // Built on first use, and the language guarantees that happens once even when threads race to
  // it.
  static TurtleFileStore store;
  return store;
}

// Each forwarding function locks separately, so two calls in a row are not one atomic step: a file
// found open by one may be closed before the next.
Status TurtleFileOpen(const std::string& path, const TurtleFileExistsFunc& exists,
                      const TurtleFileReadFunc& read) {
  return TurtleFiles().Open(path, exists, read);
}
Status TurtleFileClose(const std::string& path, const TurtleFileFlushFunc& flush) {
  return TurtleFiles().Close(path, flush);
}
std::map<std::string, Error> TurtleFileCloseAll(const TurtleFileFlushFunc& flush,
                                                const std::function<bool()>& stop) {
  return TurtleFiles().CloseAll(flush, stop);
}
Result<int64_t> TurtleFileLength(const std::string& path) { return TurtleFiles().Length(path); }
std::vector<std::string> TurtleFileAllOpen() { return TurtleFiles().AllOpen(); }
Status TurtleFileSetReader(TurtleFileSettings& settings, const std::string& path,
                           const TurtleFileFlushFunc& flush) {
  return TurtleFiles().SetReader(settings, path, flush);
}
Status TurtleFileSetWriter(TurtleFileSettings& settings, const std::string& path,
                           const TurtleFileFlushFunc& flush) {
  return TurtleFiles().SetWriter(settings, path, flush);
}
Result<int64_t> TurtleFileReadPos(const TurtleFileSettings& settings) {
  return TurtleFiles().ReadPos(settings);
}
Result<int64_t> TurtleFileWritePos(const TurtleFileSettings& settings) {
  return TurtleFiles().WritePos(settings);
}
Status TurtleFileSetReadPos(const TurtleFileSettings& settings, int64_t p) {
  return TurtleFiles().SetReadPos(settings, p);
}
Status TurtleFileSetWritePos(const TurtleFileSettings& settings, int64_t p) {
  return TurtleFiles().SetWritePos(settings, p);
}
Result<bool> TurtleFileReadEOF(const TurtleFileSettings& settings) {
  return TurtleFiles().ReadEOF(settings);
}
TurtleFileReadResult TurtleFileReadData(TurtleFileSettings& settings, int64_t n) {
  return TurtleFiles().ReadData(settings, n);
}
Status TurtleFileWriteData(TurtleFileSettings& settings, const TurtleBytes& bytes) {
  return TurtleFiles().WriteData(settings, bytes);
}
Status TurtleFileDribble(const std::string& path) { return TurtleFiles().Dribble(path); }
Status TurtleEndDribble(const TurtleFileFlushFunc& flush) {
  return TurtleFiles().EndDribble(flush);
}
Status TurtleFileDribbleData(std::string_view bytes) { return TurtleFiles().DribbleData(bytes); }
bool TurtleFileIsDribbling() { return TurtleFiles().IsDribbling(); }
bool TurtleFileIsReading(const TurtleFileSettings& settings) {
  return TurtleFiles().IsReading(settings);
}
bool TurtleFileIsWriting(const TurtleFileSettings& settings) {
  return TurtleFiles().IsWriting(settings);
}

}  // namespace gq::types
