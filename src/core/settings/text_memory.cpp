#include "core/settings/text_memory.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "utils/cpu_features.h"

// The thread checker reads wide loads of atomic words as races: its build reads word by word.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#include <immintrin.h>
#define GQ_TEXT_MEMORY_AVX2 1
#endif

namespace gq::settings {

namespace {

// Journals by screen name. They are never dropped, so a pointer to one stays valid; the number
// of distinct screen names is small.
std::mutex journalsMutex;
std::vector<std::unique_ptr<TextJournal>> journals;

TextJournal& JournalFor(const std::string& layerID) {
  // Printing goes to one screen at a time: the last journal of the thread is found without the
  // registry lock.
  thread_local TextJournal* last = nullptr;
  if (last && last->ID == layerID) return *last;
  std::lock_guard lock(journalsMutex);
  for (const auto& journal : journals) {
    if (journal->ID == layerID) return *(last = journal.get());
  }
  journals.push_back(std::make_unique<TextJournal>(layerID));
  return *(last = journals.back().get());
}

}  // namespace

std::shared_ptr<WordList> GetTextBufferMemory(const std::string& name) {
  return TextBufferMap.Update([&name](auto& table) {
    std::shared_ptr<WordList>& words = table[name];
    if (!words) words = std::make_shared<WordList>(static_cast<size_t>(TextBufferMemoryWords));
    return words;
  });
}

TextJournal& TextJournalFor(const std::string& layerID) { return JournalFor(layerID); }

bool ShareScreenCells(TextJournal& journal, const WordList& words, int64_t limit) {
  const std::atomic<uint64_t>* const data = words.data();
  if (journal.Cells.load(std::memory_order_acquire) == data) return true;
  if (limit <= 0 || limit > TextJournal::kWords || static_cast<size_t>(limit) > words.size()) {
    return false;
  }
  const auto named = TextBufferMap.Read([&journal](const auto& table) {
    const auto it = table.find(journal.ID);
    return it == table.end() ? nullptr : it->second;
  });
  // Under the registry lock, which the drain holds while it reads a journal's words.
  std::lock_guard lock(journalsMutex);
  if (!named || named.get() != &words || journal.Cells.load(std::memory_order_relaxed)) {
    return false;
  }
  journal.CellLimit.store(limit, std::memory_order_relaxed);
  journal.Cells.store(data, std::memory_order_release);
  return true;
}

void MarkTextUpdate(const std::string& layerID, int64_t offset, uint64_t value) {
  MarkTextUpdate(JournalFor(layerID), offset, value);
}

void MarkTextUpdateOutside(TextJournal& journal, int64_t offset, uint64_t value) {
  // Offsets beyond a screen's memory are rare; they keep the general table.
  TEXTUpdate.Update([&](TextUpdateTable& table) {
    table[journal.ID][offset] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  });
}

void MarkTextUpdates(TextJournal& journal, std::span<const TextMark> marks) {
  // Bits gathered for the bitmap word `pending`; each word is stored before its bit is set.
  size_t pending = 0;
  uint64_t bits = 0;
  for (const TextMark& mark : marks) {
    if (mark.Offset < 0 || mark.Offset >= TextJournal::kWords) {
      MarkTextUpdate(journal, mark.Offset, mark.Value);
      continue;
    }
    const auto offset = static_cast<size_t>(mark.Offset);
    if (bits && offset / 64 != pending) {
      journal.Dirty[pending].fetch_or(bits, std::memory_order_release);
      bits = 0;
    }
    journal.Words[offset].store(mark.Value, std::memory_order_relaxed);
    pending = offset / 64;
    bits |= uint64_t{1} << (offset % 64);
  }
  if (bits) journal.Dirty[pending].fetch_or(bits, std::memory_order_release);
}

namespace {

#if GQ_TEXT_MEMORY_AVX2
__attribute__((target("avx2"))) bool AllBitsSetAvx2(const std::atomic<uint64_t>* words,
                                                    size_t count) {
  // Aligned 8-byte lanes of a vector load are each read whole, as the relaxed loads read them.
  const __m256i ones = _mm256_set1_epi64x(-1);
  __m256i all = ones;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)));
  }
  uint64_t rest = ~uint64_t{0};
  for (; i < count; ++i) rest &= words[i].load(std::memory_order_relaxed);
  return rest == ~uint64_t{0} && _mm256_testc_si256(all, ones);
}
#endif

// Whether every bit of the count bitmap words from words is set.
bool AllBitsSet(const std::atomic<uint64_t>* words, size_t count) {
#if GQ_TEXT_MEMORY_AVX2
  if (utils::CpuHasAvx2()) return AllBitsSetAvx2(words, count);
#endif
  uint64_t all = ~uint64_t{0};
  for (size_t i = 0; i < count; ++i) all &= words[i].load(std::memory_order_relaxed);
  return all == ~uint64_t{0};
}

// The bits of bitmap word w that cover offsets [first, last].
uint64_t RunBits(size_t w, size_t first, size_t last) {
  uint64_t bits = ~uint64_t{0};
  if (w == first >> 6) bits &= ~uint64_t{0} << (first & 63);
  if (w == last >> 6) bits &= ~uint64_t{0} >> (63 - (last & 63));
  return bits;
}

}  // namespace

bool AllTextMarked(const TextJournal& journal, int64_t begin, int64_t end) {
  if (begin >= end) return true;
  const auto first = static_cast<size_t>(begin), last = static_cast<size_t>(end - 1);
  const size_t fw = first >> 6, lw = last >> 6;
  if (fw + 1 < lw && !AllBitsSet(journal.Dirty.data() + fw + 1, lw - fw - 1)) return false;
  for (const size_t w : {fw, lw}) {
    const uint64_t want = RunBits(w, first, last);
    if ((journal.Dirty[w].load(std::memory_order_relaxed) & want) != want) return false;
  }
  return true;
}

void KeepTextMarked(TextJournal& journal, int64_t begin, int64_t end) {
  if (begin >= end) return;
  // Pairs with the drain's fence between taking the bitmap and reading words: either the drain
  // reads the words stored before this, or this sees the bits it took.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (AllTextMarked(journal, begin, end)) return;
  const auto first = static_cast<size_t>(begin), last = static_cast<size_t>(end - 1);
  for (size_t w = first >> 6; w <= last >> 6; ++w) {
    const uint64_t want = RunBits(w, first, last);
    if ((journal.Dirty[w].load(std::memory_order_relaxed) & want) != want) {
      journal.Dirty[w].fetch_or(want, std::memory_order_release);
    }
  }
}

std::optional<TextUpdateTable> GetTextUpdates() {
  TextUpdateTable out = TEXTUpdate.Update(
      [](TextUpdateTable& table) { return std::exchange(table, TextUpdateTable{}); });
  std::lock_guard lock(journalsMutex);
  for (const auto& journal : journals) {
    // The bitmap is taken whole before any word is read; the fence pairs with the one of a
    // writer that stores words whose bits it found set and then checks them again.
    std::array<uint64_t, TextJournal::kWords / 64> taken{};
    bool any = false;
    for (size_t w = 0; w < journal->Dirty.size(); ++w) {
      taken[w] = journal->Dirty[w].exchange(0, std::memory_order_acquire);
      any = any || taken[w] != 0;
    }
    if (!any) continue;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Cells the screen's memory holds are read from there: a move may have stored them alone.
    const std::atomic<uint64_t>* const cells = journal->Cells.load(std::memory_order_acquire);
    const int64_t limit = cells ? journal->CellLimit.load(std::memory_order_relaxed) : 0;
    for (size_t w = 0; w < journal->Dirty.size(); ++w) {
      uint64_t bits = taken[w];
      if (!bits) continue;
      TextUpdateMarks& marks = out[journal->ID];
      while (bits) {
        const int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        const size_t offset = w * 64 + static_cast<size_t>(bit);
        const uint64_t value = static_cast<int64_t>(offset) < limit
                                   ? cells[offset].load(std::memory_order_relaxed)
                                   : journal->Words[offset].load(std::memory_order_relaxed);
        marks[static_cast<int64_t>(offset)] = {static_cast<uint32_t>(value),
                                               static_cast<uint32_t>(value >> 32)};
      }
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace gq::settings
