/*
 * Builds procedures by hand from tokens, without a parser, and checks what LogoProc derives from
 * them: code text, checksums, output detection, label positions and copies. Lines and RawDef are
 * set separately, so a test fills in only what the method under test reads. The last tests cover
 * the neighbouring ProcManager, Line and NameList types with the same helpers.
 */
#include "core/types/logo_proc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/types/logo_var_table.h"
#include "core/types/name_list.h"
#include "core/types/proc_manager.h"
#include "core/types/program_line.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace logo_proc_test {

using Texts = std::vector<std::string>;

TokenPtr Id(std::string_view text) { return NewToken(TokenType::IDENTIFIER, text); }

TokenListPtr L(std::initializer_list<TokenPtr> items) {
  TokenListPtr list = NewTokenList();
  for (const TokenPtr& t : items) list->Push(t);
  return list;
}

// The nested list hangs on the token's List field, which is what HasOutput follows; the token's
// own text stays empty.
TokenPtr ListTok(TokenListPtr items) {
  TokenPtr t = NewToken(TokenType::LIST, "");
  t->List = std::move(items);
  return t;
}

LogoLinePtr LineOf(std::initializer_list<TokenListPtr> statements) {
  auto line = std::make_shared<LogoLine>();
  line->Statements = statements;
  return line;
}

// Writes the high half of each byte first, so 0x8c becomes "8c" and matches the usual form of an
// MD5 text.
std::string Hex(const CheckSum16& sum) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : sum) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Sets only the name and the sort order, which is what the ProcManager tests look at.
LogoProcPtr Proc(std::string name, int64_t order) {
  auto p = std::make_shared<LogoProc>();
  p->Name = std::move(name);
  p->SortOrder = order;
  return p;
}

TEST(LogoProc, GetCodeWrapsTheSourceInToAndEnd) {
  struct Case {
    Texts args;
    Texts body;
    Texts want;
  };
  // The cases show that body indentation is kept, that no arguments leave no trailing blank, and
  // that an empty body still gives a head and END.
  const Case cases[] = {
      {{":size"},
       {"repeat 4 [fd :size rt 90]"},
       {"TO square :size", "repeat 4 [fd :size rt 90]", "END"}},
      {{}, {"fd 10", "  rt 90"}, {"TO square", "fd 10", "  rt 90", "END"}},
      {{":a", ":b"}, {}, {"TO square :a :b", "END"}},
  };
  for (const Case& c : cases) {
    LogoProc p;
    p.Name = "square";
    p.Arguments = c.args;
    p.RawDef = c.body;
    EXPECT_EQ(p.GetCode(), c.want);
  }
}

TEST(LogoProc, ChecksumsAreMD5OfTheJoinedLines) {
  struct Case {
    Texts lines;
    std::string want;
  };
  // The second case is the digest of "a\nb", with no line feed at the end.
  const Case cases[] = {
      {{}, "d41d8cd98f00b204e9800998ecf8427e"},
      {{"a", "b"}, "8cdeb44417f3c26826595d5820cf5700"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(StringsChecksum(c.lines)), c.want);

  LogoProc p;
  p.Arguments = {":size"};
  p.RawDef = {"repeat 4 [fd :size rt 90]"};
  EXPECT_EQ(p.CheckSum(), CheckSum16{}) << "zero before any";
  p.CalcCheckSum();
  // The digest is of the source as CalcCheckSum found it, however late it is asked for, and a
  // record taking it over before that gets the same.
  p.RawDef = {"fd 1"};
  LogoProc early;
  // Here p still holds its text undigested, so early has to take over the text. By the time late
  // takes over, p has its digest and passes that on.
  early.TakeCheckSum(p);
  EXPECT_EQ(Hex(p.CheckSum()), "22d16b41ebb4e34bf266209241039dcc");
  EXPECT_EQ(Hex(early.CheckSum()), "22d16b41ebb4e34bf266209241039dcc");
  LogoProc late;
  late.TakeCheckSum(p);
  EXPECT_EQ(Hex(late.CheckSum()), "22d16b41ebb4e34bf266209241039dcc");
}

TEST(LogoProc, HasOutputLooksAtEveryDepth) {
  // An output inside nested loop and condition lists still makes the call give a value.
  auto nest = [](TokenPtr inner, int depth) {
    // Each round wraps the list once more as [if true ...], so the depth given is the number of
    // lists around the inner one.
    for (int i = 0; i < depth; ++i) inner = ListTok(L({Id("if"), Id("true"), inner}));
    return inner;
  };
  struct Case {
    const char* what;
    TokenListPtr statement;
    bool want;
  };
  // Depth 5000 takes the walk past its 32-entry vector into the set and would put a heavy load on
  // a recursive walk. The last cases need false: a KEYWORD, a LIST token whose own text is "op",
  // and "opx", which only begins with the word.
  const Case cases[] = {
      {"top level OUTPUT", L({Id("if"), Id("OUTPUT"), Id("1")}), true},
      {"Op one list deep", L({Id("if"), ListTok(L({Id("Op"), Id("1")}))}), true},
      {"two lists deep", L({ListTok(L({ListTok(L({Id("op")}))}))}), true},
      {"repeat holding if",
       L({Id("repeat"), Id("3"), ListTok(L({Id("if"), ListTok(L({Id("output"), Id("2")}))}))}),
       true},
      {"many lists deep", L({nest(ListTok(L({Id("output"), Id("1")})), 5000)}), true},
      {"deep without output", L({nest(ListTok(L({Id("print"), Id("1")})), 1000)}), false},
      {"other kind", L({NewToken(TokenType::KEYWORD, "output")}), false},
      {"list without items", L({NewToken(TokenType::LIST, "op")}), false},
      {"no output", L({Id("print"), Id("opx")}), false},
  };
  for (const Case& c : cases) {
    LogoProc p;
    // A harmless first line makes sure that later lines are searched too.
    p.Lines = {LineOf({L({Id("print"), Id("1")})}), LineOf({c.statement})};
    EXPECT_EQ(p.HasOutput(), c.want) << c.what;
  }
  LogoProc none;
  EXPECT_FALSE(none.HasOutput());

  // A list shared by many places is looked at once, not once per path to it.
  TokenPtr shared = ListTok(L({Id("print"), Id("1")}));
  // Each round makes a list holding the previous token twice, so 2^64 paths lead to the innermost
  // list although only 65 nested lists exist. A walk that did not remember the lists it met would
  // never finish in practice.
  for (int i = 0; i < 64; ++i) shared = ListTok(L({shared, shared}));
  LogoProc wide;
  wide.Lines = {LineOf({L({shared})})};
  EXPECT_FALSE(wide.HasOutput());
}

TEST(LogoProc, OutputInTailNeedsALastOutputAndNoStopOrInherit) {
  struct Case {
    Texts source;
    bool lastOutputs;
    bool want;
  };
  // "sto" and "p" on neighbouring lines do not add up to a match, because lines are searched one
  // at a time. The cases with accented letters take the LowerCase route: "Stop" is still found
  // there, while an accented capital before "TOP" does not count as an S.
  const Case cases[] = {
      {{"if :n < 1 [op 0]", "output :n"}, true, true},
      {{"print 1"}, false, false},
      {{"if :n < 1 [STOP]", "output :n"}, true, false},
      {{"print \"nonstopping", "output 1"}, true, false},
      {{"InHeRiT", "op 1"}, true, false},
      {{"print \"sto", "print \"p", "op 1"}, true, true},
      {{"print \"inheri", "op 1"}, true, true},
      {{"print \"\xc3\xa9t\xc3\xa9 \"Stop", "op 1"}, true, false},
      {{"print \"\xc3\xa9t\xc3\xa9", "op 1"}, true, true},
      {{"print \"\xc3\x89TOP", "op 1"}, true, true},
  };
  for (const Case& c : cases) {
    LogoProc p;
    p.RawDef = c.source;
    // Only the first word of the last statement matters here; the words in source reach the method
    // through RawDef alone.
    p.Lines = {LineOf({L({Id(c.lastOutputs ? "output" : "print"), Id("1")})})};
    EXPECT_EQ(p.CanOutputInTail(), c.want) << c.source.front();
  }
}

TEST(LogoProc, LocatePatternFindsTheFirstEqualStatement) {
  // Builds a new list at each call, so a match has to come from equal content and not from the
  // same pointer.
  auto label = [] { return L({Id("label"), NewToken(TokenType::STRING, "top")}); };
  LogoProc p;
  p.Lines = {LineOf({L({Id("fd"), Id("1")})}), LineOf({L({Id("rt"), Id("2")}), label()}),
             LineOf({label()})};
  auto at = p.LocatePattern(label());
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (LabelPos{1, 1}));
  EXPECT_FALSE(p.LocatePattern(L({Id("label"), NewToken(TokenType::STRING, "bottom")})));
}

TEST(LogoProc, CopyTakesOverTheDefinitionButNotTheOwnerState) {
  // An empty subclass is enough, since the copy only has to point to the same lexer.
  struct FakeLexer : GrammarLexer {};
  auto src = std::make_shared<LogoProc>();
  src->l = std::make_shared<FakeLexer>();
  src->Name = "Walk";
  src->Arguments = {":n"};
  src->RawDef = {"fd :n"};
  src->Lines = {LineOf({L({Id("fd"), ListTok(L({Id("n")}))})})};
  src->LineOffs = {0};
  src->ContainsOutput = true;
  src->Buried = true;
  src->SortOrder = 42;
  src->Labels["top"] = LabelPos{0, 0};
  // From here to PreExisting the owner state gets values other than its defaults, so a Copy that
  // carried any of it over would show up below.
  src->Trace = true;
  src->Step = true;
  src->PVars = NewLogoVarTable();
  src->Turtle = "system-1";
  src->NewFlag = true;
  src->PreExisting = true;
  src->AllowSystem = true;
  // The checksum is still undigested when Copy runs, so the comparison below has each record
  // digest its own text.
  src->CalcCheckSum();

  LogoProcPtr c = Copy(src);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->l, src->l);
  EXPECT_EQ(c->Name, "Walk");
  EXPECT_EQ(c->Arguments, src->Arguments);
  EXPECT_EQ(c->RawDef, src->RawDef);
  EXPECT_EQ(c->LineOffs, src->LineOffs);
  EXPECT_TRUE(c->ContainsOutput);
  EXPECT_TRUE(c->Buried);
  EXPECT_EQ(c->SortOrder, 42);
  EXPECT_EQ(c->Labels, src->Labels);
  EXPECT_EQ(c->CheckSum(), src->CheckSum());
  EXPECT_TRUE(c->AllowSystem);

  EXPECT_FALSE(c->IsTraced());
  EXPECT_FALSE(c->Step);
  EXPECT_EQ(c->PVars, nullptr);
  EXPECT_EQ(c->Turtle, "");
  EXPECT_FALSE(c->NewFlag);
  EXPECT_FALSE(c->PreExisting);

  ASSERT_EQ(c->Lines.size(), 1u);
  ASSERT_NE(c->Lines[0], src->Lines[0]);
  const TokenListPtr& mine = c->Lines[0]->Statements[0];
  const TokenListPtr& theirs = src->Lines[0]->Statements[0];
  EXPECT_NE(mine, theirs);
  EXPECT_TRUE(Equals(mine, theirs));
  // Changes a list inside the copy, which would show in the source if Copy had shared the nested
  // list and not copied it.
  mine->Get(1)->List->Push(Id("extra"));
  EXPECT_EQ(theirs->Get(1)->List->Size(), 1) << "sub-lists are copied too";

  EXPECT_EQ(Copy(LogoProcPtr{}), nullptr);
}

TEST(LogoProc, LoadFlagsAreClearedWhenRead) {
  LogoProc p;
  p.NewFlag = true;
  p.PreExisting = true;
  // Each flag is read twice, since the first read has to clear it.
  EXPECT_TRUE(p.IsNew());
  EXPECT_FALSE(p.IsNew());
  EXPECT_TRUE(p.IsPreExisting());
  EXPECT_FALSE(p.IsPreExisting());
  p.SetTrace(true);
  EXPECT_TRUE(p.IsTraced());
}

TEST(ProcManager, SortKeysFollowsDefinitionOrder) {
  ProcManager m;
  // Keys and names differ in case, so the result shows which of the two SortKeys returns; the
  // order 1, 2, 3 also differs from the alphabetical one.
  m["c"] = Proc("C", 1);
  m["a"] = Proc("A", 2);
  m["b"] = Proc("B", 3);
  EXPECT_EQ(SortKeys(m), (Texts{"C", "A", "B"})) << "names, not keys";

  // Orders from 2 upwards move up by one, so B goes from 3 to 4 and C keeps 1. That frees 2 for
  // the new record, which then sorts ahead of A.
  BumpOrder(m, m["a"]->SortOrder);
  m["n"] = Proc("N", 2);
  EXPECT_EQ(SortKeys(m), (Texts{"C", "N", "A", "B"}));
  EXPECT_EQ(m["c"]->SortOrder, 1);
  EXPECT_EQ(m["b"]->SortOrder, 4);
}

TEST(ProcManager, CopyCopiesEveryRecord) {
  ProcManager m;
  m["sq"] = Proc("sq", 1);
  // Set so that a copy sharing the record or its trace state would be noticed.
  m["sq"]->Trace = true;
  ProcManager c = Copy(m);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_TRUE(c.contains("sq"));
  EXPECT_NE(c["sq"], m["sq"]);
  EXPECT_EQ(c["sq"]->Name, "sq");
  EXPECT_FALSE(c["sq"]->IsTraced());
}

TEST(ProgramLine, StringJoinsStatements) {
  Line line;
  EXPECT_EQ(String(line), "");
  Push(line,
       Statement{L({NewToken(TokenType::KEYWORD, "PRINT"), NewToken(TokenType::NUMBER, "1")})});
  Push(line,
       Statement{L({NewToken(TokenType::KEYWORD, "PRINT"), NewToken(TokenType::NUMBER, "2")})});
  // A statement without a list adds no text but still gets its separator, hence the trailing " :
  // ".
  Push(line, Statement{nullptr});
  EXPECT_EQ(String(line), "PRINT 1 : PRINT 2 : ");
}

TEST(NameList, HoldsPushedNames) {
  NameList names;
  EXPECT_FALSE(names.ContainsKey("x"));
  names.Push("x");
  EXPECT_TRUE(names.ContainsKey("x"));
  // Names are matched by exact case, unlike the output words of a procedure.
  EXPECT_FALSE(names.ContainsKey("X"));
  names.Clear();
  EXPECT_FALSE(names.ContainsKey("x"));
}

}  // namespace logo_proc_test
}  // namespace gq::types
