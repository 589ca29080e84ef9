#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/control/control_testutil.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using testsupport::CtlDriver;

// The pass it reads through every route a reporter is reached by: the compiled expression, a
// statement's walk, run, map, a procedure, a value kept in a variable or a list; and an extra
// input in parentheses is allowed for that call only.
TEST(Repcount, ReadsThePassOnEveryRoute) {
  CtlDriver c(true);
  testsupport::DefineProc(c.d(), "rc", {}, {"output repcount * 10"});
  struct Case {
    const char* line;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"print repcount", "0"},
      {"repeat 3 [print repcount]", "1; 2; 3"},
      {"repeat 2 [print (repcount)]", "1; 2"},
      {"repeat 2 [print run [repcount]]", "1; 2"},
      {"repeat 2 [show map [repcount] [a b]]", "1 1; 2 2"},
      {"repeat 3 [print rc]", "10; 20; 30"},
      {"repeat 2 [repeat 3 [print repcount] print repcount]", "1; 2; 3; 1; 1; 2; 3; 2"},
      // Each pass's value stays what it was when the next pass reads a new one.
      {"make \"l [] repeat 3 [make \"l lput repcount :l] show :l", "1 2 3"},
      {"make \"k 0 repeat 3 [make \"p :k make \"k repcount] print (list :p :k)", "2 3"},
      {"repeat 3 [make \"s repcount] print :s + repcount", "3"},
      {"repeat 2 [print repcount + repcount * repcount]", "2; 6"},
      {"print (repcount 1)", "0"},
      {"print (repcount 1) print repcount 5", "0; 0!you don't say what to do with 5"},
      {"repeat 2 [print repcount 5]", "1!you don't say what to do with 5"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.Run(k.line), k.expected) << k.line;
}

// The object protocol: the output on the object's stack, and a stack a caller still holds keeps
// the output it was given when the next call comes.
TEST(Repcount, ObjectStackKeptByItsHolder) {
  CtlDriver c(true);
  auto repcount = MakeStandardFunctionREPCOUNT(PrimitiveRow{});
  ASSERT_TRUE(repcount->FunctionExecute(c.d(), nullptr, nullptr, "repcount"));
  types::TokenListPtr first = repcount->GetStack();
  ASSERT_EQ(types::Size(first), 1);
  EXPECT_EQ(first->Content[0]->Content, "0");
  EXPECT_EQ(first->Content[0]->Type, types::TokenType::NUMBER);

  ASSERT_TRUE(repcount->FunctionExecute(c.d(), nullptr, types::NewTokenList(), "repcount"));
  types::TokenListPtr second = repcount->GetStack();
  EXPECT_NE(first, second);
  EXPECT_EQ(types::Size(first), 1);
  EXPECT_EQ(types::Size(second), 1);

  // A stack nobody else holds is cleared and used again.
  const types::TokenList* address = second.get();
  second.reset();
  first.reset();
  ASSERT_TRUE(repcount->FunctionExecute(c.d(), nullptr, nullptr, "repcount"));
  EXPECT_EQ(repcount->GetStack().get(), address);
  EXPECT_EQ(types::Size(repcount->GetStack()), 1);

  // More inputs are allowed for one call only.
  EXPECT_EQ(repcount->GetMaxParams(), 0);
  repcount->SetAllowMoreParams(true);
  EXPECT_GT(repcount->GetMaxParams(), 0);
  ASSERT_TRUE(repcount->FunctionExecute(c.d(), nullptr, nullptr, "repcount"));
  EXPECT_EQ(repcount->GetMaxParams(), 0);
}

}  // namespace
}  // namespace gq::logo
