/*
 * Feeds window coordinates, button and wheel events and controller readings into a PointerInput,
 * then checks the settings it writes and the messages it puts on the service bus. The fixture
 * subscribes one Recorder to slot 0, so a test performs an event and then counts or unpacks what
 * arrived. Window geometry, controllers, text layer and cameras reach the PointerInput through
 * callbacks, which stand in for a real window. The settings are shared by the whole process, so
 * SetUp forces a known state before each test. Rows of a table run on the same fixture, so a row
 * that counts messages clears the recorder first.
 */
#include "kelbrin/clientperipherals/pointer_input.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/types/world/orbit_camera.h"

namespace gq::kelbrin::clientperipherals {
namespace {

namespace sb = servicebus;

// Keeps what is sent and what is injected, by kind.
class Recorder : public sb::ServiceBusSubscriber {
 public:
  // Injected tells the two bus entry points apart: true for InjectServiceBusRequest, false for
  // HandleServiceBusRequest. Both append to the same list, so arrival order is kept across them.
  struct Message {
    sb::ServiceBusRequestType Type;
    sb::PayloadValue Payload;
    bool Injected;
  };
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  void InjectServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    all.push_back({r.Type, r.Payload, true});
  }
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    all.push_back({r.Type, r.Payload, false});
    return {};
  }
  // Returns copies in arrival order, so a list taken earlier is unaffected by a later Clear or by
  // new messages.
  std::vector<Message> Of(sb::ServiceBusRequestType kind) {
    std::lock_guard lock(mu);
    std::vector<Message> out;
    for (const auto& m : all) {
      if (m.Type == kind) out.push_back(m);
    }
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu);
    all.clear();
  }
  std::mutex mu;
  std::vector<Message> all;
};

// Recorded controller readings.
class FakeSource : public vantor::ControllerSource {
 public:
  bool Present(vantor::Joystick id) override { return id == 0; }
  std::string Name(vantor::Joystick) override { return "pad"; }
  // The test edits the vectors between polls, and the controller sees the change at its next
  // reading. Their sizes, 14 buttons and 8 axes, bound the indexes a test may set.
  std::vector<uint8_t> Buttons(vantor::Joystick) override { return buttons; }
  std::vector<float> Axes(vantor::Joystick) override { return axes; }
  std::vector<uint8_t> buttons = std::vector<uint8_t>(14, 0);
  std::vector<float> axes = std::vector<float>(8, 0);
};

// Logs selection calls as text so that a test can compare the whole sequence. Start and done also
// flip the flag that SelectionActive reports, so the PointerInput sees a selection begin and end
// as it would on a real layer.
class FakeLayer : public PointerTextLayer {
 public:
  std::string Name() override { return name; }
  std::array<uint16_t, 4> Bounds() override { return {0, 0, 79, 47}; }
  bool SelectionActive() override { return active; }
  void StartSelect(int x, int y) override {
    calls.push_back("start " + std::to_string(x) + "," + std::to_string(y));
    active = true;
  }
  void DragSelect(int x, int y) override {
    calls.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
  }
  void DoneSelect() override {
    calls.push_back("done");
    active = false;
  }
  std::string name = "TEXT";
  bool active = false;
  std::vector<std::string> calls;
};

// Slot 0's screen is 100..900 by 50..550 in a 1000 by 600 window.
class Pointer : public ::testing::Test {
 protected:
  // Saves the four settings that TearDown puts back, then sets the state the tests assume: booted,
  // slot 0 active, joystick mode, and the joystick enabled. A test that needs something else
  // changes it after this has run.
  void SetUp() override {
    blue_ = settings::BlueScreen.load();
    active_ = settings::ActiveState.load();
    mode_ = settings::CurrentMouseMode.load();
    camera_ = settings::LogoCameraControl[0].load();
    settings::BlueScreen = false;
    settings::ActiveState = 1;
    settings::CurrentMouseMode = settings::MM_MOUSE_JOYSTICK;
    settings::LogoCameraControl[0] = false;
    settings::DisableJoystick[0] = false;
    settings::SlotMenu = false;
    settings::DisableMouseCursorScroll = false;
    settings::KeyBuffer.Clear();
    // 127 is the middle of the 0..255 paddle range, so no direction is held when a test begins.
    for (int p = 0; p < 5; ++p) {
      settings::IntSetPaddleValue(p, 127);
      settings::IntSetPaddleButton(0, p, false);
    }
    in.ProducerExists = [] { return true; };
    in.OSDField = [] { return PointerRect{0, 0, 1000, 600}; };
    in.SlotArea = [] { return std::optional<PointerRect>(PointerRect{100, 50, 900, 550}); };
    // Reads the member at call time: layer is null until a test assigns one, and no second wiring
    // is needed then.
    in.ActiveTextLayer = [this] { return layer; };
    rec = std::make_shared<Recorder>();
    // Only the kinds listed here reach the recorder. A test that checks another kind must add it,
    // or an expectation that nothing was sent would pass without proving anything.
    for (auto k : {sb::MousePosition, sb::MouseButton, sb::MousePositionWide, sb::MouseButtonWide,
                   sb::MouseScrollWide, sb::JoyEvent, sb::GamePadEvent,
                   sb::OnTriggerPaddleButtonPressed, sb::OnTriggerPaddleMove}) {
      sb::Subscribe(0, k, rec);
    }
  }
  void TearDown() override {
    sb::Unsubscribe(0, rec.get());
    settings::BlueScreen = blue_;
    settings::ActiveState = active_;
    settings::CurrentMouseMode = mode_;
    settings::LogoCameraControl[0] = camera_;
    settings::DisableJoystick[0] = false;
    settings::KeyBuffer.Clear();
    // The relative stick test changes these levels, so they go back to a fixed value for the tests
    // that follow.
    settings::MaxStickLevel.Set({64, 64, 64, 64});
  }

  // The window x of an inset fraction of the slot's screen (16 pixels in from each edge).
  static double InsetX(double f) { return 116 + f * 768; }
  // The slot runs from 50 to 550, so the inset range starts at 66 and is 468 high; a fraction of
  // 0.5 gives 300, the middle of the slot.
  static double InsetY(double f) { return 66 + f * 468; }

  PointerInput in;
  std::shared_ptr<Recorder> rec;
  std::shared_ptr<FakeLayer> layer;
  bool blue_ = true, camera_ = true;
  uint64_t active_ = 0;
  settings::MouseMode mode_ = settings::MM_MOUSE_JOYSTICK;
};

// The cell comes from the full slot width and the paddle from the inset width, so the two disagree
// near an edge. At x 110 the cell is 10 / 800 of 100, cut to 1, while the paddle is already 0
// because 110 lies left of the inset start at 116. In the middle, half of 255 is cut to 127.
TEST_F(Pointer, PositionsAtTheEdgesOfTheSlot) {
  struct Case {
    const char* name;
    double x, y;
    uint64_t cellX, paddle0;
    bool inside;
  };
  const Case cases[] = {
      {"right edge", 900, 300, 100, 255, true},
      {"left edge", 100, 300, 0, 0, true},
      {"inside the left margin", 110, 300, 1, 0, true},
      {"middle", 500, 300, 50, 127, true},
  };
  for (const auto& c : cases) {
    rec->Clear();
    in.OnMouseMoveEvent(c.x, c.y);
    EXPECT_EQ(settings::MMMouseX.load(), c.cellX) << c.name;
    EXPECT_EQ(settings::IntGetPaddleValue(0), c.paddle0) << c.name;
    EXPECT_EQ(rec->Of(sb::MousePosition).size(), 1u) << c.name;
    ASSERT_EQ(rec->Of(sb::MousePositionWide).size(), 1u) << c.name;
    // The wide position must arrive by injection, not as an ordinary request.
    EXPECT_TRUE(rec->Of(sb::MousePositionWide)[0].Injected);
    EXPECT_EQ(rec->Of(sb::JoyEvent).size(), 1u) << c.name;
  }
  // Outside the slot: the plain fractions are 0.5 and only the wide position goes out.
  rec->Clear();
  // Wide positions are fractions of the whole window, so x 50 of 1000 gives 0.05 even though the
  // point is left of the slot. The slot's own left edge, 100, travels in the same message.
  in.OnMouseMoveEvent(50, 20);
  EXPECT_EQ(settings::MouseXWindowPC.load(), 0.5);
  EXPECT_TRUE(rec->Of(sb::MousePosition).empty());
  const auto* wide = rec->Of(sb::MousePositionWide).at(0).Payload.Get<sb::MousePositionState>();
  ASSERT_TRUE(wide);
  EXPECT_DOUBLE_EQ(wide->X, 0.05);
  EXPECT_EQ(wide->WX1, 100);
  // While the slot's display is inactive no point lies in the slot.
  settings::ActiveState = 0;
  // This point is the middle of the slot, so only the cleared ActiveState can make the answer -1.
  EXPECT_EQ(in.WindowXYToIndex(500, 300).Slot, -1);
}

TEST_F(Pointer, DirectionPadModeHasDeadZones) {
  settings::CurrentMouseMode = settings::MM_MOUSE_DPAD;
  struct Case {
    double f;
    uint64_t paddle;
  };
  // Up to 0.35 the paddle sits at 0 and from 0.8 it is at 255. Between 0.35 and the centre it
  // rises evenly: 0.425 is halfway there, so it gives half of 127, cut to 63.
  const Case cases[] = {{0.5, 127}, {0.2, 0}, {0.35, 0}, {0.8, 255}, {1, 255}, {0.425, 63}};
  for (const auto& c : cases) {
    // The same fraction goes to both axes, so one expected value covers both paddles.
    in.OnMouseMoveEvent(InsetX(c.f), InsetY(c.f));
    EXPECT_EQ(settings::IntGetPaddleValue(0), c.paddle) << c.f;
    EXPECT_EQ(settings::IntGetPaddleValue(1), c.paddle) << c.f;
  }
  // The window's pad moves the paddles from where the pointer left them.
  std::optional<std::array<double, 2>> pad = std::array<double, 2>{1, -1};
  // The lambda captures the local by reference, so assigning a new vector or resetting it below
  // changes what the next CheckDPAD sees.
  in.PadVector = [&pad] { return pad; };
  in.OnMouseMoveEvent(InsetX(0.8), InsetY(0.2));  // 255, 0
  // Both paddles are already at the limit the pad pushes towards, so they must stay at 255 and 0
  // and not wrap round.
  in.CheckDPAD();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 255u);
  EXPECT_EQ(settings::IntGetPaddleValue(1), 0u);
  pad = std::array<double, 2>{-1, 1};
  // Each check moves a paddle by 32 for a full deflection: 255 - 32 is 223 and 0 + 32 is 32.
  in.CheckDPAD();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 223u);
  EXPECT_EQ(settings::IntGetPaddleValue(1), 32u);
  pad.reset();
  // With no pad vector both paddles jump straight to the centre, whatever they held.
  in.CheckDPAD();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 127u);
  EXPECT_EQ(settings::IntGetPaddleValue(1), 127u);
}

TEST_F(Pointer, JoystickBitsFromPaddleThresholds) {
  struct Case {
    uint64_t p0, p1;
    int bits;
  };
  // Values from 96 to 159 are neutral. 95 is the first value that counts as left or up and 160 the
  // first that counts as right or down; paddle 0 is horizontal and paddle 1 vertical.
  const Case cases[] = {
      {96, 96, 0},
      {159, 159, 0},
      {95, 95, sb::JoystickLeft | sb::JoystickUp},
      {160, 160, sb::JoystickRight | sb::JoystickDown},
      {0, 255, sb::JoystickLeft | sb::JoystickDown},
  };
  for (const auto& c : cases) {
    rec->Clear();
    settings::IntSetPaddleValue(0, c.p0);
    settings::IntSetPaddleValue(1, c.p1);
    in.UpdateJoystickState();
    const auto sent = rec->Of(sb::JoyEvent);
    ASSERT_EQ(sent.size(), 1u);
    // Joystick events go out as plain requests, unlike the wide mouse messages.
    EXPECT_FALSE(sent[0].Injected);
    EXPECT_EQ(static_cast<int>(sent[0].Payload.Get<sb::JoystickEventData>()->Line), c.bits)
        << c.p0 << " " << c.p1;
  }
  // The last row left the paddles at 0 and 255, so direction bits are still set in the line; the
  // check below therefore masks out the button bit.
  settings::IntSetPaddleButton(0, 0, true);
  rec->Clear();
  in.UpdateJoystickState();
  EXPECT_EQ(static_cast<int>(rec->Of(sb::JoyEvent)[0].Payload.Get<sb::JoystickEventData>()->Line) &
                sb::JoystickButton0,
            sb::JoystickButton0);
}

TEST_F(Pointer, RelativeStickFollowsMovementBetweenSamples) {
  settings::CurrentMouseMode = settings::MM_MOUSE_GEOS;
  settings::StickCenter.Set({127, 127});
  settings::MaxStickLevel.Set({10, 20, 30, 40});  // up, down, left, right
  struct Case {
    const char* name;
    double dx, dy;
    uint64_t p0, p1;
  };
  // The larger movement component gets its full stick level and the other a share in proportion.
  // For 6 right and 3 down, x becomes 127 + 40 = 167 and y becomes 127 + 20 / 2 = 137. Window y
  // grows downwards, so a negative dy is up.
  const Case cases[] = {
      {"3 right, 3 up", 3, -3, 167, 117},
      {"6 right, 3 down", 6, 3, 167, 137},
      {"3 left, 6 up", -3, -6, 112, 117},
      {"no movement", 0, 0, 127, 127},
  };
  for (const auto& c : cases) {
    // This first move and sample set the reference point. Without them the difference would still
    // contain the previous row's offset.
    in.OnMouseMoveEvent(500, 300);
    in.SampleMouse();
    in.OnMouseMoveEvent(500 + c.dx, 300 + c.dy);
    in.SampleMouse();
    EXPECT_EQ(settings::IntGetPaddleValue(0), c.p0) << c.name;
    EXPECT_EQ(settings::IntGetPaddleValue(1), c.p1) << c.name;
  }
}

TEST_F(Pointer, ControllerActions) {
  FakeSource source;
  auto pad = std::make_shared<vantor::Controller>(source, 0, "pad");
  in.Controllers = [&] { return std::vector<std::shared_ptr<vantor::Controller>>{pad}; };
  in.processControllerEvents();  // the first reading only learns the sizes
  EXPECT_TRUE(rec->Of(sb::GamePadEvent).empty());

  // Axis 6 drives paddle 0. A reading runs from -1 to 1, so 0.5 is three quarters of the range:
  // 191.25, cut to 191.
  source.axes[6] = 0.5f;
  in.processControllerEvents();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 191u);
  ASSERT_EQ(rec->Of(sb::OnTriggerPaddleMove).size(), 1u);
  // The bus carries the paddle as a fraction of 255, hence the comparison with a tolerance.
  EXPECT_NEAR(rec->Of(sb::OnTriggerPaddleMove)[0].Payload.Get<sb::PaddleValues>()->Paddles[0],
              191.0 / 255, 1e-12);
  EXPECT_EQ(rec->Of(sb::GamePadEvent).size(), 1u);
  EXPECT_EQ(rec->Of(sb::JoyEvent).size(), 1u);

  rec->Clear();
  source.buttons[10] = 1;  // pressed: nothing
  in.processControllerEvents();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 191u);
  // The press moves no paddle, yet the changed reading is still reported as a game pad event.
  EXPECT_EQ(rec->Of(sb::GamePadEvent).size(), 1u);
  source.buttons[10] = 0;  // released: paddle 0 down by 8
  in.processControllerEvents();
  EXPECT_EQ(settings::IntGetPaddleValue(0), 183u);

  rec->Clear();
  // Button 0 acts on the press, unlike button 10, and the notice carries the paddle button's
  // number.
  source.buttons[0] = 1;
  in.processControllerEvents();
  EXPECT_TRUE(settings::IntGetPaddleButton(0, 0));
  ASSERT_EQ(rec->Of(sb::OnTriggerPaddleButtonPressed).size(), 1u);
  EXPECT_EQ(*rec->Of(sb::OnTriggerPaddleButtonPressed)[0].Payload.Get<int64_t>(), 0);

  // The map, by event.
  struct Case {
    int type, index;
    bool pressed;
    float value;
    ControlAction action;
    float out;
  };
  // Button 12 steps the paddle on release only, so one click gives one step, while 8 and 5 act on
  // the press. Axis actions pass the reading through unchanged and button actions carry 0. Axis 4
  // and pull events have no action.
  const Case cases[] = {
      {vantor::ControllerButtonEvent, 1, false, 0, CaPaddleButtonRelease1, 0},
      {vantor::ControllerButtonEvent, 12, false, 0, CaPaddleIncrease0, 0},
      {vantor::ControllerButtonEvent, 12, true, 0, CaNone, 0},
      {vantor::ControllerButtonEvent, 8, true, 0, CaGameSelect, 0},
      {vantor::ControllerButtonEvent, 5, true, 0, CaGameAccept, 0},
      {vantor::ControllerAxisEvent, 3, false, -0.25f, CaPaddleModValue3, -0.25f},
      {vantor::ControllerAxisEvent, 7, false, 1, CaPaddleModValue1, 1},
      {vantor::ControllerAxisEvent, 4, false, 1, CaNone, 0},
      {vantor::ControllerAxisPullEvent, 0, false, 1, CaNone, 0},
  };
  for (const auto& c : cases) {
    vantor::ControllerEvent e;
    e.Type = c.type;
    e.Index = c.index;
    e.Pressed = c.pressed;
    e.Value = c.value;
    const auto [action, value] = PointerInput::GetActionForEvent(e);
    EXPECT_EQ(action, c.action) << c.index;
    EXPECT_EQ(value, c.out) << c.index;
  }
  // The range -1..1 maps onto 0..255 with 0 cut to 127. A modify adds to the current value and
  // stops at the limit, so 127 + 1000 ends at 255.
  in.SendPaddleValue(2, -1);
  EXPECT_EQ(settings::IntGetPaddleValue(2), 0u);
  in.SendPaddleValue(2, 1);
  EXPECT_EQ(settings::IntGetPaddleValue(2), 255u);
  in.SendPaddleValue(2, 0);
  EXPECT_EQ(settings::IntGetPaddleValue(2), 127u);
  in.SendPaddleModify(2, 1000);
  EXPECT_EQ(settings::IntGetPaddleValue(2), 255u);
}

TEST_F(Pointer, WheelBecomesCursorKeysOrCameraSteps) {
  // Each non-zero vertical step pushes one key code, and a zero step pushes none, so three calls
  // leave two codes.
  in.OnMouseScroll(0, -1);
  in.OnMouseScroll(0, 1);
  in.OnMouseScroll(0, 0);
  EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{0xE003, 0xE002}));
  // A full key buffer takes nothing more.
  while (settings::KeyBuffer.Size() < 32) settings::KeyBuffer.Push('a');
  in.OnMouseScroll(0, -1);
  EXPECT_EQ(settings::KeyBuffer.Size(), 32u);
  settings::KeyBuffer.Clear();

  settings::DisableMouseCursorScroll = true;
  in.OnMouseScroll(0, -1);
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  // The recorder has not been cleared since the test began, so a count of 1 also shows that the
  // scrolls above sent no wheel message.
  EXPECT_EQ(rec->Of(sb::MouseScrollWide).size(), 1u);
  settings::DisableMouseCursorScroll = false;

  settings::LogoCameraControl[0] = true;
  in.OnMouseScroll(0.5, -2);
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  const auto steps = rec->Of(sb::MouseScrollWide);
  // The count is cumulative: the first entry is from the disabled cursor scroll above and the
  // second from camera control, which passes both offsets on unchanged.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_TRUE(steps[1].Injected);
  EXPECT_EQ(*steps[1].Payload.Get<sb::MouseScrollState>(), (sb::MouseScrollState{0.5, -2}));

  settings::BlueScreen = true;
  in.OnMouseScroll(0, 1);
  // Camera control is still on here, so the unchanged count shows that the blue screen alone stops
  // the wheel.
  EXPECT_EQ(rec->Of(sb::MouseScrollWide).size(), 2u);
}

TEST_F(Pointer, ButtonsAndTheirPaddles) {
  struct Case {
    const char* name;
    int button, action;
    bool joystickOff;
    size_t notices, joyEvents;
    uint64_t mmState;
  };
  // Actions are 0 for release, 1 for press and 2 for repeat. In the last column the left button is
  // bit 1 and the right is bit 2; both are set even when the joystick is off. Only the left button
  // causes joystick events, and the middle one touches no paddle.
  const Case cases[] = {
      {"left press", 0, 1, false, 1, 1, 1},
      {"left release", 0, 0, false, 0, 1, 0},
      {"left press, joystick off", 0, 1, true, 0, 0, 1},
      {"right press", 1, 1, false, 1, 0, 2},
      {"right repeat", 1, 2, false, 1, 0, 2},
      {"middle", 2, 1, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    rec->Clear();
    // Cleared for each row so that a bit left by the previous row cannot satisfy this one.
    settings::MMButtonState = 0;
    settings::DisableJoystick[0] = c.joystickOff;
    in.OnMouseButtonEvent(c.button, c.action, 0);
    EXPECT_EQ(settings::MouseButtons[static_cast<size_t>(c.button)].load(), c.action == 1)
        << c.name;
    ASSERT_EQ(rec->Of(sb::MouseButton).size(), 1u) << c.name;
    ASSERT_EQ(rec->Of(sb::MouseButtonWide).size(), 1u) << c.name;
    EXPECT_EQ(*rec->Of(sb::MouseButtonWide)[0].Payload.Get<sb::MouseButtonState>(),
              (sb::MouseButtonState{c.button, c.action == 1}));
    EXPECT_EQ(rec->Of(sb::OnTriggerPaddleButtonPressed).size(), c.notices) << c.name;
    EXPECT_EQ(rec->Of(sb::JoyEvent).size(), c.joyEvents) << c.name;
    EXPECT_EQ(settings::MMButtonState.load(), c.mmState) << c.name;
  }
  settings::DisableJoystick[0] = false;
  EXPECT_FALSE(settings::IntGetPaddleButton(0, 0));  // the press with the joystick off left it up
  EXPECT_TRUE(settings::MiddleButton.load());

  // Buttons 3 and above are not the pointer's.
  rec->Clear();
  in.OnMouseButtonEvent(3, 1, 0);
  in.OnMouseButtonEvent(7, 1, 0);
  // Looks at the whole list and not at one kind, so none of the subscribed messages may come from
  // these buttons.
  EXPECT_TRUE(rec->all.empty());

  // Before boot only the button state and its messages change.
  rec->Clear();
  settings::BlueScreen = true;
  in.OnMouseButtonEvent(0, 1, 0);
  EXPECT_TRUE(settings::MouseButtons[0].load());
  EXPECT_EQ(rec->Of(sb::MouseButtonWide).size(), 1u);
  EXPECT_TRUE(rec->Of(sb::OnTriggerPaddleButtonPressed).empty());
  in.OnMouseMoveEvent(500, 300);
  // The wide position normally goes out even for points outside the slot, so its absence shows
  // that the move was dropped early.
  EXPECT_TRUE(rec->Of(sb::MousePositionWide).empty());
}

TEST_F(Pointer, TextSelectionFollowsThePointer) {
  layer = std::make_shared<FakeLayer>();
  // A button event carries no coordinates, so the start cell comes from this earlier move. The
  // middle of the slot gives 50,24 and its lower right corner 100,48.
  in.OnMouseMoveEvent(500, 300);
  in.OnMouseButtonEvent(0, 1, 0);
  in.OnMouseMoveEvent(900, 550);
  in.OnMouseButtonEvent(0, 0, 0);
  EXPECT_EQ(layer->calls, (std::vector<std::string>{"start 50,24", "drag 100,48", "done"}));
  settings::DisableTextSelect[0] = true;
  layer->calls.clear();
  // A selection is marked active so that a move could act on it. The setting must block that
  // first; it is then cleared, so in the second move only the layer name does the blocking.
  layer->active = true;
  in.OnMouseMoveEvent(500, 300);
  settings::DisableTextSelect[0] = false;
  layer->name = "CTRL";
  in.OnMouseMoveEvent(500, 300);
  EXPECT_TRUE(layer->calls.empty());
}

TEST_F(Pointer, MouseCameraTurnsTheGraphicsCamera) {
  auto cam = types::NewOrbitCamera(nullptr, 0, 0x7a5300, 60, 1.5, 1, 100, {0, 0, 10}, {0, 0, 0},
                                   {0, 0, 7});
  bool alt = false;
  in.MouseCamera = [&alt] { return std::pair<bool, bool>{true, alt}; };
  in.GraphicsCamera = [&cam] { return cam.get(); };
  // 42 is a marker: without the camera this move would set paddle 0 to about three quarters of
  // 255.
  settings::IntSetPaddleValue(0, 42);
  // Angles span 360 degrees around the centre, so 0.75 gives 90 and 0.25 gives -90. Vertical
  // movement sets the first angle and horizontal the second; the third keeps its starting 7.
  in.OnMouseMoveEvent(InsetX(0.75), InsetY(0.25));
  const auto a = cam->GetAngle();
  EXPECT_NEAR(a[0], -90, 1e-9);
  EXPECT_NEAR(a[1], 90, 1e-9);
  EXPECT_EQ(a[2], 7);
  EXPECT_EQ(settings::IntGetPaddleValue(0), 42u);  // the camera takes the move
  alt = true;
  // With the second flag set, horizontal movement turns the third angle and vertical movement sets
  // the zoom, 16 in the middle and 0.1 at the top. The first angle must keep its value from the
  // move before.
  in.OnMouseMoveEvent(InsetX(0.25), InsetY(0.5));
  EXPECT_NEAR(cam->GetAngle()[2], -90, 1e-9);
  EXPECT_NEAR(cam->GetAngle()[0], -90, 1e-9);
  EXPECT_EQ(cam->GetZoom(), 16);
  in.OnMouseMoveEvent(InsetX(0.25), InsetY(0));
  EXPECT_EQ(cam->GetZoom(), 0.1);
}

TEST_F(Pointer, CursorFollowsHidingAndModes) {
  std::vector<bool> calls;
  in.SetCursorDisabled = [&calls](bool on) { calls.push_back(on); };
  settings::MouseHidden = true;
  in.CheckMouse();
  in.CheckMouse();
  settings::MouseHidden = false;
  in.CheckMouse();
  in.InstallModeCallback();
  settings::SetMouseMode(settings::MM_MOUSE_DDRAW);
  settings::SetMouseMode(settings::MM_MOUSE_DPAD);
  // The second CheckMouse adds no entry because the hidden state had not changed. The first pair
  // comes from hiding and showing, the second from the DDRAW and DPAD mode changes.
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
  settings::SetMouseMode(settings::MM_MOUSE_JOYSTICK);
}

TEST(ControlActionText, Names) {
  // Values without an enumerator, such as 0 and 30, must give a fixed text. CaNone has a name of
  // its own and is therefore not 0.
  const std::map<int, std::string> want = {
      {CaNone, "None"},
      {CaPaddleButtonPress2, "PressPaddleButton2"},
      {CaPaddleButtonRelease0, "ReleasePaddleButton0"},
      {CaPaddleDecrease3, "DecreasePaddle3"},
      {CaPaddleIncrease1, "IncreasePaddle1"},
      {CaPaddleValue0, "ValuePaddle0"},
      {CaPaddleModValue2, "ModValuePaddle2"},
      {CaGameStart, "GameStart"},
      {CaGameAccept, "GameAccept"},
      {0, "Unknown"},
      {30, "Unknown"},
  };
  for (const auto& [v, text] : want) EXPECT_EQ(String(ControlAction(v)), text);
}

}  // namespace
}  // namespace gq::kelbrin::clientperipherals
