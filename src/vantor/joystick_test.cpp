/*
 * Checks Controller and EnumerateControllers against scripted readings, with no joystick needed.
 * RecordedSource hands out one queued reading per call, so the number and order of polls decide
 * which data a test sees. Each GetEvents takes one button and one axis reading, which keeps the
 * two queues in step.
 */
#include "vantor/joystick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>

namespace gq::vantor {
namespace {

// Plays back recorded readings, one per call; the last one repeats.
class RecordedSource final : public ControllerSource {
 public:
  struct Device {
    std::string name;
    std::deque<std::vector<uint8_t>> buttons;
    std::deque<std::vector<float>> axes;
  };
  std::map<Joystick, Device> devices;

  bool Present(Joystick id) override { return devices.contains(id); }
  std::string Name(Joystick id) override { return devices.at(id).name; }
  // at throws for a slot that was not set up, so a wrong id fails the test.
  std::vector<uint8_t> Buttons(Joystick id) override { return Next(devices.at(id).buttons); }
  std::vector<float> Axes(Joystick id) override { return Next(devices.at(id).axes); }

 private:
  template <class T>
  static T Next(std::deque<T>& q) {
    if (q.empty()) return {};
    T v = q.front();
    // The last element is kept, so a queue of one acts as a device whose state never changes.
    if (q.size() > 1) q.pop_front();
    return v;
  }
};

TEST(Controller, EnumeratesSlotsZeroToFourteen) {
  RecordedSource src;
  src.devices[3].name = "pad three";
  src.devices[0].name = "pad zero";
  // Slot 15 is present in the source but past the last slot polled, so two of the three are
  // listed.
  src.devices[15].name = "beyond";
  const auto list = EnumerateControllers(src);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->ID, 0);
  EXPECT_EQ(list[1]->Name, "pad three");
  EXPECT_TRUE(list[0]->lastButton.empty());
}

TEST(Controller, EventsAreChangesAxesFirst) {
  RecordedSource src;
  auto& d = src.devices[1];
  d.buttons = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0, 0}, {}};
  d.axes = {{0, 0}, {0.5f, 0}, {0.5f, -1}, {0.5f, NAN}, {0.5f, 0}, {}};
  Controller c(src, 1, "pad");
  struct Want {
    std::vector<std::tuple<int, int, float, bool>> events;  // type, index, value, pressed
  };
  const std::vector<Want> wants = {
      {{}},                                    // the first reading only records
      {{{2, 0, 0.5f, false}}},                 // one axis moved
      {{{2, 1, -1, false}, {1, 0, 0, true}}},  // axes before buttons
      {{{2, 1, NAN, false}}},                  // not-a-number counts as a change
      {{}},                                    // the button count changed: none, readings stored
      {{}},                                    // the device is gone
  };
  // At reading 4 the buttons go from two to three, so axis 1 returning from NAN to 0 yields no
  // event either.
  for (size_t i = 0; i < wants.size(); ++i) {
    const auto events = c.GetEvents();
    ASSERT_EQ(events.size(), wants[i].events.size()) << "reading " << i;
    for (size_t k = 0; k < events.size(); ++k) {
      const auto& [type, index, value, pressed] = wants[i].events[k];
      EXPECT_EQ(events[k].Type, type);
      EXPECT_EQ(events[k].ID, 1);
      EXPECT_EQ(events[k].Index, index);
      // NaN is unequal even to itself, so EXPECT_EQ would fail on it.
      if (std::isnan(value)) {
        EXPECT_TRUE(std::isnan(events[k].Value));
      } else {
        EXPECT_EQ(events[k].Value, value);
      }
      EXPECT_EQ(events[k].Pressed, pressed);
    }
  }
  // The empty final reading was stored too.
  EXPECT_TRUE(c.lastButton.empty());
}

TEST(Controller, AxisDeadZoneAndButtons) {
  RecordedSource src;
  // One reading per queue, so the calls below all see the same values.
  src.devices[0].axes = {{0.005f, -0.995f, 0.5f, -0.3f}};
  src.devices[0].buttons = {{1, 0}};
  Controller c(src, 0, "pad");
  EXPECT_EQ(c.AxisValue(0), 0);
  EXPECT_EQ(c.AxisValue(1), -1);
  EXPECT_EQ(c.AxisValue(2), 0.5f);
  EXPECT_EQ(c.AxisValue(3), -0.3f);
  EXPECT_EQ(c.AxisValue(9), 0);
  EXPECT_EQ(c.AxisValue(-1), 0);
  EXPECT_TRUE(c.ButtonPressed(0));
  EXPECT_FALSE(c.ButtonPressed(1));
  EXPECT_FALSE(c.ButtonPressed(7));
  // The readings above are the last ones, so an unchanged next reading reports nothing.
  EXPECT_TRUE(c.GetEvents().empty());
}

}  // namespace
}  // namespace gq::vantor
