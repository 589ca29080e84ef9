#pragma once
// Request queues to the render thread: texture loads and window moves or resizes. Each request
// carries its own reply queue; the sender waits on it for one answer and then closes it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"

namespace gq::settings {

using syncmanager::BoundedQueue;

// Pixels as rows of red, green, blue and alpha bytes, top row first.
struct RGBAImage {
  int64_t Width = 0;
  int64_t Height = 0;
  std::vector<uint8_t> Pix;
};

struct TextureResponse {
  uint32_t TextureID = 0;
  std::optional<gq::Error> Err;
};

struct TextureRequest {
  std::string Source;
  std::shared_ptr<const RGBAImage> SourceImage;  // none: read Source from the file system
  std::shared_ptr<BoundedQueue<TextureResponse>> Resp;
  bool Purge = false;
};

struct WindowPosRequest {
  int64_t X = 0;
  int64_t Y = 0;
};

struct WindowSizeRequest {
  int64_t W = 0;
  int64_t H = 0;
};

struct WindowRequest {
  std::optional<WindowPosRequest> Pos;
  std::optional<WindowSizeRequest> Size;
  std::shared_ptr<BoundedQueue<bool>> Resp;
};

inline constexpr std::size_t TextureRequestCapacity = 10;
inline constexpr std::size_t WindowRequestCapacity = 16;

inline BoundedQueue<TextureRequest> TextureRequests{TextureRequestCapacity};
inline BoundedQueue<WindowRequest> WindowRequests{WindowRequestCapacity};
// Set where no window serves the window requests (the headless console): each is answered at
// once with true, changes nothing, and never reaches the queue.
inline std::atomic<bool> WindowRequestsAnsweredAtOnce{false};

// A reply queue for one answer.
template <class T>
std::shared_ptr<BoundedQueue<T>> NewReplyQueue() {
  return std::make_shared<BoundedQueue<T>>(1);
}

}  // namespace gq::settings
