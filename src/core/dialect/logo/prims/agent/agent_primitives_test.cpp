/*
 * Types worker, timer and clock primitives as command lines into a driver and compares what they
 * print or the error they end with. Each test builds an Agents fixture, whose Run returns the
 * console text, with errors marked by an exclamation mark, and whose Var reads the turtle
 * variables that workers leave behind. Workers run beside the test, so their effects are checked
 * only after polling or after a call that itself waits for them. The halt flag, the key buffer and
 * the halt-warning setting outlive a line, so the fixture resets them.
 */
#include "core/dialect/logo/prims/agent/agent_primitives.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/wait/after_timers.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::BufferWorldDriver;
using utils::testing::WaitUntil;

// The workspace host with timers that run on a set of their own, as the console's do.
struct TimerHost : WorkspaceHost {
  // Shared ownership, because the timer dropper installed by Agents keeps its own reference to the
  // set.
  std::shared_ptr<TimerSet> timers = std::make_shared<TimerSet>();
  Status StartTimer(LogoDriver&, std::chrono::nanoseconds delay,
                    std::function<void()> fire) override {
    return timers->Start(delay, std::move(fire));
  }
  Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                           const types::TokenListPtr& commands,
                                           bool system) override {
    // The qualified name reaches the free function; unqualified, it would find this method and
    // call itself without end.
    return logo::SpawnCoroutineSeeded(d, seed, commands, system);
  }
};

// A world with the whole vocabulary; every routine is stopped and joined when it goes.
struct Agents {
  BufferWorldDriver<> w;
  // Also stored in the driver's services, so the host can outlive this member.
  std::shared_ptr<TimerHost> host = std::make_shared<TimerHost>();
  Agents() {
    settings::SuppressHaltWarnings = false;
    (void)w.buffer->GetTurtleOrCreate("systemwatch");
    // The key buffer is process-wide: keys left by an earlier test would come out first in the
    // finish checks.
    settings::KeyBuffer.Clear();
    ServicesOf(*w.d).Host = host;
    // The lambda holds the timer set and not the host, so dropping pending timers does not depend
    // on this fixture's pointer.
    SetTimerDropper(*w.d, [timers = host->timers] { timers->DropPending(); });
  }
  ~Agents() {
    // Timers go before the workers: one that fired after the join would start a routine that
    // nobody stops.
    host->timers->Cancel();
    StopAndJoinAllCoroutines(*w.d);
    settings::KeyBuffer.Clear();
    settings::SuppressHaltWarnings = false;
  }
  LogoDriver& d() { return *w.d; }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    // A halted line or a worker's "halt 0" leaves the flag raised, and the next line would then
    // end at once instead of running.
    HaltImmediateOf(d()) = false;
    return w.Run(line, as);
  }
  // Gives an empty string for an unknown turtle, an unset name and a null value alike, so a check
  // against "" means that nothing visible was stored.
  std::string Var(const std::string& name, const std::string& turtle = "verire") {
    auto globals = ServicesOf(d()).World->Globals(turtle);
    if (!globals) return "";
    auto v = globals->Get(name);
    return v && *v ? (*v)->Content : "";
  }
  // A system worker of "systemwatch", printing to the console.
  std::string StartSystem(const std::string& text) {
    CoroutineSeed seed;
    seed.Turtle = "systemwatch";
    seed.Ent = &w.console;
    auto id = SpawnCoroutineSeeded(d(), seed, *d().Parse(text), true);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value; after a failure the id comes back empty.
    EXPECT_TRUE(id);
    return id ? *id : "";
  }
  // False when routines are still listed at the end of the polling time, so callers must assert
  // the result.
  bool Idle() {
    return WaitUntil([&] { return GetAllCoroutineIds(d()).empty(); });
  }
  // Empty unless exactly one routine is listed, which keeps a test from picking an arbitrary one.
  std::string Only() {
    auto ids = GetAllCoroutineIds(d());
    return ids.size() == 1 ? ids[0] : "";
  }
};

TEST(WorkerPrimitives, StartAndAskAboutWorkers) {
  Agents a;
  struct Case {
    const char* line;
    const char* out;
  };
  // None of these lines starts a worker: the first two fail on their argument, the rest ask about
  // ids that name no routine.
  for (const Case& c :
       {Case{"newworker \"word", "!loGO routine needs a list"},
        Case{"print newworkerid \"word", "!newworkerid needs instructions"},
        Case{"print myworker", "zizedo\r\n"}, Case{"print workerp \"zizedo", "FALSE\r\n"},
        Case{"print suspendp \"zizedo", "FALSE\r\n"}, Case{"print workerp 12345678", "FALSE\r\n"},
        Case{"print myworkers", "\r\n"}}) {
    EXPECT_EQ(a.Run(c.line), c.out) << c.line;
  }
  ASSERT_EQ(a.Run("make \"a newworkerid [forever [make \"x 1]] make \"b newworkerid [wait 100000]"),
            "");
  const int64_t first = std::stoll(a.Var("a"));
  // Ids are handed out in sequence, so two workers started on one line are neighbours.
  EXPECT_EQ(std::stoll(a.Var("b")), first + 1);
  EXPECT_EQ(a.Run("print workerp :a"), "TRUE\r\n");
  // Sorted as text: when the second id has one digit more, it comes first.
  std::vector<std::string> ids{a.Var("a"), a.Var("b")};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(a.Run("print myworkers"), ids[0] + " " + ids[1] + "\r\n");
  EXPECT_EQ(a.Run("print myworkers", "snappy"), "\r\n");  // owned by the caller's turtle only
  ASSERT_EQ(a.Run("suspend :a"), "");
  EXPECT_EQ(a.Run("print suspendp :a"), "TRUE\r\n");
  EXPECT_EQ(a.Run("print workerp :a"), "TRUE\r\n");  // suspended still runs
  // The list is worked through in order and is not undone on failure: :a is resumed before 99 is
  // refused, as the suspendp check below confirms.
  auto partial = a.Run("resume (list :a 99)");
  EXPECT_EQ(partial, "!invalid routine id 99");
  EXPECT_EQ(a.Run("print suspendp :a"), "FALSE\r\n");
  EXPECT_EQ(a.Run("print zizedop"), "FALSE\r\n");  // no typed line runs here
}

// The command column is 40 wide. A longer command is cut to 37 characters plus three dots, which
// is why the expected text stops inside "variabl".
TEST(WorkerPrimitives, ListworkersLaysOutItsTable) {
  Agents a;
  ASSERT_EQ(a.Run("newworker [forever [make \"a_rather_long_variable_name 1234567890]]"), "");
  const std::string system = a.StartSystem("wait 100000");
  const std::string user = GetAllCoroutineIdsSys(a.d(), false).at(0);
  auto row = [](const std::string& id, const std::string& state, const std::string& cmd) {
    // Id right-aligned in 6, state left-aligned in 10, command in 40, and a carriage return with
    // no line feed.
    return fmt::format("{:>6} {:<10} {:<40}\r", id, state, cmd);
  };
  const std::string head = row("ID", "STATE", "CMD") + row("==", "=====", "===");
  const std::string userRow =
      row(user, "running", std::string("[forever [make \"a_rather_long_variabl") + "...");
  EXPECT_EQ(a.Run("listworkers"), head + userRow);
  // A system caller sees the system rows too.
  a.w.console.out.clear();
  const std::string lister = a.StartSystem("listworkers");
  // The console text is read only once the lister is gone; before that the table could be
  // incomplete or still being written.
  ASSERT_TRUE(WaitUntil([&] { return !GetCoroutine(a.d(), lister); }));
  const std::string listed = a.w.console.out;
  // A prefix check and a search, not equality, leave room for further rows in the system listing.
  EXPECT_TRUE(listed.starts_with(head + userRow)) << listed;
  EXPECT_NE(listed.find(row(system, "running*", "[wait 100000]")), std::string::npos) << listed;
  // The system worker is out of reach of halt.
  EXPECT_EQ(a.Run("halt " + system), "!logoroutine is a protected system routine");
  // The ordinary halt refuses system routines, so the one still waiting needs the system variant
  // to end it.
  KillAllCoroutinesSystem(a.d());
}

TEST(WorkerPrimitives, HaltStopsOneWorkerOrTheMainProgram) {
  Agents a;
  struct Case {
    const char* line;
    const char* out;
  };
  for (const Case& c : {Case{"halt 424242", "!no logoroutine with id 424242"},
                        Case{"halt \"zizedo", "!no logoroutine with id zizedo"}}) {
    EXPECT_EQ(a.Run(c.line), c.out) << c.line;
  }
  ASSERT_EQ(a.Run("make \"w newworkerid [forever [make \"x 1]]"), "");
  EXPECT_EQ(a.Run("halt :w"), "");
  EXPECT_EQ(a.Run("print workerp :w"), "FALSE\r\n");  // halt waits until it has stopped

  // A worker halting 0 stops the main program and goes on itself.
  // The main line may still be running when the worker halts it.
  const std::string started = a.Run("newworker [halt 0 make \"went_on 1]");
  // Both outcomes are right: either the line had finished when the worker raised the halt, or it
  // was caught by it.
  EXPECT_TRUE(started.empty() || started == "!HALT") << started;
  ASSERT_TRUE(a.Idle());
  EXPECT_EQ(a.Var("went_on"), "1");
  // The flag is still up after the worker has gone; the next Run lowers it.
  EXPECT_TRUE(HaltImmediateOf(a.d()).load());

  // A worker halting itself ends at once.
  ASSERT_EQ(a.Run("newworker [halt myworker make \"after_halt 1]"), "");
  ASSERT_TRUE(a.Idle());
  // An empty value means the statement after the halt never ran.
  EXPECT_EQ(a.Var("after_halt"), "");
}

TEST(WorkerPrimitives, DawdleWaitsForTheCallersOwnWorkers) {
  Agents a;
  EXPECT_EQ(a.Run("dawdle"), "");                             // none: at once
  ASSERT_EQ(a.Run("newworker [wait 100000]", "snappy"), "");  // another turtle's
  ASSERT_EQ(a.Run("newworker [repeat 200 [make \"n repcount]]"), "");
  // 200 is the last repcount, so the print can only have run after the worker finished its whole
  // loop.
  EXPECT_EQ(a.Run("dawdle print :n"), "200\r\n");
  // The one left is snappy's. Had dawdle counted it, the line would have sat through that worker's
  // long wait.
  EXPECT_EQ(GetAllCoroutineIds(a.d()).size(), 1u);
}

TEST(WorkerPrimitives, FinishDieAndRestEndTheCaller) {
  Agents a;
  EXPECT_EQ(a.Run("die make \"x 1"), "!HALT");
  EXPECT_EQ(a.Var("x"), "");
  EXPECT_EQ(a.Run("finish"), "!HALT");
  // finish leaves an Escape in the key buffer, besides halting the line like die.
  EXPECT_EQ(settings::KeyBuffer.Pop(), std::optional<uint32_t>(settings::kKeyEscape));
  // A full key buffer takes no Escape.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(settings::KeyBuffer.Push('a'));
  EXPECT_EQ(a.Run("finish"), "!HALT");
  // Exactly the 32 keys pushed come back, in order, and the Pop after them finds nothing: the
  // buffer was full and the Escape was dropped.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(settings::KeyBuffer.Pop(), std::optional<uint32_t>('a'));
  EXPECT_FALSE(settings::KeyBuffer.Pop());

  // rest of a turtle in no bale calms it: its workers stop, others' go on.
  ASSERT_EQ(a.Run("newturtle \"bob"), "");
  ASSERT_EQ(a.Run("newworker [forever [make \"x 1]]", "bob"), "");
  ASSERT_EQ(a.Run("newworker [forever [make \"x 1]]", "snappy"), "");
  EXPECT_EQ(a.Run("rest", "bob"), "!HALT");
  // The flag asks for system records too, so a count of one rules out leftovers of either kind.
  auto left = ListCoroutineRecords(a.d(), true);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->Owner, "snappy");
  // rest of a bale member outside a trigger only marks its turtle deleted.
  auto bob = a.w.T("bob");
  ASSERT_TRUE(bob);
  {
    // The lock ends with this block; holding it across the next Run could block the line when it
    // locks the same turtle.
    std::lock_guard lock(bob->tm);
    bob->BaleName = "flock";
  }
  EXPECT_EQ(a.Run("rest", "bob"), "!HALT");
  std::lock_guard lock(bob->tm);
  EXPECT_TRUE(bob->Delete);
}

TEST(WorkerPrimitives, PacifyStopsTheWorkersOfOtherTurtlesOnly) {
  Agents a;
  ASSERT_EQ(a.Run("newturtle \"bob"), "");
  ASSERT_EQ(a.Run("newworker [forever [make \"x 1]]", "bob"), "");
  ASSERT_EQ(a.Run("newworker [forever [make \"x 1]]"), "");
  a.StartSystem("wait 100000");
  // Run as verire: bob's worker goes, while the caller's own and the system worker stay.
  EXPECT_EQ(a.Run("pacify"), "");
  std::vector<std::string> owners;
  for (const auto& r : ListCoroutineRecords(a.d(), true)) owners.push_back(r->Owner);
  // The order of the records is not part of what is tested, so the owners are sorted before
  // comparing.
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::string>{"systemwatch", "verire"}));
  KillAllCoroutinesSystem(a.d());
}

TEST(WorkerPrimitives, ReleaseErasesIdleTurtlesOnly) {
  Agents a;
  ASSERT_EQ(a.Run("newturtle \"idle newturtle \"busy"), "");
  // The procedure is meant for busy, so it is made the current turtle first. Owning a procedure is
  // what sets busy apart from idle.
  a.d().SetTurtle("busy");
  testsupport::DefineProc(a.d(), "work", {}, {"fd 1"});
  ASSERT_EQ(a.Run("release"), "");
  auto ids = ServicesOf(a.d()).World->GetTurtleIDs();
  for (const char* kept : {"verire", "snappy", "libby"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), kept), ids.end()) << kept;
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "idle"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "busy"), ids.end());
}

// A wall clock stopped at one instant.
struct FixedClock : LogoClock {
  std::chrono::system_clock::time_point at;
  std::chrono::system_clock::time_point WallNow() override { return at; }
};

TEST(ClockPrimitives, ReadTheDateTimersAndPace) {
  Agents a;
  const char* oldTz = std::getenv("TZ");
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto clock = std::make_shared<FixedClock>();
  clock->at = std::chrono::system_clock::from_time_t(1798761630);  // 2027-01-01 00:00:30 UTC
  SetLogoClock(clock);
  struct Case {
    const char* line;
    const char* out;
  };
  for (const Case& c :
       {Case{"print year", "2027\r\n"}, Case{"print month", "1\r\n"}, Case{"print day", "1\r\n"},
        Case{"print hours", "0\r\n"}, Case{"print minutes", "0\r\n"},
        Case{"print seconds", "30\r\n"}, Case{"setspeed [1]", "!I NEED A VALUE"}}) {
    EXPECT_EQ(a.Run(c.line), c.out) << c.line;
  }
  // The system clock comes back before the zone does, so later tests see neither change.
  SetLogoClock(nullptr);
  // A variable that was not set is removed again rather than set to empty, since the two can mean
  // different zones.
  if (oldTz)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();

  ASSERT_EQ(a.Run("resettime make \"t time"), "");
  EXPECT_LT(std::stoll(a.Var("t")), 60'000);
  ASSERT_EQ(a.Run("newturtle \"young resetage make \"g age"), "");
  EXPECT_LT(std::stoll(a.Var("g", "young")), 60'000);
  // ghost was never created, so there is no turtle whose age could be read.
  EXPECT_EQ(a.Run("print age", "ghost"), "!no such turtle ghost");

  // Microseconds per statement, clamped; a worker keeps its creator's pace.
  ASSERT_EQ(a.Run("setspeed 200"), "");
  EXPECT_EQ(SleepIntervalOf(a.d()), std::chrono::microseconds(200));
  ASSERT_EQ(a.Run("newworker [wait 100000] setspeed 0"), "");
  auto r = GetCoroutine(a.d(), a.Only());
  ASSERT_TRUE(r);
  // The worker took the pace of 200 when it was started; the "setspeed 0" later on the same line
  // changes the creator only.
  EXPECT_EQ(r->driver->SleepInterval, std::chrono::microseconds(200));
  EXPECT_EQ(SleepIntervalOf(a.d()), std::chrono::nanoseconds(0));
  ASSERT_EQ(a.Run("setspeed 1e30"), "");
  // 1e30 is far beyond a 64-bit integer, yet the result is the exact limit of 3,600,000,000
  // microseconds and not a wrapped number.
  EXPECT_EQ(SleepIntervalOf(a.d()), std::chrono::microseconds(kMaxSpeedMicros));
  // Without this the next line would itself pause for an hour after a statement.
  SleepIntervalOf(a.d()) = std::chrono::nanoseconds(0);
  // A worker paced at an hour a statement still stops on the halt.
  ASSERT_EQ(a.Run("newworker [setspeed 1e30 make \"x 1 make \"y 2]"), "");
  HaltAllCoroutines(a.d());
  // Checked without polling: HaltAllCoroutines returns only when the workers have gone, even one
  // inside its long pause.
  EXPECT_TRUE(GetAllCoroutineIds(a.d()).empty());
}

TEST(AfterPrimitive, RunsItsListAsAWorkerWithWhatTheArmingCallerHad) {
  Agents a;
  a.d().SetTurtle("verire");
  // arm 21 makes the local kept 42. The local's scope ends when arm returns, so the timer's worker
  // can print 42 into fired only if the caller's variables were captured when the timer was armed.
  testsupport::DefineProc(a.d(), "arm", {"v"},
                          {"local \"kept make \"kept :v * 2", "after 0 [make \"fired :kept]"});
  ASSERT_EQ(a.Run("arm 21"), "");
  ASSERT_TRUE(WaitUntil([&] { return a.Var("fired") == "42"; }));
  // The halt drops a timer that has not fired.
  ASSERT_EQ(a.Run("after 100000 [make \"late 1]"), "");
  // The delay is long enough that the timer is certain to be pending here, so the zero below is
  // the work of the halt.
  EXPECT_EQ(a.host->timers->Pending(), 1u);
  HaltAllCoroutines(a.d());
  EXPECT_EQ(a.host->timers->Pending(), 0u);
}

}  // namespace
}  // namespace gq::logo
