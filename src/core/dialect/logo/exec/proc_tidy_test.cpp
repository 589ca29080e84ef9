#include "core/dialect/logo/exec/proc_tidy.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/parser.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "log/log.h"

namespace gq::logo {
namespace {

struct TidyFixture {
  testsupport::TestDriver d{[] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    return s;
  }()};
  LogoDriver& dr = *d.d;
  std::string logged;
  TidyFixture() {
    log::SetLogSink([this](std::string_view entry) { logged += entry; });
  }
  ~TidyFixture() { log::SetLogSink(nullptr); }

  std::vector<std::string> Tidied(const std::vector<std::string>& body, int64_t width = 40) {
    auto p = StoreProcForTurtle(dr, "verire", "p", {}, body);
    EXPECT_TRUE(p) << (p ? "" : p.error().Message);
    if (!p) return {};
    TidyProc(dr, *p, width);
    return GetProc(dr, "p")->RawDef;
  }
};

using Lines = std::vector<std::string>;

TEST(ProcTidy, LaysOutStatementsAndBlocks) {
  struct Case {
    std::string name;
    Lines body;
    Lines tidied;
  };
  const std::vector<Case> cases = {
      {"repeat block",
       {"repeat 4 [fd 10 rt 90]"},
       {"  repeat 4 [", "    fd 10 ", "    rt 90 ", "  ]"}},
      {"two statements", {"fd 10 rt 90"}, {"  fd 10 ", "  rt 90 "}},
      {"foreach keeps its list",
       {"foreach [1 2 3] [print ?]"},
       {"  foreach [1 2 3] [", "    print ? ", "  ]"}},
      {"ifelse stays inline", {"ifelse :a [fd 1] [fd 2]"}, {"  ifelse :a [fd 1] [fd 2] "}},
      {"empty block", {"if :a []"}, {"  if :a [] "}},
      {"leading list", {"[fd 1] fd 2"}, {"  [", "    fd 1 ", "  ]", "  fd 2 "}},
      {"blank lines go", {"fd 1", "", "   ", "rt 2"}, {"  fd 1 ", "  rt 2 "}},
      {"nested",
       {"repeat 2 [repeat 3 [fd 1]]"},
       {"  repeat 2 [", "    repeat 3 [", "      fd 1 ", "    ]", "  ]"}},
      // What follows a closing bracket stays on its line, or the text would read as two statements.
      {"condition in parentheses",
       {"if (sum :a 1) [fd 1]"},
       {"  if (", "    sum :a 1 ", "  ) [", "    fd 1 ", "  ]"}},
  };
  // The tidied text reads as the statements the body had.
  const auto statements = testsupport::StatementTexts;
  for (const auto& c : cases) {
    TidyFixture f;
    EXPECT_EQ(f.Tidied(c.body), c.tidied) << c.name;
    EXPECT_EQ(statements(*GetProc(f.dr, "p")), statements(**CreateProc(f.dr, "p", {}, c.body)))
        << c.name;
  }
  TidyFixture f;
  f.Tidied({"if :a []"});
  EXPECT_NE(f.logged.find("why is it nil?"), std::string::npos);
}

TEST(ProcTidy, WidthOnlyMattersAfterAnExpandedBlock) {
  TidyFixture narrow, wide;
  const Lines body = {"fd 1 rt 2"};
  EXPECT_EQ(narrow.Tidied(body, 4), wide.Tidied(body, 80));
}

TEST(ProcTidy, CommentsAndOtherTextSurvive) {
  struct Case {
    std::string name;
    Lines body;
  };
  const std::vector<Case> cases = {
      {"trailing comment", {"fd 10 ; forward", "rt 90"}},
      {"comment inside a block", {"repeat 4 [fd 10 ; side", "rt 90]"}},
      {"comment line", {"; setup", "fd 1"}},
  };
  for (const auto& c : cases) {
    TidyFixture f;
    EXPECT_EQ(f.Tidied(c.body), c.body) << c.name;
    EXPECT_EQ(GetProc(f.dr, "p")->Lines.size(), (*CreateProc(f.dr, "p", {}, c.body))->Lines.size())
        << c.name;
  }
}

// Whatever the layout, the text a tidied record keeps reads back as the words and statements it
// was made from; a layout that would not is refused and the typed text stays.
TEST(ProcTidy, TheTidiedTextReadsAsTheTypedOne) {
  struct Case {
    std::string name;
    Lines body;
    bool tidied;
  };
  const std::vector<Case> cases = {
      {"one statement a line", {"if :a < 0 [output 0]", "output 1 + :a"}, true},
      {"blocks over lines", {"repeat 2 [", "fd 1 rt 2", "]", "print \"done"}, true},
      {"list over lines", {"print [a", "b c]"}, false},
      {"parentheses and minus", {"print (sum 1 2 3)", "print 3 -1", "print -:a"}, true},
      {"words in a list literal", {"print [3+4 5*6]"}, true},
      {"packed statements", {"print 1 print 2", "fd 1 rt 2 fd 3"}, true},
      // A comment's statement holds its blanks: a layout that adds one reads differently.
      {"comment alone", {"; a comment"}, false},
      {"comment after statements", {"; a comment print :a print :a"}, false},
      {"indented comment", {"     ; a comment   ", "print (1 + 2) * 3"}, false},
  };
  for (const auto& c : cases) {
    TidyFixture f;
    auto typed = *CreateProc(f.dr, "p", {}, c.body);
    const Lines now = f.Tidied(c.body);
    EXPECT_EQ(now != c.body, c.tidied) << c.name;
    LexedWords before, after;
    ASSERT_TRUE(CreateProc(f.dr, "p", {}, c.body, nullptr, &before)) << c.name;
    auto reread = CreateProc(f.dr, "p", {}, now, nullptr, &after);
    ASSERT_TRUE(reread) << c.name;
    EXPECT_EQ(after, before) << c.name;
    EXPECT_EQ(testsupport::StatementTexts(**reread), testsupport::StatementTexts(*typed)) << c.name;
  }
}

// Tidying one procedure after others gives what it gives alone: a line laid out alike for an
// earlier procedure (inside other brackets, or the same line) reads as its own words.
TEST(ProcTidy, EarlierProceduresDoNotChangeALayout) {
  const std::vector<Lines> bodies = {
      {"repeat 1 [print 3+4]"},
      {"repeat 1 [print 5*6]"},  // the same first line, then a new one inside its bracket
      {"(print 3+4)"},
      {"[print 3+4]"},
      {"repeat 2 [", "fd 1 rt 2", "]"},
      {"if :a < 0 [output 0]", "output 1 + :a"},
      {"if :a < 0 [output 0]", "output :a"},
      {"print [a", "b c]"},
      {"print (sum 1 2 3)", "print 3 -1", "print -:a"},
      {"repeat 1 [print -{1 + 2}-]"},
  };
  std::vector<Lines> alone;
  for (const auto& body : bodies) alone.push_back(TidyFixture().Tidied(body));
  TidyFixture f;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(f.Tidied(bodies[i]), alone[i]) << "pass " << pass << ", body " << i;
    }
    // In the other order too.
    for (size_t i = bodies.size(); i-- > 0;) {
      EXPECT_EQ(f.Tidied(bodies[i]), alone[i]) << "pass " << pass << ", body " << i;
    }
  }
}

// A line's words come out as the lexer gives them whether or not the line was met before, with
// the brackets open after it, whatever was open around it.
TEST(ProcTidy, LinesMetAgainReadAsTheLexerReadsThem) {
  std::vector<std::string> lines = {
      "  repeat 1 [", "    print 3+4 ", "  ]", "  ) ",   "    fd 1 rt 90 ",   "  print -1 ",
      "  (",          "    print 3 -1", "  ;", "  [a b", "  print -{1 + 2}-", "  print \"a\\ b",
  };
  // A line longer than the memo keeps.
  lines.push_back("  print [" + std::string(300, 'x') + " y");
  const std::vector<std::vector<bool>> opens = {{}, {true}, {false}, {true, false}, {false, true}};
  TidyFixture f;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& line : lines) {
      for (const auto& open : opens) {
        std::vector<bool> wantOpen = open, gotOpen = open;
        LexedWords want = {{types::TokenType::IDENTIFIER, "before"}}, got = want;
        const bool lexes = static_cast<bool>(LexLineWords(f.dr, line, wantOpen, want));
        ASSERT_EQ(LexTidiedLine(f.dr, line, gotOpen, got), lexes) << line;
        if (!lexes) continue;
        EXPECT_EQ(got, want) << "pass " << pass << ": " << line << " open " << open.size();
        EXPECT_EQ(gotOpen, wantOpen) << "pass " << pass << ": " << line;
      }
    }
  }
}

// Blanks around a line add no word to it, whatever is open around it, except after a backslash
// that ends a quoted word: the escape takes the blank in. A typed line's tokens stand for a
// tidied line only where the blanks are all that differ.
TEST(ProcTidy, BlanksAroundALineAddNoWords) {
  struct Case {
    std::string line;
    bool same;
  };
  const std::vector<Case> cases = {
      {"output 1 + :a", true},        {"print -1 3 -1", true}, {"print [3+4 5*6]", true},
      {"print |a b| \"c", true},      {"; a comment  ", true}, {"print \"a\\ b", true},
      {"if :a < 0 [output 0]", true}, {"fd 1 ] rt 2", true},   {"print \"a\\", false},
  };
  const std::vector<std::vector<bool>> opens = {{}, {true}, {false}};
  TidyFixture f;
  for (const auto& c : cases) {
    for (const auto& open : opens) {
      std::vector<bool> bareOpen = open, blankOpen = open;
      LexedWords bare, blanked;
      ASSERT_TRUE(LexLineWords(f.dr, c.line, bareOpen, bare)) << c.line;
      ASSERT_TRUE(LexLineWords(f.dr, "  " + c.line + " ", blankOpen, blanked)) << c.line;
      EXPECT_EQ(bare == blanked && bareOpen == blankOpen, c.same) << c.line;
    }
  }
}

// The tokens of the typed lines, given to the tidy, change nothing it makes: lines it lays out
// anew, lines already in its layout, lines that differ from a tidied one by blanks or by a
// backslash's escape, and texts the layout would change.
TEST(ProcTidy, TypedTokensGiveTheSameLayout) {
  const std::vector<Lines> bodies = {
      {"if :a < 0 [output 0]", "output 1 + :a"},
      {"  fd 10 ", "  rt 90 "},
      {"   print   \"a    print \"b  "},
      {"print \"a\\", "print \"b\\ "},
      {"repeat 2 [", "fd 1 rt 2", "]", "print \"done"},
      // Inside the bracket the typed line's words read otherwise.
      {"repeat 2 [", "print 3+4", "]"},
      {"print [a", "b c]"},
      {"print 3 -1", "print -:a", "print [3+4 5*6]"},
      {"fd 1 ; a comment", "rt 2"},
      {"repeat 1 [print -{1 + 2}-]", "(print 1 2)"},
      // Typed lines met again, and out of the order of their texts.
      {"rt 2", "fd 1", "rt 2", "print \"z", "fd 1"},
      {"repeat 2 [fd 1]", "  fd 1", "repeat 2 [fd 1]", "fd 1  "},
      {"fd 1", "rt 2", "fd 3", "rt 4", "if :a < 0 [fd 5]", "rt 6", "fd 1", "print \"a", "rt 2",
       "fd 9"},
  };
  for (const auto& body : bodies) {
    TidyFixture plain, typed;
    auto a = StoreProcForTurtle(plain.dr, "verire", "p", {}, body);
    auto b = StoreProcForTurtle(typed.dr, "verire", "p", {}, body);
    ASSERT_TRUE(a && b) << body.front();
    std::vector<types::TokenListPtr> tokens;
    for (const auto& line : body) tokens.push_back(*typed.dr.ParseBuffered(line));
    EXPECT_EQ(TidyProc(typed.dr, *b, 40, nullptr, &tokens), TidyProc(plain.dr, *a, 40))
        << body.front();
    const auto pa = GetProc(plain.dr, "p"), pb = GetProc(typed.dr, "p");
    EXPECT_EQ(pb->RawDef, pa->RawDef) << body.front();
    EXPECT_EQ(pb->TypedDef, pa->TypedDef) << body.front();
    EXPECT_EQ(pb->CheckSum(), pa->CheckSum()) << body.front();
  }
}

TEST(ProcTidy, KeepsAttributesAndIdentityOfTheDefinition) {
  TidyFixture f;
  auto p = *StoreProcForTurtle(f.dr, "bob", "walk", {":n"}, {"repeat :n [fd 1]"});
  p->Buried = true;
  p->Trace = true;
  auto vars = p->PVars;
  const int64_t order = p->SortOrder;
  ASSERT_TRUE(TidyProc(f.dr, p, 40));
  auto now = GetProcTurtleOnly(f.dr, "bob", "walk");
  EXPECT_EQ(now->RawDef, (Lines{"  repeat :n [", "    fd 1 ", "  ]"}));
  EXPECT_TRUE(now->Buried);
  EXPECT_TRUE(now->Trace);
  EXPECT_EQ(now->SortOrder, order);
  EXPECT_EQ(now->PVars, vars);
  EXPECT_EQ(now->Turtle, "bob");
  EXPECT_EQ(now->Arguments, (Lines{":n"}));
  EXPECT_EQ(now->CheckSum(), types::StringsChecksum({":n", "  repeat :n [", "    fd 1 ", "  ]"}));
  EXPECT_EQ(p->RawDef, (Lines{"repeat :n [fd 1]"}));  // a scope running the old record keeps it

  // A record outside the tables changes in place.
  auto loose = *CreateProc(f.dr, "loose", {}, {"fd 1 rt 2"});
  ASSERT_TRUE(TidyProc(f.dr, loose, 40));
  EXPECT_EQ(loose->RawDef, (Lines{"  fd 1 ", "  rt 2 "}));
}

TEST(ProcTidy, AllProceduresOfEveryTurtle) {
  TidyFixture f;
  ASSERT_TRUE(StoreProcForTurtle(f.dr, "verire", "a", {}, {"fd 1 rt 2"}));
  ASSERT_TRUE(StoreProcForTurtle(f.dr, "libby", "b", {}, {"fd 3 rt 4"}));
  TidyAll(f.dr, 40);
  EXPECT_EQ(GetProcTurtleOnly(f.dr, "verire", "a")->RawDef.size(), 2u);
  EXPECT_EQ(GetProcTurtleOnly(f.dr, "libby", "b")->RawDef.size(), 2u);
}

TEST(ProcTidy, DeepNestingIsLeftAsItIs) {
  TidyFixture f;
  std::string deep = "fd 1";
  for (int i = 0; i < 150; ++i) deep = "repeat 1 [" + deep + "]";
  EXPECT_EQ(f.Tidied({deep}), Lines{deep});
}

}  // namespace
}  // namespace gq::logo
