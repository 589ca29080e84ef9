/*
 * Maps block offsets onto an ordered list of shared word chunks and moves words, singly or as
 * copied ranges, through that mapping. GetRef turns an offset into a chunk and an index, and the
 * other accesses rest on it, except that Read and Write go straight to the chunk when there is
 * just one. Add keeps Data, GStart and Size in step, and the rest of the code depends on that. A
 * write ends either in a plain store or, while some map in the process watches, in StoreWatched,
 * which also reports the change.
 */
#include "core/memory/mcb.h"

#include <algorithm>

#include "core/errors/error.h"
#include "core/memory/memory_map.h"

namespace gq::memory {

MemoryControlBlockRef NewMemoryControlBlock(const std::shared_ptr<MemoryMap>& mm, bool useMM) {
  return std::make_shared<MemoryControlBlock>(mm, useMM);
}

void MemoryControlBlock::Add(WordChunkRef chunk, int64_t gstart) {
  // Taken before the move below empties the reference. A null chunk counts as 0 words and is
  // replaced by an empty one, so GetRef can dereference each entry added here.
  const int64_t length = chunk ? static_cast<int64_t>(chunk->size()) : 0;
  if (!chunk) chunk = NewWordChunk(0);
  Data.push_back(std::move(chunk));
  GStart.push_back(gstart);
  Size += length;
}

std::pair<int64_t, int64_t> MemoryControlBlock::GetRef(int64_t offset) const {
  if (offset < 0 || offset >= Size) return {-1, -1};
  for (size_t k = 0; k < Data.size(); ++k) {
    const auto length = static_cast<int64_t>(Data[k]->size());
    if (offset < length) return {static_cast<int64_t>(k), offset};
    offset -= length;
  }
  return {-1, -1};
}

uint64_t MemoryControlBlock::Read(int64_t offset) const {
  if (Data.size() == 1) {  // most blocks: one screen or region
    const WordChunk& only = *Data.front();
    const bool inside = offset >= 0 && offset < Size && static_cast<size_t>(offset) < only.size();
    return inside ? LoadWord(only, static_cast<size_t>(offset)) : 0;
  }
  const auto [chunk, index] = GetRef(offset);
  if (chunk < 0) return 0;
  return LoadWord(*Data[chunk], static_cast<size_t>(index));
}

void MemoryControlBlock::Write(int64_t offset, uint64_t value) {
  NoteUnnotedWrite();
  if (Data.size() == 1) {
    WordChunk& only = *Data.front();
    if (offset >= 0 && offset < Size && static_cast<size_t>(offset) < only.size()) {
      if (AnyMapWatchesWrites()) [[unlikely]] {
        StoreWatched(0, static_cast<size_t>(offset), value);
        return;
      }
      StoreWord(only, static_cast<size_t>(offset), value);
    }
    return;
  }
  const auto [chunk, index] = GetRef(offset);
  if (chunk < 0) return;
  if (AnyMapWatchesWrites()) [[unlikely]] {
    StoreWatched(static_cast<size_t>(chunk), static_cast<size_t>(index), value);
    return;
  }
  StoreWord(*Data[chunk], static_cast<size_t>(index), value);
}

void MemoryControlBlock::StoreWatched(size_t chunk, size_t index, uint64_t value) {
  // The exchange stores the new word and fetches the old one in a single atomic step, so a
  // concurrent write cannot slip in between and be missing from the reported pair.
  const uint64_t old = (*Data[chunk])[index].exchange(value, std::memory_order_relaxed);
  auto map = mm_.lock();
  // The count of watching maps covers the whole process, so the watcher may be a different map.
  // The word is already stored by now; only the report is dropped.
  if (!map || !map->WatchesWrites()) return;
  map->LogMCBWrite(GStart[chunk] + static_cast<int64_t>(index), value, old);
}

int64_t MemoryControlBlock::GlobalAddressOf(int64_t offset) const {
  const auto [chunk, index] = GetRef(offset);
  if (chunk < 0) return -1;
  return GStart[chunk] + index;
}

std::vector<uint64_t> MemoryControlBlock::ReadSlice(int64_t start, int64_t end) const {
  start = std::max<int64_t>(start, 0);
  // From here the range is inclusive: with Size 7, a request for 5 to 100 gives last = 6 and two
  // words.
  const int64_t last = std::min(end - 1, Size - 1);
  std::vector<uint64_t> out;
  if (start >= Size || last < start) return out;
  out.reserve(static_cast<size_t>(last - start + 1));
  const auto [s, a] = GetRef(start);
  const auto [e, b] = GetRef(last);
  for (int64_t k = s; k <= e; ++k) {
    const WordChunk& chunk = *Data[k];
    if (chunk.size() == 0) continue;
    const int64_t from = (k == s) ? a : 0;
    const int64_t to = (k == e) ? b : static_cast<int64_t>(chunk.size()) - 1;
    for (int64_t i = from; i <= to; ++i) out.push_back(LoadWord(chunk, static_cast<size_t>(i)));
  }
  return out;
}

// Words are atomics and can only be handed out as copies, so both slices are the same copy.
std::vector<uint64_t> MemoryControlBlock::ReadSliceCopy(int64_t start, int64_t end) const {
  return ReadSlice(start, end);
}

void MemoryControlBlock::ProcessEvent(std::string_view, int64_t, MemoryAction) {
  throw Abort("this should be overridden");
}

}  // namespace gq::memory
