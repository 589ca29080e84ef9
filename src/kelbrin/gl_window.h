#pragma once
// The program's OpenGL window: the toolkit's window with the shell's frame callbacks, paced by
// the process's bus clock. Create opens it (on the thread that then runs the loop); Run takes
// the start time, runs the frame loop until the window closes and shuts the bus clock down.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "kelbrin/window_frame.h"
#include "kelbrin/window_host.h"

namespace gq::kelbrin {

class GLWindow final : public WindowHost {
 public:
  GLWindow(std::shared_ptr<memory::MemoryMap> ram, std::shared_ptr<NetworkClient> network);
  ~GLWindow() override;

  Status Create(const vantor::WindowProperties& properties) override;
  bool Exists() const override { return created_.load(); }
  int64_t FrameCount() const override;
  void Run() override;
  void Close() override;

  WindowFrame& Frame() { return *frame_; }

 private:
  std::unique_ptr<WindowFrame> frame_;
  mutable std::mutex mu_;  // guards window_ while it is published and closing_
  std::unique_ptr<vantor::Window> window_;
  bool closing_ = false;
  std::atomic<bool> created_{false};
};

// What probing for a display found.
enum class DisplayProbe {
  Available,  // a display answered
  NotNamed,   // no display is named (DISPLAY and WAYLAND_DISPLAY unset): the program runs without a
              // window
  Failed,     // a display is named but did not answer at any try
};

// Tries to open the display up to `tries` times, `pause` apart: a display that is starting, or
// busy, may refuse the first connection.
DisplayProbe ProbeDisplay(const std::function<bool()>& tryOpen, bool named, int tries,
                          std::chrono::milliseconds pause);
// The probe of the program's own display through GLFW, five tries 200 ms apart.
DisplayProbe ProbeProgramDisplay();

}  // namespace gq::kelbrin
