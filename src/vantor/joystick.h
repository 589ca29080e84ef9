#pragma once
// Game controllers. Readings come from a ControllerSource: the windowing library's joysticks in
// the program, recorded button and axis arrays in tests. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "vantor/controls.h"

namespace gq::vantor {

class ControllerSource {
 public:
  virtual ~ControllerSource() = default;
  virtual bool Present(Joystick id) = 0;
  virtual std::string Name(Joystick id) = 0;
  // 1 pressed, 0 released; empty when the device is gone.
  virtual std::vector<uint8_t> Buttons(Joystick id) = 0;
  // -1 to 1; empty when the device is gone.
  virtual std::vector<float> Axes(Joystick id) = 0;
};

// The windowing library's joysticks.
ControllerSource& GlfwControllerSource();

using ControllerEventType = int;
inline constexpr ControllerEventType ControllerButtonEvent = 1, ControllerAxisEvent = 2,
                                     ControllerAxisPullEvent = 4;

struct ControllerEvent {
  ControllerEventType Type = 0;
  Joystick ID = 0;
  int Index = 0;
  float Value = 0;
  bool Pressed = false;
};

class Controller {
 public:
  Controller(ControllerSource& source, Joystick id, std::string name)
      : ID(id), Name(std::move(name)), source_(&source) {}

  bool ButtonPressed(int index);
  // The axis with a dead zone below 0.01 and saturation from 0.99.
  float AxisValue(int index);
  // Axis changes then button changes since the last reading; none when the number of buttons
  // or axes changed (the first call included).
  std::vector<ControllerEvent> GetEvents();

  Joystick ID;
  std::string Name;
  std::vector<uint8_t> lastButton;
  std::vector<float> lastAxisValues;

 private:
  ControllerSource* source_;
};

// One controller per present joystick among slots 0 to 14, in slot order.
std::vector<std::shared_ptr<Controller>> EnumerateControllers(ControllerSource& source);

}  // namespace gq::vantor
