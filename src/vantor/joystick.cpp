/*
 * Turns polled joystick state into button answers, cleaned axis values and change events.
 * EnumerateControllers finds the devices, and each Controller then polls its source by slot. The
 * three reading methods share the last reading, so a change already seen by ButtonPressed or
 * AxisValue is no longer a change for the next GetEvents.
 */
#include "vantor/joystick.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace gq::vantor {
namespace {

class GlfwSource final : public ControllerSource {
 public:
  bool Present(Joystick id) override { return glfwJoystickPresent(id) == GLFW_TRUE; }
  std::string Name(Joystick id) override {
    const char* n = glfwGetJoystickName(id);
    return n ? n : "";
  }
  // GLFW owns the array it returns, so the values are copied out.
  std::vector<uint8_t> Buttons(Joystick id) override {
    int count = 0;
    const unsigned char* b = glfwGetJoystickButtons(id, &count);
    if (!b || count <= 0) return {};
    return std::vector<uint8_t>(b, b + count);
  }
  std::vector<float> Axes(Joystick id) override {
    int count = 0;
    const float* a = glfwGetJoystickAxes(id, &count);
    if (!a || count <= 0) return {};
    return std::vector<float>(a, a + count);
  }
};

}  // namespace

ControllerSource& GlfwControllerSource() {
  static GlfwSource source;
  return source;
}

bool Controller::ButtonPressed(int index) {
  lastButton = source_->Buttons(ID);
  if (index < 0 || static_cast<size_t>(index) >= lastButton.size()) return false;
  return lastButton[static_cast<size_t>(index)] == 1;
}

float Controller::AxisValue(int index) {
  lastAxisValues = source_->Axes(ID);
  if (index < 0 || static_cast<size_t>(index) >= lastAxisValues.size()) return 0;
  const float v = lastAxisValues[static_cast<size_t>(index)];
  // Works on the magnitude and puts the sign back at the end: -0.995 becomes 1 and returns -1,
  // while 0.005 returns 0.
  float a = std::fabs(v);
  if (a <= 0.01f) {
    a = 0;
  } else if (a >= 0.99f) {
    a = 1;
  }
  return v < 0 ? -a : a;
}

std::vector<ControllerEvent> Controller::GetEvents() {
  auto buttons = source_->Buttons(ID);
  auto axes = source_->Axes(ID);
  std::vector<ControllerEvent> events;
  // Indices can be compared only while both counts match; a device that vanishes gives empty lists
  // and so no release events.
  if (buttons.size() == lastButton.size() && axes.size() == lastAxisValues.size()) {
    for (size_t i = 0; i < axes.size(); ++i) {
      // Any inequality counts, not-a-number included.
      if (!(axes[i] == lastAxisValues[i])) {
        events.push_back({ControllerAxisEvent, ID, static_cast<int>(i), axes[i], false});
      }
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] != lastButton[i]) {
        events.push_back({ControllerButtonEvent, ID, static_cast<int>(i), 0, buttons[i] == 1});
      }
    }
  }
  // Stored even when the counts differed, so that the next call can compare again.
  lastButton = std::move(buttons);
  lastAxisValues = std::move(axes);
  return events;
}

std::vector<std::shared_ptr<Controller>> EnumerateControllers(ControllerSource& source) {
  std::vector<std::shared_ptr<Controller>> out;
  for (Joystick id = 0; id < 15; ++id) {
    if (source.Present(id))
      out.push_back(std::make_shared<Controller>(source, id, source.Name(id)));
  }
  return out;
}

}  // namespace gq::vantor
