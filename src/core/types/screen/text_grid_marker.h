#pragma once
// The word writers' helpers of the text screens: the journal's run marker for a journalled
// screen (nothing for the others), and the store of one cell word into a block of one chunk.

#include <cstddef>
#include <cstdint>

#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/settings/text_memory.h"

namespace gq::types::detail {

template <bool Journalled>
class GridMarker {
 public:
  explicit GridMarker(settings::TextJournal* journal) : marker_(*journal) {}
  void Mark(int64_t offset, uint64_t value) { marker_.Mark(offset, value); }
  void Flush() { marker_.Flush(); }

 private:
  settings::TextRunMarker marker_;
};

template <>
class GridMarker<false> {
 public:
  explicit GridMarker(settings::TextJournal*) {}
  void Mark(int64_t, uint64_t) {}
  void Flush() {}
};

// Writes the cell word at the offset as the screen's general path (read, compare, journal,
// write) leaves it, straight into the block's one chunk; false, with nothing done, when the
// block has another shape or the offset lies outside it. A noted write is one the screen notes
// itself (see memory::LastScreenWriter).
template <bool Journalled, bool CompareWrites, bool Noted = false>
bool StoreCellInFirst(memory::MemoryControlBlock& data, settings::TextJournal* journal,
                      int64_t offset, uint64_t value) {
  if (data.Data.size() != 1) return false;
  memory::WordChunk& chunk = *data.Data.front();
  if (offset < 0 || offset >= data.Size || static_cast<size_t>(offset) >= chunk.size()) {
    return false;
  }
  const auto at = static_cast<size_t>(offset);
  if constexpr (CompareWrites) {
    if (memory::LoadWord(chunk, at) == value) return true;
  }
  // Stored before it is marked: a drain may read the cell from the screen's words.
  if constexpr (Noted) {
    data.StoreInFirstNoted(at, value);
  } else {
    data.StoreInFirst(at, value);
  }
  if constexpr (Journalled) settings::MarkTextUpdate(*journal, offset, value);
  return true;
}

}  // namespace gq::types::detail
