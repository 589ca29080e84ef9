/*
 * Checks the input operations against the process-wide settings they change, so the tests clear or
 * restore shared state around their work. A hand-moved clock stands in for the steady clock, which
 * lets hold times be tested to the millisecond without sleeping.
 */
#include "core/settings/input_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error.h"
#include "core/settings/callbacks.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"

namespace gq::settings {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FakeClock final : public Clock {
 public:
  TimePoint Now() const override { return now; }
  // Starts an hour past the default TimePoint, because that default in Expiry means no hold and
  // must not be mistaken for a real time.
  TimePoint now = TimePoint{} + std::chrono::hours(1);
};

TEST(KeyBreaks, EscapeCountsOnlyWithoutNoEscapeSpecialBreakAlways) {
  // The queue is shared by the whole process, so keys left by other tests would decide the result.
  KeyBuffer.Clear();
  NoEscape = false;
  EXPECT_FALSE(KeyBufferHasBreak(0));
  EXPECT_FALSE(KeyBufferHasSpecialBreak(0));

  KeyBuffer.Push('a');
  KeyBuffer.Push(27);  // not at the front
  // This is kKeyBreak: 0xE030 plus 'C' (0x43) gives 0xE073.
  KeyBuffer.Push(0xE073);
  EXPECT_TRUE(KeyBufferHasBreak(0));
  EXPECT_TRUE(KeyBufferHasSpecialBreak(0));

  NoEscape = true;
  EXPECT_FALSE(KeyBufferHasBreak(0));
  EXPECT_TRUE(KeyBufferHasSpecialBreak(0));

  NoEscape = false;
  KeyBuffer.Clear();
  // One below the break key, the code for Ctrl+Shift+B, so the match must be exact.
  KeyBuffer.Push(0xE072);
  EXPECT_FALSE(KeyBufferHasSpecialBreak(0));
  KeyBuffer.Clear();
}

TEST(MonitorKeys, SeventeenthKeyIsRefusedAndNothingStored) {
  MonitorKeys[0].Set({});
  // The keys are 10 to 160 in steps of ten, so the later loop can tell both the order and that 999
  // replaced none of them.
  for (uint32_t key = 1; key <= 16; ++key) EXPECT_TRUE(MonitorKeyAdd(0, key * 10));
  EXPECT_FALSE(MonitorKeyAdd(0, 999));
  const MonitorKeyState state = MonitorKeys[0].Get();
  EXPECT_EQ(state.MonitorKeyCount, 16);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(state.MonitorKeyBuffer[i], (i + 1) * 10);
  // A slot out of range must throw instead of returning false, which would look like a full
  // buffer.
  EXPECT_THROW(MonitorKeyAdd(1, 1), gq::Abort);
  MonitorKeys[0].Set({});
}

TEST(PaddleButtons, ButtonsThreeAndFourReleaseAfterTheirHold) {
  FakeClock clock;
  struct Case {
    int64_t button;
    milliseconds after;
    bool want;
  };
  // 499 and 500 ms pin both sides of the hold's end; buttons 2 and 0 have no hold and still read
  // pressed after 10 seconds.
  const std::vector<Case> cases = {
      {3, milliseconds(0), true},    {3, milliseconds(499), true},  {3, milliseconds(500), false},
      {3, milliseconds(600), false}, {4, milliseconds(600), false}, {2, seconds(10), true},
      {0, seconds(10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " after " << c.after.count());
    // An earlier case or test may have left an expiry behind, and on button 0 or 2 it would end a
    // press that should last.
    PaddleStates[static_cast<size_t>(c.button)].Expiry = TimePoint{};
    IntSetPaddleButton(0, c.button, true, clock);
    clock.now += c.after;
    EXPECT_EQ(IntGetPaddleButton(0, c.button, clock), c.want);
    // An expired press is released by the read that sees it expire.
    EXPECT_EQ(PaddleStates[static_cast<size_t>(c.button)].ButtonPressed.load(), c.want);
    // Releases the presses that did not expire, so no case leaves a button down for the next.
    IntSetPaddleButton(0, c.button, false, clock);
  }
}

TEST(PaddleButtons, ReleaseKeepsExpiryAndAPressedButtonReadsAgainUntilExpiry) {
  FakeClock clock;
  IntSetPaddleButton(0, 4, true, clock);
  const TimePoint expiry = PaddleStates[4].Expiry.load();
  EXPECT_EQ(expiry, clock.now + milliseconds(500));
  IntSetPaddleButton(0, 4, false, clock);
  // A release changes only the pressed flag. The old expiry does no harm, since a read looks at
  // the flag first and the next press of button 4 sets a new one.
  EXPECT_EQ(PaddleStates[4].Expiry.load(), expiry);
  EXPECT_FALSE(IntGetPaddleButton(0, 4, clock));

  // Button 1 never gets an expiry, so it reads pressed however long ago it was pressed.
  PaddleStates[1].Expiry = TimePoint{};
  IntSetPaddleButton(0, 1, true, clock);
  EXPECT_EQ(PaddleStates[1].Expiry.load(), TimePoint{});
  // Far beyond any hold, to show that time alone never releases button 1.
  clock.now += std::chrono::hours(5);
  EXPECT_TRUE(IntGetPaddleButton(0, 1, clock));
  IntSetPaddleButton(0, 1, false, clock);
  EXPECT_FALSE(IntGetPaddleButton(0, 1, clock));
}

TEST(PaddleButtons, OutOfRangeButtonsReadReleasedAndAreNotStored) {
  FakeClock clock;
  // 5 is the first number past the last paddle and -1 lies below the first; both must be turned
  // away before they index the array.
  IntSetPaddleButton(0, 5, true, clock);
  IntSetPaddleButton(0, -1, true, clock);
  EXPECT_FALSE(IntGetPaddleButton(0, 5, clock));
  EXPECT_FALSE(IntGetPaddleButton(0, -1, clock));
}

TEST(GamePads, ListsPressedButtonsAscendingPerPad) {
  // Loops by reference, so the shared controls themselves are reset, not copies.
  for (auto& pad : GamePad[0])
    for (auto& control : pad) control.Pressed = false;
  // Pressed in the order 31, 0, 7, so the ascending result must come from the scan and not from
  // the order of presses. 0 and 31 also test the ends of the range.
  GamePad[0][0][31].Pressed = true;
  GamePad[0][0][0].Pressed = true;
  GamePad[0][0][7].Pressed = true;
  GamePad[0][1][5].Pressed = true;
  EXPECT_EQ(GetGPPressed(0, 0), (std::vector<int64_t>{0, 7, 31}));
  EXPECT_EQ(GetGPPressed(0, 1), (std::vector<int64_t>{5}));
  // Pad 2 is out of range and gives an empty list, not an error.
  EXPECT_TRUE(GetGPPressed(0, 2).empty());
  for (auto& pad : GamePad[0])
    for (auto& control : pad) control.Pressed = false;
}

TEST(MouseMode, PresetsSetStickAndEveryModeCallsTheCallback) {
  const auto savedCenter = StickCenter.Get();
  const auto savedLevel = MaxStickLevel.Get();
  std::vector<MouseMode> seen;
  // The callback refers to the local vector seen, so it has to be removed before this test
  // returns.
  mousemodecallback.Set([&seen](MouseMode mode) { seen.push_back(mode); });
  // Values that no preset uses, so a mode that wrongly touched the stick would show.
  StickCenter.Set({1, 2});
  MaxStickLevel.Set({1, 2, 3, 4});

  SetMouseMode(MM_MOUSE_OFF);
  EXPECT_EQ(CurrentMouseMode.load(), MM_MOUSE_OFF);
  EXPECT_EQ(StickCenter.Get(), (std::array<double, 2>{1, 2}));
  EXPECT_EQ(MaxStickLevel.Get(), (std::array<double, 4>{1, 2, 3, 4}));

  SetMouseMode(MM_MOUSE_GEOS);
  EXPECT_EQ(StickCenter.Get(), (std::array<double, 2>{127, 127}));
  // Checked by name because the preset depends on the index order: 80, 48, 80, 96 are up, down,
  // left and right.
  EXPECT_EQ(MaxStickLevel.Get()[StickUP], 80);
  EXPECT_EQ(MaxStickLevel.Get()[StickDOWN], 48);
  EXPECT_EQ(MaxStickLevel.Get()[StickLEFT], 80);
  EXPECT_EQ(MaxStickLevel.Get()[StickRIGHT], 96);

  SetMouseMode(MM_MOUSE_DDRAW);
  EXPECT_EQ(StickCenter.Get(), (std::array<double, 2>{145, 150}));
  EXPECT_EQ(MaxStickLevel.Get(), (std::array<double, 4>{96, 96, 80, 96}));

  SetMouseMode(MM_MOUSE_JOYSTICK);  // keeps the DDRAW preset
  EXPECT_EQ(StickCenter.Get(), (std::array<double, 2>{145, 150}));
  // One call for each change, in order, including the modes that have no preset.
  EXPECT_EQ(seen, (std::vector<MouseMode>{MM_MOUSE_OFF, MM_MOUSE_GEOS, MM_MOUSE_DDRAW,
                                          MM_MOUSE_JOYSTICK}));

  mousemodecallback.Set(nullptr);
  SetMouseMode(MM_MOUSE_DPAD);  // no callback installed: nothing to call
  EXPECT_EQ(CurrentMouseMode.load(), MM_MOUSE_DPAD);
  // Leaves the mode on joystick; it has no preset, so the stick values restored next are not
  // overwritten.
  SetMouseMode(MM_MOUSE_JOYSTICK);
  StickCenter.Set(savedCenter);
  MaxStickLevel.Set(savedLevel);
}

}  // namespace
}  // namespace gq::settings
