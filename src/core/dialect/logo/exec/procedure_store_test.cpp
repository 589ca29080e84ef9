/*
 * Takes procedures from source lines to answers: bodies are built into records, filed per turtle
 * or bale, and then looked up, split again or listed as callers of a word. A StoreFixture is made
 * inside each test, or inside each case of the last one, so each starts on a driver of its own.
 * Many checks compare record pointers: the same pointer means the record was left alone, another
 * one that it was built and filed anew. Statement counts show how a line was split, because a word
 * with no known inputs leaves its arguments as statements of their own. Filing order therefore
 * matters: a caller filed before its callee is split differently until the callee arrives.
 */
#include "core/dialect/logo/exec/procedure_store.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using testsupport::Show;
using testsupport::StatementTexts;

struct StoreFixture {
  testsupport::TestDriver d{[] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    return s;
  }()};
  // Refers into d, so it has to stay declared after d: members are initialised in the order they
  // are declared.
  LogoDriver& dr = *d.d;
};

TEST(ProcedureStore, BuildsBodiesWithOffsetsLabelsAndErrors) {
  StoreFixture f;
  // Only one half of a case is read: line goes with an error and lineOffs with a body that builds.
  // Both count source lines from 0, so the unclosed "print [a" in the second line is reported as
  // 1.
  struct Case {
    std::vector<std::string> body;
    std::string error;  // empty: builds
    int64_t line;
    std::vector<int64_t> lineOffs;
  };
  const std::vector<Case> cases = {
      {{"fd 1", "print [a", "rt 2"}, "proc 'p' has unbalanced brackets, near: print [a", 1, {}},
      {{"fd 1", "rt 2", "fd 3 ]"}, "missing [", 2, {}},
      {{"fd 1", "rt 2 )"}, "missing (", 1, {}},
      {{"repeat 2 [", "fd 1", "rt 2 ]", "fd 3"}, "", 0, {0, 3}},
      {{"fd 1", "", "", "rt 2"}, "", 0, {0, 1}},
      {{"", "fd 1"}, "", 0, {0}},
      {{}, "", 0, {}},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a failing build that does not report its line is noticed.
    int64_t line = -1;
    auto built = CreateProc(f.dr, "p", {}, c.body, &line);
    if (!c.error.empty()) {
      ASSERT_FALSE(built) << c.body[1];
      EXPECT_EQ(built.error().Message, c.error);
      EXPECT_EQ(line, c.line) << c.error;
      continue;
    }
    ASSERT_TRUE(built) << built.error().Message;
    EXPECT_EQ((*built)->LineOffs, c.lineOffs);
    EXPECT_EQ((*built)->Lines.size(), c.lineOffs.size());
  }
  // The driver outlives each build, so bodies that failed with a bracket open must not leave their
  // text in its buffer for the next one.
  EXPECT_TRUE(f.dr.CurrentBuffer.empty());

  auto spread = *CreateProc(f.dr, "p", {}, {"repeat 2 [fd 1", "rt 2", "fd 3]"});
  ASSERT_EQ(spread->Lines.size(), 1u);
  const auto& list = spread->Lines[0]->Statements[0]->Content[2]->List->Content;
  EXPECT_EQ(list[0]->Offset(), 0);
  EXPECT_EQ(list[2]->Offset(), 1);
  EXPECT_EQ(list[4]->Offset(), 2);
}

TEST(ProcedureStore, LinesReadAtTheConsoleAreNotLexedAgain) {
  StoreFixture f;
  using Lines = std::vector<std::string>;
  const auto lexedOf = [&](const Lines& body) {
    std::vector<types::TokenListPtr> out;
    // One token list is made per source line, blank ones included, so that index i of the result
    // matches line i of the body. The result is dereferenced at once, so a line such as "print [a"
    // has to lex by itself even though its bracket is open.
    for (const auto& line : body) out.push_back(*f.dr.ParseBuffered(line));
    return out;
  };
  // The source line of each statement word, as an error names it.
  const auto offsetsOf = [](const types::LogoProc& p) {
    std::vector<int64_t> out;
    for (const auto& line : p.Lines) {
      for (const auto& st : line->Statements) {
        // Only the top level of a statement is read: a nested list adds the offset of its own
        // token, not those of the tokens within it.
        for (const auto& t : st->Content) out.push_back(t->Offset());
      }
    }
    return out;
  };
  // The tokens as the console read them build what lexing the lines builds, errors included.
  const std::vector<Lines> bodies = {
      {"fd 1", "print [a", "rt 2"},
      {"fd 1", "rt 2", "fd 3 ]"},
      {"repeat 2 [", "fd 1", "rt 2 ]"},
      {"print [3+4", "5*6 a-b]", "label \"top print 1"},
      {"fd 1", "", "   ", "if :a [fd 1]"},
      {"print (sum 1", "2 3)", "print -1 3 -1"},
      // Lines that are a whole group each, split straight from their tokens.
      {"print [a [b c]] (sum 1 2) {3 4}", "; a comment", "label \"x fd 1"},
      {"to q :a", "TO r"},
      {"fd 1 ]", "rt 2"},
      {"fd 1 )", "rt 2"},
      {"print -{1 + 2}- [3+4]", "repeat 2 [fd 1 rt 2]"},
  };
  for (const auto& body : bodies) {
    int64_t line = -1, lexedLine = -1;
    LexedWords words, lexedWords;
    const auto lexed = lexedOf(body);
    // The two builds share driver, name and text and differ only in the token lists passed last,
    // so a difference found below comes from using those tokens.
    auto plain = CreateProc(f.dr, "p", {}, body, &line, &words);
    auto read = CreateProc(f.dr, "p", {}, body, &lexedLine, &lexedWords, nullptr, &lexed);
    ASSERT_EQ(plain.has_value(), read.has_value()) << body[1];
    // Compared before the failure check, so a body that does not build must still report the same
    // words either way.
    EXPECT_EQ(words, lexedWords) << body[1];
    if (!plain) {
      EXPECT_EQ(read.error().Message, plain.error().Message);
      EXPECT_EQ(lexedLine, line) << body[1];
      continue;
    }
    EXPECT_EQ(StatementTexts(**read), StatementTexts(**plain)) << body[1];
    EXPECT_EQ(offsetsOf(**read), offsetsOf(**plain)) << body[1];
    EXPECT_EQ((*read)->LineOffs, (*plain)->LineOffs) << body[1];
    EXPECT_EQ((*read)->Labels.size(), (*plain)->Labels.size()) << body[1];
    // RawDef keeps the source as it was given, including the blank lines that make no entry in
    // Lines.
    EXPECT_EQ((*read)->RawDef, body);
    EXPECT_EQ((*read)->CheckSum(), (*plain)->CheckSum());
  }

  // A line's tokens stand for its text when no bracket is open before it; after an open one the
  // line is lexed, as its words depend on the bracket.
  const Lines body = {"fd 1", "print [a", "b+c]"};
  const std::vector<types::TokenListPtr> other = {
      *f.dr.ParseBuffered("rt 2"), *f.dr.ParseBuffered("print [a"), *f.dr.ParseBuffered("x y]")};
  auto read = CreateProc(f.dr, "p", {}, body, nullptr, nullptr, nullptr, &other);
  ASSERT_TRUE(read);
  EXPECT_EQ(StatementTexts(**read), (Lines{"[rt 2]", "[print [a b+c]]"}));
  // Lists for only some of the lines are not used.
  const std::vector<types::TokenListPtr> some = {*f.dr.ParseBuffered("rt 2")};
  read = CreateProc(f.dr, "p", {}, {"fd 1", "fd 3"}, nullptr, nullptr, nullptr, &some);
  ASSERT_TRUE(read);
  EXPECT_EQ(StatementTexts(**read), (Lines{"[fd 1]", "[fd 3]"}));
}

TEST(ProcedureStore, LabelsCountSourceLinesAndOnlyLowerCaseLabel) {
  StoreFixture f;
  auto p =
      *CreateProc(f.dr, "p", {}, {"fd 1", "", "label \"top fd 2", "label Again", "LABEL other"});
  EXPECT_EQ(p->Labels.size(), 2u);
  // The blank line at index 1 counts, so the label in the third line is at 2. The label's name is
  // stored in lower case, as "Again" shows, while the command word itself has to be written in
  // lower case to be recorded.
  EXPECT_EQ(p->Labels.at("top"), (types::LabelPos{2, 0}));
  EXPECT_EQ(p->Labels.at("again"), (types::LabelPos{3, 0}));
  EXPECT_FALSE(p->Labels.contains("other"));
}

TEST(ProcedureStore, OutputFlagAndChecksumFollowTheText) {
  StoreFixture f;
  auto plain = *CreateProc(f.dr, "p", {":a"}, {"fd :a"});
  // The op stands inside the list of an if, so the flag has to reflect nested lists as well as the
  // top level of a line.
  auto outputs = *CreateProc(f.dr, "q", {":a"}, {"if :a [op 1]"});
  EXPECT_FALSE(plain->ContainsOutput);
  EXPECT_TRUE(outputs->ContainsOutput);
  // The sum runs over the arguments followed by the body lines; the procedure's name is not part
  // of it.
  EXPECT_EQ(plain->CheckSum(), types::StringsChecksum({":a", "fd :a"}));

  // Filed with a step before filing, the record's checksum is that of the text it is filed with,
  // whether the step rewrote the text, left it, or gave the record another's checksum.
  struct Case {
    std::string name;
    BeforeFiling step;
    std::vector<std::string> want;  // the lines summed after the arguments
  };
  // The last step captures this record by reference, so it has to be declared before the cases and
  // outlive the loop that runs them.
  const auto other = *CreateProc(f.dr, "o", {":a"}, {"rt :a"});
  const std::vector<Case> cases = {
      {"none", nullptr, {"fd :a"}},
      {"leaves the text", [](const types::LogoProcPtr&, const LexedWords&) {}, {"fd :a"}},
      {"rewrites the text",
       [](const types::LogoProcPtr& p, const LexedWords&) {
         // The surrounding blanks are expected in the sum too: the text is summed as it stands,
         // without trimming.
         p->RawDef = {"  fd :a "};
         p->CalcCheckSum();
       },
       {"  fd :a "}},
      {"takes another's",
       [&](const types::LogoProcPtr& p, const LexedWords&) { p->TakeCheckSum(*other); },
       {"rt :a"}},
  };
  for (const auto& c : cases) {
    // The case name goes into the procedure name, so each case files a new procedure and none
    // replaces the record of an earlier one.
    auto filed =
        StoreProcForTurtle(f.dr, "verire", "p" + c.name, {":a"}, {"fd :a"}, nullptr, c.step);
    ASSERT_TRUE(filed) << c.name;
    std::vector<std::string> summed = {":a"};
    summed.insert(summed.end(), c.want.begin(), c.want.end());
    EXPECT_EQ((*filed)->CheckSum(), types::StringsChecksum(summed)) << c.name;
  }
}

TEST(ProcedureStore, FilingKeepsAttributesOfTheReplacedRecord) {
  StoreFixture f;
  auto first = *StoreProcForTurtle(f.dr, "verire", "Square", {":s"}, {"fd :s"});
  first->Buried = true;
  first->Trace = true;
  // Set before the second filing, so that the later comparison of PVars covers a record that
  // really holds a variable.
  ASSERT_TRUE(first->PVars->Set("x", types::NewToken(types::TokenType::NUMBER, "1")));
  // "SQUARE" replaces "Square" because names are matched without regard to case. The new record
  // has its own body but takes over the flags, the variables and the place in the sort order.
  auto second = *StoreProcForTurtle(f.dr, "verire", "SQUARE", {":s"}, {"fd :s", "rt 90"});
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->Buried);
  EXPECT_TRUE(second->Trace);
  EXPECT_EQ(second->SortOrder, first->SortOrder);
  EXPECT_EQ(second->PVars, first->PVars);
  EXPECT_EQ(first->Lines.size(), 1u);  // a holder of the old record keeps running it
  auto other = *StoreProcForTurtle(f.dr, "verire", "other", {}, {});
  // A replacement keeps its old place, whereas a new name is placed after the ones already filed.
  EXPECT_GT(other->SortOrder, second->SortOrder);
  EXPECT_EQ(GetProc(f.dr, "square"), second);

  auto refused = StoreProcForTurtle(f.dr, "a,b", "p", {}, {"fd 1"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "invalid turtle name a,b");
  // The name is refused before a table is made for it, so a failed filing leaves no empty turtle
  // behind.
  EXPECT_FALSE(f.dr.Family->Procs->contains("a,b"));
  // A body that does not build is not filed either, so the name stays unknown afterwards.
  EXPECT_FALSE(StoreProcForTurtle(f.dr, "verire", "bad", {}, {"fd ]"}));
  EXPECT_FALSE(GetProc(f.dr, "bad"));
}

TEST(ProcedureStore, SystemOwnersAllowSystem) {
  StoreFixture f;
  struct Case {
    std::string turtle;
    bool allow;
  };
  // The owner's name decides the flag. "sys" shows that merely beginning like "system" is not
  // enough.
  for (const Case& c : std::vector<Case>{
           {"systemlib", true}, {"system", true}, {"sys", false}, {"verire", false}}) {
    EXPECT_EQ((*StoreProcForTurtle(f.dr, c.turtle, "p", {}, {}))->AllowSystem, c.allow) << c.turtle;
  }
}

TEST(ProcedureStore, LookupOrderIsOwnThenLibbyThenSystemlib) {
  StoreFixture f;
  auto& d = f.dr;
  // The names are spread so that each lookup step decides one of them: helper is only in
  // systemlib, shared is in systemlib and libby, and mine is in libby and verire. The answers for
  // verire are then systemlib's, libby's and its own.
  auto sysOnly = *StoreProcForTurtle(d, "systemlib", "helper", {}, {"fd 1"});
  auto sysShared = *StoreProcForTurtle(d, "systemlib", "shared", {}, {"fd 1"});
  auto libShared = *StoreProcForTurtle(d, "libby", "shared", {}, {"fd 2"});
  auto libMine = *StoreProcForTurtle(d, "libby", "mine", {}, {"fd 2"});
  auto own = *StoreProcForTurtle(d, "verire", "Mine", {}, {"fd 3"});
  EXPECT_EQ(d.GetProcTurtle("verire", "HELPER"), sysOnly);
  EXPECT_EQ(d.GetProcTurtle("verire", "shared"), libShared);
  EXPECT_EQ(d.GetProcTurtle("verire", "mine"), own);
  // Unlike GetProcTurtle, this looks in the named turtle's table alone and gives null where the
  // other would fall back to libby.
  EXPECT_EQ(GetProcTurtleOnly(d, "verire", "shared"), nullptr);
  EXPECT_EQ(GetProcAll(d, "shared"), libShared);
  // Lists verire's own procedure in the spelling it was filed with; names reachable only through
  // libby or systemlib are left out.
  EXPECT_EQ(GetSortedProcs(d), (std::vector<std::string>{"Mine"}));

  EXPECT_EQ(d.GetProcTurtle("bob", "shared"), nullptr);  // no table yet
  // Falling back to libby needs a table for the asking turtle, even an empty one. The same lookup
  // gives null before this call and libby's record after it.
  CheckProcsTurtle(d, "bob");
  EXPECT_EQ(d.GetProcTurtle("bob", "shared"), libShared);
  EXPECT_TRUE(GetSortedProcsForTurtle(d, "nobody").empty());
  EXPECT_TRUE(IsAnyProc(d, "HELPER"));
  EXPECT_FALSE(IsAnyProc(d, "nothing"));
  EXPECT_TRUE(WorkspaceHasProcs(d));

  auto quiet = *StoreProcForTurtle(d, "verire", "quiet", {}, {"fd 1"});
  auto gives = *StoreProcForTurtle(d, "verire", "gives", {}, {"op 1"});
  // GetFuncTurtle returns a procedure whether or not it outputs, so finding one does not prove
  // that it yields a value. HasFunc does make that distinction: false for quiet, true for gives.
  EXPECT_EQ(d.GetFuncTurtle("verire", "quiet"), quiet);
  EXPECT_FALSE(HasFunc(d, "quiet"));
  EXPECT_TRUE(HasProc(d, "quiet"));
  EXPECT_TRUE(HasFunc(d, "gives"));
  EXPECT_TRUE(HasFuncWithTurtle(d, "verire", "gives"));
  // By now bob has a table, so the answer is false because quiet belongs to verire and is in
  // neither library.
  EXPECT_FALSE(HasProcWithTurtle(d, "bob", "quiet"));
}

TEST(ProcedureStore, BaleDriversLookInTheirBaleThenLibby) {
  StoreFixture f;
  auto& d = f.dr;
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "job", {}, {"fd 1"}));
  auto lib = *StoreProcForTurtle(d, "libby", "tool", {}, {"fd 1"});
  auto bale = *StoreProcForBale(d, "crew", "Job", {}, {"fd 2"});
  // The worker finds records that were filed through d, so both work from the same procedures.
  // Setting Bale changes where the worker looks: crew's Job comes before verire's job although
  // verire is the turtle asked for, and libby still serves as the fallback. The driver without
  // that bale keeps finding verire's own.
  auto worker = NewLogoDriverInherit(f.d.d, false, false, nullptr);
  worker->Bale = "crew";
  EXPECT_EQ(worker->GetProcTurtle("verire", "job"), bale);
  EXPECT_EQ(worker->GetProcTurtle("verire", "tool"), lib);
  EXPECT_NE(d.GetProcTurtle("verire", "job"), bale);
}

TEST(ProcedureStore, PrebuiltRecordsKeepTheirOwnSortOrder) {
  StoreFixture f;
  auto p = *CreateProc(f.dr, "loaded", {}, {"fd 1"});
  // A sort order set before filing is kept.
  p->SortOrder = 7;
  StoreProcForTurtlePB(f.dr, "bob", "loaded", p);
  EXPECT_EQ(GetProcTurtleOnly(f.dr, "bob", "LOADED")->SortOrder, 7);
  auto q = *CreateProc(f.dr, "fresh", {}, {});
  StoreProcForTurtlePB(f.dr, "bob", "fresh", q);
  // Read from the record that was passed in: filing gives a record without a set order a positive
  // one, and writes it into that very record.
  EXPECT_GT(q->SortOrder, 0);
}

TEST(ProcedureStore, BlocksSplitByArityAndOutputWhenTheyYield) {
  StoreFixture f;
  auto& d = f.dr;
  auto empty = *CreateBlock(d, "__b", types::NewTokenList());
  // An empty block still has one line, with no statements in it, so Lines[0] can be read without a
  // check.
  ASSERT_EQ(empty->Lines.size(), 1u);
  EXPECT_TRUE(empty->Lines[0]->Statements.empty());

  auto list = *d.Parse("3");
  // A list that yields a value gets an output word put in front, so "3" becomes "output 3"; "fd 1"
  // yields nothing and is left as it is.
  auto yields = CreateBlockWithOutput(d, "__run.temp", list);
  EXPECT_EQ(Show(yields->Lines[0]->Statements[0]), "ID:output NUM:3");
  EXPECT_EQ(list->Size(), 1);  // the caller's list is untouched
  EXPECT_EQ(yields->LineOffs, std::vector<int64_t>{0});
  auto quiet = CreateBlockWithOutput(d, "__run.temp", *d.Parse("fd 1"));
  EXPECT_EQ(Show(quiet->Lines[0]->Statements[0]), "ID:fd NUM:1");
}

TEST(ProcedureStore, SoundNamesOfPlayStatements) {
  StoreFixture f;
  struct Case {
    std::string text;
    std::vector<std::string> sounds;
  };
  // The members of a list after pick each count as a sound, and nested lists are searched too. A
  // variable or a number is returned as its text, a quoted word gives nothing, and neither does a
  // playsound with no argument after it.
  const std::vector<Case> cases = {
      {"playsound pick [boing bang]", {"boing", "bang"}},
      {"playsound \"boing", {}},
      {"fd 1 playsound", {}},
      {"repeat 2 [loopsound :s]", {":s"}},
      {"playsound 5", {"5"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AudioResourcesInList(*f.dr.Parse(c.text)), c.sounds) << c.text;
  auto p = *CreateProc(f.dr, "p", {}, {"playsound pick [a]", "loopsound (x)"});
  EXPECT_EQ(AudioResourcesInProc(*p).size(), 2u);
}

TEST(ProcedureStore, ReparseRefilesProceduresThatMentionAWord) {
  StoreFixture f;
  auto& d = f.dr;
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "step", {":n"}, {"fd :n"}));
  auto caller = *StoreProcForTurtle(d, "verire", "walk", {}, {"step 5 rt 90"});
  auto bystander = *StoreProcForTurtle(d, "verire", "idle", {}, {"rt 1"});
  // With one input known for step, "step 5 rt 90" splits into "step 5" and "rt 90". Once step is
  // erased the 5 is no longer taken, and the same text gives step, 5 and "rt 90".
  ASSERT_EQ(caller->Lines[0]->Statements.size(), 2u);
  (*d.Family->Procs)["verire"]->erase("step");
  // The word is matched whatever its case. Only procedures that mention it are filed anew, which
  // is why idle keeps its record.
  ASSERT_TRUE(ReparseProcsWithWord(d, "verire", "STEP"));
  auto redone = GetProc(d, "walk");
  EXPECT_NE(redone, caller);
  EXPECT_EQ(redone->Lines[0]->Statements.size(), 3u);  // step now takes nothing
  EXPECT_EQ(GetProc(d, "idle"), bystander);
  // Reparsing a name that has no procedure counts as success, not as an error.
  EXPECT_TRUE(ReparseProc(d, "gone"));
  EXPECT_TRUE(ReparseProcForTurtle(d, "verire", "gone"));
}

// A definition that changes what its name takes splits again the statements that call it, and
// only those: a procedure whose text merely holds the letters of the name keeps its record, and
// so does another turtle's caller. A caller filed past the store's own filing is found too.
TEST(ProcedureStore, ADefinitionSplitsAgainOnlyTheCallersOfItsName) {
  StoreFixture f;
  auto& d = f.dr;
  auto walk = *StoreProcForTurtle(d, "verire", "walk", {}, {"step 5 rt 90"});
  ASSERT_EQ(walk->Lines[0]->Statements.size(), 3u);  // step names nothing yet
  // Holds "step" twice without calling it: as part of its own name and as a word in a comment.
  // Neither may count as a call.
  auto stepper = *StoreProcForTurtle(d, "verire", "stepper", {}, {"fd 1 ; one step at a time"});
  // A step filed for verire cannot be reached from snappy, so the split of this caller stays right
  // and its record must stay.
  auto elsewhere = *StoreProcForTurtle(d, "snappy", "walk", {}, {"step 5 rt 90"});
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "jump", {":h"}, {"fd :h"}));
  auto aside = *CreateProc(d, "hop", {}, {"rt 9 STEP 7"});
  // AddProc takes only the record, so the owner has to be set on it first.
  aside->Turtle = "verire";
  d.AddProc(aside);
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "step", {":n"}, {"fd :n"}));
  const auto walked = GetProc(d, "walk");
  EXPECT_NE(walked, walk);
  EXPECT_EQ(walked->Lines[0]->Statements.size(), 2u);
  const auto hopped = GetProc(d, "hop");
  EXPECT_NE(hopped, aside);
  // "rt 9 STEP 7" was three statements while step was unknown. With one input it is two, and the
  // upper-case call is found all the same.
  EXPECT_EQ(hopped->Lines[0]->Statements.size(), 2u);
  EXPECT_EQ(GetProc(d, "stepper"), stepper);
  EXPECT_EQ(GetProcTurtleOnly(d, "snappy", "walk"), elsewhere);
  EXPECT_EQ(CallersOf(d, "verire", "Step"), (std::vector<std::pair<std::string, std::string>>{
                                                {"verire", "hop"}, {"verire", "walk"}}));
  // Filed after the index has already answered once, and calling step only inside a nested list;
  // the next answer must include it.
  auto skip = *CreateProc(d, "skip", {}, {"repeat 2 [step 1]"});
  skip->Turtle = "verire";
  d.AddProc(skip);
  EXPECT_EQ(CallersOf(d, "verire", "step"),
            (std::vector<std::pair<std::string, std::string>>{
                {"verire", "hop"}, {"verire", "skip"}, {"verire", "walk"}}));
}

// The index kept up to date definition by definition answers as one built afresh from the store.
TEST(ProcedureStore, CallerIndexKeptAlongAnswersAsARebuiltOne) {
  struct Step {
    std::string turtle, name;
    std::vector<std::string> args, lines;
  };
  const std::vector<Step> steps = {
      {"verire", "walk", {}, {"step 5 rt 90"}},
      {"verire", "jumper", {}, {"-step 3 @fd 2", "print [step [fd]]"}},
      {"verire", "cross", {}, {"snappy:hop 4 print :n"}},
      {"verire", "walk", {}, {"fd 5"}},  // no longer calls step
      {"verire", "cross", {}, {"rt 1"}},
      {"snappy", "hop", {":n"}, {"fd :n step 2"}},
      {"verire", "jumper", {}, {"walk"}},
      {"verire", "step", {":n"}, {"fd :n"}},
  };
  // Besides plain words there are forms with a sign, an @, a colon or a turtle's name in front.
  // What each should answer is not fixed here, only that the kept index and the rebuilt one agree
  // on it.
  const std::vector<std::string> words = {"step",  "-step", "fd",        "@fd", ":n",
                                          "n",     "rt",    "snappy",    "hop", "walk",
                                          "print", "x",     "snappy:hop"};
  StoreFixture f;
  auto& d = f.dr;
  using Callers = std::vector<std::pair<std::string, std::string>>;
  int filler = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name + " " + step.lines.front());
    ASSERT_TRUE(StoreProcForTurtle(d, step.turtle, step.name, step.args, step.lines));
    std::vector<std::pair<Callers, Callers>> kept;
    // Taken before the filler is filed, since answers after that come from a rebuilt index. An
    // empty turtle name asks for callers of every turtle, "verire" for its own only.
    for (const auto& w : words) kept.emplace_back(CallersOf(d, "", w), CallersOf(d, "verire", w));
    // A record filed past the index makes it rebuild itself from the store when next asked.
    auto other = *CreateProc(d, "filler" + std::to_string(++filler), {}, {"stop"});
    // Neither the owner nor the body of the filler involves one of the words asked for, so it
    // cannot change an answer by itself.
    other->Turtle = "nobody";
    d.AddProc(other);
    for (size_t k = 0; k < words.size(); ++k) {
      SCOPED_TRACE(words[k]);
      EXPECT_EQ(kept[k].first, CallersOf(d, "", words[k]));
      EXPECT_EQ(kept[k].second, CallersOf(d, "verire", words[k]));
    }
  }
  // By the end walk has become "fd 5" and jumper has become "walk", so both have dropped their
  // calls of step. What remains is "step 2" in snappy's hop.
  EXPECT_EQ(CallersOf(d, "", "step"), (Callers{{"snappy", "hop"}}));
}

// Redefinitions kept in the index one by one, long past the point where the entries they drop are
// cleared out, answer as an index rebuilt from the store, and a caller filed before the procedure
// it calls is split by that procedure's inputs once it is defined.
TEST(ProcedureStore, CallerIndexKeptThroughManyRedefinitions) {
  StoreFixture f;
  auto& d = f.dr;
  using Callers = std::vector<std::pair<std::string, std::string>>;
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "early", {}, {"step 1 2 walk"}));
  // Nothing here is defined yet, so step, 1, 2 and walk are each a statement of their own.
  EXPECT_EQ(GetProc(d, "early")->Lines[0]->Statements.size(), 4u);
  EXPECT_EQ(CallersOf(d, "", "step"), (Callers{{"verire", "early"}}));  // the index is made here
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Sixty rounds over five names define each name twelve times. As five is odd, each name
    // switches between the two bodies from one definition to the next, so each redefinition drops
    // some calls and adds others.
    const std::string name = "p" + std::to_string(round % 5);
    const std::vector<std::string> body =
        round % 2 ? std::vector<std::string>{"fd :a step 2 STEP 3"}
                  : std::vector<std::string>{"rt :a walk", "print [walk]"};
    ASSERT_TRUE(StoreProcForTurtle(d, "verire", name, {":a"}, body));
  }
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "step", {":n", ":m"}, {"fd :n + :m"}));
  // With two inputs the line becomes "step 1 2" and "walk", although it was filed long before
  // step.
  EXPECT_EQ(GetProc(d, "early")->Lines[0]->Statements.size(), 2u);
  const std::vector<std::string> words = {"step", "walk", "fd", "rt", ":a", "a", "print", "p1"};
  std::vector<Callers> kept;
  for (const auto& w : words) kept.push_back(CallersOf(d, "", w));
  // The last rounds, 55 to 59, define p0 to p4. The odd ones, 55, 57 and 59, leave the step body
  // in p0, p2 and p4; the even ones leave the walk body in p1 and p3. A body that calls step twice
  // is still listed once.
  EXPECT_EQ(kept[0],
            (Callers{{"verire", "early"}, {"verire", "p0"}, {"verire", "p2"}, {"verire", "p4"}}));
  EXPECT_EQ(kept[1], (Callers{{"verire", "early"}, {"verire", "p1"}, {"verire", "p3"}}));
  // A record filed past the index makes it rebuild itself from the store when next asked.
  auto other = *CreateProc(d, "filler", {}, {"stop"});
  other->Turtle = "nobody";
  d.AddProc(other);
  for (size_t k = 0; k < words.size(); ++k)
    EXPECT_EQ(kept[k], CallersOf(d, "", words[k])) << words[k];
}

TEST(ProcedureStore, UnresolvedWordsAreFoundAndReparsedQuietly) {
  StoreFixture f;
  auto& d = f.dr;
  testsupport::CapturingConsole console;
  d.ent = &console;
  auto p = *StoreProcForTurtle(d, "verire", "p", {}, {"fd 1"});
  // The only word in the body is fd, so that is what does not resolve in this fixture.
  EXPECT_EQ(FindProcsWithUnresolvedSymbols(d), std::vector<std::string>{"p"});
  ASSERT_TRUE(ReresolveSymbols(d));
  EXPECT_NE(GetProc(d, "p"), p);
  // The console must be switched back on after the quiet reparse, or later output of this driver
  // would be lost.
  EXPECT_FALSE(d.SuppressConsole);
}

// The definition being ended splits its own calls by its own inputs: a new name's record is filed
// as it was built. It is split again when its calls may have been split otherwise: another
// procedure had the name, a call names it through a turtle, or it is not the open definition.
TEST(ProcedureStore, ANewDefinitionIsSplitOnceUnlessItsOwnCallsMayHaveBeenSplitOtherwise) {
  struct Case {
    const char* name;
    bool open;
    bool library;  // a library procedure of the name, with no inputs, is there first
    std::string body;
    bool splitAgain;
  };
  const Case cases[] = {
      {"its own calls by name", true, false, "if :n > 0 [grow :n]", false},
      {"another procedure had the name", true, true, "if :n > 0 [grow :n]", true},
      {"a call through the turtle's name", true, false, "verire:grow :n", true},
      {"not the open definition", false, false, "if :n > 0 [grow :n]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    auto& d = f.dr;
    // This grow takes no inputs while the one being defined takes :n, so a call split by the
    // library's version would leave :n out.
    if (c.library) ASSERT_TRUE(StoreProcForTurtle(d, "libby", "grow", {}, {"fd 1"}));
    // The pending name and arguments are what mark grow as the definition being ended, so its
    // inputs can be known before its record is filed.
    if (c.open) {
      d.Open.PendingProcName = "grow";
      d.Open.PendingProcArgs = {":n"};
    }
    auto made = StoreProcForTurtle(d, "verire", "grow", {":n"}, {c.body});
    ASSERT_TRUE(made);
    d.Open.PendingProcName.clear();
    const auto filed = GetProcTurtleOnly(d, "verire", "grow");
    ASSERT_TRUE(filed);
    // The call returns the record as first built, while the table holds the one in force. They are
    // the same pointer when the definition was split once and differ when it was split again.
    EXPECT_EQ(filed != *made, c.splitAgain);
    // Splitting again changes the record but not the statements expected from it.
    EXPECT_EQ(StatementTexts(*filed), StatementTexts(**made));
  }
}

}  // namespace
}  // namespace gq::logo
