/*
 * Carries out the input operations on the shared settings: break tests search the global key
 * queue, paddle and pad calls check their numbers before indexing, and a mouse-mode change applies
 * its preset before telling the callback. Timed paddle releases have no timer; the read that finds
 * the hold over clears the press.
 */
#include "core/settings/input_ops.h"

#include <functional>

#include "core/settings/callbacks.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"

namespace gq::settings {
namespace {

class RealSteadyClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

PaddleState* Paddle(int64_t button) {
  if (button < 0 || button >= MaxPaddles) return nullptr;
  return &PaddleStates[static_cast<size_t>(button)];
}

}  // namespace

const Clock& SteadyClock() {
  // Built once on first use and kept until the process ends, so the reference stays valid as a
  // default argument.
  static const RealSteadyClock clock;
  return clock;
}

bool KeyBufferHasBreak(int64_t /*slot*/) {
  // With NoEscape on, the queue is not searched at all.
  return !NoEscape.load() && KeyBuffer.Contains(kKeyEscape);
}

bool KeyBufferHasSpecialBreak(int64_t /*slot*/) { return KeyBuffer.Contains(kKeyBreak); }

bool MonitorKeyAdd(int64_t slot, uint32_t key) {
  // The full check and the append share one Update, so two threads cannot both claim the last
  // place.
  return MonitorKeys[slot].Update([key](MonitorKeyState& state) {
    if (state.MonitorKeyCount >= MaxMonitorKeys) return false;
    state.MonitorKeyBuffer[static_cast<size_t>(state.MonitorKeyCount)] = key;
    ++state.MonitorKeyCount;
    return true;
  });
}

void IntSetPaddleValue(int64_t paddle, uint64_t value) {
  if (PaddleState* p = Paddle(paddle)) p->Value.store(value);
}

uint64_t IntGetPaddleValue(int64_t paddle) {
  const PaddleState* p = Paddle(paddle);
  return p == nullptr ? 0 : p->Value.load();
}

void IntSetPaddleButton(int64_t /*slot*/, int64_t button, bool pressed, const Clock& clock) {
  PaddleState* paddle = Paddle(button);
  if (paddle == nullptr) return;
  paddle->ButtonPressed.store(pressed);
  if (pressed && (button == 3 || button == 4)) paddle->Expiry.store(clock.Now() + PaddleButtonHold);
}

bool IntGetPaddleButton(int64_t /*slot*/, int64_t button, const Clock& clock) {
  PaddleState* paddle = Paddle(button);
  if (paddle == nullptr || !paddle->ButtonPressed.load()) return false;
  const TimePoint expiry = paddle->Expiry.load();
  // A default TimePoint means no hold was ever started, so the press lasts until it is released.
  if (expiry == TimePoint{}) return true;
  // The end is exclusive: a press reads as held at 499 ms and as over at 500 ms.
  if (clock.Now() < expiry) return true;
  paddle->ButtonPressed.store(false);
  return false;
}

std::vector<int64_t> GetGPPressed(int64_t slot, int64_t pad) {
  std::vector<int64_t> pressed;
  if (pad < 0 || pad >= MaxGamePads) return pressed;
  // A bad pad has already returned an empty list, so only a valid pad reaches the slot lookup,
  // which can throw.
  const auto& controls = GamePad[slot][static_cast<size_t>(pad)];
  for (int64_t b = 0; b < MaxControls; ++b) {
    if (controls[static_cast<size_t>(b)].Pressed.load()) pressed.push_back(b);
  }
  return pressed;
}

void SetMouseMode(MouseMode mode) {
  CurrentMouseMode.store(mode);
  // Modes without a preset keep whatever centre and travel were set last.
  if (mode == MM_MOUSE_GEOS) {
    StickCenter.Set({127, 127});
    MaxStickLevel.Set({80, 48, 80, 96});
  } else if (mode == MM_MOUSE_DDRAW) {
    StickCenter.Set({145, 150});
    MaxStickLevel.Set({96, 96, 80, 96});
  }
  // The call goes through a local copy, so replacing the installed callback meanwhile does not
  // affect the one running.
  const std::function<void(MouseMode)> callback = mousemodecallback.Get();
  if (callback) callback(mode);
}

}  // namespace gq::settings
