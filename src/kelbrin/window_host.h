#pragma once
// The window as start-up sees it: created from its properties, counting the frames it draws,
// running its frame loop on the calling thread until it is asked to close. GLWindow (gl_window.h)
// is the OpenGL window of the program; HeadlessWindow stands in where there is no display.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "core/errors/error.h"
#include "vantor/window.h"

namespace gq::kelbrin {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Creates the window and its graphics context; on the thread that will run the loop.
  virtual Status Create(const vantor::WindowProperties& properties) = 0;
  // Whether the window exists; any thread.
  virtual bool Exists() const = 0;
  // Frames drawn so far; any thread.
  virtual int64_t FrameCount() const = 0;
  // Runs the frame loop on the calling thread until the window is asked to close.
  virtual void Run() = 0;
  // Asks the loop to end; any thread, any time (before Run too).
  virtual void Close() = 0;
};

// A window without a display: its loop counts one frame per frame period until closed.
class HeadlessWindow final : public WindowHost {
 public:
  // The note, when given, goes to standard error once the window is created.
  explicit HeadlessWindow(std::string note = "") : note_(std::move(note)) {}
  Status Create(const vantor::WindowProperties& properties) override;
  bool Exists() const override { return created_.load(); }
  int64_t FrameCount() const override { return frames_.load(); }
  void Run() override;
  void Close() override;

  // The properties it was created with.
  vantor::WindowProperties Properties() const;

 private:
  const std::string note_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  vantor::WindowProperties properties_;
  bool closing_ = false;
  std::atomic<bool> created_{false};
  std::atomic<int64_t> frames_{0};
};

}  // namespace gq::kelbrin
