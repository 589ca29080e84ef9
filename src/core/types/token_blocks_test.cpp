#include "core/types/token_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace gq::types::internal {
namespace {

// Small batches and a small keep, so that a test goes through many batches and past the keep.
template <size_t Size>
using Blocks = TokenBlocks<Size, 8, 2, 16>;

template <size_t Size>
void FillAndCheck(const std::vector<void*>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i], static_cast<int>(i), Size);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    for (size_t b = 0; b < Size; ++b) ASSERT_EQ(bytes[b], static_cast<unsigned char>(i));
  }
}

TEST(TokenBlocks, BlocksCutFromGrowingBatchesAreDistinctAlignedAndWhole) {
  constexpr size_t kSize = 40;
  std::vector<void*> taken;
  std::set<void*> seen;
  // Far more than the batches' sizes together: a list that keeps every block alive.
  for (int i = 0; i < 500; ++i) {
    void* p = Blocks<kSize>::Take();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0U);
    EXPECT_TRUE(seen.insert(p).second);
    taken.push_back(p);
  }
  // Every block holds its own bytes: none overlaps another or the batch's records.
  FillAndCheck<kSize>(taken);
  for (void* p : taken) Blocks<kSize>::Give(p);
  // The kept ones come back first, and the rest of the takes are new blocks again.
  std::vector<void*> again;
  for (int i = 0; i < 100; ++i) again.push_back(Blocks<kSize>::Take());
  size_t reused = 0;
  for (void* p : again) reused += seen.count(p);
  EXPECT_GE(reused, 8U);
  FillAndCheck<kSize>(again);
  for (void* p : again) Blocks<kSize>::Give(p);
}

TEST(TokenBlocks, BlocksFreedOnOtherThreadsAndAfterTheirThreadsEnded) {
  constexpr size_t kSize = 24;
  std::vector<void*> made;
  // Taken on a thread that then ends, with part of its batch never cut.
  std::thread([&made] {
    for (int i = 0; i < 37; ++i) made.push_back(Blocks<kSize>::Take());
    // Some given back there, kept there until the thread ends.
    for (int i = 0; i < 5; ++i) {
      Blocks<kSize>::Give(made.back());
      made.pop_back();
    }
  }).join();
  FillAndCheck<kSize>(made);
  // Freed here and on another thread, which takes blocks of its own too.
  const size_t half = made.size() / 2;
  std::thread([&made, half] {
    std::vector<void*> own;
    for (int i = 0; i < 20; ++i) own.push_back(Blocks<kSize>::Take());
    for (size_t i = 0; i < half; ++i) Blocks<kSize>::Give(made[i]);
    for (void* p : own) Blocks<kSize>::Give(p);
  }).join();
  for (size_t i = half; i < made.size(); ++i) Blocks<kSize>::Give(made[i]);
  // Taking goes on as before.
  std::vector<void*> later;
  for (int i = 0; i < 50; ++i) later.push_back(Blocks<kSize>::Take());
  FillAndCheck<kSize>(later);
  for (void* p : later) Blocks<kSize>::Give(p);
}

TEST(TokenBlocks, ManyThreadsTakingAndGivingAtOnceNeverShareABlock) {
  constexpr size_t kSize = 32;
  constexpr int kThreads = 4;
  std::vector<std::vector<void*>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&held, t] {
      std::vector<void*> mine;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 30; ++i) mine.push_back(Blocks<kSize>::Take());
        for (int i = 0; i < 20; ++i) {
          Blocks<kSize>::Give(mine.back());
          mine.pop_back();
        }
      }
      held[t] = mine;
    });
  }
  for (auto& th : threads) th.join();
  std::set<void*> all;
  std::vector<void*> flat;
  for (const auto& v : held) {
    for (void* p : v) {
      EXPECT_TRUE(all.insert(p).second);
      flat.push_back(p);
    }
  }
  FillAndCheck<kSize>(flat);
  for (void* p : flat) Blocks<kSize>::Give(p);
}

// Small batches and a small keep for AlignedBlocks too.
template <size_t Size, size_t Align>
using Aligned = AlignedBlocks<Size, Align, 8, 4096>;

// Whether the page at p is mapped.
bool Mapped(const void* p) {
  const auto page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095};
  return msync(reinterpret_cast<void*>(page), 4096, MS_ASYNC) == 0;
}

TEST(AlignedBlocks, BlocksAreDistinctAlignedWholeAndPackedWithoutHeaders) {
  constexpr size_t kSize = 44;
  using B = Aligned<kSize, 8>;
  static_assert(B::kStride == 48);
  std::vector<void*> taken;
  std::set<void*> seen;
  // Several batches' worth, all alive at once.
  for (size_t i = 0; i < 5 * B::kBlocks; ++i) {
    void* p = B::Take();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0U);
    EXPECT_TRUE(seen.insert(p).second);
    taken.push_back(p);
  }
  // Within a batch, each block follows the one before it directly.
  size_t adjacent = 0;
  for (size_t i = 1; i < taken.size(); ++i) {
    adjacent += static_cast<char*>(taken[i]) - static_cast<char*>(taken[i - 1]) == 48;
  }
  EXPECT_GE(adjacent, taken.size() - 6);
  FillAndCheck<kSize>(taken);
  for (void* p : taken) B::Give(p);
  std::vector<void*> again;
  for (int i = 0; i < 20; ++i) again.push_back(B::Take());
  size_t reused = 0;
  for (void* p : again) reused += seen.count(p);
  EXPECT_GE(reused, 8U);
  FillAndCheck<kSize>(again);
  for (void* p : again) B::Give(p);
}

// A batch goes back once its last block is dropped, wherever its blocks were freed: here the
// blocks of a thread's batches are freed on another thread, past its keep, and the threads end.
TEST(AlignedBlocks, BatchesGoBackOnceEveryBlockIsDroppedOnAnyThread) {
  constexpr size_t kSize = 64;
  using B = Aligned<kSize, 16>;
  std::vector<void*> made;
  std::thread([&made] {
    for (size_t i = 0; i < 3 * B::kBlocks + 5; ++i) made.push_back(B::Take());
  }).join();
  FillAndCheck<kSize>(made);
  for (void* p : made) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0U);
    EXPECT_TRUE(Mapped(p));
  }
  const size_t half = made.size() / 2;
  std::thread([&made, half] {
    std::vector<void*> own;
    for (int i = 0; i < 30; ++i) own.push_back(B::Take());
    for (size_t i = 0; i < half; ++i) B::Give(made[i]);
    for (void* p : own) B::Give(p);
  }).join();
  std::thread([&made, half] {
    for (size_t i = half; i < made.size(); ++i) B::Give(made[i]);
  }).join();
  for (void* p : made) EXPECT_FALSE(Mapped(p));
}

// Batches of a huge page's size: those past a thread's first few are asked for in huge pages,
// and behave as the others do (whole, aligned, given back once their blocks are dropped).
TEST(AlignedBlocks, HugePageBatchesPastTheFirstFewBehaveAsTheOthers) {
  constexpr size_t kSize = 4000;
  using B = AlignedBlocks<kSize, 64, 8>;
  static_assert(B::kBlocks > 500);
  std::vector<void*> made;
  std::thread([&made] {
    for (size_t i = 0; i < 7 * B::kBlocks + 3; ++i) made.push_back(B::Take());
  }).join();
  std::set<void*> seen(made.begin(), made.end());
  EXPECT_EQ(seen.size(), made.size());
  for (void* p : made) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0U);
  FillAndCheck<kSize>(made);
  std::thread([&made] {
    for (void* p : made) B::Give(p);
  }).join();
  for (void* p : made) EXPECT_FALSE(Mapped(p));
}

TEST(AlignedBlocks, SharedObjectsFromTheAllocatorLiveAndDieAsWithMakeShared) {
  struct Record {
    std::vector<int> items;
    std::shared_ptr<int> held;
  };
  auto held = std::make_shared<int>(7);
  std::vector<std::shared_ptr<Record>> records;
  for (int i = 0; i < 1000; ++i) {
    auto r = std::allocate_shared<Record>(AlignedBlockAllocator<Record, 8>{});
    r->items.assign(static_cast<size_t>(i % 7), i);
    r->held = held;
    records.push_back(std::move(r));
  }
  EXPECT_EQ(held.use_count(), 1001);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(records[static_cast<size_t>(i)]->items.size(), i % 7u);
  // Half dropped on another thread.
  std::thread([&records] {
    for (size_t i = 0; i < records.size(); i += 2) records[i].reset();
  }).join();
  EXPECT_EQ(held.use_count(), 501);
  records.clear();
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace gq::types::internal
