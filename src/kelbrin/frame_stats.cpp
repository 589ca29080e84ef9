/*
 * Buffers frame timings in memory and appends them to a text file in batches, so most callbacks
 * cost no file access. Record adds an entry and calls Flush when a second of start times has
 * passed; the destructor flushes the rest.
 */
#include "kelbrin/frame_stats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "log/log.h"

namespace gq::kelbrin {

namespace {
constexpr int64_t kFlushEveryNs = 1'000'000'000;
}

FrameStats::FrameStats(std::string path) : path_(std::move(path)) { pending_.reserve(256); }

FrameStats::~FrameStats() { (void)Flush(); }

std::unique_ptr<FrameStats> FrameStats::FromEnvironment() {
  const char* path = std::getenv("GQ_FRAME_STATS");
  if (path == nullptr || *path == '\0') return nullptr;
  // Opening for writing empties the file and proves it writable before a recorder exists.
  if (FILE* f = std::fopen(path, "w")) {
    std::fclose(f);
  } else {
    log::Printf("frame stats: cannot write %s", path);
    return nullptr;
  }
  return std::make_unique<FrameStats>(path);
}

int64_t FrameStats::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void FrameStats::Record(int64_t startNs, int64_t endNs, uint8_t flags) {
  pending_.push_back({startNs, endNs - startNs, flags});
  // Zero means no time base yet, so the first start begins the second.
  if (lastFlush_ == 0) lastFlush_ = startNs;
  if (startNs - lastFlush_ >= kFlushEveryNs) {
    lastFlush_ = startNs;
    (void)Flush();
  }
}

Status FrameStats::Flush() {
  if (pending_.empty()) return {};
  FILE* f = std::fopen(path_.c_str(), "a");
  bool ok = f != nullptr;
  for (const auto& e : pending_) {
    if (!ok) break;
    char flags[8];
    int n = 0;
    if (e.Flags & kDrawn) flags[n++] = 'd';
    if (e.Flags & kGraphics) flags[n++] = 'g';
    if (e.Flags & kText) flags[n++] = 't';
    if (e.Flags & kArea) flags[n++] = 'a';
    if (n == 0) flags[n++] = '-';
    flags[n] = '\0';
    ok = std::fprintf(f, "%lld %lld %s\n", static_cast<long long>(e.Start),
                      static_cast<long long>(e.Duration), flags) > 0;
  }
  // Buffered text may reach the disk only at fclose, so its failure counts too.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  // Dropped even after a failure, which keeps memory bounded.
  pending_.clear();
  if (ok) return {};
  if (!failed_) log::Printf("frame stats: cannot write %s", path_.c_str());
  failed_ = true;
  return Fail("cannot write frame stats to " + path_);
}

}  // namespace gq::kelbrin
