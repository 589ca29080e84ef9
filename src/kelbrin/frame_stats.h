#pragma once
// A record of the window's frame callbacks for benchmarks. When GQ_FRAME_STATS names a file, each
// callback's start (wall clock, in nanoseconds since the epoch, so a script can set it beside its
// own time stamps), its duration and what it did are kept in memory and appended to that file once
// a second and when the recorder ends. Without the variable there is no recorder at all.
//
// One line per callback: "<start ns> <duration ns> <flags>", the flags a word of letters:
// "d" the frame was drawn (its buffers swapped), "g" the scene had changed, "t" the text had
// changed, "a" only the changed text cells' rectangle was drawn anew, "-" none of these.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::kelbrin {

class FrameStats {
 public:
  enum Flag : uint8_t { kDrawn = 1, kGraphics = 2, kText = 4, kArea = 8 };

  explicit FrameStats(std::string path);
  ~FrameStats();
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;

  // The recorder GQ_FRAME_STATS asks for (its file emptied), or none.
  static std::unique_ptr<FrameStats> FromEnvironment();
  static int64_t NowNs();

  // Keeps one callback; appends what is kept to the file once a second of start times has passed.
  void Record(int64_t startNs, int64_t endNs, uint8_t flags);
  // Appends what is kept and forgets it; a failure to write is reported once in the log.
  Status Flush();
  const std::string& Path() const { return path_; }

 private:
  struct Entry {
    int64_t Start = 0, Duration = 0;
    uint8_t Flags = 0;
  };
  std::string path_;
  std::vector<Entry> pending_;
  int64_t lastFlush_ = 0;
  bool failed_ = false;
};

}  // namespace gq::kelbrin
