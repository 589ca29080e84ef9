#pragma once
// The pointer, the wheel and game controllers as the machine side sees them: positions and
// buttons in the settings, pointer messages on the service bus (which the world turns into
// camera moves), and the four paddles and the joystick line of the retro machine.
//
// Main thread only, like the window's callbacks it serves. What it needs of the window, the
// cameras and the text layers comes through the seams below, so tests drive it without a window;
// each seam left empty acts as absent.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/enums.h"
#include "vantor/joystick.h"

namespace gq::types {
class OrbitCameraData;
}  // namespace gq::types

namespace gq::kelbrin::clientperipherals {

enum ControlAction : int {
  CaNone = 1,
  CaPaddleButtonPress0,
  CaPaddleButtonPress1,
  CaPaddleButtonPress2,
  CaPaddleButtonPress3,
  CaPaddleButtonRelease0,
  CaPaddleButtonRelease1,
  CaPaddleButtonRelease2,
  CaPaddleButtonRelease3,
  CaPaddleDecrease0,
  CaPaddleDecrease1,
  CaPaddleDecrease2,
  CaPaddleDecrease3,
  CaPaddleIncrease0,
  CaPaddleIncrease1,
  CaPaddleIncrease2,
  CaPaddleIncrease3,
  CaPaddleValue0,
  CaPaddleValue1,
  CaPaddleValue2,
  CaPaddleValue3,
  CaPaddleModValue0,
  CaPaddleModValue1,
  CaPaddleModValue2,
  CaPaddleModValue3,
  CaGameStart,
  CaGameSelect,
  CaGameBack,
  CaGameAccept,
};
std::string String(ControlAction a);

// A rectangle in window coordinates, origin at the top left.
struct PointerRect {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// The text layer the pointer selects in.
class PointerTextLayer {
 public:
  virtual ~PointerTextLayer() = default;
  virtual std::string Name() = 0;
  // Columns and rows x0, y0, x1, y1.
  virtual std::array<uint16_t, 4> Bounds() = 0;
  virtual bool SelectionActive() = 0;
  virtual void StartSelect(int x, int y) = 0;
  virtual void DragSelect(int x, int y) = 0;
  virtual void DoneSelect() = 0;
};

struct SlotFractions {
  int Slot = -1;  // 0, or -1 outside
  double InsetX = 0.5, InsetY = 0.5, X = 0.5, Y = 0.5;
};

class PointerInput {
 public:
  PointerInput();
  ~PointerInput();
  PointerInput(const PointerInput&) = delete;
  PointerInput& operator=(const PointerInput&) = delete;

  // ---- seams ----
  std::function<bool()> ProducerExists;
  // The on-screen-display play field and slot 0's screen area, in window coordinates.
  std::function<PointerRect()> OSDField;
  std::function<std::optional<PointerRect>()> SlotArea;
  // The mouse camera's flags: on, and the zoom-and-rotate form instead of the orbit form.
  std::function<std::pair<bool, bool>()> MouseCamera;
  std::function<types::OrbitCameraData*()> GraphicsCamera;
  std::function<std::shared_ptr<PointerTextLayer>()> ActiveTextLayer;
  std::function<void(bool disabled)> SetCursorDisabled;
  // The window's direction pad vector, each component -1, 0 or 1.
  std::function<std::optional<std::array<double, 2>>()> PadVector;
  std::function<std::vector<std::shared_ptr<vantor::Controller>>()> Controllers;

  // ---- window callbacks ----
  void OnMouseMoveEvent(double x, double y);
  // button 0 left, 1 right, 2 middle; action 0 release, 1 press, 2 repeat.
  void OnMouseButtonEvent(int button, int action, int mods);
  void OnMouseScroll(double dx, double dy);

  // ---- once per frame, in this order ----
  void CheckMouse();
  void SampleMouse();
  void processControllerEvents();
  void CheckDPAD();

  // Installs OnChangeMouseMode as the settings' mouse-mode callback until this object goes.
  void InstallModeCallback();
  void OnChangeMouseMode(settings::MouseMode mode);
  void UpdateJoystickState();
  void SendPaddleButton(int paddle, bool on);
  void SendPaddleModify(int paddle, int64_t delta);
  void SendPaddleValue(int paddle, double value);
  static std::pair<ControlAction, float> GetActionForEvent(const vantor::ControllerEvent& e);
  SlotFractions WindowXYToIndex(double x, double y) const;
  std::array<double, 2> WindowXYToIndexOSD(double x, double y) const;

 private:
  bool Booted() const;
  void SetPaddle(int paddle, int64_t value);

  double x_ = 0, y_ = 0;              // last pointer position
  double sampleX_ = 0, sampleY_ = 0;  // position at the last frame sample
  int cellX_ = 0, cellY_ = 0;         // last pointer cell
  int64_t lastP0_ = 0, lastP1_ = 0;   // last paddle values set from the pointer
  bool hidden_ = false;               // last applied pointer-hidden state
  bool modeCallback_ = false;
};

}  // namespace gq::kelbrin::clientperipherals
