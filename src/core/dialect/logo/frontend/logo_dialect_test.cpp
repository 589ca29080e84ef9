// The Logo dialect object over the real interpreter and a text screen: line entry, start-up,
// error display, completions and the other operations. The executor is a recording stand-in.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

// What the executor saw of each line it was asked to run.
struct SeenRun {
  // Lines and Scope stay empty when the driver has no scope, or a scope without a procedure.
  std::vector<std::string> Lines;
  std::string Scope;
  std::thread::id Thread;
  // The state at the moment of the call; the runner overwrites the default given here.
  LogoState State = lsContinue;
  int64_t Depth = 0;
  bool LastReturnNone = false;
  // True when no halt request was pending as the line reached the runner.
  bool HaltClear = false;
  bool Running = false;
};

// Stands where the executor would: it notes the driver's condition at the moment a line would run,
// unwinds the stack and reports success or the error a test has chosen. No Logo command takes
// effect, so a test on LOAD or TO sees only the text of the line.
class RecordingRunner : public LineRunner {
 public:
  // depth is the stack size to return to. A typed line arrives with its own scope pushed, so depth
  // 0 and a stack of 1 mean one scope is removed here.
  Ran ExecTillStackLevelReached(LogoDriver& d, int64_t depth) override {
    SeenRun run;
    if (d.S && d.S->ProcRef) {
      run.Lines = d.S->ProcRef->RawDef;
      run.Scope = d.S->ProcRef->Name;
    }
    run.Thread = std::this_thread::get_id();
    run.State = d.State;
    run.Depth = d.StackSize();
    run.LastReturnNone = d.LastReturn == nullptr;
    run.HaltClear = !d.HaltImmediate.load();
    run.Running = settings::ZizedoRunning.load();
    {
      // The lock covers only the shared list; the driver is read before it is taken, on the thread
      // that runs the line.
      std::lock_guard lock(mu);
      runs.push_back(run);
    }
    // Nothing runs: the scopes are taken off as a finished run leaves them.
    while (d.StackSize() > depth && d.DestroyScope()) {
    }
    // With Fails empty the run counts as a success. Once set, it is returned by every later run
    // until the test changes it.
    return {nullptr, Fails};
  }
  std::vector<SeenRun> Runs() {
    // A copy leaves under the lock, so the caller can index it while another thread adds runs. It
    // does not follow later runs: call again after each new line.
    std::lock_guard lock(mu);
    return runs;
  }
  std::optional<Error> Fails;

 private:
  std::mutex mu;
  std::vector<SeenRun> runs;
};

class RecordingHost : public DriverHost {
 public:
  // Text piles up over a whole test, so a test that checks a second message has to clear
  // Transcript first.
  void TsOut(LogoDriver&, const std::string& text) override { Transcript += text; }
  std::string Transcript;
};

// A slot whose tasks wait in a queue until the test serves them on its own thread.
class QueuedSlot : public interpreter::testing::FakeSlot {
 public:
  // Blocks the calling thread until the promise of the task is fulfilled. The thread that serves
  // the queue must therefore be another one, or neither would go on. The answer is "ok" whatever
  // the task did; its result has to be seen elsewhere, as in the recorded runs.
  Result<std::any> ExecuteRequest(const std::string& action,
                                  const std::vector<std::any>& args) override {
    // A promise cannot be copied, and Take copies the entry out of the queue, so it is held by a
    // shared pointer. That also keeps it alive for whichever side finishes last.
    auto done = std::make_shared<std::promise<void>>();
    // The future is taken before the task is published, since the server may fulfil the promise at
    // once.
    auto ready = done->get_future();
    {
      std::lock_guard lock(mu);
      tasks.push_back({action, args, done});
    }
    cv.notify_all();
    ready.wait();
    return std::any(std::string("ok"));
  }
  struct Pending {
    std::string Action;
    std::vector<std::any> Args;
    // Whoever takes the task must set this, or the thread waiting in ExecuteRequest stays blocked.
    std::shared_ptr<std::promise<void>> Done;
  };
  // Waits for at most the given time and gives nullopt when no task came. The predicate also
  // covers a task queued before the wait began, whose notification is already past, and wake-ups
  // without a task.
  std::optional<Pending> Take(std::chrono::milliseconds within) {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, within, [this] { return !tasks.empty(); })) return std::nullopt;
    Pending p = tasks.front();
    tasks.pop_front();
    return p;
  }

 private:
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Pending> tasks;
};

// Joins a real interpreter to a dialect whose runner, host and world are held by the fixture too,
// so tests can set them up and read them after a line. SetUp builds the dialect before the
// interpreter, which receives it in its arguments.
class LogoDialectTest : public apple2helpers::testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The interpreter runs on vm, not on the console fixture's slot, so vm is given the same
    // layers; what the dialect prints then lands on the screen the fixture reads.
    for (const auto& [id, layer] : slot->HUD) vm->HUD.push_back(layer);
    for (const auto& [id, layer] : slot->GFX) vm->GFX.push_back(layer);
    LogoDialectParts parts;
    parts.Runner = runner;
    parts.Driver.Host = host;
    parts.Driver.World = world;
    // The tests' own small vocabulary, not the language's.
    parts.Driver.Registry = std::make_shared<PrimitiveRegistry>();
    logo = NewDialectLogo(std::move(parts));
    interpreter::NewInterpreterArgs args;
    args.Name = "main";
    args.Dialect = logo;
    args.Memory = memory::NewMemoryMap();
    args.VM = vm;
    e = interpreter::NewInterpreter(args);
    // The usual state for these tests; the test of start-up errors puts the interpreter into EMPTY
    // itself.
    e->SetState(types::EntityState::STOPPED);
    // These settings are global and outlive a test. BootCheckDone is not restored by TearDown, so
    // a test that turns it off relies on this line to turn it on for the next one.
    settings::BootCheckDone = true;
    settings::StartupCommandOverride.Set("");
    settings::ParseInteractive = false;
    settings::ZizedoRunning = false;
  }
  void TearDown() override {
    settings::StartupCommandOverride.Set("");
    settings::ParseInteractive = false;
    settings::ZizedoRunning = false;
    // Threads stop first, while the interpreter and its slot still exist. Only then is the
    // interpreter unbound and released, ahead of the console that the base class takes down.
    e->StopThreads();
    e->Bind(nullptr);
    e.reset();
    ConsoleTest::TearDown();
  }

  // Takes the same way as a line typed at the console, so it covers tokenising, filing into a
  // pending definition, running and error display.
  Status Enter(const std::string& line) { return logo->Parse(*e, line); }
  // Joins the rows that hold text and drops the empty ones, so a blank screen gives "" and the
  // result does not tell at which row a message stood.
  std::string Shown() {
    std::string all;
    for (int64_t y = 0; y < 48; ++y) {
      const std::string row = Row(y);
      if (!row.empty()) all += row + "\n";
    }
    return all;
  }
  LogoDriver& D() { return *logo->Driver; }

  std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<SimpleTurtleWorld> world = std::make_shared<SimpleTurtleWorld>();
  std::shared_ptr<QueuedSlot> vm = std::make_shared<QueuedSlot>();
  DialectLogoPtr logo;
  std::shared_ptr<interpreter::Interpreter> e;
};

// ---- Line entry ----

TEST_F(LogoDialectTest, ALineRunsAsACommandScopeOnAFreshDriver) {
  // Leftovers of an earlier run: a halted state, a return value and a pending halt request. The
  // runner's record below shows that none of them reaches the new line.
  D().State = lsHalt;
  D().LastReturn = types::NewToken(types::TokenType::NUMBER, "1");
  D().HaltImmediate = true;
  settings::ParseInteractive = true;
  ASSERT_TRUE(Enter("fd 10 rt 90"));
  const auto runs = runner->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Lines, (std::vector<std::string>{"fd 10 rt 90"}));
  EXPECT_EQ(runs[0].Scope, "__immediate.0");
  EXPECT_EQ(runs[0].State, lsCall)
      << "the state the fresh driver takes when the line's scope is pushed";
  EXPECT_EQ(runs[0].Depth, 1) << "only the line's own scope is on the stack";
  EXPECT_TRUE(runs[0].LastReturnNone);
  EXPECT_TRUE(runs[0].HaltClear);
  EXPECT_TRUE(runs[0].Running) << "the main routine counts as running while the line runs";
  // Both flags are down once Parse returns, although one was raised before the line and the other
  // during it.
  EXPECT_FALSE(settings::ParseInteractive.load());
  EXPECT_FALSE(settings::ZizedoRunning.load());
  EXPECT_TRUE(D().PosSleepAccumulators.empty());
  // The runner takes off the line's scope, so the stack is back to where it was before Enter.
  EXPECT_EQ(D().StackSize(), 0);
  EXPECT_EQ(logo->ConsoleLinesDone(), 1u);
}

TEST_F(LogoDialectTest, WhileADefinitionIsPendingLinesAreFiledAndEndRuns) {
  struct Case {
    std::string line;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"fd 10", false}, {"  rt 90  ", false}, {"end\t", false}, {"END", true}, {" End ", true},
  };
  for (const auto& c : cases) {
    // Each case starts from an open definition with no lines, because an end from the case before
    // would otherwise leave its mark on this one.
    D().Open.PendingProcName = "square";
    D().Open.PendingProcStatements.clear();
    const size_t before = runner->Runs().size();
    ASSERT_TRUE(Enter(c.line)) << c.line;
    // Case and surrounding spaces do not matter in END, so " End " runs. A tab is not trimmed:
    // "end\t" is filed as an ordinary line.
    EXPECT_EQ(runner->Runs().size() - before, c.runs ? 1u : 0u) << "[" << c.line << "]";
    if (!c.runs) {
      // The line is filed as typed: "  rt 90  " keeps the spaces on both sides.
      EXPECT_EQ(D().Open.PendingProcStatements, (std::vector<std::string>{c.line}));
    }
  }

  D().Open.PendingProcName = "square";
  // With a procedure and a trigger both pending, one typed line goes to both lists.
  D().Open.PendingTriggerName = "onkey";
  D().Open.PendingProcStatements.clear();
  ASSERT_TRUE(Enter("pr 1"));
  EXPECT_EQ(D().Open.PendingProcStatements, (std::vector<std::string>{"pr 1"}));
  EXPECT_EQ(D().Open.PendingTriggerStatements, (std::vector<std::string>{"pr 1"}));
}

TEST_F(LogoDialectTest, APendingDefinitionKeepsTheTokensOfItsTypedLines) {
  OpenProcDefinition(D(), ProcDefinition{"square", "verire", {}, {}});
  ASSERT_TRUE(Enter("repeat 4 [fd 10"));
  // The bracket opened on the line before is closed here. Inside a pending definition an unclosed
  // bracket is no error, since each line is lexed by itself.
  ASSERT_TRUE(Enter("rt 90] ; turn"));
  // A reference, so the later checks see the list as it is after more lines and after the close.
  const auto& lexed = D().Open.PendingProcLexed;
  // One entry for each typed line, in step with PendingProcStatements.
  ASSERT_EQ(lexed.size(), 2u);
  // As the definition's build lexes a line: its words, unfolded.
  std::vector<std::string> words;
  for (const auto& t : lexed[1]->Content) words.push_back(t->Content);
  EXPECT_EQ(words, (std::vector<std::string>{"rt", "90", "]", "; turn"}));
  // A line filed another way leaves no tokens kept for the lines after it.
  D().Open.PendingProcStatements.push_back("fd 1");
  ASSERT_TRUE(Enter("fd 2"));
  // Two typed lines, one pushed past the dialect and one typed after it make four statements. The
  // tokens stay at two: once the lists are out of step, no further entry is added that could be
  // matched to the wrong line.
  EXPECT_EQ(D().Open.PendingProcStatements.size(), 4u);
  EXPECT_EQ(lexed.size(), 2u);
  CloseProcDefinition(D());
  // The kept tokens go with the definition, so they cannot be taken for those of the next one.
  EXPECT_TRUE(lexed.empty());
}

TEST_F(LogoDialectTest, APendingLineThatDoesNotTokeniseIsShownAndNotFiled) {
  D().Open.PendingProcName = "square";
  const auto st = Enter("print \"caf\x01");
  ASSERT_FALSE(st);
  // Positions count from 0: print takes 0 to 4, the space 5, the quote 6 and caf 7 to 9, which
  // puts the bad character at 10.
  EXPECT_EQ(st.error().Message, "unrecognized token at pos 10");
  EXPECT_TRUE(D().Open.PendingProcStatements.empty());
  // The definition stays open, so the line can be typed again correctly.
  EXPECT_EQ(D().Open.PendingProcName, "square");
  EXPECT_EQ(Shown(), "Unrecognized token at pos 10\n");
}

TEST_F(LogoDialectTest, AnUnclosedBracketIsShownAndTheNextLineStartsFresh) {
  const auto st = Enter("print [1 2");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "missing ]");
  // The same error takes three forms: the returned message as raised, the screen text with a
  // capital first letter, and the transcript in capitals with a carriage return and line feed.
  EXPECT_EQ(Shown(), "Missing ]\n");
  EXPECT_EQ(host->Transcript, "MISSING ]\r\n");
  EXPECT_TRUE(runner->Runs().empty());
  // The failed text is dropped, not held for completion: the runner sees only the new line.
  ASSERT_TRUE(Enter("print 3"));
  ASSERT_EQ(runner->Runs().size(), 1u);
  EXPECT_EQ(runner->Runs()[0].Lines, (std::vector<std::string>{"print 3"}));
}

TEST_F(LogoDialectTest, AHaltIsSilentAndOtherErrorsAreShown) {
  // A halt ends the run but is not a failure of the line, so Parse answers with success and
  // neither the screen nor the transcript gets a message.
  runner->Fails = ErrHalt;
  EXPECT_TRUE(Enter("forever [fd 1]"));
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(host->Transcript, "");

  runner->Fails = Error{"I DON'T KNOW HOW TO FD"};
  const auto st = Enter("fd");
  ASSERT_FALSE(st);
  EXPECT_EQ(Shown(), "I don't know how to fd\n");
  EXPECT_EQ(host->Transcript, "I DON'T KNOW HOW TO FD\r\n");
  // The running flag is cleared after a failed line as well, not only after a good one.
  EXPECT_FALSE(settings::ZizedoRunning.load());
}

TEST_F(LogoDialectTest, ALineFromAnotherThreadRunsOnTheSlotThread) {
  logo->InitVDU(*e, true);  // the console starts on this thread, the slot's
  const auto home = std::this_thread::get_id();
  std::thread::id other;
  std::promise<Status> result;
  // Parse on a foreign thread waits until the slot has served the line, so it needs a thread of
  // its own while this one acts as the slot.
  std::thread caller([&] {
    other = std::this_thread::get_id();
    result.set_value(logo->Parse(*e, "fd 1"));
  });
  // The wait is needed because the caller may not have queued its line yet.
  auto task = vm->Take(std::chrono::seconds(2));
  ASSERT_TRUE(task.has_value()) << "the line was not handed to the slot";
  EXPECT_EQ(task->Action, "vm.interpreter.command");
  const auto lines = std::any_cast<std::vector<std::string>>(task->Args.at(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"fd 1"}));
  for (const auto& l : lines) e->ParseImm(l);  // as the slot serves the task
  // This releases the caller; joining before it would wait for ever. The join in turn makes it
  // sound to read other below.
  task->Done->set_value();
  caller.join();
  EXPECT_TRUE(result.get_future().get());
  const auto runs = runner->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Thread, home);
  EXPECT_NE(runs[0].Thread, other);
}

// ---- Error display ----

TEST(LogoErrorForm, FirstWordCapitalisedRestLowerCase) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"NOT ENOUGH INPUTS", "Not enough inputs"},
      {"i don't know how to ", "I don't know how to"},
      {"", ""},
      {"stack exceeded  ", "Stack exceeded"},
      {"  leading spaces", "leading spaces"},  // the first word is the empty text before them
      {"x-ray BEAM", "X-Ray beam"},
      {"don't", "Don'T"},
      {"\xc3\xa9lan vital", "\xc3\xa9lan vital"},
  };
  // Only the first word gets capitals, one after each non-letter within it as well: x-ray gives
  // X-Ray and don't gives Don'T. The rest is lowered and trailing blanks go. Text that starts with
  // a blank has an empty first word, so nothing is capitalised, and the accented letter is left as
  // it is.
  for (const auto& c : cases) EXPECT_EQ(ErrorScreenForm(c.in), c.out) << c.in;
}

TEST_F(LogoDialectTest, AnErrorInsideAProcedureSaysWhere) {
  *D().Family->Error = LogoError{"verire", "square", 3};
  logo->HandleException(*e, Error{"NOT ENOUGH INPUTS"});
  // The stored line is 3, the screen says 5 and the transcript 3: the screen counts two lines more
  // than the error record, and also names the turtle.
  EXPECT_EQ(Shown(), "Not enough inputs in verire:square (line 5)\n");
  EXPECT_EQ(host->Transcript, "NOT ENOUGH INPUTS IN SQUARE (3)\r\n");

  // Cleared because the host appends; otherwise the next check would see the first message too.
  host->Transcript.clear();
  *D().Family->Error = LogoError{"verire", "__immediate.0", 0};
  logo->HandleException(*e, Error{""});
  EXPECT_EQ(host->Transcript, "\r\n") << "a synthetic procedure shows no place";
}

TEST_F(LogoDialectTest, SuppressedErrorsShowNothing) {
  logo->SuppressError = true;
  // A step mode set beforehand shows that a suppressed error leaves the stepping state alone as
  // well as the screen.
  D().StepExecMode = stepPaused;
  logo->HandleException(*e, Error{"NOT ENOUGH INPUTS"});
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(host->Transcript, "");
  EXPECT_EQ(D().StepExecMode, stepPaused);
}

TEST_F(LogoDialectTest, StartUpErrorsShowBeforeTheFirstSchedulerStep) {
  // The boot runs the start-up while the interpreter is still in its initial state.
  e->SetState(types::EntityState::EMPTY);
  logo->HandleException(*e, Error{"I DON'T KNOW HOW TO ST"});
  EXPECT_EQ(Shown(), "I don't know how to st\n");
  EXPECT_EQ(host->Transcript, "I DON'T KNOW HOW TO ST\r\n");
}

// ---- Start-up ----

TEST_F(LogoDialectTest, PromptOnlyStartSetsUpTheConsoleAndRunsNothing) {
  apple2helpers::PutStr(*e, "old text");
  // Turned off so that the check at the end can pass only if InitVDU itself asks for a prompt.
  e->SetNeedsPrompt(false);
  // The true argument asks for the prompt alone, without start-up command, start-up file or
  // greeting.
  logo->InitVDU(*e, true);
  EXPECT_EQ(Shown(), "") << "the switch to 80 columns empties the screen";
  EXPECT_EQ(e->GetPrompt(), "\x7f");
  EXPECT_EQ(e->GetTabWidth(), 16);
  EXPECT_EQ(settings::SpecName[0].Get(), "Tessalune");
  EXPECT_TRUE(e->NeedsPromptNow());
  EXPECT_TRUE(runner->Runs().empty());
}

TEST_F(LogoDialectTest, TheStartUpCommandRunsOnceThenTheGreeting) {
  // The blank at the end must survive: the recorded line is the prefix followed by this text
  // unchanged.
  settings::StartupCommandOverride.Set("selectuser |bob erall| ");
  logo->InitVDU(*e, false);
  logo->InitVDU(*e, false);
  const auto runs = runner->Runs();
  // Two calls give two runs in all, the command and then the greeting, so the override is used up
  // and does not run again.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Lines, (std::vector<std::string>{std::string(kStartupOverridePrefix) +
                                                     "selectuser |bob erall| "}));
  EXPECT_EQ(runs[1].Lines, (std::vector<std::string>{GreetingLine()}));
  EXPECT_TRUE(GreetingLine().starts_with(
      "st reset setwidth 100 settextsize 0 ct setcursor [0 42] wait 30 nopaging PR |Welcome to "
      "Gyroquill: Logo for everyone! | PR |"));
  EXPECT_TRUE(GreetingLine().ends_with(" camcontrol cam:orbitleft 0.1 cam:orbitleft -0.1"));
}

TEST_F(LogoDialectTest, BeforeTheBootCheckNothingRuns) {
  // This overrides what SetUp set; the screen is still emptied and the cursor sent to the top
  // left, but neither greeting nor command is run.
  settings::BootCheckDone = false;
  apple2helpers::PutStr(*e, "old text");
  logo->InitVDU(*e, false);
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(runner->Runs().empty());
  EXPECT_EQ(apple2helpers::GetRealCursorPos(*e), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(LogoDialectTest, AStartUpFileIsLoadedInsteadOfTheGreeting) {
  utils::testsupport::ScopedHome home;
  files::SetBootStore(std::make_shared<files::testsupport::FakeAssets>(
      std::map<std::string, std::string>{{"bootsystem/boot/startup.lgo", "to .startup\nend\n"}}));
  // The active user and the provider are global, so they are reset before the user area is set up
  // and again at the end. Otherwise state from another test would leak in, or this one's into the
  // next.
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
  ASSERT_TRUE(files::SetupUserArea().has_value());
  logo->InitVDU(*e, false);
  auto runs = runner->Runs();
  ASSERT_EQ(runs.size(), 1u) << "no .startup procedure is defined, and no greeting follows";
  // The file is loaded by its name without the extension: startup.lgo in the boot folder becomes
  // "/boot/startup. The runner only records that LOAD, so the procedure in the file never comes to
  // exist.
  EXPECT_EQ(runs[0].Lines,
            (std::vector<std::string>{"setwidth 100 setcursor [0 0] LOAD \"/boot/startup"}));
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
  files::SetBootStore(nullptr);
}

// ---- Completions ----

TEST(LogoFields, SpacesSeparateAndOperatorsStandAlone) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"fd :size", {"fd", ":", "size"}},
      {"1+2*x", {"1", "+", "2", "*", "x"}},
      {"  a   b ", {"a", "b"}},
      {"::x", {":", ":", "x"}},
      {"", {}},
  };
  // Operators split words even with no blanks around them, so 1+2*x gives five fields, and two
  // colons in a row give two. Runs of blanks yield no empty fields.
  for (const auto& c : cases) EXPECT_EQ(Fields(c.in), c.out) << c.in;
  // In ignores case but compares whole words, so LOAD is found and loads is not.
  EXPECT_TRUE(In("LOAD", {"save", "load"}));
  EXPECT_FALSE(In("loads", {"save", "load"}));
}

TEST_F(LogoDialectTest, CompletionsFollowTheWordBeingTyped) {
  for (const auto& [name, hidden] : std::vector<std::pair<std::string, bool>>{
           {"fd", false}, {"forward", false}, {"fdx", true}, {"sin", false}, {"print", false}}) {
    auto spec = std::make_shared<CommandSpec>();
    spec->Name = name;
    // Only fdx is hidden; it must be missing from the answers for "fd" and "verire.f", which it
    // would otherwise match.
    spec->Hidden = hidden;
    D().CommandTable.Set(name, spec);
  }
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = "fdtwice";
  (*D().Family->Procs)["verire"] = std::make_shared<types::ProcManager>();
  (*(*D().Family->Procs)["verire"])["fdtwice"] = proc;
  D().SetVar("size", types::NewToken(types::TokenType::NUMBER, "10"), true);
  D().SetVar("angle", types::NewToken(types::TokenType::NUMBER, "90"), true);

  struct Case {
    std::string line;
    // Counted in runes. An index beyond the end, such as 5 in "fd", gives no candidates and a
    // count of 0.
    int64_t index;  // -1: the line's length
    // The length of the word being completed, prefix included: 8 for "verire.f" and 3 for "[fo".
    // It is reported even when nothing matches, as for "ab after a quote, but is 0 when the text
    // before the word does not lex.
    int64_t count;
    std::vector<std::string> out;  // kind letter and text
  };
  const std::vector<Case> cases = {
      {"", -1, 0, {}},
      {"fd ", -1, 0, {}},
      {"fd", 5, 0, {}},
      {"fd", -1, 2, {"K:fd", "D:fdtwice"}},
      {"fo", -1, 2, {"K:forward"}},
      {"print :", -1, 1, {"V::angle", "V::size"}},
      {":", -1, 1, {}},
      {"fd :si", -1, 2, {"K:sin"}},
      {"print \"ab", -1, 3, {}},
      {"[fo", -1, 3, {"K:[forward"}},
      {"verire.f", -1, 8, {"K:verire.fd", "K:verire.forward", "D:verire.fdtwice"}},
      {"ver", -1, 3, {"F:verire"}},
      {"print \"caf\x01 fd", -1, 0, {}},
      {"print \"caf\xc3\xa9 fo", -1, 2, {"K:forward"}},
  };
  for (const auto& c : cases) {
    runestring::RuneString line;
    line.Assign(c.line);
    // The rune count, not the byte count: the accented letter in one case takes two bytes, so a
    // byte length would point past the end of the line.
    const int64_t index = c.index < 0 ? static_cast<int64_t>(line.Runes.size()) : c.index;
    auto [count, list] = logo->GetCompletions(*e, line, index);
    std::vector<std::string> got;
    for (const auto& t : list->Content) {
      // K stands for a command, D for a procedure, V for a variable and F for a turtle, which
      // keeps the expected lists short. Any other type shows as ? and fails the comparison.
      const char kind = t->Type == types::TokenType::KEYWORD          ? 'K'
                        : t->Type == types::TokenType::VARIABLE       ? 'V'
                        : t->Type == types::TokenType::VIRTUALFUNC    ? 'F'
                        : t->Type == types::TokenType::DYNAMICKEYWORD ? 'D'
                                                                      : '?';
      got.push_back(std::string(1, kind) + ":" + t->Content);
    }
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(got, c.out) << c.line;
  }
}

// Typing a long line key by key reads the text before the word only for words that some name
// starts with, and then lexes only what was typed since the last restart point: the runes lexed
// over the whole line stay a small multiple of its length, told what is unchanged or not.
TEST_F(LogoDialectTest, TypingALongLineLexesEachPartOfItOnlyOnce) {
  for (const char* name : {"sum", "fd", "forward"}) {
    auto spec = std::make_shared<CommandSpec>();
    spec->Name = name;
    D().CommandTable.Set(name, spec);
  }
  // Builds a line of 605 runes: four for "(sum", two for each of 300 single-digit inputs, and the
  // closing bracket.
  const std::string text = [] {
    std::string t = "(sum";
    for (int i = 0; i < 300; ++i) t += " " + std::to_string(i % 10);
    return t + ")";
  }();
  runestring::RuneString line;
  line.Assign(text);
  // Taken before the typing starts and compared at the end, so it covers both ways of asking.
  const uint64_t parses = logo->CompletionParses();
  uint64_t lexed = logo->CompletionRunesLexed();
  std::vector<std::string> offered;
  // The whole line is passed every time and only the cursor moves, as when completing inside a
  // text that is already there.
  for (int64_t i = 1; i <= static_cast<int64_t>(line.Runes.size()); ++i) {
    auto [count, list] = logo->GetCompletions(*e, line, i);
    for (const auto& t : list->Content) offered.push_back(t->Content);
  }
  // "(s" (also a turtle), "(su" and "(sum" offer "(sum"; no number has a candidate.
  EXPECT_EQ(offered, (std::vector<std::string>{"(sum", "(snappy", "(sum", "(sum"}));

  // Every word has candidates here; the line the console passes grows key by key.
  std::string words = "print";
  // Gives 2205 runes: 5 for print, 200 times 3 for fd and 200 times 8 for forward, blanks
  // included.
  for (int i = 0; i < 400; ++i) words += i % 2 ? " forward" : " fd";
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "told what is unchanged" : "compared");
    lexed = logo->CompletionRunesLexed();
    runestring::RuneString typed;
    int64_t withCandidates = 0;
    for (const char c : words) {
      // The length before the key is added, which is exactly the part of the line that this
      // keystroke leaves unchanged.
      const int64_t kept = static_cast<int64_t>(typed.Runes.size());
      typed.Runes.push_back(c);
      const int64_t at = static_cast<int64_t>(typed.Runes.size());
      auto answer = told ? *logo->CompletionsAfterEdit(*e, typed, at, kept)
                         : logo->GetCompletions(*e, typed, at);
      if (answer.second->Size() > 0) ++withCandidates;
    }
    // At most 200 x 2 + 200 x 7 = 1800 keystrokes can end in a prefix of fd or forward. The floor
    // of 800 makes sure the limit below is not met merely because nothing was offered.
    EXPECT_GT(withCandidates, 800);
    // The limit is 3 x 2205 = 6615 runes. Lexing the text from its start at every key would take
    // over two million.
    EXPECT_LE(logo->CompletionRunesLexed() - lexed, 3 * words.size());
  }
  EXPECT_EQ(logo->CompletionParses(), parses) << "no text needed a parse of its own";

  // Not told, the context still finds a change far back in a long line.
  CompletionContext context;
  runestring::RuneString edited;
  edited.Assign(words);
  const auto end = static_cast<int64_t>(edited.Runes.size());
  (void)context.Read(D(), edited, end, -1);
  // The changes pile up in one context: a bracket is opened at the very start and taken back, then
  // a rune in the middle is replaced three times. Each answer must equal a parse from scratch, so
  // nothing kept from the step before may linger.
  for (const auto& [at, rune] : std::vector<std::pair<size_t, int32_t>>{
           {0, '['}, {0, 'p'}, {1500, 0xE9}, {1500, 0x01}, {1500, 'f'}}) {
    edited.Runes[at] = rune;
    EXPECT_EQ(context.Read(D(), edited, end, -1), ParseBeforeWord(D(), edited.String())) << at;
  }

  // A text before that does not parse still offers nothing.
  line.Assign("print \"caf\x01 s");
  auto [count, list] = logo->GetCompletions(*e, line, static_cast<int64_t>(line.Runes.size()));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list->Size(), 0);
}

// What completion reads of the text before the word, kept from keystroke to keystroke, is what a
// parse of that whole text gives: typed key by key, told or not what is unchanged, and after the
// line is cut back and typed on differently. The lines hold what lexes across blanks (long
// strings, comments, escaped blanks), brackets that close, stay open or close nothing, file
// commands in and out of groups, and text that does not lex.
TEST_F(LogoDialectTest, CompletionContextAgreesWithAParseOfTheWholeText) {
  const std::vector<std::string> lines = {
      "load \"foo bar load \"x",
      "(load \"x) print load ",
      "[fd 1 [rt 2] ] load \"a",
      "] ) } load \"a b",
      "( [ ) save \"x",
      "[ ( ] load ( ) save",
      "print |a b c| fd load |x y",
      "load |a b c fd | x",
      "load |a \xc3\xa9 b| x",
      "[ |a ] b| load",
      "print \"a\\ b load \"c\\ d",
      "fd 1 ; comment load \"x",
      "print 1e 5 1e+5 x 2.5e-3 -4",
      "print \"caf\xc3\xa9 fd 1 load",
      "print \"caf\x01 fd 1 load",
      "-{ 1 }- load { a } save",
      "[[[ a ] ] ] b [ c",
      "{ [ } ] load",
      "$ff load \"x",
      "` load \"y",
      "*ing [*ing 5] load",
      "print\tload \"x\t y",
      "load\"x \"y",
      "|x| load",
  };
  const auto runesOf = [](const std::string& text) {
    runestring::RuneString r;
    r.Assign(text);
    return r;
  };
  // The yardstick: it cuts the line at end and parses that text with no memory of earlier calls.
  const auto reference = [&](const runestring::RuneString& r, int64_t end) {
    return ParseBeforeWord(D(), r.SubString(0, static_cast<int>(end)).String());
  };
  // Turns the three flags into one text, so that a mismatch prints readably.
  const auto show = [](const BeforeWord& b) {
    return std::string(b.Ok ? "ok" : "bad") + (b.Words ? " words" : "") +
           (b.FileCommand ? " file" : "");
  };
  for (const auto& text : lines) {
    const runestring::RuneString full = runesOf(text);
    const auto n = static_cast<int64_t>(full.Runes.size());
    for (const bool told : {false, true}) {
      // A new context for each text and mode, so that nothing learned from one line can help or
      // harm the next.
      CompletionContext context;
      runestring::RuneString typed;
      // Typed key by key: the word at the end starts at each position in turn.
      for (int64_t i = 1; i <= n; ++i) {
        const int64_t kept = i - 1;
        typed.Runes.assign(full.Runes.begin(), full.Runes.begin() + i);
        // Reads once up to the newest rune and once past it. In the second read the line has not
        // changed since the first, yet kept is still i - 1: the told length may be lower than what
        // is really unchanged, not higher.
        for (const int64_t end : {i - 1, i}) {
          const BeforeWord got = context.Read(D(), typed, end, told ? kept : -1);
          ASSERT_EQ(show(got), show(reference(typed, end)))
              << "\"" << text << "\" up to " << end << (told ? ", told" : "");
        }
      }
      // Cut back to each position and typed on with another ending.
      for (int64_t cut = 0; cut <= n; ++cut) {
        runestring::RuneString edited = full.SubString(0, static_cast<int>(cut));
        // The ending holds a file command, a quote, a bar and blanks, so it means different things
        // depending on whether the cut fell inside a string, a comment or a bracket.
        edited.AppendRunes(runesOf(" load \"z| q"));
        const auto m = static_cast<int64_t>(edited.Runes.size());
        for (int64_t end = cut; end <= m; ++end) {
          // The first read after the edit may count on only the cut runes. The later ones see the
          // same line again, so all m runes are unchanged. In the other mode -1 leaves the context
          // to find this out by comparing.
          const BeforeWord got = context.Read(D(), edited, end, told ? (end == cut ? cut : m) : -1);
          ASSERT_EQ(show(got), show(reference(edited, end)))
              << "\"" << text << "\" cut at " << cut << ", up to " << end;
        }
        // Back to the whole line.
        ASSERT_EQ(show(context.Read(D(), full, n, told ? cut : -1)), show(reference(full, n)));
      }
    }
  }
}

TEST_F(LogoDialectTest, CompletionsFollowChangesToTheVocabulary) {
  // Setting a name that exists replaces its record, which the hidden fd below depends on.
  auto command = [&](const std::string& name, bool hidden) {
    auto spec = std::make_shared<CommandSpec>();
    spec->Name = name;
    spec->Hidden = hidden;
    D().CommandTable.Set(name, spec);
  };
  auto define = [&](const std::string& turtle, const std::string& name) {
    auto proc = std::make_shared<types::LogoProc>();
    proc->Name = name;
    proc->Turtle = turtle;
    D().AddProc(proc);
  };
  // Completes at the end of the text and marks candidates D for procedures offered as the current
  // turtle's own and K for the others.
  auto complete = [&](const std::string& text) {
    runestring::RuneString line;
    line.Assign(text);
    auto [count, list] = logo->GetCompletions(*e, line, static_cast<int64_t>(line.Runes.size()));
    std::vector<std::string> got;
    for (const auto& t : list->Content) {
      got.push_back((t->Type == types::TokenType::DYNAMICKEYWORD ? "D:" : "K:") + t->Content);
    }
    return got;
  };
  using Names = std::vector<std::string>;
  command("fd", false);
  EXPECT_EQ(complete("f"), Names{"K:fd"});
  // Procedures of libby and systemlib are offered like commands, with K and sorted in among them,
  // though verire is the current turtle.
  define("libby", "fdb");
  define("systemlib", "fdz");
  EXPECT_EQ(complete("f"), (Names{"K:fd", "K:fdb", "K:fdz"}));
  command("fdcmd", false);
  EXPECT_EQ(complete("f"), (Names{"K:fd", "K:fdb", "K:fdcmd", "K:fdz"}));
  // A list kept from before and checked only by the number of commands would still offer fd here.
  command("fd", true);  // same size, another record
  EXPECT_EQ(complete("f"), (Names{"K:fdb", "K:fdcmd", "K:fdz"}));
  define("verire", "fdmine");
  EXPECT_EQ(complete("print f"), (Names{"K:fdb", "K:fdcmd", "K:fdz", "D:fdmine"}));
  // The vocabulary stays the same and only the current turtle changes: fdmine belongs to verire,
  // so it goes now and comes back with the turtle below.
  D().SetTurtle("snappy");
  EXPECT_EQ(complete("print f"), (Names{"K:fdb", "K:fdcmd", "K:fdz"}));
  D().SetTurtle("verire");
  EXPECT_EQ(complete("print f"), (Names{"K:fdb", "K:fdcmd", "K:fdz", "D:fdmine"}));
}

TEST_F(LogoDialectTest, FileNamesCompleteAfterAFileCommand) {
  utils::testsupport::ScopedHome home;
  // No boot store, so a start-up file from another test cannot appear among the names.
  files::SetBootStore(nullptr);
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
  ASSERT_TRUE(files::SetupUserArea().has_value());
  // other.lgo does not start with ex, and inside.lgo lies one folder down, so neither may be
  // offered. Files in the folders only serve to create them.
  home.Put("gyroquill/guest/example.lgo", "");
  home.Put("gyroquill/guest/extra/inside.lgo", "");
  home.Put("gyroquill/guest/expo.gqp/deck.txt", "");
  home.Put("gyroquill/guest/other.lgo", "");
  runestring::RuneString line;
  line.Assign("load \"/ex");
  auto [count, list] = logo->GetCompletions(*e, line, static_cast<int64_t>(line.Runes.size()));
  std::vector<std::string> got;
  for (const auto& t : list->Content) got.push_back(t->Content);
  // The word is /ex; the quote that opens it is not counted.
  EXPECT_EQ(count, 3);
  // Folders first (a gyrodeck without its extension), then files, as the file system lists them;
  // the root also holds the program's own examples folder.
  EXPECT_EQ(got, (std::vector<std::string>{"/examples/", "/expo", "/extra/", "/example"}));
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
}

// ---- Other operations ----

TEST_F(LogoDialectTest, OtherOperations) {
  auto one = types::NewToken(types::TokenType::IDENTIFIER, "a");
  types::TokenList single;
  single.Push(one);
  // One token stands for itself, several become a list, and none is an error.
  auto copy = logo->ParseTokensForResult(*e, single);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->get(), one.get()) << "a copy, not the token itself";
  EXPECT_EQ((*copy)->Content, "a");
  types::TokenList two;
  two.Push(one);
  two.Push(types::NewToken(types::TokenType::NUMBER, "2"));
  auto list = logo->ParseTokensForResult(*e, two);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)->Type, types::TokenType::LIST);
  EXPECT_EQ((*list)->List->Size(), 2);
  auto none = logo->ParseTokensForResult(*e, types::TokenList{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "EXPECT EXPRESSION");

  // A name that belongs to neither a procedure nor a turtle gives an empty definition to fill in.
  EXPECT_EQ(logo->GetWorkspaceBody(false, "circle"),
            (interfaces::StringList{"TO circle", "", "END"}));
  (*D().Family->Procs)["verire"] = std::make_shared<types::ProcManager>();
  // The turtle is found without regard to case, but the heading keeps the name as it was typed.
  EXPECT_EQ(logo->GetWorkspaceBody(false, "VERIRE"),
            (interfaces::StringList{"NEWTURTLE \"VERIRE", ""}));
  // The editor's view: dot procedures and system turtles left out; a turtle's body follows its
  // section line.
  for (const char* owner : {"verire", "systemlib"}) {
    for (const char* name : {"sq", ".dot"}) {
      auto p = std::make_shared<types::LogoProc>();
      p->Name = name;
      p->RawDef = {"fd 1"};
      // Indexing creates an empty entry for an owner not there yet, as with systemlib, and the
      // next line fills it. The reference lets the new table go straight into the map.
      auto& table = (*D().Family->Procs)[owner];
      if (!table) table = std::make_shared<types::ProcManager>();
      (*table)[name] = p;
    }
  }
  EXPECT_EQ(logo->GetWorkspaceBody(false, "verire"),
            (interfaces::StringList{"NEWTURTLE \"verire", "", "TO sq", "fd 1", "END"}));
  // An empty name asks for the whole workspace. Turtles without procedures still get their section
  // line, so snappy and libby appear, while systemlib does not.
  EXPECT_EQ(logo->GetWorkspaceBody(false, ""),
            (interfaces::StringList{"NEWTURTLE \"verire", "", "TO sq", "fd 1", "END", "",
                                    "NEWTURTLE \"snappy", "", "", "NEWTURTLE \"libby", "", ""}));

  EXPECT_EQ(ListFromStrings({})->List->Size(), 0);
  EXPECT_EQ(ListFromStrings({"a", "b"})->List->Get(1)->Content, "b");
  types::CodeRef ref;
  // Typed lines go through Parse; this entry point answers with a fixed error even for an empty
  // list.
  auto edc = logo->ExecuteDirectCommand(types::TokenList{}, *e, nullptr, ref);
  ASSERT_FALSE(edc);
  EXPECT_EQ(edc.error().Message, "edc called :(");
  EXPECT_TRUE(logo->SyntaxValid("fd 10"));
  // An accented letter within a word is accepted, while a control character is refused.
  EXPECT_TRUE(logo->SyntaxValid("print \"caf\xc3\xa9"));
  EXPECT_FALSE(logo->SyntaxValid("print \"caf\x01"));
  EXPECT_EQ(logo->GetShortName(), "logo");
  EXPECT_EQ(logo->GetTitle(), "Logo");
  EXPECT_EQ(logo->GetLongName(), "Tessalune");
}

TEST_F(LogoDialectTest, ThePromptFollowsTheDriver) {
  D().Open.PendingProcName = "square";
  auto state = logo->PromptState();
  EXPECT_EQ(state.Turtle, "verire");
  EXPECT_EQ(state.PendingProc, "square");
  // Written straight into the scope, so the driver holds a name that the world does not know.
  D().S->Turtle = "ghost";
  state = logo->PromptState();
  EXPECT_EQ(state.Turtle, "verire") << "a turtle gone from the world gives way to verire";
  // The driver itself reports the replacement afterwards, not only the state made for the prompt.
  EXPECT_EQ(D().GetTurtle(), "verire");
}

}  // namespace
}  // namespace gq::logo
