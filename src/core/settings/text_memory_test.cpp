#include "core/settings/text_memory.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace gq::settings
