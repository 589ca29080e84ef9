#pragma once
// The stage of the running program: camera views from the window side's camera source, and one
// timer thread for the delayed steps of Apply. The timer thread is owned by the stage; CancelAll
// (and the destructor) drop what is pending and wait for a task that is running, so the program
// calls it before the slot whose interpreter the tasks call is torn down.
//
// The process-wide stage is the one Apply and NewPresentationState use when a state was made
// without a stage of its own.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "presentation/stage.h"

namespace gq::presentation {

using CameraSource =
    std::function<std::unique_ptr<CameraView>(interfaces::Interpretable& ent, int cameraIndex)>;

class TimerStage final : public Stage {
 public:
  // Without a camera source no camera is viewed.
  explicit TimerStage(CameraSource cameras = nullptr);
  ~TimerStage() override;
  TimerStage(const TimerStage&) = delete;
  TimerStage& operator=(const TimerStage&) = delete;

  std::unique_ptr<CameraView> Camera(interfaces::Interpretable& ent, int cameraIndex) override;
  void After(std::chrono::milliseconds delay, std::function<void()> task) override;
  void Wait(std::chrono::milliseconds duration) override;

  // Drops every pending task and returns once none runs. Later tasks are taken again.
  void CancelAll();
  // Tasks waiting to run.
  size_t Pending() const;

 private:
  void Loop(std::stop_token stop);

  CameraSource cameras_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;
  bool running_ = false;  // a task is being run, outside mu_
  std::condition_variable_any idle_;
  std::jthread thread_;
};

std::shared_ptr<Stage> ProcessStage();
// Installs the process-wide stage (none removes it) and returns the one it replaced.
std::shared_ptr<Stage> SetProcessStage(std::shared_ptr<Stage> stage);

}  // namespace gq::presentation
