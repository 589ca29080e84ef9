#include "core/dialect/logo/exec/primitive_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using types::NewToken;
using types::TokenType;

// A function object with both ways: the protocol leaves "protocol" on its stack, the direct way
// answers the number of inputs it was handed and where they lay.
struct ApiBothWays : LegacyFunction, DirectFunction {
  types::TokenListPtr stack = types::NewTokenList();
  int protocolCalls = 0, directCalls = 0;
  const types::TokenList* seen = nullptr;
  bool allowMore = false;
  std::optional<Error> fail;
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr,
                         const std::string&) override {
    ++protocolCalls;
    stack->Push(NewToken(TokenType::STRING, "protocol"));
    return {};
  }
  Result<types::TokenPtr> CallDirect(LogoDriver&, types::Turtle*, const types::TokenList& inputs,
                                     const std::string& name) override {
    ++directCalls;
    seen = &inputs;
    if (fail) return std::unexpected(*fail);
    return NewToken(TokenType::STRING, name + std::to_string(inputs.Size()));
  }
  int64_t GetMaxParams() override { return 1; }
  types::TokenListPtr GetStack() override { return stack; }
  void SetAllowMoreParams(bool on) override { allowMore = on; }
};

TEST(PrimitiveApi, DirectFunctionOutputComesStraightBack) {
  TestDriver d;
  auto fn = std::make_shared<ApiBothWays>();
  auto spec = BuildFunctionSpec("f", fn, {CatAny});
  types::TokenList none, two;
  two.Push(NewToken(TokenType::NUMBER, "1"));
  two.Push(NewToken(TokenType::NUMBER, "2"));

  auto out = spec->Handler(*d.d, nullptr, "f", none, two);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->Content, "f2");
  EXPECT_EQ(fn->seen, &two);  // read in place, not copied
  EXPECT_EQ(fn->protocolCalls, 0);
  EXPECT_EQ(fn->stack->Size(), 0);
  EXPECT_TRUE(fn->allowMore);  // two inputs, one allowed

  fn->fail = Error{"bad"};
  out = spec->Handler(*d.d, nullptr, "f", none, none);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "bad");

  d->HaltImmediate = true;
  const int before = fn->directCalls;
  out = spec->Handler(*d.d, nullptr, "f", none, none);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), ErrHalt);
  EXPECT_EQ(fn->directCalls, before);
}

// The number functions answer the direct way: their stack is neither replaced nor filled, and
// their input counts and errors hold as before.
TEST(PrimitiveApi, NumberFunctionsAnswerDirectly) {
  TestDriver d;
  auto sum = NewStandardFunctionSUM();
  auto spec = BuildFunctionSpec("sum", sum, {CatNumber, CatNumber});
  const types::TokenListPtr stack = sum->GetStack();
  types::TokenList none, in;
  in.Push(NewToken(TokenType::NUMBER, "2"));
  in.Push(NewToken(TokenType::NUMBER, "3"));
  auto out = spec->Handler(*d.d, nullptr, "sum", none, in);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->Content, "5");
  EXPECT_EQ(sum->GetStack(), stack);
  EXPECT_EQ(stack->Size(), 0);

  auto sqr = NewStandardFunctionSQR();
  auto sqrSpec = BuildFunctionSpec("sqrt", sqr, {CatNumber});
  out = sqrSpec->Handler(*d.d, nullptr, "sqrt", none, none);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "not enough inputs to sqrt");

  // The protocol still works for its own callers and leaves the output alone on the stack.
  auto inputs = std::make_shared<types::TokenList>(in);
  ASSERT_TRUE(sum->FunctionExecute(*d.d, nullptr, inputs, "sum"));
  ASSERT_EQ(sum->GetStack()->Size(), 1);
  EXPECT_EQ(sum->GetStack()->Get(0)->Content, "5");
}

TEST(PrimitiveApi, OpenDefinitionsAreReadAndClosedByName) {
  TestDriver d;
  EXPECT_FALSE(OpenProcOf(*d.d));
  OpenProcDefinition(*d.d, {"walk", "bale:pack", {":n"}, {"fd :n"}});
  auto open = OpenProcOf(*d.d);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Name, "walk");
  EXPECT_EQ(open->Turtle, "bale:pack");
  EXPECT_EQ(open->Args, std::vector<std::string>{":n"});
  EXPECT_EQ(open->Statements, std::vector<std::string>{"fd :n"});
  // The console's line entry reads the same fields.
  EXPECT_EQ(d->Open.PendingProcName, "walk");

  const uint64_t generation = d->resolveCache.Generation();
  CloseProcDefinition(*d.d);
  EXPECT_FALSE(OpenProcOf(*d.d));
  EXPECT_GT(d->resolveCache.Generation(), generation);  // words are classified anew

  EXPECT_FALSE(OpenTriggerOf(*d.d));
  d->Open.PendingTriggerName = "onkey";
  d->Open.PendingTriggerKey = "keyp";
  d->Open.PendingTriggerQueue = "unoqueue";
  auto trigger = OpenTriggerOf(*d.d);
  ASSERT_TRUE(trigger);
  EXPECT_EQ(trigger->Key, "keyp");
  EXPECT_EQ(trigger->Queue, "unoqueue");
  CloseTriggerDefinition(*d.d);
  EXPECT_FALSE(OpenTriggerOf(*d.d));
}

}  // namespace
}  // namespace gq::logo
