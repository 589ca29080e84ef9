/*
 * Runs a worker thread that takes requests from settings::TextureRequests, notes each source and
 * pushes an id or the fixed error to the request's own reply queue. Construction turns
 * settings::WindowDrawing on and destruction turns it off, so the object's scope is the time in
 * which a window seems to draw. Test and worker share sources_ under mu_ and the atomic hold_.
 */
#pragma once
// Test support: a window stand-in that serves the texture request queue, answering each request
// with the next id or with a fixed error, or holding requests unanswered until Release.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/requests.h"
#include "core/settings/settings.h"

namespace gq::types::testsupport {

class FakeTextureWindow {
 public:
  explicit FakeTextureWindow(std::optional<Error> err = std::nullopt, bool hold = false)
      : err_(std::move(err)), hold_(hold) {
    settings::WindowDrawing = true;
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  ~FakeTextureWindow() {
    // A held worker is let go first, then stopped and joined, so it no longer touches the members
    // when they are destroyed.
    Release();
    thread_.request_stop();
    thread_.join();
    settings::WindowDrawing = false;
  }
  FakeTextureWindow(const FakeTextureWindow&) = delete;
  FakeTextureWindow& operator=(const FakeTextureWindow&) = delete;

  std::vector<std::string> Sources() {
    std::lock_guard lock(mu_);
    return sources_;
  }
  // Waits until n requests came, at most the time-out.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return sources_.size() >= n; });
  }
  void Release() { hold_ = false; }

 private:
  void Serve(std::stop_token stop) {
    using namespace std::chrono_literals;
    while (!stop.stop_requested()) {
      auto r = settings::TextureRequests.PopFor(5ms, stop);
      if (!r) continue;
      {
        std::lock_guard lock(mu_);
        sources_.push_back(r->Source);
      }
      // Waiters are woken before the hold, so WaitForRequests can return while the request is
      // still unanswered.
      cv_.notify_all();
      while (hold_ && !stop.stop_requested()) std::this_thread::sleep_for(2ms);
      settings::TextureResponse answer;
      if (err_) {
        answer.Err = err_;
      } else {
        answer.TextureID = ++next_;
      }
      if (r->Resp) (void)r->Resp->TryPush(std::move(answer));
    }
  }

  std::optional<Error> err_;
  std::atomic<bool> hold_;
  // Serve increments before use, so the first id is 41.
  uint32_t next_ = 40;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> sources_;
  std::jthread thread_;
};

}  // namespace gq::types::testsupport
