/*
 * Runs the Logo interpreter's background routines on real threads against a live main driver, and
 * also files hand-made records to check the registry alone. The tests work through a Family, which
 * starts routines, waits for them and joins them when it goes. Results come back through the main
 * driver's variables, the shared console, or callbacks that run on the routine's own thread. A
 * routine has to be filed before it is started, and its outcome is read only after it has left the
 * registry. The halt-warning setting is shared by the whole process, so each test must leave it
 * cleared.
 */
#include "core/dialect/logo/exec/logo_coroutine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::DefineProc;
using testsupport::TestDriver;
using utils::testing::WaitUntil;

// A console that several drivers may write to at once.
struct LockedConsole : interfaces::StubInterpretable {
  // Guards out. It is held for one PutStr call, so the text of one call stays in one piece, while
  // text sent in two calls may be parted by another routine's output.
  std::mutex mu;
  std::string out;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
  // Returns a copy taken under the lock, so a test can scan the text without holding up routines
  // that still print.
  std::string Text() {
    std::lock_guard lock(mu);
    return out;
  }
};

// A main driver with the whole vocabulary, printing to a console several threads share. Every
// routine it started is stopped and joined when it goes.
struct Family {
  // Declared before the driver so that it is destroyed after it: the driver holds a bare pointer
  // to this console in ent.
  LockedConsole console;
  TestDriver t{testsupport::VocabularyServices()};
  Family() {
    // HaltAllCoroutines leaves this flag set, and a set flag silences error reports, so every
    // family starts with it cleared.
    settings::SuppressHaltWarnings = false;
    d().ent = &console;
    d().SetTurtle("verire");
  }
  // The join happens in the destructor's body, before any member is destroyed, so no routine
  // thread can reach the console or the driver once they are gone.
  ~Family() {
    StopAndJoinAllCoroutines(d());
    settings::SuppressHaltWarnings = false;
  }
  LogoDriver& d() { return *t.d; }
  types::TokenListPtr List(const std::string& text) { return *d().Parse(text); }
  // Gives an empty string on success and the message behind a "!" on failure. Comparing with ""
  // therefore shows the error text when a test fails, and an error with an empty message still
  // differs from success.
  std::string Run(const std::string& line) {
    d().Reset();
    // A halt left by an earlier step would otherwise stop this line too.
    d().HaltImmediate = false;
    auto r = d().RunCommandLines({line});
    return r ? "" : "!" + r.error().Message;
  }
  // A routine of the main driver, filed and started on the text.
  LogoCoroutinePtr Start(const std::string& text, bool system = false) {
    auto r = NewLogoCoroutine(d(), TakeCoroutineSeed(d(), false, false), system, nullptr);
    // As the spawning operations do: the copies are in place before listers can see it.
    r->Command = List(text);
    // Shown gets tokens of its own, because Command is what the running thread is given.
    r->Shown = types::Copy(r->Command);
    // Filing comes before starting: a short routine may end before Start returns, and a record
    // filed after its end would stay in the registry, so Ended would never hold.
    RegisterCoroutine(d(), r);
    EXPECT_TRUE(r->Start(r->Command));
    return r;
  }
  // Waits for both the dead state and the removal from the registry, so a caller may rely on
  // either afterwards, whichever changes first. Gives false if the wait times out.
  bool Ended(const LogoCoroutinePtr& r) {
    return WaitUntil(
        [&] { return r->State.load() == LCRStateDead && !GetCoroutine(d(), r->CoroutineID); });
  }
};

TEST(LogoCoroutine, StateTextsAndSuspendedReading) {
  struct Case {
    int64_t state;
    const char* text;
  };
  // The values 0 to 5 each have a text. The last two rows, 9 and -1, lie above and below that
  // range and must both read "unknown".
  for (const Case& c : {Case{0, "created"},
                        {1, "running"},
                        {2, "suspended"},
                        {3, "stopping"},
                        {4, "stopped"},
                        {5, "error"},
                        {9, "unknown"},
                        {-1, "unknown"}}) {
    EXPECT_EQ(String(c.state), c.text) << c.state;
  }
  Family f;
  // An endless loop keeps the routine alive, so the states read below cannot be overtaken by its
  // end.
  auto r = f.Start("forever [make \"x 1]");
  EXPECT_EQ(r->StateStr(), "running");
  r->Suspend();
  EXPECT_TRUE(r->IsSuspended());
  EXPECT_EQ(r->StateStr(), "suspended");
  EXPECT_EQ(String(r->State.load()), "running");  // suspension is no state
  r->Resume();
  r->Stop();
  EXPECT_TRUE(f.Ended(r));
}

TEST(LogoCoroutine, IdsComeFromOneCounterAndFollowEachOther) {
  const int64_t a = std::stoll(NextCoroutineId());
  const int64_t b = std::stoll(NextCoroutineId());
  // Only a lower bound is checked, since earlier tests in the same process may already have drawn
  // ids. The next line can be exact because nothing else draws an id between the two calls.
  EXPECT_GE(a, 2);
  EXPECT_EQ(b, a + 1);
  Family f;
  auto first = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
  auto second = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
  EXPECT_EQ(std::stoll(second->CoroutineID), std::stoll(first->CoroutineID) + 1);
  // The id is held twice, on the record and on the routine's own driver, and the two must agree.
  EXPECT_EQ(first->driver->CoroutineId, first->CoroutineID);
}

TEST(LogoCoroutine, StartRefusesAHaltingDriverAndARoutineThatIsNotNew) {
  Family f;
  auto r = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
  // The flag is raised on the routine's own driver, not on the main one: that is the driver Start
  // looks at here.
  r->driver->HaltImmediate = true;
  auto refused = r->Start(f.List("make \"x 1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "HALT");
  // A refused start leaves the record as it was, still in the created state.
  EXPECT_EQ(r->State.load(), LCRStateCreated);
  r->driver->HaltImmediate = false;

  auto done = f.Start("make \"x 1");
  ASSERT_TRUE(f.Ended(done));
  // A record runs once. After its end a second Start is refused, even with a new list.
  auto again = done->Start(f.List("make \"x 2"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "cannot start logoroutine");
}

TEST(LogoCoroutine, EndsAndReportsOnEveryWayOut) {
  Family f;
  struct Case {
    const char* text;
    bool suppressErrors, suppressWarnings;
    int completes, errors;
  };
  // An unset variable makes the run fail. Normally that gives one error call and no completion.
  // With either kind of suppression neither callback runs: a silenced failure does not count as a
  // completion.
  const Case cases[] = {
      {"make \"x 1", false, false, 1, 0},
      {"print :nosuchvariable", false, false, 0, 1},
      {"print :nosuchvariable", true, false, 0, 0},
      {"print :nosuchvariable", false, true, 0, 0},
  };
  for (const Case& c : cases) {
    // Set before the start, because the routine's thread reads it when the run fails.
    settings::SuppressHaltWarnings = c.suppressWarnings;
    std::atomic<int> completes{0}, errors{0};
    std::string message;
    // The callbacks hold this pass's locals by reference and run on the routine's thread, so the
    // pass waits for the end before it reads them.
    auto r = NewLogoCoroutineForTask(
        f.d(), CoroutineSeed{}, false,
        [&](LogoCoroutine& who, const Error& e) {
          message = e.Message + " in " + who.CoroutineID;
          ++errors;
        },
        [&](LogoCoroutine&) { ++completes; }, std::any(), nullptr);
    r->SuppressErrors = c.suppressErrors;
    RegisterCoroutine(f.d(), r);
    ASSERT_TRUE(r->Start(f.List(c.text)));
    ASSERT_TRUE(f.Ended(r)) << c.text;
    EXPECT_EQ(completes.load(), c.completes) << c.text;
    EXPECT_EQ(errors.load(), c.errors) << c.text;
    // Err is empty after the end in every case, also for the runs that failed; the callback is
    // where the failure is seen.
    EXPECT_FALSE(r->Err());
    if (c.errors) {
      EXPECT_NE(message.find(" in " + r->CoroutineID), std::string::npos);
    }
  }
  settings::SuppressHaltWarnings = false;

  // A halt is never reported.
  std::atomic<int> reports{0};
  // Both callbacks raise the same counter, so a count of zero shows that neither of them ran.
  auto halted = NewLogoCoroutineForTask(
      f.d(), CoroutineSeed{}, false, [&](LogoCoroutine&, const Error&) { ++reports; },
      [&](LogoCoroutine&) { ++reports; }, std::any(), nullptr);
  RegisterCoroutine(f.d(), halted);
  ASSERT_TRUE(halted->Start(f.List("forever [make \"x 1]")));
  halted->Stop();
  // When Stop returns, the state has already left running, but the routine may still be winding
  // down; its end is awaited separately.
  EXPECT_NE(halted->State.load(), LCRStateRunning);
  ASSERT_TRUE(f.Ended(halted));
  EXPECT_EQ(reports.load(), 0);
}

TEST(LogoCoroutine, AFailureOfTheThreadIsLoggedAndTheProgramGoesOn) {
  // HOME changes only while no routine thread runs: the family is made after and gone before.
  const auto home = std::filesystem::temp_directory_path() /
                    ("gq-crash-" + std::to_string(::getpid()) + "-" + randomString(6));
  // The process id and the random suffix keep test runs that share the temporary folder apart.
  std::filesystem::create_directories(home);
  const char* old = std::getenv("HOME");
  // The text is copied at once, because the pointer from getenv may not outlive the setenv below.
  const std::string saved = old ? old : "";
  ::setenv("HOME", home.c_str(), 1);
  {
    Family f;
    FilePrimitiveRow(f.d().CommandTable, Hnd("explode", "", "", kNoOutput),
                     [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                        const types::TokenList&) -> Result<types::TokenPtr> {
                       throw std::runtime_error("boom");
                     });
    // The child drivers build their own tables: the primitive goes into the routine's.
    auto r = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
    // The primitive throws a C++ exception instead of returning an Error, so the failure passes by
    // the interpreter's ordinary error results and reaches the thread's own handler.
    FilePrimitiveRow(r->driver->CommandTable, Hnd("explode", "", "", kNoOutput),
                     [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                        const types::TokenList&) -> Result<types::TokenPtr> {
                       throw std::runtime_error("boom");
                     });
    RegisterCoroutine(f.d(), r);
    ASSERT_TRUE(r->Start(f.List("explode")));
    // Even after an exception the routine must reach the dead state and leave the registry.
    ASSERT_TRUE(f.Ended(r));
    // The crash log is written after the clean-up: the thread is joined before it is read.
    StopAndJoinAllCoroutines(f.d());
    std::vector<std::filesystem::path> logs;
    const auto folder = home / "gyroquill" / "logs";
    ASSERT_TRUE(WaitUntil([&] {
      logs.clear();
      if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder)) logs.push_back(e.path());
      return !logs.empty();
    }));
    // One crash writes exactly one log.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(
        logs[0].filename().string().starts_with("logo-coroutine-crash-" + r->CoroutineID + "-"));
    struct stat st {};
    // lstat describes the entry itself and would not follow a link. The mask keeps the nine
    // permission bits: the owner may read and write, and nobody else has access.
    ASSERT_EQ(::lstat(logs[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(logs[0]);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The log opens with the exception's text followed by an empty line.
    EXPECT_TRUE(text.starts_with("boom\n\n")) << text;
    // The program goes on: another routine still runs.
    auto next = f.Start("make \"y 2");
    EXPECT_TRUE(f.Ended(next));

    // A logs folder that is a link elsewhere is not written through.
    std::filesystem::remove_all(folder);
    const auto elsewhere = home / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    auto linked = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
    FilePrimitiveRow(linked->driver->CommandTable, Hnd("explode", "", "", kNoOutput),
                     [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                        const types::TokenList&) -> Result<types::TokenPtr> {
                       throw std::runtime_error("boom");
                     });
    RegisterCoroutine(f.d(), linked);
    ASSERT_TRUE(linked->Start(f.List("explode")));
    ASSERT_TRUE(f.Ended(linked));
    // The join makes the check for an empty folder meaningful: once the thread is gone, no log can
    // still arrive late.
    StopAndJoinAllCoroutines(f.d());
    // The link itself must survive too, so the log is given up and the folder is not replaced.
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
  // A HOME that was not set is removed again, since an empty value is not the same as none.
  if (old) {
    ::setenv("HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  std::filesystem::remove_all(home);
}

TEST(LogoCoroutineRegistry, ListsSortAsTextAndLookupsFindBothRegistries) {
  Family f;
  std::vector<LogoCoroutinePtr> made;
  for (const char* id : {"2", "10", "3"}) {
    // These records have no thread and borrow the main driver, so only the filing and the lookups
    // are at work.
    auto r = std::make_shared<LogoCoroutine>();
    r->CoroutineID = id;
    r->Owner = "verire";
    r->driver = f.t.d;
    made.push_back(r);
    RegisterCoroutine(f.d(), r);
  }
  auto sys = std::make_shared<LogoCoroutine>();
  sys->CoroutineID = "7";
  sys->System = true;
  sys->Owner = "systemx";
  sys->driver = f.t.d;
  RegisterCoroutine(f.d(), sys);
  // Ids are compared as text: "10" comes before "2" because the character 1 sorts before 2. This
  // list holds the system routine as well; the two below leave it out.
  EXPECT_EQ(GetAllCoroutineIds(f.d()), (std::vector<std::string>{"10", "2", "3", "7"}));
  EXPECT_EQ(GetAllCoroutineIdsSys(f.d(), false), (std::vector<std::string>{"10", "2", "3"}));
  EXPECT_EQ(GetAllCoroutineIdsOwned(f.d()), (std::vector<std::string>{"10", "2", "3"}));
  EXPECT_EQ(GetCoroutine(f.d(), "7"), sys);
  EXPECT_EQ(GetHatchlingWorker(f.d(), "kid"), "");
  // Before this the lookup for "kid" gave an empty id. Marking the second record, whose id is
  // "10", makes the same lookup find it.
  made[1]->Hatchling = true;
  made[1]->HatchlingTurtle = "kid";
  EXPECT_EQ(GetHatchlingWorker(f.d(), "kid"), "10");

  struct Case {
    std::string id;
    bool system;
    std::string error;
  };
  // Id 42 is filed nowhere. Id 7 is found but protected from the ordinary kill. Id 2 is a user
  // routine, which the system kill does not see, so it reports the id as missing.
  for (const Case& c : {Case{"42", false, "no logoroutine with id 42"},
                        Case{"7", false, "logoroutine is a protected system routine"},
                        Case{"2", true, "no logoroutine with id 2"}}) {
    auto done = c.system ? KillCoroutineSystem(f.d(), c.id) : KillCoroutine(f.d(), c.id);
    ASSERT_FALSE(done) << c.id;
    EXPECT_EQ(done.error().Message, c.error);
  }
  EXPECT_TRUE(GetCoroutine(f.d(), "7"));

  // Suspension stops at the first unknown id; the ones before it keep the change.
  auto other = NewLogoCoroutine(f.d(), CoroutineSeed{}, false, nullptr);
  // The drawn id is replaced before filing, because the registry files the record under
  // CoroutineID.
  other->CoroutineID = "5";
  RegisterCoroutine(f.d(), other);
  // Traced through: "5" is paused, "99" fails, and "zizedo", which names the main driver, is not
  // reached, so the main driver keeps running.
  auto partial = SuspendCoroutines(f.d(), {"5", "99", "zizedo"});
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().Message, "invalid routine id 99");
  EXPECT_TRUE(other->driver->Paused.load());
  EXPECT_FALSE(f.d().Paused.load());
  ASSERT_TRUE(SuspendCoroutines(f.d(), {"zizedo"}));
  EXPECT_TRUE(f.d().Paused.load());
  ASSERT_TRUE(ResumeCoroutines(f.d(), {"zizedo", "5"}));
  EXPECT_FALSE(f.d().Paused.load());
  EXPECT_FALSE(other->driver->Paused.load());

  // Only the routine filed under an id drops it.
  auto stranger = std::make_shared<LogoCoroutine>();
  // This is a different record under an id already in use. Deregistering it must leave made[0]
  // filed under "2".
  stranger->CoroutineID = "2";
  DeregisterCoroutine(f.d(), stranger);
  EXPECT_EQ(GetCoroutine(f.d(), "2"), made[0]);
  // No thread runs behind these records to drop them at its end, so the test does it.
  for (const auto& r : made) DeregisterCoroutine(f.d(), r);
  DeregisterCoroutine(f.d(), sys);
  DeregisterCoroutine(f.d(), other);
  EXPECT_TRUE(GetAllCoroutineIds(f.d()).empty());
}

TEST(LogoCoroutineRegistry, SpawningChecksItsListAndTheHalt) {
  Family f;
  auto none = SpawnCoroutine(f.d(), nullptr, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "loGO routine needs a list");
  auto list = f.List("make \"x 1");
  f.d().HaltImmediate = true;
  auto halted = SpawnCoroutine(f.d(), list, false);
  ASSERT_FALSE(halted);
  EXPECT_EQ(halted.error().Message, "HALT");
  // Neither refusal may leave a record behind.
  EXPECT_TRUE(GetAllCoroutineIds(f.d()).empty());
  f.d().HaltImmediate = false;

  // Killing "0" halts the main program and is no error.
  ASSERT_TRUE(KillCoroutine(f.d(), "0"));
  EXPECT_TRUE(f.d().HaltImmediate.load());
}

TEST(LogoCoroutineRegistry, ARoutineInheritsTheLocalsOfItsCallerAndItsPace) {
  Family f;
  // n is local to launch, which may have returned before the routine reads :n. The routine
  // therefore needs its own hold on the caller's locals, while seen lands where the main driver
  // can read it.
  DefineProc(f.d(), "launch", {"n"}, {"newworker [make \"seen :n]"});
  f.d().SleepInterval = std::chrono::microseconds(200);
  auto seed = TakeCoroutineSeed(f.d(), true, true);
  EXPECT_EQ(seed.SleepInterval, std::chrono::microseconds(200));
  // The main driver's pace changes after the seed is taken; the seed must keep its 200
  // microseconds.
  f.d().SleepInterval = std::chrono::nanoseconds(0);
  ASSERT_EQ(f.Run("launch 41"), "");
  // Run gives back no id, so the test waits for the whole registry to empty.
  ASSERT_TRUE(WaitUntil([&] { return GetAllCoroutineIds(f.d()).empty(); }));
  auto seen = f.d().GetVar("seen").Value;
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Content, "41");

  // What a timer's routine inherits is taken when it is armed.
  auto r = NewLogoCoroutine(f.d(), seed, false, nullptr);
  EXPECT_EQ(r->driver->SleepInterval, std::chrono::microseconds(200));
  EXPECT_EQ(r->Owner, "verire");
}

TEST(LogoCoroutineGroups, HaltAllStopsEveryUserRoutineAndDropsTheTimers) {
  Family f;
  std::atomic<int> drops{0};
  SetTimerDropper(f.d(), [&] { ++drops; });
  RegisterIRQ(f.d(), 3, 10, f.List("make \"x 1"));
  std::vector<LogoCoroutinePtr> routines;
  // The halt has to reach a busy loop, a routine asleep in a long wait, and the third one, which
  // is suspended before the halt.
  for (const char* text : {"forever [make \"x 1]", "wait 100000", "forever [make \"y 1]"})
    routines.push_back(f.Start(text));
  auto sys = f.Start("forever [make \"z 1]", true);
  routines[2]->Suspend();
  HaltAllCoroutines(f.d());
  EXPECT_TRUE(settings::SuppressHaltWarnings.load());
  for (const auto& r : routines) EXPECT_NE(r->State.load(), LCRStateRunning);
  // The user routines are already gone from the registry when HaltAllCoroutines returns, with no
  // further wait.
  EXPECT_EQ(GetAllCoroutineIdsSys(f.d(), false), std::vector<std::string>{});
  EXPECT_TRUE(sys->IsRunning());  // system routines are out of the halt's reach
  EXPECT_EQ(IRQTurtleCount(), 0u);
  EXPECT_EQ(drops.load(), 1);
  // The system routine needs the system kill, since the ordinary halt passed it by.
  KillAllCoroutinesSystem(f.d());
  EXPECT_TRUE(f.Ended(sys));
}

TEST(LogoCoroutineGroups, WaitWithATimeoutHaltsWhatDoesNotEnd) {
  Family f;
  auto r = f.Start("forever [make \"x 1]");
  // The loop cannot end by itself, so the 20 milliseconds must run out. The routine then ends
  // without any Stop from the test, which shows that the timeout halted it.
  auto waited = WaitAllCoroutinesWithTimeout(f.d(), std::chrono::milliseconds(20));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().Message, "timeout error");
  EXPECT_TRUE(f.Ended(r));
  // A wait ends when the waiter is halted.
  auto again = f.Start("forever [make \"x 1]");
  // The halt comes from a second thread because the test's own thread is blocked in the wait.
  std::thread halter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.d().HaltImmediate = true;
  });
  EXPECT_TRUE(WaitAllCoroutinesExceptSelf(f.d()));
  halter.join();
  // Halting the waiter ends only its wait; the routine it waited for goes on.
  EXPECT_TRUE(again->IsRunning());
  f.d().HaltImmediate = false;
}

TEST(LogoCoroutineGroups, ARoutineThatStopsItselfDoesNotWaitForItself) {
  Family f;
  // The routine stops itself in the middle of its list. A stop that joined its own thread would
  // never return, and the variable after must stay unset because the rest of the list is not run.
  auto r = f.Start("halt myworker make \"after 1");
  ASSERT_TRUE(f.Ended(r));
  EXPECT_FALSE(f.d().GetVar("after").Value);
}

TEST(LogoCoroutineDepth, ARoutineRecursesAsDeepAsTheMainDriver) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a million levels under the race checker take too long; the depth is no race";
#endif
  Family f;
  // The pending addition keeps every level open until the deepest one returns 0. Each level then
  // adds 1, so the result equals the argument, and an argument of n takes n + 1 calls.
  DefineProc(f.d(), "down", {"n"}, {"if :n = 0 [output 0]", "output 1 + down :n - 1"});
  // The deepest the scope bound allows: the command's scope, a procedure scope for each of the
  // 1,048,574 calls and the block of the last call's test fill the 1,048,576 scopes.
  auto deep = f.Start("make \"r down 1048573");
  ASSERT_TRUE(
      WaitUntil([&] { return !GetCoroutine(f.d(), deep->CoroutineID); }, std::chrono::minutes(5)));
  auto r = f.d().GetVar("r").Value;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Content, "1048573");
  // Written on the routine's thread and read only once the routine has left the registry.
  std::string message;
  auto over = NewLogoCoroutineForTask(
      f.d(), CoroutineSeed{}, false, [&](LogoCoroutine&, const Error& e) { message = e.Message; },
      nullptr, std::any(), nullptr);
  RegisterCoroutine(f.d(), over);
  // One level more makes 1,048,575 calls. With the command's scope and the last block that is
  // 1,048,577 scopes, one past the bound.
  ASSERT_TRUE(over->Start(f.List("make \"r down 1048574")));
  ASSERT_TRUE(
      WaitUntil([&] { return !GetCoroutine(f.d(), over->CoroutineID); }, std::chrono::minutes(5)));
  EXPECT_EQ(types::LowerCase(message), "stack exceeded");
}

TEST(LogoCoroutineDepth, EightRoutinesRecurseAtOnce) {
  Family f;
  DefineProc(f.d(), "down", {"n"}, {"if :n = 0 [output 0]", "output 1 + down :n - 1"});
  // The race checker keeps a shadow of every stack: a tenth of the depth still recurses on all
  // eight threads at once, without taking a loaded machine's memory.
#if defined(__SANITIZE_THREAD__)
  const std::string depth = "10000";
#else
  const std::string depth = "100000";
#endif
  std::vector<LogoCoroutinePtr> routines;
  for (int i = 0; i < 8; ++i)
    routines.push_back(f.Start("make \"r" + std::to_string(i) + " down " + depth));
  for (const auto& r : routines)
    ASSERT_TRUE(
        WaitUntil([&] { return !GetCoroutine(f.d(), r->CoroutineID); }, std::chrono::minutes(5)));
  for (int i = 0; i < 8; ++i) {
    // Each routine stores into a variable of its own, r0 to r7, so a wrong result in one cannot be
    // hidden by another.
    auto v = f.d().GetVar("r" + std::to_string(i)).Value;
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(v->Content, depth);
  }
}

TEST(LogoCoroutineConcurrency, RoutinesStartAndStopWhileOthersListThem) {
  Family f;
  std::atomic<bool> done{false};
  std::vector<std::thread> listers;
  for (int i = 0; i < 2; ++i) {
    // The listers read states and lists without pause while records are filed, change state and
    // vanish; done is lowered only after the halt, so they run through that as well.
    listers.emplace_back([&] {
      while (!done) {
        for (const auto& r : ListCoroutineRecords(f.d(), true)) (void)r->StateStr();
        (void)GetAllCoroutineIds(f.d());
        (void)CoroutineInfos(f.d());
      }
    });
  }
  std::vector<LogoCoroutinePtr> routines;
  for (int i = 0; i < 200; ++i) {
    // Odd routines loop for ever and even ones end at once, so the calls below meet routines in
    // every stage, including ones already dead.
    routines.push_back(f.Start(i % 2 ? "forever [make \"x 1]" : "make \"y 1"));
    if (i % 3 == 0) routines.back()->Suspend();
    // Resumes a routine from earlier in the list: at i = 10 it is number 5. Resuming one that is
    // not suspended, or has already ended, must do no harm.
    if (i % 5 == 0) routines[static_cast<size_t>(i / 2)]->Resume();
  }
  // Every seventh is stopped alone and the halt takes the rest. Number 3, for example, is an
  // endless loop that was suspended and is neither resumed nor stopped here, so the halt must end
  // it while it is suspended.
  for (size_t i = 0; i < routines.size(); i += 7) routines[i]->Stop();
  HaltAllCoroutines(f.d());
  done = true;
  for (auto& t : listers) t.join();
  EXPECT_TRUE(GetAllCoroutineIds(f.d()).empty());
}

// A routine that ends at once is on the ended list before its creator has stored its thread;
// a reaper on another thread joins it only once it is stored.
TEST(LogoCoroutineConcurrency, RoutinesThatEndAtOnceAreJoinedByAReaperOnAnotherThread) {
  Family f;
  std::atomic<bool> done{false};
  std::thread reaper([&] {
    while (!done.load()) ReapEndedCoroutines(*f.d().Family);
  });
  std::vector<LogoCoroutinePtr> routines;
  for (int i = 0; i < 200; ++i) routines.push_back(f.Start("make \"y 1"));
  for (const auto& r : routines) ASSERT_TRUE(f.Ended(r)) << r->CoroutineID;
  // Leaving the registry does not yet mean the thread has finished, so the count of live threads
  // is awaited on its own.
  ASSERT_TRUE(WaitUntil([&] { return f.d().Family->LiveThreads.load() == 0; }));
  done = true;
  reaper.join();
  // Collects any thread that reached the ended list after the reaper's last pass.
  ReapEndedCoroutines(*f.d().Family);
}

TEST(LogoCoroutineConcurrency, PrintingRoutinesKeepTheirLinesWholeAndStopOnTheHalt) {
  Family f;
  for (int i = 0; i < 8; ++i)
    f.Start("repeat 50 [print [line of routine " + std::to_string(i) + " ends here]]");
  auto forever = f.Start("forever [print [and on]]");
  // The eight finite routines end by themselves. The single id left belongs to the endless
  // printer, so all their lines are out before the halt.
  ASSERT_TRUE(WaitUntil([&] { return GetAllCoroutineIds(f.d()).size() == 1; }));
  HaltAllCoroutines(f.d());
  EXPECT_TRUE(GetAllCoroutineIds(f.d()).empty());
  const std::string text = f.console.Text();
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    // Splitting at either line-end character turns a pair of them into an empty piece, which the
    // loop skips.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) {
      ++lines;
      // The prefix has 16 characters, the routine's digit 1 and the ending 10, which makes 27. The
      // exact length rejects two lines run together, which would still start and end correctly.
      const bool whole = line == "and on" || (line.starts_with("line of routine ") &&
                                              line.ends_with(" ends here") && line.size() == 27);
      EXPECT_TRUE(whole) << line;
    }
    start = end + 1;
  }
  // Eight routines with 50 lines each give 400. The endless printer adds a number of lines that
  // varies, so this is a lower bound.
  EXPECT_GE(lines, 400u);
}

// Routines that add to one global at once: each sum may take the record of an operand no other
// routine holds any more, and none may write a record another routine still reads.
TEST(LogoCoroutineConcurrency, RoutinesAddingToOneVariableReadWholeNumbers) {
  Family f;
  // The variable must hold a number before the first routine adds to it.
  f.Run("make \"x 0");
  std::vector<LogoCoroutinePtr> routines;
  // Eight routines with 300 additions each can bring x to 2400 at most, hence the check for less
  // than 2401 below. Two routines may read the same value and store the same sum, so the total may
  // be lower.
  for (int i = 0; i < 8; ++i) routines.push_back(f.Start("repeat 300 [make \"x :x + 1]"));
  for (const auto& r : routines) ASSERT_TRUE(f.Ended(r)) << r->CoroutineID;
  // Lost updates are the routines' own business; a torn or reused record would show as a sum out
  // of the range or not whole.
  ASSERT_EQ(f.Run("make \"ok (and numberp :x :x > 0 :x < 2401 :x = int :x)"), "");
  const auto ok = f.d().GetVar("ok").Value;
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Content, "TRUE");
}

}  // namespace
}  // namespace gq::logo
