/*
 * Drives a world's pointer, wheel and camera-word handling and checks which commands land on the
 * camera's track, which paddle buttons are pressed and how often the camera's view is sent. The
 * fixture builds a new world in slot 0 with camera control on, and reading the track returns only
 * the commands added since the previous read. Requests made with Send call the world's handler
 * directly, while injected messages wait until the world processes its pending queue. Paddle
 * notices arrive on another thread, so the tests wait for them by count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace vector_buffer_pointer_test {

using servicebus::ServiceBusRequest;

// A camera command reduced to its kind and number, so a whole expected sequence can be compared in
// one step. The comparison of Value is exact; a caller that needs a tolerance must compare the
// fields itself, as the wheel test does.
struct Cmd {
  TurtleCommandType Kind;
  float Value;
  bool operator==(const Cmd&) const = default;
};

// googletest uses this to print the commands of a failed comparison; the kind appears as its
// number.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
  return os << "{" << static_cast<int>(c.Kind) << ", " << c.Value << "}";
}

// Keeps the paddle notices with the threads that delivered them.
class NoticeRecorder : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  void InjectServiceBusRequest(const ServiceBusRequest&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest& r) override {
    // The value and the thread id are stored under one lock, so once Count() has reported n
    // notices their thread ids are in the set too.
    std::lock_guard lock(mu);
    // A payload of another type adds no paddle, but its thread is still noted.
    if (const auto* p = r.Payload.Get<int64_t>()) paddles.push_back(*p);
    threads.insert(std::this_thread::get_id());
    return {};
  }
  size_t Count() {
    std::lock_guard lock(mu);
    return paddles.size();
  }
  bool WaitFor(size_t n) {
    return utils::testing::WaitUntil([&] { return Count() >= n; });
  }
  std::mutex mu;
  std::vector<int64_t> paddles;
  std::set<std::thread::id> threads;
};

class WorldPointer : public ::testing::Test {
 protected:
  // The settings are globals that outlive a test, so their old values are kept for TearDown.
  // googletest runs TearDown even when the ASSERT below ends SetUp early, so the saving has to
  // come before anything that can fail.
  void SetUp() override {
    camera_ = settings::LogoCameraControl[0].load();
    meta_ = settings::DisableMetaMode[0].load();
    wasm_ = settings::WASM.load();
    settings::LogoCameraControl[0] = true;
    settings::DisableMetaMode[0] = false;
    settings::WASM = false;
    world = NewVectorBufferMapped(0, false);
    cam = world->GetCamera();
    ASSERT_TRUE(cam);
    // Building the world may already have put commands on the camera's track; starting at its
    // present end keeps them out of the first Recorded().
    mark = cam->Track.size();
    cameraUpdates = fixture::BusRecorder::On({servicebus::UpdateCamera});
  }
  void TearDown() override {
    cameraUpdates.reset();
    settings::LogoCameraControl[0] = camera_;
    settings::DisableMetaMode[0] = meta_;
    settings::WASM = wasm_;
  }

  // The commands recorded on the camera since the last call.
  std::vector<Cmd> Recorded() {
    std::vector<Cmd> out;
    // With five commands on the track and the mark at 3, this returns entries 3 and 4 and moves
    // the mark to 5. A second call with nothing new in between returns an empty list.
    for (size_t i = mark; i < cam->Track.size(); ++i)
      out.push_back({cam->Track[i]->Type, cam->Track[i]->FValue});
    mark = cam->Track.size();
    return out;
  }

  // Calls the world's handler on the test's own thread, bypassing the bus, so the reply and the
  // recorded commands can be checked as soon as it returns.
  servicebus::ServiceBusReply Send(servicebus::ServiceBusRequestType kind,
                                   servicebus::PayloadValue p) {
    ServiceBusRequest r;
    r.Type = kind;
    r.Payload = std::move(p);
    return world->HandleServiceBusRequest(r);
  }

  std::shared_ptr<VectorBuffer> world;
  std::shared_ptr<Turtle> cam;
  size_t mark = 0;
  std::shared_ptr<fixture::BusRecorder> cameraUpdates;
  // Render passes that moved the camera since the last call: each sends the camera's view.
  int Passes() { return static_cast<int>(cameraUpdates->Take().size()); }
  bool camera_ = true, meta_ = false, wasm_ = false;
};

// A movement of 0.001 becomes 1.4 units, a factor of 1400, and the size is limited to 10: a drag
// of 0.01 would give 14 and is recorded as 10. Two or three held buttons act as the middle button
// does alone.
TEST_F(WorldPointer, DragTable) {
  struct Case {
    const char* name;
    bool l, r, m;
    double dx, dy;
    std::vector<Cmd> want;
  };
  const std::vector<Case> cases = {
      {"left, left", true, false, false, -0.001, 0, {{TURTLE_OLR, -1.4f}}},
      {"left, right, capped", true, false, false, 0.01, 0, {{TURTLE_OLR, 10}}},
      {"left, down", true, false, false, 0, -0.002, {{TURTLE_OUD, -2.8f}}},
      {"left, up", true, false, false, 0, 0.002, {{TURTLE_OUD, 2.8f}}},
      {"left, diagonal: horizontal first",
       true,
       false,
       false,
       0.001,
       -0.001,
       {{TURTLE_OLR, 1.4f}, {TURTLE_OUD, -1.4f}}},
      {"right, left", false, true, false, -0.001, 0, {{TURTLE_RR, 1.4f}}},
      {"right, right", false, true, false, 0.001, 0, {{TURTLE_RL, 1.4f}}},
      {"right, down pulls in", false, true, false, 0, -0.001, {{TURTLE_PULL_IO, 1.4f}}},
      {"right, up pulls out", false, true, false, 0, 0.001, {{TURTLE_PULL_IO, -1.4f}}},
      {"middle, left", false, false, true, -0.001, 0, {{TURTLE_SHUFFLE_RIGHT, 1.4f}}},
      {"middle, right", false, false, true, 0.001, 0, {{TURTLE_SHUFFLE_LEFT, 1.4f}}},
      {"middle, down", false, false, true, 0, -0.001, {{TURTLE_LOWER, 1.4f}}},
      {"middle, up", false, false, true, 0, 0.001, {{TURTLE_RAISE, 1.4f}}},
      {"two buttons shuffle",
       true,
       true,
       false,
       0.001,
       0.001,
       {{TURTLE_SHUFFLE_LEFT, 1.4f}, {TURTLE_RAISE, 1.4f}}},
      {"three buttons shuffle", true, true, true, -0.001, 0, {{TURTLE_SHUFFLE_RIGHT, 1.4f}}},
      {"no button", false, false, false, 0.5, 0.5, {}},
      {"no movement", true, false, false, 0, 0, {}},
  };
  for (const auto& c : cases) {
    (void)Passes();
    // The held buttons are arguments here, so no button message has to come first. An axis without
    // movement records nothing.
    world->DragEvent(c.l, c.r, c.m, c.dx, c.dy);
    EXPECT_EQ(Recorded(), c.want) << c.name;
    // Every command is published at once.
    EXPECT_EQ(Passes(), static_cast<int>(c.want.size())) << c.name;
  }
}

// The wheel counts twice as much as a drag: 0.001 becomes 2.8, while -1 would give -2800 and is
// limited to -10. Vertical movement also presses a paddle button, 3 for negative and 4 for
// positive; horizontal movement presses neither.
TEST_F(WorldPointer, WheelPullsAndPressesPaddleButtons) {
  auto notices = std::make_shared<NoticeRecorder>();
  servicebus::Subscribe(0, servicebus::OnTriggerPaddleButtonPressed, notices);
  struct Case {
    double dx, dy;
    std::vector<Cmd> want;
    int64_t pressed;  // 0: neither button changes
  };
  const Case cases[] = {
      {0, -1, {{TURTLE_PULL_IO, -10}}, 3},
      {0, 0.001, {{TURTLE_PULL_IO, 2.8f}}, 4},
      {0.001, 0, {{TURTLE_RR, 2.8f}}, 0},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    // Both buttons are released before each event, so one found pressed afterwards was pressed by
    // that event.
    settings::IntSetPaddleButton(0, 3, false);
    settings::IntSetPaddleButton(0, 4, false);
    Send(servicebus::MouseScrollWide, servicebus::MouseScrollState{c.dx, c.dy});
    const auto got = Recorded();
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Kind, c.want[i].Kind);
      EXPECT_NEAR(got[i].Value, c.want[i].Value, 1e-4);
    }
    EXPECT_EQ(settings::IntGetPaddleButton(0, 3), c.pressed == 3);
    EXPECT_EQ(settings::IntGetPaddleButton(0, 4), c.pressed == 4);
    if (c.pressed) ++expected;
  }
  // Both notices must be in before paddles is read without its lock. The exact list also shows
  // that they arrived in the order sent.
  ASSERT_TRUE(notices->WaitFor(expected));
  EXPECT_EQ(notices->paddles, (std::vector<int64_t>{3, 4}));

  // Without camera control the wheel only drives the paddles.
  settings::LogoCameraControl[0] = false;
  Send(servicebus::MouseScrollWide, servicebus::MouseScrollState{0, -1});
  EXPECT_TRUE(Recorded().empty());
  // The last round of the table released button 3 and pressed nothing, so it is down because of
  // the wheel event just above.
  EXPECT_TRUE(settings::IntGetPaddleButton(0, 3));
  // Every notice is out before the test ends.
  EXPECT_TRUE(notices->WaitFor(expected + 1));
  servicebus::Unsubscribe(0, notices.get());
}

// A fast wheel queues its notices on the world's one notifier thread.
TEST_F(WorldPointer, WheelNoticesShareOneThread) {
  auto notices = std::make_shared<NoticeRecorder>();
  servicebus::Subscribe(0, servicebus::OnTriggerPaddleButtonPressed, notices);
  // With camera control off the wheel events only press paddle buttons. The direction alternates,
  // so button 3 is pressed on even rounds and 4 on odd ones, which makes 40 notices.
  settings::LogoCameraControl[0] = false;
  for (int i = 0; i < 40; ++i)
    Send(servicebus::MouseScrollWide, servicebus::MouseScrollState{0, i % 2 ? 1.0 : -1.0});
  ASSERT_TRUE(notices->WaitFor(40));
  EXPECT_EQ(notices->threads.size(), 1u);
  // The delivering thread is not the sender's, so a subscriber must guard whatever it shares with
  // the test.
  EXPECT_FALSE(notices->threads.contains(std::this_thread::get_id()));
  servicebus::Unsubscribe(0, notices.get());
}

TEST_F(WorldPointer, CameraWordsRecordThenRenderOnce) {
  (void)Passes();
  // The unknown word "zoom" is skipped without ending the message, and "po" 5 turns into a pull of
  // -5. The two commands share one render pass, whereas a diagonal drag sends one for each
  // command.
  Send(servicebus::CameraCommand,
       std::vector<servicebus::CameraCommandDetails>{{"po", 5}, {"zoom", 1}, {"olr", 2}});
  EXPECT_EQ(Recorded(), (std::vector<Cmd>{{TURTLE_PULL_IO, -5}, {TURTLE_OLR, 2}}));
  EXPECT_EQ(Passes(), 1);
  // Shared references to the details serve as well.
  Send(servicebus::CameraCommand, std::vector<std::shared_ptr<servicebus::CameraCommandDetails>>{
                                      std::make_shared<servicebus::CameraCommandDetails>(
                                          servicebus::CameraCommandDetails{"rotup", 3}),
                                      nullptr});
  // The null reference that follows "rotup" is passed over.
  EXPECT_EQ(Recorded(), (std::vector<Cmd>{{TURTLE_RR, 3}}));
  settings::LogoCameraControl[0] = false;
  Send(servicebus::CameraCommand, std::vector<servicebus::CameraCommandDetails>{{"pi", 5}});
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(WorldPointer, DisabledMetaModeAnswersAndDoesNothing) {
  // The world already exists at this point, so the setting has to be consulted when a request
  // arrives, not just when the world is built.
  settings::DisableMetaMode[0] = true;
  settings::IntSetPaddleButton(0, 3, false);
  const auto reply = Send(servicebus::MouseScrollWide, servicebus::MouseScrollState{0, -1});
  Send(servicebus::CameraCommand, std::vector<servicebus::CameraCommandDetails>{{"pi", 5}});
  Send(servicebus::MouseButtonWide, servicebus::MouseButtonState{0, true});
  // The request is answered with a response even though Handled stays false, so a caller cannot
  // take the presence of a response as a sign that something was done.
  EXPECT_FALSE(reply.Handled);
  ASSERT_TRUE(reply.Response);
  EXPECT_EQ(reply.Response->Type, 0);
  ASSERT_TRUE(reply.Response->Payload.Get<std::string>());
  EXPECT_EQ(*reply.Response->Payload.Get<std::string>(), "");
  EXPECT_TRUE(Recorded().empty());
  EXPECT_FALSE(settings::IntGetPaddleButton(0, 3));
  EXPECT_FALSE(world->Buttons[0].load());
}

TEST_F(WorldPointer, InjectedDragsWaitForProcessing) {
  using servicebus::InjectServiceBusMessage;
  // The first position arrives with no button down and only sets the starting point. If the button
  // came first, the move from 0 to 0.5 would itself be a drag, 700 units limited to 10.
  InjectServiceBusMessage(0, servicebus::MousePositionWide,
                          servicebus::MousePositionState{0.5, 0.5});
  InjectServiceBusMessage(0, servicebus::MouseButtonWide, servicebus::MouseButtonState{0, true});
  InjectServiceBusMessage(0, servicebus::MousePositionWide,
                          servicebus::MousePositionState{0.501, 0.5});
  EXPECT_TRUE(Recorded().empty());
  EXPECT_FALSE(world->Buttons[0].load());
  // The messages are worked through in the order injected: start at 0.5, press, move to 0.501. The
  // difference of 0.001 times 1400 gives 1.4; the tolerance below covers the rounding of that
  // subtraction.
  world->ServiceBusProcessPending();
  const auto got = Recorded();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TURTLE_OLR);
  EXPECT_NEAR(got[0].Value, 1.4, 1e-3);
  // A move without a held button only follows the pointer.
  InjectServiceBusMessage(0, servicebus::MouseButtonWide, servicebus::MouseButtonState{0, false});
  InjectServiceBusMessage(0, servicebus::MousePositionWide,
                          servicebus::MousePositionState{0.7, 0.2});
  world->ServiceBusProcessPending();
  EXPECT_TRUE(Recorded().empty());
  EXPECT_DOUBLE_EQ(world->LastMX, 0.7);
  EXPECT_DOUBLE_EQ(world->LastMY, 0.2);
}

// In this mode button and position messages leave the world's state alone. The wheel still presses
// paddle buttons, but records no camera command even though the fixture has camera control on.
TEST_F(WorldPointer, WebBuildIgnoresPositionsAndButtons) {
  settings::WASM = true;
  Send(servicebus::MouseButtonWide, servicebus::MouseButtonState{0, true});
  Send(servicebus::MousePositionWide, servicebus::MousePositionState{0.9, 0.9});
  EXPECT_FALSE(world->Buttons[0].load());
  EXPECT_EQ(world->LastMX, 0);
  settings::IntSetPaddleButton(0, 4, false);
  Send(servicebus::MouseScrollWide, servicebus::MouseScrollState{0, 1});
  EXPECT_TRUE(Recorded().empty());
  EXPECT_TRUE(settings::IntGetPaddleButton(0, 4));
}

// The payload must have the type that the request calls for; otherwise nothing changes and nothing
// is thrown. Buttons 7 and -1 have the right type but an index that is not accepted.
TEST_F(WorldPointer, PayloadsOfTheWrongTypeAreIgnored) {
  Send(servicebus::MouseButtonWide, int64_t{1});
  Send(servicebus::MouseButtonWide, servicebus::MouseButtonState{7, true});
  Send(servicebus::MouseButtonWide, servicebus::MouseButtonState{-1, true});
  Send(servicebus::MousePositionWide, std::string("0.5 0.5"));
  Send(servicebus::MouseScrollWide, servicebus::MouseButtonState{0, true});
  Send(servicebus::CameraCommand, std::string("po 5"));
  Send(servicebus::RemoveTurtle, int64_t{3});
  Send(servicebus::MouseScrollWide, servicebus::PayloadValue());
  for (const auto& b : world->Buttons) EXPECT_FALSE(b.load());
  EXPECT_EQ(world->LastMX, 0);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(WorldPointer, TheNewestWorldTakesThePointer) {
  auto older = world;
  auto newer = NewVectorBufferMapped(0, false);
  // This goes over the bus, since Send would address the fixture's world directly. cam still
  // belongs to the older world, so an empty Recorded() shows that the message did not reach it.
  servicebus::SendServiceBusMessage(0, servicebus::CameraCommand,
                                    std::vector<servicebus::CameraCommandDetails>{{"ra", 4}});
  EXPECT_TRUE(Recorded().empty());
  const auto& track = newer->GetCamera()->Track;
  // back() needs a non-empty track. Only the last entry is compared, because building the world
  // may have recorded others before it.
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track.back()->Type, TURTLE_RAISE);
  EXPECT_EQ(track.back()->FValue, 4);
}

}  // namespace vector_buffer_pointer_test
}  // namespace gq::types
