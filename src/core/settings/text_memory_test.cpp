#include "core/settings/text_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gq::settings {
namespace {

TEST(TextBufferMemory, OneZeroedListPerNameSharedByEveryHolder) {
  auto first = GetTextBufferMemory("TXMA");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->size(), 5120u);
  for (const auto& word : *first) ASSERT_EQ(word.load(), 0u);

  auto again = GetTextBufferMemory("TXMA");
  EXPECT_EQ(again, first);
  (*first)[4711].store(0xABCDEF);
  EXPECT_EQ((*again)[4711].load(), 0xABCDEFu);

  auto other = GetTextBufferMemory("txma");  // names are exact
  EXPECT_NE(other, first);
  EXPECT_EQ((*other)[4711].load(), 0u);
}

TEST(TextUpdateMarks, DrainHandsOverTheJournalOnce) {
  GetTextUpdates();
  EXPECT_EQ(GetTextUpdates(), std::nullopt);

  MarkTextUpdate("TEXT", 7, 0x0000000100000001);
  MarkTextUpdate("TEXT", 7, 0x00000001050F0041);  // replaces the earlier mark
  MarkTextUpdate("TEXT", 5100, 0x110);
  MarkTextUpdate("OOSD", 0, 0xFFFFFFFF);

  const auto marks = GetTextUpdates();
  ASSERT_TRUE(marks.has_value());
  ASSERT_EQ(marks->size(), 2u);
  const TextUpdateMarks& text = marks->at("TEXT");
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text.at(7), (std::array<uint32_t, 2>{0x050F0041, 1}));  // low half first
  EXPECT_EQ(text.at(5100), (std::array<uint32_t, 2>{0x110, 0}));
  EXPECT_EQ(marks->at("OOSD").at(0), (std::array<uint32_t, 2>{0xFFFFFFFF, 0}));

  EXPECT_EQ(GetTextUpdates(), std::nullopt);
}

// Marks made while the journal is drained are handed over by this drain or the next, and a drain
// always reports the last word marked at an offset.
TEST(TextUpdateMarks, NoMarkIsLostWhileDraining) {
  GetTextUpdates();
  constexpr uint64_t kRounds = 20000;
  std::thread writer([] {
    for (uint64_t i = 1; i <= kRounds; ++i) {
      MarkTextUpdate("JRNL", static_cast<int64_t>(i % 300), i);
    }
  });
  std::vector<uint64_t> last(300, 0);
  auto take = [&] {
    auto marks = GetTextUpdates();
    if (!marks) return;
    for (const auto& [offset, halves] : marks->at("JRNL")) {
      last[static_cast<size_t>(offset)] = halves[0] | (uint64_t{halves[1]} << 32);
    }
  };
  for (int i = 0; i < 200; ++i) take();
  writer.join();
  take();
  for (uint64_t offset = 0; offset < 300; ++offset) {
    const uint64_t want = kRounds - (kRounds - offset) % 300;
    EXPECT_EQ(last[offset], want) << offset;
  }
}

// A batch marks what the same marks made one by one would: later marks of an offset replace
// earlier ones, across bitmap words and beyond the screen's memory.
TEST(TextUpdateMarks, ABatchMarksLikeSingleMarks) {
  GetTextUpdates();
  const TextMark batch[] = {{5101, 1}, {5102, 2}, {63, 3}, {64, 4}, {5200, 5}, {5101, 6}, {-1, 7}};
  MarkTextUpdates(TextJournalFor("BTCH"), batch);
  const auto marks = GetTextUpdates();
  ASSERT_TRUE(marks.has_value());
  const TextUpdateMarks want = {{5101, {6, 0}}, {5102, {2, 0}}, {63, {3, 0}},
                                {64, {4, 0}},   {5200, {5, 0}}, {-1, {7, 0}}};
  EXPECT_EQ(marks->at("BTCH"), want);
  MarkTextUpdates(TextJournalFor("BTCH"), {});
  EXPECT_EQ(GetTextUpdates(), std::nullopt);
}

TEST(TextUpdateMarks, NoBatchIsLostWhileDraining) {
  GetTextUpdates();
  constexpr uint64_t kRounds = 20000;
  std::thread writer([] {
    TextJournal& journal = TextJournalFor("BTCD");
    for (uint64_t i = 1; i <= kRounds; ++i) {
      const auto at = static_cast<int64_t>(i % 100);
      const TextMark batch[] = {{at, i}, {at + 5000, i}};
      MarkTextUpdates(journal, batch);
    }
  });
  std::vector<uint64_t> last(5100, 0);
  auto take = [&] {
    auto marks = GetTextUpdates();
    if (!marks || !marks->contains("BTCD")) return;
    for (const auto& [offset, halves] : marks->at("BTCD")) {
      last[static_cast<size_t>(offset)] = halves[0] | (uint64_t{halves[1]} << 32);
    }
  };
  for (int i = 0; i < 200; ++i) take();
  writer.join();
  take();
  for (uint64_t offset = 0; offset < 100; ++offset) {
    const uint64_t want = kRounds - (kRounds - offset) % 100;
    EXPECT_EQ(last[offset], want) << offset;
    EXPECT_EQ(last[offset + 5000], want) << offset + 5000;
  }
}

// The runs AllTextMarked answers for: every bit of the run set, at the edges of bitmap words too.
TEST(TextUpdateMarks, AllMarkedAsksForEveryBitOfTheRun) {
  struct Case {
    int64_t begin, end;          // the run asked about
    int64_t markBegin, markEnd;  // the offsets marked
    bool want;
    int64_t hole = -1;  // an offset of the marked ones left unmarked
  };
  const Case cases[] = {
      {0, 4700, 0, 4700, true},
      {0, 4700, 1, 4700, false},
      {0, 4700, 0, 4699, false},
      {63, 65, 63, 65, true},
      {63, 65, 64, 65, false},
      {63, 65, 63, 64, false},
      {10, 20, 0, 5120, true},
      {10, 20, 11, 5120, false},
      {5056, 5120, 5056, 5120, true},
      {5056, 5120, 5056, 5119, false},
      {64, 128, 64, 128, true},
      {300, 300, 0, 0, true},
      // One bit clear inside the run, in the bitmap words checked four at a time and in those
      // left after the fours.
      {0, 4700, 0, 4700, false, 2000},
      {0, 4000, 0, 4000, false, 3930},
      {0, 4000, 0, 4000, false, 100},
      {10, 330, 0, 5120, false, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.begin << "-" << c.end << " marked " << c.markBegin << "-" << c.markEnd);
    auto journal = std::make_unique<TextJournal>("ALLM");
    for (int64_t i = c.markBegin; i < c.markEnd; ++i) {
      if (i != c.hole) MarkTextUpdate(*journal, i, 1);
    }
    EXPECT_EQ(AllTextMarked(*journal, c.begin, c.end), c.want);
  }
}

// Words stored on the strength of set bits that a drain took before they were stored reach the
// next drain, and only the run's words.
TEST(TextUpdateMarks, KeptRunsReachTheNextDrain) {
  GetTextUpdates();
  TextJournal& journal = TextJournalFor("KEEP");
  for (int64_t i = 0; i < 200; ++i) MarkTextUpdate(journal, i, 1);
  ASSERT_TRUE(AllTextMarked(journal, 50, 150));
  GetTextUpdates();  // the drain that falls between the check and the stores
  for (int64_t i = 50; i < 150; ++i) journal.Words[static_cast<size_t>(i)].store(2);
  KeepTextMarked(journal, 50, 150);
  const auto marks = GetTextUpdates();
  ASSERT_TRUE(marks.has_value());
  const TextUpdateMarks& kept = marks->at("KEEP");
  EXPECT_EQ(kept.size(), 100u);
  for (int64_t i = 50; i < 150; ++i) EXPECT_EQ(kept.at(i), (std::array<uint32_t, 2>{2, 0})) << i;
  EXPECT_EQ(GetTextUpdates(), std::nullopt);
}

// Once a journal shares its screen's memory, the drain hands over its cells as the screen holds
// them, also those a move stored there alone, and every other offset from the journal's words.
// Only the screen memory of the journal's own name is shared.
TEST(TextUpdateMarks, SharedScreenCellsAreReadFromTheScreen) {
  GetTextUpdates();
  const std::string name = "SHARE";
  const auto words = GetTextBufferMemory(name);
  TextJournal& journal = TextJournalFor(name);
  WordList other(static_cast<size_t>(TextBufferMemoryWords));
  EXPECT_FALSE(ShareScreenCells(journal, other, 4800));
  (*words)[5] = 7;
  MarkTextUpdate(journal, 5, 7);
  (*words)[4900] = 4;
  MarkTextUpdate(journal, 4900, 3);  // past the cells: the journal's word is handed over
  EXPECT_FALSE(ShareScreenCells(journal, *words, TextBufferMemoryWords + 1));
  ASSERT_TRUE(ShareScreenCells(journal, *words, 4800));
  EXPECT_TRUE(CellsOnScreen(journal, words->data(), 4800));
  EXPECT_FALSE(CellsOnScreen(journal, words->data(), 4801));
  EXPECT_FALSE(CellsOnScreen(journal, other.data(), 10));
  EXPECT_FALSE(ShareScreenCells(journal, other, 4800));
  (*words)[5] = 9;
  (*words)[6] = 11;
  KeepTextMarked(journal, 5, 7);
  const auto marks = GetTextUpdates();
  ASSERT_TRUE(marks.has_value());
  const TextUpdateMarks want = {{5, {9, 0}}, {6, {11, 0}}, {4900, {3, 0}}};
  EXPECT_EQ(marks->at(name), want);
}

// A writer that stores runs of shared cells in the screen alone while every bit of the run is
// set, and else stores and marks each cell, loses no word to a drain running beside it: the
// last drain hands over each cell's last word.
TEST(TextUpdateMarks, NoSharedCellIsLostWhileDraining) {
  GetTextUpdates();
  const std::string name = "SHARERUN";
  const auto words = GetTextBufferMemory(name);
  TextJournal& journal = TextJournalFor(name);
  ASSERT_TRUE(ShareScreenCells(journal, *words, 300));
  constexpr uint64_t kRounds = 3000;
  std::thread writer([&] {
    for (uint64_t round = 1; round <= kRounds; ++round) {
      const bool alone = AllTextMarked(journal, 0, 300);
      for (int64_t i = 0; i < 300; ++i) {
        (*words)[static_cast<size_t>(i)].store(round * 1000 + static_cast<uint64_t>(i),
                                               std::memory_order_relaxed);
        if (!alone) MarkTextUpdate(journal, i, round * 1000 + static_cast<uint64_t>(i));
      }
      if (alone) KeepTextMarked(journal, 0, 300);
    }
  });
  std::vector<uint64_t> last(300, 0);
  auto take = [&] {
    auto marks = GetTextUpdates();
    if (!marks || !marks->contains(name)) return;
    for (const auto& [offset, halves] : marks->at(name)) {
      last[static_cast<size_t>(offset)] = halves[0] | (uint64_t{halves[1]} << 32);
    }
  };
  for (int i = 0; i < 300; ++i) take();
  writer.join();
  take();
  for (uint64_t offset = 0; offset < 300; ++offset) {
    EXPECT_EQ(last[offset], kRounds * 1000 + offset) << offset;
  }
}

}  // namespace
}  // namespace gq::settings
