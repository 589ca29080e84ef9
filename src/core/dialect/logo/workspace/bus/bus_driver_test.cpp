// The request handler: every kind handled through the real bus, the notification queue and its
// thread, the trigger kinds, the double reset request, pause, halt and the resource kinds.

#include "core/dialect/logo/workspace/bus/bus_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

namespace sb = servicebus;
using testsupport::BusFixture;

struct BusWrongPayload {
  int x = 0;
};

// A trigger reset and a system reset injected: once the loop is idle, each has fired its two
// triggers, in order.
void InjectBothResetsAndExpectTheirFires(BusFixture& f) {
  f.Inject(sb::OnTriggerReset);
  f.Inject(sb::OnTriggerSystemReset);
  ASSERT_TRUE(f.Idle());
  auto fires = f.Fires();
  ASSERT_EQ(fires.size(), 4u);
  EXPECT_EQ(fires[0].Kind, "reset");
  EXPECT_EQ(fires[2].Kind, "systemreset");
}

TEST(LogoBusDriver, SubscribesToEveryKindOfItsTableOnce) {
  auto kinds = LogoBusKinds();
  EXPECT_EQ(kinds.size(), 51u);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(std::adjacent_find(kinds.begin(), kinds.end()), kinds.end());
  EXPECT_TRUE(std::binary_search(kinds.begin(), kinds.end(), sb::PublishProjectEmbed));
}

TEST(LogoBusDriver, EveryKindIsHandledWithAnEmptyAnswerAndAnotherPayloadDoesNothing) {
  // Kinds that read no payload act whatever they get; the rest must ignore a payload of another
  // type.
  const std::vector<sb::ServiceBusRequestType> actWithoutPayload = {sb::SaveWorkspace,
                                                                    sb::EditWorkspace,
                                                                    sb::HaltWorkspace,
                                                                    sb::InitWorkspace,
                                                                    sb::HaltMain,
                                                                    sb::SnapWorkspace,
                                                                    sb::PauseMain,
                                                                    sb::SyncWorkspace,
                                                                    sb::RunPrompt,
                                                                    sb::PauseCont,
                                                                    sb::RequestDictionary,
                                                                    sb::OnTriggerReset,
                                                                    sb::OnTriggerSystemReset,
                                                                    sb::RunFlag,
                                                                    sb::DownloadPNG,
                                                                    sb::PlayerEmbed,
                                                                    sb::BreakRequested,
                                                                    sb::RequestWorkspace};
  for (auto kind : LogoBusKinds()) {
    SCOPED_TRACE(std::string(sb::ServiceBusRequestTypeName(kind)));
    BusFixture f;
    auto result = f.Send(kind, BusWrongPayload{});
    ASSERT_TRUE(result.Received);
    ASSERT_EQ(result.Responses.size(), 1u);
    ASSERT_TRUE(result.Responses[0].has_value());
    EXPECT_EQ(int(result.Responses[0]->Type), 0);
    auto* text = result.Responses[0]->Payload.Get<std::string>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "");
    ASSERT_TRUE(f.Idle());
    if (std::find(actWithoutPayload.begin(), actWithoutPayload.end(), kind) !=
        actWithoutPayload.end())
      continue;
    EXPECT_TRUE(f.out->All().empty()) << f.out->All().front().Type;
    EXPECT_TRUE(f.Fires().empty());
    EXPECT_TRUE(f.Lines().empty());
  }
}

TEST(LogoBusDriver, InjectionsRunOnTheNotificationThreadAndAreDroppedBeforeAndAfterIt) {
  BusFixture f(false);
  f.Inject(sb::OnTriggerReset);
  EXPECT_EQ(f.handler->Dropped(), 1u);
  f.Start();
  InjectBothResetsAndExpectTheirFires(f);
  f.handler->StopNotifications();
  f.consumer.join();
  f.Inject(sb::OnTriggerReset);
  ASSERT_TRUE(f.Idle());
  EXPECT_EQ(f.Fires().size(), 4u);
  EXPECT_EQ(f.handler->Dropped(), 2u);
}

TEST(LogoBusDriver, AnArmedQueueKeepsTheFirstInjectionsAndStartsItsLoopOnce) {
  BusFixture f(false);
  std::atomic<int> launches{0};
  f.handler->ArmNotifications([&](bool launch) {
    ASSERT_TRUE(launch);
    launches.fetch_add(1);
    f.consumer =
        std::jthread([h = f.handler](std::stop_token stop) { h->ConsumeNotifications(stop); });
  });
  EXPECT_TRUE(f.handler->ReceiveNotifications());
  EXPECT_EQ(launches.load(), 0) << "no thread before the first notification";
  InjectBothResetsAndExpectTheirFires(f);
  EXPECT_EQ(launches.load(), 1);
  EXPECT_EQ(f.handler->Dropped(), 0u);
  f.handler->StopNotifications();
  f.consumer.join();
  EXPECT_EQ(launches.load(), 1);
}

TEST(LogoBusDriver, AnArmedQueueEndsUnstartedOnAStopOrADisarm) {
  struct Case {
    const char* name;
    bool disarm;
    std::vector<bool> launches;  // what the launch is told
  };
  for (const Case& c : {Case{"stop", false, {false}}, Case{"disarm", true, {}}}) {
    SCOPED_TRACE(c.name);
    BusFixture f(false);
    std::vector<bool> told;
    f.handler->ArmNotifications([&](bool launch) { told.push_back(launch); });
    if (c.disarm) {
      f.handler->DisarmNotifications();
    } else {
      f.handler->StopNotifications();
    }
    EXPECT_FALSE(f.handler->ReceiveNotifications());
    f.Inject(sb::OnTriggerReset);
    EXPECT_EQ(f.handler->Dropped(), 1u);
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(told, c.launches);
  }
}

TEST(LogoBusDriver, AFullQueueDropsTheRequestInsteadOfBlockingTheInjector) {
  BusFixture f;
  // The notification thread is held inside a handler, so the queue fills up.
  std::atomic<bool> release{false}, inside{false};
  f.d().services.World->Exists("verire");
  LogoBusParts parts;
  parts.Bus = &f.bus;
  parts.RunLine = [](LogoDriver&, const std::string&) -> Status { return {}; };
  auto held = std::make_shared<LogoBusDriver>(f.t->d, parts);
  struct Blocker : sb::ServiceBusSubscriber {
    std::atomic<bool>* release;
    std::atomic<bool>* inside;
    void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
    sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest&) override {
      inside->store(true);
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return {std::nullopt, true};
    }
    void InjectServiceBusRequest(const sb::ServiceBusRequest&) override {}
  };
  auto blocker = std::make_shared<Blocker>();
  blocker->release = &release;
  blocker->inside = &inside;
  // PauseCont announces on the bus; the announcement blocks in the blocker.
  f.bus.UnsubscribeType(0, sb::PauseContState);
  f.bus.Subscribe(0, sb::PauseContState, blocker);
  std::jthread consumer([held](std::stop_token stop) { held->ConsumeNotifications(stop); });
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return held->ReceiveNotifications(); }));
  sb::ServiceBusRequest r;
  r.Type = sb::PauseCont;
  held->InjectServiceBusRequest(r);
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return inside.load(); }));
  for (size_t i = 0; i < LogoBusDriver::kQueueSize; ++i) held->InjectServiceBusRequest(r);
  EXPECT_EQ(held->Dropped(), 0u);
  const auto start = std::chrono::steady_clock::now();
  held->InjectServiceBusRequest(r);
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience)
      << "a full queue drops";
  EXPECT_EQ(held->Dropped(), 1u);
  release = true;
  held->StopNotifications();
  consumer.join();
}

TEST(LogoBusDriver, InputKindsFireTheirTriggersWithTheirArguments) {
  struct Case {
    sb::ServiceBusRequestType kind;
    sb::PayloadValue payload;
    std::string trigger, args;
    bool bales;
  };
  const Case cases[] = {
      {sb::OnTriggerKeyPressed, int32_t('a'), "keyp", "ID:a", true},
      {sb::OnTriggerKeyPressed, int32_t(-5), "keyp", "ID:\xEF\xBF\xBD", true},
      {sb::OnTriggerKeyPressed, int32_t(0xD800), "keyp", "ID:\xEF\xBF\xBD", true},
      {sb::OnTriggerKeyPressed, int32_t(0x110000), "keyp", "ID:\xEF\xBF\xBD", true},
      {sb::OnTriggerKeyPressed, int32_t(0x47F), "keyp", "ID:\xD1\xBF", true},
      {sb::OnTriggerPaddleButtonPressed, int64_t(1), "buttonp", "NUM:1", true},
      {sb::OnTriggerPaddleMove, sb::PaddleValues{{0.5, 1, 0, 0.25}}, "paddle",
       "LIST[NUM:127 NUM:254 NUM:0 NUM:63]", true},
      {sb::OnTriggerPaddleMove,
       sb::PaddleValues{{-0.5, 7, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}},
       "paddle", "LIST[NUM:0 NUM:254 NUM:0 NUM:254]", true},
      {sb::MousePosition, sb::MousePositionState{1.5, -2, 0, 0, 0, 0}, "mouse",
       "LIST[NUM:1.5 NUM:-2]", true},
      {sb::OnTriggerReset, {}, "reset", "ID:reset", true},
      {sb::OnTriggerSystemReset, {}, "systemreset", "ID:systemreset", true},
      {sb::OnNearMissile, sb::NearMissile{"bob", 2.5, "m1", "rock"}, "nearmissile",
       "ID:bob ID:m1 ID:rock NUM:2.5", true},
      {sb::RunFlag, {}, "flag", "ID:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger + " " + c.args);
    BusFixture f;
    f.Send(c.kind, c.payload);
    auto fires = f.Fires();
    std::erase_if(fires, [](const testsupport::Fired& x) { return x.Kind == "resetall"; });
    ASSERT_EQ(fires.size(), c.bales ? 2u : 1u);
    EXPECT_EQ(fires[0].Registry, "turtles");
    EXPECT_EQ(fires[0].Kind, c.trigger);
    EXPECT_EQ(fires[0].Args, c.args);
    if (c.bales) {
      EXPECT_EQ(fires[1].Registry, "bales");
      EXPECT_EQ(fires[1].Args, c.args);
    }
  }
}

TEST(LogoBusDriver, PaddleMoveStoresTheClampedValuesInTheFirstFourRecords) {
  BusFixture f;
  settings::PaddleStates[4].Value = 99;
  f.Send(sb::OnTriggerPaddleMove, sb::PaddleValues{{0.5, 1, 0, 0.25}});
  EXPECT_EQ(settings::PaddleStates[0].Value.load(), 127u);
  EXPECT_EQ(settings::PaddleStates[1].Value.load(), 254u);
  EXPECT_EQ(settings::PaddleStates[2].Value.load(), 0u);
  EXPECT_EQ(settings::PaddleStates[3].Value.load(), 63u);
  EXPECT_EQ(settings::PaddleStates[4].Value.load(), 99u);
  f.Send(sb::OnTriggerPaddleMove, sb::PaddleValues{{-1, 2, std::nan(""), 0}});
  EXPECT_EQ(settings::PaddleStates[0].Value.load(), 0u);
  EXPECT_EQ(settings::PaddleStates[1].Value.load(), 254u);
  EXPECT_EQ(settings::PaddleStates[2].Value.load(), 0u);
  for (auto& p : settings::PaddleStates) p.Value = 0;
}

TEST(LogoBusDriver, RunFlagHaltsResetsTheTurtleTriggersAndFiresNoBaleTriggers) {
  BusFixture f;
  f.Send(sb::RunFlag);
  auto fires = f.Fires();
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_EQ(fires[0].Registry, "turtles");
  EXPECT_EQ(fires[0].Kind, "resetall");
  EXPECT_EQ(fires[1].Kind, "flag");
  EXPECT_EQ(f.services->halts.load(), 1);
}

TEST(LogoBusDriver, TwoResetRequestsWithinHalfASecondResetWithARedFlash) {
  struct Case {
    std::chrono::milliseconds gap;
    bool resets;
  } cases[] = {{std::chrono::milliseconds(499), true}, {std::chrono::milliseconds(500), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap.count());
    BusFixture f;
    // The first request ever only records the time.
    f.Send(sb::InitWorkspace);
    ASSERT_TRUE(f.Idle());
    EXPECT_TRUE(f.Lines().empty());
    f.now += c.gap;
    f.Send(sb::InitWorkspace);
    ASSERT_TRUE(f.Idle());
    if (c.resets) {
      EXPECT_EQ(f.Lines(), std::vector<std::string>{"initialize"});
    } else {
      EXPECT_TRUE(f.Lines().empty());
    }
  }
}

TEST(LogoBusDriver, TheRedFlashRestoresTheColourAfterItsTime) {
  struct ColourWorld : SimpleTurtleWorld {
    std::mutex mu;
    std::array<uint8_t, 4> colour{1, 2, 3, 4};
    std::vector<std::array<uint8_t, 4>> set;
    std::optional<std::array<uint8_t, 4>> BGColor() override {
      std::lock_guard lock(mu);
      return colour;
    }
    void SetBGColor(std::array<uint8_t, 4> c) override {
      std::lock_guard lock(mu);
      colour = c;
      set.push_back(c);
    }
  };
  BusFixture f;
  auto world = std::make_shared<ColourWorld>();
  f.d().services.World = world;
  f.Send(sb::InitWorkspace);
  f.now += std::chrono::milliseconds(100);
  f.Send(sb::InitWorkspace);
  {
    std::lock_guard lock(world->mu);
    ASSERT_GE(world->set.size(), 1u);
    EXPECT_EQ(world->set[0], (std::array<uint8_t, 4>{255, 0, 0, 255}));
  }
  (void)utils::testing::WaitUntil([&] {
    std::lock_guard lock(world->mu);
    return world->set.size() == 2;
  });
  std::lock_guard lock(world->mu);
  ASSERT_EQ(world->set.size(), 2u);
  EXPECT_EQ(world->set[1], (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(LogoBusDriver, SaveAndEditRequestsHaltThenRunTheirCommandOnTheWorker) {
  struct Case {
    sb::ServiceBusRequestType kind;
    std::string line;
  } cases[] = {{sb::SaveWorkspace, "save"}, {sb::EditWorkspace, "ed"}};
  for (const auto& c : cases) {
    BusFixture f;
    f.Inject(c.kind);
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(f.services->halts.load(), 1);
  }
}

TEST(LogoBusDriver, BreakRequestHaltsUnlessNoEscape) {
  BusFixture f;
  settings::NoEscape = true;
  f.Send(sb::BreakRequested);
  EXPECT_EQ(f.services->halts.load(), 0);
  settings::NoEscape = false;
  f.Send(sb::BreakRequested);
  EXPECT_EQ(f.services->halts.load(), 1);
}

TEST(LogoBusDriver, PauseContInvertsTheSettingAndAnnouncesIt) {
  BusFixture f;
  f.Send(sb::PauseCont);
  f.Send(sb::PauseCont);
  auto sent = f.out->Of(sb::PauseContState);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(*sent[0].As<bool>());
  EXPECT_FALSE(*sent[1].As<bool>());
  EXPECT_FALSE(settings::LogoSuspendThreads.load());
}

TEST(LogoBusDriver, HaltMainClearsTheSavedRunStateAndStopsTheMainProgram) {
  BusFixture f;
  f.d().savedRunState = std::make_shared<LogoRunState>();
  f.Send(sb::HaltMain);
  EXPECT_EQ(f.d().GetSavedRunState(), nullptr);
  EXPECT_TRUE(f.d().HaltImmediate.load());
}

TEST(LogoBusDriver, HaltMainFromAnotherThreadTakesTheRunStatesLock) {
  BusFixture f;
  f.d().savedRunState = std::make_shared<LogoRunState>();
  std::atomic<bool> done{false};
  std::unique_lock held(f.d().runStateMu);
  std::jthread sender([&] {
    f.Send(sb::HaltMain);
    done = true;
  });
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); }, std::chrono::milliseconds(50)))
      << "the run state is cleared only under its lock";
  EXPECT_NE(f.d().savedRunState, nullptr);
  held.unlock();
  sender.join();
  EXPECT_EQ(f.d().GetSavedRunState(), nullptr);
}

TEST(LogoBusDriver, AudioCompleteResumesANamedDriverAndIgnoresUnknownNames) {
  BusFixture f;
  auto other = NewLogoDriverInherit(f.t->d, false, false, nullptr);
  other->ID = "audio-test-ctx";
  RegisterDriver(other);
  other->Paused = true;
  f.d().Paused = true;
  f.Send(sb::AudioComplete, std::string("nobody-here"));
  EXPECT_TRUE(other->Paused.load());
  EXPECT_TRUE(f.d().Paused.load());
  f.Send(sb::AudioComplete, std::string("audio-test-ctx"));
  EXPECT_FALSE(other->Paused.load());
  DeregisterDriver(other);
}

TEST(LogoBusDriver, DictionaryListsTheVisiblePrimitivesByKind) {
  BusFixture f;
  f.Send(sb::RequestDictionary);
  auto sent = f.out->Of(sb::LogoDictionary);
  ASSERT_EQ(sent.size(), 1u);
  auto* dict = sent[0].As<sb::LogoDictionaryData>();
  ASSERT_NE(dict, nullptr);
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  EXPECT_TRUE(has(dict->Builtins, "fd"));
  EXPECT_TRUE(has(dict->Functions, "sum"));
  EXPECT_FALSE(has(dict->Builtins, "sum"));
  EXPECT_TRUE(std::is_sorted(dict->Builtins.begin(), dict->Builtins.end()));
}

TEST(LogoBusDriver, ExecCommandOnMainRunsOnTheOwnedWorkerOneAtATime) {
  BusFixture f;
  for (int i = 0; i < 5; ++i) f.Inject(sb::ExecCommandOnMain, "print " + std::to_string(i));
  ASSERT_TRUE(f.Idle());
  // A sent request is handed over too: the sender's thread never runs the line.
  f.Send(sb::ExecCommandOnMain, std::string("print 5"));
  ASSERT_TRUE(f.Idle());
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"print 0", "print 1", "print 2", "print 3",
                                                 "print 4", "print 5"}));
  const auto threads = f.LineThreads();
  ASSERT_FALSE(threads.empty());
  for (const auto& id : threads) {
    EXPECT_EQ(id, threads.front()) << "one owned worker runs every line";
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace gq::logo
