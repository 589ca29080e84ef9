/*
 * Submit and the workers share one mutex-guarded queue: each worker pops a job, runs it outside
 * the lock, and wakes WaitIdle when nothing is queued or running.
 */
#include "kelbrin/webworker/worker_pool.h"

#include "log/log.h"

namespace gq::webworker {

WorkerPool::WorkerPool(size_t threads, size_t capacity) : capacity_(capacity ? capacity : 1) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i)
    workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard hold(mutex_);
    stopping_ = true;
  }
  for (auto& w : workers_) w.request_stop();
  ready_.notify_all();
  workers_.clear();
}

bool WorkerPool::Submit(std::function<void()> job) {
  {
    std::lock_guard hold(mutex_);
    // Running jobs have left the queue and do not count: 8 busy threads with capacity 1024 allow
    // 1032 unfinished jobs.
    if (stopping_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

bool WorkerPool::HasRoom() const {
  std::lock_guard hold(mutex_);
  return !stopping_ && jobs_.size() < capacity_;
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock hold(mutex_);
  return idle_.wait_for(hold, timeout, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkerPool::Work(std::stop_token stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock hold(mutex_);
      // After a stop request this still returns true while jobs remain, so the queue is drained
      // before the workers exit.
      if (!ready_.wait(hold, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Raised under the same lock as the pop, or WaitIdle could see an empty queue and miss this
      // job.
      ++running_;
    }
    try {
      job();
    } catch (const std::exception& e) {
      log::Printf("editor worker: %s", e.what());
    } catch (...) {
      log::Println("editor worker: a job failed");
    }
    {
      std::lock_guard hold(mutex_);
      --running_;
      if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace gq::webworker
