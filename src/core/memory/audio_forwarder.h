#pragma once
// AudioForwarder: hands audio buffers to their consumer on one worker thread of its own, in the
// order they were posted, so the posting thread (the interpreter's) never runs or waits for the
// consumer. The queue is bounded: when it is full the new job is dropped and counted, since
// stale audio is worth less than a stalled interpreter.
//
// The worker starts with the first post and is stopped and joined on destruction; jobs still
// queued then are discarded.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace gq::syncmanager {
template <class T>
class BoundedQueue;
}

namespace gq::memory {

class AudioForwarder {
 public:
  using Job = std::function<void()>;

  static constexpr size_t kDefaultCapacity = 64;

  explicit AudioForwarder(size_t capacity = kDefaultCapacity);
  ~AudioForwarder();

  AudioForwarder(const AudioForwarder&) = delete;
  AudioForwarder& operator=(const AudioForwarder&) = delete;

  // Queues the job; false when the queue was full and the job was dropped.
  bool Post(Job job);

  // Jobs dropped because the queue was full.
  size_t Dropped() const { return dropped_.load(); }

 private:
  void Run(std::stop_token stop);

  std::unique_ptr<syncmanager::BoundedQueue<Job>> queue_;
  std::atomic<size_t> dropped_{0};
  std::mutex start_mutex_;
  // Declared last: stopped and joined before the queue goes.
  std::jthread worker_;
};

}  // namespace gq::memory
