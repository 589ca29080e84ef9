/*
 * Drives a trigger registry through a fixture that owns a console, a driver and a registry with a
 * 1 ms cycle. A test files triggers, fires events written as Logo list text, and reads the outcome
 * from the console's text and from each trigger's flags, queue and Executing table. Handlers print
 * from routines of their own, so an expected effect is polled for with WaitUntil, while an
 * unwanted one is given a short sleep in which to show itself. Handlers that loop forever keep a
 * trigger busy until EndRuns, DisableAll or the fixture's teardown stops them.
 */
#include "core/dialect/logo/exec/trigger_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using utils::testing::WaitUntil;
using namespace std::chrono_literals;

// Handlers print while the test thread reads, so mu guards every access to out.
struct TriggerTestConsole : interfaces::StubInterpretable {
  std::mutex mu;
  std::string out;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
  // Hands back a copy, so that callers can search the text without holding the lock while handlers
  // go on printing.
  std::string Text() {
    std::lock_guard lock(mu);
    return out;
  }
  // The search resumes one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa". A word is also counted inside longer ones, which is why handlers print
  // little besides the text being counted.
  size_t Count(const std::string& word) {
    const std::string text = Text();
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  }
};

// A main driver with the whole vocabulary and a registry of its own.
struct TriggerFixture {
  // Members are destroyed in reverse order. The console comes first because the driver holds its
  // address and must not outlive it, and the registry comes last so that it goes before the
  // driver.
  TriggerTestConsole console;
  TestDriver t{testsupport::VocabularyServices()};
  std::shared_ptr<TriggerRegistry> reg = std::make_shared<TriggerRegistry>(false);
  explicit TriggerFixture(bool dotOnly = false) {
    // Whether a registry serves only dot owners is fixed at construction, so the default one is
    // replaced rather than changed.
    if (dotOnly) reg = std::make_shared<TriggerRegistry>(true);
    // This setting lives outside the fixture, so it is set each time and does not depend on what
    // an earlier test left behind.
    settings::SuppressHaltWarnings = false;
    d().ent = &console;
    d().SetTurtle("verire");
    reg->SetCycle(1ms);
  }
  ~TriggerFixture() {
    // The order narrows the sources of work: first the registry is emptied, then its waiting
    // thread ends, and only then are the routines joined. A routine started after the join could
    // still use the driver and console while they are being destroyed.
    reg->ClearAllTriggers();
    // The waiting thread may launch a queued handler until it has ended.
    reg->StopWaiting();
    StopAndJoinAllCoroutines(d());
  }
  LogoDriver& d() { return *t.d; }
  // The text has to parse, since the result is dereferenced directly. It stands for the inside of
  // the outer list: "a b" gives two tokens, "[1 2]" gives one list token.
  types::TokenListPtr List(const std::string& text) { return *d().Parse(text); }
  // Empty text skips the parser and gets a new empty list, so TriggerArgs always has a List to
  // look into.
  types::TokenPtr ListToken(const std::string& text) {
    auto tok = types::NewToken(types::TokenType::LIST, "");
    tok->List = text.empty() ? types::NewTokenList() : List(text);
    return tok;
  }
  TriggerPtr Make(const std::string& owner, const std::string& kind, const std::string& name,
                  const std::string& mode, const std::vector<std::string>& body,
                  const std::string& args = "") {
    // Owners are turtles of the world, as the primitives and the loader make sure.
    if (!t.world->Exists(owner)) t.world->AddTurtle(owner);
    // The handler's single input bears the trigger's name, so a trigger named k reads the event's
    // argument as :k. Args below has to name the same input.
    auto proc = CreateProc(d(), name, {":" + name}, body);
    EXPECT_TRUE(proc) << name;
    auto tr = std::make_shared<TurtleTriggerState>();
    tr->Turtle = owner;
    tr->Type = kind;
    tr->Name = name;
    tr->Mode = mode;
    tr->Action = *proc;
    tr->TriggerArgs = ListToken(args);
    tr->Args = {name};
    return tr;
  }
  TriggerPtr Store(const std::string& owner, const std::string& kind, const std::string& name,
                   const std::string& mode, const std::vector<std::string>& body,
                   const std::string& args = "") {
    // The returned pointer keeps the trigger alive after the registry has replaced or removed it,
    // which lets tests look at Destroyed and at runs still going on.
    auto tr = Make(owner, kind, name, mode, body, args);
    reg->StoreTrigger(d(), tr);
    return tr;
  }
  void Fire(const std::string& kind, const std::string& args) {
    // When this returns, "once" and "block" handlers have been launched on this thread, though
    // they may not have printed yet. The queue modes have only queued an instance for the waiting
    // thread.
    reg->RunTriggers(d(), kind, List(args));
  }
  // Stops every running handler of the trigger and waits until it has left Executing.
  // Stops the runs going on and waits until they have ended; a queued instance may start at once
  // after them.
  bool EndRuns(const TriggerPtr& tr) {
    // The runs are copied under the lock and killed after it is let go, because a run that ends
    // has to leave Executing, which the same Mutex guards.
    std::vector<TriggerInstancePtr> runs;
    {
      std::lock_guard lock(tr->Mutex);
      for (const auto& [id, inst] : tr->Executing) runs.push_back(inst);
    }
    for (const auto& run : runs) (void)KillCoroutine(d(), run->Worker);
    // Waits for the Running flags of the copied runs and not for an empty Executing, which a
    // queued instance could fill again at once. Without any runs the condition holds immediately.
    return WaitUntil([&] {
      std::lock_guard lock(tr->Mutex);
      return std::none_of(runs.begin(), runs.end(), [](const auto& run) { return run->Running; });
    });
  }
};

// Prints its argument once and then holds the trigger until it is killed, so the number of prints
// equals the number of runs started.
const std::vector<std::string> kTriggerForever = {"print :k", "forever [ ]"};
// Ends right after printing, which frees the trigger for its next event.
const std::vector<std::string> kTriggerQuick = {"print :k"};

// ---- modes ----

TEST(TriggerModes, EachModeHandlesEventsWhileARunGoesOnAsItsTableSays) {
  // Every mode gets the events a, b and a again while the first a runs on. With "noqueue" both
  // later events run, giving two a and one b; "unoqueue" runs b but drops the second a, whose id
  // is still executing. "queue" holds both back, "uqueue" holds only b, and "once" and "block" run
  // neither.
  struct Case {
    std::string mode;
    bool onCaller;        // launched before RunTriggers returns
    size_t whileRunning;  // runs of a second, different event while the first runs
    size_t sameIdQueued;  // of a third event with the first's id
    bool disabledAfter;
  };
  for (const Case& c : {Case{"once", true, 0, 0, true},
                        {"block", true, 0, 0, false},
                        {"queue", false, 0, 0, false},
                        {"uqueue", false, 0, 0, false},
                        {"noqueue", false, 1, 1, false},
                        {"unoqueue", false, 1, 0, false}}) {
    SCOPED_TRACE(c.mode);
    TriggerFixture f;
    auto tr = f.Store("verire", "keyp", "k", c.mode, kTriggerForever);
    f.Fire("keyp", "a");
    // No waiting is needed here: the launch took place inside Fire, and the handler does not end
    // by itself.
    if (c.onCaller) {
      EXPECT_TRUE(tr->HasExecuting());
    }
    // The later events must meet a run that is under way. In the queue modes the waiting thread
    // starts it some time after Fire has returned, so its print is awaited first.
    ASSERT_TRUE(WaitUntil([&] { return f.console.Count("a") == 1; }));
    f.Fire("keyp", "b");
    f.Fire("keyp", "a");
    if (c.whileRunning) {
      EXPECT_TRUE(WaitUntil([&] { return f.console.Count("b") == 1; }));
    }
    if (c.sameIdQueued) {
      EXPECT_TRUE(WaitUntil([&] { return f.console.Count("a") == 2; }));
    }
    // About thirty cycles of the waiting thread, enough for a run that should not happen to print
    // and upset the exact counts below.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(f.console.Count("b"), c.whileRunning);
    EXPECT_EQ(f.console.Count("a"), 1 + c.sameIdQueued);
    // Read before EndRuns, because a queued instance may leave the queue as soon as the first run
    // ends.
    const size_t queued = tr->QueueSize();
    if (c.mode == "queue") {
      EXPECT_EQ(queued, 2u);
    } else if (c.mode == "uqueue") {
      EXPECT_EQ(queued, 1u) << "the second a is dropped";
    }
    EXPECT_TRUE(f.EndRuns(tr));
    // A "once" trigger is disabled when its run stops, not when it starts, so this can be checked
    // only after EndRuns.
    if (c.disabledAfter) {
      EXPECT_TRUE(tr->Disabled.load());
      EXPECT_EQ(tr->QueueSize(), 0u);
    } else {
      EXPECT_FALSE(tr->Disabled.load());
    }
    // In both modes b is at the front of the queue, so it is the next to start. It loops forever
    // as well and is stopped by the fixture's teardown.
    if (c.mode == "queue" || c.mode == "uqueue") {
      // The queued instances start one after another once the run has ended.
      ASSERT_TRUE(WaitUntil([&] { return f.console.Count("b") == 1; }));
    }
  }
}

// Waiting for z is enough, since it was queued last. A missing letter also fails the comparisons:
// find then gives npos, the largest value, so without y the check that y comes before z is false.
TEST(TriggerModes, QueueRunsEventsInArrivalOrderOneAtATime) {
  TriggerFixture f;
  f.Store("verire", "keyp", "k", "queue", kTriggerQuick);
  for (const char* key : {"x", "y", "z"}) f.Fire("keyp", key);
  ASSERT_TRUE(WaitUntil([&] { return f.console.Text().find('z') != std::string::npos; }));
  const std::string out = f.console.Text();
  EXPECT_LT(out.find('x'), out.find('y'));
  EXPECT_LT(out.find('y'), out.find('z'));
}

// The registry files a trigger with an unknown mode word like any other; it is the launch that
// does nothing, neither running nor queueing an instance.
TEST(TriggerModes, AnotherModeWordIsInertAndSilent) {
  TriggerFixture f;
  auto tr = f.Store("verire", "keyp", "k", "sometimes", kTriggerQuick);
  f.Fire("keyp", "a");
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.console.Text(), "");
  EXPECT_FALSE(tr->HasExecuting());
  EXPECT_EQ(tr->QueueSize(), 0u);
}

// The unique modes compare these ids, so they decide which events count as the same. Only the
// first argument matters: "[1 2] 3" gives "[1 2]". Without arguments, or with a null list, the
// name m serves, so all such events share one id.
TEST(TriggerModes, InstanceIdsAreTheFirstArgumentsTextOrTheName) {
  TriggerFixture f;
  auto tr = f.Make("verire", "mouse", "m", "queue", kTriggerQuick);
  EXPECT_EQ(TriggerInstanceId(tr, f.List("a b")), "a");
  EXPECT_EQ(TriggerInstanceId(tr, f.List("[1 2] 3")), "[1 2]");
  EXPECT_EQ(TriggerInstanceId(tr, f.List("")), "m");
  EXPECT_EQ(TriggerInstanceId(tr, nullptr), "m");
}

TEST(TriggerModes, LaunchFailuresGiveTheirErrorsAndLeaveNothingBusy) {
  TriggerFixture f;
  auto inst = std::make_shared<TriggerExecutionInstance>();
  inst->UUID = "a";
  auto none = LaunchTriggerInstance(f.d(), nullptr, inst);
  // A Status is true on success, so this makes sure there is an error before error() is read.
  ASSERT_FALSE(none.Err);
  EXPECT_EQ(none.Err.error().Message, "loGO routine needs a trigger state");

  auto tr = f.Store("verire", "keyp", "k", "block", kTriggerQuick);
  // The halt is set for this one call only, since the launches further down use the same driver
  // and would be refused too.
  f.d().HaltImmediate = true;
  auto halted = LaunchTriggerInstance(f.d(), tr, inst);
  f.d().HaltImmediate = false;
  EXPECT_EQ(halted.Id, "dummy");
  ASSERT_FALSE(halted.Err);
  EXPECT_EQ(halted.Err.error().Message, "HALT");
  EXPECT_FALSE(tr->HasExecuting());

  // A handler whose scope cannot be pushed (no input given) must not hold the trigger busy.
  inst->Args = types::NewTokenList();
  auto failed = LaunchTriggerInstance(f.d(), tr, inst);
  EXPECT_FALSE(failed.Err);
  EXPECT_FALSE(tr->HasExecuting());
  // A "block" trigger launches only when nothing runs, so a run for q proves that the failed
  // launches left no entry behind.
  f.Fire("keyp", "q");
  EXPECT_TRUE(WaitUntil([&] { return f.console.Count("q") == 1; }));
}

TEST(TriggerModes, TextFormAndCopy) {
  TriggerFixture f;
  // The leading blanks of the body lines have to survive into the text form, which uses the
  // handler's raw lines. The second trigger, with neither body nor arguments, shows that END then
  // follows the header directly.
  auto tr = f.Make("verire", "keyp", "k", "queue", {"  print :k", "  fd 10"}, "a b");
  EXPECT_EQ(tr->String(f.d()), "ON \"k \"keyp \"queue [a b]\n  print :k\n  fd 10\nEND");
  auto bare = f.Make("verire", "mouse", "m", "once", {});
  EXPECT_EQ(bare->String(f.d()), "ON \"m \"mouse \"once []\nEND");

  // Disabled before copying, so that the copy's cleared flag shows it is not taken over from the
  // original.
  tr->Disabled = true;
  auto c = tr->Copy("j");
  EXPECT_EQ(c->Name, "j");
  EXPECT_EQ(c->Turtle, "verire");
  EXPECT_EQ(c->Mode, "queue");
  EXPECT_EQ(c->Type, "keyp");
  EXPECT_FALSE(c->Disabled.load());
  EXPECT_NE(c->Action, tr->Action);
  EXPECT_NE(c->TriggerArgs->List, tr->TriggerArgs->List);
  // Emptying the copy's list would empty the original's as well if the two shared their contents;
  // the original has to keep its tokens a and b.
  c->TriggerArgs->List->Content.clear();
  EXPECT_EQ(tr->TriggerArgs->List->Content.size(), 2u) << "the copy's list is its own";
}

// ---- registry ----

TEST(TriggerRegistry, StoringUnderTheSameKeyReplacesAndTheOldRunGoesOn) {
  TriggerFixture f;
  auto old = f.Store("verire", "keyp", "k", "block", kTriggerForever);
  f.Fire("keyp", "a");
  // The run must be going on before the trigger is replaced, or the later check that the old
  // handler continues would mean nothing.
  ASSERT_TRUE(old->HasExecuting());
  auto fresh = f.Store("verire", "keyp", "k", "block", kTriggerQuick);
  EXPECT_TRUE(old->Destroyed.load());
  EXPECT_FALSE(old->Awaiting.load());
  EXPECT_TRUE(fresh->Awaiting.load());
  EXPECT_EQ(f.reg->GetTrigger("verire", "keyp", "k"), fresh);
  EXPECT_TRUE(old->HasExecuting()) << "the old handler goes on";
  // The registry no longer files the old trigger, so its run can be reached only through the
  // pointer the test has kept.
  EXPECT_TRUE(f.EndRuns(old));
}

TEST(TriggerRegistry, DisableAllStopsUserRunsSparesSystemOnesAndEmptiesQueues) {
  TriggerFixture f;
  auto user = f.Store("bob", "keyp", "k", "block", kTriggerForever);
  auto sys = f.Store("systemx", "keyp", "k", "block", kTriggerForever);
  auto queued = f.Store("bob", "keyp", "q", "sometimes", kTriggerQuick);
  f.Fire("keyp", "a");
  // Both forever handlers are named k and print the same argument, so two a's mean that the user's
  // and the system owner's runs have started.
  ASSERT_TRUE(WaitUntil([&] { return f.console.Count("a") == 2; }));
  std::string sysWorker;
  {
    // The routine's id has to be read now: DisableAll empties Executing for system owners too, and
    // afterwards nothing in the trigger leads to the routine that still runs.
    std::lock_guard lock(sys->Mutex);
    sysWorker = sys->Executing.begin()->second->Worker;
  }
  f.reg->DisableAll(f.d());
  // The system owner's trigger is disabled and emptied like the others; only its routine is
  // spared.
  for (const auto& tr : {user, sys, queued}) {
    EXPECT_TRUE(tr->Disabled.load());
    EXPECT_FALSE(tr->HasExecuting());
    EXPECT_EQ(tr->QueueSize(), 0u);
  }
  // The user's handlers end (the quick one on its own), the system owner's is in another table.
  EXPECT_TRUE(WaitUntil([&] { return CoroutineCount(f.d(), false) == 0; }))
      << "the user handler is stopped";
  auto r = GetCoroutine(f.d(), sysWorker);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsRunning()) << "the system owner's handler runs on";
  (void)KillCoroutine(f.d(), sysWorker);
}

// The same steps run under two calling turtles. From verire the trigger of systemx stays disabled;
// from systemcaller, whose name begins with "system", it is enabled too. The trigger of bob is
// enabled both times.
TEST(TriggerRegistry, ResetAllFromAUserDriverLeavesSystemOwnersDisabled) {
  for (const std::string caller : {"verire", "systemcaller"}) {
    SCOPED_TRACE(caller);
    TriggerFixture f;
    auto user = f.Store("bob", "keyp", "u", "queue", kTriggerQuick);
    auto sys = f.Store("systemx", "keyp", "s", "queue", kTriggerQuick);
    f.reg->DisableAll(f.d());
    f.d().SetTurtle(caller);
    f.d().HaltImmediate = true;
    f.reg->ResetAll(f.d());
    EXPECT_TRUE(f.d().HaltImmediate.load()) << "a halt during a reset is kept";
    f.d().HaltImmediate = false;
    EXPECT_FALSE(user->Disabled.load());
    EXPECT_EQ(sys->Disabled.load(), caller == "verire");
    EXPECT_TRUE(user->Awaiting.load());
  }
}

// Records what the registry tells the world about near-missile triggers. An owner without a stored
// threshold reads as 0, so the first trigger filed with a positive distance raises it.
struct TriggerMissileWorld : SimpleTurtleWorld {
  std::map<std::string, double> thresholds;
  std::set<std::string> flagged;
  void SetMissileNearTrigger(const std::string& owner, bool on) override {
    // Turning the flag off is ignored, so flagged lists every owner that was ever flagged.
    if (on) flagged.insert(owner);
  }
  double MissileThreshold(const std::string& owner) override {
    auto it = thresholds.find(owner);
    return it == thresholds.end() ? 0 : it->second;
  }
  void SetMissileThreshold(const std::string& owner, double v) override { thresholds[owner] = v; }
};

// With 5 then 12 the second trigger must raise the threshold; with 12 then 5 it must leave it
// alone. Both orders end at 12, and clearing the owner's triggers does not lower it either.
TEST(TriggerRegistry, NearMissileThresholdIsTheLargestAndNeverLowered) {
  for (const auto& order : {std::vector<std::string>{"5", "12"}, {"12", "5"}}) {
    TriggerFixture f;
    auto world = std::make_shared<TriggerMissileWorld>();
    // Make still adds owners to the fixture's own world; only the driver's services now lead to
    // the recording one, so it has to be in place before the first Store.
    f.d().services.World = world;
    f.Store("t", "nearmissile", "a", "queue", kTriggerQuick, "* " + order[0]);
    f.Store("t", "nearmissile", "b", "queue", kTriggerQuick, "* " + order[1]);
    EXPECT_EQ(world->thresholds["t"], 12);
    EXPECT_TRUE(world->flagged.contains("t"));
    f.reg->ClearTurtleTriggers("t");
    EXPECT_EQ(world->thresholds["t"], 12);
  }
}

TEST(TriggerRegistry, LookupsAreSortedSnapshotsAndClearingEndsTheWaits) {
  TriggerFixture f;
  std::vector<TriggerPtr> made;
  for (const char* kind : {"mouse", "buttonp", "keyp"})
    made.push_back(f.Store("bob", kind, "x", "queue", kTriggerQuick));
  auto all = f.reg->GetTurtleTriggers("bob");
  ASSERT_TRUE(all.Has);
  EXPECT_EQ(all.Kinds, (std::vector<std::string>{"buttonp", "keyp", "mouse"}));
  // The keyp trigger is made[2], the last of the three stored. The earlier snapshot keeps its
  // three kinds while the registry is left with two.
  f.reg->RemoveTrigger("bob", "keyp", "x");
  EXPECT_EQ(all.Table.size(), 3u) << "a snapshot does not change";
  EXPECT_TRUE(made[2]->Destroyed.load());
  EXPECT_FALSE(made[2]->Awaiting.load());
  EXPECT_EQ(f.reg->CountTriggersOfType("keyp"), 0);

  // Clearing an owner without triggers must do no harm and leave those of bob alone.
  f.reg->ClearTurtleTriggers("nobody");
  f.reg->ClearTurtleTriggers("bob");
  EXPECT_FALSE(f.reg->GetTurtleTriggers("bob").Has);
  for (const auto& tr : made) {
    EXPECT_TRUE(tr->Destroyed.load());
    EXPECT_FALSE(tr->Awaiting.load());
  }
  // Awaiting is cleared at once, but the waiting thread may take triggers off its list a little
  // later, so the count is polled.
  EXPECT_TRUE(WaitUntil([&] { return f.reg->Served() == 0; }));
}

TEST(TriggerRegistry, CopyReplacesTheDestinationsTriggerOfTheSameKindAndName) {
  TriggerFixture f;
  // The two handlers differ only in the word they print, so RawDef tells which of them ends up
  // filed under b.
  f.Store("a", "keyp", "k", "queue", {"print \"froma"});
  auto theirs = f.Store("b", "keyp", "k", "queue", {"print \"fromb"});
  f.reg->Copy(f.d(), "a", "b");
  auto now = f.reg->GetTrigger("b", "keyp", "k");
  ASSERT_TRUE(now);
  EXPECT_NE(now, theirs);
  EXPECT_EQ(now->Turtle, "b");
  EXPECT_EQ(now->Action->RawDef, (std::vector<std::string>{"print \"froma"}));
  EXPECT_TRUE(theirs->Destroyed.load());
  // A source without triggers copies nothing and must not clear the destination.
  f.reg->Copy(f.d(), "nobody", "b");
  EXPECT_EQ(f.reg->GetTrigger("b", "keyp", "k"), now);
}

// ---- dispatch ----

TEST(TriggerDispatch, OwnersAreServedVerireFirstThenInByteOrder) {
  TriggerFixture f;
  std::map<std::string, TriggerPtr> by;
  for (const char* owner : {"zed", "alpha", "verire", "Beta"})
    by[owner] = f.Store(owner, "mouse", "k", "block", kTriggerForever);
  f.Fire("mouse", "[1 2]");
  // Block handlers are launched in turn on the caller's thread: their routine ids tell the order.
  std::vector<std::pair<int64_t, std::string>> launched;
  for (const auto& [owner, tr] : by) {
    std::lock_guard lock(tr->Mutex);
    ASSERT_EQ(tr->Executing.size(), 1u) << owner;
    // The ids are compared as numbers, since as text "10" would sort before "9".
    launched.emplace_back(std::stoll(tr->Executing.begin()->second->Worker), owner);
  }
  std::sort(launched.begin(), launched.end());
  std::vector<std::string> order;
  for (const auto& [id, owner] : launched) order.push_back(owner);
  // Byte order puts capitals first, so Beta (B is 66) comes before alpha (a is 97). Only verire
  // stands outside that order.
  EXPECT_EQ(order, (std::vector<std::string>{"verire", "Beta", "alpha", "zed"}));
  for (const auto& [owner, tr] : by) EXPECT_TRUE(f.EndRuns(tr));
}

TEST(TriggerDispatch, FiltersOfTheKinds) {
  // For keyp and buttonp the filter lists the accepted values, matched with their case, and an
  // empty one accepts anything. For nearmissile the event's first word must be the owner and its
  // last number must be below the filter's: 5 passes 10, while 10 does not. "*" accepts any name,
  // a filter without a name matches nothing, and the handler receives the event's second word.
  struct Case {
    std::string kind, filter, event;
    bool runs;
    std::string received;
  };
  for (const Case& c : {
           Case{"keyp", "a b", "a", true, "a"},
           {"keyp", "a b", "A", false, ""},
           {"keyp", "", "Q", true, "Q"},
           {"buttonp", "1", "1", true, "1"},
           {"buttonp", "1", "2", false, ""},
           {"buttonp", "", "7", true, "7"},
           {"nearmissile", "* 10", "me rock1 rock 5", true, "rock1"},
           {"nearmissile", "rock 10", "me rock1 rock 5", true, "rock1"},
           {"nearmissile", "ice 10", "me rock1 rock 5", false, ""},
           {"nearmissile", "* 10", "me rock1 rock 10", false, ""},
           {"nearmissile", "* 10", "other rock1 rock 5", false, ""},
           {"nearmissile", "10", "me rock1 rock 5", false, ""},
       }) {
    SCOPED_TRACE(c.kind + " [" + c.filter + "] " + c.event);
    TriggerFixture f;
    f.Store("me", c.kind, "k", "block", {"print word \"got :k"}, c.filter);
    f.Fire(c.kind, c.event);
    if (c.runs) {
      // The handler joins "got" and its argument into one word, such as gotrock1, so one search
      // confirms both the run and the value it received.
      EXPECT_TRUE(WaitUntil([&] { return f.console.Count("got") == 1; }));
      EXPECT_NE(f.console.Text().find("got" + c.received), std::string::npos) << f.console.Text();
    } else {
      // A block handler is launched before Fire returns but prints from its own routine, so the
      // console can be judged empty only after a pause.
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(f.console.Text(), "");
    }
  }
}

// All three triggers are filed; the dot rule applies when an event is matched. Each handler prints
// its owner's name, so the console shows who was served.
TEST(TriggerDispatch, BaleRegistryServesOnlyDotOwners) {
  TriggerFixture f(true);
  for (const char* owner : {"flock", "verire", ".one"})
    f.Store(owner, "keyp", "k", "block", {std::string("print \"") + owner});
  f.Fire("keyp", "a");
  ASSERT_TRUE(WaitUntil([&] { return f.console.Count(".one") == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.console.Count("flock"), 0u);
  EXPECT_EQ(f.console.Count("verire"), 0u);
}

TEST(TriggerDispatch, EachTriggerGetsItsOwnCopyOfTheArguments) {
  TriggerFixture f;
  auto a = f.Store("verire", "mouse", "a", "queue", kTriggerQuick);
  auto b = f.Store("verire", "mouse", "b", "queue", kTriggerQuick);
  auto event = f.List("[1 2]");
  f.reg->RunTriggers(f.d(), "mouse", event);
  // Holding both locks keeps the queues still during the comparison. The waiting thread may
  // already have taken an instance, and then only the caller's list is checked.
  std::lock_guard la(a->Mutex);
  std::lock_guard lb(b->Mutex);
  if (!a->Queue.empty() && !b->Queue.empty()) {
    EXPECT_NE(a->Queue.front()->Args, b->Queue.front()->Args);
    EXPECT_NE(a->Queue.front()->Args, event);
  }
  EXPECT_EQ(event->Content.size(), 1u) << "the caller's list is unchanged";
}

// ---- the flag and the halt ----

// Keeps the texts of one kind of bus message.
struct TriggerBusTexts : servicebus::ServiceBusSubscriber {
  std::mutex mu;
  std::vector<std::string> texts;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    // A payload that holds no string is kept in its text form, so every message leaves exactly one
    // entry to count.
    const auto* text = r.Payload.Get<std::string>();
    texts.push_back(text ? *text : r.Payload.Text());
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  std::vector<std::string> Texts() {
    std::lock_guard lock(mu);
    return texts;
  }
};

// Records which thread ran the main driver's work.
struct TriggerSlotHost : DriverHost {
  std::atomic<int> runs{0};
  void RunOnSlot(LogoDriver&, std::function<void()> work) override {
    // The work runs inline on the caller's thread, so a flag run is over when Fire returns and its
    // results can be checked without waiting.
    ++runs;
    work();
  }
};

// Keeps a subscription for the length of a scope. Tests declare it before the fixture, so it is
// removed only after the fixture has been torn down.
struct TriggerSubscribed {
  servicebus::ServiceBusRequestType kind;
  std::shared_ptr<TriggerBusTexts> sub = std::make_shared<TriggerBusTexts>();
  explicit TriggerSubscribed(servicebus::ServiceBusRequestType k) : kind(k) {
    servicebus::Subscribe(0, kind, sub);
  }
  ~TriggerSubscribed() { servicebus::Unsubscribe(0, sub.get()); }
};

TEST(TriggerFlag, NoFlagTriggerIsReportedButADisabledOneCounts) {
  TriggerSubscribed errors(servicebus::GeneralError);
  TriggerFixture f;
  f.Fire("flag", "\"");
  EXPECT_EQ(errors.sub->Texts(), (std::vector<std::string>{"@There is no flag trigger defined."}));
  auto tr = f.Store("bob", "flag", "go", "queue", kTriggerQuick);
  // A disabled trigger does not run, yet it counts as defined, so the second event must add no
  // further message.
  tr->Disabled = true;
  f.Fire("flag", "\"");
  EXPECT_EQ(errors.sub->Texts().size(), 1u);
  f.Store("verire", "keyp", "k", "queue", kTriggerQuick);
  // This registry is empty, so its keyp event finds no trigger either. The count stays at 1
  // because other kinds pass without a report.
  auto bales = std::make_shared<TriggerRegistry>(true);
  bales->RunTriggers(f.d(), "keyp", f.List("a"));
  EXPECT_EQ(errors.sub->Texts().size(), 1u) << "only the flag is reported";
}

TEST(TriggerFlag, VerireFlagRunsOnTheMainDriversThreadAndIsNotFiled) {
  TriggerSubscribed done(servicebus::MainExecComplete);
  TriggerFixture f;
  auto host = std::make_shared<TriggerSlotHost>();
  f.d().services.Host = host;
  // The second line prints whether a program is running, which has to be true during the run,
  // while ZizedoRunning must be false again afterwards.
  auto tr = f.Store("verire", "flag", "go", "once", {"print \"started", "print zizedop"});
  f.Fire("flag", "\"");
  EXPECT_EQ(host->runs.load(), 1);
  EXPECT_NE(f.console.Text().find("started"), std::string::npos) << f.console.Text();
  // Compared in lower case, so the letter case in which the truth value is printed does not
  // matter.
  EXPECT_NE(types::LowerCase(f.console.Text()).find("true"), std::string::npos)
      << "the run counts as the program";
  EXPECT_FALSE(settings::ZizedoRunning.load());
  EXPECT_EQ(done.sub->Texts().size(), 1u);
  EXPECT_FALSE(tr->HasExecuting());
  // The mode "once" takes effect when an instance leaves Executing, and this run was never entered
  // there. The trigger therefore stays enabled, and a second event raises the host's count to 2.
  EXPECT_FALSE(tr->Disabled.load()) << "once does not disable the main run";
  f.Fire("flag", "\"");
  EXPECT_EQ(host->runs.load(), 2);
}

TEST(TriggerFlag, AfterTheHaltEverythingIsOffAndTheFlagReenablesOnlyTurtles) {
  TriggerFixture f;
  auto bales = std::make_shared<TriggerRegistry>(true);
  auto turtle = f.Store("bob", "keyp", "k", "queue", kTriggerForever);
  auto member = f.Make(".m", "keyp", "k", "queue", kTriggerQuick);
  bales->StoreTrigger(f.d(), member);
  // The first event starts the forever handler and the second waits behind it, so DisableAll has
  // both a run to stop and a queue to empty.
  f.Fire("keyp", "a");
  f.Fire("keyp", "b");
  ASSERT_TRUE(WaitUntil([&] { return turtle->HasExecuting(); }));
  bales->DisableAll(f.d());
  f.reg->DisableAll(f.d());
  EXPECT_TRUE(turtle->Disabled.load());
  EXPECT_TRUE(member->Disabled.load());
  EXPECT_EQ(turtle->QueueSize(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return CoroutineCount(f.d(), false) == 0; }));
  // Each registry resets only the triggers it files, so the bale member stays disabled.
  f.reg->ResetAll(f.d());
  EXPECT_FALSE(turtle->Disabled.load());
  EXPECT_TRUE(member->Disabled.load());
  // The fixture's teardown knows only its own registry, so this one is cleared here, while the
  // driver is still alive.
  bales->ClearAllTriggers();
}

// ---- many threads ----

TEST(TriggerRegistry, EventsRaceStoringTogglingCopyingErasingAndResetting) {
  // While the threads run no value is checked: the test shows that the calls can overlap without a
  // crash or a deadlock, and that no user routine is left at the end.
  TriggerFixture f;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i)
    f.Store("t" + std::to_string(i % 5), "keyp", "k" + std::to_string(i), "unoqueue",
            {"make \"x 1"});
  threads.emplace_back([&] {
    while (!stop) f.reg->RunTriggers(f.d(), "keyp", types::NewTokenList());
  });
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      // Both remainders lead to a trigger filed above, because 50 is a multiple of 5: i = 57 gives
      // t2 and k7, and k7 was stored under 7 % 5 = 2.
      const std::string owner = "t" + std::to_string(i % 5), name = "k" + std::to_string(i % 50);
      f.reg->ToggleTrigger(owner, "keyp", name);
      f.reg->Copy(f.d(), owner, "copy");
      f.reg->RemoveTrigger("copy", "keyp", name);
      (void)f.reg->GetTurtleTriggers(owner);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      f.reg->ResetAll(f.d());
      f.reg->SetDisableForTurtle("t1", i % 2 == 0);
      f.reg->DisableAll(f.d());
    }
  });
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (auto& t : threads) t.join();
  // The last reset may have enabled triggers again and the last events may have queued instances,
  // so everything is disabled once more after the other threads have ended.
  f.reg->DisableAll(f.d());
  EXPECT_TRUE(WaitUntil([&] { return CoroutineCount(f.d(), false) == 0; }));
}

TEST(TriggerDie, EndsEveryActionOfTheTurtleWhenTwoCallItAtOnce) {
  TriggerFixture f;
  // The handlers' "die" reaches triggers through the process-wide registries, so the fixture's
  // registry is installed there for this test.
  SetTriggerRegistries(f.reg, nullptr);
  auto runner = f.Store("verire", "keyp", "k1", "noqueue", {"print \"runs", "forever [ ]"});
  // The wait gives all three handlers time to start and lets the two "die" calls fall close
  // together, so that each turtle-wide stop meets the other.
  auto a = f.Store("verire", "keyp", "k2", "noqueue", {"wait 1", "die"});
  auto b = f.Store("verire", "keyp", "k3", "noqueue", {"wait 1", "die"});
  f.Fire("keyp", "a");
  ASSERT_TRUE(WaitUntil([&] { return f.console.Count("runs") == 1; }));
  EXPECT_TRUE(WaitUntil([&] {
    return !runner->HasExecuting() && !a->HasExecuting() && !b->HasExecuting() &&
           CoroutineCount(f.d(), false) == 0;
  }));
  // Puts fresh registries in place, so that later tests do not reach this fixture's registry and
  // its driver.
  SetTriggerRegistries(nullptr, nullptr);
}

}  // namespace
}  // namespace gq::logo
