/*
 * Turns pointer, wheel and controller events into the retro machine's paddles, buttons and
 * joystick line, and mirrors them to the settings and the service bus. A pointer move becomes
 * fractions of the on-screen field and of slot 0, which then either steer a camera or set paddles
 * and drag a text selection; the cell it stores is where a later press starts selecting.
 * SampleMouse and CheckDPAD work per frame from the stored position and last paddle values, while
 * controller events are looked up in a fixed pattern table. Paddle values are written through
 * SetPaddle alone, which is where the joystick switch and the byte range are enforced.
 */
#include "kelbrin/clientperipherals/pointer_input.h"

#include <algorithm>
#include <cmath>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/callbacks.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/types/world/orbit_camera.h"
#include "log/log.h"

namespace gq::kelbrin::clientperipherals {

namespace sb = servicebus;

// The range tests rely on each group of four being consecutive in the enum, and the offset within
// the group is the paddle number: CaPaddleDecrease2 gives "DecreasePaddle2".
std::string String(ControlAction a) {
  const int v = static_cast<int>(a);
  if (v == CaNone) return "None";
  if (v >= CaPaddleButtonPress0 && v <= CaPaddleButtonPress3) {
    return "PressPaddleButton" + std::to_string(v - CaPaddleButtonPress0);
  }
  if (v >= CaPaddleButtonRelease0 && v <= CaPaddleButtonRelease3) {
    return "ReleasePaddleButton" + std::to_string(v - CaPaddleButtonRelease0);
  }
  if (v >= CaPaddleDecrease0 && v <= CaPaddleDecrease3)
    return "DecreasePaddle" + std::to_string(v - CaPaddleDecrease0);
  if (v >= CaPaddleIncrease0 && v <= CaPaddleIncrease3)
    return "IncreasePaddle" + std::to_string(v - CaPaddleIncrease0);
  if (v >= CaPaddleValue0 && v <= CaPaddleValue3)
    return "ValuePaddle" + std::to_string(v - CaPaddleValue0);
  if (v >= CaPaddleModValue0 && v <= CaPaddleModValue3)
    return "ModValuePaddle" + std::to_string(v - CaPaddleModValue0);
  switch (v) {
    case CaGameStart:
      return "GameStart";
    case CaGameSelect:
      return "GameSelect";
    case CaGameBack:
      return "GameBack";
    case CaGameAccept:
      return "GameAccept";
    default:
      return "Unknown";
  }
}

namespace {

// A controller event pattern: a button with its pressed flag, or an axis.
struct Pattern {
  bool Axis;
  int Index;
  // Compared for buttons only; an axis matches on its index alone.
  bool Pressed;
  ControlAction Action;
};

// The controller map; the controller's identity is not part of a pattern.
const std::vector<Pattern>& MapB() {
  // Buttons 10 to 13 match on release, so holding one down gives a single paddle step when it is
  // let go. Axes 6 and 7 drive the same paddles as axes 0 and 1.
  static const std::vector<Pattern> map = {
      {false, 0, true, CaPaddleButtonPress0}, {false, 0, false, CaPaddleButtonRelease0},
      {false, 1, true, CaPaddleButtonPress1}, {false, 1, false, CaPaddleButtonRelease1},
      {false, 10, false, CaPaddleDecrease0},  {false, 12, false, CaPaddleIncrease0},
      {false, 13, false, CaPaddleDecrease1},  {false, 11, false, CaPaddleIncrease1},
      {false, 5, true, CaGameAccept},         {false, 6, true, CaGameBack},
      {false, 7, true, CaGameStart},          {false, 8, true, CaGameSelect},
      {false, 8, false, CaGameSelect},        {false, 9, true, CaGameStart},
      {false, 9, false, CaGameStart},         {true, 0, false, CaPaddleModValue0},
      {true, 1, false, CaPaddleModValue1},    {true, 2, false, CaPaddleModValue2},
      {true, 3, false, CaPaddleModValue3},    {true, 6, false, CaPaddleModValue0},
      {true, 7, false, CaPaddleModValue1},
  };
  return map;
}

// Position of v between lo and hi, held to 0..1: 30 in 0..120 gives 0.25 and 200 gives 1. An
// empty, reversed or NaN range gives the middle, 0.5; the negated test is what catches NaN.
double Fraction(double v, double lo, double hi) {
  const double span = hi - lo;
  if (!(span > 0)) return 0.5;
  const double f = (v - lo) / span;
  if (std::isnan(f)) return 0.5;
  return std::clamp(f, 0.0, 1.0);
}

// Below 0.35 nothing, above 0.65 everything, linear between.
double DeadZone(double f) {
  // The middle stays the middle: 0.5 gives 0.15 / 0.3 = 0.5, while 0.41 gives 0.2.
  if (f < 0.35) return 0;
  if (f > 0.65) return 1;
  return (f - 0.35) / 0.3;
}

// Drops the fraction toward zero, so -3.7 gives -3. The clamp comes before the cast because
// converting a double outside the integer's range is undefined; NaN and infinities become 0.
int64_t Whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), -1e15, 1e15));
}

int Cell(double f, double n) { return static_cast<int>(std::floor(f * n)); }

bool JoystickOff() { return settings::DisableJoystick[0].load(); }

// Sends all four paddles in one message whichever one changed, scaled from 0..255 to 0..1, so 51
// goes out as 0.2.
void SendPaddles() {
  sb::PaddleValues v;
  for (int i = 0; i < 4; ++i) {
    v.Paddles[static_cast<size_t>(i)] = static_cast<double>(settings::IntGetPaddleValue(i)) / 255.0;
  }
  (void)sb::SendServiceBusMessage(0, sb::OnTriggerPaddleMove, v);
}

}  // namespace

PointerInput::PointerInput() = default;

PointerInput::~PointerInput() {
  // The installed lambda holds a bare this, so it must not outlive the object. An object that
  // never installed it leaves the setting alone.
  if (modeCallback_) settings::mousemodecallback.Set(nullptr);
}

void PointerInput::InstallModeCallback() {
  settings::mousemodecallback.Set([this](settings::MouseMode m) { OnChangeMouseMode(m); });
  modeCallback_ = true;
}

// An empty ProducerExists seam counts as a producer being there, so only the blue screen decides
// then.
bool PointerInput::Booted() const {
  if (settings::BlueScreen.load()) return false;
  return !ProducerExists || ProducerExists();
}

// Paddle values are bytes; nothing changes them while the joystick is off.
void PointerInput::SetPaddle(int paddle, int64_t value) {
  if (JoystickOff()) return;
  // Clamped while still signed: a negative value cast first would wrap to a huge unsigned one.
  settings::IntSetPaddleValue(paddle, static_cast<uint64_t>(std::clamp<int64_t>(value, 0, 255)));
}

std::array<double, 2> PointerInput::WindowXYToIndexOSD(double x, double y) const {
  // Without a field seam the rectangle is empty, and both fractions come out as 0.5.
  const PointerRect f = OSDField ? OSDField() : PointerRect{};
  return {Fraction(x, f.X0, f.X1), Fraction(y, f.Y0, f.Y1)};
}

SlotFractions PointerInput::WindowXYToIndex(double x, double y) const {
  SlotFractions out;
  if (settings::ActiveState.load() == 0 || !SlotArea) return out;
  const auto area = SlotArea();
  if (!area) return out;
  const PointerRect& r = *area;
  // Edges count as inside. Written as a negated test so that a NaN coordinate lands outside.
  if (!(x >= r.X0 && x <= r.X1 && y >= r.Y0 && y <= r.Y1)) return out;
  out.Slot = 0;
  // The inset fractions reach 0 and 1 already 16 units inside the edges, so full deflection needs
  // no exact edge hit. In an area 320 wide, x = 88 gives InsetX 72 / 288 = 0.25 but X 0.275. An
  // area of 32 or less gives 0.5.
  out.InsetX = Fraction(x, r.X0 + 16, r.X1 - 16);
  out.InsetY = Fraction(y, r.Y0 + 16, r.Y1 - 16);
  out.X = Fraction(x, r.X0, r.X1);
  out.Y = Fraction(y, r.Y0, r.Y1);
  return out;
}

void PointerInput::OnMouseMoveEvent(double x, double y) {
  if (!Booted()) return;
  x_ = x;
  y_ = y;
  // The wide position is published for each move after boot, before the slot test, so it also
  // covers moves outside the slot.
  const auto osd = WindowXYToIndexOSD(x, y);
  settings::WindowWideXPC = osd[0];
  settings::WindowWideYPC = osd[1];
  sb::InjectServiceBusMessage(0, sb::MousePositionWide,
                              sb::MousePositionState{osd[0], osd[1], 0, 0, 100, 100});

  const SlotFractions s = WindowXYToIndex(x, y);
  // Outside the slot these are the 0.5 defaults, so the settings then hold the centre.
  settings::MouseXWindowPC = s.X;
  settings::MouseYWindowPC = s.Y;
  const bool menu = settings::SlotMenu.load();
  // Outside the slot only the menu cell can follow the pointer, on a 100 by 48 grid over the
  // on-screen field. The paddles, the stored cell and the selection keep their last state.
  if (s.Slot != 0) {
    if (menu) {
      settings::MMMouseX = static_cast<uint64_t>(Cell(osd[0], 100));
      settings::MMMouseY = static_cast<uint64_t>(Cell(osd[1], 48));
    }
    return;
  }
  sb::InjectServiceBusMessage(0, sb::MousePosition,
                              sb::MousePositionState{s.X, s.Y, 0, 0, 100, 100});

  const auto [cameraOn, alt] = MouseCamera ? MouseCamera() : std::pair<bool, bool>{false, false};
  // A camera that takes the move ends it here, leaving paddles and selection untouched. With the
  // flag on but no camera present, the move goes on to the paddles as usual.
  if (cameraOn) {
    if (auto* cam = GraphicsCamera ? GraphicsCamera() : nullptr) {
      log::Verbosef("zoom %f\n", cam->GetZoom());
      auto a = cam->GetAngle();
      if (!alt) {
        // Maps 0..1 to -180..180 degrees, so 0.75 gives 90. Vertical movement drives the first
        // angle and horizontal movement the second.
        a[0] = 360 * s.InsetY - 180;
        a[1] = 360 * s.InsetX - 180;
        cam->SetRotation(a);
        cam->Update();
      } else {
        a[2] = 360 * s.InsetX - 180;
        cam->SetRotation(a);
        cam->Update();
        // InsetY 0.5 gives a zoom of 16; the floor of 0.1 keeps the zoom above zero at the top
        // edge.
        cam->SetZoom(std::max(0.1, 32 * s.InsetY));
      }
      return;
    }
  }

  int64_t p0 = lastP0_, p1 = lastP1_;
  switch (settings::CurrentMouseMode.load()) {
    case settings::MM_MOUSE_JOYSTICK:
      p0 = Whole(255 * s.InsetX);
      p1 = Whole(255 * s.InsetY);
      // Written only on a change, so a move along one axis doesn't overwrite what a controller set
      // on the other paddle. InsetX 0.5 gives 127.
      if (p0 != lastP0_) SetPaddle(0, p0);
      if (p1 != lastP1_) SetPaddle(1, p1);
      break;
    case settings::MM_MOUSE_DPAD:
      p0 = Whole(255 * DeadZone(s.InsetX));
      p1 = Whole(255 * DeadZone(s.InsetY));
      SetPaddle(0, p0);
      SetPaddle(1, p1);
      break;
    default:
      // Other modes write no paddle, but reset the remembered values to 0, which is what the
      // joystick and direction-pad modes compare with or step from next.
      p0 = p1 = 0;
      break;
  }
  if (menu) {
    settings::MMMouseX = static_cast<uint64_t>(Cell(osd[0], 100));
    settings::MMMouseY = static_cast<uint64_t>(Cell(osd[1], 48));
  } else {
    settings::MMMouseX = static_cast<uint64_t>(Cell(s.X, 100));
    settings::MMMouseY = static_cast<uint64_t>(Cell(s.Y, 48));
  }
  const int cx = Cell(s.X, 100), cy = Cell(s.Y, 48);
  if (auto layer = ActiveTextLayer ? ActiveTextLayer() : nullptr) {
    // A drag only extends a selection that a button press has begun, and it isn't limited to the
    // layer's bounds as the press is.
    if (layer->Name() != "CTRL" && !settings::DisableTextSelect[0].load() &&
        layer->SelectionActive()) {
      layer->DragSelect(cx, cy);
    }
  }
  // Button events carry no position, so OnMouseButtonEvent takes the cell from here.
  cellX_ = cx;
  cellY_ = cy;
  lastP0_ = p0;
  lastP1_ = p1;
  UpdateJoystickState();
}

void PointerInput::OnMouseButtonEvent(int button, int action, int) {
  // The button indexes the settings array below, so other numbers must be turned away first.
  if (button < 0 || button > 2) return;
  const bool pressed = action == 1;
  settings::MouseButtons[static_cast<size_t>(button)] = pressed;
  const sb::MouseButtonState state{button, pressed};
  sb::InjectServiceBusMessage(0, sb::MouseButton, state);
  sb::InjectServiceBusMessage(0, sb::MouseButtonWide, state);
  (button == 0   ? settings::LeftButton
   : button == 1 ? settings::RightButton
                 : settings::MiddleButton) = pressed;

  // The settings and bus messages above go out even before boot; what follows acts on the machine.
  if (!Booted()) return;
  const bool off = settings::CurrentMouseMode.load() == settings::MM_MOUSE_OFF;
  // An open menu lets clicks through with the mouse mode off, since it reads MMButtonState; the
  // left branch checks off again so such clicks press no paddle button.
  if (off && !settings::SlotMenu.load()) return;
  auto layer = ActiveTextLayer ? ActiveTextLayer() : nullptr;
  if (button == 0) {
    if (action == 0) {
      if (!off && !JoystickOff()) settings::IntSetPaddleButton(0, 0, false);
      settings::MMButtonState = 0;
      if (layer && layer->SelectionActive()) layer->DoneSelect();
    } else {
      if (!off && !JoystickOff()) {
        settings::IntSetPaddleButton(0, 0, true);
        // Reads the button back and announces it only if the settings really hold it as pressed.
        if (settings::IntGetPaddleButton(0, 0)) {
          (void)sb::SendServiceBusMessage(0, sb::OnTriggerPaddleButtonPressed, int64_t{0});
        }
      }
      settings::MMButtonState = 1;
      if (action == 1 && layer && layer->Name() != "CTRL") {
        const auto b = layer->Bounds();
        // Bounds are inclusive at both ends: with columns 0 to 79, column 79 still starts a
        // selection.
        if (cellX_ >= b[0] && cellX_ <= b[2] && cellY_ >= b[1] && cellY_ <= b[3])
          layer->StartSelect(cellX_, cellY_);
      }
    }
    UpdateJoystickState();
  } else if (button == 1) {
    // The right button is paddle button 1 and menu state 2. The joystick line carries only button
    // 0, so it needs no refresh here.
    if (action == 0) {
      if (!JoystickOff()) settings::IntSetPaddleButton(0, 1, false);
      settings::MMButtonState = 0;
    } else {
      if (!JoystickOff()) {
        settings::IntSetPaddleButton(0, 1, true);
        (void)sb::SendServiceBusMessage(0, sb::OnTriggerPaddleButtonPressed, int64_t{1});
      }
      settings::MMButtonState = 2;
    }
  }
}

void PointerInput::OnMouseScroll(double dx, double dy) {
  if (settings::BlueScreen.load()) return;
  // In this mode and with cursor scrolling disabled, the wheel goes to the bus instead of becoming
  // keys.
  if (settings::LogoCameraControl[0].load()) {
    sb::InjectServiceBusMessage(0, sb::MouseScrollWide, sb::MouseScrollState{dx, dy});
    return;
  }
  log::Verbosef("Mouse scroll dx=%f, dy=%f\n", dx, dy);
  if (settings::DisableMouseCursorScroll.load()) {
    sb::InjectServiceBusMessage(0, sb::MouseScrollWide, sb::MouseScrollState{dx, dy});
    return;
  }
  // With a full key buffer the scroll is dropped, not queued for later.
  if (settings::KeyBuffer.Size() >= static_cast<size_t>(settings::MaxKeyBuffer)) return;
  // One key per event whatever the distance; dy of 0 and sideways scrolling give no key.
  if (dy < 0) {
    settings::KeyBuffer.Push(settings::kKeyDown);
  } else if (dy > 0) {
    settings::KeyBuffer.Push(settings::kKeyUp);
  }
}

// Called each frame but reaches the window only when the setting changes. hidden_ starts false, so
// a cursor that is visible at the start causes no call.
void PointerInput::CheckMouse() {
  const bool hidden = settings::MouseHidden.load();
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (SetCursorDisabled) SetCursorDisabled(hidden);
}

// Sets the cursor without touching hidden_, so CheckMouse doesn't override it until MouseHidden
// next changes.
void PointerInput::OnChangeMouseMode(settings::MouseMode mode) {
  if (!SetCursorDisabled) return;
  SetCursorDisabled(mode == settings::MM_MOUSE_GEOS || mode == settings::MM_MOUSE_DDRAW);
}

void PointerInput::SampleMouse() {
  const auto mode = settings::CurrentMouseMode.load();
  if (mode == settings::MM_MOUSE_GEOS || mode == settings::MM_MOUSE_DDRAW) {
    // The movement since the last frame is read as a stick direction, not a distance: the longer
    // axis deflects fully and the other in proportion. A move of 10 right and 5 up gives fx 1 and
    // fy 0.5, so paddle 1 goes half the up level below its centre. No movement returns both
    // paddles to their centres.
    const double dx = x_ - sampleX_, dy = y_ - sampleY_;
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    double fx = 0, fy = 0;
    // Equal non-zero moves are a full diagonal. Two zeros match no branch, which avoids dividing 0
    // by 0.
    if (ax == ay && ax != 0) {
      fx = fy = 1;
    } else if (ax > ay) {
      fx = 1;
      fy = ay / ax;
    } else if (ay > ax) {
      fy = 1;
      fx = ax / ay;
    }
    const auto level = settings::MaxStickLevel.Get();
    const auto centre = settings::StickCenter.Get();
    const double defx =
        dx > 0 ? fx * level[settings::StickRIGHT] : -fx * level[settings::StickLEFT];
    const double defy = dy > 0 ? fy * level[settings::StickDOWN] : -fy * level[settings::StickUP];
    SetPaddle(0, Whole(centre[0] + defx));
    SetPaddle(1, Whole(centre[1] + defy));
  }
  // Updated in every mode, so switching to one of the two modes above doesn't start with a jump
  // from an old position.
  sampleX_ = x_;
  sampleY_ = y_;
}

void PointerInput::CheckDPAD() {
  if (settings::CurrentMouseMode.load() != settings::MM_MOUSE_DPAD) return;
  // No pad seam or no pad reads as released.
  std::array<double, 2> v{0, 0};
  if (PadVector) {
    if (auto pad = PadVector()) v = *pad;
  }
  // Release snaps to 127 at once, while holding adds 32 a frame: 127, 159, 191, 223, 255 takes
  // four frames to the end. The clamp stops it there, and at 0 the other way.
  const auto axis = [](double c, int64_t last) -> int64_t {
    if (c == 0 || std::isnan(c)) return 127;
    return std::clamp<int64_t>(last + Whole(32 * c), 0, 255);
  };
  const int64_t p0 = axis(v[0], lastP0_), p1 = axis(v[1], lastP1_);
  SetPaddle(0, p0);
  SetPaddle(1, p1);
  lastP0_ = p0;
  lastP1_ = p1;
}

void PointerInput::UpdateJoystickState() {
  if (JoystickOff()) return;
  int bits = 0;
  // Read back from the settings, so the line reflects the paddles whichever source set them.
  // Values from 96 to 159 are neutral; 95 is left or up and 160 right or down.
  const uint64_t p0 = settings::IntGetPaddleValue(0), p1 = settings::IntGetPaddleValue(1);
  if (p0 < 96) bits |= sb::JoystickLeft;
  if (p0 >= 160) bits |= sb::JoystickRight;
  if (p1 < 96) bits |= sb::JoystickUp;
  if (p1 >= 160) bits |= sb::JoystickDown;
  if (settings::IntGetPaddleButton(0, 0)) bits |= sb::JoystickButton0;
  (void)sb::SendServiceBusMessage(0, sb::JoyEvent, sb::JoystickEventData{0, sb::JoyLine(bits)});
}

void PointerInput::SendPaddleButton(int paddle, bool on) {
  if (JoystickOff()) return;
  settings::IntSetPaddleButton(0, paddle, on);
  // A release reads back as not pressed and so sends no trigger message.
  if (settings::IntGetPaddleButton(0, paddle)) {
    (void)sb::SendServiceBusMessage(0, sb::OnTriggerPaddleButtonPressed, int64_t{paddle});
  }
}

void PointerInput::SendPaddleModify(int paddle, int64_t delta) {
  if (JoystickOff() || paddle < 0 || paddle > 3) return;
  const auto old = static_cast<int64_t>(settings::IntGetPaddleValue(paddle));
  // Stops at the ends instead of wrapping: 250 + 8 gives 255.
  SetPaddle(paddle, std::clamp<int64_t>(old + delta, 0, 255));
  SendPaddles();
}

void PointerInput::SendPaddleValue(int paddle, double value) {
  if (JoystickOff() || paddle < 0 || paddle > 3) return;
  // A NaN reading counts as a centred stick. After the clamp, -1 gives 0, 0 gives 127 and 1 gives
  // 255.
  const double v = std::isnan(value) ? 0 : std::clamp(value, -1.0, 1.0);
  SetPaddle(paddle, Whole(127.5 + 127.5 * v));
  SendPaddles();
}

std::pair<ControlAction, float> PointerInput::GetActionForEvent(const vantor::ControllerEvent& e) {
  const bool axis = e.Type == vantor::ControllerAxisEvent;
  if (!axis && e.Type != vantor::ControllerButtonEvent) return {CaNone, 0};
  // The first matching pattern wins. Only axis matches carry the event's value; a button's action
  // comes with 0.
  for (const auto& p : MapB()) {
    if (p.Axis != axis || p.Index != e.Index) continue;
    if (axis) return {p.Action, e.Value};
    if (p.Pressed == e.Pressed) return {p.Action, 0};
  }
  return {CaNone, 0};
}

void PointerInput::processControllerEvents() {
  if (!Controllers) return;
  for (const auto& c : Controllers()) {
    if (!c) continue;
    const auto events = c->GetEvents();
    for (const auto& e : events) {
      (void)sb::SendServiceBusMessage(
          0, sb::GamePadEvent,
          sb::GamePadEventData{sb::ControllerEventType(e.Type), e.ID, e.Index, e.Value, e.Pressed});
      // The raw event has already gone to the bus, mapped or not. CaNone and the game actions
      // match no branch below and change no paddle.
      const auto [action, value] = GetActionForEvent(e);
      const int a = static_cast<int>(action);
      if (a >= CaPaddleButtonPress0 && a <= CaPaddleButtonPress3) {
        SendPaddleButton(a - CaPaddleButtonPress0, true);
      } else if (a >= CaPaddleButtonRelease0 && a <= CaPaddleButtonRelease3) {
        SendPaddleButton(a - CaPaddleButtonRelease0, false);
      } else if (a >= CaPaddleDecrease0 && a <= CaPaddleDecrease3) {
        // Each event moves the paddle 8 of 255, so 16 events lead from 127 to either end.
        SendPaddleModify(a - CaPaddleDecrease0, -8);
      } else if (a >= CaPaddleIncrease0 && a <= CaPaddleIncrease3) {
        SendPaddleModify(a - CaPaddleIncrease0, 8);
      } else if (a >= CaPaddleModValue0 && a <= CaPaddleModValue3) {
        SendPaddleValue(a - CaPaddleModValue0, value);
      }
    }
    // Refreshed once after the whole batch, so the joystick line shows the controller's final
    // state and not each step.
    if (!events.empty()) UpdateJoystickState();
  }
}

}  // namespace gq::kelbrin::clientperipherals
