// Calls, loops, named data, splits, index expressions and conditional triggers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interfaces/call_stack.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/types/loop_stack.h"
#include "core/types/retro/variable.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::interpreter {
namespace {

using types::EntityState;
using types::TokenType;

types::TokenPtr Tok(TokenType t, const std::string& text) { return types::NewToken(t, text); }

types::TokenList Tokens(std::vector<types::TokenPtr> items) {
  types::TokenList l;
  l.Content = std::move(items);
  return l;
}

// Renders each part as its token texts joined by spaces, so a split can be compared with plain
// strings. An empty part becomes "", which keeps it visible in the expected lists.
std::vector<std::string> Parts(const types::TokenListArray& a) {
  std::vector<std::string> out;
  for (const auto& part : a.Content) {
    std::string s;
    for (const auto& t : part.Content) s += (s.empty() ? "" : " ") + std::string(t->Content);
    out.push_back(s);
  }
  return out;
}

using ProgramTest = testing::InterpreterTest;

// Both ways of leaving a call fail on an empty stack, each with its own message, and must fail
// before they touch any context.
TEST_F(ProgramTest, ReturnsAndPopsOfAnEmptyStackGiveTheirErrors) {
  e->SetState(EntityState::RUNNING);
  // A position other than the default makes the later comparison meaningful: a counter reset by
  // the failed calls would show.
  e->GetPC() = {30, 1, 0, 0};
  auto r = e->Return(true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "Attempt to return when not in subroutine/function");
  auto p = e->Pop(true);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message, "RETURN WITHOUT GOSUB ERROR");
  EXPECT_EQ(e->GetPC(), (CodeRef{30, 1, 0, 0})) << "nothing changed";
  EXPECT_EQ(e->GetState(), EntityState::RUNNING);
  // The refusal depends on the state alone, so the same call succeeds as soon as the state is set
  // back to RUNNING.
  e->SetState(EntityState::FUNCTIONRUNNING);
  auto f = e->CallUserFunction("fn", {});
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message, "Function in Function Error");
  e->SetState(EntityState::RUNNING);
  EXPECT_TRUE(e->CallUserFunction("fn", {}));
  e->SetState(EntityState::STOPPED);
}

// Goes through three cases in turn: a call while stopped, which is ignored, a call ended by
// Return, and a call ended by Pop.
TEST_F(ProgramTest, CallSavesTheContextAndReturnRestoresIt) {
  e->SetState(EntityState::STOPPED);
  e->Call({100, 0, 0, 0}, nullptr, EntityState::RUNNING, false, "p", {}, nullptr);
  EXPECT_EQ(e->GetStack()->Size(), 0) << "only a running program calls";

  e->SetState(EntityState::RUNNING);
  e->SetVarPrefix("outer");
  e->SetCurrentSubroutine("main");
  e->GetPC() = {10, 2, 0, 0};
  // Stored in the table that the next call saves in its stack entry. The callee starts with an
  // empty table, so finding the name there proves that the lookup walks the stack.
  e->SetData("kept", Tok(TokenType::NUMBER, "1"), true);
  e->Call({100, 0, 0, 0}, nullptr, EntityState::RUNNING, false, "inner", {}, nullptr);
  EXPECT_EQ(e->GetStack()->Size(), 1);
  EXPECT_EQ(e->GetPC().Line, 100);
  EXPECT_EQ(e->GetPC().SubIndex, -66);
  EXPECT_EQ(e->GetVarPrefix(), "inner");
  EXPECT_TRUE(e->ExistsData("kept")) << "the caller's data is found through the stack";
  // Changed inside the callee so that the check after the return can tell a restored name from one
  // that was never touched.
  e->SetCurrentSubroutine("sub");
  ASSERT_TRUE(e->Return(true));
  EXPECT_EQ(e->GetStack()->Size(), 0);
  EXPECT_EQ(e->GetPC(), (CodeRef{10, 2, 0, 0}));
  EXPECT_EQ(e->GetVarPrefix(), "outer");
  EXPECT_EQ(e->GetCurrentSubroutine(), "main");
  ASSERT_TRUE(e->GetData("kept"));

  e->Call({100, 0, 0, 0}, nullptr, EntityState::RUNNING, false, "inner", {}, nullptr);
  e->GetPC() = {105, 0, 0, 0};
  ASSERT_TRUE(e->Pop(true));
  EXPECT_EQ(e->GetPC().Line, 105) << "a pop keeps the position";
  EXPECT_EQ(e->GetVarPrefix(), "outer");
  e->SetState(EntityState::STOPPED);
}

// The same three loops are looked up first without a call and then with one, which shows how the
// saved height limits the search.
TEST_F(ProgramTest, LoopLookupsCountFromTheCallsBase) {
  auto& loops = e->GetLoopStack();
  for (const char* v : {"i", "j", "i"}) {
    types::LoopState s;
    s.VarName = v;
    loops.Add(s);
  }
  // The name occurs at indexes 0 and 2; the newest one wins.
  EXPECT_EQ(e->IndexOfLoop("i"), 2);
  EXPECT_EQ(e->IndexOfLoop("j"), 1);
  EXPECT_EQ(e->IndexOfLoop("I"), -1) << "names compare exactly";
  EXPECT_EQ(e->LoopBase(), -1);
  EXPECT_EQ(e->IndexOfLoopFromBase("j"), 1);
  auto entry = std::make_shared<interfaces::StackEntry>();
  // An entry pushed by hand is enough here, because the lookups read only its saved loop height. A
  // height of 2 gives the first two loops to the caller, so j at index 1 is out of reach while the
  // second i at index 2 is still found.
  entry->LoopStackSize = 2;
  e->GetStack()->Push(entry);
  EXPECT_EQ(e->LoopBase(), 1);
  EXPECT_EQ(e->IndexOfLoopFromBase("j"), -1);
  EXPECT_EQ(e->IndexOfLoopFromBase("i"), 2);
  e->GetStack()->Clear();
  loops.Clear();
}

// Covers mixed case as well as the fallback: an unknown word and the empty text both give the
// string type.
TEST_F(ProgramTest, VariableTypesFromTheirNames) {
  for (const auto& [text, kind] : std::vector<std::pair<std::string, types::VariableType>>{
           {"string", types::VT_STRING},
           {"Boolean", types::VT_BOOLEAN},
           {"INTEGER", types::VT_INTEGER},
           {"iNtEgEr", types::VT_INTEGER},
           {"float", types::VT_FLOAT},
           {"expression", types::VT_EXPRESSION},
           {"word", types::VT_STRING},
           {"", types::VT_STRING}}) {
    EXPECT_EQ(e->VariableTypeFromString(text), kind) << text;
  }
}

// Without a call, lookups of names that were not set give null. The rest needs a call on the
// stack, since only then do local and non-local values go to different tables.
TEST_F(ProgramTest, NamedDataLivesInTheRightTable) {
  EXPECT_EQ(e->GetData("x"), nullptr);
  EXPECT_EQ(e->GetData(":tlevels"), nullptr);
  EXPECT_FALSE(e->ExistsData("x"));
  e->SetState(EntityState::RUNNING);
  // Pushes one entry, which is at once the latest and the bottom one. Its saved table is the one
  // that becomes current again after the return.
  e->Call({1, 0, 0, 0}, nullptr, EntityState::RUNNING, false, "", {}, nullptr);
  e->SetData("Global", Tok(TokenType::NUMBER, "5"), false);
  e->SetData("mine", Tok(TokenType::NUMBER, "6"), true);
  EXPECT_TRUE(e->ExistsData("global")) << "names compare in lower case";
  ASSERT_TRUE(e->Return(false));
  EXPECT_TRUE(e->ExistsData("global")) << "a non-local value goes to the bottom entry";
  EXPECT_FALSE(e->ExistsData("mine")) << "a local one leaves with its call";
  e->SetState(EntityState::STOPPED);
}

// Runs one list, 1 , f 2 , ) , 3, through all the splits so that their differences stand out. The
// second comma lies between the function token and its closing bracket, and only the bracket-aware
// split keeps it.
TEST_F(ProgramTest, TheFiveSplits) {
  const auto list = Tokens({Tok(TokenType::NUMBER, "1"), Tok(TokenType::SEPARATOR, ","),
                            Tok(TokenType::FUNCTION, "f"), Tok(TokenType::NUMBER, "2"),
                            Tok(TokenType::SEPARATOR, ","), Tok(TokenType::CBRACKET, ")"),
                            Tok(TokenType::SEPARATOR, ","), Tok(TokenType::NUMBER, "3")});
  const auto comma = Tok(TokenType::SEPARATOR, ",");
  EXPECT_EQ(Parts(e->SplitOnToken(list, *comma)), (std::vector<std::string>{"1", "f 2", ")", "3"}));
  EXPECT_EQ(Parts(e->SplitOnTokenType(list, TokenType::SEPARATOR)),
            (std::vector<std::string>{"1", "f 2", ")", "3"}));
  // The function token is kept and begins the second part, and the comma before it stays at the
  // end of the first.
  EXPECT_EQ(Parts(e->SplitOnTokenTypeList(list, {TokenType::FUNCTION})),
            (std::vector<std::string>{"1 ,", "f 2 , ) , 3"}));
  // The list begins with a number, yet there is no empty part in front: a match on an empty part
  // does not open another one.
  EXPECT_EQ(Parts(e->SplitOnTokenStartsWith(list, {TokenType::NUMBER})),
            (std::vector<std::string>{"1 , f", "2 , ) ,", "3"}));
  EXPECT_EQ(Parts(e->SplitOnTokenWithBrackets(list, *comma)),
            (std::vector<std::string>{"1", "f 2 , )", "3"}))
      << "separators inside the function's brackets stay";
  // No tokens still give one part, which is empty.
  EXPECT_EQ(Parts(e->SplitOnToken({}, *comma)), (std::vector<std::string>{""}));
}

// The failing cases follow the order of the checks: too few tokens, a wrong opening bracket, a
// wrong closing bracket, and lastly a well-formed list whose content does not evaluate to a
// number.
TEST_F(ProgramTest, IndicesFromTokens) {
  const auto open = Tok(TokenType::OBRACKET, "("), close = Tok(TokenType::CBRACKET, ")");
  auto good = e->IndicesFromTokens(
      Tokens({open, Tok(TokenType::NUMBER, "1"), Tok(TokenType::SEPARATOR, ","),
              Tok(TokenType::NUMBER, "2"), close}),
      "(", ")");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (std::vector<int64_t>{1, 2}));
  struct Case {
    types::TokenList tokens;
    const char* error;
  };
  for (const Case& c :
       {Case{Tokens({open, close}), "INVALID INDEX EXPRESSION"},
        {Tokens({Tok(TokenType::OBRACKET, "["), Tok(TokenType::NUMBER, "1"), close}),
         "SYNTAX ERROR"},
        {Tokens({open, Tok(TokenType::NUMBER, "1"), Tok(TokenType::CBRACKET, "]")}),
         "SYNTAX ERROR"},
        {Tokens({open, Tok(TokenType::IDENTIFIER, "a"), close}), "INVALID INDEX EXPRESSION"}}) {
    auto r = e->IndicesFromTokens(c.tokens, "(", ")");
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().Message, c.error);
  }
}

// Three triggers are set, one false and two true. They show that a false one is passed over, that
// one fires at a time, and that a fired one is gone afterwards.
TEST_F(ProgramTest, TheTriggerTableFiresTheFirstTrueTriggerOnce) {
  auto cond = [](const char* v) {
    auto l = types::NewTokenList();
    l->Content.push_back(Tok(TokenType::NUMBER, v));
    return l;
  };
  e->SetState(EntityState::RUNNING);
  e->GetPC() = {10, 0, 0, 0};
  e->AddTrigger(0, cond("0"), 200);
  e->AddTrigger(0, cond("1"), 300);
  e->AddTrigger(0, cond("1"), 400);
  EXPECT_TRUE(e->TestTriggers());
  EXPECT_EQ(e->GetPC().Line, 300);
  EXPECT_TRUE(e->GetTriggers().InTrigger);
  EXPECT_EQ(e->GetTriggers().Content.size(), 2u) << "the fired one is removed";
  EXPECT_FALSE(e->TestTriggers()) << "none while a trigger's call runs";
  // The trigger fired at stack height 0, so this return back to height 0 ends the handler and
  // allows triggers again.
  ASSERT_TRUE(e->Return(false));
  EXPECT_EQ(e->GetPC().Line, 10) << "the trigger returns to the statement it interrupted";
  EXPECT_FALSE(e->GetTriggers().InTrigger);
  // The table now holds the triggers for 200 and 400, and the false one is passed over again.
  EXPECT_TRUE(e->TestTriggers());
  EXPECT_EQ(e->GetPC().Line, 400);
  (void)e->Return(false);
  EXPECT_FALSE(e->TestTriggers());
  e->SetState(EntityState::STOPPED);
  // That last trigger never fired, so the empty table afterwards is the work of Halt.
  ASSERT_TRUE(e->Halt());
  EXPECT_TRUE(e->GetTriggers().Content.empty());
}

}  // namespace
}  // namespace gq::interpreter
