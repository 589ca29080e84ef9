#pragma once
// The text screens' word memory by name, and the journal of text words written, which the
// browser editor bridge drains to mirror the screens.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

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

// The journal of one screen: the last word marked at each offset and a bitmap of the offsets
// marked since the last drain. A mark stores the word and then sets its bit with release order;
// the drain clears a bitmap word with acquire order before it reads the words, so it sees every
// word whose bit it took, and a word marked again during the drain is handed over next time.
// A writer may also store words whose bits it finds set (AllTextMarked) without setting them
// again, if it then calls KeepTextMarked for them; the drain takes the whole bitmap and fences
// before it reads a word.
// Marking takes no lock. Found once by its writer and kept: journals are never dropped.
// Once the screen's own memory holds its cells (ShareScreenCells), the drain reads the offsets
// below CellLimit from there, and the journal's words of those offsets are no longer read.
struct TextJournal {
  explicit TextJournal(std::string id) : ID(std::move(id)) {}

  static constexpr int64_t kWords = TextBufferMemoryWords;
  const std::string ID;
  std::array<std::atomic<uint64_t>, kWords> Words{};
  std::array<std::atomic<uint64_t>, kWords / 64> Dirty{};
  // The words of the screen memory of the same name, once shared; CellLimit is stored first.
  std::atomic<const std::atomic<uint64_t>*> Cells{nullptr};
  std::atomic<int64_t> CellLimit{0};
};
TextJournal& TextJournalFor(const std::string& layerID);
// MarkTextUpdate for an offset outside the journal's words: the general table keeps it.
void MarkTextUpdateOutside(TextJournal& journal, int64_t offset, uint64_t value);
// As MarkTextUpdate, for the journal's own screen.
inline void MarkTextUpdate(TextJournal& journal, int64_t offset, uint64_t value) {
  if (offset >= 0 && offset < TextJournal::kWords) [[likely]] {
    journal.Words[static_cast<size_t>(offset)].store(value, std::memory_order_relaxed);
    journal.Dirty[static_cast<size_t>(offset / 64)].fetch_or(uint64_t{1} << (offset % 64),
                                                             std::memory_order_release);
    return;
  }
  MarkTextUpdateOutside(journal, offset, value);
}

// Whether every bit of the offsets [begin, end), inside the journal's words, is set: a run the
// next drain hands over whole, whichever of its words are marked again.
bool AllTextMarked(const TextJournal& journal, int64_t begin, int64_t end);
// Called after storing journal words of [begin, end) whose bits AllTextMarked found set, without
// setting them: sets again, behind a sequentially consistent fence, the bits of the run that a
// drain took meanwhile, so that the words stored reach this drain or the next.
void KeepTextMarked(TextJournal& journal, int64_t begin, int64_t end);

// Lets the drain read the journal's cells [0, limit) from the words, when they are the screen
// memory of the journal's name (GetTextBufferMemory), which lives as long as the process; true
// when they are shared from then on. A writer of those cells stores each word before it sets
// the word's bit, as every screen writer does; one that stores a run of cells in the words alone
// asks CellsOnScreen first.
bool ShareScreenCells(TextJournal& journal, const WordList& words, int64_t limit);
// Whether the drain reads the offsets [0, end) of the journal from the words.
inline bool CellsOnScreen(const TextJournal& journal, const std::atomic<uint64_t>* words,
                          int64_t end) {
  return journal.Cells.load(std::memory_order_relaxed) == words &&
         end <= journal.CellLimit.load(std::memory_order_relaxed);
}

// One word to mark: its offset and value.
struct TextMark {
  int64_t Offset;
  uint64_t Value;
};
// MarkTextUpdate for each mark in order, with one atomic update per bitmap word touched: the
// control words a screen publishes together lie in one bitmap word.
void MarkTextUpdates(TextJournal& journal, std::span<const TextMark> marks);

// Marks inside the screen's memory (0 <= offset < kWords) as MarkTextUpdate makes them, except
// that the bits of consecutive marks in one bitmap word are set in one atomic update: the way a
// writer that walks a run of words journals the ones it changes. Each word is stored at once, its
// bit by the next mark in another bitmap word, Flush or the destructor.
class TextRunMarker {
 public:
  explicit TextRunMarker(TextJournal& journal) : journal_(journal) {}
  TextRunMarker(const TextRunMarker&) = delete;
  TextRunMarker& operator=(const TextRunMarker&) = delete;
  ~TextRunMarker() { Flush(); }

  void Mark(int64_t offset, uint64_t value) {
    const auto at = static_cast<size_t>(offset);
    journal_.Words[at].store(value, std::memory_order_relaxed);
    if ((at >> 6) != word_) {
      Flush();
      word_ = at >> 6;
    }
    bits_ |= uint64_t{1} << (at & 63);
  }
  void Flush() {
    if (bits_) journal_.Dirty[word_].fetch_or(bits_, std::memory_order_release);
    bits_ = 0;
  }

 private:
  TextJournal& journal_;
  size_t word_ = 0;
  uint64_t bits_ = 0;
};

// Hands over every mark made since the last call and starts a new journal; none when no mark
// was made.
std::optional<TextUpdateTable> GetTextUpdates();

}  // namespace gq::settings
