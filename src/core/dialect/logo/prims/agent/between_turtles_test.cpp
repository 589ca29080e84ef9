/*
 * Runs lines of Logo against an in-memory world and checks the text they print, the variables they
 * leave and the routines still alive. Each test builds its own BtTurtles, feeds it lines as a
 * chosen turtle and compares the output, where a failed line reads as "!" and its message. Lines
 * that start workers return before the workers end, so a test waits with Idle or WaitUntil before
 * it reads what a worker wrote. The key buffer, the turtle creation setting and the routine gate
 * live outside the fixture, so whoever changes one sets it back. State inside a turtle is read
 * under its tm lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/syncmanager/run_gate.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::BufferWorldDriver;
using utils::testing::WaitUntil;

struct BtHost : WorkspaceHost {
  Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                           const types::TokenListPtr& commands,
                                           bool system) override {
    // The namespace must be spelled out: the method hides the free function of the same name, and
    // an unqualified call would call itself without end.
    return logo::SpawnCoroutineSeeded(d, seed, commands, system);
  }
};

// What routines print, under a lock; the tests read it only while nothing runs.
struct BtConsole : interfaces::StubInterpretable {
  std::mutex mu;
  std::string out;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
};

// A world with the whole vocabulary; every routine is stopped and joined when it goes.
struct BtTurtles {
  BufferWorldDriver<BtConsole> w;
  BtTurtles() {
    settings::KeyBuffer.Clear();
    ServicesOf(*w.d).Host = std::make_shared<BtHost>();
  }
  // The body runs before the member w is destroyed, so the routines are joined while the driver,
  // the world and the console they print to still exist.
  ~BtTurtles() {
    StopAndJoinAllCoroutines(*w.d);
    settings::KeyBuffer.Clear();
  }
  LogoDriver& d() { return *w.d; }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    // A halt flag left set by an earlier line would otherwise carry over into this one.
    HaltImmediateOf(d()) = false;
    return w.Run(line, as);
  }
  // Returns "" for a turtle without globals, for a name that is not set and for a null value
  // alike. Tests use that as "not written yet", so a variable meant to signal progress needs a
  // value that is not empty.
  std::string Var(const std::string& name, const std::string& turtle = "verire") {
    auto globals = ServicesOf(d()).World->Globals(turtle);
    if (!globals) return "";
    auto v = globals->Get(name);
    return v && *v ? (*v)->Content : "";
  }
  // False means the wait gave up with routines still alive. A worker that loops forever has to be
  // calmed, halted or interrupted first.
  bool Idle() {
    return WaitUntil([&] { return GetAllCoroutineIds(d()).empty(); });
  }
  bool Has(const std::string& name) { return w.buffer->Exists(name); }
};

struct BtCase {
  const char* line;
  const char* out;
};

// The rows share one world and run in order as verire, so a row may build on the one before it. A
// mismatch is reported with its line and the remaining rows still run.
void BtRunCases(BtTurtles& t, std::initializer_list<BtCase> cases) {
  for (const BtCase& c : cases) EXPECT_EQ(t.Run(c.line), c.out) << c.line;
}

// Blank names are refused first, then names with the system prefix or suffix shown here, then
// names the world lacks. The name cam reaches snappy in either case.
TEST(TurtleSelection, ChecksNamesInOrder) {
  BtTurtles t;
  BtRunCases(
      t, {
             {"tu \"", "!MISSING TURTLE NAME"},
             {"newturtle (word char 32 char 13 char 32)", "!MISSING TURTLE NAME"},  // blanks only
             {"newturtle \"mysystem", "!ILLEGAL TURTLE NAME"},
             {"tu \"SYSTEMLIB", "!ILLEGAL TURTLE NAME"},
             {"tu \"Nobody", "!NO SUCH TURTLE Nobody"},
             {"setturtle \"ghost", "!NO SUCH TURTLE ghost"},
             {"tu \"cam print turtle", "snappy\r\n"},
             {"tu \"CAM print turtle", "snappy\r\n"},
         });
  // A refused selection must not leave an entry behind, neither under the folded name nor under
  // the empty one.
  EXPECT_FALSE(t.Has("nobody"));
  EXPECT_FALSE(t.Has(""));
}

TEST(TurtleSelection, NewturtleMakesAHiddenCurrentTurtleAndNameturtleDoesNotSwitch) {
  BtTurtles t;
  EXPECT_EQ(t.Run("newturtle \"Bob print turtle"), "bob\r\n");
  ASSERT_TRUE(t.Has("bob"));
  {
    // The inner block gives tm back before the next line runs, so a primitive that takes the same
    // lock cannot block on the test.
    auto bob = t.w.T("bob");
    std::lock_guard lock(bob->tm);
    EXPECT_TRUE(bob->Hide);
  }
  EXPECT_EQ(t.Run("tu \"BOB print turtle"), "bob\r\n");
  BaleOf(t.d()) = "flock";
  EXPECT_EQ(t.Run("nameturtle \"ann print turtle"), "verire\r\n");
  EXPECT_TRUE(t.Has("ann"));
  EXPECT_TRUE(BaleOf(t.d()).empty());  // it leaves bale mode
  BaleOf(t.d()) = "flock";
  EXPECT_EQ(t.Run("tu \"ann"), "");
  EXPECT_EQ(BaleOf(t.d()), "flock");  // selection keeps it
  // Bale mode would otherwise still be on for the lines below.
  BaleOf(t.d()).clear();
  {
    std::shared_lock lock(*FamilyOf(t.d())->vf);
    EXPECT_TRUE(VirtualFuncOf(t.d()).contains("bob"));
  }
  // While a workspace loads, tu makes the turtles it names.
  settings::TurtleCanCreate = true;
  EXPECT_EQ(t.Run("tu \"made"), "");
  // Switched off right after the one line that needs it: the setting is not part of the fixture
  // and would reach later tests.
  settings::TurtleCanCreate = false;
  EXPECT_TRUE(t.Has("made"));
}

TEST(TurtleSelection, TuInAProcedureSwitchesItsScopeOnly) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  testsupport::DefineProc(t.d(), "inside", {}, {"tu \"bob", "print turtle"});
  // One line shows both sides: the procedure prints bob after its own tu, and the caller's print
  // after it still says verire.
  EXPECT_EQ(t.Run("inside print turtle"), "bob\r\nverire\r\n");
  // At a line's top level it lasts for the lines after it.
  t.d().Reset();
  // These lines go straight to the driver, without the turtle that Run is given for each line, so
  // the first call's choice can show in the second. The console is emptied by hand because the
  // check reads it directly.
  t.w.console.out.clear();
  ASSERT_TRUE(t.d().RunCommandLines({"tu \"bob"}));
  ASSERT_TRUE(t.d().RunCommandLines({"print turtle"}));
  EXPECT_EQ(t.w.console.out, "bob\r\n");
}

TEST(TurtleErasing, ErasesByExactNameAndRebuildsReservedTurtles) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob"), "");
  // Unlike tu, which folds case, eraseturtle wants the stored spelling: "Bob" does not find bob,
  // and bob survives.
  EXPECT_EQ(t.Run("eraseturtle \"Bob"), "!TURTLE NOT FOUND");
  EXPECT_TRUE(t.Has("bob"));
  t.d().Reset();
  ASSERT_TRUE(t.d().RunCommandLines({"tu \"bob"}));
  ASSERT_TRUE(t.d().RunCommandLines({"eraseturtle \"bob"}));
  EXPECT_FALSE(t.Has("bob"));
  t.w.console.out.clear();
  ASSERT_TRUE(t.d().RunCommandLines({"print turtle"}));
  EXPECT_EQ(t.w.console.out, "verire\r\n");  // an erased current turtle leaves verire current
  // Reserved turtles come back fresh; the camera stays on snappy.
  for (const char* name : {"verire", "snappy", "libby"}) {
    // A reserved turtle may not be in this world yet, so it is made first and each erase has
    // something to remove.
    if (!t.Has(name)) (void)t.w.buffer->GetTurtleOrCreate(name);
    EXPECT_EQ(t.Run(std::string("eraseturtle \"") + name), "") << name;
    EXPECT_TRUE(t.Has(name)) << name;
  }
  EXPECT_EQ(t.Run("tu \"cam print turtle"), "snappy\r\n");
}

TEST(TurtleRenaming, RenamesTurtlesOnlyWhenEverythingAllowsIt) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob newturtle \"carl"), "");
  // A turtle of the world without a procedure table is refused before anything moves.
  (void)t.w.buffer->GetTurtleOrCreate("worldonly");
  BtRunCases(t, {
                    {"renameturtle \"verire \"x", "!no rename of system turtles"},
                    {"renameturtle \"VERIRE \"x", "!no rename of system turtles"},
                    {"renameturtle \"bob \"carl", "!New turtle exists"},
                    {"renameturtle \"bob \"worldonly", "!Turtle already exists"},
                    {"renameturtle \"nobody \"x", "!No such turtle"},
                    {"renameturtle \"bob \"systemx", "!ILLEGAL TURTLE NAME"},
                    {"renameturtle \"bob char 32", "!MISSING TURTLE NAME"},
                    {"cloneturtle \"bob \"mysystem", "!ILLEGAL TURTLE NAME"},
                });
  EXPECT_TRUE(t.Has("bob"));
  {
    // Not one of the refusals above may have moved or added a procedure table: bob keeps its own
    // and worldonly still has none.
    std::shared_lock lock(*FamilyOf(t.d())->procMutex);
    EXPECT_TRUE(FamilyOf(t.d())->Procs->contains("bob"));
    EXPECT_FALSE(FamilyOf(t.d())->Procs->contains("worldonly"));
  }
  t.d().SetTurtle("bob");
  testsupport::DefineProc(t.d(), "hop", {}, {"make \"hopped 1"});
  // Gives bob a queue before the rename, so the checks below can tell that it moved to ann and did
  // not stay under bob.
  FamilyOf(t.d())->MQ.GetOrCreate("bob");
  // The new name is folded, "Ann" to ann. Running hop as ann shows that the procedures came along,
  // since hop was defined under bob.
  EXPECT_EQ(t.Run("renameturtle \"bob \"Ann tu \"ann hop"), "");
  EXPECT_FALSE(t.Has("bob"));
  EXPECT_TRUE(t.Has("ann"));
  EXPECT_EQ(t.Var("hopped", "ann"), "1");
  EXPECT_TRUE(FamilyOf(t.d())->MQ.Get("ann"));
  EXPECT_FALSE(FamilyOf(t.d())->MQ.Get("bob"));
}

TEST(TurtleRenaming, RenamesProceduresAndVariablesAndClonesPrograms) {
  BtTurtles t;
  testsupport::DefineProc(t.d(), "Square", {}, {"make \"sq 4"});
  testsupport::DefineProc(t.d(), "other", {}, {"make \"o 1"});
  BtRunCases(t, {
                    {"renameproc \"nope \"x", "!No such proc"},
                    {"renameproc \"square \"other", "!proc already exists"},
                    {"renameproc \"Square \"Box", ""},
                    {"box print :sq", "4\r\n"},
                    {"make \"v 1 rename \"v \"w print :w", "1\r\n"},
                    {"rename \"nothing \"w", "!VAR NOT FOUND"},
                    {"make \"a 1 make \"b 2 rename \"a \"b", "!already exists"},
                });
  // The old name must be gone, so any error text will do here.
  EXPECT_NE(t.Run("square"), "");
  auto box = GetProcTurtle(t.d(), "verire", "box");
  ASSERT_TRUE(box);
  // Lookup goes by the folded name while the procedure keeps the spelling it was given, "Box".
  EXPECT_EQ(box->Name, "Box");

  // The worker moves verire forward by 30, which gives the clone a pose to differ from: the twin's
  // ycor below is 0. Idle comes first so that the move is over before the copy is made.
  ASSERT_EQ(t.Run("make \"list [1 2] newworker [fd 30]"), "");
  ASSERT_TRUE(t.Idle());
  ASSERT_TRUE(ServicesOf(t.d()).World->Properties("verire")->Set(
      "k", types::NewToken(types::TokenType::WORD, "5")));
  BtRunCases(t, {
                    {"cloneturtle \"nobody \"x", "!No such turtle"},
                    {"cloneturtle \"verire \"snappy", "!New turtle exists"},
                    {"cloneturtle \"verire \"twin", ""},
                });
  // The program and the variables, not the pose.
  EXPECT_EQ(t.Run("tu \"twin box print :list print ycor"), "1 2\r\n0\r\n");
  EXPECT_EQ((*ServicesOf(t.d()).World->Properties("twin")->Get("k"))->Content, "5");
  // Separate copies: the twin's change does not reach verire.
  ASSERT_EQ(t.Run("tu \"twin make \"list [9]"), "");
  EXPECT_EQ(t.Run("print :list"), "1 2\r\n");
}

TEST(TurtleCalming, CalmAndSoloStopRoutinesAndReturnWhenTheyEnd) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob"), "");
  ASSERT_EQ(t.Run("newworker [forever [make \"x 1]]", "bob"), "");
  ASSERT_EQ(t.Run("newworker [forever [make \"x 1]]", "snappy"), "");
  // Nested lists are accepted and the unknown name ghost raises no error.
  EXPECT_EQ(t.Run("calm [bob [ghost]]"), "");
  // Checked without a wait, so bob's routine must already have ended when calm returned. Snappy's
  // loop is left alone.
  for (const auto& r : ListCoroutineRecords(t.d(), true)) EXPECT_EQ(r->Owner, "snappy");
  EXPECT_EQ(t.Run("calm \"snappy"), "");
  EXPECT_TRUE(GetAllCoroutineIds(t.d()).empty());
  // solo spares the caller and stops the turtle's other routines.
  ASSERT_EQ(t.Run("newworker [forever [make \"y 1]]", "bob"), "");
  ASSERT_EQ(t.Run("newworker [solo make \"soloed 1 forever [make \"z 1]]", "bob"), "");
  ASSERT_TRUE(WaitUntil([&] { return t.Var("soloed", "bob") == "1"; }));
  // Of bob's two endless loops one remains. Since soloed was set after solo, it is the one that
  // called it.
  ASSERT_TRUE(WaitUntil([&] { return GetAllCoroutineIds(t.d()).size() == 1; }));
}

TEST(TurtleLists, ListsNamesInByteOrderWithNumbersAsNumbers) {
  BtTurtles t;
  for (const char* name : {"zed", "42", "e", ".p_1", "__hidden", "systemwatch", "libby"})
    (void)t.w.buffer->GetTurtleOrCreate(name);
  // Byte order puts "." (46) before "4" (52), then "_" (95), then "e" (101). The first list leaves
  // out the dotted, underscored and system names, the second leaves out libby and snappy. 42 comes
  // back as a number, but a lone e stays a word.
  BtRunCases(t, {
                    {"print turtles", "42 e libby snappy verire zed\r\n"},
                    {"print everyone", ".p_1 42 __hidden e systemwatch verire zed\r\n"},
                    {"print numberp first turtles", "TRUE\r\n"},
                    {"print wordp item 2 turtles", "TRUE\r\n"},
                    {"print turtlep \"VERIRE", "TRUE\r\n"},
                    {"print turtlep \"nobody", "FALSE\r\n"},
                    {"print turtle", "verire\r\n"},
                    {"print numberp sinceactive", "TRUE\r\n"},
                });
  // A deleted entry waiting for its purge still exists for turtlep.
  {
    auto zed = t.w.T("zed");
    std::lock_guard lock(zed->tm);
    zed->Delete = true;
  }
  EXPECT_EQ(t.Run("print turtlep \"zed"), "TRUE\r\n");
}

TEST(TurtleLists, ListturtlesShowsWhoRuns) {
  BtTurtles t;
  (void)t.w.buffer->GetTurtleOrCreate(".p_1");
  (void)t.w.buffer->GetTurtleOrCreate("libby");
  ASSERT_EQ(t.Run("newworker [forever [make \"x 1]]", "snappy"), "");
  // newworker may return before its routine is under way, so the listing waits until a record says
  // running.
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& r : CoroutineInfos(t.d()))
      if (r.State == "running") return true;
    return false;
  }));
  // Pads the name to 16 characters and the state to 10 with a blank between, and ends in a
  // carriage return alone: "libby" gets 11 blanks. A name over 16 would make the unsigned count
  // wrap, so keep names here short.
  const auto row = [](const std::string& a, const std::string& b) {
    return a + std::string(16 - a.size(), ' ') + " " + b + std::string(10 - b.size(), ' ') + "\r";
  };
  // The idle turtles come before the running one even though snappy sorts before verire. The
  // dotted turtle made above is not listed.
  EXPECT_EQ(t.Run("listturtles"), row("TURTLE", "STATE") + row("======", "=====") +
                                      row("libby", "idle") + row("verire", "idle") +
                                      row("snappy", "running"));
}

// query matches the name exactly, so "Bob" fails, and it treats a system turtle as not found for
// an ordinary caller although the world holds it.
TEST(TurtleLists, QueryAsksAnotherTurtleAndRestoresTheCaller) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  (void)t.w.buffer->GetTurtleOrCreate("systemwatch");
  BtRunCases(t, {
                    {"print query \"bob [turtle]", "bob\r\n"},
                    {"print query \"Bob [ycor]", "!TURTLE NOT FOUND"},
                    {"print query \"systemwatch [ycor]", "!TURTLE NOT FOUND"},
                    // Errors about inputs read as the primitive's usage line.
                    {"print query \"bob \"ycor", "!query needs turtle list"},
                    {"print query \"bob [make \"q 1]", "!I NEED A VALUE"},
                });
  EXPECT_NE(t.Run("print query \"bob [1 / 0]"), "");
  // The print is on the same line as the query, so it would say bob if query did not put the
  // caller back.
  EXPECT_EQ(t.Run("ignore query \"bob [ycor] print turtle"), "verire\r\n");
}

TEST(AskAndControl, AskStartsWorkersAsEachTurtle) {
  BtTurtles t;
  EXPECT_EQ(t.Run("ask 7 [make \"me turtle] print turtle"), "verire\r\n");
  ASSERT_TRUE(t.Idle());
  auto seven = t.w.T("7");
  ASSERT_TRUE(seven);
  EXPECT_EQ(t.Var("me", "7"), "7");
  {
    std::lock_guard lock(seven->tm);
    // A turtle made by ask is visible with its pen down, while newturtle makes a hidden one.
    EXPECT_FALSE(seven->Hide);
    EXPECT_FALSE(seven->PenUp);
  }
  ASSERT_EQ(t.Run("newturtle \"a tu \"verire"), "");
  // The worker for a starts before the missing name stops ask.
  EXPECT_EQ(t.Run("ask [a [b]] [make \"ran 1]"), "!no such turtle");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("ran", "a"), "1");
  (void)t.w.buffer->GetTurtleOrCreate("systemwatch");
  EXPECT_EQ(t.Run("ask \"systemwatch [make \"ran 2]"), "!no such turtle");
  // ask returns at once even when the list runs on.
  EXPECT_EQ(t.Run("ask \"a [forever [make \"spin 1]] print turtle"), "verire\r\n");
}

TEST(AskAndControl, AskOverAHundredTurtlesWhileOthersListThem) {
  BtTurtles t;
  // The listers print while ask runs: the console is read only once every routine has ended.
  const auto start = [&](const std::string& line) {
    HaltImmediateOf(t.d()) = false;
    t.d().Reset();
    ASSERT_TRUE(t.d().RunCommandLines({line}));
  };
  for (int i = 0; i < 2; ++i)
    start("newworker [repeat 30 [listturtles make \"seen count turtles]]");
  // Builds the list 1 to 100, then ask makes those turtles and starts a worker in each while the
  // listers walk the same world.
  start(
      "make \"names [] repeat 100 [make \"names lput repcount :names] "
      "ask :names [repeat 20 [make \"k repcount] make \"me turtle]");
  ASSERT_TRUE(t.Idle());
  // Each worker must have written its own turtle's name: turtle 37 holds 37. Another value would
  // mean that a worker ran as the wrong turtle.
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(t.Var("me", std::to_string(i)), std::to_string(i));
  EXPECT_NE(t.w.console.out.find("TURTLE"), std::string::npos);
}

// No Idle is needed before reading the variable: control has finished the list by the time it
// returns, and its output comes before the caller's next print. Unlike ask, it does not make a
// turtle for the number 8.
TEST(AskAndControl, ControlRunsInLineAsTheTurtle) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  BtRunCases(t, {
                    {"control \"bob [make \"where turtle] print turtle", "verire\r\n"},
                    {"control 8 [fd 1]", "!no such turtle"},
                    {"control \"bob [print turtle] print turtle", "bob\r\nverire\r\n"},
                });
  EXPECT_EQ(t.Var("where", "bob"), "bob");
  EXPECT_FALSE(t.Has("8"));
}

TEST(TurtleMessages, TellAndListenPassPacketsBetweenRoutines) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  ASSERT_EQ(t.Run("newworker [make \"heard listen]", "bob"), "");
  EXPECT_EQ(t.Run("tell \"bob [hello there]"), "");
  ASSERT_TRUE(t.Idle());
  // A packet is a list of the sender and the message, and a list message stays nested. A word
  // message gives "verire hi" further down.
  EXPECT_EQ(t.Run("show :heard", "bob"), "[verire [hello there]]\r\n");
  // The first name gets the message before the missing one stops tell.
  EXPECT_EQ(t.Run("tell [bob nobody] \"hi"), "!no such turtle nobody");
  EXPECT_EQ(t.Run("print listen", "bob"), "verire hi\r\n");
  BtRunCases(t, {
                    {"channel [a b]", "!I NEED A VALUE"},
                    {"channel \"c channel \"c", ""},
                    {"print semaphore", "\r\n"},
                });
}

TEST(TurtleMessages, AFullQueueHoldsTellUntilThereIsRoom) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  // Sixteen packets fill the queue, so the next tell has to wait.
  ASSERT_EQ(t.Run("repeat 16 [tell \"bob repcount]"), "");
  auto queue = FamilyOf(t.d())->MQ.Get("bob");
  ASSERT_EQ(LogoMessageQueue::Len(queue.get()), 16);
  ASSERT_EQ(t.Run("newworker [tell \"bob \"late make \"moved 1]"), "");
  // moved is set after the blocked tell, so it must stay empty for as long as nobody listens.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return t.Var("moved").empty(); }));
  ASSERT_EQ(t.Run("print first listen", "bob"), "verire\r\n");
  ASSERT_TRUE(t.Idle());  // room made: the waiting tell went through
  EXPECT_EQ(t.Var("moved"), "1");
  // The listen took one packet out, 16 to 15, and the waiting tell put its own in, back to 16.
  EXPECT_EQ(LogoMessageQueue::Len(queue.get()), 16);
}

TEST(TurtleMessages, EightRoutinesTellAndListenOnOneQueue) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"hub tu \"verire"), "");
  // Four tellers send 25 packets each and four listeners take 25 each, 100 against 100, so the
  // queue must end empty. A lost or doubled packet would leave a routine waiting or the length
  // wrong.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(t.Run("newworker [repeat 25 [tell \"hub repcount]]"), "");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(t.Run("newworker [repeat 25 [ignore listen]]", "hub"), "");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(LogoMessageQueue::Len(FamilyOf(t.d())->MQ.Get("hub").get()), 0);
}

TEST(TurtleMessages, RequestWaitsForTheTargetAndInterruptStopsIt) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"bob tu \"verire"), "");
  BtRunCases(t, {
                    {"request \"nobody [fd 1]", "!TURTLE NOT FOUND"},
                    {"request \"bob \"fd", "!request needs turtle instructions"},
                });
  ASSERT_EQ(t.Run("newworker [repeat 50 [make \"n repcount]]", "bob"), "");
  EXPECT_EQ(t.Run("request \"BOB [make \"after :n] print turtle"), "verire\r\n");
  ASSERT_TRUE(t.Idle());
  // The value is the last count of bob's loop, so the requested instructions ran after the loop
  // was over and not in its middle.
  EXPECT_EQ(t.Var("after", "bob"), "50");
  ASSERT_EQ(t.Run("newworker [forever [make \"spin 1]]", "bob"), "");
  EXPECT_EQ(t.Run("interrupt \"bob [make \"interrupted 1]"), "");
  // The loop has no end of its own, so reaching idle shows that interrupt stopped it.
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("interrupted", "bob"), "1");
}

TEST(MarcoPolo, PairsTwoTurtles) {
  BtTurtles t;
  ASSERT_EQ(t.Run("newturtle \"a newturtle \"b tu \"verire"), "");
  BtRunCases(t, {
                    {"marco [a]", "!marco needs turtle"},
                    {"marco \"nobody show polos", "[]\r\n"},  // at once, recording nothing
                    {"polo \"a print marcop", "FALSE\r\n"},
                });
  // A polo ahead of the marco is not kept: a waits until b answers afresh.
  EXPECT_EQ(t.Run("polo \"a", "b"), "");
  ASSERT_EQ(t.Run("newworker [marco \"b make \"answered 1]", "a"), "");
  // marcop turning TRUE for b tells that a's marco is on record. Without this wait the checks
  // below could run before the worker got that far.
  ASSERT_TRUE(WaitUntil([&] { return t.Run("print marcop", "b") == "TRUE\r\n"; }));
  EXPECT_EQ(t.Run("print marcos", "b"), "a\r\n");
  EXPECT_EQ(t.Run("print polos", "a"), "b\r\n");
  // Still empty: the polo sent before the marco did not count, and a is held until the next one.
  EXPECT_EQ(t.Var("answered", "a"), "");
  EXPECT_EQ(t.Run("polo \"A", "b"), "");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("answered", "a"), "1");
  // An erased target ends the wait.
  ASSERT_EQ(t.Run("newworker [marco \"b make \"ended 1]", "a"), "");
  ASSERT_TRUE(WaitUntil([&] { return t.Run("print marcop", "b") == "TRUE\r\n"; }));
  ASSERT_EQ(t.Run("eraseturtle \"b"), "");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("ended", "a"), "1");
}

TEST(MarcoPolo, FiftyPairsCross) {
  BtTurtles t;
  for (int i = 0; i < 50; ++i) {
    const std::string a = "m" + std::to_string(i), b = "n" + std::to_string(i);
    ASSERT_EQ(t.Run("newturtle \"" + a + " newturtle \"" + b), "");
    ASSERT_EQ(t.Run("newworker [marco \"" + b + "]", a), "");
  }
  for (int i = 0; i < 50; ++i) {
    const std::string a = "m" + std::to_string(i), b = "n" + std::to_string(i);
    // A polo that comes before its marco is not kept, so each one is sent only after its partner's
    // marco shows. Otherwise that marco would wait forever and Idle would fail.
    ASSERT_TRUE(WaitUntil([&] { return t.Run("print marcop", b) == "TRUE\r\n"; })) << b;
    ASSERT_EQ(t.Run("newworker [polo \"" + a + "]", b), "");
  }
  ASSERT_TRUE(t.Idle());
}

// A family of the root and its hatchlings (.root_1 ...), built from the turtle fields.
void BtMakeFamily(BtTurtles& t, const std::string& root, int children) {
  auto p = t.w.buffer->GetTurtleOrCreate(root);
  std::shared_ptr<types::TurtleSyncManager> sync;
  {
    // The root's lock is dropped before the children are touched, so no two turtle locks are held
    // at once.
    std::lock_guard lock(p->tm);
    sync = p->SyncManager;
  }
  ASSERT_TRUE(sync);
  for (int i = 1; i <= children; ++i) {
    auto c = t.w.buffer->GetTurtleOrCreate("." + root + "_" + std::to_string(i));
    std::lock_guard lock(c->tm);
    c->Parent = root;
    c->SyncManager = sync;
  }
}

TEST(SyncCycles, AFamilyMeetsAndNosyncReleasesIt) {
  BtTurtles t;
  BtMakeFamily(t, "p", 2);
  (void)t.w.buffer->GetTurtleOrCreate("q_1");
  EXPECT_EQ(t.Run("sync print syncp", "q_1"), "FALSE\r\n");     // no record: passes
  EXPECT_EQ(t.Run("sync print syncp", "verire"), "FALSE\r\n");  // alone: at once
  ASSERT_EQ(t.Run("newworker [sync make \"one 1]", ".p_1"), "");
  // Seen from p, syncp is already TRUE while another member waits. This makes sure .p_1 is in the
  // cycle before the rest join.
  ASSERT_TRUE(WaitUntil([&] { return t.Run("print syncp", "p") == "TRUE\r\n"; }));
  ASSERT_EQ(t.Run("newworker [sync make \"two 1]", ".p_2"), "");
  EXPECT_EQ(t.Var("one", ".p_1"), "");
  // p is the third of three members. Its sync completes the cycle, or waits until .p_2 has arrived
  // too, and afterwards nobody is waiting.
  EXPECT_EQ(t.Run("sync print syncp", "p"), "FALSE\r\n");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("one", ".p_1"), "1");
  EXPECT_EQ(t.Var("two", ".p_2"), "1");
  // nosync by any member releases the waiting ones.
  ASSERT_EQ(t.Run("newworker [sync make \"three 1]", ".p_1"), "");
  ASSERT_TRUE(WaitUntil([&] { return t.Run("print syncp", "p") == "TRUE\r\n"; }));
  // The member calling nosync is not itself waiting, yet .p_1 gets through.
  EXPECT_EQ(t.Run("nosync print syncp", ".p_2"), "FALSE\r\n");
  ASSERT_TRUE(t.Idle());
  EXPECT_EQ(t.Var("three", ".p_1"), "1");
}

TEST(SyncCycles, TwentyMembersHoldTogetherForAHundredCycles) {
  BtTurtles t;
  BtMakeFamily(t, "f", 19);
  ASSERT_EQ(t.Run("newworker [repeat 100 [sync]]", "f"), "");
  for (int i = 1; i <= 19; ++i)
    ASSERT_EQ(t.Run("newworker [repeat 100 [sync]]", ".f_" + std::to_string(i)), "");
  ASSERT_TRUE(t.Idle());
  auto f = t.w.T("f");
  std::lock_guard lock(f->tm);
  // The counter goes up once per completed cycle, not once per member: 20 members with 100 syncs
  // each give 100, not 2000.
  EXPECT_EQ(f->SyncManager->SyncCounter.load(), 100);
}

TEST(EdgeReporters, FireOnceOnTheEdgeAndOnWholeMultiples) {
  BtTurtles t;
  // The condition is false for 0 to 3 and true for 4 to 8, so it rises once and hits holds just 4.
  // The catch keeps the loop going should a pass give run no list.
  testsupport::DefineProc(
      t.d(), "watch", {},
      {"make \"hits []",
       "for [x 0 8] [catch \"error [run oncetrue :x > 3 [make \"hits lput :x :hits]]]"});
  // The condition is false in all three passes but fires in the first alone, so falls ends at 1.
  testsupport::DefineProc(
      t.d(), "fall", {},
      {"make \"falls 0",
       "repeat 3 [catch \"error [run oncefalse 1 = 2 [make \"falls :falls + 1]]]"});
  // The remainder is 0 at 4 and at 8. The false passes in between arm the reporter again, so both
  // fire.
  testsupport::DefineProc(t.d(), "edges", {},
                          {"repeat 10 [oncetrue (remainder repcount 4) = 0 [print repcount]]"});
  // The dividend or divisor may be negative: -10 is a multiple of 5, and 7 of -1. A divisor of 0.5
  // is reported as zero. As a command, every runs its list, here at 4, 8 and 12.
  BtRunCases(t, {
                    {"watch print :hits", "4\r\n"},
                    {"fall print :falls", "1\r\n"},
                    {"print every 12 4 [a]", "a\r\n"},
                    {"print every -10 5 [a]", "a\r\n"},
                    {"print every 7 -1 [a]", "a\r\n"},
                    {"print every 12 0.5 [a]", "!divide by zero"},
                    {"print oncetrue 1 = 1 [yes]", "yes\r\n"},
                    // First in its statement it takes the raw words: the condition is cut and
                    // named as written, so every rising edge fires.
                    {"oncetrue 2 = 2 [print \"head]", "head\r\n"},
                    {"edges", "4\r\n8\r\n"},
                    {"repeat 13 [every repcount 4 [print repcount]]", "4\r\n8\r\n12\r\n"},
                    // The statement's cut already finds one expression: the executor says so.
                    {"oncetrue 3 = 3", "!oncetrue needs condition action"},
                    {"oncetrue nosuch 1 [a]", "!i don't know how to nosuch"},
                });
  // 13 leaves 1 when divided by 4, so the list must not come back. What is printed instead is left
  // open.
  EXPECT_NE(t.Run("print every 13 4 [a]"), "a\r\n");
}

// The routines' run slots for the length of a test: a gate whose ways out never open by time, so
// that only hand-overs and released waits move its line.
struct BtSlots {
  std::shared_ptr<syncmanager::RunGate> gate;
  explicit BtSlots(size_t slots)
      : gate(std::make_shared<syncmanager::RunGate>(slots, syncmanager::RunGate::kQuantum,
                                                    std::chrono::hours(1), std::chrono::hours(1))) {
    syncmanager::ReplaceRoutineGate(gate);
  }
  ~BtSlots() { syncmanager::ReplaceRoutineGate(nullptr); }
};

// More listeners than slots, and the teller last in line: every listener lets go of its slot
// while it waits, so the teller gets one and every message arrives. A routine sleeping in wait
// holds no slot either.
TEST(RoutineSlots, RoutinesWaitingForAMessageLetTheTellerRun) {
  // Declared before the fixture so that it is destroyed after it: the routines are joined while
  // this gate is still in place. The same order is needed in any test that uses both.
  BtSlots slots(2);
  BtTurtles t;
  ASSERT_EQ(t.Run("ask [1 2 3 4] [make \"heard last listen]"), "");
  ASSERT_EQ(t.Run("ask 5 [wait 1000000]"), "");
  ASSERT_EQ(t.Run("newworker [tell [1 2 3 4] \"hi]"), "");
  // One routine left is the sleeper. The empty line shows that nobody is still queued for a slot,
  // so the four listeners and the teller got through on two slots.
  ASSERT_TRUE(WaitUntil(
      [&] { return GetAllCoroutineIds(t.d()).size() == 1 && slots.gate->Waiting() == 0; }));
  for (const char* name : {"1", "2", "3", "4"}) EXPECT_EQ(t.Var("heard", name), "hi") << name;
  // The sleeper holds none (but for the moments it wakes to look at its flags).
  EXPECT_TRUE(WaitUntil([&] { return slots.gate->Running() == 0; }));
  HaltAllCoroutines(t.d());
  ASSERT_TRUE(t.Idle());
}

// One slot among six busy routines: each moves on in its turn, no more than one runs at a time,
// and the halt ends those in line as well as the one running.
TEST(RoutineSlots, BusyRoutinesTakeTurnsAndTheHaltEndsThemAll) {
  BtSlots slots(1);
  BtTurtles t;
  ASSERT_EQ(t.Run("ask [1 2 3 4 5 6] [make \"steps 0 forever [make \"steps :steps + 1]]"), "");
  const auto everyone = [&] {
    for (const char* name : {"1", "2", "3", "4", "5", "6"}) {
      const std::string steps = t.Var("steps", name);
      // An empty value means the turtle has not had its first turn. The check comes before stoll,
      // which throws on an empty string.
      if (steps.empty() || std::stoll(steps) < 50) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil([&] {
    // Tested again on every poll, so the limit is sampled throughout the run and not just at its
    // end.
    EXPECT_LE(slots.gate->Running(), 1u);
    return everyone();
  }));
  // Six endless routines on one slot: one runs and five stand in line.
  EXPECT_TRUE(WaitUntil([&] { return slots.gate->Waiting() == 5; }));
  HaltAllCoroutines(t.d());
  // Read without a wait, so the halt must return only after the records are gone, including those
  // of routines that were still in line.
  EXPECT_TRUE(GetAllCoroutineIds(t.d()).empty());
  // A routine gives its slot back last, after its record is gone.
  EXPECT_TRUE(WaitUntil([&] { return slots.gate->Running() == 0; }));
  EXPECT_EQ(slots.gate->Waiting(), 0u);
}

}  // namespace
}  // namespace gq::logo
