/*
 * Pins down how token lists behave: reads of empty and absent lists, changes by position and at
 * both ends, deep copies against shared items, memo lifetimes, deep nesting, searches and trace
 * output. The tests build their input with Items, ListOf and Word, then compare texts where
 * content matters and pointers where it matters whether two lists hold the very same token. Tables
 * of cases cover the searches and the text output. The fixture at the end captures verbose output
 * and resets the global switch and sink afterwards, since both would otherwise carry over into
 * later tests.
 */
#include "core/types/token_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/settings/switches.h"
#include "core/types/testing/token_test_support.h"
#include "log/log.h"

namespace gq::types {
namespace {

using testsupport::CaseFold;
using testsupport::Items;
using testsupport::ListOf;
using testsupport::Word;
using T = TokenType;

// An absent item comes out as "", so these texts cannot tell a gap from an empty word.
std::vector<std::string> Texts(const TokenListPtr& list) { return Strings(list); }

TEST(TokenList, PeeksOfAnEmptyListGiveTheSharedBlank) {
  TokenListPtr empty = NewTokenList();
  // Absent lists stand beside empty ones: both have to give a token that can be read without a
  // null test.
  for (TokenPtr blank :
       {empty->LPeek(), empty->RPeek(), LPeek(empty), RPeek(nullptr), LPeek(nullptr)}) {
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->Type, T::INVALID);
    EXPECT_EQ(blank->Content, "");
  }
  // Compared as pointers, since the blank is one shared token and not a new one for each call.
  EXPECT_EQ(empty->LPeek(), BlankToken());
  EXPECT_EQ(RPeek(nullptr), BlankToken());
  // Removing from an empty list, and Peek, answer with nullptr instead of the blank.
  EXPECT_EQ(empty->Pop(), nullptr);
  EXPECT_EQ(empty->Shift(), nullptr);
  EXPECT_EQ(empty->Peek(), nullptr);
  EXPECT_EQ(empty->Right(), nullptr);
  EXPECT_EQ(empty->Left(), nullptr);
  EXPECT_EQ(Size(nullptr), 0);
}

TEST(TokenList, ReaderConsumesFromTheFrontWithoutChangingTheList) {
  // The gap in the middle shows that a null from Next does not mean the end; AtEnd tells the two
  // apart.
  TokenListPtr list = Items({Word("a"), nullptr, Word("c")});
  TokenReader reader(list);
  EXPECT_EQ(reader.Remaining(), 3);
  EXPECT_EQ(reader.Peek()->Content, "a");
  EXPECT_EQ(reader.Next()->Content, "a");
  EXPECT_EQ(reader.Next(), nullptr);
  // The absent item was consumed like any other, so two calls of Next have moved the position to
  // 2.
  EXPECT_EQ(reader.Position(), 2);
  EXPECT_EQ(reader.Next()->Content, "c");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Next(), nullptr);
  EXPECT_EQ(reader.Peek(), nullptr);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "", "c"}));
  // The reader keeps a raw pointer, so a temporary will do here only because it holds no list.
  TokenReader none(TokenListPtr{});
  EXPECT_TRUE(none.AtEnd());
  EXPECT_EQ(none.Remaining(), 0);
  EXPECT_EQ(none.Next(), nullptr);
}

// [[[ ... [leaf] ... ]]] with the given number of list levels above the leaf word.
TokenPtr Nested(int depth, const std::string& leaf = "leaf") {
  TokenPtr token = Word(leaf);
  // Wraps from the leaf outwards. The returned token is itself one of the levels: Nested(2) is a
  // list token holding a list token that holds the leaf.
  for (int i = 0; i < depth; ++i) token = ListOf({token});
  return token;
}

// Deep enough that one stack frame per level overflows the stack under the sanitizers.
constexpr int kDeep = 50000;

TEST(TokenList, DeeplyNestedListsAreCopiedWalkedMatchedAndFreedWithoutRecursion) {
  TokenPtr deep = Nested(kDeep);
  TokenPtr copy = Copy(deep);
  // The copy is deep: a change at the bottom of the original does not reach it.
  TokenPtr bottom = deep, copyBottom = copy;
  for (int i = 0; i < kDeep; ++i) {
    bottom = bottom->List->Get(0);
    copyBottom = copyBottom->List->Get(0);
    ASSERT_NE(copyBottom, nullptr);
  }
  EXPECT_EQ(copyBottom->Content, "leaf");
  EXPECT_NE(copyBottom, bottom);

  int visited = 0;
  WalkFunc(deep->List, [&](const TokenPtr&) { ++visited; });
  // The walk starts below the outermost token, so it meets kDeep - 1 list tokens and the leaf.
  EXPECT_EQ(visited, kDeep);
  // The list tokens have empty text, so a hit on "^le" shows that the match got down to the leaf.
  EXPECT_TRUE(Match(deep, "^le", false));
  EXPECT_FALSE(Match(deep, "^x", false));
  EXPECT_EQ(Size(Matches(deep->List, "af$", false)), 1);
  bottom.reset();
  copyBottom.reset();
  deep.reset();  // freeing both must not overflow the stack either
  copy.reset();
  // The source is a temporary that is freed at the end of this statement, so the copy has to stand
  // on its own.
  TokenListPtr list = Copy(Nested(kDeep)->List);
  EXPECT_EQ(Size(list), 1);
}

TEST(TokenList, FreeingKeepsSubListsThatOthersHold) {
  TokenPtr inner = ListOf({Word("x"), ListOf({Word("y")})});
  // inner and held both outlive the outer list made below, so freeing that one has to stop at
  // them.
  TokenListPtr held = inner->List;
  { TokenPtr outer = ListOf({inner}); }
  ASSERT_EQ(Size(held), 2);
  EXPECT_EQ(held->Get(1)->List->Get(0)->Content, "y");
  TokenPtr shared = Nested(3);
  // Of the three lists, this holds the middle one. The outermost goes with shared, while the
  // middle and innermost lists stay, along with the leaf.
  TokenListPtr keep = shared->List->Get(0)->List;
  shared.reset();
  EXPECT_EQ(Size(keep), 1);
  EXPECT_EQ(keep->Get(0)->List->Get(0)->Content, "leaf");
}

// Memos belong to one owner each, are freed with the list, and never travel with its items:
// a copy or a moved-to list starts without them, an assigned or moved-from one drops its own.
TEST(TokenList, MemosArePerOwnerAndStayWithTheListAsItWas) {
  // Counts its live instances in a variable of the test, so a memo that leaks or is freed too
  // early shows in alive.
  struct Counted : ListMemo {
    Counted(uint32_t owner, int& alive) : ListMemo(owner), alive(alive) { ++alive; }
    ~Counted() override { --alive; }
    int& alive;
  };
  int alive = 0;
  const auto filled = [] {
    TokenList l;
    l.Push(NewToken(TokenType::WORD, "a"));
    return l;
  };
  {
    TokenList l = filled();
    EXPECT_EQ(l.MemoOf(1), nullptr);
    ListMemo* one = l.AddMemo(std::make_unique<Counted>(1, alive));
    ListMemo* two = l.AddMemo(std::make_unique<Counted>(2, alive));
    // The second memo must not hide the first: both hang in one chain, and MemoOf goes through it
    // by owner.
    EXPECT_EQ(l.MemoOf(1), one);
    EXPECT_EQ(l.MemoOf(2), two);
    EXPECT_EQ(l.MemoOf(3), nullptr);
    EXPECT_EQ(alive, 2);

    TokenList copy(l);
    EXPECT_EQ(copy.MemoOf(1), nullptr);
    EXPECT_EQ(copy.Size(), 1);
    EXPECT_EQ(l.MemoOf(1), one);

    // alive rises to 3 here and falls back to 2 with the assignment, which leaves just the two
    // memos of l.
    copy.AddMemo(std::make_unique<Counted>(1, alive));
    copy = l;  // new items: its memo goes
    EXPECT_EQ(copy.MemoOf(1), nullptr);
    EXPECT_EQ(alive, 2);

    // The memos of l are the only ones left at this point, so a count of 0 shows that the move
    // frees them and carries none over.
    TokenList moved(std::move(l));
    EXPECT_EQ(moved.MemoOf(1), nullptr);
    EXPECT_EQ(l.MemoOf(1), nullptr);
    EXPECT_EQ(alive, 0);

    moved.AddMemo(std::make_unique<Counted>(1, alive));
    TokenList target = filled();
    // Each side now has one memo, so the count of 0 after the assignment shows that both chains
    // were dropped, not just the target's.
    target.AddMemo(std::make_unique<Counted>(1, alive));
    target = std::move(moved);
    EXPECT_EQ(target.MemoOf(1), nullptr);
    EXPECT_EQ(moved.MemoOf(1), nullptr);
    EXPECT_EQ(alive, 0);

    // This memo is still in place when the block ends, which gives the destructor one to free.
    target.AddMemo(std::make_unique<Counted>(4, alive));
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);  // freed with the list

  TokenList scratch;
  scratch.RefuseMemos();
  // The memo is constructed first and then destroyed inside AddMemo, so the count is back at 0
  // afterwards.
  EXPECT_EQ(scratch.AddMemo(std::make_unique<Counted>(1, alive)), nullptr);
  EXPECT_EQ(scratch.MemoOf(1), nullptr);
  EXPECT_EQ(alive, 0);
}

// A memo that shares its list's items (as the evaluator's do) on every level of a deep nest:
// the nest is still freed level by level, and a list whose items changed whole keeps the old
// ones only in its memo until it goes.
TEST(TokenList, MemosSharingTheItemsOfEveryLevelOfADeepNestAreFreedLevelByLevel) {
  struct Sharing : ListMemo {
    // Copying Content shares the storage, so the items of each level have two holders: the list
    // and its memo.
    Sharing(const TokenList& list) : ListMemo(1), items(list.Content) {}
    TokenVector items;
  };
  TokenPtr deep = Nested(kDeep);
  // Goes down through the first items, adding one memo for each level; the leaf has no list and
  // ends the loop.
  for (TokenPtr at = deep; at && at->List; at = at->List->Size() ? at->List->Get(0) : nullptr) {
    ASSERT_NE(at->List->AddMemo(std::make_unique<Sharing>(*at->List)), nullptr);
  }
  TokenPtr renewed = Nested(kDeep);
  auto* memo =
      static_cast<Sharing*>(renewed->List->AddMemo(std::make_unique<Sharing>(*renewed->List)));
  // This replaces only the items and bypasses the list's own assignment, so the memo is not
  // dropped and still has its one old item.
  renewed->List->Content = {Word("new")};
  EXPECT_EQ(memo->items.size(), 1);
  deep.reset();
  // The list takes its memo with it, and the memo in turn lets go of a nest that is still kDeep -
  // 1 levels deep.
  renewed.reset();
}

// The results are compared by pointer: an end has to give back the very token that was put in.
TEST(TokenList, DequeOperationsAtBothEnds) {
  TokenListPtr list = NewTokenList();
  TokenPtr a = Word("a"), b = Word("b"), z = Word("z");
  list->Push(a);
  list->Add(b);
  list->UnShift(z);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"z", "a", "b"}));
  EXPECT_EQ(list->Peek(), b);
  EXPECT_EQ(list->LPeek(), z);
  EXPECT_EQ(list->RPeek(), b);
  EXPECT_EQ(list->Shift(), z);
  EXPECT_EQ(list->Pop(), b);
  EXPECT_EQ(list->Size(), 1);
  list->Push(b);
  EXPECT_EQ(list->Left(), a);
  EXPECT_EQ(list->Right(), b);
  EXPECT_EQ(list->Size(), 0);
}

TEST(TokenList, PositionalAccess) {
  TokenPtr a = Word("a"), b = Word("b"), c = Word("c"), x = Word("x");
  TokenListPtr list = Items({a, b, c});
  EXPECT_EQ(list->Get(1), b);
  EXPECT_EQ(list->Get(-1), nullptr);
  EXPECT_EQ(list->Get(3), nullptr);

  // Remove does nothing for a position out of range on either side, whereas Insert moves such a
  // position to the nearest end.
  EXPECT_EQ(list->Remove(5), nullptr);
  EXPECT_EQ(list->Remove(-1), nullptr);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));

  list->Insert(3, x);  // at the size: appends
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c", "x"}));
  // The list goes from a b c x to a y b c x, and the next insert puts w before all of them.
  list->Insert(1, Word("y"));
  list->Insert(0, Word("w"));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"w", "a", "y", "b", "c", "x"}));
  // Position 2 of six is neither end, so this takes the path that shifts the items behind it.
  EXPECT_EQ(list->Remove(2)->Content, "y");
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"w", "a", "b", "c", "x"}));

  list->Clear();
  EXPECT_EQ(list->Size(), 0);
  // Clear takes only the items; the list stays open until Close.
  EXPECT_TRUE(list->IsOpen());
  list->Close();
  EXPECT_TRUE(list->IsClosed());
  EXPECT_FALSE(list->IsOpen());
}

TEST(TokenList, CopyDropsAbsentItemsAndCopiesSubListsDeeply) {
  TokenPtr inner = ListOf({Word("b")});
  TokenListPtr source = Items({Word("a"), nullptr, inner});
  // Both values differ from those of a new list, so the checks below can tell that the copy did
  // not take them over.
  source->Close();
  source->LineOffset = 7;

  TokenListPtr copy = Copy(source);
  ASSERT_EQ(copy->Size(), 2);
  EXPECT_TRUE(copy->IsOpen());
  EXPECT_EQ(copy->LineOffset, 0);
  EXPECT_NE(copy->Get(0), source->Get(0));
  EXPECT_EQ(copy->Get(0)->Content, "a");
  // One change is to the copied sub-list and the next to a token inside it; neither may reach the
  // source.
  copy->Get(1)->List->Push(Word("c"));
  copy->Get(1)->List->Get(0)->Content = "changed";
  EXPECT_EQ(Texts(inner->List), (std::vector<std::string>{"b"}));
  // A typed null is needed, because Copy also takes a token and a bare nullptr would be ambiguous.
  EXPECT_EQ(Size(Copy(TokenListPtr())), 0);
}

// The distinct lists reachable from the list, each once.
std::unordered_set<const TokenList*> DistinctLists(const TokenListPtr& list) {
  std::unordered_set<const TokenList*> seen{list.get()};
  std::vector<const TokenList*> pending{list.get()};
  while (!pending.empty()) {
    const TokenList* at = pending.back();
    pending.pop_back();
    for (const TokenPtr& item : std::as_const(at->Content)) {
      // insert reports whether the list is new, so one reached along several paths is queued once.
      // Without that, the shapes below would be walked along 65536 paths for 16 doubling levels.
      if (item && item->List && seen.insert(item->List.get()).second)
        pending.push_back(item->List.get());
    }
  }
  return seen;
}

TEST(TokenList, CopyOfSharedStructureCopiesEachSharedListOnceAndStaysApart) {
  // Copied as a tree, each level would double the copy.
  constexpr int kLevels = 16;
  struct Case {
    const char* name;
    // The next level from the one below.
    TokenListPtr (*next)(const TokenListPtr& below);
  };
  // Sets the list directly, so two tokens can refer to the same one.
  const auto asToken = [](const TokenListPtr& list) {
    TokenPtr t = NewToken(TokenType::LIST, "");
    t->List = list;
    return t;
  };
  // Being static, it needs no capture, and only lambdas without captures convert to the function
  // pointer in Case.
  static const auto kAsToken = asToken;
  for (const Case& c : {
           Case{"one token twice",
                [](const TokenListPtr& below) {
                  TokenPtr t = kAsToken(below);
                  return Items({t, t});
                }},
           Case{"two tokens, one list",
                [](const TokenListPtr& below) {
                  return Items({kAsToken(below), kAsToken(below)});
                }},
           Case{"one slot seen through two views of its storage",
                [](const TokenListPtr& below) {
                  // whole and part are two different lists whose first items are the same token,
                  // so sharing has to be kept across them.
                  TokenListPtr whole = Items({kAsToken(below), Word("w")});
                  TokenListPtr part = NewTokenList();
                  part->Content = std::as_const(whole->Content).Slice(0, 1);
                  return Items({kAsToken(whole), kAsToken(part)});
                }},
       }) {
    SCOPED_TRACE(c.name);
    TokenListPtr top = Items({Word("leaf")});
    for (int i = 0; i < kLevels; ++i) top = c.next(top);
    const auto source = DistinctLists(top);
    TokenListPtr copy = Copy(top);
    const auto copied = DistinctLists(copy);
    // The first two cases have 17 lists, one for each of the 16 levels and one for the leaf. The
    // third has 49, as each of its levels adds three.
    EXPECT_EQ(copied.size(), source.size());
    for (const TokenList* list : copied)
      EXPECT_FALSE(source.contains(list)) << "the copy shares a source list";
    // Down the first items to the leaf, as in the source.
    TokenListPtr at = copy;
    while (at->Get(0) && at->Get(0)->List) at = at->Get(0)->List;
    EXPECT_EQ(Texts(at), (std::vector<std::string>{"leaf"}));
  }
}

TEST(TokenList, SubListAndReverseShareItems) {
  TokenPtr a = Word("a"), b = Word("b"), c = Word("c");
  TokenListPtr list = Items({a, b, c});
  // Comparing token pointers shows that the items are shared and not copied.
  EXPECT_EQ(SubList(list, -3, 99)->Content, (std::vector<TokenPtr>{a, b, c}));
  EXPECT_EQ(SubList(list, 1, 3)->Content, (std::vector<TokenPtr>{b, c}));
  EXPECT_EQ(SubList(list, 2, 1)->Size(), 0);
  EXPECT_EQ(SubList(TokenListPtr(), 0, 3)->Size(), 0);
  // Even the full range gives a new record, so closing the result leaves the source open.
  EXPECT_NE(SubList(list, 0, 3), list);
  EXPECT_EQ(Reverse(list)->Content, (std::vector<TokenPtr>{c, b, a}));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Reverse(TokenListPtr())->Size(), 0);
}

TEST(TokenList, AsStringJoinsDisplayTexts) {
  struct Case {
    TokenListPtr list;
    std::string expected;
  };
  // The row with "yes" shows that display text is not the raw Content that Strings returns: a
  // STRING gets quotes and this BOOLEAN prints as true.
  const Case cases[] = {
      {Items({Word("a"), Word(""), Word("b")}), "a  b"},
      {Items({Word(""), Word("b")}), "b"},  // nothing before: no space
      {Items({NewToken(T::STRING, "s"), NewToken(T::BOOLEAN, "yes"), Word("w")}), "\"s\" true w"},
      {Items({}), ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AsString(c.list), c.expected);
}

TEST(TokenList, MatchesKeepsCopiesOfMatchingItems) {
  TokenPtr apple = Word("apple");
  // The word grape lies in a sub-list, and its list token matches through it, so the whole list
  // counts as one of the two hits.
  TokenListPtr list = Items({apple, Word("pear"), ListOf({Word("grape")}), Word("plum")});
  TokenListPtr found = Matches(list, "ap", false);
  EXPECT_EQ(AsString(found), "apple ");  // the list item's own text is empty
  ASSERT_EQ(found->Size(), 2);
  EXPECT_NE(found->Get(0), apple);
  EXPECT_EQ(Texts(Matches(list, "ap", true)), (std::vector<std::string>{"pear", "plum"}));
  // An unclosed bracket is no valid pattern, which gives an empty result and no exception.
  EXPECT_EQ(Matches(list, "[", false)->Size(), 0);
}

TEST(TokenList, WalkFuncVisitsDepthFirstEachItemBeforeItsSubList) {
  // a [b [c]] d
  TokenListPtr list =
      Items({Word("a"), ListOf({Word("b"), ListOf({Word("c")}, "L2")}, "L1"), Word("d")});
  // The walk has to skip this gap, as the visitor below reads t->Content without a null test.
  list->Push(nullptr);
  std::vector<std::string> seen;
  WalkFunc(list, [&](const TokenPtr& t) { seen.push_back(t->Content); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "L1", "b", "L2", "c", "d"}));
  WalkFunc(list, nullptr);
}

TEST(TokenList, EqualsComparesTextsPositionByPosition) {
  EXPECT_TRUE(Equals(TokenListPtr(), TokenListPtr()));
  EXPECT_TRUE(Equals(TokenListPtr(), NewTokenList()));
  TokenListPtr lower = Items({Word("a"), Word("b")});
  TokenListPtr upper = Items({Word("A"), Word("B")});
  {
    // Whether "a" equals "A" depends on this setting, so both states are tried, each in a scope of
    // its own.
    CaseFold fold(false);
    EXPECT_FALSE(Equals(lower, upper));
  }
  {
    CaseFold fold(true);
    EXPECT_TRUE(Equals(lower, upper));
  }
  // Kinds play no part: an IDENTIFIER "a" equals the word, and so does a list token whose own text
  // is "b".
  EXPECT_TRUE(Equals(lower, Items({NewToken(T::IDENTIFIER, "a"), ListOf({}, "b")})));
  EXPECT_FALSE(Equals(lower, Items({Word("a")})));
  EXPECT_FALSE(Equals(lower, nullptr));
}

TEST(TokenList, IndexOfNSkipsUpToStartAndMatchesKindAndText) {
  // positions: 0 x IDENTIFIER, 1 y WORD, 2 X WORD, 3 z KEYWORD
  TokenListPtr list =
      Items({NewToken(T::IDENTIFIER, "x"), Word("y"), Word("X"), NewToken(T::KEYWORD, "z")});
  struct Case {
    int64_t start;
    TokenType kind;
    const char* text;
    int64_t expected;
  };
  // start itself is left out: -1 finds "x" at 0, while 0 goes past it to the "X" at 2. From 2
  // onwards no WORD is left, since position 3 holds a KEYWORD.
  const Case cases[] = {
      {-1, T::INVALID, "x", 0}, {0, T::INVALID, "x", 2},   {-1, T::WORD, "x", 2},
      {0, T::WORD, "", 1},      {1, T::WORD, "", 2},       {2, T::WORD, "", -1},
      {-1, T::KEYWORD, "Z", 3}, {-1, T::KEYWORD, "x", -1}, {3, T::INVALID, "", -1},
      {99, T::INVALID, "", -1}, {-50, T::INVALID, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << String(c.kind) << " " << c.text);
    EXPECT_EQ(IndexOfN(list, c.start, c.kind, c.text), c.expected);
  }
  TokenListPtr first = Items({Word("only"), Word("other")});
  // The word is in the list, but at position 0, where IndexOf does not look.
  EXPECT_EQ(IndexOf(first, T::INVALID, "only"), -1);
  EXPECT_EQ(IndexOf(first, T::INVALID, "OTHER"), 1);
  EXPECT_EQ(IndexOfN(nullptr, -1, T::INVALID, ""), -1);
}

TEST(TokenList, IndexOfTokenNComparesListsByItemsAndOthersByText) {
  TokenPtr sub = ListOf({Word("b"), Word("c")});
  TokenListPtr list = Items({Word("a"), sub, NewToken(T::STRING, "B"), Word("x")});
  struct Case {
    int64_t start;
    TokenPtr token;
    int64_t expected;
  };
  // Here start is included: 0 finds the "a" at position 0 and 1 misses it. The LIST rows use new
  // tokens, so the hit at 1 comes from equal items and not from the same pointer.
  const Case cases[] = {
      {0, NewToken(T::IDENTIFIER, "b"), 2},  // the item's kind is not looked at
      {0, Word("A"), 0},
      {1, Word("a"), -1},
      {-5, Word("a"), 0},
      {0, ListOf({Word("b"), Word("c")}), 1},
      {2, ListOf({Word("b"), Word("c")}), -1},
      {0, ListOf({}, "x"), -1},  // a list never matches a word
      {0, TokenPtr(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << DebugString(c.token));
    EXPECT_EQ(IndexOfTokenN(list, c.start, c.token), c.expected);
  }
  EXPECT_EQ(IndexOfToken(list, Word("X")), 3);
  EXPECT_EQ(IndexOfToken(nullptr, Word("X")), -1);
}

TEST(TokenList, FindCommandListsReportsListsThatStartWithACommand) {
  // The text is the same for each of these tokens, so only the kind can decide.
  auto first = [](TokenType kind) { return NewToken(kind, "w"); };
  TokenListPtr list = Items({
      ListOf({first(T::KEYWORD), Word("10")}),       // 0 yes
      ListOf({NewToken(T::NUMBER, "1")}),            // 1 no
      ListOf({ListOf({first(T::IDENTIFIER)})}),      // 2 yes: nested command
      ListOf({ListOf({NewToken(T::NUMBER, "1")})}),  // 3 no
      ListOf({}),                                    // 4 no
      Word("fd"),                                    // 5 no: not a list
      ListOf({first(T::COMMENT)}),                   // 6 yes
      ListOf({ListOf({first(T::COMMENT)})}),         // 7 no: comment only at the top
      ListOf({first(T::VIRTUALFUNC)}),               // 8 yes
      ListOf({ListOf({})}),                          // 9 no
  });
  // A COMMANDLIST as the first item is looked into just like a LIST, and the keyword inside makes
  // position 10 count.
  TokenPtr commands = NewToken(T::COMMANDLIST, "");
  commands->List = Items({first(T::DYNAMICKEYWORD)});
  list->Push(ListOf({commands}));  // 10 yes
  EXPECT_EQ(FindCommandLists(list), (std::vector<int64_t>{0, 2, 6, 8, 10}));
  EXPECT_TRUE(FindCommandLists(nullptr).empty());
}

class TokenListTracing : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetVerboseSink([this](std::string_view text) {
      // The lock covers a sink call from another thread while the test reads the lines.
      std::lock_guard lock(mu_);
      lines_.emplace_back(text);
    });
  }
  void TearDown() override {
    settings::Verbose.store(false);
    // The sink captured this, so it has to be removed before the fixture is destroyed.
    log::SetVerboseSink(nullptr);
  }
  std::vector<std::string> Lines() {
    // Returns a copy made under the lock, so the caller can read it while the sink goes on
    // appending.
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST_F(TokenListTracing, SearchesPrintOneLinePerComparedItemOnlyWhileVerbose) {
  TokenListPtr list = Items({Word("a"), Word("b")});
  TokenListPtr other = Items({Word("a"), Word("B")});
  // The same kind of calls run first with the switch off, where they have to print nothing.
  IndexOfN(list, -1, T::INVALID, "b");
  Equals(list, other);
  EXPECT_TRUE(Lines().empty());

  settings::Verbose.store(true);
  EXPECT_EQ(IndexOfN(list, -1, T::INVALID, "b"), 1);
  EXPECT_FALSE(Equals(list, other));
  EXPECT_EQ(IndexOfToken(list, Word("a")), 0);
  std::vector<std::string> lines = Lines();
  // IndexOfN prints two lines, as it passes "a" before it finds "b". Equals also prints two, the
  // second for the pair that differs, and IndexOfToken prints one and stops at position 0.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], ">> tok.Content=a, tcontent=b\n");
  EXPECT_EQ(lines[1], ">> tok.Content=b, tcontent=b\n");
  EXPECT_EQ(lines[2], "List.Equals.compare tl[0]=a, l[0]=a\n");
  EXPECT_EQ(lines[3], "List.Equals.compare tl[1]=b, l[1]=B\n");
  // rfind from position 0 tests for a prefix, so the rest of the debug text is left open.
  EXPECT_EQ(lines[4].rfind("Comparing tok={Content:a Type:WORD", 0), 0u) << lines[4];
  EXPECT_NE(lines[4].find(", t={Content:a"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[4].back(), '\n');
}

}  // namespace
}  // namespace gq::types
