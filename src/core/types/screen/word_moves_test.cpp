#include "core/types/screen/word_moves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/settings/text_memory.h"

namespace gq::types::detail {
namespace {

constexpr int64_t kWords = settings::TextJournal::kWords;

// Words, and a journal that has marks of its own, as a screen's block and journal hold them.
struct Memory {
  std::vector<std::atomic<uint64_t>> words = std::vector<std::atomic<uint64_t>>(kWords);
  std::unique_ptr<settings::TextJournal> journal = std::make_unique<settings::TextJournal>("moves");

  // A screen of rows of text of mixed lengths then blanks, with stray marks in the journal.
  explicit Memory(uint32_t seed) {
    std::mt19937 random(seed);
    const uint64_t blank = 0x0F000020;
    for (int64_t row = 0; row * 100 < kWords; ++row) {
      const int64_t length = random() % 101;
      for (int64_t x = 0; x < 100 && row * 100 + x < kWords; ++x) {
        // Some rows repeat the row above in part, so that some words stay in a move.
        const uint64_t glyph = random() % 3 == 0 ? 0x0F000041 + x % 3 : 0x0F000041 + random() % 26;
        words[row * 100 + x] = x < length ? glyph : blank;
      }
    }
    for (int i = 0; i < 40; ++i) {
      const int64_t at = random() % kWords;
      settings::MarkTextUpdate(*journal, at, random());
    }
  }

  void ExpectSame(const Memory& other) const {
    for (int64_t i = 0; i < kWords; ++i) {
      ASSERT_EQ(words[i].load(), other.words[i].load()) << "word " << i;
      ASSERT_EQ(journal->Words[i].load(), other.journal->Words[i].load()) << "journal word " << i;
    }
    for (size_t i = 0; i < journal->Dirty.size(); ++i) {
      ASSERT_EQ(journal->Dirty[i].load(), other.journal->Dirty[i].load()) << "bitmap word " << i;
    }
  }
};

// The move as its contract reads: word by word in rising order, storing and marking a word only
// when it changes.
void Reference(Memory& m, bool journalled, int64_t from, int64_t to, int64_t count,
               int64_t readable) {
  for (int64_t i = 0; i < count; ++i) {
    const uint64_t value = i < readable ? m.words[from + i].load() : 0;
    if (m.words[to + i].load() == value) continue;
    m.words[to + i] = value;
    if (journalled) settings::MarkTextUpdate(*m.journal, to + i, value);
  }
}

// Scroll-shaped moves (overlapping, upwards by whole rows and by a few words), row moves either
// way, runs that start at every place of a group and a block, short runs, runs with words read
// as zero past the end, with and without a journal: every way of moving ends as the reference.
TEST(MoveWords, EveryWayEndsAsTheWordByWordMove) {
  struct Case {
    int64_t from, to, count, readable;
  };
  std::vector<Case> cases = {
      {100, 0, 4700, 4700}, {300, 200, 4500, 4500}, {4, 0, 4000, 4000},     {5, 1, 999, 999},
      {200, 300, 100, 100}, {4200, 100, 80, 80},    {116, 13, 85, 85},      {1100, 1000, 17, 17},
      {4000, 37, 200, 120}, {4990, 4890, 130, 30},  {60, 20, 31, 31},       {100, 0, 0, 0},
      {1000, 900, 33, 0},   {2000, 1000, 64, 64},   {5020, 4920, 100, 100},
  };
  for (int64_t shift = 0; shift < 16; ++shift)
    cases.push_back({500 + shift, 400 + shift, 300, 300});
  const WordMoveWay ways[] = {WordMoveWay::Widest, WordMoveWay::Groups, WordMoveWay::OneByOne};
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (const bool journalled : {true, false}) {
      for (const WordMoveWay way : ways) {
        SCOPED_TRACE(testing::Message()
                     << c.from << "->" << c.to << " count " << c.count << " readable " << c.readable
                     << " journal " << journalled << " way " << static_cast<int>(way));
        Memory want(seed), got(seed);
        ++seed;
        Reference(want, journalled, c.from, c.to, c.count, c.readable);
        MoveWords(got.words.data(), journalled ? got.journal.get() : nullptr, c.from, c.to, c.count,
                  c.readable, way);
        got.ExpectSame(want);
      }
    }
  }
}

// A journal with every bit set that holds the screen's words, as it stands when its screen has
// been written through and no drain came since: a move copies the run whole without compares,
// and must still end as the word-by-word move, journal included. With one bit of the run clear
// the compared move runs instead, and ends the same.
TEST(MoveWords, RunsWhoseBitsAreAllSetEndAsTheWordByWordMove) {
  struct Case {
    int64_t from, to, count, readable;
    int64_t clearBit;  // an offset whose bit is cleared first, or -1
  };
  std::vector<Case> cases = {
      {100, 0, 4700, 4700, -1},   {200, 0, 4600, 4600, -1},   {100, 0, 4700, 4700, 4699},
      {100, 0, 4700, 4700, 0},    {300, 200, 4500, 4500, -1}, {116, 13, 85, 85, -1},
      {4000, 37, 200, 120, -1},   {4990, 4890, 130, 30, -1},  {2000, 1000, 64, 64, -1},
      {200, 300, 100, 100, -1},   {4200, 100, 80, 80, 120},   {1100, 1000, 31, 31, -1},
      {5020, 4920, 100, 100, -1}, {4, 0, 4000, 4000, 2000},   {1000, 900, 33, 0, -1},
      {4, 0, 4000, 4000, -1},     {5, 1, 999, 999, -1},       {1100, 1000, 32, 32, -1},
      {1100, 1000, 48, 48, -1},   {1100, 1000, 96, 96, -1},   {1100, 1000, 112, 112, -1},
      {1100, 1000, 47, 47, -1},   {1100, 1000, 62, 60, -1},   {1100, 1000, 45, 45, -1},
  };
  uint32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " count " << c.count
                                    << " readable " << c.readable << " clear " << c.clearBit);
    Memory want(seed), got(seed);
    ++seed;
    for (Memory* m : {&want, &got}) {
      for (int64_t i = 0; i < kWords; ++i) settings::MarkTextUpdate(*m->journal, i, m->words[i]);
      if (c.clearBit >= 0) {
        m->journal->Dirty[c.clearBit / 64].fetch_and(~(uint64_t{1} << (c.clearBit % 64)));
      }
    }
    Reference(want, true, c.from, c.to, c.count, c.readable);
    MoveWords(got.words.data(), got.journal.get(), c.from, c.to, c.count, c.readable);
    got.ExpectSame(want);
  }
}

// A run whose words all stay writes and marks nothing, whatever the way.
TEST(MoveWords, EqualRunsChangeNothing) {
  for (const WordMoveWay way : {WordMoveWay::Widest, WordMoveWay::Groups, WordMoveWay::OneByOne}) {
    Memory m(7);
    for (int64_t i = 0; i < 1000; ++i) m.words[2000 + i] = m.words[1000 + i].load();
    Memory before(7);
    for (int64_t i = 0; i < 1000; ++i) before.words[2000 + i] = before.words[1000 + i].load();
    MoveWords(m.words.data(), m.journal.get(), 1000, 2000, 1000, 1000, way);
    m.ExpectSame(before);
  }
}

// A fill stores the value where a word differs and marks those words, or every word of the run
// when told to; runs that reach the journal's last word and runs past it alike.
TEST(FillWords, StoresWhatDiffersAndMarksAsTold) {
  struct Case {
    int64_t begin, end;
  };
  const Case cases[] = {{0, 100},  {4700, 4800}, {37, 190}, {5000, kWords}, {300, 300}, {60, 70},
                        {63, 129}, {1, 9},       {4, 68},   {2000, 4000},   {128, 192}, {10, 2000}};
  const uint64_t blank = 0x0F000020;
  for (const Case& c : cases) {
    for (const bool journalled : {true, false}) {
      for (const bool markAll : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << c.begin << "-" << c.end << " journal " << journalled << " all " << markAll);
        Memory want(11), got(11);
        for (int64_t i = c.begin; i < c.end; ++i) {
          const bool changes = want.words[i].load() != blank;
          if (changes) want.words[i] = blank;
          if (journalled && (changes || markAll)) settings::MarkTextUpdate(*want.journal, i, blank);
        }
        FillWords(got.words.data(), journalled ? got.journal.get() : nullptr, c.begin, c.end, blank,
                  markAll);
        got.ExpectSame(want);
      }
    }
  }
}

// An anchored fill leaves the words and the journal as the cell-by-cell emptying and glyph
// writes do: each cell that held or takes a word other than 0 is marked, only changes stored.
TEST(FillAnchorWords, LeavesWordsAndJournalAsCellWrites) {
  struct Case {
    int64_t begin, end, step;
  };
  const Case cases[] = {{0, 100, 2}, {4700, 4800, 2},   {37, 190, 2},  {61, 131, 4},
                        {5, 98, 8},  {5000, kWords, 2}, {300, 300, 2}, {10, 77, 3},
                        {0, 100, 1}, {130, 131, 4}};
  for (const Case& c : cases) {
    for (const uint64_t value : {uint64_t{0x0F000020}, uint64_t{0}}) {
      for (const bool journalled : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.begin << "-" << c.end << " step " << c.step
                                        << " value " << value << " journal " << journalled);
        Memory want(5), got(5);
        // Zeroed stretches, as a grid already cleared holds them.
        for (int64_t i = 120; i < 260; ++i) want.words[i] = got.words[i] = 0;
        for (int pass = 0; pass < 2; ++pass) {
          for (int64_t i = c.begin; i < c.end; ++i) {
            const uint64_t cell = (i - c.begin) % c.step == 0 ? value : 0;
            const uint64_t old = want.words[i].load();
            if (old == 0 && cell == 0) continue;
            if (old != cell) want.words[i] = cell;
            if (journalled) settings::MarkTextUpdate(*want.journal, i, cell);
          }
          FillAnchorWords(got.words.data(), journalled ? got.journal.get() : nullptr, c.begin,
                          c.end, value, c.step);
          got.ExpectSame(want);
        }
      }
    }
  }
}

}  // namespace
}  // namespace gq::types::detail
