// The workspace primitives through the executor, with the program's primitive table.

#include "core/dialect/logo/prims/workspace/workspace_primitives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/hostfs.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

// The console with a working folder and the paste buffer it was given.
struct WsConsole : testsupport::CapturingConsole {
  std::string workDir, pasted;
  std::string GetWorkDir() override { return workDir; }
  void SetPasteBuffer(const runestring::RuneString& text) override {
    pasted.clear();
    for (int32_t r : text.Runes) pasted += static_cast<char>(r);
  }
};

// The workspace host, counting what it publishes and saves.
struct WsHost : WorkspaceHost {
  int published = 0, saved = 0;
  int breakAfter = -1;  // HasCBreak answers true from this call on; -1: never
  int breakCalls = 0;
  WsHost() { BreakWatch = nullptr; }  // its breaks are no keys: asked every time
  // Counts calls only while breakAfter is set. With 3, the first three calls compare 0, 1 and 2
  // and answer false; the fourth compares 3, and from there on the answer is true.
  bool HasCBreak(LogoDriver&) override { return breakAfter >= 0 && breakCalls++ >= breakAfter; }
  std::vector<std::string> lastLines;
  std::vector<std::string> ran;
  void PublishWorkspace(LogoDriver& d, bool save) override {
    ++published;
    WorkspaceHost::PublishWorkspace(d, save);
  }
  void SaveSpace(LogoDriver&) override { ++saved; }
  Status RunLine(LogoDriver&, const std::string& line) override {
    ran.push_back(line);
    return Fail("not implemented");
  }
};

std::shared_ptr<PrimitiveRegistry> FullRegistry() {
  // Built once and shared by the tests here. A failed build throws out of the initialiser, and the
  // next call would try again.
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

// Gives each test its own driver, with captured output and a counting host. The lines of a test
// run one after another on that driver, so procedures and variables persist from line to line.
class WorkspacePrims : public files::testsupport::UserAreaTest {
 protected:
  WorkspacePrims() {
    DriverServices s;
    s.Registry = FullRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = host;
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    t->d->ent = &console;
    // The trigger registries outlive the fixture, so they are cleared before and after each test
    // to keep one test's triggers from reaching the next.
    SetTriggerRegistries(nullptr, nullptr);
  }
  ~WorkspacePrims() override { SetTriggerRegistries(nullptr, nullptr); }
  LogoDriver& d() { return *t->d; }
  // What the line printed, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    // Clears the captured output and resets the driver, so the text returned belongs to this line
    // alone. What was printed before a failure is kept in front of the error.
    console.out.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s = console.out;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  // ASSERT_TRUE returns from this helper only; the test that called it goes on, already marked as
  // failed.
  void Define(const std::string& turtle, const std::string& name,
              const std::vector<std::string>& args, const std::vector<std::string>& body) {
    auto p = StoreProcForTurtle(d(), turtle, name, args, body);
    ASSERT_TRUE(p.has_value()) << p.error().Message;
  }
  void Table(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [line, want] : cases) EXPECT_EQ(Run(line), want) << line;
  }

  // The driver keeps a pointer to console, so console is declared before t: members are destroyed
  // in reverse order, and t goes first.
  WsConsole console;
  std::shared_ptr<WsHost> host = std::make_shared<WsHost>();
  std::unique_ptr<testsupport::TestDriver> t;
};

// verire is the current turtle, so po does not find lib, which belongs to libby, yet b printed
// before that failure stays. pots names .hidden, which pops leaves out, and the buried y is
// missing from pons but not from listnames.
TEST_F(WorkspacePrims, PrintsProceduresNamesAndTitles) {
  Define("verire", "c", {":n"}, {"  fd :n"});
  Define("verire", "b", {}, {"  rt 90"});
  Define("libby", "lib", {}, {"fd 1"});
  Define("verire", ".hidden", {}, {"fd 2"});
  d().SetVar("x", types::NewToken(types::TokenType::IDENTIFIER, "hello"), true);
  d().SetVar("y", types::NewToken(types::TokenType::NUMBER, "2"), true);
  Run("buryname \"y");
  Table({
      {"po [c b]", "TO c :n\r\n  fd :n\r\nEND\r\n\r\nTO b\r\n  rt 90\r\nEND\r\n"},
      {"po \"lib", "!NO SUCH PROCEDURE"},
      {"po [b lib]", "TO b\r\n  rt 90\r\nEND\r\n!NO SUCH PROCEDURE"},
      {"pots", "TO .hidden\r\nTO b\r\nTO c :n\r\n"},
      {"pot [c nope]", "TO c :n\r\n!NO SUCH PROC nope"},
      {"pon \"x", "MAKE \"x hello\r\n"},
      {"pon \"nothing", "!no such container"},
      {"pops", "TO c :n\r\n  fd :n\r\nEND\r\n\r\nTO b\r\n  rt 90\r\nEND\r\n"},
      {"pons", "MAKE \"x hello\r\n"},
      {"listnames", "x\r\ny\r\n"},
  });
}

TEST_F(WorkspacePrims, PofileAndEditNames) {
  // Split at its line ends, the file has three lines: one, two and an empty last one. Each is
  // printed with CR LF, hence the extra CR LF at the end of the expected output.
  Put("crlf.txt", "one\r\ntwo\r\n");
  d().SetVar("size", types::NewToken(types::TokenType::NUMBER, "10"), true);
  // An error that says what was expected reads as the help text's usage line.
  Table({{"pofile \"crlf.txt", "one\r\ntwo\r\n\r\n"},
         {"pofile [a]", "!pofile needs file"},
         {"pofile \"", "!pofile needs file"},
         {"pofile \"missing.txt", "!File Not Found"},
         {"edn \"size", ""}});
  // edn hands its line to the paste buffer, while edns fills the edit buffer and asks the host to
  // run ED, which this host records and refuses.
  EXPECT_EQ(console.pasted, "make \"size 10");
  EXPECT_EQ(Run("edns"), "!not implemented");
  EXPECT_EQ(host->ran, std::vector<std::string>{"ED"});
  EXPECT_EQ(settings::LogoEditBuffer.Get(), std::vector<std::string>{"make \"size 10"});
}

// The break key ends a long listing while it prints.
TEST_F(WorkspacePrims, PofileStopsAtTheBreakKey) {
  // The file has 20000 lines. Printed with CR LF each takes 6 bytes, so fewer than 2000 bytes of
  // output means that at most 333 lines came out before the halt.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line\n";
  Put("big.txt", big);
  host->breakAfter = 3;
  const std::string out = Run("pofile \"big.txt");
  EXPECT_TRUE(out.ends_with("!HALT")) << out.substr(out.size() > 40 ? out.size() - 40 : 0);
  EXPECT_LT(out.size(), 2000u);
}

TEST_F(WorkspacePrims, EraseBuryAndNames) {
  for (const char* n : {"a", "c", "sq"}) Define("verire", n, {}, {"print 1"});
  host->published = host->saved = 0;
  // The list is worked from the left: a is erased, b fails and c is not reached. The part already
  // done is still published and saved, once each.
  EXPECT_EQ(Run("erase [a b c]"), "!b IS NOT DEFINED");
  EXPECT_FALSE(GetProc(d(), "a"));
  EXPECT_TRUE(GetProc(d(), "c"));
  EXPECT_EQ(host->published, 1);
  EXPECT_EQ(host->saved, 1);

  Run("bury \"sq");
  EXPECT_EQ(Run("pops"), "TO c\r\nprint 1\r\nEND\r\n");
  EXPECT_EQ(Run("sq"), "1\r\n");  // still runs
  EXPECT_EQ(GetWorkspaceBodyTurtle(d(), "verire", true, false, true).size(), 3u);
  Run("unbury \"sq");
  EXPECT_NE(Run("pops").find("TO sq"), std::string::npos);

  // buryname buries variables only.
  d().SetVar("a", types::NewToken(types::TokenType::NUMBER, "1"), true);
  d().SetVar("b", types::NewToken(types::TokenType::NUMBER, "2"), true);
  Define("verire", "b", {}, {"fd 2"});
  // The names are given in upper case and still match a and b. The procedure b shares its name
  // with a buried variable and stays listed.
  Run("buryname [A B]");
  EXPECT_EQ(Run("pons"), "");
  EXPECT_NE(Run("pops").find("TO b"), std::string::npos);

  SharedVars()->Set("s", types::NewToken(types::TokenType::NUMBER, "3"));
  // erns erases the buried a as well but leaves the shared s, which erss then removes.
  Run("erns");
  EXPECT_FALSE(d().GetVar("a").Value);
  EXPECT_TRUE(SharedVars()->Get("s").has_value());
  Run("erss");
  EXPECT_TRUE(SharedVars()->GetNames().empty());
}

TEST_F(WorkspacePrims, SavesSourceFiles) {
  Define("verire", "sq", {}, {"  fd 1", "  rt 90"});
  Define("verire", "tri", {":s"}, {"fd :s"});
  Define("libby", "lib", {}, {"fd 1"});
  console.workDir = "/projects/";
  ASSERT_TRUE(files::MkdirAll(home.Path() + "/gyroquill/guest/projects", 0755).has_value());
  // .lgo is added unless the name already ends in exactly that. y.LGO does not match because of
  // its case, and since the file name ends up in lower case the result is y.lgo.lgo.
  Table({{"export \"demo", ""},
         {"export \"x.lgo", ""},
         {"export \"y.LGO", ""},
         {"saveproc \"sq \"/one", ""},
         {"saveproc \"lib \"/two", "!NO SUCH PROC lib"},
         {"saveproc \"Nope \"/two", "!NO SUCH PROC Nope"},
         {"export [a b]", "!export needs file"},
         {"saveturtle \"/mine", ""}});
  // export starts with the current turtle under its NEWTURTLE line and ends with libby's lib.
  // saveproc and saveturtle write no such line, and no line end after the last END.
  const std::string demo = files::testsupport::Slurp(Guest("projects/demo.lgo"));
  EXPECT_TRUE(demo.starts_with("NEWTURTLE \"verire\r\n\r\nTO sq\r\n")) << demo;
  EXPECT_TRUE(demo.ends_with("TO lib\r\nfd 1\r\nEND\r\n")) << demo;
  EXPECT_FALSE(std::filesystem::exists(Guest("projects/x.lgo.lgo")));
  EXPECT_TRUE(std::filesystem::exists(Guest("projects/x.lgo")));
  EXPECT_TRUE(std::filesystem::exists(Guest("projects/y.lgo.lgo")));
  EXPECT_EQ(files::testsupport::Slurp(Guest("one.lgo")), "TO sq\r\n  fd 1\r\n  rt 90\r\nEND");
  EXPECT_EQ(files::testsupport::Slurp(Guest("mine.lgo")),
            "TO sq\r\n  fd 1\r\n  rt 90\r\nEND\r\n\r\nTO tri :s\r\nfd :s\r\nEND");
  EXPECT_EQ(settings::SaveInProgress.load(), 0);
}

// A save ending while another is still running leaves the other's mark in place.
TEST_F(WorkspacePrims, SaveInProgressCountsSaves) {
  // The 1 stands for another save still running, so export must leave the count at 1, not 0. The
  // count is global and is set back afterwards.
  settings::SaveInProgress = 1;
  EXPECT_EQ(Run("export \"/a"), "");
  EXPECT_EQ(settings::SaveInProgress.load(), 1);
  settings::SaveInProgress = 0;
}

TEST_F(WorkspacePrims, ProcedureAndNameFunctions) {
  // One raw line with two statements comes back from text as two lists, after the list of inputs:
  // [[] [fd 10] [rt 90]].
  Define("verire", "mv", {}, {"fd 10 rt 90"});
  Define("verire", "arg", {":a"}, {"fd :a"});
  // definedp and copydef find lib though it belongs to libby, while procs lists only arg and mv.
  Define("libby", "lib", {}, {"fd 1"});
  Table({
      {"show procp \"mv", "1\r\n"},
      {"show definedp \"lib", "1\r\n"},
      {"show procp \"nope", "0\r\n"},
      {"show primitivep \"FD", "TRUE\r\n"},
      {"show primitivep \"mv", "FALSE\r\n"},
      {"show procs", "[arg mv]\r\n"},
      {"show text \"mv", "[[] [fd 10] [rt 90]]\r\n"},
      {"show text \"arg", "[[:a] [fd :a]]\r\n"},
      {"show text \"nope", "!NO SUCH PROC"},
      {"show eval [1 2]", "[1 2]\r\n"},
      {"show eval []", "[]\r\n"},
      {"show eval [1 + 2]", "3\r\n"},
      {"show eval \"x", "!Argument 1 of eval expects list"},
      {"show run [3 + 4]", "7\r\n"},
      {"eraselocal \"x", ""},
      {"copydef \"lib \"mine", ""},
      {"copydef \"nope \"mine2", "!no such proc"},
  });
  auto mine = GetProc(d(), "mine");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->RawDef, std::vector<std::string>{"fd 1"});
}

TEST_F(WorkspacePrims, GofromAndLocalErasures) {
  // gofrom starts at the label, so top is not printed. g takes an input that gofrom cannot give,
  // and that call fails.
  Define("verire", "h", {}, {"print \"top", "label \"mid", "print \"mid"});
  Define("verire", "g", {":a"}, {"label \"x"});
  Define("verire", "loc", {":a"},
         {"local \"b", "make \"b 2", "eraselocal \"b", "show names", "eraselocal \"zz"});
  Define("verire", "priv", {}, {"eraseprivate \"q"});
  Table({
      {"gofrom \"h \"mid", "mid\r\n"},
      {"gofrom \"g \"x", "!gofrom needs procedure label"},
      {"gofrom \"nope \"x", "!I don't know how to nope"},
      {"gofrom \"h \"nolabel", "!label not found"},
      {"loc 5", "[a]\r\n!no such local variable zz"},
      {"priv", "!no such private variable q"},
  });
}

// runprimitive retypes a copy: the list it was given keeps its words.
TEST_F(WorkspacePrims, RunprimitiveLeavesItsListAlone) {
  d().SetVar("l", (*d().Parse("[sum 1 2]"))->Content[0], true);
  EXPECT_EQ(Run("show runprimitive :l"), "3\r\n");
  auto l = d().GetVar("l").Value;
  ASSERT_TRUE(l && l->List);
  EXPECT_EQ(l->List->Content[0]->Type, types::TokenType::IDENTIFIER);
}

// run runs the list it is given, not a copy: a list changed while it runs (in place, or by a
// new list in its variable) runs on as it began, and the next run reads it as it is then. The
// same list run at many levels of a recursion keeps each level's values apart.
TEST_F(WorkspacePrims, RunOfAListThatChangesItselfRunsOnAsItBegan) {
  // Item 4 of [sum change 4 5] is the 5. The first run still adds it, 1 + 5 = 6, although change
  // writes 100 in its place; the second run gives 1 + 100 = 101.
  Define("verire", "change", {":i"}, {"setitem :i \"c 100", "output 1"});
  Define("verire", "swap", {}, {"make \"c [sum 40 2]", "output 1"});
  Define("verire", "viaproc", {}, {"output run :c"});
  // depth 300 adds 300 down to 1, which is 300 * 301 / 2 = 45150. nth doubles the :n of each
  // level, so a value mixed up between levels would spoil [8 6 4 2].
  Define("verire", "depth", {":n"}, {"if :n = 0 [output 0]", "output :n + run [depth :n - 1]"});
  Define("verire", "nth", {":n"}, {"if :n = 0 [output []]", "output fput run [:n * 2] nth :n - 1"});
  Table({
      {"make \"c [sum change 4 5] show run :c show :c show run :c",
       "6\r\n[sum change 4 100]\r\n101\r\n"},
      {"make \"c [sum swap 5] show run :c show run :c", "6\r\n42\r\n"},
      {"make \"c [sum change 4 5] show viaproc show viaproc", "6\r\n101\r\n"},
      {"show depth 300", "45150\r\n"},
      {"show nth 4", "[8 6 4 2]\r\n"},
  });
}

// run of a list of one expression gives that expression's value wherever the run stands in the
// expression that calls it, at any depth; failures and throws from its code cross it.
TEST_F(WorkspacePrims, RunOfOneExpressionGivesItsValue) {
  // f counts its levels, so f 200 gives 200 and 2 * run [f 3] gives 6. h and k recurse in the same
  // way but end in a throw and a division by zero, which must cross each run on the way up.
  Define("verire", "f", {":n"}, {"if :n = 0 [output 0]", "output 1 + run [f :n - 1]"});
  Define("verire", "h", {":n"}, {"if :n = 0 [throw \"bottom]", "output 1 + run [h :n - 1]"});
  Define("verire", "k", {":n"}, {"if :n = 0 [output 1 / 0]", "output 1 + run [k :n - 1]"});
  Define("verire", "twice", {":x"}, {"output :x * 2"});
  Table({
      {"print run [1 + 2]", "3\r\n"},
      {"print f 200", "200\r\n"},
      {"print 2 * run [f 3]", "6\r\n"},
      {"print (run [f 3]) * 2", "6\r\n"},
      {"print sum run [f 2] run [twice 4]", "10\r\n"},
      {"print run [twice run [twice 1]]", "4\r\n"},
      {"make \"y 5 print run [:y + 1]", "6\r\n"},
      {"print run [(sum 1 2 3)]", "6\r\n"},
      {"print run [first [a b c]]", "a\r\n"},
      {"make \"c [twice 3] print run :c print run :c", "6\r\n6\r\n"},
      {"catch \"bottom [print h 50] print \"caught", "caught\r\n"},
      {"print k 5", "!division by zero"},
      {"print run [:nosuch]", "!no such container :nosuch"},
      {"print run [twice]", "!not enough inputs to twice"},
  });
}

// A procedure's output is its caller's value only: not the value of a run of commands the call
// is in, nor of the procedure that called it.
TEST_F(WorkspacePrims, AnOutputIsTakenOnlyByItsCaller) {
  Define("verire", "one", {}, {"output 1"});
  Define("verire", "twice", {":x"}, {"output :x * 2"});
  // The print inside the run uses up the output of one, so inproc goes on to its own output 9. In
  // through the output stands in the run itself and ends through with 5.
  Define("verire", "inproc", {}, {"run [print one]", "output 9"});
  Define("verire", "through", {}, {"run [output 5]"});
  // pb 1 stores the inner call's value in z and ends with no output of its own, so print gets
  // nothing; pb 0 outputs inner directly.
  Define("verire", "pb", {":n"}, {"if :n < 1 [output \"inner]", "make \"z pb :n - 1"});
  Table({
      {"run [print one]", "1\r\n"},
      {"run [print 1 + one] print 7", "2\r\n7\r\n"},
      {"run [make \"q one] print :q", "1\r\n"},
      {"run [run [print one]]", "1\r\n"},
      {"run [show map \"twice [1 2]]", "[2 4]\r\n"},
      {"print inproc", "1\r\n9\r\n"},
      {"print through", "5\r\n"},
      {"show run [one]", "1\r\n"},
      {"run [one]", "!you don't say what to do with 1"},
      // A procedure that gives no output gives none of the call it made.
      {"print pb 1", "!print needs thing"},
      {"print pb 0", "inner\r\n"},
  });
}

TEST(TidyWidth, AnyInputGivesAWidthInRange) {
  struct Case {
    const char* text;  // nullptr: no input
    int64_t width;
  };
  // The default is 80 and the range 10 to 1000. 1e300 is finite but too big for int64_t, 1e999
  // overflows to infinity, and both end at 1000.
  const Case cases[] = {
      {nullptr, 80},   {"40", 40},     {"40.9", 40},    {"-5", 10},     {"1e12", 1000},
      {"1e300", 1000}, {"-1e300", 10}, {"1e999", 1000}, {"-1e999", 10}, {"inf", 1000},
      {"nan", 80},     {"abc", 80},    {"", 80},
  };
  for (const auto& c : cases) {
    const auto token = c.text ? types::NewToken(types::TokenType::WORD, c.text) : types::TokenPtr{};
    EXPECT_EQ(wsprims::TidyWidth(token), c.width)
        << "input \"" << (c.text ? c.text : "(none)") << "\"";
  }
}

}  // namespace
}  // namespace gq::logo
