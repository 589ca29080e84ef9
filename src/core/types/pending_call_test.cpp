#include "core/types/pending_call.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/decimal/decimal.h"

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

// A number worked out afresh each call is kept as its value, not as a copied token: what the
// context reads back must be the copy it stood for, field by field.
TEST(PendingCall, AWorkedOutNumberReadsBackAsItsCopy) {
  const auto step = decimal::Decimal::Parse("0.001");
  ASSERT_TRUE(step.has_value());
  const auto product = step->Mul(decimal::Decimal(int64_t{137}));
  ASSERT_TRUE(product.has_value());
  const auto third = decimal::Decimal(int64_t{1}).Div(decimal::Decimal(int64_t{3}));
  ASSERT_TRUE(third.has_value());
  // A value whose text was set apart from it: the text alone would not read back as the value.
  auto apart = NewToken(TokenType::NUMBER, "2");
  apart->FloatVal = *decimal::Decimal::Parse("2.5");
  const std::vector<TokenPtr> inputs = {
      NewNumberToken(*product),
      NewNumberToken(decimal::Decimal(int64_t{-40})),
      NewToken(TokenType::NUMBER, "1.50"),
      NewToken(TokenType::INTEGER, "007"),
      NewNumberToken(*third),                              // a text longer than a short one
      NewToken(TokenType::NUMBER, "123456789012345.125"),  // likewise, typed
      apart,
  };
  for (const auto& input : inputs) {
    const auto in = Inputs({input});
    SetThreadPendingCall("verire", "rt", &in);
    const CmdContext ctx = ThreadPendingContext("verire");
    ClearThreadPendingCall();
    ASSERT_TRUE(ctx);
    const TokenPtr expect = Copy(input);
    const CmdContext again = ctx;
    ASSERT_EQ(ctx->Size(), 2) << input->Content;
    EXPECT_EQ(again.get(), ctx.get()) << "every read sees one list";
    const TokenPtr& got = ctx->Content[1];
    EXPECT_EQ(ctx->Content[0]->Type, TokenType::IDENTIFIER);
    EXPECT_EQ(ctx->Content[0]->Content, "rt");
    EXPECT_EQ(got->Type, expect->Type) << input->Content;
    EXPECT_EQ(got->Content, expect->Content);
    EXPECT_TRUE(got->FloatVal == expect->FloatVal) << input->Content;
    EXPECT_EQ(got->NumericCached, expect->NumericCached) << input->Content;
    EXPECT_EQ(got->AsFloat(), expect->AsFloat()) << input->Content;
    EXPECT_EQ(got->AsInteger(), expect->AsInteger()) << input->Content;
    EXPECT_EQ(AsString(got), AsString(expect));
    EXPECT_NE(got, input) << "the context never holds the caller's token";
  }
}

// The first reads of a kept context may come from several threads at once; all get one list.
TEST(PendingCall, AKeptContextIsMadeOnceWhoeverReadsItFirst) {
  for (int round = 0; round < 20; ++round) {
    const auto in = Inputs({NewToken(TokenType::NUMBER, "0.5" + std::to_string(round))});
    SetThreadPendingCall("verire", "lt", &in);
    const CmdContext ctx = ThreadPendingContext("verire");
    ClearThreadPendingCall();
    std::vector<TokenList*> seen(4);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = ctx.get(); });
    for (auto& r : readers) r.join();
    for (TokenList* s : seen) ASSERT_EQ(s, seen[0]);
    EXPECT_EQ(Text(ctx), "lt 0.5" + std::to_string(round));
  }
}

}  // namespace
}  // namespace gq::types
