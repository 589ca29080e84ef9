/*
 * Passes work to the render thread and waits for the outcome, bounded by a time limit and a stop
 * token. Texture loads and window changes go through shared queues, each request carrying its own
 * reply queue that the sender closes when it stops waiting. A capture instead raises a shared
 * flag, waits for it to drop and then reads the stored bytes.
 */
#include "vantor/window_requests.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::vantor {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative: 1200 ms into a 5000 ms limit it gives 3800 ms, and past the deadline 0.
std::chrono::milliseconds Left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

Status SendWindow(settings::WindowRequest request, std::chrono::milliseconds timeout,
                  std::stop_token stop) {
  // In this mode success is reported without anything being queued.
  if (settings::WindowRequestsAnsweredAtOnce.load()) return {};
  // Fixed before the push, so time spent waiting for room in the queue is taken from the wait for
  // the reply.
  const auto deadline = Clock::now() + timeout;
  auto reply = settings::NewReplyQueue<bool>();
  request.Resp = reply;
  if (!settings::WindowRequests.PushFor(std::move(request), timeout, stop)) {
    return Fail("window request timed out");
  }
  auto answer = reply->PopFor(Left(deadline), stop);
  // A reply that comes after this finds the queue closed and is dropped.
  reply->Close();
  // No answer means a time-out or a stop, which share one message; an answer of false is a
  // refusal.
  if (!answer) return Fail("window request timed out");
  if (!*answer) return Fail("window request refused");
  return {};
}

}  // namespace

Result<uint32_t> RequestTexture(const std::string& source,
                                std::shared_ptr<const settings::RGBAImage> image, bool purge,
                                std::chrono::milliseconds timeout, std::stop_token stop) {
  const auto deadline = Clock::now() + timeout;
  auto reply = settings::NewReplyQueue<settings::TextureResponse>();
  settings::TextureRequest request{source, std::move(image), reply, purge};
  if (!settings::TextureRequests.PushFor(std::move(request), timeout, stop)) {
    return Fail("texture request timed out");
  }
  auto answer = reply->PopFor(Left(deadline), stop);
  reply->Close();
  if (!answer) return Fail("texture request timed out");
  // The loader's own error is passed on unchanged.
  if (answer->Err) return std::unexpected(*answer->Err);
  return answer->TextureID;
}

Status RequestWindowPos(int64_t x, int64_t y, std::chrono::milliseconds timeout,
                        std::stop_token stop) {
  settings::WindowRequest request;
  // Only Pos is filled in, which marks the request as a move; RequestWindowSize fills only Size.
  request.Pos = settings::WindowPosRequest{x, y};
  return SendWindow(std::move(request), timeout, stop);
}

Status RequestWindowSize(int64_t w, int64_t h, std::chrono::milliseconds timeout,
                         std::stop_token stop) {
  settings::WindowRequest request;
  request.Size = settings::WindowSizeRequest{w, h};
  return SendWindow(std::move(request), timeout, stop);
}

Result<std::vector<uint8_t>> RequestCapture(std::chrono::milliseconds timeout,
                                            std::stop_token stop) {
  const auto deadline = Clock::now() + timeout;
  settings::ScreenShotNeeded = true;
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // The flag must drop only after the image is stored, because the bytes are read as soon as it
  // does.
  while (settings::ScreenShotNeeded.load()) {
    if (stop.stop_requested() || Clock::now() >= deadline) {
      // Withdrawn, so a later frame does not capture for nobody.
      settings::ScreenShotNeeded = false;
      return Fail("capture timed out");
    }
    // Nobody notifies this local condition variable. It serves as a 5 ms sleep that a stop request
    // can cut short, and the loop then rechecks the flag.
    cv.wait_for(lock, stop, std::chrono::milliseconds(5), [] { return false; });
  }
  return settings::ScreenShotJPEGData.Get();
}

}  // namespace gq::vantor
