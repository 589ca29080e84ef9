/*
 * Keeps open files in one process-wide table, where writes change a buffer in memory and reach the
 * file when it is closed. Open reads a file into a buffer, DOSPRINT and DOSDRIBBLEDATA write
 * through BufferWrite, and the closing calls save a buffer if it is Locked. At most one buffer at
 * a time is the dribble target, named by its key. The table's mutex is held during provider reads
 * and writes too, so code run by a provider must not call back into a function that takes it.
 */
#include "files/file_buffers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "files/pathspace.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

struct Table {
  std::mutex mu;
  std::unordered_map<std::string, filerecord::FileRecord> Buffers;
  std::string Dribble;
  // Whether Dribble names a buffer, for readers that take no lock; set under mu with it.
  std::atomic<bool> Dribbling{false};

  void SetDribble(std::string key) {
    Dribble = std::move(key);
    Dribbling.store(!Dribble.empty(), std::memory_order_release);
  }
};

Table& TheTable() {
  static Table table;
  return table;
}

std::unexpected<Error> Err(std::string_view text) { return Fail(std::string(text)); }

Status WriteBack(const filerecord::FileRecord& r) {
  return WriteBytesViaProvider(r.FilePath, r.FileName, r.Content);
}

}  // namespace

Status BufferWrite(filerecord::FileRecord& r, std::string_view bytes) {
  if (!r.Locked) return Err(kFileNotInWriteMode);
  const auto size = static_cast<int64_t>(r.Content.size());
  // Positions outside the content are pulled to its nearest end: -1 becomes 0, and 12 in a 10-byte
  // file becomes 10.
  const int64_t at = std::clamp<int64_t>(r.PositionWrite, 0, size);
  if (r.RecordSize != 0) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const int64_t pos = at + static_cast<int64_t>(i);
      // Content with a record size does not grow here. With 10 bytes and the position at 8,
      // writing three bytes stores two, then fails and leaves the position at 8.
      if (pos >= size) return Err(kRecordTooLong);
      r.Content[static_cast<std::size_t>(pos)] = bytes[i];
    }
  } else {
    // Anything after the write position is cut off: "abcdef" at 2 with "XY" becomes "abXY", and
    // the position moves to 4.
    r.Content.resize(static_cast<std::size_t>(at));
    r.Content.append(bytes);
  }
  r.PositionWrite = at + static_cast<int64_t>(bytes.size());
  return {};
}

namespace {

Status Open(const std::string& folder, const std::string& name, bool dribble, int64_t recordSize) {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  std::string key = BufferKey(folder, name);
  if (t.Buffers.count(key)) return Err(kFileAlreadyOpen);
  filerecord::FileRecord r;
  // A read that fails leaves the record empty, which is how a new file is opened.
  if (auto read = ReadBytesViaProvider(folder, name)) r = std::move(*read);
  // Written back where it was opened, whatever the provider calls it.
  r.FilePath = folder;
  r.FileName = name;
  if (dribble) {
    r.Locked = true;
    // Takes a copy of the key, which must happen before the key is moved into the table.
    t.SetDribble(key);
  } else {
    r.RecordSize = recordSize;
  }
  t.Buffers.emplace(std::move(key), std::move(r));
  return {};
}

}  // namespace

// Different spellings of one path get one key: "/Work/a/.." with "One.lgo" gives "/work/one.lgo".
// A ".." at the root is ignored.
std::string BufferKey(std::string_view folder, std::string_view name) {
  const std::string whole = utils::Lower(std::string(folder) + "/" + std::string(name));
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const std::size_t at = rest.find('/');
    const std::string_view part = rest.substr(0, at);
    // npos + 1 would wrap to 0 and the loop would never end, hence the separate case.
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string key;
  for (const auto part : parts) {
    key += '/';
    key += part;
  }
  return key.empty() ? "/" : key;
}

Status DOSOPEN(const std::string& folder, const std::string& name, int64_t recordSize) {
  return Open(folder, name, false, recordSize);
}

Status DOSDRIBBLE(const std::string& folder, const std::string& name) {
  return Open(folder, name, true, 0);
}

Status DOSNODRIBBLE() {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  if (t.Dribble.empty()) return {};
  // The buffer leaves the table before it is saved, so a failed save still closes it and ends
  // dribbling.
  auto node = t.Buffers.extract(std::exchange(t.Dribble, {}));
  t.SetDribble({});
  if (node.empty() || !node.mapped().Locked) return {};
  return WriteBack(node.mapped());
}

Status DOSDRIBBLEDATA(std::string_view bytes) {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  // Without a dribble file the output is dropped, and that counts as success.
  if (t.Dribble.empty()) return {};
  const auto it = t.Buffers.find(t.Dribble);
  if (it == t.Buffers.end()) return Err(kFileNotOpen);
  return BufferWrite(it->second, bytes);
}

Status DOSPRINT(const std::string& folder, const std::string& name, std::string_view bytes) {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  const auto it = t.Buffers.find(BufferKey(folder, name));
  if (it == t.Buffers.end()) return Err(kFileNotOpen);
  return BufferWrite(it->second, bytes);
}

Status DOSCLOSE(const std::string& folder, const std::string& name) {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  const std::string key = BufferKey(folder, name);
  auto node = t.Buffers.extract(key);
  if (node.empty()) return {};
  // The dribble buffer closed by name ends dribbling, so later output finds no stale key.
  if (key == t.Dribble) t.SetDribble({});
  if (!node.mapped().Locked) return {};
  return WriteBytesViaProvider(folder, name, node.mapped().Content);
}

Status DOSCLOSEALL() {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  for (const auto& [key, r] : t.Buffers) {
    // An error is dropped so that the remaining buffers still get saved.
    if (r.Locked) (void)WriteBack(r);
  }
  t.Buffers.clear();
  t.SetDribble({});
  return {};
}

std::vector<std::string> DOSBUFFERS() {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  std::vector<std::string> names;
  names.reserve(t.Buffers.size());
  for (const auto& [key, r] : t.Buffers) names.push_back(r.FileName);
  return names;
}

std::string Dribble() {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  return t.Dribble;
}

// Read without the lock, so the answer may be out of date at once; DOSDRIBBLEDATA checks again
// under it.
bool IsDribbling() { return TheTable().Dribbling.load(std::memory_order_acquire); }

std::optional<filerecord::FileRecord> GetBuffer(const std::string& folder,
                                                const std::string& name) {
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  const auto it = t.Buffers.find(BufferKey(folder, name));
  if (it == t.Buffers.end()) return std::nullopt;
  // This is a copy, so changes made to it do not reach the table.
  return it->second;
}

}  // namespace gq::files
