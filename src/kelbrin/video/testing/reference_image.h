/*
 * Checks a picture against a stored PNG and answers with a gtest assertion result. The name
 * becomes a path, the environment chooses between writing and comparing, and a comparison goes
 * from reading to decoding to a size check to a count of differing pixels. Each stage that fails
 * returns its own message.
 */
#pragma once
// Compares a picture with a reference PNG kept in testdata/reference. With
// GQ_UPDATE_REFERENCE_IMAGES=1 in the environment the picture is written there instead (look at
// it before committing it).
//
// Pictures built on the CPU match exactly (the defaults); GL read-backs pass a tolerance per
// channel and the share of pixels that may lie beyond it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "accelimage/image.h"
#include "kelbrin/video/font/decal_font.h"

namespace gq::video::testing {

inline std::string ReferencePath(const std::string& name) {
  return std::string(GQ_VIDEO_TESTDATA) + "/reference/" + name + ".png";
}

inline ::testing::AssertionResult MatchesReference(const accelimage::RGBAImage& picture,
                                                   const std::string& name, int tolerance = 0,
                                                   double maxShareBeyond = 0) {
  const std::string path = ReferencePath(name);
  const char* update = std::getenv("GQ_UPDATE_REFERENCE_IMAGES");
  // Only the exact text "1" switches to writing; "0" or "true" still compares.
  if (update && std::string(update) == "1") {
    auto bytes = font::EncodePNG(picture);
    if (!bytes) return ::testing::AssertionFailure() << bytes.error().Message;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Writing to a stream that failed to open does nothing, so this one test catches a bad path as
    // well as a failed write.
    if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "no reference " << path << " (GQ_UPDATE_REFERENCE_IMAGES=1 writes it)";
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto want = font::DecodePNG(bytes);
  if (!want) return ::testing::AssertionFailure() << path << ": " << want.error().Message;
  const accelimage::Rect r = picture.Bounds();
  if ((*want)->Bounds().Dx() != r.Dx() || (*want)->Bounds().Dy() != r.Dy()) {
    return ::testing::AssertionFailure()
           << name << ": " << r.Dx() << "x" << r.Dy() << " against a reference of "
           << (*want)->Bounds().Dx() << "x" << (*want)->Bounds().Dy();
  }
  int64_t beyond = 0;
  std::string first;
  for (int y = 0; y < r.Dy(); ++y) {
    for (int x = 0; x < r.Dx(); ++x) {
      // The picture's bounds may start away from the origin, so its minimum is added here; the
      // reference is read from (0, 0).
      const accelimage::Color a = picture.At(r.Min.X + x, r.Min.Y + y);
      const accelimage::Color b = (*want)->At(x, y);
      // The bytes are widened to int before the subtraction, so 3 - 5 gives -2 and counts as 2. A
      // difference equal to the tolerance passes.
      const auto off = [tolerance](uint8_t u, uint8_t v) { return std::abs(u - v) > tolerance; };
      if (off(a.R, b.R) || off(a.G, b.G) || off(a.B, b.B) || off(a.A, b.A)) {
        if (beyond++ == 0) {
          first = fmt::format("({}, {}) is {} {} {} {}, the reference {} {} {} {}", x, y, a.R, a.G,
                              a.B, a.A, b.R, b.G, b.B, b.A);
        }
      }
    }
  }
  // A 64 by 40 picture with a share of 0.01 allows 25.6, so 25 pixels pass and 26 fail. With the
  // default share of 0 one pixel is enough to fail.
  const double allowed = maxShareBeyond * static_cast<double>(r.Dx()) * r.Dy();
  if (static_cast<double>(beyond) > allowed) {
    return ::testing::AssertionFailure() << name << ": " << beyond << " pixels differ by more than "
                                         << tolerance << "; first " << first;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace gq::video::testing
