#pragma once
// The senders' side of the render thread's request queues: texture loads, window moves and
// resizes, and frame captures. The render callback answers them only while frames are drawn,
// and a closing window draws none, so every wait here ends on a time-out or a stop and reports
// it as an error; the render side never blocks on a sender that gave up.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::settings {
struct RGBAImage;
}  // namespace gq::settings

namespace gq::vantor {

inline constexpr std::chrono::milliseconds kRequestTimeout{5000};

// Asks for a texture of the file `source` (image none) or of the in-memory image known by that
// name; purge drops a cached texture of the file first. The texture name, or the loader's error.
Result<uint32_t> RequestTexture(const std::string& source,
                                std::shared_ptr<const settings::RGBAImage> image, bool purge,
                                std::chrono::milliseconds timeout = kRequestTimeout,
                                std::stop_token stop = {});

// Moves the window's top-left corner, or resizes it, and returns once that is done; "window
// request refused" when the window would not take the position or size.
Status RequestWindowPos(int64_t x, int64_t y, std::chrono::milliseconds timeout = kRequestTimeout,
                        std::stop_token stop = {});
Status RequestWindowSize(int64_t w, int64_t h, std::chrono::milliseconds timeout = kRequestTimeout,
                         std::stop_token stop = {});

// Asks the next frame for a capture of the graphics layers and returns its PNG bytes. Polls the
// request flag every 5 ms.
Result<std::vector<uint8_t>> RequestCapture(std::chrono::milliseconds timeout = kRequestTimeout,
                                            std::stop_token stop = {});

}  // namespace gq::vantor
