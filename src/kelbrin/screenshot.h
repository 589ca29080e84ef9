#pragma once
// Screenshots: reading the window's framebuffer into images, PNG encoding (an all-opaque image
// as 8-bit RGB, any other as 8-bit RGBA with straight alpha), the dated screenshot files in the
// user's screenshot folder, and the workers that turn a frame capture into PNG bytes for the
// capture protocol and the browser editor.
//
// The reads run on the window thread with the GL context current; the workers run on threads
// of their own with their own copy of the image.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"

namespace gq::kelbrin {

// Pixels as R, G, B, A bytes.
struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pix;
};

// The framebuffer rectangle as read, rows bottom first; none when width or height is 0.
std::optional<Picture> ScreenShotRAW(int x, int y, int width, int height);
// The same, top row first and un-premultiplied (colour * 255 / alpha; alpha 0 gives transparent
// black).
std::optional<Picture> ScreenShot(int x, int y, int width, int height);
// The picture turned upside down, pixel values unchanged.
Picture FlipRows(const Picture& picture);

enum class PNGSpeed { Default, Fastest };
// The picture as PNG bytes.
Result<std::string> EncodePNG(const Picture& picture, PNGSpeed speed = PNGSpeed::Default);

// ScreenShot, written as PNG to the file (created or truncated, mode 0666 before the umask).
// An empty framebuffer writes nothing and is an error.
Status ScreenShotPNG(int x, int y, int width, int height, const std::string& filename);

// HOME + "/gyroquill/MyScreenshots".
std::string ScreenshotFolder();
// The dated name of a screenshot taken at that local time, inside the folder.
std::string ScreenshotFileName(const std::string& folder, const std::tm& local);

// The dated name itself when no file has it yet; otherwise the first of "-2", "-3", ... put
// before ".png" that is free, so shots taken within one second keep each other.
std::string UnusedScreenshotName(const std::string& dated);

// A screenshot file of the whole framebuffer: makes the folder, names the file from the local
// time now and writes it; returns the name (also when writing failed).
std::string SnapLayers(int framebufferWidth, int framebufferHeight);

// The two workers a frame capture starts. Each job runs once on a thread of the pool's own; the
// pool joins them when it goes, and at most a few run at once (a job that finds no free place
// runs on the caller's thread).
class CaptureWorkers {
 public:
  CaptureWorkers() = default;
  ~CaptureWorkers();
  CaptureWorkers(const CaptureWorkers&) = delete;
  CaptureWorkers& operator=(const CaptureWorkers&) = delete;

  // The capture worker: when needed, flips the frame, encodes it fast and stores the bytes in
  // ScreenShotJPEGData (when there are any), then clears ScreenShotNeeded.
  void StartCapture(Picture frame, bool needed);
  // The editor worker: when a browser editor session is connected, encodes the frame as read,
  // stores it in IDEScreenShot and announces it on slot 0's bus.
  void StartEditor(std::shared_ptr<const Picture> frame, bool sessionConnected);
  // Joins every finished or running job.
  void Join();

 private:
  void Run(std::function<void()> job);
  std::vector<std::jthread> jobs_;
};

}  // namespace gq::kelbrin
