#pragma once
// A chunk of machine memory words: a fixed-length list of 64-bit words shared between the
// threads of a slot and the window thread without a lock. Every word is read and written whole
// with relaxed order, so a reader sees either the old or the new word; no order between
// different words is promised. The type is the same as the settings store's text-screen memory
// (gq::settings::WordList), so those buffers are added to blocks as they are.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gq::memory {

using WordChunk = std::vector<std::atomic<uint64_t>>;

// Chunks are held by reference: every block and screen over one chunk sees the same words.
using WordChunkRef = std::shared_ptr<WordChunk>;

// A chunk of `size` words, all 0.
inline WordChunkRef NewWordChunk(size_t size) { return std::make_shared<WordChunk>(size); }

// The index must be below the chunk's size.
inline uint64_t LoadWord(const WordChunk& chunk, size_t index) {
  return chunk[index].load(std::memory_order_relaxed);
}
inline void StoreWord(WordChunk& chunk, size_t index, uint64_t value) {
  chunk[index].store(value, std::memory_order_relaxed);
}

}  // namespace gq::memory
