#pragma once
// A fixed set of worker threads over a bounded job queue. A job that finds the queue full is
// dropped and the caller learns it; the destructor stops the workers after the jobs in flight
// and joins them. Jobs that throw are logged and the worker goes on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gq::webworker {

class WorkerPool {
 public:
  static constexpr size_t kThreads = 8;
  static constexpr size_t kQueue = 1024;

  explicit WorkerPool(size_t threads = kThreads, size_t capacity = kQueue);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the queue is full (or the pool is stopping): the job is dropped.
  bool Submit(std::function<void()> job);
  // Whether a job submitted now would be queued.
  bool HasRoom() const;
  // Waits until no job is queued or running, up to the timeout; false when time ran out.
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  void Work(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  size_t capacity_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace gq::webworker
