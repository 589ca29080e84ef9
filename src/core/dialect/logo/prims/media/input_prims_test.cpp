/*
 * Runs Logo lines through a real driver holding the input primitives and checks what they print,
 * which settings they change and what they send on the bus. InputDriver builds that driver with a
 * printing command that records text and a clock that moves only when slept on, so the click's
 * timing is checked without waiting. The settings are process-wide, so they are put back to known
 * values before and after each driver's life. Tests set inputs directly in the settings, call Run
 * and compare its string.
 */
#include "core/dialect/logo/prims/media/input_prims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/types/pacing_clock.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
namespace sb = servicebus;

// Time that passes only by sleeping on it.
class InputFakeClock : public types::PacingClock {
 public:
  TimePoint Now() override { return now; }
  // Sleeping returns at once and only moves the time on. The callback runs after the move and
  // still inside the sleep, so it sees the settings as they are when that sleep ends. Sleeps of
  // zero or less are not reported, which keeps them out of the tests' totals.
  void SleepFor(nanoseconds d, std::stop_token) override {
    if (d <= nanoseconds::zero()) return;
    now += d;
    if (afterSleep) afterSleep(d);
  }
  void Yield() override {}
  TimePoint now{};
  std::function<void(nanoseconds)> afterSleep;
};

// Records the text of its inputs in a vector it does not own, so that vector has to outlive the
// command.
class InputPrint : public LegacyCommand {
 public:
  explicit InputPrint(std::vector<std::string>& out) : out_(out) {}
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    out_.push_back(testsupport::ExecJoin(in));
    return 0;
  }

 private:
  std::vector<std::string>& out_;
};

// Puts the pointer in the middle, releases the buttons, and centres the paddles and axes. Only
// slot 0 and its first controller are reset, so a test that uses others must clean up after
// itself.
void ResetInputs() {
  settings::MouseXWindowPC = 0.5;
  settings::MouseYWindowPC = 0.5;
  for (auto& b : settings::MouseButtons) b = false;
  for (auto& p : settings::PaddleStates) {
    p.Value = 127;
    p.ButtonPressed = false;
    p.Expiry = settings::TimePoint{};
  }
  for (auto& c : settings::GamePad[0][0]) {
    c.Pressed = false;
    c.AxisValue = 0;
  }
  // Camera control starts on, so that a primitive taking the mouse makes a visible change.
  settings::LogoCameraControl[0] = true;
  settings::MouseHidden = false;
  settings::NoDragSelect = false;
}

// The factory below captures this and the command refers to out, so the object must stay where it
// was built. Being declared before d, out is destroyed after it.
struct InputDriver {
  std::vector<std::string> out;
  std::shared_ptr<InputFakeClock> clock = std::make_shared<InputFakeClock>();
  LogoDriverPtr d;

  InputDriver() {
    ResetInputs();
    PrimitiveBindings b;
    BindInputPrimitives(b);
    b.CommandClass("StandardCommandSHOW",
                   [this](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                     return std::make_shared<InputPrint>(out);
                   });
    auto reg = NewPrimitiveRegistry(b);
    // A constructor cannot return an error and the ASSERT macros do not work in one, so a failed
    // registry is thrown.
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SleepInterval = nanoseconds{0};
    // With this clock in place the waits in mouseclick move the fake time and take no real time.
    d->SleepAccumulator.clock = clock;
  }
  ~InputDriver() { ResetInputs(); }
  // What the line printed, "; "-joined, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    // Old output and driver state are cleared first, so each string tells of one line only.
    // Settings are not reset, which lets a test set them before the call and read them after it.
    out.clear();
    d->Reset();
    auto r = d->RunCommandLines({line});
    std::string s;
    for (const auto& p : out) s += (s.empty() ? "" : "; ") + p;
    // Text printed before the failure is kept in front of the error.
    if (!r) s += "!" + r.error().Message;
    return s;
  }
};

TEST(InputPrimitives, PointerPositionAndButtons) {
  InputDriver w;
  // ResetInputs left both coordinates at 0.5, which is read as 50 percent.
  EXPECT_EQ(w.Run("print mousex print mousey"), "50; 50");
  settings::MouseXWindowPC = 0;
  settings::MouseYWindowPC = 0.25;
  EXPECT_EQ(w.Run("print mousex print mousey"), "0; 25");

  struct Case {
    bool left, right, middle;
    const char* out;
  };
  // The last two rows show that the middle button gives 3 alone and also with the left one, where
  // adding up would give another value.
  const Case cases[] = {
      {false, false, false, "0"}, {true, false, false, "1"}, {false, true, false, "2"},
      {true, true, false, "3"},   {false, false, true, "3"}, {true, false, true, "3"},
  };
  for (const auto& c : cases) {
    settings::MouseButtons[0] = c.left;
    settings::MouseButtons[1] = c.right;
    settings::MouseButtons[2] = c.middle;
    EXPECT_EQ(w.Run("print mousebutton"), c.out) << c.left << c.right << c.middle;
  }
}

TEST(InputPrimitives, ReadingThePointerOrAPaddleEndsCameraControl) {
  InputDriver w;
  for (const char* line : {"print mousex", "print mousey", "print mousebutton", "print paddle 0"}) {
    // Set again for every line, since the line before it has switched it off.
    settings::LogoCameraControl[0] = true;
    (void)w.Run(line);
    EXPECT_FALSE(settings::LogoCameraControl[0].load()) << line;
  }
  // These read buttons or controllers, or write the pointer, and must leave camera control on.
  for (const char* line : {"print buttonp 0", "print gameaxis 0", "print gamebuttons",
                           "mouseclick [0.1 0.1] 1", "hidemouse"}) {
    settings::LogoCameraControl[0] = true;
    (void)w.Run(line);
    EXPECT_TRUE(settings::LogoCameraControl[0].load()) << line;
  }
}

TEST(InputPrimitives, MouseClickMovesThenHoldsTheButton) {
  InputDriver w;
  auto bus = std::make_shared<testsupport::RecordingSubscriber>();
  // The driver is given no entity, so the click goes to slot 0 and the subscriptions are made
  // there.
  sb::Subscribe(0, sb::MousePositionWide, bus);
  sb::Subscribe(0, sb::MouseButtonWide, bus);
  // The button state at the end of each sleep, with the time slept so far.
  std::vector<std::pair<nanoseconds, bool>> held;
  nanoseconds total{0};
  size_t watched = 0;
  // The callback reads watched by reference, so the test can switch to another button later
  // without setting a new callback.
  w.clock->afterSleep = [&](nanoseconds d) {
    total += d;
    held.emplace_back(total, settings::MouseButtons[watched].load());
  };
  // Starts away from the target, so the 50 printed below can only come from the click.
  settings::MouseXWindowPC = 0.1;
  EXPECT_EQ(w.Run("mouseclick [0.5 0.5] 1 print mousex"), "50");
  EXPECT_EQ(total, 150ms);
  ASSERT_FALSE(held.empty());
  // Down from 50 ms to 150 ms, released at the end.
  for (const auto& [t, down] : held) {
    // A sample at exactly 50 ms is taken at the end of the first wait, before the press, so it has
    // to be up.
    if (t <= 50ms) EXPECT_FALSE(down) << t.count();
    // The sample at 150 ms is left out: it is taken at the end of the hold, just before the
    // release. The release is checked after the loop.
    if (t > 50ms && t < 150ms) EXPECT_TRUE(down) << t.count();
  }
  EXPECT_FALSE(settings::MouseButtons[0].load());
  const auto pos = bus->Of(sb::MousePositionWide);
  ASSERT_EQ(pos.size(), 1u);
  ASSERT_NE(pos[0].As<sb::MousePositionState>(), nullptr);
  EXPECT_EQ(*pos[0].As<sb::MousePositionState>(), (sb::MousePositionState{0.5, 0.5}));
  const auto buttons = bus->Of(sb::MouseButtonWide);
  // Exactly one press and one release, in that order.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(*buttons[0].As<sb::MouseButtonState>(), (sb::MouseButtonState{0, true}));
  EXPECT_EQ(*buttons[1].As<sb::MouseButtonState>(), (sb::MouseButtonState{0, false}));

  // The right button is entry 1.
  held.clear();
  // The total is not set back, so the times of this second click run on from 150 ms. That is why
  // only the presence of a press is checked below, not its time.
  watched = 1;
  (void)w.Run("mouseclick [0.5 0.5] 2");
  EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](auto& h) { return h.second; }));
  EXPECT_FALSE(settings::MouseButtons[1].load());
  // The subscriptions belong to the bus and not to w, so they would outlast this test if left in
  // place.
  sb::UnsubscribeType(0, sb::MousePositionWide);
  sb::UnsubscribeType(0, sb::MouseButtonWide);
}

TEST(InputPrimitives, MouseClickErrors) {
  InputDriver w;
  nanoseconds total{0};
  w.clock->afterSleep = [&](nanoseconds d) { total += d; };
  // A bad button still moves the pointer; a bad position changes nothing.
  EXPECT_EQ(w.Run("mouseclick [0.2 0.3] 4"), "!invalid button");
  EXPECT_DOUBLE_EQ(settings::MouseXWindowPC.load(), 0.2);
  EXPECT_DOUBLE_EQ(settings::MouseYWindowPC.load(), 0.3);
  // Also moves the pointer to 0.5, the value the loop below expects to find unchanged.
  EXPECT_EQ(w.Run("mouseclick [0.5 0.5] 0"), "!invalid button");
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"mouseclick [0.9 0.9 0.9] 1", "!1ST ARGUMENT SHOULD BE LIST SIZE 2"},
      {"mouseclick [0.9] 1", "!1ST ARGUMENT SHOULD BE LIST SIZE 2"},
      {"mouseclick 0.9 1", "!1ST ARGUMENT SHOULD BE LIST SIZE 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.Run(c.line), c.error) << c.line;
    // The lines name 0.9, so a pointer still at 0.5 shows that the position was refused before it
    // was stored.
    EXPECT_DOUBLE_EQ(settings::MouseXWindowPC.load(), 0.5) << c.line;
  }
  // Each of these errors returns before the first wait, and so before a button could go down.
  EXPECT_EQ(total, 0ms);
  for (const auto& b : settings::MouseButtons) EXPECT_FALSE(b.load());
}

// Each word is followed by its opposite, so both directions are seen to change the setting. Both
// settings are negative: true means hidden, and true means no drag selection.
TEST(InputPrimitives, PointerVisibilityAndDragSelection) {
  InputDriver w;
  (void)w.Run("hidemouse");
  EXPECT_TRUE(settings::MouseHidden.load());
  (void)w.Run("showmouse");
  EXPECT_FALSE(settings::MouseHidden.load());
  (void)w.Run("nodragselect");
  EXPECT_TRUE(settings::NoDragSelect.load());
  (void)w.Run("dragselect");
  EXPECT_FALSE(settings::NoDragSelect.load());
}

TEST(InputPrimitives, PaddlesAndPaddleButtons) {
  InputDriver w;
  // Paddles 0 to 3 get 10, 20, 30 and 40, so the value printed tells which paddle was read: 5
  // wraps to paddle 1 and prints 20.
  for (int64_t p = 0; p < 4; ++p) settings::IntSetPaddleValue(p, 10 * (p + 1));
  EXPECT_EQ(w.Run("print paddle 0 print paddle 3 print paddle 5 print paddle 8"), "10; 40; 20; 10");
  EXPECT_EQ(w.Run("print paddle -1"), "!out of bounds");

  // The expiry is still the default one from ResetInputs, and with it a press does not run out.
  settings::PaddleStates[1].ButtonPressed = true;
  EXPECT_EQ(w.Run("print buttonp 1 print buttonp 2"), "TRUE; FALSE");
  // A wheel press reads as pressed until its expiry, then as released.
  const auto now = settings::SteadyClock().Now();
  settings::PaddleStates[3].ButtonPressed = true;
  settings::PaddleStates[3].Expiry = now + 500ms;
  EXPECT_EQ(w.Run("print buttonp 3"), "TRUE");
  settings::PaddleStates[3].Expiry = now - 1ms;
  EXPECT_EQ(w.Run("print buttonp 3"), "FALSE");
  // 5 is refused here although paddle 5 is accepted above, because button numbers do not wrap.
  for (const char* line : {"print buttonp -1", "print buttonp 5"}) {
    EXPECT_EQ(w.Run(line), "!out of bounds") << line;
  }
}

TEST(InputPrimitives, GameControllerButtonsAndAxes) {
  InputDriver w;
  auto& pad = settings::GamePad[0][0];
  struct Case {
    float axis;
    const char* out;
  };
  // Values on both sides of the half way limits, and the limits themselves, which count as moved.
  const Case cases[] = {{0.3f, "0"}, {0.5f, "1"}, {-0.9f, "-1"}, {-0.5f, "-1"}, {-0.49f, "0"}};
  for (const auto& c : cases) {
    pad[7].AxisValue = c.axis;
    EXPECT_EQ(w.Run("print gameaxis 7"), c.out) << c.axis;
    // Reading an axis does not use it up, unlike reading a button.
    EXPECT_FLOAT_EQ(pad[7].AxisValue.load(), c.axis);
  }

  EXPECT_EQ(w.Run("show gamebuttons"), "");
  pad[0].Pressed = true;
  // 0 and 31 are the first and last buttons, so the list is checked at both ends of the range.
  pad[31].Pressed = true;
  EXPECT_EQ(w.Run("show gamebuttons"), "0 31");
  // The first read clears the press, so the second gives FALSE and button 0 is gone from the list
  // that follows.
  EXPECT_EQ(w.Run("print gamebuttonp 0 print gamebuttonp 0"), "TRUE; FALSE");
  EXPECT_EQ(w.Run("show gamebuttons"), "31");

  // 32 and -1 lie just outside the range at either end, for axes and buttons alike.
  for (const char* line :
       {"print gameaxis 32", "print gameaxis -1", "print gamebuttonp 32", "print gamebuttonp -1"}) {
    EXPECT_EQ(w.Run(line), "!out of bounds") << line;
  }
}

}  // namespace
}  // namespace gq::logo
