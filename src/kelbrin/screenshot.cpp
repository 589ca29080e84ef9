/*
 * Reads the framebuffer into a Picture, turns it upright, encodes it with libpng and delivers it
 * as a file or as bytes in the shared settings. The file path runs from SnapLayers through
 * ScreenShotPNG, ScreenShot and EncodePNG on the caller's thread. The capture path starts with a
 * Picture already read, which CaptureWorkers flips and encodes on a thread of its own, without GL
 * calls. There the bytes are stored first, and then the flag is lowered or the bus message sent,
 * so whoever reacts finds the new picture.
 */
#include "kelbrin/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "vantor/gl_api.h"

namespace gq::kelbrin {
namespace {

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// libpng hands over the encoded bytes piece by piece; the io pointer is the output string given to
// png_set_write_fn.
void ShotPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void ShotPngFlush(png_structp) {}

// libpng requires that an error handler does not return. The message is stored first, then the
// jump lands in the setjmp branch of EncodePNG.
void ShotPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message ? message : "png error";
  png_longjmp(png, 1);
}

void ShotPngWarning(png_structp, png_const_charp) {}

// Looks at every fourth byte from index 3, the alpha of each pixel, and stops at the first that is
// not 255.
bool ShotAllOpaque(const Picture& p) {
  for (size_t i = 3; i < p.Pix.size(); i += 4) {
    if (p.Pix[i] != 255) return false;
  }
  return true;
}

}  // namespace

std::optional<Picture> ScreenShotRAW(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  Picture p;
  p.Width = width;
  p.Height = height;
  // Four bytes a pixel; the casts come before the multiplication so that it is done in size_t, not
  // int.
  p.Pix.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  vantor::GL().ReadPixels(x, y, width, height, p.Pix.data());
  return p;
}

Picture FlipRows(const Picture& in) {
  Picture out;
  out.Width = in.Width;
  out.Height = in.Height;
  out.Pix.resize(in.Pix.size());
  const size_t row = static_cast<size_t>(in.Width) * 4;
  for (int y = 0; y < in.Height; ++y) {
    // Row y lands at Height - 1 - y: of three rows, 0 goes to 2, 1 stays and 2 goes to 0.
    std::memcpy(out.Pix.data() + static_cast<size_t>(in.Height - 1 - y) * row,
                in.Pix.data() + static_cast<size_t>(y) * row, row);
  }
  return out;
}

std::optional<Picture> ScreenShot(int x, int y, int width, int height) {
  auto raw = ScreenShotRAW(x, y, width, height);
  if (!raw) return std::nullopt;
  Picture p = FlipRows(*raw);
  for (size_t i = 0; i < p.Pix.size(); i += 4) {
    const unsigned a = p.Pix[i + 3];
    // Dividing by 255 would change nothing, so opaque pixels are skipped.
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Alpha 0 has its own case to avoid dividing by zero. The cap matters when a colour exceeds
      // its alpha: 200 at alpha 100 gives 510, stored as 255.
      p.Pix[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, p.Pix[i + c] * 255u / a));
    }
  }
  return p;
}

Result<std::string> EncodePNG(const Picture& picture, PNGSpeed speed) {
  // The row loop below trusts the size, so a buffer that is not exactly Width * Height * 4 bytes
  // is refused here.
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pix.size() != static_cast<size_t>(picture.Width) * picture.Height * 4) {
    return Fail("no image to encode");
  }
  std::string out;
  std::string error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, ShotPngError, ShotPngWarning);
  if (!png) return Fail("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("png: out of memory");
  }
  const bool opaque = ShotAllOpaque(picture);
  std::vector<uint8_t> rgb;
  // setjmp returns 0 the first time. A later libpng error comes back here with 1, and both structs
  // are freed before the stored message is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail("png: " + error);
  }
  png_set_write_fn(png, &out, ShotPngWrite, ShotPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width),
               static_cast<png_uint_32>(picture.Height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Trades file size for speed: lowest real compression level and no row filtering.
  if (speed == PNGSpeed::Fastest) {
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  const size_t w = static_cast<size_t>(picture.Width);
  if (opaque) rgb.resize(w * 3);
  for (int y = 0; y < picture.Height; ++y) {
    const uint8_t* row = picture.Pix.data() + static_cast<size_t>(y) * w * 4;
    if (opaque) {
      // Drops the alpha byte: pixel x moves from offset 4x to 3x.
      for (size_t x = 0; x < w; ++x) std::memcpy(rgb.data() + x * 3, row + x * 4, 3);
      png_write_row(png, rgb.data());
    } else {
      png_write_row(png, const_cast<png_bytep>(row));
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Status ScreenShotPNG(int x, int y, int width, int height, const std::string& filename) {
  auto picture = ScreenShot(x, y, width, height);
  if (!picture) return Fail("the framebuffer is empty");
  // Written under a new name and renamed over the target, so a failed write leaves no half file.
  const std::string part = filename + ".part";
  const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(fmt::format("open {}: {}", filename, std::strerror(errno)));
  // The encoder's own failure is not the caller's to handle; the file is then left empty.
  if (auto bytes = EncodePNG(*picture)) {
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Kept at once, since the cleanup calls can overwrite errno before the message is built.
        const int saved = errno;
        ::close(fd);
        ::unlink(part.c_str());
        return Fail(fmt::format("write {}: {}", filename, std::strerror(saved)));
      }
      // write may take fewer bytes than offered; the next round continues after them.
      done += static_cast<size_t>(n);
    }
  }
  // Some file systems report a failed write only at close, so this is checked before the rename.
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(part.c_str());
    return Fail(fmt::format("close {}: {}", filename, std::strerror(saved)));
  }
  if (::rename(part.c_str(), filename.c_str()) != 0) {
    const int saved = errno;
    ::unlink(part.c_str());
    return Fail(fmt::format("rename {}: {}", filename, std::strerror(saved)));
  }
  return {};
}

std::string ScreenshotFolder() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/gyroquill/MyScreenshots";
}

std::string ScreenshotFileName(const std::string& folder, const std::tm& t) {
  // tm_mon counts from 0; a value outside 0 to 11 falls back to January rather than indexing past
  // the table.
  const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  return fmt::format("{}/screenshot-{:04d}-{}-{:02d}-{:02d}-{:02d}-{:02d}.png", folder,
                     t.tm_year + 1900, kMonthNames[month], t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
}

std::string UnusedScreenshotName(const std::string& dated) {
  std::error_code ec;
  if (!std::filesystem::exists(dated, ec)) return dated;
  const std::string stem = dated.ends_with(".png") ? dated.substr(0, dated.size() - 4) : dated;
  // A bound keeps a folder full of one second's shots from being walked forever.
  constexpr int kMostInOneSecond = 1000;
  std::string name;
  // Starts at 2 because the dated name counts as the first shot: x.png is followed by x-2.png,
  // then x-3.png.
  for (int n = 2; n <= kMostInOneSecond; ++n) {
    name = fmt::format("{}-{}.png", stem, n);
    if (!std::filesystem::exists(name, ec)) break;
  }
  return name;
}

std::string SnapLayers(int framebufferWidth, int framebufferHeight) {
  const std::string folder = ScreenshotFolder();
  std::error_code ec;
  // The error is not examined here; a missing folder shows up as a failed open in ScreenShotPNG
  // and is logged below.
  std::filesystem::create_directories(folder, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = UnusedScreenshotName(ScreenshotFileName(folder, local));
  log::VerbosePrintln(name);
  if (auto st = ScreenShotPNG(0, 0, framebufferWidth, framebufferHeight, name); !st) {
    log::VerbosePrintln("screenshot not written: " + st.error().Message);
  }
  return name;
}

CaptureWorkers::~CaptureWorkers() { Join(); }

// Blocks until each job has ended, then empties the list so that Run counts from zero again. jobs_
// has no lock, so Run and Join belong on one thread.
void CaptureWorkers::Join() {
  for (auto& job : jobs_) {
    if (job.joinable()) job.join();
  }
  jobs_.clear();
}

void CaptureWorkers::Run(std::function<void()> job) {
  // Finished jobs make room; a frame starts at most two, so few are ever alive.
  constexpr size_t kMaxJobs = 8;
  // Ended jobs stay in the list until a Join, so the ninth Run waits for the eight before it.
  if (jobs_.size() >= kMaxJobs) Join();
  // An exception leaving a thread's function would end the whole program, so it is caught and
  // logged inside the job.
  auto guarded = [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      log::Println(std::string("capture worker failed: ") + e.what());
    } catch (...) {
      log::Println("capture worker failed");
    }
  };
  try {
    // Passes a copy, which leaves guarded intact for the fallback when no thread can be started.
    jobs_.emplace_back(guarded);
  } catch (const std::system_error&) {
    guarded();
  }
}

void CaptureWorkers::StartCapture(Picture frame, bool needed) {
  if (!needed) return;
  Run([frame = std::move(frame)] {
    // When encoding fails the earlier bytes stay in place, yet the flag below is still lowered so
    // that the requester does not wait on.
    if (auto bytes = EncodePNG(FlipRows(frame), PNGSpeed::Fastest); bytes && !bytes->empty()) {
      settings::ScreenShotJPEGData.Set(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    }
    // Cleared last: a requester that sees the flag down reads the capture it asked for.
    settings::ScreenShotNeeded = false;
  });
}

// The job holds its own shared_ptr, so the frame outlives the caller's reference.
void CaptureWorkers::StartEditor(std::shared_ptr<const Picture> frame, bool sessionConnected) {
  if (!sessionConnected || !frame) return;
  Run([frame] {
    // Read bottom row first, like the capture beside it.
    auto bytes = EncodePNG(FlipRows(*frame), PNGSpeed::Fastest);
    if (!bytes) return;
    settings::IDEScreenShot.Set(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    servicebus::SendServiceBusMessage(0, servicebus::ScreenShot,
                                      servicebus::PayloadValue(std::string()));
  });
}

}  // namespace gq::kelbrin
