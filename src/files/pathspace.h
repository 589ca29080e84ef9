#pragma once
// Reading, writing, folder creation and existence by virtual path: overlays first, then the
// providers of the active user's list. Folder and file names are lower-cased first.
//
// Writes and folder creation refuse paths with empty, ".", ".." or NUL elements ("Access is
// denied"), so a virtual path never climbs out of the folder a provider stands for.

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "filerecord/filerecord.h"

namespace gq::files {

// The bus clock as reads need it: it is kept running during a read.
class BusClock {
 public:
  virtual ~BusClock() = default;
  virtual bool IsRunning() = 0;
  virtual std::chrono::nanoseconds ClockTime() = 0;
  virtual void StartClock(std::chrono::nanoseconds period) = 0;
  virtual void ClearRunning() = 0;
  // One pass of the render callback. Never waits on the window thread: an implementation that
  // renders posts the pass to the window thread and returns.
  virtual void Sync() {}
};
void SetBusClock(std::shared_ptr<BusClock> clock);
// The installed clock, or none.
std::shared_ptr<BusClock> GetBusClock();

Result<filerecord::FileRecord> ReadBytesViaProvider(const std::string& p, const std::string& f);
Status WriteBytesViaProvider(const std::string& p, const std::string& f, std::string_view bytes);
// As WriteBytesViaProvider, but the file name keeps its letter case: an existing file is still
// found whatever its case, and a new one takes the name as given.
Status WriteBytesAsNamed(const std::string& p, const std::string& f, std::string_view bytes);
// "Access is denied" when WriteBytesViaProvider of the file would be refused for where it goes
// (a read-only mount, a link out of the user's folders); no error otherwise. Nothing is written.
Status WriteRefusedViaProvider(const std::string& p, const std::string& f);
// As WriteBytesViaProvider, but never replaces a file: "file exists" when the name is taken.
Status CreateBytesViaProvider(const std::string& p, const std::string& f, std::string_view bytes);
Status MkdirViaProvider(const std::string& path);
bool ExistsViaProvider(const std::string& p, const std::string& f);
// ExistsViaProvider then ReadBytesViaProvider of the same file as one call: none where the file
// is not there, the read's result where it is. A provider that has already told whether it holds
// the file is not asked again.
std::optional<Result<filerecord::FileRecord>> ReadIfThereViaProvider(const std::string& p,
                                                                     const std::string& f);
// ReadIfThereViaProvider of each name in the folder, in order; what the folder resolves to is
// asked once for them all.
std::vector<std::optional<Result<filerecord::FileRecord>>> ReadEachIfThereViaProvider(
    const std::string& p, std::span<const std::string> names);

// True when every element of the folder path and the name is usable: not empty, ".", ".." and
// free of NUL. Slashes at the ends of the folder path are allowed.
bool SafePath(std::string_view p, std::string_view f);

}  // namespace gq::files
