/*
 * Checks how primitives are filed in a driver's command table and how their handlers behave when
 * called. A test makes a small recording object, wraps it with an adapter, files it or builds a
 * record from it, then calls the record's handler and reads what the object noted. The test and
 * the handler share the object through a shared pointer, so fields changed between calls take
 * effect in the next one. The halt flag lives on the test's own driver and stays set once raised,
 * so steps that need a running driver come before it.
 */
#include <gtest/gtest.h>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using types::NewToken;
using types::TokenType;

struct RecCountingCommand : LegacyCommand {
  int calls = 0;
  std::string lastName;
  // No call can leave -1 here, since a call without inputs stores 0.
  int64_t lastCount = -1;
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& inputs,
                          const std::string& name) override {
    ++calls;
    lastName = name;
    lastCount = inputs.Size();
    // The adapter looks only at success or failure: this number is dropped and the caller gets a
    // null token.
    return 0;
  }
};

// Pushes the given tokens onto its stack at every call.
struct RecPushingFunction : LegacyFunction {
  std::vector<std::string> pushes;
  types::TokenListPtr stack = types::NewTokenList();
  int64_t maxParams = 1;
  bool allowMore = false;
  int calls = 0;
  // When set, the call still pushes its tokens first and then fails, so a stack and an error can
  // exist together.
  std::optional<Error> fail;
  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr,
                         const std::string&) override {
    ++calls;
    // A fresh list for each call keeps a leftover token from passing as the next call's output.
    // After pushing 7 and 8 the adapter takes 7, and the 8 would otherwise answer a later call
    // that pushes nothing.
    stack = types::NewTokenList();
    for (const auto& p : pushes) stack->Push(NewToken(TokenType::NUMBER, p));
    if (fail) return std::unexpected(*fail);
    return {};
  }
  int64_t GetMaxParams() override { return maxParams; }
  types::TokenListPtr GetStack() override { return stack; }
  // Only notes the request and leaves maxParams alone, so a test can see whether the adapter asked
  // for more room.
  void SetAllowMoreParams(bool on) override { allowMore = on; }
};

// Handler for rows whose flags alone are under test. It is a plain function, so it has no object
// behind it.
Result<types::TokenPtr> RecNoop(LogoDriver&, types::Turtle*, const std::string&,
                                const types::TokenList&, const types::TokenList&) {
  return types::TokenPtr{};
}

// Aliases marked with a tilde share one hidden twin record, while unmarked ones point at the
// primary record. Here rope and rp are the twin, and fd and forward are the primary.
TEST(SignatureRecords, TrackedCommandTwinIsSharedHiddenAndNamedAfterThePrimary) {
  TestDriver d;
  auto cmd = std::make_shared<RecCountingCommand>();
  FilePrimitiveRow(d->CommandTable, Cls("FD", "~Rope ~rp forward", "N", RegOp::LegacyCmdTrk, ""),
                   CommandAdapter(cmd));
  const auto& t = d->CommandTable;
  ASSERT_TRUE(t.contains("fd") && t.contains("rope") && t.contains("rp") && t.contains("forward"));
  EXPECT_FALSE(t.contains("~rope"));
  EXPECT_TRUE(t.at("fd")->Tracked);
  EXPECT_FALSE(t.at("fd")->Hidden);
  EXPECT_EQ(t.at("forward"), t.at("fd"));
  EXPECT_EQ(t.at("rope"), t.at("rp"));
  // The twin has to be a record of its own because Hidden differs: one shared record could not be
  // hidden as rope and visible as fd.
  EXPECT_NE(t.at("rope"), t.at("fd"));
  EXPECT_TRUE(t.at("rope")->Tracked);
  EXPECT_TRUE(t.at("rope")->Hidden);
  EXPECT_EQ(t.at("rope")->Name, "fd");
  EXPECT_EQ(t.at("rope")->RightArgs, std::vector<ArgCat>{CatNumber});
  // The twin wraps the same object.
  types::TokenList none;
  ASSERT_TRUE(t.at("rope")->Handler(*d.d, nullptr, "rope", none, none));
  EXPECT_EQ(cmd->calls, 1);
  // The object hears the name the caller passed to the handler, not the record's Name, which is fd
  // for the twin as well.
  EXPECT_EQ(cmd->lastName, "rope");
}

// Files rows under the different operations and compares the resulting flags with a table. No
// handler is called, so several records can share the same two objects.
TEST(SignatureRecords, FlagsAndTwinsOfEveryOperation) {
  TestDriver d;
  auto cmd = std::make_shared<RecCountingCommand>();
  auto fn = std::make_shared<RecPushingFunction>();
  FilePrimitiveRow(d->CommandTable, Hnd("setpensides", "~setropesides", "N", kNoOutput), RecNoop);
  FilePrimitiveRow(d->CommandTable, Hnd("secret", "~twin", "", kOutputs, RegOp::FunctionRAH),
                   RecNoop);
  // For this operation the tilde is no marker: the alias is filed as "~x", tilde included, with
  // the primary's flags and not hidden. The "~c" alias below behaves the same way.
  FilePrimitiveRow(d->CommandTable, Hnd("gnr", "~x", "W", kNoOutput, RegOp::FunctionGNR), RecNoop);
  FilePrimitiveRow(d->CommandTable, Hnd("ranr", "", "", kOutputs, RegOp::FunctionRANR), RecNoop);
  FilePrimitiveRow(d->CommandTable, Hnd("ral", "", "AA", kOutputs, RegOp::FunctionRAL), RecNoop);
  FilePrimitiveRow(d->CommandTable, Cls("cmd", "~c", "", RegOp::LegacyCmd, ""),
                   CommandAdapter(cmd));
  FilePrimitiveRow(d->CommandTable, Cls("cgnr", "", "", RegOp::LegacyCmdGNR, ""),
                   CommandAdapter(cmd));
  FilePrimitiveRow(d->CommandTable, Cls("cnr", "", "", RegOp::LegacyCmdNR, ""),
                   CommandAdapter(cmd));
  // Here the twin differs from its primary in two flags: fnt is tracked and hidden, fn is neither.
  FilePrimitiveRow(d->CommandTable, Cls("fn", "~fnt", "A", RegOp::LegacyFunc, ""),
                   FunctionAdapter(fn));
  FilePrimitiveRow(d->CommandTable, Cls("fal", "", "", RegOp::LegacyFuncAL, ""),
                   FunctionAdapter(fn));
  FilePrimitiveRow(d->CommandTable, Cls("fpr", "", "", RegOp::LegacyFuncPR, ""),
                   FunctionAdapter(fn));
  FilePrimitiveRow(d->CommandTable, Cls("fpral", "", "AL", RegOp::LegacyFuncPRAL, ""),
                   FunctionAdapter(fn));
  // The object is a function, yet this operation files it without Output, so callers expect no
  // value from it.
  FilePrimitiveRow(d->CommandTable, Cls("fnr", "", "", RegOp::LegacyFuncNoRet, ""),
                   FunctionAdapter(fn));
  const auto& t = d->CommandTable;

  // The flags are listed in the order of the columns below; a new flag needs its column in every
  // row.
  struct Case {
    std::string key;
    bool output, tracked, greedy, noResolve, acceptLess, resolveReturn, additional, hidden;
  };
  const Case cases[] = {
      {"setpensides", false, false, false, false, false, false, false, false},
      {"setropesides", false, false, false, false, false, false, false, true},
      {"secret", true, false, false, false, false, false, false, true},
      {"twin", true, false, false, false, false, false, false, true},
      {"gnr", false, false, true, true, false, false, false, false},
      {"~x", false, false, true, true, false, false, false, false},
      {"ranr", true, false, false, true, false, false, false, false},
      {"ral", true, false, false, false, true, false, false, false},
      {"cmd", false, false, false, false, false, false, false, false},
      {"~c", false, false, false, false, false, false, false, false},
      {"cgnr", false, false, true, true, false, false, false, false},
      {"cnr", false, false, false, true, false, false, false, false},
      {"fn", true, false, false, false, false, false, false, false},
      {"fnt", true, true, false, false, false, false, false, true},
      {"fal", true, false, false, false, true, false, false, false},
      {"fpr", true, false, false, false, false, true, false, false},
      {"fpral", true, false, false, false, false, true, true, false},
      {"fnr", false, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Stops the test at a missing key, since the lookup on the next line needs the entry to exist.
    ASSERT_TRUE(t.contains(c.key));
    const auto& r = *t.at(c.key);
    EXPECT_EQ(r.Output, c.output);
    EXPECT_EQ(r.ExpectReturn(), c.output);
    EXPECT_EQ(r.Tracked, c.tracked);
    EXPECT_EQ(r.Greedy, c.greedy);
    EXPECT_EQ(r.NoResolve, c.noResolve);
    EXPECT_EQ(r.AcceptLessParams, c.acceptLess);
    EXPECT_EQ(r.ResolveReturn, c.resolveReturn);
    EXPECT_EQ(r.AdditionalList, c.additional);
    EXPECT_EQ(r.Hidden, c.hidden);
    EXPECT_TRUE(r.LeftArgs.empty());
  }
  // The additional-list flag adds nothing to the count: the two letters in "AL" give 2, just as
  // "AA" does for ral.
  EXPECT_EQ(t.at("fpral")->ArgCount(), 2);
  EXPECT_EQ(t.at("ral")->ArgCount(), 2);
  EXPECT_NE(t.at("setropesides"), t.at("setpensides"));
  EXPECT_EQ(t.at("~c"), t.at("cmd"));
}

// Names are lowered before filing, and filing a name again replaces that one key only.
TEST(SignatureRecords, CaseReplacementAndOddAliases) {
  TestDriver d;
  auto first = FilePrimitiveRow(d->CommandTable, Hnd("Show", "SH ~", "", kNoOutput), RecNoop);
  EXPECT_EQ(first->Name, "show");
  EXPECT_EQ(d->CommandTable.at("sh"), d->CommandTable.at("show"));
  // "~" alone files the twin under the empty name.
  ASSERT_TRUE(d->CommandTable.contains(""));
  EXPECT_TRUE(d->CommandTable.at("")->Hidden);
  auto second = FilePrimitiveRow(d->CommandTable, Hnd("show", "", "", kOutputs), RecNoop);
  EXPECT_EQ(d->CommandTable.at("show"), second);
  // The alias keeps the earlier record alive: replacing show does not move sh along with it.
  EXPECT_EQ(d->CommandTable.at("sh"), first);
  // Callers set flags on the returned record.
  second->Tracked = true;
  EXPECT_TRUE(d->CommandTable.at("show")->Tracked);
}

TEST(SignatureRecords, CategoriesAreTheSixValues) {
  // Categories are pointers, and argument lists compare them by address, so the six must be
  // distinct objects even where their contents are nearly alike.
  const std::vector<ArgCat> all{CatAny, CatNumber, CatString, CatBoolean, CatList, CatOptList};
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
  }
  EXPECT_TRUE(CatAny->Types.empty());
  EXPECT_EQ(CatNumber->Types, (std::vector<TokenType>{TokenType::NUMBER, TokenType::INTEGER}));
  EXPECT_EQ(CatString->Types, (std::vector<TokenType>{TokenType::WORD, TokenType::STRING}));
  EXPECT_EQ(CatBoolean->Types.size(), 3u);
  EXPECT_EQ(CatList->Types, std::vector<TokenType>{TokenType::LIST});
  // The two list categories accept the same type and differ only in whether the input may be left
  // out.
  EXPECT_FALSE(CatList->Optional);
  EXPECT_TRUE(CatOptList->Optional);
}

// Follows the path through the object's own stack: first with tokens left over, then with none,
// then with an error.
TEST(SignatureRecords, FunctionAdapterTakesTheFirstPushedToken) {
  TestDriver d;
  auto fn = std::make_shared<RecPushingFunction>();
  auto spec = BuildFunctionSpec("f", fn, {CatAny});
  EXPECT_TRUE(spec->Output);
  types::TokenList none, two;
  two.Push(NewToken(TokenType::NUMBER, "1"));
  two.Push(NewToken(TokenType::NUMBER, "2"));

  fn->pushes = {"7", "8"};
  auto out = spec->Handler(*d.d, nullptr, "f", none, two);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->Content, "7");
  // Taking the output removes it from the stack, so only the second token remains.
  ASSERT_EQ(fn->stack->Size(), 1);
  EXPECT_EQ(fn->stack->Get(0)->Content, "8");
  EXPECT_TRUE(fn->allowMore);  // two inputs, one allowed

  fn->pushes = {};
  fn->allowMore = false;
  out = spec->Handler(*d.d, nullptr, "f", none, none);
  ASSERT_TRUE(out);
  // An empty stack is not an error: the call succeeds with a null token.
  EXPECT_FALSE(*out);
  // No inputs is within the bound of one, so the adapter does not ask for more.
  EXPECT_FALSE(fn->allowMore);

  fn->fail = Error{"bad"};
  out = spec->Handler(*d.d, nullptr, "f", none, none);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "bad");
}

// Runs its own record again inside its first call, as a nested evaluation would, and keeps
// every inputs list it is given.
struct RecNestingFunction : LegacyFunction {
  // Not owned: it points into the record, which must outlive the calls.
  const CommandContextFunc* self = nullptr;
  types::TokenListPtr stack = types::NewTokenList();
  // A pointer held here keeps the list's use count above one, which stops the adapter from
  // emptying and reusing it.
  std::vector<types::TokenListPtr> kept;
  int depth = 0;
  bool keep = false;
  Status FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    // True only for the outer call. It raises depth to 1, so the nested call finds 1 and does not
    // nest again, and both decrements bring it back to 0.
    if (depth++ == 0) {
      types::TokenList none, inner;
      inner.Push(NewToken(TokenType::NUMBER, "9"));
      (void)(*self)(d, nullptr, "f", none, inner);
    }
    --depth;
    stack->Clear();
    // Read after the nested call has returned, so an outer list overwritten by it would show up as
    // 9 instead of 1.
    stack->Push(inputs->Get(0));
    // The nested call reaches this first, so its list comes before the outer one's.
    if (keep) kept.push_back(inputs);
    return {};
  }
  int64_t GetMaxParams() override { return 1; }
  types::TokenListPtr GetStack() override { return stack; }
  void SetAllowMoreParams(bool) override {}
};

TEST(SignatureRecords, FunctionAdapterGivesEveryCallInputsOfItsOwn) {
  TestDriver d;
  auto fn = std::make_shared<RecNestingFunction>();
  auto spec = BuildFunctionSpec("f", fn, {CatAny});
  // Set once the record exists and before the first call, which follows this pointer.
  fn->self = &spec->Handler;
  types::TokenList none, one;
  one.Push(NewToken(TokenType::NUMBER, "1"));
  // The first round makes both lists and ends with the outer one as the spare. In the second round
  // the outer call takes that spare, so the nested call finds none and makes its own.
  for (int round = 0; round < 2; ++round) {
    // The nested call, made while the outer one runs, leaves the outer one's inputs alone.
    auto out = spec->Handler(*d.d, nullptr, "f", none, one);
    ASSERT_TRUE(out && *out);
    EXPECT_EQ((*out)->Content, "1");
  }
  // An inputs list the function keeps is never emptied or handed to a later call.
  fn->keep = true;
  ASSERT_TRUE(spec->Handler(*d.d, nullptr, "f", none, one));
  ASSERT_EQ(fn->kept.size(), 2u);
  types::TokenList two;
  two.Push(NewToken(TokenType::NUMBER, "2"));
  // Had the list kept from the previous call been reused, its 1 would now read 2 or be gone.
  ASSERT_TRUE(spec->Handler(*d.d, nullptr, "f", none, two));
  ASSERT_EQ(fn->kept.size(), 4u);
  const std::vector<std::string> seen{"9", "1", "9", "2"};
  for (size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(fn->kept[i]->Size(), 1);
    EXPECT_EQ(fn->kept[i]->Get(0)->Content, seen[i]);
  }
}

// Takes its inputs off the front, outputs the last one it took (none without inputs), fails on
// "bad", halts the driver on "halt" and calls its own record once on "again". One input is its
// bound, lifted for a call given more.
struct RecTakingFunction : TakingFunction {
  const CommandContextFunc* self = nullptr;
  // The bound in force as each call begins, noted before the call resets it.
  std::vector<int64_t> maxSeen;
  std::vector<std::string> order;
  bool allowMore = false;
  types::TokenListPtr stack = types::NewTokenList();

  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr,
                         const std::string&) override {
    // Fails on purpose: a handler that went through the stack path would return this error instead
    // of an output.
    return Fail("not the way in");
  }
  int64_t GetMaxParams() override { return allowMore ? INT64_MAX : 1; }
  types::TokenListPtr GetStack() override { return stack; }
  void SetAllowMoreParams(bool on) override { allowMore = on; }

  Result<types::TokenPtr> Call(LogoDriver& d, types::TokenList& in) override {
    maxSeen.push_back(GetMaxParams());
    // Reset before any input is handled, so a nested call starts from the bound of one and an
    // early return on failure leaves nothing lifted.
    allowMore = false;
    types::TokenPtr last;
    while (in.Size() > 0) {
      types::TokenPtr t = in.Shift();
      order.push_back(t->Content);
      if (t->Content == "bad") return Fail("bad input");
      // The call carries on and returns the token normally; turning that into a halt is left to
      // the code around it.
      if (t->Content == "halt") d.HaltImmediate = true;
      if (t->Content == "again") {
        types::TokenList none, inner;
        inner.Push(NewToken(TokenType::WORD, "inner"));
        auto out = (*self)(d, nullptr, "c", none, inner);
        // Fails the outer call as well, so a nested output that got lost or mixed up reaches the
        // test as an error.
        if (!out || !*out || (*out)->Content != "inner") return Fail("nested call lost its output");
      }
      last = std::move(t);
    }
    return last;
  }
};

TEST(SignatureRecords, FunctionAdapterRunsTakingFunctionsOnTheirInputs) {
  TestDriver d;
  auto fn = std::make_shared<RecTakingFunction>();
  auto spec = BuildFunctionSpec("c", fn, {CatAny});
  fn->self = &spec->Handler;
  // The record marks it for the callers that hand over their own inputs.
  EXPECT_EQ(spec->Taker.get(), fn.get());
  // A function that answers through its stack gets no Taker, so callers cannot hand it their own
  // list.
  EXPECT_EQ(BuildFunctionSpec("f", std::make_shared<RecPushingFunction>(), {})->Taker, nullptr);
  // Uses EXPECT inside because the lambda returns a value, and a fatal assertion can only return
  // from a void function.
  const auto call = [&](std::vector<std::string> words) {
    types::TokenList none, in;
    for (const auto& w : words) in.Push(NewToken(TokenType::WORD, w));
    auto out = spec->Handler(*d.d, nullptr, "c", none, in);
    EXPECT_EQ(in.Size(), static_cast<int64_t>(words.size()));  // the caller's list is left alone
    return out;
  };

  auto out = call({"a", "b"});
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->Content, "b");
  EXPECT_EQ(fn->order, (std::vector<std::string>{"a", "b"}));
  // More inputs than allowed lift the bound for that call only.
  out = call({"x"});
  ASSERT_TRUE(out && *out);
  // Two inputs exceed one, so the first call saw the lifted bound; the second, with one input, saw
  // 1 again.
  EXPECT_EQ(fn->maxSeen, (std::vector<int64_t>{INT64_MAX, 1}));
  EXPECT_EQ(fn->GetMaxParams(), 1);

  out = call({});
  ASSERT_TRUE(out);
  EXPECT_FALSE(*out);

  out = call({"again", "z"});
  ASSERT_TRUE(out && *out);
  // The nested call has its own list, so the outer one still finds z waiting and outputs it.
  EXPECT_EQ((*out)->Content, "z");

  out = call({"bad", "never"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "bad input");
  // The failure returns at once, leaving the input after it untouched.
  EXPECT_EQ(fn->order.back(), "bad");

  // A halt raised during the call wins over its output; nothing runs while halting.
  out = call({"halt"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), ErrHalt);
  // Emptied so that anything found afterwards must come from the call made while halting.
  fn->order.clear();
  out = call({"y"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), ErrHalt);
  EXPECT_TRUE(fn->order.empty());
  // Its stack is never used on the way.
  EXPECT_EQ(types::Size(fn->GetStack()), 0);
}

TEST(SignatureRecords, AdaptersDoNotRunWhileHalting) {
  TestDriver d;
  auto cmd = std::make_shared<RecCountingCommand>();
  auto fn = std::make_shared<RecPushingFunction>();
  auto cspec = BuildCommandSpec("Cmd", cmd, {});
  auto fspec = BuildFunctionSpec("f", fn, {});
  // Building a record directly keeps the name's case, unlike filing a row, which lowers it.
  EXPECT_EQ(cspec->Name, "Cmd");
  EXPECT_FALSE(cspec->Output);
  d->HaltImmediate = true;
  types::TokenList none;
  auto c = cspec->Handler(*d.d, nullptr, "cmd", none, none);
  auto f = fspec->Handler(*d.d, nullptr, "f", none, none);
  ASSERT_FALSE(c);
  ASSERT_FALSE(f);
  EXPECT_EQ(c.error(), ErrHalt);
  EXPECT_EQ(f.error(), ErrHalt);
  // The error alone would not prove this, as a halt is also reported after a call has run; the
  // counts show that neither object was entered.
  EXPECT_EQ(cmd->calls, 0);
  EXPECT_EQ(fn->calls, 0);
}

}  // namespace
}  // namespace gq::logo
