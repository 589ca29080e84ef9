#pragma once
// A chunk of machine memory words: a fixed-length list of 64-bit words shared between the
// threads of a slot and the window thread without a lock. Every word is read and written whole
// with relaxed order, so a reader sees either the old or the new word; no order between
// different words is promised.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gq::memory {

class WordChunk {
 public:
  // A chunk of `size` words, all 0.
  explicit WordChunk(size_t size) : words_(new std::atomic<uint64_t>[size]()), size_(size) {}

  WordChunk(const WordChunk&) = delete;
  WordChunk& operator=(const WordChunk&) = delete;

  size_t size() const { return size_; }

  // The index must be below size().
  uint64_t Load(size_t index) const { return words_[index].load(std::memory_order_relaxed); }
  void Store(size_t index, uint64_t value) {
    words_[index].store(value, std::memory_order_relaxed);
  }

 private:
  std::unique_ptr<std::atomic<uint64_t>[]> words_;
  size_t size_;
};

// Chunks are held by reference: every block and screen over one chunk sees the same words.
using WordChunkRef = std::shared_ptr<WordChunk>;

inline WordChunkRef NewWordChunk(size_t size) { return std::make_shared<WordChunk>(size); }

}  // namespace gq::memory
