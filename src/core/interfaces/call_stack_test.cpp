/*
 * Exercises the stack operations and the word image, comparing the image with literal words and
 * sending it through a full round trip. Entry builds the samples, and the failure tests look at
 * the target afterwards to confirm that a rejected image left it as it was.
 */
#include "core/interfaces/call_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/code_ref.h"
#include "core/types/token_list.h"
#include "core/types/token_map.h"

namespace gq::interfaces {
namespace {

// The position's last two members are set to 3 and 4, which the image does not carry, so the round
// trip can see them come back as zero. TokenStack stays null, which the short-entry test relies
// on.
StackEntryPtr Entry(std::string loopVar, float step, int64_t depth, int64_t line,
                    int64_t statement) {
  auto e = std::make_shared<StackEntry>();
  e->LoopVariable = std::move(loopVar);
  e->LoopStep = step;
  e->LoopStackSize = depth;
  e->PC = std::make_shared<types::CodeRef>(types::CodeRef{line, statement, 3, 4});
  return e;
}

TEST(CallStack, PushPopGetAndClear) {
  CallStack stack;
  auto popped = stack.Pop();
  ASSERT_FALSE(popped.has_value());
  EXPECT_EQ(popped.error().Message, "Nothing on stack");

  auto a = Entry("a", 1, 0, 10, 0);
  auto b = Entry("b", 2, 1, 20, 1);
  stack.Push(a);
  stack.Push(b);
  EXPECT_EQ(stack.Size(), 2);
  EXPECT_EQ(stack.Get(0), a);
  EXPECT_EQ(stack.Get(1), b);
  // With two entries the valid indexes are 0 and 1, so 2 is the first past the end. Get throws
  // here, whereas Pop on an empty stack returns an error.
  EXPECT_THROW(stack.Get(2), Abort);
  EXPECT_THROW(stack.Get(-1), Abort);

  popped = stack.Pop();
  ASSERT_TRUE(popped.has_value());
  EXPECT_EQ(*popped, b);
  stack.Clear();
  EXPECT_EQ(stack.Size(), 0);
}

TEST(CallStack, EntryImageLayout) {
  const std::vector<uint64_t> words = Entry("i", 1.0f, 3, -1, 2)->MarshalBinary();
  const std::vector<uint64_t> want = {
      0x69202020,  // "i   "
      0x20202020,
      0x20202020,
      0x20202020,
      0x0000803F,  // 1.0f = 0x3F800000, byte-swapped
      3,
      0xFFFFFFFFFFFFFFFF,  // line -1
      2,
  };
  EXPECT_EQ(words, want);
}

TEST(CallStack, ImageRoundTrip) {
  CallStack stack;
  stack.Push(Entry("i", 1.0f, 1, 100, 2));
  stack.Push(Entry("counter", -0.5f, 4, 250, 0));
  stack.Push(Entry("a_very_long_loop_name", 2.5f, 0, 7, 9));  // 21 bytes: the image keeps 16

  const std::vector<uint64_t> image = stack.MarshalBinary();
  // One count word and three entries of eight words make 25.
  ASSERT_EQ(image.size(), 1u + 8 * 3);
  EXPECT_EQ(image[0], 3u);

  CallStack back;
  ASSERT_TRUE(back.UnmarshalBinary(image).has_value());
  ASSERT_EQ(back.Size(), 3);
  struct Want {
    std::string var;
    float step;
    int64_t depth, line, statement;
  };
  const std::vector<Want> want = {
      {"i", 1.0f, 1, 100, 2}, {"counter", -0.5f, 4, 250, 0}, {"a_very_long_loop", 2.5f, 0, 7, 9}};
  for (int64_t i = 0; i < 3; ++i) {
    const StackEntryPtr e = back.Get(i);
    const Want& w = want[static_cast<size_t>(i)];
    EXPECT_EQ(e->LoopVariable, w.var);
    // Exact comparison is right here because the step travels as its bit pattern, with no
    // rounding.
    EXPECT_EQ(e->LoopStep, w.step);
    EXPECT_EQ(e->LoopStackSize, w.depth);
    ASSERT_NE(e->PC, nullptr);
    // Only line and statement are imaged; the rest of a decoded position is zero.
    EXPECT_EQ(*e->PC, (types::CodeRef{w.line, w.statement, 0, 0}));
    ASSERT_NE(e->TokenStack, nullptr);
    EXPECT_TRUE(e->TokenStack->IsOpen());
    EXPECT_EQ(e->TokenStack->Size(), 0);
    ASSERT_NE(e->CreatedTokens, nullptr);
    EXPECT_TRUE(e->CreatedTokens->IsOpen());
    ASSERT_NE(e->DataMap, nullptr);
    EXPECT_TRUE(e->DataMap->Content.empty());
    // Code and Locals are not in the image, so they keep the null of a newly made entry.
    EXPECT_EQ(e->Code, nullptr);
    EXPECT_EQ(e->Locals, nullptr);
  }
}

TEST(CallStack, EmptyStackImageIsOneZeroWord) {
  CallStack stack;
  EXPECT_EQ(stack.MarshalBinary(), std::vector<uint64_t>{0});
  // The entry pushed first shows that decoding replaces the old content instead of adding to it: a
  // zero count empties the stack.
  stack.Push(Entry("x", 1, 0, 1, 0));
  ASSERT_TRUE(stack.UnmarshalBinary(std::vector<uint64_t>{0}).has_value());
  EXPECT_EQ(stack.Size(), 0);
}

TEST(CallStack, ShortImagesFailAndKeepTheStack) {
  // The empty image fails the check for a count word. The others fail the capacity check: nine
  // words hold (9 - 1) / 8 = 1 entry, fewer than the 2 announced, and four words hold 3 / 8 = 0.
  const std::vector<std::vector<uint64_t>> images = {
      {},
      {2, 0, 0, 0, 0, 0, 0, 0, 0},  // two entries announced, one given
      {1, 0, 0, 0},
      {0xFFFFFFFFFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0},  // a count no image can hold
  };
  for (const auto& image : images) {
    SCOPED_TRACE(image.size());
    CallStack stack;
    auto kept = Entry("k", 1, 0, 5, 0);
    stack.Push(kept);
    auto status = stack.UnmarshalBinary(image);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Message, "not enough data");
    ASSERT_EQ(stack.Size(), 1);
    // Compares pointers, so the very same entry object must still be there, not an equal copy.
    EXPECT_EQ(stack.Get(0), kept);
  }
}

TEST(CallStack, ShortEntryImageLeavesEntryUnchanged) {
  auto e = Entry("keep", 3.0f, 2, 40, 1);
  // Seven words are one short of an entry, so decoding returns before it assigns a field; the null
  // TokenStack below shows that no new list was made.
  const std::vector<uint64_t> words(7, 0);
  auto status = e->UnmarshalBinary(words);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Message, "not enough data");
  EXPECT_EQ(e->LoopVariable, "keep");
  EXPECT_EQ(e->PC->Line, 40);
  EXPECT_EQ(e->TokenStack, nullptr);
}

TEST(CallStack, DecodedNameKeepsZeroBytesAndTrimsSpaces) {
  StackEntry e;
  // "  ab", "\0c  ", then spaces.
  const std::vector<uint64_t> words = {0x20206162, 0x00632020, 0x20202020, 0x20202020, 0, 0, 0, 0};
  ASSERT_TRUE(e.UnmarshalBinary(words).has_value());
  // The explicit length is needed because a string built from the literal alone would end at the
  // zero byte.
  EXPECT_EQ(e.LoopVariable, std::string("ab\0c", 4));
}

}  // namespace
}  // namespace gq::interfaces
