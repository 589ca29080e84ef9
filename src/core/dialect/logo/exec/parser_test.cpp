#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/parser.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/settings/workspace.h"

namespace gq::logo {
namespace {

using testsupport::Show;
using testsupport::TestDriver;
using types::NewToken;
using types::TokenType;

TEST(LogoParser, LinesBecomeFoldedTokenLists) {
  struct Case {
    std::string line;
    std::string tokens;
  };
  const std::vector<Case> cases = {
      {"fd 10", "ID:fd NUM:10"},
      // The minus rule: split only straight after a value that is not a word or an operator.
      {"3-1", "NUM:3 OP:- NUM:1"},
      {"3 -1", "NUM:3 NUM:-1"},
      {"print -1", "ID:print NUM:-1"},
      {":x-1", "VAR::x OP:- NUM:1"},
      {"x-1", "ID:x NUM:-1"},
      {"[-1]", "LIST[NUM:-1]"},
      {"2*-1", "NUM:2 OP:* NUM:-1"},
      {"(1)-2", "EXPR[NUM:1] NUM:-2"},
      {"1.5-2.5", "NUM:1.5 OP:- NUM:2.5"},
      // Digits with an exponent and no point are one number.
      {"show 1e+5", "ID:show NUM:1e+5"},
      {"1e-10", "NUM:1e-10"},
      {"2-1E5", "NUM:2 OP:- NUM:1E5"},
      {"1e", "ID:1e"},
      {"1e5x", "ID:1e5x"},
      // Inside a list literal the words are what blanks and brackets separate, operators and
      // all; between words and outside lists an operator stands alone.
      {"[*ing 5 6]", "LIST[ID:*ing NUM:5 NUM:6]"},
      {"[+a /b %c ^d [*e]]", "LIST[ID:+a ID:/b ID:%c ID:^d LIST[ID:*e]]"},
      {"[* ing]", "LIST[OP:* ID:ing]"},
      {"[2*x :a+b a*b]", "LIST[ID:2*x ID::a+b ID:a*b]"},
      {"[3-1 a=b ing+ ** 100% (a+b)]",
       "LIST[ID:3-1 ID:a=b ID:ing+ ID:** ID:100% EXPR[ID:a OP:+ ID:b]]"},
      {"[a] *b", "LIST[ID:a] OP:* ID:b"},
      {"print 2 *x", "ID:print NUM:2 OP:* ID:x"},
      {"(*x)", "EXPR[OP:* ID:x]"},
      // Brackets fold into list tokens by their closer.
      {"repeat 4 [fd 10 rt 90]", "ID:repeat NUM:4 LIST[ID:fd NUM:10 ID:rt NUM:90]"},
      {"[a [b] c]", "LIST[ID:a LIST[ID:b] ID:c]"},
      {"(1 + 2)", "EXPR[NUM:1 OP:+ NUM:2]"},
      {"{1 + 2}", "EVAL[NUM:1 OP:+ NUM:2]"},
      {"-{1 + 2}-", "RTE[NUM:1 OP:+ NUM:2]"},
      {"[a (b] c)", "LIST[ID:a] ID:c"},
      // Inner groups are folded afresh: an unclosed parenthesis drops what follows it in its
      // own group only, and a closer of another kind that ends nothing is dropped.
      {"[a [b ( c ] d]", "LIST[ID:a LIST[ID:b] ID:d]"},
      {"[a ) b]", "LIST[ID:a ID:b]"},
      {"[ ( [ x ) ] ]", "LIST[EXPR[]]"},
      {"[[x]] y", "LIST[LIST[ID:x]] ID:y"},
      {"(a (b) c)", "EXPR[ID:a EXPR[ID:b] ID:c]"},
      {"[(a) [b]]", "LIST[EXPR[ID:a] LIST[ID:b]]"},
      {"print [1 2", "ID:print"},
      {"print 1 ]", "ID:print NUM:1"},
      {"] [", ""},
      // Words, strings and operators.
      {"print \"hello", "ID:print ID:\"hello"},
      {"print \"a\\b", "ID:print ID:\"ab"},
      {"print \"a\\\\b", "ID:print ID:\"a\\b"},
      {"print \"a\\\\\\b", "ID:print ID:\"a\\\\b"},
      {"|two words|", "ID:|two words|"},
      {"$A ", ""},
      {"$FF", "ID:$FF"},
      {"a = 1", "ID:a ASSIGN:= NUM:1"},
      {"a := 1", "ID:a LOGOASSIGN::= NUM:1"},
      {"1 <= 2 <> 3", "NUM:1 CMP:<= NUM:2 CMP:<> NUM:3"},
      {"1 >= 2 != 3", "NUM:1 CMP:>= NUM:2 CMP:!= NUM:3"},
      {"1 < 2 == 3 > 4", "NUM:1 CMP:< NUM:2 CMP:== NUM:3 CMP:> NUM:4"},
      {"7 % 2 ^ 3 ~ 4", "NUM:7 OP:% NUM:2 OP:^ NUM:3 OP:~ NUM:4"},
      {"6 / 2 * 3", "NUM:6 OP:/ NUM:2 OP:* NUM:3"},
      {"fd 1 ; go", "ID:fd NUM:1 COMMENT:; go"},
      {"verire:sq @fd", "ID:verire:sq ID:@fd"},
      {"\xd0\x96\xd0\xb8", "ID:\xd0\x96\xd0\xb8"},
      {"", ""},
  };
  TestDriver d;
  for (const auto& c : cases) {
    auto parsed = d->Parse(c.line);
    ASSERT_TRUE(parsed) << c.line << ": " << parsed.error().Message;
    EXPECT_EQ(Show(*parsed), c.tokens) << c.line;
  }
}

// A word of a list literal typed without blanks keeps the tokens it was read as, for running; a
// list that goes on over lines reads its words as on one line.
TEST(LogoParser, ListLiteralWordsKeepTheirPieces) {
  TestDriver d;
  auto parsed = d->Parse("[2*-1 :a+b] 3-1");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(Show(*parsed), "LIST[ID:2*-1 ID::a+b] NUM:3 OP:- NUM:1");
  const auto& list = (*parsed)->Get(0)->List;
  ASSERT_TRUE(list->Get(0)->Pieces() && list->Get(1)->Pieces());
  EXPECT_EQ(Show(list->Get(0)->Pieces()), "NUM:2 OP:* NUM:-1");
  EXPECT_EQ(Show(list->Get(1)->Pieces()), "VAR::a OP:+ ID:b");
  // A word given another text no longer stands for the old pieces.
  auto changed = types::Copy(list->Get(0));
  changed->Content = "2*-2";
  EXPECT_FALSE(changed->Pieces());

  std::vector<bool> open;
  auto first = d->ParseBuffered("show [a+b", &open);
  auto second = d->ParseBuffered("c-d] e-f", &open);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Show(*first), "ID:show OB:[ ID:a+b");
  EXPECT_EQ(Show(*second), "ID:c-d CB:] ID:e ID:-f");
  EXPECT_TRUE(open.empty());
}

// The words LexLineWords gives are the words of ParseBuffered's tokens, line after line of a text,
// with the same brackets left open after each line and the same errors.
TEST(LogoParser, LineWordsAreTheWordsOfTheLinesTokens) {
  const std::vector<std::vector<std::string>> texts = {
      {"fd 10 rt 90", "  if :x < 0 [", "    output 0 ", "  ]"},
      {"show [a+b", "c-d] e-f", "[2*-1 :a+b] 3-1"},
      {"print 3-1 3 -1 (1)-2 2*-1 1.5-2.5 1e5 1e -5 007 1.50 .5"},
      {"print \"a\\b \"a\\\\b |a b| \"|x y|", "make \"v [x] ; note   \t", ";   "},
      {"[*ing 5 6] [+a /b [*e]] [* ing] [3-1 a=b ing+ ** 100% (a+b)]"},
      {"(1 + 2) {1 + 2} -{1 + 2}- [a (b] c)", "[a [b ( c ] d] [a ) b] [ ( [ x ) ] ]"},
      {"repeat 2 [ fd 1", "  rt [90] ]", "]"},
      {"fd 1", "print \"caf\x01", "fd 2"},
      {"", "   ", "label \"top"},
  };
  TestDriver d;
  for (const auto& lines : texts) {
    std::vector<bool> tokenOpen, wordOpen;
    LexedWords fromTokens, words;
    for (const auto& line : lines) {
      SCOPED_TRACE(line);
      auto tokens = d->ParseBuffered(line, &tokenOpen);
      const auto read = LexLineWords(*d.d, line, wordOpen, words);
      ASSERT_EQ(tokens.has_value(), read.has_value());
      if (!tokens) {
        EXPECT_EQ(read.error().Message, tokens.error().Message);
        break;
      }
      for (const auto& t : (*tokens)->Content) AddLexedWord(fromTokens, *t);
      EXPECT_EQ(words, fromTokens);
      EXPECT_EQ(wordOpen, tokenOpen);
    }
  }
}

TEST(LogoParser, WhitespaceIsKeptOnThePreviousToken) {
  TestDriver d;
  auto parsed = d->Parse("fd  10");
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)->Get(0)->WSSuffix(), "  ");
}

TEST(LogoParser, FailsOnTextNoTokenMatches) {
  TestDriver d;
  d->HaltImmediate = true;
  auto parsed = d->Parse("print \"caf\x01");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().Message, "unrecognized token at pos 10");
  EXPECT_FALSE(d->HaltImmediate);  // Parse clears the halt flag
  d->HaltImmediate = true;
  ASSERT_TRUE(d->ParseBuffered("fd 1"));
  EXPECT_TRUE(d->HaltImmediate);  // ParseBuffered does not
  auto folded = d->ParseText("fd [1 2]");
  ASSERT_TRUE(folded);
  EXPECT_EQ((*folded)->Size(), 2);  // ParseText folds, as Parse does
  EXPECT_TRUE(d->HaltImmediate);    // and keeps the halt
}

TEST(LogoParser, DeeplyNestedBracketsFoldWithoutNativeRecursion) {
  TestDriver d;
  const int depth = 20000;
  auto parsed = d->Parse(std::string(depth, '[') + "x" + std::string(depth, ']'));
  ASSERT_TRUE(parsed);
  auto t = (*parsed)->Get(0);
  int seen = 0;
  // Taken apart level by level so that destruction does not recurse either.
  while (t && t->Type == TokenType::LIST) {
    ++seen;
    auto inner = t->List->Get(0);
    t->List->Clear();
    t = inner;
  }
  EXPECT_EQ(seen, depth);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Content, "x");
}

struct ParserPrim : PrimitiveRegistry {
  void RegisterFuncs(LogoDriver&, logo::CommandTable& table) override {
    table.Set("print", testsupport::SpecOf("print", false));
    table.Set("square", testsupport::SpecOf("square", false));
  }
};

TEST(LogoParser, ResolveTypeClassifiesWordsInOrder) {
  DriverServices services;
  services.Registry = std::make_shared<ParserPrim>();
  TestDriver d(services);
  auto square = testsupport::MakeProc(*d.d, "square", {}, {});
  square->Turtle = "verire";
  d->AddProc(square);
  auto lib = testsupport::MakeProc(*d.d, "helper", {}, {});
  lib->Turtle = "systemlib";
  d->AddProc(lib);

  struct Case {
    std::string word;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"12", "NUM:12"},
      {"1.5e3", "NUM:1.5e3"},
      {"-2", "NUM:-2"},
      {"+", "NUM:+"},
      {"ee", "NUM:ee"},
      {"e", "ID:e"},
      {"E", "ID:E"},
      {"\"abc", "SF:abc"},
      {"|hello world|", "SF:hello world"},
      {"|", "ID:|"},
      {"verire", "VF:verire"},
      {"LIBBY", "VF:LIBBY"},
      {"square", "DFN:square"},
      {"SQUARE", "DFN:SQUARE"},
      {"verire:square", "DFN:verire:square"},
      {"helper", "DKW:helper"},
      {"@square", "FN:square"},
      {"print", "FN:print"},
      {"@nosuch", "ID:@nosuch"},
      {":x", "VAR::x"},
      {"plain", "ID:plain"},
  };
  for (const auto& c : cases) {
    auto resolved = d->ResolveType(NewToken(TokenType::IDENTIFIER, c.word));
    EXPECT_EQ(Show(resolved), c.want) << c.word;
  }
  EXPECT_EQ(d->ResolveType(NewToken(TokenType::IDENTIFIER, "square"))->ResolvedP(), square);
  EXPECT_TRUE(d->ResolveType(NewToken(TokenType::IDENTIFIER, "print"))->ResolvedF);
  EXPECT_EQ(d->ResolveType(nullptr), nullptr);
  auto number = NewToken(TokenType::NUMBER, "5");
  EXPECT_NE(d->ResolveType(number), number);  // a copy, never the input
}

// A word naming a procedure is classified by the record the store's two searches find: the
// turtle's own table then libby's make an operation (an empty entry ends that search), then the
// turtle's, libby's and systemlib's tables a command; a bale's driver searches its bale and libby.
TEST(LogoParser, ResolveTypeFindsProceduresAsTheStoreSearchesDo) {
  DriverServices services;
  services.Registry = std::make_shared<ParserPrim>();
  TestDriver d(services);
  const auto file = [&](const std::string& owner, const std::string& name) {
    auto p = testsupport::MakeProc(*d.d, name, {}, {});
    p->Turtle = owner;
    d->AddProc(p);
    return p;
  };
  const auto own = file("verire", "mine");
  const auto lib = file("libby", "shared");
  const auto sys = file("systemlib", "deep");
  const auto ownOverSys = file("verire", "both");
  file("systemlib", "both");
  const auto libOverSys = file("libby", "twice");
  file("systemlib", "twice");
  const auto other = file("other", "theirs");
  file("lone", "solo");
  // Empty entries: the turtle's own one ends the first search; the second goes on past it.
  const auto hidden = file("libby", "gap");
  (*(*d->Family->Procs)["verire"])["gap"] = nullptr;
  const auto baled = testsupport::MakeProc(*d.d, "baled", {}, {});
  auto& baleTable = (*d->Family->BaleProcs)["b1"];
  baleTable = std::make_shared<types::ProcManager>();
  (*baleTable)["baled"] = baled;

  struct Case {
    std::string bale;
    std::string word;
    std::string want;
    types::LogoProcPtr proc;
  };
  const std::vector<Case> cases = {
      {"", "mine", "DFN:mine", own},
      {"", "MINE", "DFN:MINE", own},
      {"", "shared", "DFN:shared", lib},
      {"", "deep", "DKW:deep", sys},
      {"", "both", "DFN:both", ownOverSys},
      {"", "twice", "DFN:twice", libOverSys},
      {"", "gap", "DKW:gap", hidden},
      {"", "theirs", "ID:theirs", nullptr},
      {"", "other:theirs", "DFN:other:theirs", other},
      {"", "OTHER:shared", "DFN:OTHER:shared", lib},
      {"", "other:deep", "DKW:other:deep", sys},
      // A turtle without a table of its own has no procedures, not even the library's.
      {"", "nobody:shared", "ID:nobody:shared", nullptr},
      {"", "nobody:print", "FN:nobody:print", nullptr},
      {"", "lone:mine", "ID:lone:mine", nullptr},
      {"", "print", "FN:print", nullptr},
      {"b1", "baled", "DKW:baled", baled},
      {"b1", "shared", "DFN:shared", lib},
      {"b1", "deep", "ID:deep", nullptr},
  };
  for (const auto& c : cases) {
    d->Bale = c.bale;
    d->resolveCache.clear();
    auto resolved = d->ResolveType(NewToken(TokenType::IDENTIFIER, c.word));
    EXPECT_EQ(Show(resolved), c.want) << c.bale << " " << c.word;
    EXPECT_EQ(resolved->ResolvedP(), c.proc) << c.bale << " " << c.word;
  }
}

TEST(LogoParser, ResolveTypeCachesPerDriverAndHandsOutCopies) {
  TestDriver d;
  auto word = NewToken(TokenType::IDENTIFIER, "later");
  EXPECT_EQ(Show(d->ResolveType(word)), "ID:later");
  d->AddProc(testsupport::MakeProc(*d.d, "later", {}, {}));
  // Still the cached answer until the cache is emptied.
  auto first = d->ResolveType(word);
  EXPECT_EQ(Show(first), "ID:later");
  EXPECT_NE(first, d->ResolveType(word));
  d->resolveCache.clear();
  EXPECT_EQ(Show(d->ResolveType(word)), "DFN:later");

  // An inherited driver shares the procedures but not the cache.
  auto child = NewLogoDriverInherit(d.d, false, false, nullptr);
  EXPECT_EQ(Show(child->ResolveType(NewToken(TokenType::IDENTIFIER, "later"))), "DFN:later");
}

TEST(LogoParser, PreScannedProceduresStayWords) {
  TestDriver d;
  d->AddProc(testsupport::MakeProc(*d.d, "soon", {}, {}));
  settings::PreScanProcs.Update([](settings::PreScanTable& t) { t["verire"]["soon"] = 1; });
  EXPECT_EQ(Show(d->ResolveType(NewToken(TokenType::IDENTIFIER, "soon"))), "ID:soon");
  settings::PreScanProcs.Set({});
}

TEST(LogoParser, ATypedLineKeepsTheClassificationsOfTheLineBeforeWhileNothingTheyReadChanged) {
  struct Case {
    std::string name;
    std::function<void(TestDriver&)> between;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TestDriver&) {}, true},
      {"a clear", [](TestDriver& d) { d->resolveCache.clear(); }, false},
      {"a procedure filed",
       [](TestDriver& d) { d->AddProc(testsupport::MakeProc(*d.d, "later", {}, {})); }, false},
      {"the turtle", [](TestDriver& d) { d->SetTurtle("other"); }, false},
      {"the bale", [](TestDriver& d) { d->Bale = "b1"; }, false},
      {"a word read under another turtle",
       [](TestDriver& d) {
         d->SetTurtle("other");
         (void)d->ResolveType(NewToken(TokenType::IDENTIFIER, "elsewhere"));
         d->SetTurtle("verire");
       },
       false},
      {"a word read through the camera",
       [](TestDriver& d) { (void)d->ResolveType(NewToken(TokenType::IDENTIFIER, "cam:fd")); },
       false},
      {"a word read while pre-scanned",
       [](TestDriver& d) {
         settings::PreScanProcs.Update([](settings::PreScanTable& t) { t["verire"]["soon"] = 1; });
         (void)d->ResolveType(NewToken(TokenType::IDENTIFIER, "soon"));
         settings::PreScanProcs.Set({});
       },
       false},
  };
  for (const auto& c : cases) {
    TestDriver d;
    d->StartLineClassifications();
    EXPECT_EQ(Show(d->ResolveType(NewToken(TokenType::IDENTIFIER, "later"))), "ID:later");
    d->StartLineClassifications();
    EXPECT_TRUE(d->resolveCache.contains("later")) << c.name;
    c.between(d);
    d->StartLineClassifications();
    EXPECT_EQ(d->resolveCache.contains("later"), c.kept) << c.name;
  }
}

TEST(LogoParser, FoldingTakenTokensFoldsAsACopyWouldAndTakesOnlyWordsHeldAlone) {
  TestDriver d;
  const std::vector<std::string> lines = {"make \"x [1 + 2] print :x = 3",
                                          "print (sum 1 2) {a b} -{ 1 }-", "fd 1 - 2 [] true"};
  for (const auto& line : lines) {
    auto copied = d->CrunchLists(*d->ParseBuffered(line));
    auto lexed = *d->ParseBuffered(line);
    const types::TokenPtr held = lexed->Content.front();  // held here too: copied
    std::vector<const types::Token*> alone;
    for (const auto& t : lexed->Content) alone.push_back(t.get());
    auto taken = d->CrunchListsTaking(std::move(lexed));
    EXPECT_EQ(Show(taken), Show(copied)) << line;
    EXPECT_NE(taken->Content.front(), held) << line;
    EXPECT_EQ(held.use_count(), 1) << line;
    for (const auto& t : taken->Content) {
      const bool same = std::find(alone.begin(), alone.end(), t.get()) != alone.end();
      const bool number = t->Type == TokenType::NUMBER || t->Type == TokenType::INTEGER ||
                          t->Type == TokenType::BOOLEAN;
      if (number || t->List) EXPECT_FALSE(same) << line << " " << t->Content;
      if (t != taken->Content.front() && !number && !t->List)
        EXPECT_TRUE(same) << line << " " << t->Content;
      EXPECT_EQ(t.use_count(), 1) << line << " " << t->Content;
    }
  }
}

struct Splitter : StatementCollector {
  // One statement per word, stopping with an error at "bad".
  Collected StreamCollectRight(LogoDriver&, const types::TokenListPtr& stream, int64_t,
                               int64_t) override {
    Collected out;
    for (const auto& t : stream->Content) {
      if (t->Content == "bad") {
        out.Err = Error{"i don't know how to bad"};
        break;
      }
      auto stmt = types::NewTokenList();
      stmt->Push(t);
      out.Statements.push_back(stmt);
    }
    return out;
  }
};

TEST(LogoParser, SplitMultiKeepsDefinitionsWholeAndStopsAtAFailure) {
  DriverServices services;
  services.Collector = std::make_shared<Splitter>();
  TestDriver d(services);
  EXPECT_TRUE(d->SplitMulti(nullptr).empty());
  auto to = d->SplitMulti(*d->Parse("TO square :n"));
  ASSERT_EQ(to.size(), 1u);
  EXPECT_EQ(Show(to[0]), "ID:TO ID:square VAR::n");
  auto split = d->SplitMulti(*d->Parse("a b bad c"));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(Show(split[1]), "ID:b");
  // The test driver's collector keeps the whole list as one statement.
  TestDriver plain;
  EXPECT_EQ(plain->SplitMulti(*plain->Parse("fd 1 rt 2")).size(), 1u);
}

TEST(LogoParser, OnlyTheWordToInAnyCaseKeepsAListWhole) {
  DriverServices services;
  services.Collector = std::make_shared<Splitter>();
  TestDriver d(services);
  struct Case {
    std::string line;
    size_t statements;
  };
  const std::vector<Case> cases = {
      {"to sq :n", 1},   {"TO sq :n", 1},     {"To sq :n", 1},      {"tO sq :n", 1},
      {"toe sq :n", 3},  {"t sq :n", 3},      {"ta sq :n", 3},      {"uo sq :n", 3},
      {"\"to sq :n", 3}, {"t\xc3\xb6 sq", 2}, {"\xc3\xa9to sq", 2},
  };
  for (const auto& c : cases) {
    auto parsed = d->Parse(c.line);
    ASSERT_TRUE(parsed) << c.line;
    EXPECT_EQ(d->SplitMulti(*parsed).size(), c.statements) << c.line;
    // A buffered line splits as the list does.
    ASSERT_FALSE(d->BufferCommands({c.line}, false).second) << c.line;
    EXPECT_EQ(d->GetBufferedCommands().second.size(), c.statements) << c.line;
  }
}

TEST(LogoParser, SplitStatementsShareNoTokenWithTheirSource) {
  TestDriver d;
  auto source = d->Parse("print [a b] sum 1 2");
  ASSERT_TRUE(source);
  const std::string before = Show(*source);
  auto split = d->SplitMulti(*source);
  ASSERT_EQ(split.size(), 1u);
  for (const auto& t : split[0]->Content) t->Content = "changed";
  EXPECT_EQ(Show(*source), before);
  // Lines read ahead (a definition's) are handed to the buffer as they are and stay so.
  auto lexed = d->ParseBuffered("print [a b] sum 1 2");
  ASSERT_TRUE(lexed);
  const std::string lexedBefore = Show(*lexed);
  ASSERT_FALSE(d->BufferCommands({"print [a b] sum 1 2"}, false, nullptr, *lexed).second);
  auto [lines, statements] = d->GetBufferedCommands();
  ASSERT_EQ(statements.size(), 1u);
  for (const auto& t : statements[0]->Content) {
    t->Content = "changed";
    if (t->List) t->List->Content.clear();
  }
  EXPECT_EQ(Show(*lexed), lexedBefore);
}

}  // namespace
}  // namespace gq::logo
