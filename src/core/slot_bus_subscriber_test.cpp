/*
 * Sends controller events to the subscriber through a real bus, with a recorder subscribed behind
 * it, and compares snapshots of slot 0's whole controller table. Send checks the reply to each
 * message, so the tests that use it look only at the table and the recorder's count. The last test
 * skips the bus and calls the subscriber directly.
 */
#include "core/slot_bus_subscriber.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/input.h"

namespace gq::core {
namespace {

using servicebus::GamePadEventData;

using Snapshot = std::vector<std::pair<bool, float>>;

// Flattens the table pad by pad, so control c of pad p lands at p * MaxControls + c. Comparing
// whole snapshots also catches a store into a neighbouring element.
Snapshot Table() {
  Snapshot out;
  for (auto& pad : settings::GamePad[0]) {
    for (auto& control : pad) out.emplace_back(control.Pressed.load(), control.AxisValue.load());
  }
  return out;
}

void ClearTable() {
  for (auto& pad : settings::GamePad[0]) {
    for (auto& control : pad) {
      control.Pressed = false;
      control.AxisValue = 0;
    }
  }
}

// Stands behind the slot on the bus; a count above zero would mean that an event got past it.
class BusRecorder final : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest&) override {
    ++calls;
    return {};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  std::atomic<int> calls{0};
};

class SlotBusSubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global, so it is emptied before and after each test to keep one test's state
    // out of the next.
    ClearTable();
    // Order matters: the slot must come first for its claim to keep events from the recorder.
    bus_.Subscribe(0, servicebus::GamePadEvent, slot_);
    bus_.Subscribe(0, servicebus::GamePadEvent, later_);
  }
  void TearDown() override { ClearTable(); }

  // Sends through the bus and checks the slot answered with the empty text and claimed it.
  void Send(const servicebus::PayloadValue& payload) {
    auto result = bus_.Send(0, servicebus::GamePadEvent, payload);
    ASSERT_TRUE(result.Received);
    ASSERT_EQ(result.Responses.size(), 1u);
    ASSERT_TRUE(result.Responses[0]);
    // The slot sets no Type in its response, so this is the value a fresh response holds.
    EXPECT_EQ(result.Responses[0]->Type, servicebus::DiskIIEject);
    const std::string* text = result.Responses[0]->Payload.Get<std::string>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "");
  }

  servicebus::ServiceBus bus_;
  std::shared_ptr<SlotBusSubscriber> slot_ = std::make_shared<SlotBusSubscriber>();
  std::shared_ptr<BusRecorder> later_ = std::make_shared<BusRecorder>();
};

TEST_F(SlotBusSubscriberTest, ButtonAndAxisEventsSetOneElement) {
  // Preset so the axis event below can show that it leaves the button of the same element alone.
  settings::GamePad[0][0][2].Pressed = true;

  Send(GamePadEventData{servicebus::ControllerButtonEvent, 1, 31, 0.75f, true});
  EXPECT_TRUE(settings::GamePad[0][1][31].Pressed);
  EXPECT_EQ(settings::GamePad[0][1][31].AxisValue, 0.0f);

  Send(GamePadEventData{servicebus::ControllerAxisEvent, 0, 2, -0.5f, false});
  EXPECT_EQ(settings::GamePad[0][0][2].AxisValue, -0.5f);
  EXPECT_TRUE(settings::GamePad[0][0][2].Pressed);

  Send(GamePadEventData{servicebus::ControllerButtonEvent, 1, 31, 0, false});
  EXPECT_FALSE(settings::GamePad[0][1][31].Pressed);

  Snapshot expected(settings::MaxGamePads * settings::MaxControls, {false, 0.0f});
  // Pad 0, control 2 is element 0 * 32 + 2. Pad 1, control 31, element 63, is back at its resting
  // values.
  expected[2] = {true, -0.5f};
  EXPECT_EQ(Table(), expected);
  EXPECT_EQ(later_->calls, 0);  // the slot claims every event
}

TEST_F(SlotBusSubscriberTest, EventsOutsideTheTableOrOfOtherShapesChangeNothing) {
  struct Case {
    const char* name;
    servicebus::PayloadValue payload;
  };
  // Numbers just past each end of the table, a type the switch does not store, and payloads that
  // are not controller events.
  const std::vector<Case> cases = {
      {"controller 2", GamePadEventData{servicebus::ControllerButtonEvent, 2, 0, 0, true}},
      {"controller -1", GamePadEventData{servicebus::ControllerButtonEvent, -1, 0, 0, true}},
      {"index 32", GamePadEventData{servicebus::ControllerAxisEvent, 0, 32, 1, false}},
      {"index -1", GamePadEventData{servicebus::ControllerAxisEvent, 0, -1, 1, false}},
      {"axis pull", GamePadEventData{servicebus::ControllerAxisPullEvent, 0, 0, 1, true}},
      {"text payload", std::string("button 1")},
      {"no payload", servicebus::PayloadValue()},
  };
  const Snapshot before = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(c.payload);
    EXPECT_EQ(Table(), before);
  }
  EXPECT_EQ(later_->calls, 0);
}

TEST_F(SlotBusSubscriberTest, OtherKindsAreAnsweredAndInjectionsIgnored) {
  servicebus::ServiceBusRequest request;
  // The payload would press a button if the type were not looked at first.
  request.Type = servicebus::KeyEvent;
  request.Payload = GamePadEventData{servicebus::ControllerButtonEvent, 0, 0, 0, true};
  auto reply = slot_->HandleServiceBusRequest(request);
  EXPECT_TRUE(reply.Handled);
  ASSERT_TRUE(reply.Response);
  EXPECT_NE(reply.Response->Payload.Get<std::string>(), nullptr);

  request.Type = servicebus::GamePadEvent;
  slot_->InjectServiceBusRequest(request);
  int handled = 0;
  slot_->HandleServiceBusInjection([&](const servicebus::ServiceBusRequest&) {
    ++handled;
    return servicebus::ServiceBusReply{};
  });
  slot_->ServiceBusProcessPending();
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(settings::GamePad[0][0][0].Pressed);
}

}  // namespace
}  // namespace gq::core
