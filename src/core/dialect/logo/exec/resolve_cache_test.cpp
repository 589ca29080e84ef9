#include "core/dialect/logo/exec/resolve_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenType;

TEST(ResolveCache, RemembersEntriesPerTokenUntilCleared) {
  ResolveCache cache;
  auto word = NewToken(TokenType::IDENTIFIER, "fd");
  auto twin = NewToken(TokenType::IDENTIFIER, "fd");
  cache["fd"] = NewToken(TokenType::FUNCTION, "fd");
  EXPECT_EQ(cache.Remembered(word.get()), nullptr);
  cache.Remember(word, cache.find("fd")->second);
  ASSERT_NE(cache.Remembered(word.get()), nullptr);
  EXPECT_EQ(cache.Remembered(word.get()), &cache.find("fd")->second);
  // Another token of the same text is a token of its own.
  EXPECT_EQ(cache.Remembered(twin.get()), nullptr);
  // A new value of the entry is what the remembered token finds.
  cache["fd"] = NewToken(TokenType::KEYWORD, "fd");
  EXPECT_EQ((*cache.Remembered(word.get()))->Type, TokenType::KEYWORD);

  const uint64_t generation = cache.Generation();
  cache.clear();
  EXPECT_EQ(cache.Generation(), generation + 1);
  EXPECT_EQ(cache.Remembered(word.get()), nullptr);
}

// Every clear forgets what came before it and starts a generation, whether the map, the memo,
// both or neither held anything; a word remembered after a clear is forgotten by the next.
TEST(ResolveCache, EachClearForgetsWhatCameSinceTheLast) {
  ResolveCache cache;
  auto word = NewToken(TokenType::IDENTIFIER, "fd");
  for (int round = 0; round < 3; ++round) {
    const uint64_t generation = cache.Generation();
    cache.clear();  // nothing held
    EXPECT_EQ(cache.Generation(), generation + 1);
    cache["fd"] = NewToken(TokenType::FUNCTION, "fd");
    cache.clear();  // the map alone
    EXPECT_TRUE(cache.empty());
    cache["fd"] = NewToken(TokenType::FUNCTION, "fd");
    cache.Remember(word, cache.find("fd")->second);
    ASSERT_NE(cache.Remembered(word.get()), nullptr);
    cache.clear();  // both
    EXPECT_EQ(cache.Remembered(word.get()), nullptr);
    EXPECT_EQ(word.use_count(), 1);
    EXPECT_EQ(cache.Generation(), generation + 3);
  }
}

// A remembered token stays alive, so that no other token takes its address while it is
// remembered; a clear lets it go.
TEST(ResolveCache, HoldsTheTokensItRemembers) {
  ResolveCache cache;
  cache["rt"] = NewToken(TokenType::FUNCTION, "rt");
  std::weak_ptr<types::Token> gone;
  {
    auto word = NewToken(TokenType::IDENTIFIER, "rt");
    gone = word;
    cache.Remember(word, cache.find("rt")->second);
  }
  EXPECT_FALSE(gone.expired());
  // Many other tokens: a slot taken by a later one lets the earlier one go.
  std::vector<types::TokenPtr> others;
  for (int i = 0; i < 4096; ++i) {
    others.push_back(NewToken(TokenType::IDENTIFIER, "rt"));
    cache.Remember(others.back(), cache.find("rt")->second);
  }
  for (const auto& t : others) {
    const auto* entry = cache.Remembered(t.get());
    if (entry) EXPECT_EQ(entry, &cache.find("rt")->second);
  }
  cache.clear();
  EXPECT_TRUE(gone.expired());
  for (const auto& t : others) EXPECT_EQ(cache.Remembered(t.get()), nullptr);
  EXPECT_EQ(others.front().use_count(), 1);
}

// Two words remembered one after the other are both remembered, wherever their records lie: the
// words of one loop that share a set do not put each other out. More words than the memo has
// sets make some pairs share one, whatever the sets are chosen by.
TEST(ResolveCache, KeepsTheLastTwoWordsOfASetBoth) {
  ResolveCache cache;
  cache["fd"] = NewToken(TokenType::FUNCTION, "fd");
  const types::TokenPtr& entry = cache.find("fd")->second;
  std::vector<types::TokenPtr> words;
  for (int i = 0; i < 300; ++i) words.push_back(NewToken(TokenType::IDENTIFIER, "fd"));
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t j = i + 1; j < words.size(); ++j) {
      cache.Remember(words[i], entry);
      cache.Remember(words[j], entry);
      ASSERT_EQ(cache.Remembered(words[i].get()), &entry) << i << " " << j;
      ASSERT_EQ(cache.Remembered(words[j].get()), &entry) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace gq::logo
