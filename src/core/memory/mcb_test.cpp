/*
 * Checks the offset arithmetic, the bounds rules and the sharing of words between blocks. The
 * fixture's blocks have no map, so these tests cover storage alone and not the reporting of
 * writes. Its three chunks also send Read and Write through GetRef, while the sharing tests use
 * one chunk per block and so take the direct path.
 */
#include "core/memory/mcb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/errors/error.h"
#include "core/settings/screen.h"

namespace gq::memory {
namespace {

WordChunkRef ChunkOf(std::initializer_list<uint64_t> words) {
  auto chunk = NewWordChunk(words.size());
  size_t i = 0;
  for (uint64_t w : words) StoreWord(*chunk, i++, w);
  return chunk;
}

// Chunks of 3 words at 100 and 4 words at 500, with an empty chunk between them.
class TwoChunkBlock : public ::testing::Test {
 protected:
  // The words are numbered 1 to 7 across the chunks, so offset o must read o + 1. The empty
  // chunk's address, 300, must never come out of a lookup.
  void SetUp() override {
    block_ = NewMemoryControlBlock(nullptr, false);
    block_->Add(ChunkOf({1, 2, 3}), 100);
    block_->Add(NewWordChunk(0), 300);
    block_->Add(ChunkOf({4, 5, 6, 7}), 500);
  }
  MemoryControlBlockRef block_;
};

TEST_F(TwoChunkBlock, OffsetsWalkTheChunksInOrder) {
  EXPECT_EQ(block_->Size, 7);
  EXPECT_EQ(block_->GStart.size(), block_->Data.size());
  // Offset 3 has the first chunk's 3 words taken off and becomes 0. The empty chunk cannot hold
  // it, as 0 < 0 is false, so it lands on chunk 2, index 0.
  EXPECT_EQ(block_->GetRef(3), (std::pair<int64_t, int64_t>{2, 0}));
  EXPECT_EQ(block_->GlobalAddressOf(3), 500);
  EXPECT_EQ(block_->GlobalAddressOf(2), 102);
  EXPECT_EQ(block_->GetRef(7), (std::pair<int64_t, int64_t>{-1, -1}));
  for (int64_t o = 0; o < 7; ++o) EXPECT_EQ(block_->Read(o), static_cast<uint64_t>(o + 1));
}

TEST_F(TwoChunkBlock, ReadSliceClampsAndCopies) {
  struct Case {
    int64_t start, end;
    std::vector<uint64_t> want;
  };
  const std::vector<Case> cases = {
      {2, 5, {3, 4, 5}}, {5, 100, {6, 7}}, {7, 9, {}},
      {3, 3, {}},        {4, 2, {}},       {0, 7, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block_->ReadSlice(c.start, c.end), c.want) << c.start << ".." << c.end;
    EXPECT_EQ(block_->ReadSliceCopy(c.start, c.end), c.want) << c.start << ".." << c.end;
  }
  auto slice = block_->ReadSlice(0, 7);
  block_->Write(0, 99);
  EXPECT_EQ(slice[0], 1u) << "a slice is a fresh list";
}

TEST_F(TwoChunkBlock, OutOfRangeReadsGiveZeroAndWritesAreDropped) {
  EXPECT_EQ(block_->Read(-1), 0u);
  EXPECT_EQ(block_->Read(7), 0u);
  block_->Write(7, 9);
  block_->Write(-1, 9);
  // Reading the whole block back shows that the dropped writes did not land on a neighbouring word
  // either.
  EXPECT_EQ(block_->ReadSlice(0, 100), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(MemoryControlBlock, EmptyBlockHoldsNothing) {
  auto block = NewMemoryControlBlock(nullptr, false);
  EXPECT_EQ(block->Size, 0);
  EXPECT_EQ(block->Read(0), 0u);
  // With no chunks the single-chunk path is not taken; GetRef answers -1 and the write returns
  // without touching Data.
  block->Write(0, 5);
  EXPECT_TRUE(block->ReadSlice(0, 10).empty());
  EXPECT_EQ(block->GetMM(), nullptr);
  EXPECT_THROW(block->ProcessEvent("x", 0, MA_READ), Abort);
}

// The settings store's text-screen memory is added to blocks as it is.
static_assert(std::is_same_v<settings::WordList, WordChunk>);

TEST(MemoryControlBlock, TwoBlocksOverOneChunkShareWords) {
  auto chunk = NewWordChunk(8);
  auto slot = NewMemoryControlBlock(nullptr, false);
  auto display = NewMemoryControlBlock(nullptr, false);
  slot->Add(chunk, 2048);
  display->Add(chunk, 2048);
  slot->Write(5, 0xABCD);
  EXPECT_EQ(display->Read(5), 0xABCDu);
}

// The slot side writes whole words while the display side reads them through its own block: a
// reader must only ever see words that the writer stored whole (both halves equal).
TEST(MemoryControlBlock, ConcurrentWriterAndReaderSeeWholeWords) {
  constexpr int kWords = 64;
  auto chunk = NewWordChunk(kWords);
  auto slot = NewMemoryControlBlock(nullptr, false);
  auto display = NewMemoryControlBlock(nullptr, false);
  slot->Add(chunk, 761707);
  display->Add(chunk, 761707);

  std::atomic<bool> torn{false};
  std::jthread writer([&](std::stop_token) {
    for (uint64_t round = 1; round <= 2000; ++round) {
      // Both halves carry the round number, so round 1 stores 0x0000000100000001. A word mixed
      // from two rounds would have unequal halves.
      const uint64_t pattern = (round << 32) | round;
      for (int o = 0; o < kWords; ++o) slot->Write(o, pattern);
    }
  });
  std::jthread reader([&](std::stop_token) {
    for (int pass = 0; pass < 2000; ++pass) {
      for (uint64_t w : display->ReadSlice(0, kWords)) {
        if ((w >> 32) != (w & 0xFFFFFFFFu)) torn = true;
      }
      const uint64_t w = display->Read(pass % kWords);
      if ((w >> 32) != (w & 0xFFFFFFFFu)) torn = true;
    }
  });
  // Joined by hand because the destructors would join only at the end of the scope, after the
  // checks below. The join also makes the writer's last round, 2000, visible to this thread.
  writer.join();
  reader.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(display->Read(kWords - 1), (2000ull << 32) | 2000u);
}

}  // namespace
}  // namespace gq::memory
