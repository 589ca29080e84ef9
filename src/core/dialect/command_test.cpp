#include "core/dialect/command.h"

#include <gtest/gtest.h>

#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::dialect {
namespace {

using types::NewToken;
using types::TokenType;

types::TokenListPtr Params(std::initializer_list<types::TokenPtr> items) {
  auto list = types::NewTokenList();
  for (const auto& t : items) list->Push(t);
  return list;
}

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
    CoreFunction fn;
    fn.Name = "ATAN";
    fn.MinParams = c.min;
    fn.MaxParams = c.max;
    fn.SetAllowMoreParams(c.allowMore);
    auto params = types::NewTokenList();
    for (int i = 0; i < c.count; ++i) params->Push(NewToken(TokenType::NUMBER, "1"));
    auto status = fn.FunctionExecute(params);
    EXPECT_EQ(status ? "" : status.error().Message, c.error) << c.min << " " << c.count;
    EXPECT_EQ(fn.GetStack(), params);
    if (c.min == -1) {
      EXPECT_EQ(fn.GetMinParams(), 1);
      EXPECT_EQ(fn.GetMaxParams(), 1);
    }
  }
}

TEST(CoreFunction, AnyKindOfParameterPasses) {
  CoreFunction fn;
  fn.Name = "F";
  fn.MinParams = 0;
  fn.MaxParams = 4;
  auto list = NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  EXPECT_TRUE(fn.FunctionExecute(Params({NewToken(TokenType::INTEGER, "1"),
                                         NewToken(TokenType::NUMBER, "2.5"),
                                         NewToken(TokenType::IDENTIFIER, "w"), list})));
}

TEST(Command, AccessorsReadTheFields) {
  Command cmd;
  EXPECT_FALSE(cmd.IsTracked());
  cmd.SetTracked(true);
  EXPECT_TRUE(cmd.IsTracked());
  EXPECT_TRUE(cmd.IO().ImmediateModeOnly());
}

}  // namespace
}  // namespace gq::dialect
