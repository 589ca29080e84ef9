#pragma once
// The text screens' word memory by name, and the journal of text words written, which the
// browser editor bridge drains to mirror the screens.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/settings/screen.h"

namespace gq::settings {

// Words of every text-screen memory handed out.
inline constexpr int64_t TextBufferMemoryWords = 5120;

// The word list stored under the name; the first request for a name creates TextBufferMemoryWords
// zero words. Every caller for one name gets the same list.
std::shared_ptr<WordList> GetTextBufferMemory(const std::string& name);

// Records the word written at the offset of the layer's screen; a later mark of the same offset
// replaces the earlier one.
void MarkTextUpdate(const std::string& layerID, int64_t offset, uint64_t value);

// The journal of one screen, found once by its writer and kept: journals are never dropped.
struct TextJournal;
TextJournal& TextJournalFor(const std::string& layerID);
// As MarkTextUpdate, for the journal's own screen.
void MarkTextUpdate(TextJournal& journal, int64_t offset, uint64_t value);

// One word to mark: its offset and value.
struct TextMark {
  int64_t Offset;
  uint64_t Value;
};
// MarkTextUpdate for each mark in order, with one atomic update per bitmap word touched: the
// control words a screen publishes together lie in one bitmap word.
void MarkTextUpdates(TextJournal& journal, std::span<const TextMark> marks);

// Hands over every mark made since the last call and starts a new journal; none when no mark
// was made.
std::optional<TextUpdateTable> GetTextUpdates();

}  // namespace gq::settings
