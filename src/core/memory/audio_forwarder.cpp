#include "core/memory/audio_forwarder.h"

#include <exception>

#include "core/syncmanager/bounded_queue.h"
#include "log/log.h"

namespace gq::memory {

AudioForwarder::AudioForwarder(size_t capacity)
    : queue_(std::make_unique<syncmanager::BoundedQueue<Job>>(capacity)) {}

AudioForwarder::~AudioForwarder() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

bool AudioForwarder::Post(Job job) {
  {
    std::lock_guard lock(start_mutex_);
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  if (queue_->TryPush(std::move(job))) return true;
  if (dropped_.fetch_add(1) == 0) {
    log::Printf("audio forwarding queue full (%zu buffers); dropping buffers", queue_->Capacity());
  }
  return false;
}

void AudioForwarder::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto job = queue_->Pop(stop);
    if (!job) return;
    try {
      (*job)();
    } catch (const std::exception& e) {
      log::Printf("audio forwarding failed: %s", e.what());
    } catch (...) {
      // Whatever one job throws, the worker goes on with the next.
      log::Printf("audio forwarding failed");
    }
  }
}

}  // namespace gq::memory
