/*
 * Exercises RecordPool directly and then through PoolAllocator. The first cases take blocks, write
 * to their full size and give them back, watching addresses and the chunk count to tell reuse from
 * fresh chunks. A threaded case marks blocks with a value per thread to catch one handed out
 * twice. The last case lets shared records built by the allocator die on another thread and checks
 * that nothing they owned stays behind.
 */
#include "core/types/record_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace gq::types {
namespace {

// The chunked pool itself, also in sanitised builds (where the process's pools hand out blocks of
// their own).
TEST(RecordPool, BlocksAreDistinctAlignedAndUsedAgainAfterTheyAreGiven) {
  RecordPool pool(40, 8, false);
  EXPECT_EQ(pool.BlockSize(), 40u);
  const size_t perChunk = RecordPool::kChunkBytes / pool.BlockSize();
  std::vector<void*> blocks;
  // Ten blocks more than one chunk can hold force a second chunk, which the later count of 2
  // relies on.
  for (size_t i = 0; i < perChunk + 10; ++i) {
    void* b = pool.Take();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    std::memset(b, 0xAB, pool.BlockSize());  // the whole block is writable
    blocks.push_back(b);
  }
  EXPECT_EQ(pool.Chunks(), 2u);
  std::vector<void*> sorted = blocks;
  // Once the addresses are sorted, checking neighbours is enough: if each pair starts at least 40
  // bytes apart, no two blocks overlap.
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) {
    ASSERT_GE(static_cast<char*>(sorted[i]) - static_cast<char*>(sorted[i - 1]), 40)
        << "blocks overlap";
  }

  for (void* b : blocks) pool.Give(b);
  std::set<void*> again;
  // Taking as many blocks as were given must return the same set of addresses. The order is left
  // open, so a set is compared.
  for (size_t i = 0; i < blocks.size(); ++i) again.insert(pool.Take());
  EXPECT_EQ(again, std::set<void*>(blocks.begin(), blocks.end()));
  EXPECT_EQ(pool.Chunks(), 2u);  // nothing new taken from the system
  for (void* b : again) pool.Give(b);
}

TEST(RecordPool, SizesAreRoundedToTheAlignmentAndOutsizedBlocksStandAlone) {
  RecordPool odd(13, 8, false);
  EXPECT_EQ(odd.BlockSize(), 16u);
  void* a = odd.Take();
  void* b = odd.Take();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  odd.Give(a);
  odd.Give(b);

  // A block as large as a whole chunk is served outside the chunks, so the chunk count stays at 0
  // even after a take.
  RecordPool big(RecordPool::kChunkBytes, 8, false);
  void* c = big.Take();
  std::memset(c, 1, big.BlockSize());
  big.Give(c);
  EXPECT_EQ(big.Chunks(), 0u);
}

TEST(RecordPool, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
  RecordPool pool(64, 16, false);
  constexpr int kThreads = 4, kRounds = 2000, kHeld = 50;
  std::vector<std::jthread> threads;
  std::atomic<int> clashes{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char*> held;
      for (int r = 0; r < kRounds; ++r) {
        auto* b = static_cast<unsigned char*>(pool.Take());
        // Each thread fills its blocks with its own value, 1 to 4, so a block held by two threads
        // at once would show a foreign byte when it is checked.
        std::memset(b, t + 1, 64);
        held.push_back(b);
        if (held.size() == kHeld) {
          for (auto* h : held) {
            if (std::any_of(h, h + 64, [&](unsigned char c) { return c != t + 1; })) ++clashes;
            pool.Give(h);
          }
          held.clear();
        }
      }
      // Returns what a last partial batch would hold. With 2000 rounds in batches of 50 nothing is
      // left, but other constants would leave some.
      for (auto* h : held) pool.Give(h);
    });
  }
  // Destroying the jthreads joins them. This must come before the count is read, and before
  // clashes, declared after threads, goes out of scope.
  threads.clear();
  EXPECT_EQ(clashes.load(), 0);
}

// Records made through the allocator are whole shared records: their counts and their contents
// live and die together, from any thread.
TEST(RecordPool, SharedRecordsMadeThroughTheAllocatorLiveAndDieWhole) {
  struct Record {
    std::vector<int> values;
    std::shared_ptr<int> payload;
  };
  auto payload = std::make_shared<int>(7);
  std::vector<std::shared_ptr<Record>> records;
  for (int i = 0; i < 1000; ++i) {
    auto r = std::allocate_shared<Record>(PoolAllocator<Record>{});
    r->values.assign(static_cast<size_t>(i % 5), i);
    r->payload = payload;
    records.push_back(std::move(r));
  }
  // One reference for each of the 1000 records and one for the local pointer.
  EXPECT_EQ(payload.use_count(), 1001);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(records[i]->values, std::vector<int>(size_t(i % 5), i));
  std::weak_ptr<Record> watch = records[10];
  // The records are moved into the thread, so their last references drop there and not on the
  // thread that allocated them.
  std::jthread([moved = std::move(records)]() mutable { moved.clear(); }).join();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(payload.use_count(), 1);
}

}  // namespace
}  // namespace gq::types
