#pragma once
// The journal marker of the text screens' word writers: the journal's run marker for a
// journalled screen, nothing for the others.

#include <cstdint>

#include "core/settings/text_memory.h"

namespace gq::types::detail {

template <bool Journalled>
class GridMarker {
 public:
  explicit GridMarker(settings::TextJournal* journal) : marker_(*journal) {}
  void Mark(int64_t offset, uint64_t value) { marker_.Mark(offset, value); }

 private:
  settings::TextRunMarker marker_;
};

template <>
class GridMarker<false> {
 public:
  explicit GridMarker(settings::TextJournal*) {}
  void Mark(int64_t, uint64_t) {}
};

}  // namespace gq::types::detail
