/*
 * Checks the producer's background polls: restarts, clean boots, music delivery and shutdown.
 * Tests raise a setting as a request, then poll with WaitFor until it is served, or use HoldsFor
 * to show that nothing happens for several periods. Music tests either answer a bare machine's
 * tasks on the test thread through ServeUntil and MusicLog, or let real slots run with hooks from
 * FailingSteps and BlockingMusic. Hooks must be armed before the machine is created, because they
 * are attached as each interpreter is made.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/task.h"
#include "core/testing/producer_testutil.h"
#include "core/vm.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using std::chrono::milliseconds;
using testsupport::ProducerTest;
using testsupport::TestInterpreter;
using testsupport::WaitFor;
using utils::testing::HoldsFor;

// No machine exists beforehand, so a restart has to work as a plain creation.
TEST_F(ProducerTest, RestartOfAnEmptySlotCreatesIt) {
  p->StartServices();
  settings::SlotRestart = true;
  EXPECT_TRUE(WaitFor([&] { return p->GetVM(0) != nullptr; }));
  EXPECT_FALSE(settings::SlotRestart.load());
}

// A producer whose polls run in RunUntil starts no thread for them: a restart waits until the
// run starts, and is served there.
TEST_F(ProducerTest, PollsInTheRunServeARestartOnlyWhileTheRunRuns) {
  auto made = NewProducer(memory::NewMemoryMap(), "", ProducerPolls::InRun);
  ASSERT_TRUE(made.has_value()) << made.error().Message;
  ProducerPtr run = *made;
  run->RebootPeriod = milliseconds(20);
  auto old = run->GetVM(0);
  ASSERT_NE(old, nullptr);
  settings::SlotRestart = true;
  // Five periods of 20 ms pass with the flag still up, which shows that no thread polls before
  // RunUntil starts.
  EXPECT_TRUE(HoldsFor([] { return settings::SlotRestart.load(); }, run->RebootPeriod * 5));
  {
    // Leaving this block requests the stop and joins the thread, so the run is over before
    // Shutdown is called.
    std::jthread machine([run](std::stop_token stop) { run->RunUntil(stop); });
    EXPECT_TRUE(WaitFor([&] { return run->GetVM(0) != old && run->GetVM(0) != nullptr; }));
    EXPECT_FALSE(settings::SlotRestart.load());
  }
  run->Shutdown();
  EXPECT_TRUE(old->IsDying());
}

TEST_F(ProducerTest, RestartReplacesTheLiveMachine) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto old = p->GetVM(0);
  p->StartServices();
  settings::SlotRestart = true;
  // The old machine may leave the table before the new one enters it, so both a change and a
  // non-null entry are required.
  EXPECT_TRUE(WaitFor([&] { return p->GetVM(0) != old && p->GetVM(0) != nullptr; }));
  EXPECT_TRUE(old->IsDying());
}

TEST_F(ProducerTest, CleanBootOfAnEmptySlotForgetsVolumesAndCreatesNothing) {
  settings::CobblestowPath.Set("/game.pak");
  settings::PureBootVolume[0].Set("a.dsk");
  settings::PureBootVolume2[0].Set("b.dsk");
  settings::PureBootSmartVolume[0].Set("hd.po");
  // Set to false so that the true checked below must come from the clean boot.
  settings::FirstBoot[0] = false;
  p->StartServices();
  settings::CleanBootRequested = true;
  // The flag is lowered first, the values are cleared right after.
  ASSERT_TRUE(WaitFor([] {
    // The smart volume is the last value the pass clears, so once it reads empty the other values
    // are done as well.
    return !settings::CleanBootRequested.load() && settings::FirstBoot[0].load() &&
           settings::PureBootSmartVolume[0].Get().empty();
  }));
  EXPECT_EQ(settings::CobblestowPath.Get(), "");
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "");
  EXPECT_EQ(settings::PureBootVolume2[0].Get(), "");
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "");
  EXPECT_TRUE(settings::FirstBoot[0].load());
  // A clean boot reboots only a slot that holds a machine, so the empty one must stay empty over
  // three more periods.
  EXPECT_TRUE(HoldsFor([&] { return p->GetVM(0) == nullptr; }, p->RebootPeriod * 3));
  EXPECT_EQ(scope.Services->InterpreterCount(), 0u);
}

TEST_F(ProducerTest, CleanBootIsServedBeforeARestartRaisedWithIt) {
  // Leaves a gap of about 100 ms between the two passes, in which the test can see the restart
  // still pending.
  p->RebootPeriod = milliseconds(100);
  settings::CleanBootRequested = true;
  settings::SlotRestart = true;
  p->StartServices();
  ASSERT_TRUE(WaitFor([] { return !settings::CleanBootRequested.load(); }));
  // The restart waits for the next pass, a whole period later.
  EXPECT_TRUE(settings::SlotRestart.load());
  EXPECT_EQ(p->GetVM(0), nullptr);
  EXPECT_TRUE(WaitFor([&] { return p->GetVM(0) != nullptr; }));
  EXPECT_FALSE(settings::SlotRestart.load());
  EXPECT_EQ(scope.Services->InterpreterCount(), 1u);
}

// Serves the bare slot's tasks on the test thread, answering with the handler, until the
// condition holds or a second has passed.
bool ServeUntil(VM& vm, const TaskHandler& handler, const std::function<bool()>& done) {
  return WaitFor([&] {
    // Drains all waiting tasks before the condition is tested, since the producer's request stays
    // blocked until its task is answered.
    while (vm.Performer().ServeOne(handler)) {
    }
    return done();
  });
}

// Records what the slot is asked to do. The handler captures this object, so the log has to
// outlive the serving; the mutex covers the lists.
struct MusicLog {
  std::mutex mu;
  std::vector<std::string> actions;
  std::vector<std::any> play_args;
  bool fail_play = false;

  TaskHandler Handler() {
    return [this](const Task& task) {
      std::lock_guard lock(mu);
      actions.push_back(task.Action);
      TaskResponse reply;
      if (task.Action == "vm.music.play") {
        play_args = task.Arguments;
        // The action is logged before the failure is set, so a failed play still counts as an
        // action.
        if (fail_play) reply.Err = Error{"cannot play"};
      }
      return reply;
    };
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return actions.size();
  }
};

TEST_F(ProducerTest, MusicTrackIsStoppedThenPlayedWithLeadInAndFadeIn) {
  auto vm = PlaceBareVM(std::make_shared<TestInterpreter>());
  MusicLog log;
  // 3 and 4 differ, so lead-in and fade-in passed in the wrong order would show.
  settings::MusicLeadin[0] = 3;
  settings::MusicFadein[0] = 4;
  p->StartServices();
  settings::MusicTrack[0].Set("/boot/music.ogg");
  ASSERT_TRUE(ServeUntil(*vm, log.Handler(), [&] { return log.Count() >= 2; }));
  // The track is cleared on the service thread after the play reply comes back, so two logged
  // actions do not yet mean it is empty.
  ASSERT_TRUE(WaitFor([] { return settings::MusicTrack[0].Get().empty(); }));
  std::lock_guard lock(log.mu);
  EXPECT_EQ(log.actions, (std::vector<std::string>{"vm.music.stop", "vm.music.play"}));
  ASSERT_EQ(log.play_args.size(), 3u);
  // The pointer is null when the argument is missing or of another type, so it is tested before
  // being read.
  ASSERT_NE(Argument<std::string>(log.play_args, 0), nullptr);
  EXPECT_EQ(*Argument<std::string>(log.play_args, 0), "/boot/music.ogg");
  ASSERT_NE(Argument<int64_t>(log.play_args, 1), nullptr);
  EXPECT_EQ(*Argument<int64_t>(log.play_args, 1), 3);
  ASSERT_NE(Argument<int64_t>(log.play_args, 2), nullptr);
  EXPECT_EQ(*Argument<int64_t>(log.play_args, 2), 4);
}

TEST_F(ProducerTest, FailedPlayKeepsTheMusicServiceGoing) {
  auto vm = PlaceBareVM(std::make_shared<TestInterpreter>());
  MusicLog log;
  log.fail_play = true;
  p->StartServices();
  settings::MusicTrack[0].Set("bad.ogg");
  ASSERT_TRUE(ServeUntil(*vm, log.Handler(), [&] { return log.Count() >= 2; }));
  // A failed play also clears the track, so it is not tried over and over.
  ASSERT_TRUE(WaitFor([] { return settings::MusicTrack[0].Get().empty(); }));

  settings::MusicTrack[0].Set("good.ogg");
  // Four actions are two stop and play pairs: the failed track's and this one's.
  ASSERT_TRUE(ServeUntil(*vm, log.Handler(), [&] { return log.Count() >= 4; }));
  EXPECT_TRUE(WaitFor([] { return settings::MusicTrack[0].Get().empty(); }));
  std::lock_guard lock(log.mu);
  // Each play overwrites the saved arguments, so these belong to the second track.
  EXPECT_EQ(*Argument<std::string>(log.play_args, 0), "good.ogg");
}

TEST_F(ProducerTest, MusicWaitsForALiveMachine) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  p->Stop();
  p->StartServices();
  settings::MusicTrack[0].Set("later.ogg");
  // The stopped machine is still in the table; the track has to survive ten periods of the service
  // passing it over.
  EXPECT_TRUE(
      HoldsFor([] { return settings::MusicTrack[0].Get() == "later.ogg"; }, p->MusicPeriod * 10));

  // A new machine gets the waiting track.
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  EXPECT_TRUE(WaitFor([] { return settings::MusicTrack[0].Get().empty(); }));
}

// The slot's idle step fails once Fail is raised; the loop then ends through the failure guard
// and asks for a restart. The flag outlives the test body: the slots run until tear-down.
struct FailingSteps {
  std::shared_ptr<std::atomic<bool>> Fail = std::make_shared<std::atomic<bool>>(false);
  // Replaces the services' hook for new interpreters. The shared flag is captured by value, so
  // each interpreter made later keeps it alive and fails with the others.
  void Arm(testsupport::TestServices& services, std::function<void(TestInterpreter&)> more = {}) {
    services.Prepare = [fail = Fail, more](TestInterpreter& e) {
      e.OnInteractive = [fail] {
        if (fail->load()) throw std::runtime_error("step failed");
      };
      if (more) more(e);
    };
  }
  bool FailNow() {
    // Lowered first, so that an earlier request cannot be mistaken for the one the failure raises.
    settings::SlotRestart = false;
    Fail->store(true);
    const bool failed = WaitFor([] { return settings::SlotRestart.load(); });
    // The rebuilt interpreter reads the same flag and would fail as well if it stayed up.
    Fail->store(false);
    // Withdraws the request the failure raised, which leaves the reboot to the test itself.
    settings::SlotRestart = false;
    return failed;
  }
};

bool PlayedMusic(const TestInterpreter& e) {
  for (const auto& call : e.Calls())
    if (call.starts_with("PlayMusic")) return true;
  return false;
}

TEST_F(ProducerTest, MusicForAFailedSlotWaitsForTheRebuiltOne) {
  FailingSteps steps;
  steps.Arm(*scope.Services);
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto failed = scope.Services->LastInterpreter();
  ASSERT_TRUE(steps.FailNow());

  // Runs the service loop directly on a thread of the test, which is stopped and joined when the
  // test body ends.
  std::jthread music([this](std::stop_token stop) { p->Services(stop); });
  settings::MusicTrack[0].Set("kept.ogg");
  EXPECT_TRUE(
      HoldsFor([] { return settings::MusicTrack[0].Get() == "kept.ogg"; }, p->MusicPeriod * 10));

  p->RebootVM(0);
  auto rebuilt = scope.Services->LastInterpreter();
  ASSERT_NE(rebuilt, failed);
  EXPECT_TRUE(WaitFor([&] { return PlayedMusic(*rebuilt); }));
  EXPECT_TRUE(WaitFor([] { return settings::MusicTrack[0].Get().empty(); }));
  // The track must not have reached the old interpreter at any time.
  EXPECT_FALSE(PlayedMusic(*failed));
}

// A player that plays until its music is stopped, or gives up after ten seconds.
struct BlockingMusic {
  std::mutex mu;
  std::condition_variable cv;
  bool playing = false;
  bool stopped = false;
  std::atomic<bool> gave_up{false};

  void Play() {
    std::unique_lock lock(mu);
    playing = true;
    cv.notify_all();
    // The wait releases the mutex, so Stop and Playing can get in meanwhile. Running out of time
    // sets gave_up, which tells a stopped player from an abandoned one.
    if (!cv.wait_for(lock, utils::testing::kPatience * 2, [&] { return stopped; })) gave_up = true;
  }
  void Stop() {
    std::lock_guard lock(mu);
    // A stop that comes before playing has begun is ignored; otherwise it would end the later Play
    // at once.
    if (playing) stopped = true;
    cv.notify_all();
  }
  bool Playing() {
    std::lock_guard lock(mu);
    return playing;
  }
};

TEST_F(ProducerTest, ReplacingAFailedSlotStopsItsMusicAndDoesNotWaitForIt) {
  auto player = std::make_shared<BlockingMusic>();
  auto made = std::make_shared<std::atomic<int>>(0);
  FailingSteps steps;
  // Only the first machine's interpreter plays it; the rebuilt one's stop must not end it.
  steps.Arm(*scope.Services, [player, made](TestInterpreter& e) {
    // fetch_add returns the old count, so only the first interpreter sees 0 and gets the hooks.
    if (made->fetch_add(1) != 0) return;
    e.OnPlayMusic = [player] { player->Play(); };
    e.OnStopMusic = [player] { player->Stop(); };
  });
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  // The zeros are spelled as int64_t because a std::any gives its value back only for the exact
  // type stored.
  auto played = p->GetVM(0)->ExecuteRequest("vm.music.play",
                                            {std::string("song.ogg"), int64_t{0}, int64_t{0}});
  ASSERT_TRUE(played.has_value());
  // Makes sure the player is blocked in Play before the slot fails, or there would be no music for
  // the reboot to stop.
  ASSERT_TRUE(WaitFor([&] { return player->Playing(); }));
  ASSERT_TRUE(steps.FailNow());

  const auto start = std::chrono::steady_clock::now();
  p->RebootVM(0);
  // Building the new machine takes a while on a loaded machine; waiting for the player would
  // take its whole give-up time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
  // False means that the player was not left to run out its time.
  EXPECT_FALSE(player->gave_up.load());
}

TEST_F(ProducerTest, ShutdownEndsServicesAndReboots) {
  // Periods longer than the test's patience: a shutdown that waited one out would show.
  p->RebootPeriod = utils::testing::kPatience * 2;
  p->MusicPeriod = utils::testing::kPatience * 2;
  p->StartServices();
  // The services reach their waits while no restart is asked.
  EXPECT_TRUE(HoldsFor([] { return !settings::SlotRestart.load(); }, milliseconds(10)));
  const auto start = std::chrono::steady_clock::now();
  p->Shutdown();
  // A second call must return promptly as well.
  p->Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
  // A restart raised now finds no service.
  settings::SlotRestart = true;
  EXPECT_TRUE(HoldsFor([] { return settings::SlotRestart.load(); }, milliseconds(30)));
  // After shutdown the producer must refuse to create a machine, even when asked directly.
  EXPECT_FALSE(p->CreateVM(0, nullptr, nullptr).has_value());
}

}  // namespace
}  // namespace gq::core
