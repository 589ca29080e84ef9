#include "core/types/algorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/types/token_list.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using Tok = std::pair<TokenType, std::string>;

Statement Stmt(std::initializer_list<Tok> tokens) {
  Statement s{NewTokenList()};
  for (const auto& [type, text] : tokens) s.TokenList->Push(NewToken(type, text));
  return s;
}

Line OneLine(std::initializer_list<Tok> tokens) { return Line{Stmt(tokens)}; }

TEST(Algorithm, EmptyStoreHasNoLinesAndAnEmptyListing) {
  Algorithm a;
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.GetLowIndex(), -1);
  EXPECT_EQ(a.GetHighIndex(), -1);
  EXPECT_EQ(a.NextAfter(0), -1);
  EXPECT_EQ(a.PrevAfter(0), -1);
  EXPECT_TRUE(a.GetSortedKeys().empty());
  EXPECT_EQ(a.String(), "");
  EXPECT_EQ(a.Checksum(), "d41d8cd98f00b204e9800998ecf8427e");
  const auto [line, found] = a.Get(10);
  EXPECT_FALSE(found);
  EXPECT_TRUE(line.empty());
}

TEST(Algorithm, PutReplacesRemoveForgetsAndKeysFollowChanges) {
  Algorithm a;
  a.Put(30, OneLine({{TokenType::KEYWORD, "END"}}));
  a.Put(10, OneLine({{TokenType::KEYWORD, "PRINT"}}));
  a.Put(20, OneLine({{TokenType::KEYWORD, "STOP"}}));
  EXPECT_EQ(a.GetSortedKeys(), (AlgorithmKeys{10, 20, 30}));

  const Line replacement = {Stmt({{TokenType::KEYWORD, "CS"}}), Stmt({})};
  a.Put(20, replacement);
  const auto [line, found] = a.Get(20);
  ASSERT_TRUE(found);
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[0].TokenList, replacement[0].TokenList) << "lines share their token lists";

  a.Remove(10);
  a.Remove(99);
  EXPECT_EQ(a.Size(), 2);
  EXPECT_FALSE(a.ContainsKey(10));
  EXPECT_TRUE(a.ContainsKey(30));
  EXPECT_EQ(a.GetSortedKeys(), (AlgorithmKeys{20, 30}));
  EXPECT_EQ(a.GetLowIndex(), 20);
  EXPECT_EQ(a.GetHighIndex(), 30);
  EXPECT_EQ(IndexOf(a.GetSortedKeys(), 30), 1);
  EXPECT_EQ(IndexOf(a.GetSortedKeys(), 10), -1);
}

TEST(Algorithm, NextAndPrevFindNeighboursOfAnyNumber) {
  Algorithm a;
  a.Put(10, Line{});
  a.Put(30, Line{});
  a.Put(-5, Line{});
  struct Case {
    int64_t n, next, prev;
  };
  const Case cases[] = {
      {10, 30, -5}, {15, 30, 10}, {30, -1, 10}, {40, -1, 30}, {20, 30, 10},
      {5, 10, -5},  {-5, 10, -1}, {-9, -5, -1}, {-1, 10, -5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.NextAfter(c.n), c.next) << "NextAfter(" << c.n << ")";
    EXPECT_EQ(a.PrevAfter(c.n), c.prev) << "PrevAfter(" << c.n << ")";
  }
  a.Remove(-5);
  EXPECT_EQ(a.PrevAfter(10), -1);
  EXPECT_EQ(a.PrevAfter(5), -1);
  EXPECT_EQ(a.NextAfter(-9), 10);
}

// The gap is far beyond what a walk over the numbers between could cover: a walk never ends.
TEST(Algorithm, FarApartLinesAnswerAtOnce) {
  constexpr int64_t kFar = 1'000'000'000'000'000'000;
  Algorithm a;
  a.Put(1, OneLine({{TokenType::KEYWORD, "FD"}}));
  a.Put(kFar, OneLine({{TokenType::KEYWORD, "BK"}}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a.NextAfter(1), kFar);
  EXPECT_EQ(a.NextAfter(2), kFar);
  EXPECT_EQ(a.NextAfter(kFar), -1);
  EXPECT_EQ(a.PrevAfter(kFar), 1);
  EXPECT_EQ(a.PrevAfter(kFar - 1), 1);
  EXPECT_EQ(a.String(), "1  FD\r\n1000000000000000000  BK\r\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
}

TEST(Algorithm, ListingSpacesTokensByKind) {
  struct Case {
    const char* name;
    Line line;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"statements joined",
       {Stmt({{TokenType::KEYWORD, "PRINT"}, {TokenType::VARIABLE, "X"}}),
        Stmt({{TokenType::KEYWORD, "END"}})},
       "10  PRINT X : END\r\n"},
      {"separator unspaced",
       OneLine(
           {{TokenType::VARIABLE, "A"}, {TokenType::SEPARATOR, ","}, {TokenType::VARIABLE, "B"}}),
       "10  A, B\r\n"},
      {"string quoted",
       OneLine({{TokenType::KEYWORD, "PRINT"}, {TokenType::STRING, "hi"}, {TokenType::WORD, "w"}}),
       "10  PRINT \"hi\"w\r\n"},
      {"no double space",
       OneLine({{TokenType::WORD, "a "},
                {TokenType::NUMBER, "5"},
                {TokenType::OPERATOR, "+"},
                {TokenType::INTEGER, "2"}}),
       "10  a 5 +2\r\n"},
      {"empty line", Line{}, "10  \r\n"},
      {"empty statements", {Stmt({}), Statement{}}, "10   : \r\n"},
  };
  for (const Case& c : cases) {
    Algorithm a;
    a.Put(10, c.line);
    EXPECT_EQ(a.String(), c.expected) << c.name;
  }
}

TEST(Algorithm, ChecksumDigestsTheListing) {
  Algorithm a;
  a.Put(10, {Stmt({{TokenType::KEYWORD, "PRINT"}, {TokenType::VARIABLE, "X"}}),
             Stmt({{TokenType::KEYWORD, "END"}})});
  EXPECT_EQ(a.Checksum(), "28eb5c41472b8cecb8d51c44ee93f95a");
}

TEST(Algorithm, NegativeLowestLineListsAsEmpty) {
  Algorithm a;
  a.Put(-5, OneLine({{TokenType::KEYWORD, "FD"}}));
  a.Put(10, OneLine({{TokenType::KEYWORD, "BK"}}));
  EXPECT_EQ(a.String(), "");
  EXPECT_EQ(a.Checksum(), "d41d8cd98f00b204e9800998ecf8427e");
  a.Remove(-5);
  EXPECT_EQ(a.String(), "10  BK\r\n");
}

TEST(Algorithm, ConcurrentWritersAndReadersSeeAConsistentStore) {
  Algorithm a;
  a.Put(0, Line{});
  std::atomic<bool> bad = false;
  {
    std::vector<std::jthread> threads;
    for (int w = 0; w < 2; ++w) {
      threads.emplace_back([&, w] {
        for (int64_t i = 1; i <= 300; ++i) {
          a.Put(i * 2 + w, OneLine({{TokenType::KEYWORD, "FD"}}));
          if (i % 3 == 0) a.Remove(i * 2 + w);
        }
      });
    }
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const AlgorithmKeys keys = a.GetSortedKeys();
        if (!std::is_sorted(keys.begin(), keys.end())) bad = true;
        const int64_t next = a.NextAfter(0);
        if (next != -1 && next <= 0) bad = true;
        if (a.String().rfind("0  ", 0) != 0) bad = true;
      }
    });
  }
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(a.Size(), 1 + 2 * 200);
  EXPECT_EQ(a.GetHighIndex(), 599);
}

}  // namespace
}  // namespace gq::types
