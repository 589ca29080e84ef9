#pragma once
// MemoryControlBlock: a view over an ordered list of word chunks, each beginning at a known
// global word address. The block refers to its chunks and never copies them, so two blocks over
// one chunk see each other's writes at once (this is how the slot side and the display side
// share a text screen).
//
// Block offset o (0 <= o < Size) names the word found by walking the chunks in order; zero-length
// chunks are passed over. Reads outside 0..Size-1 give 0 and writes there are dropped.
//
// Word accesses take no lock (see WordChunk). Add is not safe against concurrent use: a block is
// completed before it is handed to another thread.
//
// While some map watches writes (its change capture is on, or it has a write callback), a write
// through a block also hands the global address, the new and the old word to the block's map
// (LogMCBWrite). Otherwise a write is a plain store behind one test of WatchingMaps (and one of
// LastScreenWriter).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/memory/layout.h"
#include "core/memory/word_chunk.h"

namespace gq::memory {

class MemoryMap;

// The number of maps in the process that watch writes; kept by the maps.
inline std::atomic<int> WatchingMaps{0};

inline bool AnyMapWatchesWrites() { return WatchingMaps.load(std::memory_order_relaxed) != 0; }

// The text screen, and the thread, that made the last write to any block's words, or none when
// the last came from elsewhere. A screen trusts what it has noted of its own rows' contents only
// while it is still the last writer on the same thread (see TextGrid's row ends); every write
// through a block forgets it.
inline std::atomic<const void*> LastScreenWriter{nullptr};

// A write that no screen notes itself: the words may have changed under any screen's notes.
inline void NoteUnnotedWrite() {
  if (LastScreenWriter.load(std::memory_order_relaxed) != nullptr) {
    LastScreenWriter.store(nullptr, std::memory_order_relaxed);
  }
}

class MemoryControlBlock {
 public:
  MemoryControlBlock(const std::shared_ptr<MemoryMap>& mm, bool useMM) : UseMM(useMM), mm_(mm) {}

  // Appends the chunk (shared, not copied) with the global address of its first word.
  void Add(WordChunkRef chunk, int64_t gstart);

  // (chunk index, index inside the chunk) of an offset, or (-1, -1) outside 0..Size-1.
  std::pair<int64_t, int64_t> GetRef(int64_t offset) const;

  uint64_t Read(int64_t offset) const;
  void Write(int64_t offset, uint64_t value);
  // A write at an index of the first chunk, known to be inside it: the fast form of Write for
  // screens that hold one chunk.
  void StoreInFirst(size_t index, uint64_t value) {
    NoteUnnotedWrite();
    StoreInFirstNoted(index, value);
  }

  // StoreInFirst for a text screen that notes the write itself (see LastScreenWriter).
  void StoreInFirstNoted(size_t index, uint64_t value) {
    if (AnyMapWatchesWrites()) [[unlikely]] {
      StoreWatched(0, index, value);
      return;
    }
    StoreWord(*Data.front(), index, value);
  }

  // The words of offsets start to end-1 (end clamped to Size) as a fresh list; empty when start
  // is at or beyond Size or the range is empty. A negative start counts as 0.
  std::vector<uint64_t> ReadSlice(int64_t start, int64_t end) const;
  // The same result as ReadSlice: words are atomics and always come out as copies.
  std::vector<uint64_t> ReadSliceCopy(int64_t start, int64_t end) const;

  // The global address of an offset's word, or -1 outside 0..Size-1.
  int64_t GlobalAddressOf(int64_t offset) const;

  // The map the block belongs to; empty when absent or gone.
  std::shared_ptr<MemoryMap> GetMM() const { return mm_.lock(); }

  // A placeholder that no block implements; aborts.
  [[noreturn]] void ProcessEvent(std::string_view name, int64_t addr, MemoryAction action);

  std::vector<WordChunkRef> Data;
  // Global word address of each chunk's first word, one entry per chunk.
  std::vector<int64_t> GStart;
  // Sum of the chunk lengths.
  int64_t Size = 0;
  bool UseMM;

 private:
  // Stores the word and hands the change to the block's map.
  void StoreWatched(size_t chunk, size_t index, uint64_t value);

  std::weak_ptr<MemoryMap> mm_;
};

using MemoryControlBlockRef = std::shared_ptr<MemoryControlBlock>;

// A new block with no chunks and Size 0.
MemoryControlBlockRef NewMemoryControlBlock(const std::shared_ptr<MemoryMap>& mm, bool useMM);

}  // namespace gq::memory
