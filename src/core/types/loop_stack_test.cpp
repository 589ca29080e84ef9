/*
 * Checks that loop records and stacks of them survive conversion to 64-bit words and back, and
 * that rejected images leave the target untouched. A shared builder makes records whose fields
 * differ enough to show a swap or a leak. The stack cases also cover index bounds and the order
 * left after a removal. Table-driven cases run one body over several inputs, tracing the case so
 * that a failure names it.
 */
#include "core/types/loop_stack.h"

#include "core/types/algorithm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace gq::types {
namespace {

LoopState Loop(std::string name, double start, double finish, double step, int64_t line) {
  LoopState s;
  s.VarName = std::move(name);
  s.Start = start;
  s.Finish = finish;
  s.Step = step;
  // The 2 is the statement, which the image keeps. The 7 and 9 fill fields it drops, so they must
  // not turn up after a round trip.
  s.Entry = CodeRef{line, 2, 7, 9};
  return s;
}

TEST(LoopState, ImageLayout) {
  LoopState s = Loop("abcde", 1, 10, 0.5, 30);
  std::vector<uint64_t> w = s.MarshalBinary();
  ASSERT_EQ(w.size(), 9u);
  // Four bytes share a word, first byte highest: 'a' is 0x61 in bits 24-31 and 'd' is 0x64 in bits
  // 0-7. The fifth letter starts the next word.
  EXPECT_EQ(w[0], 0x61626364u);
  EXPECT_EQ(w[1], 0x65000000u);
  EXPECT_EQ(w[2], 0u);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], 0x3F000000u);  // 0.5f
  EXPECT_EQ(w[5], 0x3F800000u);  // 1.0f
  EXPECT_EQ(w[6], 0x41200000u);  // 10.0f
  EXPECT_EQ(w[7], 30u);
  EXPECT_EQ(w[8], 2u);
}

TEST(LoopState, RoundTripKeepsWhatTheImageHolds) {
  // Expected values differ from the inputs where the image loses something: names are cut to 16
  // bytes and lose their padding, and steps are rounded to 32-bit floats, so 1e300 becomes
  // infinity.
  struct Case {
    std::string name;
    double step;
    std::string wantName;
    double wantStep;
  };
  const Case cases[] = {
      {"i", 1, "i", 1},
      {"averyveryverylongname", 2, "averyveryverylon", 2},
      {"  pad  ", -1, "pad", -1},
      {"x", 0.1, "x", static_cast<double>(0.1f)},
      {"big", 1e300, "big", std::numeric_limits<double>::infinity()},
      {"neg", -1e300, "neg", -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Line -1 is stored as an all-ones word and must come back negative.
    LoopState in = Loop(c.name, 3, 4, c.step, -1);
    LoopState out;
    // Differs from the 7 in the source record, so a token carried through the image would show.
    out.Entry.Token = 5;
    ASSERT_TRUE(out.UnmarshalBinary(in.MarshalBinary()).has_value());
    EXPECT_EQ(out.VarName, c.wantName);
    EXPECT_EQ(out.Step, c.wantStep);
    EXPECT_EQ(out.Start, 3);
    EXPECT_EQ(out.Finish, 4);
    EXPECT_EQ(out.Entry.Line, -1);
    EXPECT_EQ(out.Entry.Statement, 2);
    EXPECT_EQ(out.Entry.Token, 5) << "fields outside the image keep their values";
  }
  // Shows that the 0.1 case really loses precision.
  EXPECT_NE(static_cast<double>(0.1f), 0.1);
}

TEST(LoopState, ShortImageFailsAndChangesNothing) {
  LoopState s = Loop("keep", 1, 2, 3, 4);
  // One word short of a state; the size check runs before any field is assigned.
  std::vector<uint64_t> eight(8, 0);
  auto r = s.UnmarshalBinary(eight);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message, "Not enough data to unpack loop state");
  EXPECT_EQ(s.VarName, "keep");
  EXPECT_EQ(s.Step, 3);
}

TEST(LoopStack, GetAndRemoveHandOutCopies) {
  LoopStack st;
  for (const char* n : {"a", "b", "c"}) st.Add(Loop(n, 0, 1, 1, 0));
  ASSERT_EQ(st.Size(), 3u);
  LoopState withBody = Loop("d", 0, 1, 1, 0);
  withBody.Code = std::make_shared<Algorithm>();
  st.Add(withBody);
  // Removing index 3 also brings the stack back to three entries for the bounds checks below.
  EXPECT_EQ(st.Remove(3)->Code, withBody.Code) << "copies share the body's line store";

  auto got = st.Get(1);
  ASSERT_TRUE(got);
  got->VarName = "changed";
  EXPECT_EQ(st.Get(1)->VarName, "b");

  EXPECT_FALSE(st.Get(-1));
  EXPECT_FALSE(st.Get(3));
  EXPECT_FALSE(st.Remove(3));
  EXPECT_FALSE(st.Remove(-1));
  EXPECT_EQ(st.Size(), 3u);

  auto first = st.Remove(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->VarName, "a");
  ASSERT_EQ(st.Size(), 2u);
  EXPECT_EQ(st.Get(0)->VarName, "b");
  EXPECT_EQ(st.Get(1)->VarName, "c");

  st.Clear();
  EXPECT_EQ(st.Size(), 0u);
}

TEST(LoopStack, ImageRoundTrip) {
  LoopStack empty;
  EXPECT_EQ(empty.MarshalBinary(), std::vector<uint64_t>{0});

  LoopStack st;
  st.Add(Loop("outer", 1, 10, 1, 10));
  st.Add(Loop("inner", 5, 1, -1, 20));
  std::vector<uint64_t> image = st.MarshalBinary();
  // One count word plus two states of nine words.
  ASSERT_EQ(image.size(), 19u);
  EXPECT_EQ(image[0], 2u);
  image.push_back(12345);  // trailing words are ignored

  LoopStack back;
  // Must vanish, since unmarshalling replaces the contents and does not append.
  back.Add(Loop("stale", 0, 0, 0, 0));
  ASSERT_TRUE(back.UnmarshalBinary(image).has_value());
  ASSERT_EQ(back.Size(), 2u);
  EXPECT_EQ(back.Get(0)->VarName, "outer");
  EXPECT_EQ(back.Get(1)->VarName, "inner");
  EXPECT_EQ(back.Get(1)->Step, -1);
  EXPECT_EQ(back.Get(1)->Entry.Line, 20);
  EXPECT_EQ(back.Get(1)->Entry.Token, 0);
  EXPECT_EQ(back.Get(1)->Code, nullptr);

  ASSERT_TRUE(back.UnmarshalBinary(std::vector<uint64_t>{0}).has_value());
  EXPECT_EQ(back.Size(), 0u);
}

TEST(LoopStack, ImageWhoseCountDoesNotFitFails) {
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* what;
    std::vector<uint64_t> words;
  };
  const Case cases[] = {
      {"empty", {}},
      {"count 2 with one state",
       [] {
         // Ten words leave (10 - 1) / 9 = 1 state of room, less than the count of 2.
         std::vector<uint64_t> w(10, 0);
         w[0] = 2;
         return w;
       }()},
      {"count one word short",
       [] {
         // Here (9 - 1) / 9 = 0, so even one state is refused.
         std::vector<uint64_t> w(9, 0);
         w[0] = 1;
         return w;
       }()},
      // 9 * count + 1 wraps around to 2 in 64 bits, the number of words given.
      {"count that wraps the size", {0x8E38E38E38E38E39u, 0}},
      {"largest count", {huge, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopStack st;
    st.Add(Loop("kept", 1, 2, 1, 0));
    auto r = st.UnmarshalBinary(c.words);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message, "not enough data");
    ASSERT_EQ(st.Size(), 1u);
    EXPECT_EQ(st.Get(0)->VarName, "kept");
  }
}

TEST(LoopStateMap, PutStoresACopy) {
  LoopStateMap m;
  EXPECT_FALSE(m.ContainsKey("i"));
  LoopState s = Loop("i", 0, 1, 1, 0);
  m.Put("i", s);
  EXPECT_TRUE(m.ContainsKey("i"));
  // Keys are compared exactly, so case matters.
  EXPECT_FALSE(m.ContainsKey("I"));
}

}  // namespace
}  // namespace gq::types
