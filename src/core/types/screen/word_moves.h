#pragma once
// Moves and fills of runs of a text screen's memory words, as a scroll makes them: every word
// that changes is written and journalled, no other. The work is a pass of wide compares over both
// runs with masked stores of the words that differ, the cost of a block move; the marks reach the
// journal as TextRunMarker makes them, one bitmap update per 64 words. A move whose journal
// bits are all set already is a plain block copy into the words and the journal's words.

#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gq::settings {
struct TextJournal;
}  // namespace gq::settings

namespace gq::types::detail {

// Copies the eight words at words + from to words + to, runs that do not overlap, in four wide
// moves where the machine has them. Each aligned word of a wide access is read and written whole,
// as the relaxed atomics are; the thread checker's build, which reads wide accesses of atomics as
// races, copies word by word.
inline void CopyEightWords(std::atomic<uint64_t>* words, int64_t from, int64_t to) {
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)
  const auto* const src = reinterpret_cast<const __m128i*>(words + from);
  auto* const dst = reinterpret_cast<__m128i*>(words + to);
  const __m128i a = _mm_loadu_si128(src), b = _mm_loadu_si128(src + 1);
  const __m128i c = _mm_loadu_si128(src + 2), d = _mm_loadu_si128(src + 3);
  _mm_storeu_si128(dst, a);
  _mm_storeu_si128(dst + 1, b);
  _mm_storeu_si128(dst + 2, c);
  _mm_storeu_si128(dst + 3, d);
#else
  for (int64_t i = 0; i < 8; ++i) {
    words[to + i].store(words[from + i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
#endif
}

// The ways to make a move: the widest the machine has, groups of four words compared at once, or
// one word at a time. Every way leaves the words and the journal the same; tests take each.
enum class WordMoveWay { Widest, Groups, OneByOne };

// Copies words[from + i] to words[to + i] for each i below count, in rising i, taking 0 for the
// words at and past `readable`. A word is stored, and marked in the journal when one is given,
// only when its value changes; except where the journal's bits of the run are all set already,
// or there is no journal: then every word of the run below `readable` is stored (and its
// journal word with it), which ends the same wherever the journal holds the screen's words. The run
// may overlap its source only when to < from by at least four words; runs that do not overlap may
// lie either way round.
void MoveWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t from,
               int64_t to, int64_t count, int64_t readable, WordMoveWay way = WordMoveWay::Widest);

// Stores value in the words of [begin, end) that hold another, marking each of them in the
// journal when one is given; with markAll every word of the run is marked, changed or not.
void FillWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t begin,
               int64_t end, uint64_t value, bool markAll);

// Stores value in the words begin, begin + step, ... of [begin, end) and 0 in the words between
// them, each only where the word holds another; marks in the journal, when one is given, every
// word that held or now holds a word other than 0.
void FillAnchorWords(std::atomic<uint64_t>* words, settings::TextJournal* journal, int64_t begin,
                     int64_t end, uint64_t value, int64_t step);

}  // namespace gq::types::detail
