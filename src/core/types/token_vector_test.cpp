#include "core/types/token_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/types/testing/token_test_support.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

using testsupport::ListOf;
using testsupport::Word;

std::vector<std::string> Texts(const TokenVector& items) {
  std::vector<std::string> texts;
  for (const TokenPtr& item : items) texts.push_back(item ? item->Content : "-");
  return texts;
}

TokenVector Words(std::initializer_list<const char*> texts) {
  TokenVector items;
  for (const char* text : texts) items.push_back(Word(text));
  return items;
}

using TextList = std::vector<std::string>;

TEST(TokenVector, CopiesShareUntilEitherSideChanges) {
  struct Case {
    const char* name;
    void (*change)(TokenVector&);
    TextList changed;
  };
  const Case cases[] = {
      {"assign an item", [](TokenVector& v) { v.MutableAt(1) = Word("x"); }, {"a", "x", "c"}},
      {"push back", [](TokenVector& v) { v.push_back(Word("x")); }, {"a", "b", "c", "x"}},
      {"push front", [](TokenVector& v) { v.push_front(Word("x")); }, {"x", "a", "b", "c"}},
      {"insert inside",
       [](TokenVector& v) { v.insert(v.cbegin() + 1, Word("x")); },
       {"a", "x", "b", "c"}},
      {"erase inside", [](TokenVector& v) { v.erase(v.cbegin() + 1); }, {"a", "c"}},
      {"pop back", [](TokenVector& v) { v.pop_back(); }, {"a", "b"}},
      {"take front", [](TokenVector& v) { v.TakeFront(); }, {"b", "c"}},
      {"clear", [](TokenVector& v) { v.clear(); }, {}},
      {"resize", [](TokenVector& v) { v.resize(1); }, {"a"}},
      {"assign all", [](TokenVector& v) { v.assign({Word("x")}); }, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool changeCopy : {true, false}) {
      TokenVector original = Words({"a", "b", "c"});
      TokenVector copy = original;
      EXPECT_TRUE(copy.SharesStorageWith(original));
      c.change(changeCopy ? copy : original);
      EXPECT_EQ(Texts(changeCopy ? copy : original), c.changed);
      EXPECT_EQ(Texts(changeCopy ? original : copy), (TextList{"a", "b", "c"}));
    }
  }
}

TEST(TokenVector, ReadingNeverCopiesButMutableAccessDoes) {
  TokenVector original = Words({"a", "b"});
  TokenVector copy = original;
  const TokenVector& view = copy;
  EXPECT_EQ(view[0]->Content, "a");
  EXPECT_EQ(view.back()->Content, "b");
  for (const TokenPtr& item : view) EXPECT_NE(item, nullptr);
  // Element access on a vector that is not const reads too.
  EXPECT_EQ(copy.front()->Content, "a");
  EXPECT_EQ(copy[1]->Content, "b");
  EXPECT_NE(copy.data(), nullptr);
  for (const TokenPtr& item : copy) EXPECT_NE(item, nullptr);
  EXPECT_TRUE(copy.SharesStorageWith(original));
  copy.MutableFront() = Word("z");  // written through: the copy's own items from now on
  EXPECT_FALSE(copy.SharesStorageWith(original));
  EXPECT_EQ(original.front()->Content, "a");
  EXPECT_EQ(copy.front()->Content, "z");
  // Once alone, a vector changes its buffer in place.
  TokenVector alone = Words({"a", "b"});
  const TokenPtr* before = std::as_const(alone).data();
  alone.MutableAt(0) = Word("x");
  EXPECT_EQ(std::as_const(alone).data(), before);
}

TEST(TokenVector, PutsInFrontShareTheBufferAndClaimEachSlotOnce) {
  TokenVector base = Words({"c"});
  TokenVector b = base.WithFront(Word("b"));
  TokenVector a = b.WithFront(Word("a"));
  EXPECT_TRUE(a.SharesStorageWith(b));
  EXPECT_EQ(Texts(a), (TextList{"a", "b", "c"}));
  EXPECT_EQ(Texts(b), (TextList{"b", "c"}));
  EXPECT_EQ(Texts(base), (TextList{"c"}));
  // b's front slot is claimed by a: a second put onto b must not write it.
  TokenVector other = b.WithFront(Word("z"));
  EXPECT_EQ(Texts(other), (TextList{"z", "b", "c"}));
  EXPECT_EQ(Texts(a), (TextList{"a", "b", "c"}));
  EXPECT_FALSE(other.SharesStorageWith(a));
  // The same at the back.
  TokenVector l1 = base.WithBack(Word("d"));
  TokenVector l2 = base.WithBack(Word("e"));
  EXPECT_EQ(Texts(l1), (TextList{"c", "d"}));
  EXPECT_EQ(Texts(l2), (TextList{"c", "e"}));
  EXPECT_EQ(Texts(base), (TextList{"c"}));
  // A push onto a vector sharing its buffer also claims, never overwrites.
  TokenVector grown = b;
  grown.push_back(Word("p"));
  TokenVector sibling = b;
  sibling.push_back(Word("q"));
  EXPECT_EQ(Texts(grown), (TextList{"b", "c", "p"}));
  EXPECT_EQ(Texts(sibling), (TextList{"b", "c", "q"}));
}

TEST(TokenVector, ClearedVectorsRefillWithoutLettingSharersOverwrite) {
  TokenVector v;
  v.push_front(Word("old"));  // a buffer with room in front of the window
  v.clear();
  for (int round = 0; round < 3; ++round) {
    v.push_back(Word("x"));
    EXPECT_EQ(v.TakeFront()->Content, "x");
    v.clear();
  }
  for (const char* text : {"a", "b", "c", "d", "e"}) v.push_back(Word(text));
  // A slice whose front lies inside v's window must not claim the slot before it.
  TokenVector tail = v.Slice(4, 5);
  TokenVector put = tail.WithFront(Word("z"));
  EXPECT_EQ(Texts(put), (TextList{"z", "e"}));
  EXPECT_EQ(Texts(v), (TextList{"a", "b", "c", "d", "e"}));
  TokenVector grown = v.WithBack(Word("f"));
  TokenVector sibling = v.WithBack(Word("g"));
  EXPECT_EQ(Texts(grown), (TextList{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(Texts(sibling), (TextList{"a", "b", "c", "d", "e", "g"}));
}

TEST(TokenVector, LongRunsOfPutsAndSlicesStayCorrect) {
  // A recursion that puts in front of an accumulator, keeping every stage alive.
  std::vector<TokenVector> stages{TokenVector()};
  for (int i = 0; i < 2000; ++i) stages.push_back(stages.back().WithFront(Word(std::to_string(i))));
  for (size_t n = 0; n < stages.size(); n += 97) {
    ASSERT_EQ(stages[n].size(), n);
    if (n > 0) EXPECT_EQ(stages[n].front()->Content, std::to_string(n - 1));
  }
  EXPECT_EQ(std::as_const(stages.back()).back()->Content, "0");
  // A chain of butfirsts down to nothing.
  TokenVector rest = stages.back();
  int steps = 0;
  while (!rest.empty()) {
    EXPECT_EQ(std::as_const(rest).front()->Content, std::to_string(1999 - steps));
    rest = rest.Slice(1, rest.size());
    ++steps;
  }
  EXPECT_EQ(steps, 2000);
  EXPECT_EQ(stages.back().size(), 2000u);
  EXPECT_TRUE(stages.back().Slice(3, 3).empty());
  EXPECT_TRUE(stages.back().Slice(0, 2001).empty());
}

TEST(TokenVector, SlicesKeepTheirItemsWhenTheSourceChanges) {
  TokenVector items = Words({"a", "b", "c", "d"});
  TokenVector middle = items.Slice(1, 3);
  EXPECT_TRUE(middle.SharesStorageWith(items));
  items.MutableAt(1) = Word("x");
  items.erase(items.cbegin() + 2);
  items.push_back(Word("e"));
  EXPECT_EQ(Texts(middle), (TextList{"b", "c"}));
  EXPECT_EQ(Texts(items), (TextList{"a", "x", "d", "e"}));
  // The slice grows at its back without reaching the source's items.
  TokenVector tail = items.Slice(0, 2);
  tail.push_back(Word("t"));
  EXPECT_EQ(Texts(items), (TextList{"a", "x", "d", "e"}));
  EXPECT_EQ(Texts(tail), (TextList{"a", "x", "t"}));
}

// The fast put at the back gives what push_back gives, on a stack emptied from either end, on a
// shared buffer and past the buffer's room.
TEST(TokenVector, PushBackFastMatchesPushBack) {
  TokenVector fast, slow;
  for (int round = 0; round < 40; ++round) {
    const std::string text = std::to_string(round);
    fast.PushBackFast(Word(text.c_str()));
    slow.push_back(Word(text.c_str()));
    if (round % 3 == 0) {
      fast.TakeFront();
      slow.TakeFront();
    }
    if (round % 7 == 0) {
      while (!fast.empty()) fast.TakeFront();
      slow.clear();
    }
    ASSERT_EQ(Texts(fast), Texts(slow)) << round;
  }
  // A vector sharing the buffer keeps its items.
  TokenVector kept = fast;
  TokenVector front = fast.Slice(0, 1);
  fast.PushBackFast(Word("new"));
  EXPECT_EQ(Texts(kept), Texts(slow));
  EXPECT_EQ(front.size(), 1u);
  slow.push_back(Word("new"));
  EXPECT_EQ(Texts(fast), Texts(slow));
  // An emptied stack starts again at its first slot and does not touch a slice's items.
  TokenVector stack = Words({"a", "b", "c"});
  TokenVector head = stack.Slice(0, 2);
  head = TokenVector();
  stack.TakeFront();
  stack.TakeFront();
  stack.TakeFront();
  stack.PushBackFast(Word("x"));
  stack.PushBackFast(Word("y"));
  EXPECT_EQ(Texts(stack), (TextList{"x", "y"}));
}

// A vector alone on its buffer lets go of the items it still holds when cleared or popped, keeps
// its buffer, and starts again at its first slot; one sharing its buffer leaves the sharer's items.
TEST(TokenVector, ClearAndTakeBackReleaseOnlyWhatTheyHold) {
  const TokenPtr a = Word("a"), b = Word("b"), c = Word("c");
  TokenVector alone;
  for (const TokenPtr& item : {a, b, c}) alone.push_back(item);
  alone.MutableAt(1) = nullptr;  // moved out, as a stack's values are
  const TokenPtr* buffer = std::as_const(alone).data();
  const TokenPtr taken = alone.TakeBack();
  EXPECT_EQ(taken, c);
  EXPECT_EQ(c.use_count(), 2);  // c itself and taken: the slot let go
  EXPECT_EQ(Texts(alone), (TextList{"a", "-"}));
  alone.clear();
  EXPECT_TRUE(alone.empty());
  EXPECT_EQ(a.use_count(), 1);
  alone.PushBackFast(Word("x"));
  EXPECT_EQ(std::as_const(alone).data(), buffer);
  EXPECT_EQ(Texts(alone), (TextList{"x"}));
  EXPECT_EQ(alone.TakeBack()->Content, "x");
  EXPECT_EQ(alone.TakeBack(), nullptr);
  EXPECT_EQ(TokenVector().TakeBack(), nullptr);

  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear" : "take back");
    TokenVector shared = Words({"a", "b", "c"});
    TokenVector sharer = shared;
    if (clear) {
      shared.clear();
      EXPECT_TRUE(shared.empty());
    } else {
      EXPECT_EQ(shared.TakeBack()->Content, "c");
      EXPECT_EQ(Texts(shared), (TextList{"a", "b"}));
    }
    EXPECT_EQ(Texts(sharer), (TextList{"a", "b", "c"}));
    shared.PushBackFast(Word("y"));
    EXPECT_EQ(Texts(sharer), (TextList{"a", "b", "c"}));
  }
}

TEST(TokenVector, ResizeReleasesAndRefillsOnlyItsOwnWindow) {
  // Growing into a slot a sharer put an item in before it went leaves the slot absent.
  TokenVector v = Words({"a", "b"});
  v.reserve(8);
  { TokenVector gone = v.WithBack(Word("stale")); }
  v.resize(4);
  EXPECT_EQ(Texts(v), (TextList{"a", "b", "-", "-"}));
  v.resize(5, Word("f"));
  EXPECT_EQ(Texts(v), (TextList{"a", "b", "-", "-", "f"}));
  // Shrinking a sole user releases the items it drops.
  TokenPtr dropped = v[4];
  v.resize(1);
  EXPECT_EQ(dropped.use_count(), 1);
  EXPECT_EQ(Texts(v), (TextList{"a"}));
  // While shared, neither side sees the other's resize.
  TokenVector shared = v;
  v.resize(3, Word("x"));
  shared.resize(2, Word("y"));
  EXPECT_EQ(Texts(v), (TextList{"a", "x", "x"}));
  EXPECT_EQ(Texts(shared), (TextList{"a", "y"}));
  shared.resize(0);
  EXPECT_TRUE(shared.empty());
  EXPECT_EQ(Texts(v), (TextList{"a", "x", "x"}));
  // Beyond the buffer the general path takes over.
  v.resize(40, Word("z"));
  EXPECT_EQ(v.size(), 40u);
  EXPECT_EQ(v.back()->Content, "z");
}

TEST(TokenVector, VectorOperationsMatchAPlainVector) {
  TokenVector v;
  std::vector<TokenPtr> expected;
  for (int i = 0; i < 40; ++i) {
    TokenPtr t = Word(std::to_string(i));
    switch (i % 5) {
      case 0:
        v.push_back(t);
        expected.push_back(t);
        break;
      case 1:
        v.push_front(t);
        expected.insert(expected.begin(), t);
        break;
      case 2:
        v.insert(v.cbegin() + static_cast<long>(v.size() / 2), t);
        expected.insert(expected.begin() + static_cast<long>(expected.size() / 2), t);
        break;
      case 3:
        v.insert(v.end(), {t, t});
        expected.insert(expected.end(), {t, t});
        break;
      case 4:
        v.erase(v.cbegin() + 1);
        expected.erase(expected.begin() + 1);
        break;
    }
    ASSERT_EQ(Texts(v), Texts(TokenVector(expected))) << "step " << i;
  }
  const std::vector<TokenPtr> three(expected.begin(), expected.begin() + 3);
  v.insert(v.cbegin() + 2, three.begin(), three.end());
  expected.insert(expected.begin() + 2, three.begin(), three.end());
  EXPECT_TRUE(v == expected);
  // Inserting the vector's own items into itself.
  TokenVector self = Words({"a", "b"});
  self.insert(self.cbegin() + 1, self.cbegin(), self.cend());
  EXPECT_EQ(Texts(self), (TextList{"a", "a", "b", "b"}));
  std::vector<TokenPtr> plain = self;
  EXPECT_EQ(plain.size(), 4u);
  self.resize(6);
  EXPECT_EQ(Texts(self), (TextList{"a", "a", "b", "b", "-", "-"}));
  EXPECT_THROW(self.at(6), std::out_of_range);
  TokenVector moved = std::move(self);
  EXPECT_EQ(moved.size(), 6u);
  EXPECT_TRUE(self.empty());
}

TEST(TokenVector, SharersOnOtherThreadsEachGetTheirOwnItems) {
  TokenVector base = Words({"shared"});
  constexpr int kThreads = 4;
  constexpr int kPuts = 300;
  std::vector<TokenVector> results(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        TokenVector mine = base;
        for (int i = 0; i < kPuts; ++i) {
          mine = (i % 2 ? mine.WithBack(Word(std::to_string(t)))
                        : mine.WithFront(Word(std::to_string(t))));
        }
        results[t] = std::move(mine);
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), static_cast<size_t>(kPuts + 1));
    int shared = 0;
    for (const TokenPtr& item : std::as_const(results[t])) {
      if (item->Content == "shared") {
        ++shared;
      } else {
        EXPECT_EQ(item->Content, std::to_string(t));
      }
    }
    EXPECT_EQ(shared, 1);
  }
  EXPECT_EQ(Texts(base), (TextList{"shared"}));
}

TEST(TokenVector, ShortBuffersAndListsComeBackCleanWhenReused) {
  // Made on one thread, dropped on another (more than it keeps), then made again from the kept
  // blocks: every reused slot starts absent and every reused list starts empty.
  std::vector<TokenListPtr> made;
  std::jthread maker([&made] {
    for (int i = 0; i < 5000; ++i) {
      made.push_back(NewTokenList());
      made.back()->Push(Word(std::to_string(i)));
    }
  });
  maker.join();
  ASSERT_EQ(made.size(), 5000u);
  EXPECT_EQ(made[4999]->Content.capacity(), 5u);
  made.clear();
  for (int i = 0; i < 5000; ++i) {
    TokenListPtr list = NewTokenList();
    EXPECT_TRUE(list->Content.empty());
    list->Push(Word("x"));
    list->Content.resize(5);
    ASSERT_EQ(Texts(list->Content), (TextList{"x", "-", "-", "-", "-"}));
    made.push_back(std::move(list));
  }
  std::jthread dropper([made = std::move(made)]() mutable { made.clear(); });
}

TEST(TokenVector, ReservedBuffersOfEverySizeHoldTheirItemsAndComeBackClean) {
  // Each size is asked for twice around a drop, so that the second buffer may be the first one's
  // block again: it starts with every slot absent and holds what it is given.
  for (int round = 0; round < 2; ++round) {
    for (size_t n = 0; n <= 70; ++n) {
      TokenVector items;
      items.reserve(n);
      EXPECT_GE(items.capacity(), n);
      TextList want;
      for (size_t i = 0; i < n; ++i) {
        items.push_back(Word(std::to_string(i)));
        want.push_back(std::to_string(i));
      }
      ASSERT_EQ(Texts(items), want) << n;
      // Grown at both ends past the reserved room while a copy shares the buffer.
      const TokenVector shared = items;
      TokenVector grown = items.WithFront(Word("f")).WithBack(Word("b"));
      for (int i = 0; i < 40; ++i) grown = grown.WithBack(Word("x"));
      ASSERT_EQ(Texts(shared), want) << n;
      ASSERT_EQ(grown.size(), n + 42) << n;
      EXPECT_EQ(grown.front()->Content, "f");
      items.resize(n + 3);
      EXPECT_FALSE(items[n + 2]) << n;
    }
  }
}

TEST(TokenVector, FreeingDeepNestsThatShareBuffersNeedsNoRecursion) {
  // 200,000 levels, each list made by a put in front of a shared empty-then-growing buffer.
  constexpr int kDepth = 200000;
  TokenPtr token = Word("leaf");
  TokenVector spine;
  for (int i = 0; i < kDepth; ++i) {
    TokenPtr outer = NewToken(TokenType::LIST, "");
    outer->List = NewTokenList();
    outer->List->Content = TokenVector().WithFront(std::move(token));
    token = std::move(outer);
    if (i % 1000 == 0)
      spine = spine.WithFront(token);  // some levels also held from a shared buffer
  }
  TokenVector keep = spine.Slice(0, 1);
  token.reset();
  spine = TokenVector();
  EXPECT_EQ(keep.size(), 1u);
  keep.clear();

  // Each level holds the one below twice, as a list of x and x does: the same token in two slots,
  // or two tokens that share one list. The last holder of each level is then the later slot.
  for (const bool sameToken : {true, false}) {
    SCOPED_TRACE(sameToken ? "one token twice" : "two tokens, one list");
    TokenPtr level = Word("leaf");
    for (int i = 0; i < kDepth; ++i) {
      TokenPtr outer = NewToken(TokenType::LIST, "");
      outer->List = NewTokenList();
      TokenPtr second = level;
      if (!sameToken && level->List) {
        second = NewToken(TokenType::LIST, "");
        second->List = level->List;
      }
      outer->List->Content = TokenVector{std::move(level), std::move(second)};
      level = std::move(outer);
    }
    EXPECT_EQ(level->List->Size(), 2);
    level.reset();
  }
}

}  // namespace
}  // namespace gq::types
