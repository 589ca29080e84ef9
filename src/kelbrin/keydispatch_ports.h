#pragma once
// What the key dispatcher acts on beyond the process-wide settings: the machine (producer,
// service bus, memory map), the presentation (on-screen display, audio, fonts), the window and
// timers. Every operation has an inert default (nothing happens, nothing is present), so a part
// that is not built yet leaves its keys without effect instead of failing; the program
// overrides what it has.
//
// The dispatcher calls every port on the window thread, except that timer callbacks run where
// the timers run them (a thread of their own in the program).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/error.h"

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

namespace gq::kelbrin {

// The memory-map setter of a video family's render mode.
enum class KeyRenderFamily { HGR, DHGR, Spectrum, SHR, UNI, GR };

// A raw key event as the window reports it.
struct RawKeyEvent {
  int32_t Key = 0;
  int64_t ScanCode = 0;
  int Action = 0;
  int Modifier = 0;
};

class KeyMachine {
 public:
  virtual ~KeyMachine() = default;
  // Whether the producer exists.
  virtual bool HasProducer() { return false; }
  // The selected slot's interpreter, or none.
  virtual std::shared_ptr<interfaces::Interpretable> Interpreter() { return nullptr; }
  // Injects a service-bus message with a text payload, or with a 32-bit code, to the slot.
  virtual void InjectText(int slot, int kind, const std::string& text) {
    (void)slot, (void)kind, (void)text;
  }
  virtual void InjectCode(int slot, int kind, int32_t code) { (void)slot, (void)kind, (void)code; }
  // Sends KeyEvent with the raw event to the selected slot; the answers are not used.
  virtual void SendRawKey(const RawKeyEvent& event) { (void)event; }
  // The producer makes the slot current.
  virtual void SelectSlot(int64_t slot) { (void)slot; }
  // Asks the producer to end the slot's remote sessions.
  virtual void RequestEndRemotes() {}
  // Memory-map requests for the selected slot.
  virtual void SetCPUBreak() {}
  virtual void SetVoxelDepth(int depth) { (void)depth; }
  virtual void SetRenderMode(KeyRenderFamily family, int mode) { (void)family, (void)mode; }
  virtual void SetVideoTint(int tint) { (void)tint; }
  virtual void SetPaddleMap(int paddle, int64_t axis) { (void)paddle, (void)axis; }
  virtual void DumpCaller() {}
};

class KeyPresentation {
 public:
  virtual ~KeyPresentation() = default;
  // The on-screen display: a notice that hides itself, a labelled bar (fraction 0 to 1), and
  // the panel switched on or off.
  virtual void OSDShow(const std::string& text) { (void)text; }
  virtual void OSDShowProgress(const std::string& label, double fraction) {
    (void)label, (void)fraction;
  }
  virtual void OSDPanel(bool on) { (void)on; }
  // Starts a tone on the beep voice; must not block the caller.
  virtual void MakeTone(int64_t hz, int64_t ms) { (void)hz, (void)ms; }
  // The mixer's volume, 0 to 1. The default keeps it in the volume setting.
  virtual double Volume();
  virtual void SetVolume(double volume);
  virtual void DumpMixerState() {}
  // The audio peripheral's context and the mixer's slot selection.
  virtual void SelectAudioSlot(int64_t slot) { (void)slot; }
  // Raw float output of the mixer to the file; an error when there is no mixer or no file.
  virtual Status MixerStartRecording(const std::string& path);
  virtual void MixerStopRecording() {}
  // Loads the font file and makes it the slot's default font; false when it does not load.
  virtual bool LoadFont(const std::string& name) {
    (void)name;
    return false;
  }
};

class KeyWindow {
 public:
  virtual ~KeyWindow() = default;
  virtual bool IsFullScreen() { return false; }
  // Recomputes the pixel size after a change of mode.
  virtual void UpdatePixelSize() {}
  // Writes a screenshot file of the window.
  virtual void SnapLayers() {}
  // The system clipboard's text.
  virtual Result<std::string> ReadClipboard();
  // The slot's display aspect ratio.
  virtual void SetSlotAspect(double aspect) { (void)aspect; }
  // Counts one bus-clock sync.
  virtual void Sync() {}
};

// Runs a function once after a delay.
class KeyTimers {
 public:
  virtual ~KeyTimers() = default;
  virtual void After(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// Timers on one thread of their own, started with the first timer. Destruction stops the thread
// and joins it; timers still pending then are dropped.
class ThreadKeyTimers final : public KeyTimers {
 public:
  ThreadKeyTimers();
  ~ThreadKeyTimers() override;
  ThreadKeyTimers(const ThreadKeyTimers&) = delete;
  ThreadKeyTimers& operator=(const ThreadKeyTimers&) = delete;
  void After(std::chrono::milliseconds delay, std::function<void()> fn) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace gq::kelbrin
