#pragma once
// The one window and its frame loop, the main loop of the program.
//
// The loop runs on the main thread: every tick of its ticker it samples the mouse direction pad
// (after 50 ms without movement), draws a frame once the bus clock has counted FrameSkip + 1
// syncs since the last one (under the clock lock, through SyncDo) and polls input. Nothing is
// drawn while the bus clock is stopped, and nothing is drawn or swapped while video is
// suspended. The windowing system sits behind WindowSystem, so the loop and the input handling
// are tested without a display.

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/clock.h"
#include "vantor/controls.h"

namespace gq::bus {
class BusClock;
}  // namespace gq::bus

namespace gq::vantor {

class Controller;
class ControllerSource;

struct WindowProperties {
  bool Resizable = false;
  bool Fullscreen = false;
  bool CursorHidden = false;
  int VersionMinor = 0;
  int VersionMajor = 0;
  int Width = 0;
  int Height = 0;
  std::string Title;
  std::string Subtitle;
  // Frames per second; must be 1 or more before Run.
  int FPS = 0;
  KeyTranslationMap KeyMapper;
  bool NoBorder = false;
};

// 640 by 480, OpenGL 2.1, "Vantor Window", not resizable, the default key map, FPS 0.
WindowProperties NewWindowProperties();

// A monitor's rectangle (position and current video mode) and refresh rate.
struct MonitorInfo {
  int X = 0, Y = 0, Width = 0, Height = 0, Refresh = 0;
};

// The monitor for full screen: the first (absent entries skipped) whose rectangle holds the
// window's top-left corner, else the one whose origin lies nearest to it; none for no monitor.
std::optional<size_t> ChooseMonitor(const std::vector<std::optional<MonitorInfo>>& monitors, int x,
                                    int y);

enum class CursorMode { Normal, Hidden, Disabled };

// What the window asks of the windowing system. Main thread only.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual bool ShouldClose() = 0;
  virtual void PollEvents() = 0;
  virtual void SwapBuffers() = 0;
  virtual void MakeContextCurrent() = 0;
  virtual std::array<int, 2> FramebufferSize() = 0;
  virtual std::array<int, 2> WindowPos() = 0;
  virtual std::array<int, 2> WindowSize() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::vector<std::optional<MonitorInfo>> Monitors() = 0;
  // Size of the primary monitor's current video mode.
  virtual std::array<int, 2> DesktopSize() = 0;
  // Full screen on monitor `index`, or windowed when none.
  virtual void SetMonitor(std::optional<size_t> index, int x, int y, int w, int h, int refresh) = 0;
  // -1, -1 removes the lock.
  virtual void SetAspectRatio(int numer, int denom) = 0;
  virtual void Focus() = 0;
  virtual int KeyState(Key key) = 0;
  virtual int MouseButtonState(MouseButton button) = 0;
  virtual void SetCursorMode(CursorMode mode) = 0;
  virtual void SetKeyHandler(bool installed) = 0;
  // Ticks every `period` on the steady-clock grid through `firstNs` (nanoseconds since the
  // steady clock's epoch); a tick woken late is followed by the next grid point still ahead.
  virtual void StartTicker(std::chrono::nanoseconds period, int64_t firstNs) = 0;
  virtual void WaitTick() = 0;
  virtual void Terminate() = 0;
  // The native window handle (a GLFWwindow*), or none.
  virtual void* Handle() = 0;
  // Moves the window's top-left corner, resizes it (screen coordinates), shows or hides it.
  virtual void SetWindowPos(int x, int y) { (void)x, (void)y; }
  virtual void SetWindowSize(int w, int h) { (void)w, (void)h; }
  virtual void SetVisible(bool visible) { (void)visible; }
};

class Window {
 public:
  // The window reads `properties` later (title and subtitle are updated in it).
  Window(std::shared_ptr<WindowProperties> properties, std::unique_ptr<WindowSystem> system,
         std::shared_ptr<bus::BusClock> clock,
         const settings::Clock& time = settings::SteadyClock());
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The frame loop; returns when the window should close, after Close. An FPS or clock rate
  // below 1 is refused before anything runs.
  Status Run();
  void Create();
  void Close();
  // Asks the frame loop to end after its current tick; any thread.
  void RequestClose() { closeRequested_.store(true); }
  void Render();
  void Synced() { syncCount_.fetch_add(1); }
  void SwapBuffers() {}
  // Called by the render callback when it drew nothing because the picture has not changed:
  // the buffers are not swapped, so the window keeps showing the last frame.
  void KeepFrame() { keepFrame_ = true; }
  // Whether the render callback running now (or the last one) asked to keep the frame.
  bool FrameKept() const { return keepFrame_; }
  // Whether the windowing system asked for the picture again (the window was exposed, resized
  // or refocused) since the last call; clears the request. A new window starts with one.
  bool TakeRedrawRequest() { return redrawRequested_.exchange(false); }
  void RequestRedraw() { redrawRequested_.store(true); }
  // Frames whose buffers were swapped.
  int64_t SwapCount() const { return swapCount_; }

  void SetTitle(const std::string& t);
  void SetSubtitle(const std::string& t);
  void SetFullscreen(bool on);
  bool GetFullscreen() const { return isFullScreen_; }
  bool IsFullscreen();
  std::array<int, 2> GetDesktopSize();
  void Save();
  void* GetGLFWWindow() { return system_->Handle(); }
  WindowProperties& GetProperties() { return *properties_; }
  bool IsFocused() const { return hasFocus_; }
  bool KeyPressed(Key key) { return system_->KeyState(key) == Press; }
  int GetMouseButton(MouseButton b) { return system_->MouseButtonState(b); }
  void SetCursorDisabled(bool on) {
    system_->SetCursorMode(on ? CursorMode::Disabled : CursorMode::Normal);
  }
  WindowSystem& System() { return *system_; }
  int SyncCount() const { return syncCount_.load(); }

  // Input, as the windowing system reports it (main thread, during event polling). Keys and
  // characters that come while no key callback is installed (the window exists before its
  // owner installs them) wait, up to kPendingKeyLimit of them, and reach the callbacks in
  // order once OnKey is set: on the next key or character, or when the frame loop starts.
  void HandleKey(Key key, int scancode, Action action, ModifierKey mods);
  void HandleChar(uint32_t codepoint);
  void HandleDrop(const std::vector<std::string>& paths);
  void HandleMouseMove(double x, double y);
  void HandleMouseButton(MouseButton button, Action action, ModifierKey mods);
  void HandleScroll(double x, double y);
  void HandleSize();
  void HandleFocus(bool focused);
  void HandleRefresh() { RequestRedraw(); }
  // Hands the waiting keys to the callbacks, when OnKey is installed.
  void DeliverPendingKeys();
  size_t PendingKeys() const { return pendingKeys_.size(); }
  static constexpr size_t kPendingKeyLimit = 256;

  void SimulateKey(Key key, int scancode, Action action, ModifierKey mods) {
    HandleKey(key, scancode, action, mods);
  }
  void MuteKeys() { system_->SetKeyHandler(false); }
  void UnmuteKeys() { system_->SetKeyHandler(true); }
  void SampleDPAD();
  void SampleDPADOld();
  void CenterPAD();
  std::array<int, 2> GetPADValues() const;
  const std::optional<std::array<double, 2>>& PadVector() const { return padVector_; }
  const std::optional<std::array<double, 2>>& LastVector() const { return lastVector_; }
  std::array<double, 2> LastMouse() const { return {lastMx_, lastMy_}; }

  std::vector<std::shared_ptr<Controller>> Controllers;

  std::function<void(Window&)> OnCreate;
  std::function<void(Window&)> OnRender;
  std::function<void(Window&)> OnEvent;
  std::function<void(Window&)> OnDestroy;
  std::function<void(Window&, int key, ModifierKey mods, Action action)> OnKey;
  std::function<void(Window&, Key key, int scancode, ModifierKey mods, Action action)> OnRawKey;
  std::function<void(Window&, uint32_t codepoint)> OnChar;
  std::function<void(Window&, const std::vector<std::string>& paths, bool)> OnDrop;
  std::function<void(Window&, double x, double y)> OnMouseMove;
  std::function<void(Window&, MouseButton, Action, ModifierKey)> OnMouseButton;
  std::function<void(Window&, double x, double y)> OnScroll;
  std::function<void(Window&, int w, int h)> OnResize;
  std::function<void(Window&, bool focused)> OnFocusChanged;

  // Frames for which the render callback ran; read by other threads.
  std::atomic<int64_t> FrameCount{0};

 private:
  void UpdateTitle();
  void DeliverKey(Key key, int scancode, Action action, ModifierKey mods);
  void DeliverChar(uint32_t codepoint);
  // The ticker's first tick, steady-clock nanoseconds.
  int64_t FirstTickNs(int64_t periodNs) const;

  // A key (IsChar false) or a character that came before the key callbacks.
  struct PendingKey {
    bool IsChar = false;
    Key Code = 0;
    int Scancode = 0;
    Action Act = 0;
    ModifierKey Mods = 0;
    uint32_t Codepoint = 0;
  };
  std::deque<PendingKey> pendingKeys_;

  std::shared_ptr<WindowProperties> properties_;
  std::unique_ptr<WindowSystem> system_;
  std::shared_ptr<bus::BusClock> clock_;
  const settings::Clock& time_;
  bool closed_ = false;
  std::atomic<bool> closeRequested_{false};

  int desktopWidth_ = 0, desktopHeight_ = 0;
  int oX_ = 0, oY_ = 0, oW_ = 0, oH_ = 0;
  bool isFullScreen_ = false;
  std::atomic<int> syncCount_{0};
  double lastMx_ = 0, lastMy_ = 0, mx_ = 0, my_ = 0;
  settings::TimePoint lastDPadSample_{};
  settings::TimePoint lastMouseMove_{};
  std::optional<std::array<double, 2>> lastVector_;
  std::optional<std::array<double, 2>> padVector_;
  bool hasFocus_ = false;
  bool keepFrame_ = false;
  int64_t swapCount_ = 0;
  std::atomic<bool> redrawRequested_{true};
};

// Creates the window and its OpenGL context through GLFW, on the calling (main) thread, paced
// by the process's bus clock (bus::Start). With no properties: 800 by 600, OpenGL 2.0, the
// default key map. Failures come back as the error texts "failed to initialize glfw: ...",
// "Vantor init failed: ..." and "Vantor GL init failed: ...".
Result<std::unique_ptr<Window>> NewWindow(std::shared_ptr<WindowProperties> properties);

}  // namespace gq::vantor
