// The workspace loaders: the structural loader's clean modes, console lines, bales, turtles and
// autostart; execute, indentLogo and the stored-text check.

#include "core/dialect/logo/workspace/loaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/undo.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/settings/settings.h"
#include "core/settings/workspace.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using Lines = std::vector<std::string>;

// The registry is built once, on the first call, and shared by the drivers of both fixtures. A
// failed build throws Abort with the builder's message, and as the static then stays
// uninitialised, the next call tries again.
std::shared_ptr<PrimitiveRegistry> LoaderRegistry() {
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

// The last line gets its LF too, and an empty element becomes a blank line: {"TO a", "", "END"}
// gives "TO a\n\nEND\n".
std::string Joined(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Keeps the command a load hands over for starting, without running it. A later command overwrites
// the earlier one, so a test that loads several times clears the string when a stale value could
// pass for a new one.
struct InstantConsole : testsupport::CapturingConsole {
  std::string instant;
  void SetInstantCommand(const std::string& c) override { instant = c; }
};

// No waits: the loaders' halts run at once.
struct NoWaits : WorkspaceServices {
  std::vector<std::string> workers;
  void Sleep(std::chrono::milliseconds) override {}
  // The worker is noted as "turtle:proc" and not started, so a test can see that a start was asked
  // for without a second thread running Logo code.
  void ExecuteSystemWorker(LogoDriver&, const std::string& turtle,
                           const std::string& proc) override {
    workers.push_back(turtle + ":" + proc);
  }
};

// Holds one driver with its console and services. SetUp and TearDown may be called again from
// inside a test, as CleanModes does for each mode, as long as they stay paired towards the end:
// TearDown needs a live driver in t.
class Loaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trigger registries and the services are set through free functions that take no driver,
    // so they outlast the driver of one case. They are set here before the driver is built and
    // reset in TearDown, so that one case does not meet the triggers of another.
    SetTriggerRegistries(nullptr, nullptr);
    services = std::make_shared<NoWaits>();
    SetWorkspaceServices(services);
    DriverServices s;
    s.Registry = LoaderRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<DriverHost>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    // The driver holds a plain pointer to the fixture's console. The console is declared before t
    // and so is destroyed after it; TearDown still takes the pointer away before the driver goes.
    t->d->ent = &console;
  }
  void TearDown() override {
    t->d->ent = nullptr;
    t.reset();
    SetTriggerRegistries(nullptr, nullptr);
    SetWorkspaceServices(nullptr);
  }
  LogoDriver& d() { return *t->d; }
  // Files a procedure without arguments whose body is the one line "print 1". The body matters to
  // the callers: a text that defines the same name with "print 1" counts as unchanged, one with
  // "print 9" as changed. The ASSERT leaves this helper, not the test that called it.
  void Proc(const std::string& turtle, const std::string& name) {
    t->world->AddTurtle(turtle);
    ASSERT_TRUE(StoreProcForTurtle(d(), turtle, name, {}, {"print 1"}).has_value());
  }
  // Stores a trigger of type "keyp", the type HasTrigger looks for; another type here would make
  // that lookup come back empty.
  void Trigger(const std::string& turtle, const std::string& name) {
    auto tr = std::make_shared<TurtleTriggerState>();
    tr->Turtle = turtle;
    tr->Name = name;
    tr->Type = "keyp";
    tr->Mode = "queue";
    tr->Action = std::make_shared<types::LogoProc>();
    TRIGGERS()->StoreTrigger(d(), tr);
  }
  bool Has(const std::string& turtle, const std::string& name) {
    return HasProcWithTurtle(d(), turtle, name);
  }
  bool HasTrigger(const std::string& turtle, const std::string& name) {
    return TRIGGERS()->GetTrigger(turtle, "keyp", name) != nullptr;
  }

  InstantConsole console;
  std::shared_ptr<NoWaits> services;
  std::unique_ptr<testsupport::TestDriver> t;
};

// One world is loaded over once per clean mode. The text names the turtles verire and carl, so
// bob, systemx, .x and the bale herd are what a mode that erases the missing has to decide about,
// while "a" and ".hid" belong to a turtle that is in the text but are not defined by it.
TEST_F(Loaders, CleanModes) {
  const std::string text = Joined({"NEWTURTLE \"verire", "", "TO a2", "print 2", "END", "",
                                   "NEWTURTLE \"carl", "", "TO c", "print 3", "END"});
  // Each flag says whether the item is still there after the load. For example,
  // LCMEraseProcsAndMissingIgnoreHidden keeps .hid but drops sx, and
  // LCMEraseProcsAndMissingIgnoreSystem keeps both.
  struct Want {
    LoadCleanMode mode;
    bool a, hidden, system, bob, bobTurtle, trigger, bale;
  } cases[] = {
      // mode                                 a      .hid   sx     b      bob    trig   bale
      {LCMEraseAll, false, false, false, false, true, false, true},
      {LCMEraseProcsOnly, false, false, false, false, true, false, true},
      {LCMEraseProcsAndMissing, false, false, false, false, false, false, false},
      {LCMEraseProcsAndMissingIgnoreHidden, false, true, false, false, false, false, false},
      {LCMEraseNone, true, true, true, true, true, true, true},
      {LCMEraseProcsAndMissingIgnoreSystem, false, true, true, false, false, true, false},
  };
  for (const auto& c : cases) {
    // Each mode starts from a fresh driver, because the load before it has erased part of the
    // world. The first pass replaces the driver that the test framework's own SetUp call made.
    SetUp();
    Proc("verire", "a");
    Proc("verire", ".hid");
    Proc("systemx", "sx");
    Proc(".x", "dx");
    Proc("bob", "b");
    Trigger("bob", "k");
    ASSERT_TRUE(StoreProcForBale(d(), "herd", "h", {}, {"print 1"}).has_value());
    const LoadResult r = LoadWorkspaceNew(d(), text, false, true, c.mode);
    ASSERT_FALSE(r.Err) << r.Err->Message;
    // The plain number goes into the failure messages, so that a failing row of the table can be
    // told from the others.
    const int m = static_cast<int>(c.mode);
    EXPECT_TRUE(Has("verire", "a2") && Has("carl", "c")) << m;
    EXPECT_EQ(Has("verire", "a"), c.a) << m;
    EXPECT_EQ(Has("verire", ".hid"), c.hidden) << m;
    EXPECT_EQ(Has("systemx", "sx"), c.system) << m;
    EXPECT_EQ(Has("bob", "b"), c.bob) << m;
    EXPECT_EQ(t->world->Exists("bob"), c.bobTurtle) << m;
    // These two turtles stay in the world under each mode, even where their procedures are erased:
    // sx goes under LCMEraseAll, yet systemx still exists.
    EXPECT_TRUE(t->world->Exists(".x") && t->world->Exists("systemx")) << m;
    EXPECT_EQ(HasTrigger("bob", "k"), c.trigger) << m;
    // The bale is not compared for LCMEraseAll, so the value in that row's last column has no
    // effect.
    if (c.mode != LCMEraseAll) EXPECT_EQ(d().Family->BaleProcs->contains("herd"), c.bale) << m;
    // Every flag is down again and the lock is free.
    EXPECT_FALSE(settings::TurtleCanCreate || settings::BlockPaste ||
                 settings::SuppressPartialWorkspace || settings::SuppressLogoUpdateAll ||
                 settings::LogoSuppressDefines[0])
        << m;
    TearDown();
  }
  // The last pass ended with TearDown, which leaves t empty. The framework calls TearDown once
  // more after the test and that call dereferences t, so a driver has to stand here again.
  SetUp();
}

// The command before the first definition makes the reader refuse the text. The whole text is read
// before anything is erased or installed, so even LCMEraseAll leaves "keep" in place and the valid
// definition of "a" is not filed.
TEST_F(Loaders, ReaderErrorsChangeNothing) {
  Proc("verire", "keep");
  const LoadResult r =
      LoadWorkspaceNew(d(), "make \"x 1\nTO a\nprint 1\nEND\n", true, true, LCMEraseAll);
  ASSERT_TRUE(r.Err);
  EXPECT_TRUE(Has("verire", "keep"));
  EXPECT_FALSE(Has("verire", "a"));
  EXPECT_FALSE(settings::TurtleCanCreate || settings::BlockPaste ||
               settings::LogoSuppressDefines[0]);
  const bool free = CodeUpdateMutex().try_lock();
  if (free) CodeUpdateMutex().unlock();
  EXPECT_TRUE(free);
}

// Runs load with the driver's halt raised from another thread until load returns, from when
// started says the load has begun.
template <class Load>
auto LoadUnderHalt(
    LogoDriver& d, Load&& load, const std::function<bool()>& started = [] { return true; }) {
  // Written by the loading thread and read by the halting one, hence atomic; it ends both loops of
  // the halter, also when the load returns before it was seen to start.
  std::atomic<bool> returned{false};
  std::thread halter([&] {
    // The wait for the start is bounded, so a start that is not noticed leads to a halt after 30
    // seconds instead of a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && !started() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    // The flag is raised again every millisecond until the load is back. A single raise could be
    // lost if the flag were lowered between that moment and the next check.
    while (!returned) {
      d.HaltImmediate = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto r = load();
  returned = true;
  halter.join();
  // Lowered after the join: before it, the halter could raise the flag once more and leave it
  // standing for the next call on this driver.
  d.HaltImmediate = false;
  return r;
}

// A definition with one line of about 2 MB.
std::string LongDefinition(const std::string& name) {
  std::string line = "make \"x [";
  // 700,000 times three characters make 2,100,000, so reading this line takes long enough for a
  // halt from another thread to arrive in the middle of it.
  for (int i = 0; i < 700000; ++i) line += "ab ";
  return Joined({"NEWTURTLE \"verire", "", "TO " + name, line + "]", "END", ""});
}

// BlockPaste going up is the sign that the load has begun, and the halt is raised from then on. It
// strikes in the reading stage, before the erase that LCMEraseAll asks for, which is why "keep"
// survives.
TEST_F(Loaders, AHaltWhileReadingChangesNothing) {
  Proc("verire", "keep");
  const LoadResult r = LoadUnderHalt(
      d(), [&] { return LoadWorkspaceNew(d(), LongDefinition("long"), true, true, LCMEraseAll); },
      [] { return settings::BlockPaste.load(); });
  ASSERT_TRUE(r.Err);
  EXPECT_TRUE(IsHalt(*r.Err)) << r.Err->Message;
  EXPECT_TRUE(Has("verire", "keep"));
  EXPECT_FALSE(Has("verire", "long"));
  EXPECT_FALSE(settings::TurtleCanCreate || settings::BlockPaste ||
               settings::LogoSuppressDefines[0]);
}

// A halt that stands while a long line is read ends the lexing, the folding and the build of its
// definition at once, so the load ends with the halt instead of after the whole line; a short
// line still reads.
TEST_F(Loaders, AHaltEndsTheWorkOnALongLine) {
  std::string line = "make \"x [";
  for (int i = 0; i < 5000; ++i) line += "ab ";
  line += "]";
  // substr(5) cuts off "make ", so the text becomes print ("x [ab ab ... ]) and the long list lies
  // inside parentheses. The loop below thus checks the halt on a nested expression as well as on a
  // flat one.
  const std::string nested = "print (" + line.substr(5) + ")";
  std::atomic<bool>& halt = d().HaltImmediate;
  // Raised before the first call and left standing, so no second thread is needed and the result
  // does not depend on timing.
  halt = true;
  for (const auto& text : {line, nested}) {
    const auto parsed = d().ParseText(text, &halt);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_TRUE(IsHalt(parsed.error())) << parsed.error().Message;
    std::vector<bool> open;
    const auto buffered = d().ParseBuffered(text, &open, &halt);
    ASSERT_FALSE(buffered.has_value());
    EXPECT_TRUE(IsHalt(buffered.error()));
    // The same long line as the single body line of a procedure; the halt has to come back through
    // the build as the error, not as a finished definition.
    const auto built = CreateProc(d(), "long", {}, {text}, nullptr, nullptr, &halt);
    ASSERT_FALSE(built.has_value());
    EXPECT_TRUE(IsHalt(built.error())) << built.error().Message;
    EXPECT_TRUE(halt) << "the halt stands for the statement that waits on it";
  }
  std::vector<bool> open;
  // The halt still stands here, yet the short line succeeds. The stop is looked at within long
  // work, and a call must not fail merely because the flag is up when it starts.
  EXPECT_TRUE(d().ParseBuffered("print [a (b) c]", &open, &halt).has_value());
  // Without a stop flag the work is done as before.
  EXPECT_TRUE(d().ParseText(line).has_value());
  // With the flag down, the same pointer and the same long line give a complete procedure, so the
  // failures above came from the halt and not from the length.
  halt = false;
  EXPECT_TRUE(CreateProc(d(), "long", {}, {line}, nullptr, nullptr, &halt).has_value());
}

TEST_F(Loaders, TheReaderStopsAtAHalt) {
  // Many procedures: the halt comes long before the last is read.
  Lines text = {"NEWTURTLE \"verire", ""};
  for (int i = 0; i < 3000; ++i) {
    text.insert(text.end(),
                {"TO p" + std::to_string(i), "make \"x [ab ab ab ab ab ab ab ab]", "END"});
  }
  // The reader is called directly, without a loader around it, so BlockPaste cannot tell that it
  // has begun. The names in PreScanProcs serve as the sign instead.
  const WorkspaceRead read = LoadUnderHalt(
      d(), [&] { return WorkspaceToProcs(d(), text); },
      [] { return !settings::PreScanProcs.Get().empty(); });
  ASSERT_TRUE(read.Err);
  EXPECT_TRUE(IsHalt(*read.Err)) << read.Err->Message;
  const auto own = read.Procs.find("verire");
  // The procedures run from p0 to p2999. The halt may come before any of verire's are filed or
  // after some are, so both a missing owner and a partial one are accepted; the last name must be
  // absent.
  EXPECT_TRUE(own == read.Procs.end() || !own->second.contains("p2999"));
}

// The text holds one item of each kind: "a" changes from "print 1" to "print 9" and is reported as
// UPDATED, "same" is unchanged and gives no line, "quiet" belongs to a system turtle and gives
// none either, and the new bale and trigger entries are reported as DEFINED.
TEST_F(Loaders, ConsoleLinesAndCounts) {
  Proc("verire", "a");
  Proc("verire", "same");
  const std::string text = Joined({"NEWTURTLE \"verire",
                                   "",
                                   "TO a",
                                   "print 9",
                                   "END",
                                   "",
                                   "TO same",
                                   "print 1",
                                   "END",
                                   "",
                                   "NEWTURTLE \"systemy",
                                   "",
                                   "TO quiet",
                                   "print 1",
                                   "END",
                                   "",
                                   "NEWBALE [flock concurrent]",
                                   "",
                                   "TO fly",
                                   "print 1",
                                   "END",
                                   "",
                                   "ON go keyp queue []",
                                   "print 2",
                                   "END",
                                   "",
                                   "ON went keyp queue []",
                                   "print 3",
                                   "END",
                                   "",
                                   "NEWTURTLE \"bob",
                                   "",
                                   "ON k keyp queue []",
                                   "print 4",
                                   "END"});
  // Drops whatever the setup printed, so that the comparison sees the lines of this load alone.
  console.out.clear();
  const LoadResult r = LoadWorkspaceNew(d(), text, false, true, LCMEraseNone);
  ASSERT_FALSE(r.Err) << r.Err->Message;
  Lines lines;
  // Cuts the output at CRLF and steps over the pair with end + 2. The loop relies on each line,
  // the last included, ending in CRLF.
  for (size_t at = 0; at < console.out.size();) {
    const size_t end = console.out.find("\r\n", at);
    lines.push_back(console.out.substr(at, end - at));
    at = end + 2;
  }
  // Sorting takes the order of printing out of the comparison. The expected list is in byte order,
  // where capitals come before small letters: "DEFINED BALE TRIGGER" stands before "DEFINED BALE
  // flock".
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"DEFINED BALE TRIGGER flock:go", "DEFINED BALE TRIGGER flock:went",
                          "DEFINED BALE flock:fly", "DEFINED TRIGGER bob:k", "UPDATED verire:a"}));
  // The count of defines that a load keeps is back at zero when it returns.
  EXPECT_EQ(settings::DefinesCount.load(), 0);
  EXPECT_TRUE(Has("verire", "same"));
  EXPECT_TRUE(Has("systemy", "quiet"));
  // The concurrent bale's triggers, the first and the later ones, go under its bare name.
  EXPECT_TRUE(BALETRIGGERS()->GetTrigger("flock", "keyp", "go"));
  EXPECT_TRUE(BALETRIGGERS()->GetTrigger("flock", "keyp", "went"));
  EXPECT_TRUE(d().Family->BaleProcs->contains("flock"));
}

// Four ways a load can end: nothing to start, a procedure autostart, the variable startup, and an
// autostart that belongs to the turtle system. The first also shows that the current turtle stays
// bob when nothing is started.
TEST_F(Loaders, CurrentTurtleAndAutostart) {
  Proc("bob", "b");
  d().SetTurtle("bob");
  const std::string bob = Joined({"NEWTURTLE \"bob", "", "TO b", "print 2", "END"});
  ASSERT_FALSE(LoadWorkspaceNew(d(), bob, true, true, LCMEraseNone).Err);
  EXPECT_EQ(d().GetTurtle(), "bob");
  EXPECT_EQ(console.instant, "");

  const std::string autostart =
      Joined({"NEWTURTLE \"verire", "", "TO autostart", "print 1", "END"});
  ASSERT_FALSE(LoadWorkspaceNew(d(), autostart, false, true, LCMEraseAll).Err);
  EXPECT_EQ(console.instant, "") << "without performAutoStart nothing starts";
  // Bob is made current so that the check after the load proves the switch to verire, the turtle
  // that owns autostart.
  d().SetTurtle("bob");
  ASSERT_FALSE(LoadWorkspaceNew(d(), autostart, true, true, LCMEraseAll).Err);
  EXPECT_EQ(d().GetTurtle(), "verire");
  EXPECT_EQ(console.instant, "verire:autostart");

  console.instant.clear();
  // Removes the autostart procedure of the loads above, leaving the variable as what there is to
  // start.
  EraseAllProcsAllTurtles(d());
  // The list in startup outlives the LCMEraseAll load and reaches the console as the command run
  // [print 5], with its brackets.
  ASSERT_TRUE(d().RunCommandLines({"make \"startup [print 5]"}).has_value());
  ASSERT_FALSE(LoadWorkspaceNew(d(),
                                Joined({"NEWTURTLE \"verire", "", "TO other", "print 1", "END"}),
                                true, true, LCMEraseAll)
                   .Err);
  EXPECT_EQ(console.instant, "run [print 5]");

  const std::string system = Joined({"NEWTURTLE \"system", "", "TO autostart", "print 1", "END"});
  ASSERT_FALSE(LoadWorkspaceNew(d(), system, true, true, LCMEraseAll).Err);
  // The autostart of system goes to the worker service as turtle and procedure.
  EXPECT_EQ(services->workers, (Lines{"system:autostart"}));
}

// The lookup does not fold letter case: "procs" is found, while "PROCS" fails with the name quoted
// as it was given.
TEST_F(Loaders, ExecuteTakesTheNameAsWritten) {
  auto found = execute(d(), "procs", nullptr, nullptr);
  EXPECT_TRUE(found.has_value()) << found.error().Message;
  auto missing = execute(d(), "PROCS", nullptr, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "no such command: PROCS");
}

// The level changes after a line is placed, except that a closing word or bracket at its start
// counts first: "to sq" stands at 0, "repeat 4 [fd 10" at 1 and raises the level to 2, "]" brings
// it back to 1, and "end" to 0.
TEST_F(Loaders, IndentLogo) {
  EXPECT_EQ(indentLogo(d(), {"to sq", "repeat 4 [fd 10", "]", "end"}),
            (Lines{"to sq", "  repeat 4 [fd 10", "  ]", "end"}));
  // Spaces already around a line are removed before the new indent is set, and the letter case of
  // "END" is kept. After it the level is 0, so "x" starts at the margin.
  EXPECT_EQ(indentLogo(d(), {"  to a", "   print 1  ", "END", "  x"}),
            (Lines{"to a", "  print 1", "END", "x"}));
  // Only the lexer's tokens count: brackets in a comment or a long word, "end" inside a word or a
  // quoted word, and "To" in any letter case.
  EXPECT_EQ(
      indentLogo(d(), {"To b :n", "; [ a comment", "print |[[|", "make \"x \"end", "print \"tomato",
                       "if :n > 1 [", "fd :n (", "rt 1 ) ]", "{ }", "friend", "End"}),
      (Lines{"To b :n", "  ; [ a comment", "  print |[[|", "  make \"x \"end", "  print \"tomato",
             "  if :n > 1 [", "    fd :n (", "      rt 1 ) ]", "  { }", "  friend", "End"}));
}

// Brackets count only where the lexer makes bracket tokens of them: not after a backslash in a
// quoted word, not inside a long word, and "-{" is a token of its own; blank lines keep the level,
// and the words after "end" on its line still move it.
TEST_F(Loaders, IndentLogoFollowsTheLexersTokens) {
  // The bracket after |a b|c opens level 2, "-{ x" stands there without opening another, the blank
  // line becomes four spaces, and "]" returns to 1. "end [" is placed at 0 and its bracket opens
  // level 1, which the last "]" closes before it is placed.
  EXPECT_EQ(
      indentLogo(d(), {"to c", "print \"a\\[", "print |a b|c [", "-{ x", "", "]", "end [", "]"}),
      (Lines{"to c", "  print \"a\\[", "  print |a b|c [", "    -{ x", "    ", "  ]", "end [",
             "]"}));
}

// Whether every flag a loader raises is down again and the code-update lock is free.
void ExpectLoaderLeftNothingRaised(const std::string& what) {
  EXPECT_FALSE(settings::TurtleCanCreate || settings::BlockPaste ||
               settings::SuppressPartialWorkspace || settings::SuppressLogoUpdateAll ||
               settings::LogoSuppressDefines[0])
      << what;
  bool free = false;
  // The lock is tried from a second thread, where it fails if the calling thread still holds it.
  // The join comes before the result is read, so the plain bool is not shared between running
  // threads.
  std::thread([&] {
    free = CodeUpdateMutex().try_lock();
    if (free) CodeUpdateMutex().unlock();
  }).join();
  EXPECT_TRUE(free) << what;
}

// The import applies only what differs: a changed procedure is filed anew, an unchanged one
// keeps its record, removed procedures and turtles go (the reserved turtles stay), a turtle new
// to the world is made.
TEST_F(Loaders, ImportAppliesOnlyTheDifferences) {
  Proc("verire", "a");
  Proc("verire", "same");
  Proc("verire", "gone");
  Proc("bob", "b");
  Proc("carl", "c");
  // The current turtle is one the text names with an empty section: it loses its procedure c but
  // stays in the world, so it can still be current after the import.
  d().SetTurtle("carl");
  // Kept for the comparison further down, which is on the pointer: a record filed anew with the
  // same body would fail it.
  const auto kept = GetProcTurtleOnly(d(), "verire", "same");
  ASSERT_TRUE(kept);
  const std::string text = Joined({"SETABOUT |What I'm about...|",
                                   "",
                                   "CREATORS []",
                                   "",
                                   "NEWTURTLE \"verire",
                                   "",
                                   "TO a",
                                   "print 9",
                                   "END",
                                   "",
                                   "TO same",
                                   "print 1",
                                   "END",
                                   "",
                                   "NEWTURTLE \"carl",
                                   "",
                                   "NEWTURTLE \"dan",
                                   "",
                                   "TO e :x",
                                   "print :x",
                                   "END"});
  const LoadResult r = ImportWorkspace(d(), text);
  ASSERT_FALSE(r.Err) << r.Err->Message;
  ASSERT_TRUE(GetProcTurtleOnly(d(), "verire", "a"));
  EXPECT_EQ(GetProcTurtleOnly(d(), "verire", "a")->RawDef, Lines{"print 9"});
  EXPECT_EQ(GetProcTurtleOnly(d(), "verire", "same"), kept);
  EXPECT_FALSE(Has("verire", "gone"));
  EXPECT_FALSE(Has("carl", "c"));
  EXPECT_TRUE(t->world->Exists("carl"));
  // Bob has no section in the text, so the turtle goes together with its procedure, unlike carl,
  // who is named there without definitions.
  EXPECT_FALSE(t->world->Exists("bob"));
  EXPECT_FALSE(Has("bob", "b"));
  ASSERT_TRUE(GetProcTurtleOnly(d(), "dan", "e"));
  EXPECT_EQ(GetProcTurtleOnly(d(), "dan", "e")->Arguments, Lines{":x"});
  // The reserved turtles, left out of the text, stay in the world.
  EXPECT_TRUE(t->world->Exists("snappy") && t->world->Exists("verire"));
  EXPECT_EQ(d().GetTurtle(), "carl");
  ExpectLoaderLeftNothingRaised("import");

  // A text the comparison refuses applies nothing.
  const LoadResult bad =
      ImportWorkspace(d(), Joined({"make \"x 1", "NEWTURTLE \"verire", "TO a", "print 0", "END"}));
  // The command before the first section makes the import refuse the text. The definition with
  // "print 0" in the same text is not applied, and "a" keeps the "print 9" of the import before.
  ASSERT_TRUE(bad.Err);
  EXPECT_EQ(GetProcTurtleOnly(d(), "verire", "a")->RawDef, Lines{"print 9"});
  ExpectLoaderLeftNothingRaised("refused import");
}

// The line-running loader with a console line entry: definitions are made as typed, other lines
// run as commands.
struct LineEntryHost : WorkspaceHost {
  // While a procedure or a trigger is pending, its lines are collected unrun. The line that says
  // "end" falls through to RunCommandLines, which closes the definition.
  Status RunLine(LogoDriver& d, const std::string& line) override {
    if (!d.Open.PendingProcName.empty() || !d.Open.PendingTriggerName.empty()) {
      std::string trimmed = line;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
      // The trimmed copy serves this comparison alone, so "  END " closes the definition, while a
      // body line is stored as typed with its spaces.
      if (types::LowerCase(trimmed) != "end") {
        d.Open.PendingProcStatements.push_back(line);
        return {};
      }
    }
    auto ran = d.RunCommandLines({line});
    if (!ran) return std::unexpected(ran.error());
    return {};
  }
};

class LineLoader : public Loaders {
 protected:
  void SetUp() override {
    // The base sets up the registries, the services and a driver first; that driver is then
    // replaced by one whose host is LineEntryHost. The new driver needs its own pointer to the
    // console. TearDown is inherited and works on whichever driver t holds.
    Loaders::SetUp();
    DriverServices s;
    s.Registry = LoaderRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<LineEntryHost>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    t->d->ent = &console;
  }
};

TEST_F(LineLoader, RunsEachLineAndRestoresTheDriver) {
  // A library turtle current before the load, and the library turtle's section before the bale's
  // as the writer orders them: neither runs the text's commands.
  d().SetTurtle("libby");
  const std::string text = Joined({"ABOUT this",
                                   "make \"x 5",
                                   "",
                                   "NEWTURTLE \"bob",
                                   "",
                                   "TO b :n",
                                   "print :n",
                                   "END",
                                   "",
                                   "NEWTURTLE \"libby",
                                   "",
                                   "TO lib",
                                   "print 3",
                                   "END",
                                   "",
                                   "NEWBALE [herd consecutive]",
                                   "",
                                   "TO h",
                                   "print 2",
                                   "END",
                                   ""});
  // The ABOUT line is no command: it fails unless meta lines are skipped.
  auto st = LoadWorkspace(d(), text, false);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message.substr(0, 20), "line 1: ABOUT this\r\n");
  ExpectLoaderLeftNothingRaised("failed line");

  // The same text runs through once meta lines are skipped. The failed attempt had stopped at its
  // first line, so everything checked below comes from this load.
  ASSERT_TRUE(LoadWorkspace(d(), text, true).has_value());
  // Each section's definitions went to its owner.
  EXPECT_TRUE(Has("bob", "b"));
  ASSERT_TRUE(d().Family->BaleProcs->contains("herd"));
  EXPECT_TRUE((*d().Family->BaleProcs)["herd"]->contains("h"));
  // The bale's section takes over from the turtle sections before it; h must not land with a
  // turtle that was current earlier.
  EXPECT_FALSE(Has("bob", "h"));
  EXPECT_TRUE(Has("libby", "lib"));
  // The driver is as it was: its turtle, no current bale, nothing pending.
  EXPECT_EQ(d().GetTurtle(), "libby");
  EXPECT_TRUE(d().Bale.empty());
  ExpectLoaderLeftNothingRaised("load");
  // MAKE ran as a command, as the default turtle.
  d().SetTurtle("verire");
  // Read as verire, although libby was current when the load began: the commands of the text ran
  // as the default turtle.
  const auto x = d().GetVar(std::string_view("x")).Value;
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Content, "5");
}

TEST_F(LineLoader, AFailingLineStopsTheLoadWithItsNumber) {
  const std::string text = Joined(
      {"NEWTURTLE \"verire", "TO a", "print 1", "END", "nosuchthing 1", "TO z", "print 2", "END"});
  auto st = LoadWorkspace(d(), text, false);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Message.starts_with("line 5: nosuchthing 1\r\n")) << st.error().Message;
  EXPECT_TRUE(Has("verire", "a"));
  EXPECT_FALSE(Has("verire", "z"));
  ExpectLoaderLeftNothingRaised("failed load");

  // A definition the text leaves open is dropped, not carried into the next typed line.
  ASSERT_TRUE(
      LoadWorkspace(d(), Joined({"NEWTURTLE \"verire", "TO open", "print 1"}), false).has_value());
  // The text ended without END, and the load still succeeds. A name left pending would make the
  // next typed line part of the definition instead of a command.
  EXPECT_TRUE(d().Open.PendingProcName.empty());
  EXPECT_FALSE(Has("verire", "open"));
}

// Each line sets n to its own number, so the value left in n shows how far the load came. It must
// not be 1999, the last one, and may be unset if the halt struck before the first MAKE.
TEST_F(LineLoader, AHaltEndsTheLoadBeforeTheNextLine) {
  Lines text = {"NEWTURTLE \"verire"};
  for (int i = 0; i < 2000; ++i) text.push_back("make \"n " + std::to_string(i));
  const Status st = LoadUnderHalt(d(), [&] { return LoadWorkspace(d(), Joined(text), false); });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, ErrHalt.Message);
  EXPECT_TRUE(IsHalt(st.error()));
  const auto n = d().GetVar(std::string_view("n")).Value;
  EXPECT_TRUE(!n || n->Content != "1999");
  ExpectLoaderLeftNothingRaised("halted load");
}

// The check depends on where a line stands: make "x 1 is accepted between TO and END and refused
// outside. A header has to fill its line, so SETABOUT |a| followed by another word is refused, as
// is a command after END.
TEST(StoredText, OnlyTheWritersLinesOutsideDefinitions) {
  struct Case {
    Lines text;
    bool ok;
  } cases[] = {
      {{"SETABOUT |a game|", "CREATORS [ann bob]", "", "NEWTURTLE \"verire", "", "TO a",
        "make \"x 1", "END"},
       true},
      {{"NEWBALE [flock concurrent]", "ON go keyp queue []", "fd 1", "END"}, true},
      {{"make \"x 1"}, false},
      {{"shutdown"}, false},
      {{"SETABOUT |a| shutdown"}, false},
      {{"CREATORS [ann] shutdown"}, false},
      {{"NEWTURTLE \"a print 1"}, false},
      {{"TO a", "print 1", "END", "print 2"}, false},
  };
  // A failure prints the first line of its text, so each case needs at least one line.
  for (const auto& c : cases)
    EXPECT_EQ(CheckStoredText(c.text).has_value(), c.ok) << c.text.front();
}

}  // namespace
}  // namespace gq::logo
