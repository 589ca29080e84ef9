#pragma once
// The process-wide store of Logo file streams: open files held whole in memory, keyed by the
// lower-cased path, each with one position shared by reading and writing, and the dribble target.
// The store never touches storage: callers pass the exists, read and flush callbacks, and the
// path they pass is already resolved.
//
// A Logo driver selects a reader and a writer by name through TurtleFileSettings: an open file's
// lower-cased path, "api" (the driver's socket client) or "webtext" (the browser text window).
//
// Closing writes a file back only when it was written to or did not exist when it was opened, so
// a file that was only read is never overwritten with an old copy.
//
// One mutex guards the table, every buffer and position, and the dribble target. The exists,
// read and flush callbacks run under it and must not call back into the store; the driver's API
// and editor operations run outside it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {

using TurtleBytes = std::vector<uint8_t>;

inline constexpr std::string_view kTurtleFileAlreadyOpen = "file already open";
inline constexpr std::string_view kTurtleFileNotFound = "file not found";
inline constexpr std::string_view kTurtleFileNotOpen = "file not open";
inline constexpr std::string_view kTurtleNoReader = "no reader selected";
inline constexpr std::string_view kTurtleNoWriter = "no writer selected";
inline constexpr std::string_view kTurtleEndOfFile = "end of file";
inline constexpr std::string_view kTurtleNotDribbling = "not dribbling";
inline constexpr std::string_view kTurtleFileTooLarge = "file too large";

inline constexpr std::string_view kTurtleAPI = "api";
inline constexpr std::string_view kTurtleWebText = "webtext";

inline constexpr int64_t kDefaultTurtleFileMax = int64_t{256} << 20;  // 256 MiB

// A Logo driver's input and output channels, as the store needs them.
class TurtleFileSettings {
 public:
  virtual ~TurtleFileSettings() = default;
  // The next input from the socket client: no bytes when nothing came within its wait.
  virtual Result<TurtleBytes> APIRead() = 0;
  virtual Status APIWrite(const TurtleBytes& bytes) = 0;
  // The selected names: a lower-cased path, "api", "webtext" or empty.
  virtual std::string GetReader() const = 0;
  virtual std::string GetWriter() const = 0;
  virtual bool HasAPI() const = 0;
  virtual bool HasIDE() const = 0;
  virtual Result<TurtleBytes> IDERead() = 0;
  virtual Status IDEWrite(const TurtleBytes& bytes) = 0;
  // The driver's own text output (the store does not use it).
  virtual void PutStr(const std::string& text) = 0;
  virtual void SetReader(const std::string& name) = 0;
  virtual void SetWriter(const std::string& name) = 0;
};

using TurtleFileExistsFunc = std::function<bool(const std::string& path)>;
using TurtleFileReadFunc = std::function<Result<std::string>(const std::string& path)>;
using TurtleFileFlushFunc = std::function<Status(const std::string& path, std::string_view bytes)>;

struct TurtleFile {
  std::string Path;  // as the caller wrote it, letter case kept
  std::string Buffer;
  int64_t Ptr = 0;
  bool Written = false;  // changed since it was opened
  bool Created = false;  // did not exist when it was opened
};

// Bytes read, and the error that ended the read ("end of file" comes with the bytes before it).
struct TurtleFileReadResult {
  TurtleBytes Data;
  std::optional<Error> Err;
};

class TurtleFileStore {
 public:
  TurtleFileStore() = default;
  TurtleFileStore(const TurtleFileStore&) = delete;
  TurtleFileStore& operator=(const TurtleFileStore&) = delete;

  // The largest buffer a file may have; an open or write past it fails with "file too large".
  void SetMaxSize(int64_t bytes);
  int64_t MaxSize() const;

  Status Open(const std::string& path, const TurtleFileExistsFunc& exists,
              const TurtleFileReadFunc& read);
  Status Close(const std::string& path, const TurtleFileFlushFunc& flush);
  // The paths whose closing failed, with the error. A stop test, asked before each file, ends
  // the work early; the files not reached stay open.
  std::map<std::string, Error> CloseAll(const TurtleFileFlushFunc& flush,
                                        const std::function<bool()>& stop = {});
  Result<int64_t> Length(const std::string& path) const;
  // The Path of every open file, sorted by byte value.
  std::vector<std::string> AllOpen() const;

  Status SetReader(TurtleFileSettings& settings, const std::string& path,
                   const TurtleFileFlushFunc& flush);
  // Choosing a file that is not already the writer puts its position at the end, so what is
  // printed adds to the file (a reader of the same file shares that position).
  Status SetWriter(TurtleFileSettings& settings, const std::string& path,
                   const TurtleFileFlushFunc& flush);
  Result<int64_t> ReadPos(const TurtleFileSettings& settings) const;
  Result<int64_t> WritePos(const TurtleFileSettings& settings) const;
  // The read position becomes p modulo the length, always inside the file (0 on an empty file).
  Status SetReadPos(const TurtleFileSettings& settings, int64_t p);
  // As SetReadPos, except that p at or past the end puts the writer at the end, to add to it.
  Status SetWritePos(const TurtleFileSettings& settings, int64_t p);
  // True for "api" and "webtext"; "no reader selected" when none.
  Result<bool> ReadEOF(const TurtleFileSettings& settings) const;
  TurtleFileReadResult ReadData(TurtleFileSettings& settings, int64_t n);
  // Writes at the position, replacing exactly the bytes it covers and extending at the end, and
  // advances.
  Status WriteData(TurtleFileSettings& settings, const TurtleBytes& bytes);

  Status Dribble(const std::string& path);
  Status EndDribble(const TurtleFileFlushFunc& flush);
  // Appends at the end of the dribble file.
  Status DribbleData(std::string_view bytes);
  bool IsDribbling() const;
  bool IsReading(const TurtleFileSettings& settings) const;
  bool IsWriting(const TurtleFileSettings& settings) const;

 private:
  TurtleFile* FindLocked(const std::string& lowered);
  const TurtleFile* FindLocked(const std::string& lowered) const;
  Status CloseLocked(const std::string& path, const TurtleFileFlushFunc& flush);
  Status WriteLocked(TurtleFile& f, std::string_view bytes);
  Result<int64_t> PosOf(const std::string& name, std::string_view none) const;
  Status SetPosOf(const std::string& name, std::string_view none, int64_t p, bool toEnd);
  bool Selected(const std::string& name, bool remote) const;

  mutable std::mutex turtleFileMutex;
  std::unordered_map<std::string, TurtleFile> files_;
  std::string dribble_;
  // Whether dribble_ names a file: set with it under the lock, read without it, so that the
  // question asked for every text printed needs no lock while nothing dribbles.
  std::atomic<bool> dribbleNamed_{false};
  void SetDribbleLocked(std::string lowered) {
    dribble_ = std::move(lowered);
    dribbleNamed_.store(!dribble_.empty(), std::memory_order_release);
  }
  int64_t max_ = kDefaultTurtleFileMax;
};

// The process-wide store.
TurtleFileStore& TurtleFiles();

// The operations of the process-wide store.
Status TurtleFileOpen(const std::string& path, const TurtleFileExistsFunc& exists,
                      const TurtleFileReadFunc& read);
Status TurtleFileClose(const std::string& path, const TurtleFileFlushFunc& flush);
std::map<std::string, Error> TurtleFileCloseAll(const TurtleFileFlushFunc& flush,
                                                const std::function<bool()>& stop = {});
Result<int64_t> TurtleFileLength(const std::string& path);
std::vector<std::string> TurtleFileAllOpen();
Status TurtleFileSetReader(TurtleFileSettings& settings, const std::string& path,
                           const TurtleFileFlushFunc& flush);
Status TurtleFileSetWriter(TurtleFileSettings& settings, const std::string& path,
                           const TurtleFileFlushFunc& flush);
Result<int64_t> TurtleFileReadPos(const TurtleFileSettings& settings);
Result<int64_t> TurtleFileWritePos(const TurtleFileSettings& settings);
Status TurtleFileSetReadPos(const TurtleFileSettings& settings, int64_t p);
Status TurtleFileSetWritePos(const TurtleFileSettings& settings, int64_t p);
Result<bool> TurtleFileReadEOF(const TurtleFileSettings& settings);
TurtleFileReadResult TurtleFileReadData(TurtleFileSettings& settings, int64_t n);
Status TurtleFileWriteData(TurtleFileSettings& settings, const TurtleBytes& bytes);
Status TurtleFileDribble(const std::string& path);
Status TurtleEndDribble(const TurtleFileFlushFunc& flush);
Status TurtleFileDribbleData(std::string_view bytes);
bool TurtleFileIsDribbling();
bool TurtleFileIsReading(const TurtleFileSettings& settings);
bool TurtleFileIsWriting(const TurtleFileSettings& settings);

}  // namespace gq::types
