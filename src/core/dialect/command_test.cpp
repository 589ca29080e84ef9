/*
 * Tests how CoreFunction checks and stores the inputs of a call, and how Command's flags read
 * back. Most cases set the bounds by hand, run FunctionExecute on a small list and look at the
 * returned status or at the fields left behind.
 */
#include "core/dialect/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::dialect {
namespace {

using types::NewToken;
using types::TokenType;

// Builds a fresh list on each call, so no test shares a list unless it does so on purpose.
types::TokenListPtr Params(std::initializer_list<types::TokenPtr> items) {
  auto list = types::NewTokenList();
  for (const auto& t : items) list->Push(t);
  return list;
}

// The last check compares pointers: a list that holds a token is adopted, not copied.
TEST(CoreFunction, NewFunctionStartsUnknownWithOpenBounds) {
  CoreFunction fn;
  EXPECT_EQ(fn.Name, "unknown");
  EXPECT_EQ(fn.MinParams, -1);
  EXPECT_EQ(fn.MaxParams, -1);
  ASSERT_TRUE(fn.GetStack());
  EXPECT_EQ(fn.GetStack()->Size(), 0);
  auto given = Params({NewToken(TokenType::NUMBER, "1")});
  CoreFunction withParams(given);
  EXPECT_EQ(withParams.GetStack(), given);
}

// An empty error string stands for success.
TEST(CoreFunction, CountsAreCheckedAgainstTheBounds) {
  struct Case {
    int64_t min, max;
    bool allowMore;
    int count;
    std::string error;
  };
  const std::vector<Case> cases = {
      {1, 1, false, 0, "Function ATAN expects at least 1 parameter(s)."},
      {1, 1, false, 1, ""},
      {1, 2, false, 3, "Function ATAN expects at most 2 parameter(s)."},
      {1, 2, true, 3, ""},
      // Open bounds become the type list's length, 1, at the first validation.
      {-1, -1, false, 0, "Function ATAN expects at least 1 parameter(s)."},
      {-1, -1, false, 2, "Function ATAN expects at most 1 parameter(s)."},
  };
  for (const auto& c : cases) {
    // A new object for each case, because the first validation overwrites open bounds and would
    // carry them into the next case.
    CoreFunction fn;
    fn.Name = "ATAN";
    fn.MinParams = c.min;
    fn.MaxParams = c.max;
    fn.SetAllowMoreParams(c.allowMore);
    auto params = types::NewTokenList();
    for (int i = 0; i < c.count; ++i) params->Push(NewToken(TokenType::NUMBER, "1"));
    auto status = fn.FunctionExecute(params);
    EXPECT_EQ(status ? "" : status.error().Message, c.error) << c.min << " " << c.count;
    // Holds for the failing cases too, since the list is stored before it is checked.
    EXPECT_EQ(fn.GetStack(), params);
    if (c.min == -1) {
      EXPECT_EQ(fn.GetMinParams(), 1);
      EXPECT_EQ(fn.GetMaxParams(), 1);
    }
  }
}

// The base type list is a single wildcard, and later inputs fall back to its last entry, so all
// four inputs are compared with NOP.
TEST(CoreFunction, AnyKindOfParameterPasses) {
  CoreFunction fn;
  fn.Name = "F";
  fn.MinParams = 0;
  fn.MaxParams = 4;
  auto list = NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  EXPECT_TRUE(fn.FunctionExecute(
      Params({NewToken(TokenType::INTEGER, "1"), NewToken(TokenType::NUMBER, "2.5"),
              NewToken(TokenType::IDENTIFIER, "w"), list})));
}

// A function whose inputs must be a number and then words.
class TypedFunction : public CoreFunction {
 public:
  std::vector<TokenType> FunctionParams() override {
    return {TokenType::NUMBER, TokenType::IDENTIFIER};
  }
};

// One object serves all four calls, which shows that a failure leaves nothing behind that spoils
// the next call.
TEST(CoreFunction, KindsAreCheckedOnEveryCall) {
  TypedFunction fn;
  fn.Name = "T";
  // Lifts the upper bound of 2 taken from the type list, so that a third input reaches the kind
  // check.
  fn.SetAllowMoreParams(true);
  const auto number = NewToken(TokenType::INTEGER, "1");
  const auto word = NewToken(TokenType::IDENTIFIER, "w");
  // The INTEGER passes as a NUMBER, and the third input is matched against the last kind,
  // IDENTIFIER.
  EXPECT_TRUE(fn.FunctionExecute(Params({number, word, word})));
  auto status = fn.FunctionExecute(Params({number, word, number}));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message, "Function T parameter type mismatch.");
  // The count is checked before the kinds, so a lone word reports the missing parameter and not
  // the mismatch.
  status = fn.FunctionExecute(Params({word}));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message, "Function T expects at least 2 parameter(s).");
  EXPECT_TRUE(fn.FunctionExecute(Params({number, word})));
}

// Guards the const view in ValidateParams: reading the inputs through writable access would detach
// the storage and fail the last check.
TEST(CoreFunction, ValidationLeavesSharedInputsShared) {
  CoreFunction fn;
  fn.MinParams = 0;
  fn.MaxParams = 3;
  const auto caller =
      Params({NewToken(TokenType::IDENTIFIER, "a"), NewToken(TokenType::IDENTIFIER, "b")});
  // Copying the list shares its token storage until one side is written to; the next line confirms
  // that before the call is made.
  auto params = std::make_shared<types::TokenList>(*caller);
  ASSERT_TRUE(params->Content.SharesStorageWith(caller->Content));
  ASSERT_TRUE(fn.FunctionExecute(params));
  EXPECT_TRUE(params->Content.SharesStorageWith(caller->Content));
}

TEST(CoreFunction, OriginFollowsTheInterpreter) {
  // Two weak pointers count as the same when neither owner orders before the other. This also
  // works for empty ones, which the last check needs.
  const auto same = [](const auto& a, const auto& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  };
  // Interpreters told apart by their owners alone.
  const std::shared_ptr<Interpretable> first(std::make_shared<int>(1), nullptr);
  // The aliasing constructor keeps the int's ownership but stores a null pointer. These objects
  // must therefore not be dereferenced, and comparing get() could not tell them apart.
  const std::shared_ptr<Interpretable> second(std::make_shared<int>(2), nullptr);
  CoreFunction fn;
  // Lets the empty lists below pass validation, without which Origin would not be updated.
  fn.MinParams = 0;
  fn.SetEntity(first);
  ASSERT_TRUE(fn.FunctionExecute(Params({})));
  EXPECT_TRUE(same(fn.Origin, std::weak_ptr<Interpretable>(first)));
  // A repeat call with the same interpreter takes the branch that skips the assignment.
  ASSERT_TRUE(fn.FunctionExecute(Params({})));
  EXPECT_TRUE(same(fn.Origin, std::weak_ptr<Interpretable>(first)));
  fn.SetEntity(second);
  ASSERT_TRUE(fn.FunctionExecute(Params({})));
  EXPECT_TRUE(same(fn.Origin, std::weak_ptr<Interpretable>(second)));
  // An empty interpreter has a different owner from second, so Origin is cleared rather than left
  // at the old one.
  fn.SetEntity({});
  ASSERT_TRUE(fn.FunctionExecute(Params({})));
  EXPECT_TRUE(same(fn.Origin, std::weak_ptr<Interpretable>()));
}

TEST(Command, AccessorsReadTheFields) {
  Command cmd;
  EXPECT_FALSE(cmd.IsTracked());
  cmd.SetTracked(true);
  EXPECT_TRUE(cmd.IsTracked());
  // IO returns the command itself, so the flag can be read in the same expression.
  EXPECT_TRUE(cmd.IO().ImmediateModeOnly());
}

}  // namespace
}  // namespace gq::dialect
