#include "core/types/screen/word_moves.h"

#include <algorithm>
#include <cstddef>

#include "core/settings/text_memory.h"
#include "utils/cpu_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GQ_WORD_MOVES_AVX2 1
#endif

namespace gq::types::detail {
namespace {

// The journal's bitmap bits of a run of marks, set one bitmap word at a time after the words
// they cover are stored (release order, as a mark's bit follows its word). Offsets outside the
// journal's words go to its general table, as MarkTextUpdate sends them.
class DirtyBits {
 public:
  explicit DirtyBits(settings::TextJournal* journal) : journal_(journal) {}
  DirtyBits(const DirtyBits&) = delete;
  DirtyBits& operator=(const DirtyBits&) = delete;
  ~DirtyBits() { Flush(); }

  // Marks the word at the offset: stores it in the journal and gathers its bit.
  void Mark(int64_t offset, uint64_t value) {
    if (offset < 0 || offset >= settings::TextJournal::kWords) [[unlikely]] {
      Flush();
      settings::MarkTextUpdate(*journal_, offset, value);
      return;
    }
    const auto at = static_cast<size_t>(offset);
    journal_->Words[at].store(value, std::memory_order_relaxed);
    Add(at >> 6, uint64_t{1} << (at & 63));
  }
  // Gathers bits of the bitmap word whose words the caller has stored already.
  void Add(size_t word, uint64_t bits) {
    if (word != word_) {
      Flush();
      word_ = word;
    }
    bits_ |= bits;
  }
  void Flush() {
    if (bits_) journal_->Dirty[word_].fetch_or(bits_, std::memory_order_release);
    bits_ = 0;
  }

 private:
  settings::TextJournal* const journal_;
  size_t word_ = 0;
  uint64_t bits_ = 0;
};

uint64_t Load(const std::atomic<uint64_t>* words, int64_t at) {
  return words[at].load(std::memory_order_relaxed);
}

// Moves words i of [begin, end) of the run one by one; words at and past `readable` read as 0.
void MoveRange(std::atomic<uint64_t>* words, settings::TextJournal* journal, DirtyBits* dirty,
               int64_t from, int64_t to, int64_t begin, int64_t end, int64_t readable) {
  for (int64_t i = begin; i < end; ++i) {
    const uint64_t value = i < readable ? Load(words, from + i) : 0;
    if (Load(words, to + i) == value) continue;
    words[to + i].store(value, std::memory_order_relaxed);
    if (journal) dirty->Mark(to + i, value);
  }
}

// Groups of four words from index i while i + 4 <= end: a group whose words all stay is passed
// after one test; the index reached.
int64_t MoveGroupsPlain(std::atomic<uint64_t>* words, settings::TextJournal* journal,
                        DirtyBits* dirty, int64_t from, int64_t to, int64_t i, int64_t end) {
  for (; i + 4 <= end; i += 4) {
    const std::atomic<uint64_t>* s = words + from + i;
    const std::atomic<uint64_t>* d = words + to + i;
    const uint64_t differ = (Load(s, 0) ^ Load(d, 0)) | (Load(s, 1) ^ Load(d, 1)) |
                            (Load(s, 2) ^ Load(d, 2)) | (Load(s, 3) ^ Load(d, 3));
    if (differ != 0) MoveRange(words, journal, dirty, from, to, i, i + 4, end);
  }
  return i;
}

#if GQ_WORD_MOVES_AVX2

// Stores the words of a group of four that differ (the clear lanes of `same`) at words[dst] and,
// with a journal, in its words; the group's bits of the words that stay.
__attribute__((target("avx2"), always_inline)) inline unsigned StoreGroupAvx2(
    std::atomic<uint64_t>* words, long long* marked, int64_t dst, __m256i source, __m256i same) {
  const __m256i changed = _mm256_xor_si256(same, _mm256_set1_epi64x(-1));
  _mm256_maskstore_epi64(reinterpret_cast<long long*>(words + dst), changed, source);
  if (marked) _mm256_maskstore_epi64(marked + dst, changed, source);
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
}

// Blocks of sixteen words from index i while i + 16 <= end, with to + i a multiple of sixteen so
// that a block's bits lie in one bitmap word; the index reached. A block is loaded and compared
// whole before any of it is stored: a scroll's rows are mostly the blanks after their text,
// which stay, and cost one test a block, kept to the loads, compares and one branch.
__attribute__((target("avx2"))) int64_t MoveBlocksAvx2(std::atomic<uint64_t>* words,
                                                       settings::TextJournal* journal,
                                                       DirtyBits* dirty, int64_t from, int64_t to,
                                                       int64_t i, int64_t end) {
  // Aligned 8-byte lanes of a vector access are each read and written whole, as the relaxed
  // atomics are; the masked stores write only the lanes whose word changes.
  long long* const marked = journal ? reinterpret_cast<long long*>(journal->Words.data()) : nullptr;
  const int64_t blocks = end >= i + 16 ? (end - i) / 16 : 0;
  const __m256i* s = reinterpret_cast<const __m256i*>(words + from + i);
  const __m256i* d = reinterpret_cast<const __m256i*>(words + to + i);
  const __m256i* const sEnd = s + 4 * blocks;
  const __m256i ones = _mm256_set1_epi64x(-1);
  for (; s != sEnd; s += 4, d += 4) {
    const __m256i s0 = _mm256_loadu_si256(s);
    const __m256i s1 = _mm256_loadu_si256(s + 1);
    const __m256i s2 = _mm256_loadu_si256(s + 2);
    const __m256i s3 = _mm256_loadu_si256(s + 3);
    const __m256i e0 = _mm256_cmpeq_epi64(s0, _mm256_loadu_si256(d));
    const __m256i e1 = _mm256_cmpeq_epi64(s1, _mm256_loadu_si256(d + 1));
    const __m256i e2 = _mm256_cmpeq_epi64(s2, _mm256_loadu_si256(d + 2));
    const __m256i e3 = _mm256_cmpeq_epi64(s3, _mm256_loadu_si256(d + 3));
    const __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
    if (_mm256_testc_si256(all, ones)) continue;
    const int64_t dst = reinterpret_cast<const std::atomic<uint64_t>*>(d) - words;
    const unsigned stay = StoreGroupAvx2(words, marked, dst, s0, e0) |
                          StoreGroupAvx2(words, marked, dst + 4, s1, e1) << 4 |
                          StoreGroupAvx2(words, marked, dst + 8, s2, e2) << 8 |
                          StoreGroupAvx2(words, marked, dst + 12, s3, e3) << 12;
    if (marked) {
      const auto offset = static_cast<size_t>(dst);
      dirty->Add(offset >> 6, static_cast<uint64_t>(~stay & 0xFFFF) << (offset & 63));
    }
  }
  return i + 16 * blocks;
}

// FillGroupsAvx2's group of four words at i, compared with the value: the words that differ
// are stored and marked; with markAll all four are marked.
__attribute__((target("avx2"), always_inline)) inline void FillGroupAvx2(
    std::atomic<uint64_t>* words, long long* marked, DirtyBits* dirty, int64_t i, __m256i fill,
    bool markAll) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i same =
      _mm256_cmpeq_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), fill);
  const int sameBits = _mm256_movemask_pd(_mm256_castsi256_pd(same));
  if (sameBits == 0xF && !markAll) return;
  const __m256i changed = _mm256_xor_si256(same, ones);
  if (sameBits != 0xF) {
    _mm256_maskstore_epi64(reinterpret_cast<long long*>(words + i), changed, fill);
  }
  if (!marked) return;
  _mm256_maskstore_epi64(marked + i, markAll ? ones : changed, fill);
  const auto offset = static_cast<size_t>(i);
  dirty->Add(offset >> 6, static_cast<uint64_t>(markAll ? 0xF : ~sameBits & 0xF) << (offset & 63));
}

// Fills groups of four words from index i while i + 4 <= end, with i a multiple of four; the
// index reached.
__attribute__((target("avx2"))) int64_t FillGroupsAvx2(std::atomic<uint64_t>* words,
                                                       settings::TextJournal* journal,
                                                       DirtyBits* dirty, int64_t i, int64_t end,
                                                       uint64_t value, bool markAll) {
  long long* const marked = journal ? reinterpret_cast<long long*>(journal->Words.data()) : nullptr;
  const __m256i fill = _mm256_set1_epi64x(static_cast<long long>(value));
  const __m256i ones = _mm256_set1_epi64x(-1);
  if (markAll && marked) {
    // Every word of the run is marked: all of it is stored, in the words (a word that holds the
    // value already keeps it) and in the journal, with no compares; then the run's bits, each
    // bitmap word's at once.
    const int64_t first = i;
#define put(at)                                                        \
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + (at)), fill); \
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(marked + (at)), fill)
    for (; i + 16 <= end; i += 16) {
      put(i);
      put(i + 4);
      put(i + 8);
      put(i + 12);
    }
    for (; i + 4 <= end; i += 4) {
      put(i);
    }
#undef put
    for (int64_t at = first; at < i;) {
      const int64_t stop = std::min<int64_t>(i, (at | 63) + 1);
      const int64_t n = stop - at;
      const uint64_t bits = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1) << (at & 63);
      dirty->Add(static_cast<size_t>(at) >> 6, bits);
      at = stop;
    }
    return i;
  }
  // Sixteen words that all hold the value already are passed after one test (markAll has no
  // journal here, so they change and mark nothing).
  for (; i + 16 <= end; i += 16) {
    const auto* at = reinterpret_cast<const __m256i*>(words + i);
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(at), fill),
                                          _mm256_cmpeq_epi64(_mm256_loadu_si256(at + 1), fill)),
                         _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(at + 2), fill),
                                          _mm256_cmpeq_epi64(_mm256_loadu_si256(at + 3), fill)));
    if (_mm256_testc_si256(all, ones)) continue;
    for (int64_t g = i; g < i + 16; g += 4) FillGroupAvx2(words, marked, dirty, g, fill, markAll);
  }
  for (; i + 4 <= end; i += 4) FillGroupAvx2(words, marked, dirty, i, fill, markAll);
  return i;
}

// The lane mask of each set of four bits: lane k is all ones when bit k is set.
alignas(32) constexpr long long kLaneMasks[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1},
};

// FillAnchorWords' groups of four words from index i while i + 4 <= end, with i a multiple of
// four, for anchors every second or fourth word counted from begin; the index reached.
__attribute__((target("avx2"))) int64_t FillAnchorGroupsAvx2(std::atomic<uint64_t>* words,
                                                             settings::TextJournal* journal,
                                                             DirtyBits* dirty, int64_t begin,
                                                             int64_t i, int64_t end, uint64_t value,
                                                             int64_t step) {
  long long* const marked = journal ? reinterpret_cast<long long*>(journal->Words.data()) : nullptr;
  // With i a multiple of four and step 2 or 4, every group has its anchors in the same lanes.
  alignas(32) long long lanes[4];
  int anchorBits = 0;
  for (int k = 0; k < 4; ++k) {
    const bool anchor = ((i + k - begin) & (step - 1)) == 0;
    lanes[k] = anchor ? static_cast<long long>(value) : 0;
    if (anchor && value != 0) anchorBits |= 1 << k;
  }
  const __m256i want = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi64x(-1);
  if (!marked) {
    for (; i + 4 <= end; i += 4) {
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
      const __m256i same = _mm256_cmpeq_epi64(old, want);
      if (_mm256_movemask_pd(_mm256_castsi256_pd(same)) != 0xF) {
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(words + i),
                               _mm256_xor_si256(same, ones), want);
      }
    }
    return i;
  }
  // The bits of the bitmap word that i lies in, handed over when i leaves it.
  uint64_t bits = 0;
  for (; i + 4 <= end; i += 4) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
    const __m256i same = _mm256_cmpeq_epi64(old, want);
    if (_mm256_movemask_pd(_mm256_castsi256_pd(same)) != 0xF) {
      _mm256_maskstore_epi64(reinterpret_cast<long long*>(words + i), _mm256_xor_si256(same, ones),
                             want);
    }
    // Marked: the cells that held a word other than 0 or take one.
    const int heldBits =
        ~_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(old, zero))) & 0xF;
    const int markBits = heldBits | anchorBits;
    if (markBits != 0) {
      const __m256i mark =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMasks[markBits]));
      _mm256_maskstore_epi64(marked + i, mark, want);
      bits |= static_cast<uint64_t>(markBits) << (i & 63);
    }
    if (((i + 4) & 63) == 0 && bits != 0) {
      dirty->Add(static_cast<size_t>(i) >> 6, bits);
      bits = 0;
    }
  }
  if (bits != 0) dirty->Add(static_cast<size_t>(i - 4) >> 6, bits);
  return i;
}

// Copies blocks of sixteen words from index i while i + 16 <= end, each block loaded whole
// before it is stored, then groups of four while i + 4 <= end, into the words and, when given,
// the journal's words; the index reached. Two blocks go together where they can, both loaded
// before either is stored. The offsets count up to 0 from below, so that a step is one add and
// one branch.
__attribute__((target("avx2"))) int64_t CopyBlocksAvx2(std::atomic<uint64_t>* words,
                                                       long long* marked, int64_t from, int64_t to,
                                                       int64_t i, int64_t end) {
  if (end <= i) return i;
  const int64_t stop = i + (end - i) / 16 * 16;
  // Aligned 8-byte lanes of a vector access are each read and written whole, as the relaxed
  // atomics are.
  const char* const src = reinterpret_cast<const char*>(words + from + stop);
  char* const dst = reinterpret_cast<char*>(words + to + stop);
  char* const mark = marked ? reinterpret_cast<char*>(marked + to + stop) : nullptr;
#define load(at) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + (at)))
#define store(base, at, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>((base) + (at)), v)
  int64_t at = -8 * (stop - i);
  for (; at <= -256; at += 256) {
    const __m256i v0 = load(at), v1 = load(at + 32), v2 = load(at + 64), v3 = load(at + 96);
    const __m256i v4 = load(at + 128), v5 = load(at + 160), v6 = load(at + 192),
                  v7 = load(at + 224);
    store(dst, at, v0), store(dst, at + 32, v1), store(dst, at + 64, v2);
    store(dst, at + 96, v3), store(dst, at + 128, v4), store(dst, at + 160, v5);
    store(dst, at + 192, v6), store(dst, at + 224, v7);
    if (mark) {
      store(mark, at, v0), store(mark, at + 32, v1), store(mark, at + 64, v2);
      store(mark, at + 96, v3), store(mark, at + 128, v4), store(mark, at + 160, v5);
      store(mark, at + 192, v6), store(mark, at + 224, v7);
    }
  }
  if (at < 0) {
    // The one block of sixteen words left.
    const __m256i v0 = load(at), v1 = load(at + 32), v2 = load(at + 64), v3 = load(at + 96);
    store(dst, at, v0), store(dst, at + 32, v1), store(dst, at + 64, v2), store(dst, at + 96, v3);
    if (mark) {
      store(mark, at, v0), store(mark, at + 32, v1), store(mark, at + 64, v2);
      store(mark, at + 96, v3);
    }
  }
  // Groups of four words after the blocks.
  for (int64_t g = stop; g + 4 <= end; g += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + from + g));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + to + g), v);
    if (marked) _mm256_storeu_si256(reinterpret_cast<__m256i*>(marked + to + g), v);
  }
#undef load
#undef store
  return stop + (end - stop) / 4 * 4;
}

bool HasAvx2() {
  // The thread checker reads the wide stores into atomic words as races: its build takes the
  // word-by-word ways, which store the same words.
#if defined(__SANITIZE_THREAD__)
  return false;
#else
  return utils::CpuHasAvx2();
#endif
}

#endif

}  // namespace

void MoveWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t from,
               int64_t to, int64_t count, int64_t readable, WordMoveWay way) {
  if (count <= 0) return;
  readable = std::clamp<int64_t>(readable, 0, count);
  DirtyBits dirty(journal);
  int64_t i = 0;
  bool wide = false;
#if GQ_WORD_MOVES_AVX2
  // The wide path marks journal words directly: it takes only runs inside the journal's words.
  const bool inJournal = !journal || (to >= 0 && to + count <= settings::TextJournal::kWords);
  // A run whose journal bits are all set already (no drain since its words were last marked, as
  // while a screen scrolls line after line) is handed over whole at the next drain. The journal
  // holds the last word marked at each offset, which is the screen's word, since the screen's
  // writers mark every word they change; so storing every word of the run, changed or not, in
  // the words and the journal's words leaves both as the compared move leaves them, without the
  // compares. So does a run without a journal: a word stored again holds the same value.
  // The journal's words are left alone where the drain reads the run from the screen's words.
  if (way == WordMoveWay::Widest && readable >= 32 && inJournal && HasAvx2() &&
      (!journal || settings::AllTextMarked(*journal, to, to + readable))) {
    long long* const marked = journal && !settings::CellsOnScreen(*journal, words, to + readable)
                                  ? reinterpret_cast<long long*>(journal->Words.data())
                                  : nullptr;
    i = CopyBlocksAvx2(words, marked, from, to, 0, readable);
    if (journal) settings::KeepTextMarked(*journal, to, to + i);
    MoveRange(words, journal, &dirty, from, to, i, count, readable);
    return;
  }
  if (way == WordMoveWay::Widest && readable >= 32 && inJournal && HasAvx2()) {
    const int64_t head = (16 - (to & 15)) & 15;
    MoveRange(words, journal, &dirty, from, to, 0, head, readable);
    i = MoveBlocksAvx2(words, journal, &dirty, from, to, head, readable);
    wide = true;
  }
#endif
  if (!wide && way != WordMoveWay::OneByOne) {
    i = MoveGroupsPlain(words, journal, &dirty, from, to, 0, readable);
  }
  MoveRange(words, journal, &dirty, from, to, i, count, readable);
}

namespace {

void FillRange(std::atomic<uint64_t>* words, settings::TextJournal* journal, DirtyBits* dirty,
               int64_t begin, int64_t end, uint64_t value, bool markAll) {
  for (int64_t i = begin; i < end; ++i) {
    const bool changes = Load(words, i) != value;
    if (changes) words[i].store(value, std::memory_order_relaxed);
    if (journal && (changes || markAll)) dirty->Mark(i, value);
  }
}

// FillAnchorWords' cells of [i, stop) one by one, anchors counted from begin.
void FillAnchorRange(std::atomic<uint64_t>* words, settings::TextJournal* journal, DirtyBits* dirty,
                     int64_t begin, int64_t i, int64_t stop, uint64_t value, int64_t step) {
  for (; i < stop; ++i) {
    const uint64_t want = (i - begin) % step == 0 ? value : 0;
    const uint64_t old = Load(words, i);
    if (old == 0 && want == 0) continue;
    if (old != want) words[i].store(want, std::memory_order_relaxed);
    if (journal) dirty->Mark(i, want);
  }
}

}  // namespace

void FillWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t begin,
               int64_t end, uint64_t value, bool markAll) {
  DirtyBits dirty(journal);
  int64_t i = begin;
#if GQ_WORD_MOVES_AVX2
  const bool inJournal = !journal || (begin >= 0 && end <= settings::TextJournal::kWords);
  if (end - begin >= 8 && inJournal && HasAvx2()) {
    const int64_t head = std::min<int64_t>(end, begin + ((4 - (begin & 3)) & 3));
    FillRange(words, journal, &dirty, begin, head, value, markAll);
    i = FillGroupsAvx2(words, journal, &dirty, head, end, value, markAll);
  }
#endif
  FillRange(words, journal, &dirty, i, end, value, markAll);
}

void FillAnchorWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t begin,
                     int64_t end, uint64_t value, int64_t step) {
  if (step <= 1) {
    FillWords(words, journal, begin, end, value, value != 0);
    return;
  }
  DirtyBits dirty(journal);
  int64_t next = begin;
#if GQ_WORD_MOVES_AVX2
  const bool inJournal = !journal || (begin >= 0 && end <= settings::TextJournal::kWords);
  if ((step == 2 || step == 4) && end - begin >= 8 && inJournal && HasAvx2()) {
    // The head up to a multiple of four cell by cell, then groups of four.
    const int64_t head = std::min<int64_t>(end, begin + ((4 - (begin & 3)) & 3));
    FillAnchorRange(words, journal, &dirty, begin, begin, head, value, step);
    next = FillAnchorGroupsAvx2(words, journal, &dirty, begin, head, end, value, step);
  }
#endif
  FillAnchorRange(words, journal, &dirty, begin, next, end, value, step);
}

}  // namespace gq::types::detail
