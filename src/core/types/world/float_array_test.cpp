#include "core/types/world/float_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace gq::types {
namespace {

std::vector<float> Values(const FloatArray& a) { return std::vector<float>(a.begin(), a.end()); }

// Every edit, on an array that stays inline and on one that has gone to the heap.
TEST(FloatArray, EditsMatchAStandardVectorInlineAndOnTheHeap) {
  for (size_t start : {size_t{2}, size_t{9}}) {
    std::vector<float> want;
    FloatArray a;
    for (size_t i = 0; i < start; ++i) {
      want.push_back(float(i));
      a.push_back(float(i));
    }
    EXPECT_EQ(Values(a), want) << start;
    EXPECT_EQ(a.capacity() > FloatArray::kInline, start > FloatArray::kInline);

    a.resize(start + 3, 7);
    want.resize(start + 3, 7);
    const std::vector<float> more{10, 11};
    a.insert(a.begin() + 1, more.begin(), more.end());
    want.insert(want.begin() + 1, more.begin(), more.end());
    a.erase(a.begin(), a.begin() + 2);
    want.erase(want.begin(), want.begin() + 2);
    a.pop_back();
    want.pop_back();
    EXPECT_EQ(Values(a), want) << start;
    EXPECT_EQ(a.front(), want.front());
    EXPECT_EQ(a.back(), want.back());
    EXPECT_TRUE(a == want);
    EXPECT_EQ(static_cast<std::vector<float>>(a), want);
    EXPECT_THROW((void)a.at(a.size()), std::out_of_range);
  }
}

// Copies are deep and moves leave the source empty and usable, whether the values are inline or
// on the heap; assigning over a heap array frees nothing the copy still reads.
TEST(FloatArray, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  for (const std::vector<float>& init :
       {std::vector<float>{1, 2, 3}, std::vector<float>{1, 2, 3, 4, 5, 6, 7}}) {
    FloatArray a(init);
    FloatArray copy = a;
    copy[0] = 99;
    EXPECT_EQ(Values(a), init);

    FloatArray moved = std::move(a);
    EXPECT_EQ(Values(moved), init);
    EXPECT_TRUE(a.empty());  // NOLINT: a moved-from array is empty by contract
    a.push_back(5);
    EXPECT_EQ(Values(a), std::vector<float>{5});

    FloatArray target{8, 8, 8, 8, 8, 8, 8, 8, 8};
    target = copy;
    EXPECT_EQ(target, copy);
    target = std::move(moved);
    EXPECT_EQ(Values(target), init);
    target = target;  // NOLINT: self-assignment keeps the values
    EXPECT_EQ(Values(target), init);
  }
}

TEST(FloatArray, BuildsFromCountsListsAndIterators) {
  EXPECT_EQ(Values(FloatArray(3, 0.5f)), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Values(FloatArray{1, 2}), (std::vector<float>{1, 2}));
  const double d[] = {1.5, 2.5, 3.5, 4.5, 5.5};
  EXPECT_EQ(Values(FloatArray(d, d + 5)), (std::vector<float>{1.5, 2.5, 3.5, 4.5, 5.5}));
  FloatArray a;
  a.assign(6, 2);
  EXPECT_EQ(a.size(), 6u);
  a = {4};
  EXPECT_EQ(Values(a), std::vector<float>{4});
  a.clear();
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace gq::types
