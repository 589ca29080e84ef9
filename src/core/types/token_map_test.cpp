/*
 * Checks the map's exact-case keys and the replacement done by a second Put, and that an array of
 * token lists holds its lists by value while the items inside stay shared. Comparing TokenPtr
 * values proves identity, not just equal text.
 */
#include "core/types/token_map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/types/testing/token_test_support.h"
#include "core/types/token_list_array.h"

namespace gq::types {
namespace {

using testsupport::Items;
using testsupport::Word;

TEST(TokenMap, StoresTokensByExactKey) {
  TokenMap map;
  TokenPtr a = Word("1"), b = Word("2");
  map.Put("Name", a);
  EXPECT_TRUE(map.Contains("Name"));
  EXPECT_TRUE(map.ContainsKey("Name"));
  EXPECT_FALSE(map.Contains("name"));
  EXPECT_EQ(map.Get("Name"), a);
  EXPECT_EQ(map.Get("name"), nullptr);
  map.Put("Name", b);
  map.Put("other", a);
  EXPECT_EQ(map.Get("Name"), b);

  std::vector<std::string> keys = map.Keys();
  // Sorting makes the comparison independent of the hash map's iteration order.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "other"}));
  std::vector<TokenPtr> values = map.Values();
  EXPECT_EQ(values.size(), 2u);
  EXPECT_NE(std::find(values.begin(), values.end(), b), values.end());
}

TEST(TokenListArray, HoldsRecordsByValue) {
  TokenPtr shared = Word("s");
  TokenList first = *Items({shared});
  TokenListArray empty;
  TokenListArray one = Add(empty, first);
  EXPECT_EQ(empty.Size(), 0);  // Add gives a new array
  TokenListArray two = Add(one, *Items({Word("t")}));
  EXPECT_EQ(one.Size(), 1);
  ASSERT_EQ(two.Size(), 2);

  // Get reaches the list stored in two, whose size goes from 1 to 2, while the lists in one and
  // first stay at 1.
  two.Get(0).Push(Word("more"));
  EXPECT_EQ(two.Get(0).Size(), 2);
  EXPECT_EQ(one.Get(0).Size(), 1);                  // records are separate
  EXPECT_EQ(one.Get(0).Get(0), two.Get(0).Get(0));  // but share their items
  EXPECT_EQ(first.Size(), 1);
  EXPECT_THROW(two.Get(2), Abort);
  EXPECT_THROW(two.Get(-1), Abort);
}

}  // namespace
}  // namespace gq::types
