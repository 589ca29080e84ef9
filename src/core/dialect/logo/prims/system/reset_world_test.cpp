#include "core/dialect/logo/prims/system/reset_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/logo_var_table.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"
#include "files/testing/testutil.h"
#include "files/users.h"
#include "utils/testing/thread_checker.h"

namespace gq::logo {
namespace resetworld_test {

using namespace std::chrono_literals;

// The world's side of the reset, as a log of what was asked.
class ResetWorldLog : public testsupport::TurtleTestWorld {
 public:
  // Entries stand in call order, so tests can check the first and last steps as well as whether a
  // step ran.
  std::vector<std::string> log;
  // What Settled answers, whatever level is asked about. False makes the world look busy for as
  // long as the test leaves it so.
  bool settled = true;
  // Holds the latest BlockHatching value, so a test can tell that the block was lifted and not
  // merely that it was once set.
  bool blocked = false;

  void BlockHatching(bool on) override {
    blocked = on;
    log.push_back(on ? "block" : "unblock");
  }
  void ResetAll(bool system) override { log.push_back(system ? "resetall system" : "resetall"); }
  void RestoreFrozen(const std::string& t) override { log.push_back("frozen " + t); }
  void ResetSpace(const std::string& space, bool system) override {
    log.push_back("resetspace " + space + (system ? " system" : ""));
  }
  void ResetModel(const std::string& t) override { log.push_back("model " + t); }
  bool Settled(bool) override { return settled; }
  void FinishReset() override { log.push_back("finish"); }
  // Logs first and then really erases, so a test may check the log or the world's contents and
  // find them in agreement.
  void EraseTurtle(const std::string& t) override {
    log.push_back("erase " + t);
    TurtleTestWorld::EraseTurtle(t);
  }
  // Logged as "make" even if the turtle already exists: the entry shows that the reset asked for
  // the turtle, not that a new one came of it.
  Status GetTurtleOrCreate(const std::string& t) override {
    log.push_back("make " + t);
    return TurtleTestWorld::GetTurtleOrCreate(t);
  }
  // Compares whole entries: "resetall" does not match "resetall system", which lets tests tell the
  // two levels apart.
  bool Has(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
};

// The full vocabulary over the logging world, with the workspace host.
struct ResetDriver {
  std::shared_ptr<ResetWorldLog> world = std::make_shared<ResetWorldLog>();
  std::shared_ptr<testsupport::PrintingRegistry> registry =
      std::make_shared<testsupport::PrintingRegistry>();
  // The reset's waits keep time on the driver's clock: here one that moves only when they sleep.
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();
  LogoDriverPtr d;

  // The three turtles are added before SetTurtle names one of them. The fake clock goes in as soon
  // as the driver exists, ahead of any reset, so no wait of a test is timed by another clock.
  ResetDriver() {
    registry->inner = LanguageRegistry();
    for (const char* name : {"verire", "snappy", "libby"}) world->Add(name);
    DriverServices s;
    s.Registry = registry;
    s.World = world;
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SleepAccumulator.clock = clock;
    d->SetTurtle("verire");
    // A global that the waits consult: false means there is no window, and waiting for frames ends
    // at once.
    settings::WindowDrawing = false;
  }
  ~ResetDriver() { settings::WindowDrawing = false; }

  std::shared_ptr<types::Turtle> T(const std::string& name) { return world->Lookup(name).Turtle; }
  // Returns void because ASSERT_TRUE needs that. A missing table fails the test and leaves this
  // helper, but the calling test goes on.
  void SetVar(const std::string& turtle, const std::string& value) {
    auto g = world->Globals(turtle);
    ASSERT_TRUE(g) << turtle;
    (void)g->Set("x", types::NewToken(types::TokenType::NUMBER, value));
  }
  // True for any global at all, not just "x". A turtle without a table counts as having none, so
  // an erased turtle and an emptied one both give false.
  bool HasVar(const std::string& turtle) {
    auto g = world->Globals(turtle);
    return g && !g->GetNames().empty();
  }
  // The time the reset's waits slept so far.
  std::chrono::nanoseconds Slept() const {
    std::chrono::nanoseconds sum{0};
    for (auto d : clock->Sleeps()) sum += d;
    return sum;
  }
};

// With no window, a world that reports itself settled and no live logoroutine, none of the waits
// has anything to wait for, so the slept time must be exactly zero.
TEST(Reset, EveryKindReturnsWithoutAWindow) {
  for (const char* name : {"reset", "initialize", "resetspace"}) {
    ResetDriver r;
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), name).has_value()) << name;
    EXPECT_EQ(r.Slept(), 0ns) << name;
  }
}

TEST(Reset, WaitsOnAStillWindowAreBounded) {
  ResetDriver r;
  settings::WindowDrawing = true;  // a window that never draws a frame
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  // With frames never arriving, the wait has to run to its bound of 300 ms. The upper limit of 900
  // ms leaves room for further short pauses but not for an unbounded wait.
  EXPECT_GE(r.Slept(), kResetFrameWait) << "the reset waits for the frames";
  EXPECT_LT(r.Slept(), kResetFrameWait * 3);
  // A world that never settles holds initialize only until a halt.
  r.world->settled = false;
  // Set before the run, so the halt is already there when the waits begin. Without it the
  // unsettled world would hold initialize for up to kResetSettleWait, 2000 ms, far over the 300 ms
  // allowed below.
  r.d->HaltImmediate = true;
  // Slept() adds up since the driver was made and so includes the first reset; only the difference
  // belongs to initialize.
  const auto before = r.Slept();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_LT(r.Slept() - before, kResetFrameWait);
}

TEST(Reset, ClosingStepsRunLast) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  ASSERT_FALSE(r.world->log.empty());
  EXPECT_EQ(r.world->log.front(), "block");
  EXPECT_EQ(r.world->log.back(), "unblock");
  // The entry just before the last one: finishing must come while hatching is still blocked, and
  // the block is lifted after it.
  EXPECT_EQ(r.world->log[r.world->log.size() - 2], "finish");
  EXPECT_FALSE(r.world->blocked);
  EXPECT_FALSE(settings::ForceNoReuse.load());
}

TEST(Reset, DottedTurtlesAreErasedAndNotMadeAgain) {
  for (const char* name : {"reset", "initialize"}) {
    ResetDriver r;
    r.world->Add(".tmp");
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), name).has_value());
    EXPECT_TRUE(r.world->Has("erase .tmp")) << name;
    EXPECT_FALSE(r.world->Has("make .tmp")) << name;
    // Shows that turtles were in fact made again in this run, so the missing "make .tmp" means the
    // dotted turtle was passed over.
    EXPECT_TRUE(r.world->Has("make verire")) << name;
  }
}

TEST(Reset, SystemTurtlesOnlyForASystemCaller) {
  ResetDriver r;
  auto sys = r.world->Add("systemx");
  // The level is a flag on the turtle, and the same turtle is the caller in the second half. The
  // name "systemx" alone is not what the test relies on.
  sys->System = true;
  r.SetVar("verire", "1");
  r.SetVar("systemx", "2");
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  EXPECT_FALSE(r.HasVar("verire"));
  EXPECT_TRUE(r.HasVar("systemx")) << "an ordinary caller leaves system turtles alone";
  EXPECT_FALSE(r.world->Has("make systemx"));
  EXPECT_TRUE(r.world->Has("resetall"));

  // Emptied so that the checks below see the second run alone; "resetall" from the first would
  // otherwise still be found.
  r.world->log.clear();
  ASSERT_TRUE(RunReset(*r.d, sys, "reset").has_value());
  EXPECT_FALSE(r.HasVar("systemx"));
  EXPECT_TRUE(r.world->Has("make systemx"));
  EXPECT_TRUE(r.world->Has("resetall system"));
}

TEST(Reset, FrozenTracksComeBackOnlyAfterReset) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  EXPECT_TRUE(r.world->Has("frozen verire"));
  r.world->log.clear();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_FALSE(r.world->Has("frozen verire"));
  // The caller is an ordinary turtle, yet initialize works at system level, unlike reset, which
  // takes its level from the caller.
  EXPECT_TRUE(r.world->Has("resetall system"));
}

TEST(Reset, ResetspaceWithoutACallerResetsHome) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, nullptr, "resetspace").has_value());
  EXPECT_TRUE(r.world->Has("resetspace home"));
  EXPECT_FALSE(r.world->Has("resetall"));
  EXPECT_FALSE(r.world->Has("finish")) << "resetspace has no closing step of its own";
}

// Logoroutines as a host lists them: a routine of "bob" that reports dying until it has been
// listed a given number of times, then dead.
class RoutineHost : public WorkspaceHost {
 public:
  // Counts the listings, which is how often the wait looked. Atomic, like the stop count, so it
  // can be read and raised from different threads.
  std::atomic<int> listed{0};
  int dyingFor = 0;
  std::string owner = "bob";
  std::vector<CoroutineInfo> ListCoroutines(LogoDriver&) override {
    const int n = ++listed;
    CoroutineInfo routine;
    routine.Id = "1";
    routine.Turtle = owner;
    // The count starts at 1, so with dyingFor 3 the looks 1, 2 and 3 report "dying" and the fourth
    // "dead". With 0 the routine is dead from the first look.
    routine.State = n <= dyingFor ? "dying" : "dead";
    // Keeps how many stop requests had come in before the first look, the moment at which waiting
    // starts.
    if (n == 1) stopsAtFirstList = stopped.load();
    return {routine};
  }
  // Counts the request and nothing more: the routine's state depends on the number of listings
  // alone, so a test decides how long it lingers.
  void StopCoroutinesOwnedBy(LogoDriver&, const std::string&, bool) override { ++stopped; }
  std::atomic<int> stopped{0};
  // Stays -1 if the routines were never listed, which no stop count can equal.
  int stopsAtFirstList = -1;
};

// The wait polls every few milliseconds up to its pause: one pause is a handful of looks at most,
// however slow the machine.
constexpr int kListsInOnePause = 12;

TEST(Reset, AThousandTurtlesPauseOnce) {
  ResetDriver r;
  auto host = std::make_shared<RoutineHost>();
  // Far more looks than a test can make, so the routine stays "dying" throughout and the wait has
  // to end by its own limit.
  host->dyingFor = 1000000;
  // The routine belongs to one of the turtles being erased; one of an outsider would not hold the
  // wait at all.
  host->owner = "t0";
  r.d->services.Host = host;
  std::vector<std::string> turtles;
  for (int i = 0; i < 1000; ++i) {
    turtles.push_back("t" + std::to_string(i));
    r.world->Add(turtles.back());
    r.SetVar(turtles.back(), "1");
  }
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  // Every routine is told to stop before the one wait begins.
  EXPECT_GE(host->stopped.load(), 1000);
  // Equal counts mean that no stop request came after waiting had begun. Stopping and waiting
  // turtle by turtle would give a smaller number at the first look.
  EXPECT_EQ(host->stopsAtFirstList, host->stopped.load());
  // A pause for each of the thousand turtles would list the routines at least a thousand times;
  // twelve is enough for one pause.
  EXPECT_LE(host->listed.load(), kListsInOnePause);
  EXPECT_FALSE(r.HasVar("t0"));
  EXPECT_FALSE(r.HasVar("t999"));
}

TEST(Reset, ErasingGlobalsWaitsOnlyWhileTheTurtlesRoutinesLive) {
  struct Case {
    const char* label;
    int dyingFor;
    std::string owner;
    // Lower and upper limit on the looks. One look is needed to learn that nothing is alive; the
    // routine with dyingFor 3 needs three that find it dying and a fourth that finds it dead.
    int minLists, maxLists;
  };
  const std::vector<Case> cases = {
      {"no live routine", 0, "bob", 1, 1},
      {"a routine of another turtle", 1000000, "carol", 1, 1},
      {"a routine that dies after three looks", 3, "bob", 4, 4},
  };
  for (const auto& c : cases) {
    ResetDriver r;
    auto host = std::make_shared<RoutineHost>();
    host->dyingFor = c.dyingFor;
    host->owner = c.owner;
    r.d->services.Host = host;
    r.world->Add("bob");
    r.SetVar("bob", "1");
    EraseGlobalsAll(*r.d, {"bob"}, false);
    EXPECT_GE(host->listed.load(), c.minLists) << c.label;
    EXPECT_LE(host->listed.load(), c.maxLists) << c.label;
    EXPECT_FALSE(r.HasVar("bob")) << c.label;
  }
  // One that never dies holds the erasure for the pause and no longer.
  ResetDriver r;
  auto host = std::make_shared<RoutineHost>();
  host->dyingFor = 1000000;
  r.d->services.Host = host;
  r.world->Add("bob");
  r.SetVar("bob", "1");
  EraseGlobalsAll(*r.d, {"bob"}, false);
  // The fake clock advances by what is slept, so this shows that the pause was used nearly in full
  // before the globals were emptied.
  EXPECT_GE(r.Slept(), 45ms);
  EXPECT_LE(host->listed.load(), kListsInOnePause);
  EXPECT_FALSE(r.HasVar("bob"));
}

TEST(Reset, ResetallRunsEveryStepWhateverOneAnswers) {
  ResetDriver r;
  std::vector<std::string> ran;
  for (const char* step :
       {"reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain"}) {
    auto it = r.d->CommandTable.find(step);
    ASSERT_NE(it, r.d->CommandTable.end()) << step;
    const std::string name = step;
    // A copy of the command's entry, so its other fields stay as they are and the entry it was
    // copied from keeps its own handler.
    auto spec = std::make_shared<CommandSpec>(*it->second);
    // Takes ran by reference, to gather all steps in one list, and name by value, because that
    // variable ends with its loop round while the handler lives on.
    spec->Handler = [&ran, name](LogoDriver&, types::Turtle*, const std::string&,
                                 const types::TokenList&,
                                 const types::TokenList&) -> Result<types::TokenPtr> {
      ran.push_back(name);
      // The second of five steps fails, so three more stand after it to show that the sequence
      // goes on.
      if (name == "resettext") return Fail("broken");
      return types::TokenPtr{};
    };
    r.d->CommandTable.Set(name, spec);
  }
  auto out = r.d->RunCommandLines({"resetall"});
  EXPECT_TRUE(out.has_value());
  // Comparing the whole list checks the order too, and that each step ran exactly once.
  EXPECT_EQ(ran, (std::vector<std::string>{"reset", "resettext", "cleartext", "clearallfrozen",
                                           "clearallterrain"}));
}

TEST(Reset, ThePrimitivesReachTheReset) {
  ResetDriver r;
  // The variable belongs to libby while the driver's turtle is verire, so its loss shows that
  // reset reaches beyond the turtle that typed it.
  r.SetVar("libby", "1");
  ASSERT_TRUE(r.d->RunCommandLines({"reset"}).has_value());
  EXPECT_FALSE(r.HasVar("libby"));
  EXPECT_TRUE(r.world->Has("resetall"));
  r.world->log.clear();
  ASSERT_TRUE(r.d->RunCommandLines({"resetspace"}).has_value());
  EXPECT_TRUE(r.world->Has("resetspace home"));
}

// What the reset asks of hatchlings, bales, music and the hatch blocker.
struct ResetServicesLog : WorkspaceServices {
  std::vector<std::string> log;
  void SetBlockHatchesFor(const std::string& owner, bool on) override {
    log.push_back(std::string(on ? "block " : "unblock ") + owner);
  }
  void StopAllHatchlings(bool system) override {
    log.push_back(system ? "hatchlings system" : "hatchlings");
  }
  void StopAllBales(bool system) override { log.push_back(system ? "bales system" : "bales"); }
  void ClearHatchlingManagers() override { log.push_back("hatchling managers"); }
  void StopMusic() override { log.push_back("music"); }
  // Left out of the log, as is Sleep, so neither can turn up as the first or last entry where the
  // tests look for the hatch block. Sleep also returns at once, costing no real time.
  void StopAudio() override {}
  void Sleep(std::chrono::milliseconds) override {}
  bool Has(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
};

// The reset with a services log, a media store and a recorder of what it sends to slot 0.
struct ResetScene : ResetDriver {
  std::shared_ptr<ResetServicesLog> services = std::make_shared<ResetServicesLog>();
  std::shared_ptr<MemoryMediaStore> media = std::make_shared<MemoryMediaStore>();
  std::shared_ptr<testsupport::RecordingSubscriber> sent =
      std::make_shared<testsupport::RecordingSubscriber>();

  // The services, the media store and the subscription are installed outside this object, and the
  // destructor has to take them out again.
  ResetScene() {
    SetWorkspaceServices(services);
    SetMediaStore(media);
    for (auto kind :
         {servicebus::ClearAllFrozen, servicebus::GQUICommand, servicebus::ClearAllVectors,
          servicebus::OnTriggerReset, servicebus::OnTriggerSystemReset}) {
      servicebus::Subscribe(0, kind, sent);
    }
  }
  // Runs before the members and the ResetDriver base are destroyed, so the recorder is
  // unsubscribed while it still exists. The settings a test may have changed go back to their
  // defaults here, even when an assertion ended the test early.
  ~ResetScene() {
    servicebus::Unsubscribe(0, sent.get());
    SetWorkspaceServices(nullptr);
    SetMediaStore(nullptr);
    SetTriggerRegistries(nullptr, nullptr);
    apple2helpers::SetWebEditorBridge(nullptr);
    settings::PreserveImagesSounds = false;
    settings::WASMProjectCreators.Set({});
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    SetWrapMode("left");
  }
  void AddMedia() {
    ASSERT_TRUE(media->AddImage("pic", *EncodePNG(1, 1, {1, 2, 3, 255})).has_value());
    ASSERT_TRUE(media->AddSound("boom", {1, 2, 3}, "audio/ogg").has_value());
  }
};

struct BrowserOpen : apple2helpers::WebEditorBridge {
  bool ServerRunning() override { return true; }
};

// Each piece of state is first moved away from its starting value; otherwise an initialize that
// left it alone would pass unnoticed.
TEST(Reset, InitializeStartsTheDriversStateAfresh) {
  ResetScene r;
  r.AddMedia();
  SetSoundSquelchLevel(0.5);
  SetWrapMode("right");
  r.d->SleepInterval = std::chrono::milliseconds(3);
  r.d->StepExecMode = stepPaused;
  r.d->Paused = true;
  auto trigger = std::make_shared<TurtleTriggerState>();
  trigger->Turtle = "verire";
  trigger->Type = "keyp";
  trigger->Name = "k";
  TRIGGERS()->StoreTrigger(*r.d, trigger);
  r.d->Family->BaleProcs->insert({"herd", nullptr});
  r.world->Lookup("snappy").Turtle->ViewDir = {0, 0.6, -0.8};
  // A value unlike the expected one. The result must be snappy's view direction reversed: {0, 0.6,
  // -0.8} set above gives {0, -0.6, 0.8}.
  settings::LinesNormal.Set({9, 9, 9});

  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_EQ(r.media->ImageCount(), 0u);
  EXPECT_EQ(r.media->SoundCount(), 0u);
  EXPECT_EQ(SoundSquelchLevel(), kDefaultSoundSquelchLevel);
  EXPECT_EQ(GetWrapMode(), "left");
  // 5000 ns is 5 microseconds, well apart from the 3 ms set before the run.
  EXPECT_EQ(r.d->SleepInterval, std::chrono::nanoseconds(5000));
  EXPECT_EQ(r.d->StepExecMode, stepDisabled);
  EXPECT_FALSE(r.d->Paused.load());
  EXPECT_FALSE(TRIGGERS()->GetTrigger("verire", "keyp", "k"));
  EXPECT_TRUE(r.d->Family->BaleProcs->empty()) << "every bale goes with its procedures";
  EXPECT_EQ(settings::LinesNormal.Get(), (settings::Vec3{0, -0.6, 0.8}));
  const auto frozen = r.sent->Of(servicebus::ClearAllFrozen);
  // An assertion that stops the test, since the lines after it read the first element. The payload
  // must be true although the caller is an ordinary turtle.
  ASSERT_EQ(frozen.size(), 1u);
  ASSERT_TRUE(frozen[0].As<bool>());
  EXPECT_TRUE(*frozen[0].As<bool>());
  EXPECT_TRUE(r.sent->Texts(servicebus::GQUICommand).empty()) << "no browser, no overlay command";
  EXPECT_TRUE(r.sent->Of(servicebus::ClearAllVectors).size() <= 1u)
      << "only the erasure of every turtle clears";
}

TEST(Reset, InitializeKeepsImagesAndSoundsOnlyWhenAsked) {
  for (const bool preserve : {false, true}) {
    ResetScene r;
    r.AddMedia();
    settings::PreserveImagesSounds = preserve;
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
    EXPECT_EQ(r.media->ImageCount(), preserve ? 1u : 0u) << preserve;
    EXPECT_EQ(r.media->SoundCount(), preserve ? 1u : 0u) << preserve;
    // reset never touches them.
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
    // In the preserve round one image is still there to lose, and the count must stay 1. In the
    // other round initialize has already brought it to 0.
    EXPECT_EQ(r.media->ImageCount(), preserve ? 1u : 0u) << preserve;
  }
}

TEST(Reset, ABrowserHidesTheOverlayAndNamesTheCreators) {
  ResetScene r;
  apple2helpers::SetWebEditorBridge(std::make_shared<BrowserOpen>());
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_EQ(r.sent->Texts(servicebus::GQUICommand), (std::vector<std::string>{"hide-overlay"}));
  EXPECT_FALSE(settings::WASMProjectCreators.Get().empty());
  // An ordinary reset clears the browser's vectors for ordinary turtles only.
  r.sent->Clear();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  const auto cleared = r.sent->Of(servicebus::ClearAllVectors);
  ASSERT_EQ(cleared.size(), 1u);
  // Checks that the message carries a bool before reading it; a false payload is the ordinary
  // level, matching the caller.
  ASSERT_TRUE(cleared[0].As<bool>());
  EXPECT_FALSE(*cleared[0].As<bool>());
}

TEST(Reset, StopsHatchlingsAndBalesAtTheCallersLevel) {
  struct Case {
    std::string name;
    bool systemCaller;
    // Entries that must and must not appear. As they match whole, listing "bales" as absent beside
    // a wanted "bales system" rules out a second stop at the ordinary level.
    std::vector<std::string> want, absent;
  };
  const std::vector<Case> cases = {
      {"reset",
       false,
       {"hatchlings", "bales", "music", "hatchling managers"},
       {"hatchlings system", "bales system"}},
      {"reset", true, {"hatchlings system", "bales system", "music"}, {"bales"}},
      {"initialize", false, {"hatchlings system", "bales system", "music"}, {"bales"}},
      {"resetspace",
       false,
       {"hatchlings", "hatchling managers"},
       {"bales", "bales system", "music"}},
  };
  for (const auto& c : cases) {
    ResetScene r;
    auto caller = r.T("verire");
    caller->System = c.systemCaller;
    ASSERT_TRUE(RunReset(*r.d, caller, c.name).has_value());
    const std::string label = c.name + (c.systemCaller ? " (system)" : "");
    for (const auto& w : c.want) EXPECT_TRUE(r.services->Has(w)) << label << ": " << w;
    for (const auto& a : c.absent) EXPECT_FALSE(r.services->Has(a)) << label << ": " << a;
    ASSERT_FALSE(r.services->log.empty()) << label;
    // Blocking comes before anything is stopped and unblocking after the last stop, so nothing new
    // hatches in between. The "*" is the owner the block is set for.
    EXPECT_EQ(r.services->log.front(), "block *") << label;
    EXPECT_EQ(r.services->log.back(), "unblock *") << label;
  }
}

TEST(Reset, ResetTurnsEveryTriggerOnAgainAndAnnouncesItself) {
  for (const bool system : {false, true}) {
    ResetScene r;
    auto trigger = std::make_shared<TurtleTriggerState>();
    trigger->Turtle = "verire";
    trigger->Type = "keyp";
    trigger->Name = "k";
    trigger->Disabled = true;
    // The test keeps its own pointer to the trigger and later reads Disabled through it, so
    // turning the trigger on must change this very object.
    TRIGGERS()->StoreTrigger(*r.d, trigger);
    auto caller = r.T("verire");
    caller->System = system;
    ASSERT_TRUE(RunReset(*r.d, caller, "reset").has_value());
    EXPECT_FALSE(trigger->Disabled) << system;
    // One announcement per reset, chosen by the caller's level: an ordinary caller gives 1 and 0
    // on these two lines, a system caller 0 and 1.
    EXPECT_EQ(r.sent->Of(servicebus::OnTriggerReset).size(), system ? 0u : 1u);
    EXPECT_EQ(r.sent->Of(servicebus::OnTriggerSystemReset).size(), system ? 1u : 0u);
    // resetspace restarts the triggers too: every name resets the registries.
    trigger->Disabled = true;
    ASSERT_TRUE(RunReset(*r.d, caller, "resetspace").has_value());
    EXPECT_FALSE(trigger->Disabled) << system;
  }
}

// ---- on the slot's world ----

// The driver over the slot's own world (the vector buffer), as the program makes it.
struct WorldReset {
  // Made as a member, and so before the constructor body builds the world and the driver that work
  // on slot 0.
  std::shared_ptr<types::VectorBuffer> buffer = types::NewVectorBufferMapped(0, false);
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();
  LogoDriverPtr d;
  WorldReset() {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.World = NewBufferTurtleWorld();
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SleepAccumulator.clock = clock;
    d->SetTurtle("verire");
    settings::WindowDrawing = false;
  }
  // Takes the buffer out of the slot, so a later test does not find this one's turtles.
  ~WorldReset() { types::SetVBuffer(nullptr); }
  // Sorted, so that comparisons do not depend on the order in which the buffer hands out its
  // names.
  std::vector<std::string> Names() {
    auto ids = buffer->GetTurtleIDs();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::shared_ptr<types::Turtle> Caller() { return *buffer->GetTurtle("verire"); }
};

TEST(ResetOnTheWorld, InitializeLeavesTheThreeBuiltInsAndReturnsAtOnce) {
  WorldReset w;
  w.buffer->GetTurtleOrCreate("bob");
  w.buffer->GetTurtleOrCreate(".tmp");
  ASSERT_TRUE(RunReset(*w.d, w.Caller(), "initialize").has_value());
  std::chrono::nanoseconds slept{0};
  for (auto d : w.clock->Sleeps()) slept += d;
  // Some sleeping is allowed here, but reaching 2000 ms would mean the wait ran out instead of
  // seeing the world settle.
  EXPECT_LT(slept, kResetSettleWait) << "the world settled without the bound";
  EXPECT_EQ(w.Names(), (std::vector<std::string>{"libby", "snappy", "verire"}));
  EXPECT_EQ(w.d->GetTurtle(), "verire");
}

TEST(ResetOnTheWorld, ResetKeepsTurtlesAndFrozenTracksInitializeDropsThem) {
  WorldReset w;
  auto bob = w.buffer->GetTurtleOrCreate("bob");
  w.buffer->GetTurtleOrCreate(".tmp");
  {
    // FrozenTrack is touched under the turtle's own lock, here and when it is read back. The
    // braces release the lock before RunReset, which works on the same turtle.
    std::lock_guard lock(bob->tm);
    bob->FrozenTrack["shot"] = types::TurtleRenderState{};
  }
  ASSERT_TRUE(RunReset(*w.d, w.Caller(), "reset").has_value());
  EXPECT_EQ(w.Names(), (std::vector<std::string>{"bob", "libby", "snappy", "verire"}));
  // Looked up by name again, because reset erases and makes turtles and the earlier pointer need
  // not be the one now in the world.
  auto again = *w.buffer->GetTurtle("bob");
  {
    std::lock_guard lock(again->tm);
    EXPECT_TRUE(again->FrozenTrack.contains("shot"));
  }
  ASSERT_TRUE(RunReset(*w.d, w.Caller(), "initialize").has_value());
  EXPECT_EQ(w.Names(), (std::vector<std::string>{"libby", "snappy", "verire"}));
}

TEST(ResetOnTheWorld, EraseAllTurtlesEmptiesTheWorld) {
  WorldReset w;
  w.buffer->GetTurtleOrCreate("bob");
  EraseAllTurtlesOf(*w.d);
  // Even the three built-in turtles are gone: this call alone makes none of them again.
  EXPECT_TRUE(w.Names().empty());
}

// ---- the user's gyrodeck ----

// Records which gyrodeck was current when the autosave ran.
struct SavingHost : WorkspaceHost {
  std::vector<std::string> saved;
  // Notes the current gyrodeck's name at the moment of saving and writes no files. Without an
  // active user it records a marker instead of following a null pointer.
  void SaveSpace(LogoDriver&) override {
    auto user = files::USERS()->ActiveUser();
    saved.push_back(user ? user->CurrentSpace().first : "<no user>");
  }
};

class ResetUser : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    // The base goes first because it prepares the home directory whose path the user manager is
    // given; TearDown undoes the two in reverse.
    UserAreaTest::SetUp();
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
  }
  void TearDown() override {
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
};

TEST_F(ResetUser, InitializeSavesTheGyrodeckThenStartsTheUntitledOne) {
  ASSERT_TRUE(files::USERS()->Add("ann").has_value());
  ASSERT_TRUE(files::USERS()->Select("ann").has_value());
  auto user = files::USERS()->ActiveUser();
  ASSERT_TRUE(user);
  user->SwitchSpace("ship", "/ship");
  ResetDriver r;
  auto host = std::make_shared<SavingHost>();
  r.d->services.Host = host;
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  // Exactly one save, made while "ship" was still current. Had the untitled gyrodeck been started
  // first, "untitled" would be recorded here.
  EXPECT_EQ(host->saved, (std::vector<std::string>{"ship"}));
  EXPECT_EQ(user->CurrentSpace().first, "untitled");
  EXPECT_FALSE(user->Description());
}

}  // namespace resetworld_test
}  // namespace gq::logo
