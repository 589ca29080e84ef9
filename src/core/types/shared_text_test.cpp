#include "core/types/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace gq::types {
namespace {

TEST(SharedText, CopiesShareAndAnEqualTextKeepsTheSharedOne) {
  const SharedText a(std::string("wheel"));
  SharedText b = a;
  EXPECT_TRUE(b.SameAs(a));
  EXPECT_EQ(b.str(), "wheel");
  b = std::string("wheel");  // the same text: still the shared one
  EXPECT_TRUE(b.SameAs(a));
  b = "spoke";
  EXPECT_FALSE(b.SameAs(a));
  EXPECT_EQ(a.str(), "wheel");  // the text of a copy never changes under it
  EXPECT_EQ(b, "spoke");
  b = a;
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a, "wheel");
}

TEST(SharedText, EmptyHoldsNothingAndComparesAsText) {
  struct Case {
    SharedText text;
    std::string want;
    bool empty;
  };
  const std::vector<Case> cases = {
      {SharedText(), "", true},
      {SharedText(""), "", true},
      {SharedText(std::string_view("tag")), "tag", false},
      {SharedText("a longer text than any string keeps inline"),
       "a longer text than any string keeps inline", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.str(), c.want);
    EXPECT_EQ(c.text.empty(), c.empty) << c.want;
    EXPECT_EQ(c.text, SharedText(c.want)) << c.want;  // equal texts made apart compare equal
    EXPECT_EQ(c.text.size(), c.want.size());
  }
  EXPECT_TRUE(SharedText() == SharedText(""));
  EXPECT_LT(SharedText("a"), SharedText("b"));
  EXPECT_EQ("x" + SharedText("y"), "xy");
}

// Copies made and dropped on many threads at once leave the text whole and freed once (the
// address checker reports a double free or a leak otherwise).
TEST(SharedText, ThreadsCopyAndDropOneText) {
  const SharedText shared("turtle");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        SharedText copy = shared;
        SharedText moved = std::move(copy);
        if (moved.str() != "turtle") std::abort();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared, "turtle");
}

}  // namespace
}  // namespace gq::types
