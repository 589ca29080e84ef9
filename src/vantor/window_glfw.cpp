// The window on GLFW: the native window, its OpenGL context, the input callbacks and the ticker.
#include <GLFW/glfw3.h>

#include <thread>

#include "kelbrin/bus/control.h"
#include "vantor/gl_api.h"
#include "vantor/joystick.h"
#include "vantor/window.h"

namespace gq::vantor {
namespace {

// glfwGetError also clears the error, so a second call would find nothing. The description is null
// when no error is pending.
std::string LastGlfwError() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? description : "unknown error";
}

// Null before NewWindow attaches the window and again after Terminate detaches it; the callbacks
// below ignore events in both cases.
Window* Of(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

void KeyCb(GLFWwindow* w, int key, int scancode, int action, int mods) {
  if (auto* win = Of(w)) win->HandleKey(key, scancode, action, mods);
}
void CharCb(GLFWwindow* w, unsigned int cp) {
  if (auto* win = Of(w)) win->HandleChar(cp);
}
void DropCb(GLFWwindow* w, int count, const char** paths) {
  // GLFW owns the paths only until the callback returns, hence the copy into strings.
  if (auto* win = Of(w)) win->HandleDrop(std::vector<std::string>(paths, paths + count));
}
void CursorCb(GLFWwindow* w, double x, double y) {
  if (auto* win = Of(w)) win->HandleMouseMove(x, y);
}
void ButtonCb(GLFWwindow* w, int button, int action, int mods) {
  if (auto* win = Of(w)) win->HandleMouseButton(button, action, mods);
}
void ScrollCb(GLFWwindow* w, double x, double y) {
  if (auto* win = Of(w)) win->HandleScroll(x, y);
}
// The sizes passed in are ignored, because HandleSize asks the window system for the framebuffer
// size itself.
void SizeCb(GLFWwindow* w, int, int) {
  if (auto* win = Of(w)) win->HandleSize();
}
void RefreshCb(GLFWwindow* w) {
  if (auto* win = Of(w)) win->HandleRefresh();
}
void FocusCb(GLFWwindow* w, int focused) {
  if (auto* win = Of(w)) win->HandleFocus(focused == GLFW_TRUE);
}

// Owns the GLFW window and, with it, the library's lifetime. After Terminate the handle is null,
// and calls that need the window do nothing or return zeros.
class GlfwSystem final : public WindowSystem {
 public:
  explicit GlfwSystem(GLFWwindow* w) : w_(w) {}
  ~GlfwSystem() override { Terminate(); }

  // A terminated window counts as closing, so a loop that tests this ends rather than spinning.
  bool ShouldClose() override { return !w_ || glfwWindowShouldClose(w_); }
  void PollEvents() override { glfwPollEvents(); }
  void SwapBuffers() override {
    if (w_) glfwSwapBuffers(w_);
  }
  void MakeContextCurrent() override {
    if (w_) glfwMakeContextCurrent(w_);
  }
  std::array<int, 2> FramebufferSize() override {
    std::array<int, 2> s{0, 0};
    if (w_) glfwGetFramebufferSize(w_, &s[0], &s[1]);
    return s;
  }
  std::array<int, 2> WindowPos() override {
    std::array<int, 2> p{0, 0};
    if (w_) glfwGetWindowPos(w_, &p[0], &p[1]);
    return p;
  }
  std::array<int, 2> WindowSize() override {
    std::array<int, 2> s{0, 0};
    if (w_) glfwGetWindowSize(w_, &s[0], &s[1]);
    return s;
  }
  void SetTitle(const std::string& t) override {
    if (w_) glfwSetWindowTitle(w_, t.c_str());
  }
  // The result keeps GLFW's order and length, since its positions are the indices SetMonitor
  // takes.
  std::vector<std::optional<MonitorInfo>> Monitors() override {
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    std::vector<std::optional<MonitorInfo>> out;
    for (int i = 0; list && i < count; ++i) {
      const GLFWvidmode* mode = list[i] ? glfwGetVideoMode(list[i]) : nullptr;
      if (!mode) {
        // A monitor without a video mode leaves an empty entry; dropping it would shift the later
        // indices, so that the third monitor would be addressed as the second.
        out.emplace_back();
        continue;
      }
      MonitorInfo m;
      glfwGetMonitorPos(list[i], &m.X, &m.Y);
      m.Width = mode->width;
      m.Height = mode->height;
      m.Refresh = mode->refreshRate;
      out.push_back(m);
    }
    return out;
  }
  std::array<int, 2> DesktopSize() override {
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    if (!mode) return {0, 0};
    return {mode->width, mode->height};
  }
  // The monitor list is fetched anew, so an index that no longer exists, like no index at all,
  // gives a null monitor. GLFW then makes the window a windowed one at x, y with size w by h and
  // ignores the refresh rate.
  void SetMonitor(std::optional<size_t> index, int x, int y, int w, int h, int refresh) override {
    if (!w_) return;
    GLFWmonitor* monitor = nullptr;
    if (index) {
      int count = 0;
      GLFWmonitor** list = glfwGetMonitors(&count);
      if (list && *index < static_cast<size_t>(count)) monitor = list[*index];
    }
    glfwSetWindowMonitor(w_, monitor, x, y, w, h, refresh);
  }
  void SetAspectRatio(int n, int d) override {
    // A negative term lifts the constraint: fullscreen passes -1, -1, and a return to windowed
    // mode passes 16, 9.
    if (w_) glfwSetWindowAspectRatio(w_, n < 0 ? GLFW_DONT_CARE : n, d < 0 ? GLFW_DONT_CARE : d);
  }
  void Focus() override {
    if (w_) glfwFocusWindow(w_);
  }
  int KeyState(Key key) override { return w_ ? glfwGetKey(w_, key) : 0; }
  int MouseButtonState(MouseButton b) override { return w_ ? glfwGetMouseButton(w_, b) : 0; }
  void SetCursorMode(CursorMode mode) override {
    if (!w_) return;
    const int m = mode == CursorMode::Disabled ? GLFW_CURSOR_DISABLED
                  : mode == CursorMode::Hidden ? GLFW_CURSOR_HIDDEN
                                               : GLFW_CURSOR_NORMAL;
    glfwSetInputMode(w_, GLFW_CURSOR, m);
  }
  // Only the key callback is removed; typed characters still arrive through CharCb.
  void SetKeyHandler(bool installed) override {
    if (w_) glfwSetKeyCallback(w_, installed ? KeyCb : nullptr);
  }
  // firstNs is an absolute time on the steady clock, in nanoseconds since its epoch, not a delay
  // from now.
  void StartTicker(std::chrono::nanoseconds period, int64_t firstNs) override {
    period_ = period;
    next_ = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(firstNs));
  }
  void WaitTick() override {
    using std::chrono::nanoseconds;
    // Returns at once when next_ has already passed.
    std::this_thread::sleep_until(next_);
    // A late tick is dropped rather than caught up, and the grid is kept.
    const auto ns = [](std::chrono::steady_clock::time_point t) {
      return std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
    };
    // With a period of about 16.67 ms, a tick due at 100 ms that wakes at 140 ms is followed by
    // one at 150 ms; those at 116.67 and 133.33 ms are skipped.
    next_ = std::chrono::steady_clock::time_point(nanoseconds(bus::BusClock::NextScheduled(
        ns(next_), ns(std::chrono::steady_clock::now()), period_.count())));
  }
  // Safe to repeat: the destructor calls it too, and the null handle makes the second call do
  // nothing. The user pointer is cleared first so that an event raised during teardown cannot
  // reach the Window.
  void Terminate() override {
    if (!w_) return;
    glfwSetWindowUserPointer(w_, nullptr);
    w_ = nullptr;
    glfwTerminate();
  }
  void* Handle() override { return w_; }
  void SetWindowPos(int x, int y) override {
    if (w_) glfwSetWindowPos(w_, x, y);
  }
  void SetWindowSize(int w, int h) override {
    if (w_) glfwSetWindowSize(w_, w, h);
  }
  void SetVisible(bool visible) override {
    if (!w_) return;
    if (visible) {
      glfwShowWindow(w_);
    } else {
      glfwHideWindow(w_);
    }
  }

 private:
  GLFWwindow* w_;
  // Until StartTicker sets them, the period is a sixtieth of a second and the first wait returns
  // immediately.
  std::chrono::nanoseconds period_{16'666'666};
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace

// Builds the window in a fixed order: library, hints, native window, current context, Window
// object, callbacks, then GL entry points. GLFW requires this to run on the main thread.
Result<std::unique_ptr<Window>> NewWindow(std::shared_ptr<WindowProperties> properties) {
  if (!properties) {
    properties = std::make_shared<WindowProperties>();
    properties->KeyMapper = NewDefaultMapper();
    properties->Width = 800;
    properties->Height = 600;
    properties->Title = "Vantor Window";
    properties->VersionMajor = 2;
    properties->VersionMinor = 0;
  }
  if (glfwInit() != GLFW_TRUE) return Fail("failed to initialize glfw: " + LastGlfwError());
  // Hints persist between windows, so without the reset a borderless window would pass its hints
  // on to the next one.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RESIZABLE, properties->Resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, properties->VersionMajor);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, properties->VersionMinor);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  if (properties->NoBorder) {
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
  }
  GLFWwindow* w = glfwCreateWindow(properties->Width, properties->Height, properties->Title.c_str(),
                                   nullptr, nullptr);
  if (!w) {
    // The error text is read before glfwTerminate, which discards the library's state.
    auto error = Fail("Vantor init failed: " + LastGlfwError());
    glfwTerminate();
    return error;
  }
  // Both the swap interval and the entry point lookup further down act on the current context.
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  // The GlfwSystem takes over w here, so later failures need no glfwTerminate of their own.
  auto window = std::make_unique<Window>(properties, std::make_unique<GlfwSystem>(w), bus::Start());
  // Set before the callbacks are installed so they find their window. The pointer stays valid when
  // the result is moved, as only the unique_ptr moves and not the Window.
  glfwSetWindowUserPointer(w, window.get());
  window->Save();
  if (properties->Fullscreen) window->SetFullscreen(true);
  // Keys may come in before the caller has set OnKey; the Window holds them until the frame loop
  // starts or another key arrives.
  glfwSetKeyCallback(w, KeyCb);
  glfwSetCharCallback(w, CharCb);
  glfwSetDropCallback(w, DropCb);
  glfwSetCursorPosCallback(w, CursorCb);
  glfwSetMouseButtonCallback(w, ButtonCb);
  glfwSetScrollCallback(w, ScrollCb);
  glfwSetFramebufferSizeCallback(w, SizeCb);
  glfwSetDropCallback(w, DropCb);
  glfwSetWindowFocusCallback(w, FocusCb);
  glfwSetWindowRefreshCallback(w, RefreshCb);
  glfwSetWindowAspectRatio(w, 16, 9);

  const char* missing = nullptr;
  if (!LoadGLEntryPoints([](const char* name)
                             -> void* { return reinterpret_cast<void*>(glfwGetProcAddress(name)); },
                         &missing)) {
    // Returning destroys the Window and its system, which terminates GLFW.
    return Fail(std::string("Vantor GL init failed: missing ") +
                (missing ? missing : "entry point"));
  }
  window->Controllers = EnumerateControllers(GlfwControllerSource());
  if (properties->CursorHidden) window->System().SetCursorMode(CursorMode::Hidden);
  return window;
}

}  // namespace gq::vantor
