#include "core/types/pending_call.h"

#include <gtest/gtest.h>

#include <string>

#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

TokenList Inputs(std::initializer_list<TokenPtr> items) {
  TokenList list;
  for (const auto& t : items) list.Push(t);
  return list;
}

std::shared_ptr<TokenList> ContextOf(std::string_view name, const TokenList& inputs) {
  SetThreadPendingCall("verire", name, &inputs);
  auto ctx = ThreadPendingContext("verire");
  ClearThreadPendingCall();
  return ctx;
}

std::string Text(const std::shared_ptr<TokenList>& ctx) {
  std::string out;
  for (const auto& t : ctx->Content) out += (out.empty() ? "" : " ") + AsString(t);
  return out;
}

TEST(PendingCall, TheContextIsTheNameAndTheInputsOnlyForItsOwnTurtle) {
  const auto in = Inputs({NewToken(TokenType::NUMBER, "10")});
  SetThreadPendingCall("verire", "fd", &in);
  EXPECT_EQ(ThreadPendingContext("libby"), nullptr);
  auto ctx = ThreadPendingContext("verire");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(Text(ctx), "fd 10");
  EXPECT_EQ(ThreadPendingContext("verire"), ctx) << "one call's commands share one list";
  ClearThreadPendingCall();
  EXPECT_EQ(ThreadPendingContext("verire"), nullptr);
}

// A loop records the same statements again and again: equal plain calls share one list, and
// anything that could read differently gets its own.
TEST(PendingCall, RepeatedPlainCallsShareTheirContextAndOthersDoNot) {
  const auto fd1 = Inputs({NewToken(TokenType::NUMBER, "1")});
  const auto rt1 = Inputs({NewToken(TokenType::NUMBER, "1")});
  const auto first = ContextOf("fd", fd1);
  const auto turn = ContextOf("rt", rt1);
  EXPECT_NE(first, turn);
  EXPECT_EQ(ContextOf("fd", Inputs({NewToken(TokenType::NUMBER, "1")})), first);
  EXPECT_EQ(ContextOf("rt", Inputs({NewToken(TokenType::NUMBER, "1")})), turn);

  const auto two = ContextOf("fd", Inputs({NewToken(TokenType::NUMBER, "2")}));
  EXPECT_NE(two, first);
  EXPECT_EQ(Text(two), "fd 2");
  EXPECT_EQ(Text(first), "fd 1") << "a shared context is never rewritten";

  const auto word = ContextOf("fd", Inputs({NewToken(TokenType::WORD, "1")}));
  EXPECT_NE(word, first) << "a word and a number of one text are two inputs";

  auto list = std::make_shared<Token>();
  list->Type = TokenType::LIST;
  list->List = std::make_shared<TokenList>();
  const auto withList = Inputs({list});
  const auto a = ContextOf("setpos", withList);
  const auto b = ContextOf("setpos", withList);
  EXPECT_NE(a, b) << "list inputs are copied every time";
}

// `repeat n [fd 1 rt 0.001 * repcount]`: the turn's input differs every pass, and the move it
// alternates with keeps its one list however many turns pass by.
TEST(PendingCall, ARecurringCallKeepsItsContextAmongCallsThatNeverRecur) {
  const auto move = ContextOf("fd", Inputs({NewToken(TokenType::NUMBER, "1")}));
  for (int i = 0; i < 50; ++i) {
    const auto turn =
        ContextOf("rt", Inputs({NewToken(TokenType::NUMBER, "0.00" + std::to_string(i + 1))}));
    EXPECT_EQ(Text(turn), "rt 0.00" + std::to_string(i + 1));
    ASSERT_EQ(ContextOf("fd", Inputs({NewToken(TokenType::NUMBER, "1")})), move) << "pass " << i;
  }
  EXPECT_NE(ContextOf("fx", Inputs({NewToken(TokenType::NUMBER, "1")})), move)
      << "a name of the same length is another call";
  EXPECT_NE(ContextOf("fd", Inputs({NewToken(TokenType::NUMBER, "2")})), move);
}

// A loop of more statements finds each of its contexts further back among the recent ones, and
// an input that differs there only in its kind or its spacing still gets a list of its own.
TEST(PendingCall, ALongerLoopSharesEachContextItKeeps) {
  const std::vector<std::pair<std::string, std::string>> loop = {
      {"fd", "1"}, {"rt", "1"}, {"up", "2"}, {"dn", "2"}, {"rl", "3"}, {"fd", "3"}};
  std::vector<std::shared_ptr<TokenList>> first;
  for (const auto& [name, value] : loop)
    first.push_back(ContextOf(name, Inputs({NewToken(TokenType::NUMBER, value)})));
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < loop.size(); ++i) {
      const auto& [name, value] = loop[i];
      EXPECT_EQ(ContextOf(name, Inputs({NewToken(TokenType::NUMBER, value)})), first[i])
          << name << " " << value << " in round " << round;
    }
  }
  auto spaced = NewToken(TokenType::NUMBER, "2");
  spaced->SetWSPrefix("  ");
  const auto up = ContextOf("up", Inputs({spaced}));
  EXPECT_NE(up, first[2]);
  EXPECT_EQ(up->Content[0], first[2]->Content[0]) << "the name token is shared";
  EXPECT_NE(ContextOf("dn", Inputs({NewToken(TokenType::WORD, "2")})), first[3]);
}

}  // namespace
}  // namespace gq::types
