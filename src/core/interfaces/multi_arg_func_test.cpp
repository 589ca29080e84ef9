/*
 * Drives MultiArgumentFunction::Evaluate against a probe interpreter that records instead of
 * running. CallProbe keeps the arguments of Call, the flags given to Return and the token list
 * handed to ParseTokensForResult, so a test can check both the substituted body and the call
 * around it. Its evaluation also overwrites both positions, which makes a missing restore visible.
 * The tests cover a count mismatch, a normal call, the direct line and a failed evaluation.
 */
#include "core/interfaces/multi_arg_func.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/interfaces/testing/stub_interpretable.h"
#include "core/types/algorithm.h"
#include "core/types/entity_state.h"
#include "core/types/token.h"

namespace gq::interfaces {
namespace {

using types::EntityState;
using types::NewToken;
using types::TokenType;

// Records the call and return, and evaluates by keeping the tokens it was given. The
// evaluation moves the positions, as running a called body would.
class CallProbe : public StubInterpretable {
 public:
  // One recorded Call. Only the size of the stack argument is kept, which is enough to tell the
  // interpreter's own token stack from an empty one.
  struct CallArgs {
    CodeRef target;
    AlgorithmPtr program;
    EntityState state;
    bool isolate;
    std::string prefix;
    int64_t stackSize;
  };

  EntityState GetState() override { return state; }
  AlgorithmPtr GetCode() override { return code; }
  AlgorithmPtr GetDirectAlgorithm() override { return direct; }
  TokenListPtr GetTokenStack() override { return tokenStack; }
  // The stub drops both setters, so without these overrides a position written through SetPC or
  // SetLPC would not show in GetPC or GetLPC.
  void SetPC(const CodeRef& p) override { pc_ = p; }
  void SetLPC(const CodeRef& p) override { lpc_ = p; }
  void Call(const CodeRef& target, AlgorithmPtr program, EntityState s, bool isolate,
            const std::string& prefix, const types::TokenList& stack, DialecterPtr) override {
    // A second Call would replace this record; returns, in contrast, grows with each Return, so an
    // extra Return shows up in the comparison.
    call = CallArgs{target, std::move(program), s, isolate, prefix, stack.Size()};
  }
  Status Return(bool cutLoops) override {
    returns.push_back(cutLoops);
    return {};
  }
  Result<TokenPtr> ParseTokensForResult(const types::TokenList& tokens) override {
    // Stored before the failure check, so the substituted tokens can be inspected even when the
    // evaluation is told to fail.
    evaluated = tokens;
    // Values that no test sets itself: finding them afterwards means that the position was not put
    // back.
    pc_ = CodeRef{999, 9, 9, 9};
    lpc_ = CodeRef{888, 8, 8, 8};
    if (fail) return Fail("EXPECT EXPRESSION");
    return NewToken(TokenType::NUMBER, "42");
  }

  EntityState state = EntityState::RUNNING;
  AlgorithmPtr code = std::make_shared<types::Algorithm>();
  AlgorithmPtr direct = std::make_shared<types::Algorithm>();
  TokenListPtr tokenStack = types::NewTokenList();
  bool fail = false;
  // Stays empty until Call runs, which lets a test tell "never called" from a call with default
  // arguments.
  std::optional<CallArgs> call;
  std::vector<bool> returns;
  types::TokenList evaluated;
};

types::TokenList List(std::vector<TokenPtr> tokens) {
  types::TokenList list;
  list.Content = std::move(tokens);
  return list;
}

// The parameter is spelled "A" and the body uses "a", so a substitution happens only if names
// match without regard to letter case. The body uses that parameter twice and also holds "c",
// which is no parameter and must stay as it is.
MultiArgumentFunction Sum() {
  MultiArgumentFunction f;
  f.Arguments = List({NewToken(TokenType::VARIABLE, "A"), NewToken(TokenType::VARIABLE, "b")});
  f.Expression = List({NewToken(TokenType::VARIABLE, "a"), NewToken(TokenType::OPERATOR, "+"),
                       NewToken(TokenType::VARIABLE, "b"), NewToken(TokenType::VARIABLE, "c"),
                       NewToken(TokenType::VARIABLE, "a")});
  return f;
}

// Reduces tokens to type and text, because comparing TokenPtr values would compare addresses and
// not contents.
std::vector<std::pair<TokenType, std::string>> Shape(const types::TokenList& list) {
  std::vector<std::pair<TokenType, std::string>> out;
  for (const TokenPtr& t : list.Content) out.emplace_back(t->Type, t->Content);
  return out;
}

TEST(MultiArgumentFunction, ArgumentCountMustMatch) {
  CallProbe ent;
  auto got = Sum().Evaluate(ent, List({NewToken(TokenType::NUMBER, "1")}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message, "Function expected 2 but got 1");
  // The count is checked before anything is entered: no Call, and so no Return to balance it.
  EXPECT_FALSE(ent.call.has_value());
  EXPECT_TRUE(ent.returns.empty());
}

TEST(MultiArgumentFunction, SubstitutesArgumentsInsideACallAndRestoresPosition) {
  CallProbe ent;
  ent.tokenStack->Push(NewToken(TokenType::NUMBER, "7"));
  ent.GetPC() = CodeRef{30, 2, 5, 6};
  const MultiArgumentFunction f = Sum();
  // Copies the pointers, not the tokens. The later comparison finds a replaced token; the Shape
  // check after it finds a token edited in place.
  const std::vector<TokenPtr> bodyBefore = f.Expression.Content;

  // The first argument's text is "b", which must not be caught again by parameter b; a variable
  // argument without a variable store reads as 0.
  auto got =
      f.Evaluate(ent, List({NewToken(TokenType::STRING, "b"), NewToken(TokenType::VARIABLE, "v")}));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->Content, "42");

  // Both uses of "a" become the text "b" as a NUMBER although the argument was a STRING, "b"
  // becomes 0, and "c" keeps its VARIABLE type.
  const std::vector<std::pair<TokenType, std::string>> want = {{TokenType::NUMBER, "b"},
                                                               {TokenType::OPERATOR, "+"},
                                                               {TokenType::NUMBER, "0"},
                                                               {TokenType::VARIABLE, "c"},
                                                               {TokenType::NUMBER, "b"}};
  EXPECT_EQ(Shape(ent.evaluated), want);

  ASSERT_TRUE(ent.call.has_value());
  // The call is entered at the current position with its last part cleared: {30, 2, 5, 6} gives
  // {30, 2, 5, 0}. The same value, not the original 6, is what the restore leaves below.
  EXPECT_EQ(ent.call->target, (CodeRef{30, 2, 5, 0}));
  EXPECT_EQ(ent.call->program, ent.code);
  EXPECT_EQ(ent.call->state, EntityState::RUNNING);
  EXPECT_FALSE(ent.call->isolate);
  EXPECT_EQ(ent.call->prefix, "");
  // One, since the interpreter's token stack held the single 7 pushed above.
  EXPECT_EQ(ent.call->stackSize, 1);
  EXPECT_EQ(ent.returns, std::vector<bool>{true});
  EXPECT_EQ(ent.GetPC(), (CodeRef{30, 2, 5, 0}));

  // The body keeps its own tokens, unchanged.
  EXPECT_EQ(f.Expression.Content, bodyBefore);
  EXPECT_EQ(Shape(f.Expression)[0], std::make_pair(TokenType::VARIABLE, std::string("a")));
}

TEST(MultiArgumentFunction, DirectLineUsesDirectPositionAndProgram) {
  CallProbe ent;
  // This state makes Evaluate take GetLPC and GetDirectAlgorithm in place of GetPC and GetCode.
  // The two positions differ, so using the wrong one would change the recorded target.
  ent.state = EntityState::DIRECTRUNNING;
  ent.GetLPC() = CodeRef{0, 1, 3, 2};
  ent.GetPC() = CodeRef{50, 0, 0, 0};
  auto got = Sum().Evaluate(
      ent, List({NewToken(TokenType::NUMBER, "1"), NewToken(TokenType::NUMBER, "2")}));
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(ent.call.has_value());
  EXPECT_EQ(ent.call->program, ent.direct);
  EXPECT_EQ(ent.call->target, (CodeRef{0, 1, 3, 0}));
  EXPECT_EQ(ent.GetLPC(), (CodeRef{0, 1, 3, 0}));
  // The program position is not put back on the direct line.
  EXPECT_EQ(ent.GetPC(), (CodeRef{999, 9, 9, 9}));
}

TEST(MultiArgumentFunction, EvaluationErrorIsPassedOnAfterTheReturn) {
  CallProbe ent;
  ent.fail = true;
  ent.GetPC() = CodeRef{10, 0, 1, 0};
  auto got = Sum().Evaluate(
      ent, List({NewToken(TokenType::NUMBER, "1"), NewToken(TokenType::NUMBER, "2")}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message, "EXPECT EXPRESSION");
  // The call is left exactly once although the evaluation failed; the error is handed on only
  // after the return and the restore.
  EXPECT_EQ(ent.returns, std::vector<bool>{true});
  EXPECT_EQ(ent.GetPC(), (CodeRef{10, 0, 1, 0}));
}

}  // namespace
}  // namespace gq::interfaces
