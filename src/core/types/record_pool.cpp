#include "core/types/record_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace gq::types {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnBlocks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnBlocks = true;
#else
constexpr bool kOwnBlocks = false;
#endif
#else
constexpr bool kOwnBlocks = false;
#endif

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A chunk aligned to its size: twice the size is mapped and the unaligned ends are given back.
void* MapChunk() {
  constexpr size_t n = RecordPool::kChunkBytes;
  void* p = mmap(nullptr, 2 * n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = RoundUp(base, n);
  if (aligned > base) munmap(p, aligned - base);
  if (const uintptr_t tail = base + 2 * n - (aligned + n); tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + n), tail);
  }
  return reinterpret_cast<void*>(aligned);
}

// Blocks are carved from the front in order and every one is used: the pages ahead of the
// frontier are made a step at a time in one call instead of one fault each. A step, not the
// whole chunk, so that a pool from which a program takes a few blocks costs a few pages: a
// chunk's first step is one page, and each step after it is as large as the chunk's pages made
// so far, up to kPopulateStep. A kernel without the call faults them in as they are reached.
constexpr size_t kFirstPopulateStep = size_t{4} << 10;
constexpr size_t kPopulateStep = size_t{64} << 10;

void Populate(char* from, size_t n) {
#ifdef MADV_POPULATE_WRITE
  (void)madvise(from, n, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)n;
#endif
}

}  // namespace

RecordPool::RecordPool(size_t blockSize, size_t blockAlign, std::optional<bool> ownBlocks)
    : blockSize_(RoundUp(std::max(blockSize, sizeof(FreeBlock)),
                         std::max(blockAlign, alignof(FreeBlock)))),
      own_(ownBlocks.value_or(kOwnBlocks) || blockSize_ > kChunkBytes / 16 ||
           blockAlign > alignof(std::max_align_t)) {}

void* RecordPool::Take() {
  if (own_) return ::operator new(blockSize_);
  std::lock_guard lock(mu_);
  if (free_) {
    FreeBlock* b = free_;
    free_ = b->next;
    return b;
  }
  if (static_cast<size_t>(end_ - frontier_) < blockSize_) Grow();
  void* b = frontier_;
  frontier_ += blockSize_;
  while (frontier_ > populated_) {
    const auto made = static_cast<size_t>(populated_ - (end_ - kChunkBytes));
    const size_t step = std::min(std::clamp(made, kFirstPopulateStep, kPopulateStep),
                                 static_cast<size_t>(end_ - populated_));
    Populate(populated_, step);
    populated_ += step;
  }
  return b;
}

void RecordPool::Give(void* block) noexcept {
  if (!block) return;
  if (own_) return ::operator delete(block);
  std::lock_guard lock(mu_);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = free_;
  free_ = b;
}

size_t RecordPool::Chunks() const {
  std::lock_guard lock(mu_);
  return chunks_.size();
}

void RecordPool::Grow() {
  void* chunk = MapChunk();
  chunks_.push_back(chunk);
  frontier_ = static_cast<char*>(chunk);
  populated_ = frontier_;
  end_ = frontier_ + kChunkBytes;
}

RecordPool& PoolFor(size_t blockSize, size_t blockAlign) {
  static std::mutex mu;
  static auto* pools = new std::map<std::pair<size_t, size_t>, RecordPool*>();
  std::lock_guard lock(mu);
  RecordPool*& pool = (*pools)[{blockSize, blockAlign}];
  if (!pool) pool = new RecordPool(blockSize, blockAlign);
  return *pool;
}

}  // namespace gq::types
