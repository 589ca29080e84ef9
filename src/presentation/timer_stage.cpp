/*
 * Runs delayed tasks one at a time on a single thread, earliest due time first, and holds the
 * stage shared by the whole process. After queues a task under mu_ and wakes Loop, which takes the
 * earliest one out and runs it with the lock released. CancelAll uses running_ and idle_ to wait
 * for that task.
 */
#include "presentation/timer_stage.h"

#include "log/log.h"

namespace gq::presentation {
namespace {

std::mutex process_stage_mu;
// Hold process_stage_mu while using the returned reference.
std::shared_ptr<Stage>& ProcessStageRef() {
  static std::shared_ptr<Stage> stage;
  return stage;
}

}  // namespace

TimerStage::TimerStage(CameraSource cameras) : cameras_(std::move(cameras)) {
  // Started in the body, once every member that Loop uses exists.
  thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

TimerStage::~TimerStage() {
  thread_.request_stop();
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<CameraView> TimerStage::Camera(interfaces::Interpretable& ent, int cameraIndex) {
  if (!cameras_ || cameraIndex < 0 || cameraIndex > 8) return nullptr;
  return cameras_(ent, cameraIndex);
}

void TimerStage::After(std::chrono::milliseconds delay, std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(mu_);
    tasks_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  cv_.notify_all();
}

void TimerStage::Wait(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void TimerStage::CancelAll() {
  std::unique_lock lock(mu_);
  tasks_.clear();
  // Must not be reached from a task: the timer thread would wait for itself, with running_ still
  // true.
  idle_.wait(lock, [this] { return !running_; });
}

size_t TimerStage::Pending() const {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

void TimerStage::Loop(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (tasks_.empty()) {
      cv_.wait(lock, stop, [this] { return !tasks_.empty(); });
      continue;
    }
    const auto due = tasks_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      // Wakes early for a stop or for a task due sooner, such as one 100 ms away queued while this
      // waits for one 500 ms away.
      cv_.wait_until(lock, stop, due,
                     [this, due] { return !tasks_.empty() && tasks_.begin()->first < due; });
      continue;
    }
    auto task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    running_ = true;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      log::Println(std::string("presentation timer task failed: ") + e.what());
    } catch (...) {
      log::Println("presentation timer task failed");
    }
    // Frees the task's captures before running_ clears, so they are gone when CancelAll returns.
    task = nullptr;
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
}

std::shared_ptr<Stage> ProcessStage() {
  std::lock_guard lock(process_stage_mu);
  return ProcessStageRef();
}

std::shared_ptr<Stage> SetProcessStage(std::shared_ptr<Stage> stage) {
  std::lock_guard lock(process_stage_mu);
  // The old stage leaves through the return value, so it is not destroyed under the lock.
  std::swap(ProcessStageRef(), stage);
  return stage;
}

}  // namespace gq::presentation
