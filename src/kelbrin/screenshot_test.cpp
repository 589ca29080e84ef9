// Screenshots: the dated file name, PNG colour types and a decode round trip, the framebuffer
// read turned upright and un-premultiplied, files that cannot be written, and the capture worker.

#include "kelbrin/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "utils/testing/scoped_home.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::kelbrin {
namespace {

// Pixel (x, y) is (40x, 40y, 7, alpha), so in these small pictures each pixel differs from its
// neighbours and a swapped row or column shows up.
Picture Checker(int w, int h, uint8_t alpha) {
  Picture p;
  p.Width = w;
  p.Height = h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.Pix.insert(p.Pix.end(),
                   {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 7, alpha});
    }
  }
  return p;
}

TEST(Screenshot, FileNameHoldsTheLocalDateAndTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::string name;
  };
  // Months are given as in tm_mon, from 0: 2 is March and 11 is December. The last case has zeros
  // throughout to check the padding.
  for (const auto& c : std::vector<Case>{
           {2024, 2, 5, 14, 7, 9, "/shots/screenshot-2024-March-05-14-07-09.png"},
           {1999, 11, 31, 23, 59, 58, "/shots/screenshot-1999-December-31-23-59-58.png"},
           {2030, 0, 1, 0, 0, 0, "/shots/screenshot-2030-January-01-00-00-00.png"},
       }) {
    std::tm t{};
    // tm_year counts from 1900, so 2024 is stored as 124 and the code under test adds the 1900
    // back.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(ScreenshotFileName("/shots", t), c.name);
  }
}

TEST(Screenshot, OpaquePicturesAreRGBOthersRGBAAndBothDecodeBack) {
  // 255 makes every pixel opaque and selects RGB; 128 keeps the alpha channel.
  for (uint8_t alpha : {uint8_t{255}, uint8_t{128}}) {
    SCOPED_TRACE(static_cast<int>(alpha));
    const Picture p = Checker(5, 3, alpha);
    for (PNGSpeed speed : {PNGSpeed::Default, PNGSpeed::Fastest}) {
      auto png = EncodePNG(p, speed);
      ASSERT_TRUE(png.has_value()) << png.error().Message;
      // Byte 25 is the colour type of the header chunk: 2 RGB, 6 RGBA; byte 24 the bit depth.
      EXPECT_EQ(static_cast<int>(static_cast<uint8_t>((*png)[25])), alpha == 255 ? 2 : 6);
      EXPECT_EQ((*png)[24], 8);
      auto back = vantor::DecodeImage(*png);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->Width, 5);
      EXPECT_EQ(back->Height, 3);
      // Holds for RGB too: the file has no alpha, and the comparison expects the decoder to fill
      // in 255.
      EXPECT_EQ(back->Pix, p.Pix);
    }
  }
  // A default Picture has no width or height and is refused before libpng is called.
  EXPECT_FALSE(EncodePNG(Picture{}).has_value());
}

TEST(Screenshot, ReadsAreTurnedUprightAndUnpremultiplied) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  // A premultiplied half-transparent pixel, returned for whatever position is read.
  gl.read_pixel = {64, 32, 0, 128};
  EXPECT_FALSE(ScreenShotRAW(0, 0, 0, 10).has_value());
  EXPECT_FALSE(ScreenShot(0, 0, 10, 0).has_value());
  auto raw = ScreenShotRAW(0, 0, 2, 2);
  ASSERT_TRUE(raw.has_value());
  // The raw read keeps the premultiplied value.
  EXPECT_EQ(raw->Pix[0], 64);
  auto shot = ScreenShot(0, 0, 2, 2);
  ASSERT_TRUE(shot.has_value());
  // 64 * 255 / 128 is 127.5 and 32 * 255 / 128 is 63.75; integer division cuts them to 127 and 63.
  // Alpha stays 128.
  EXPECT_EQ((std::vector<uint8_t>(shot->Pix.begin(), shot->Pix.begin() + 4)),
            (std::vector<uint8_t>{127, 63, 0, 128}));
  // Colour under alpha 0 cannot be recovered, so the whole pixel must become zero.
  gl.read_pixel = {9, 9, 9, 0};
  shot = ScreenShot(0, 0, 1, 1);
  EXPECT_EQ(shot->Pix, (std::vector<uint8_t>{0, 0, 0, 0}));

  Picture rows = Checker(1, 3, 255);
  const Picture flipped = FlipRows(rows);
  // One pixel a row makes each row 4 bytes, so indexes 1 and 9 are the green of rows 0 and 2.
  // Their values 0 and 80 must change places.
  EXPECT_EQ(flipped.Pix[1], rows.Pix[9]);
  EXPECT_EQ(flipped.Pix[9], rows.Pix[1]);
}

TEST(Screenshot, FilesAreWrittenWhereTheyCanBeAndSnapLayersNamesTheFolder) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  utils::testsupport::ScopedHome home;
  const std::string good = home.Path() + "/shot.png";
  ASSERT_TRUE(ScreenShotPNG(0, 0, 4, 2, good).has_value());
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Decoding the file, rather than just finding it, shows that the encoded bytes arrived whole
  // enough to read.
  auto back = vantor::DecodeImage(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Width, 4);

  const std::string bad = home.Path() + "/no/such/folder/shot.png";
  // Opening a file creates no folders, so the write fails at its first step and nothing appears
  // under the target name.
  EXPECT_FALSE(ScreenShotPNG(0, 0, 4, 2, bad).has_value());
  EXPECT_FALSE(std::filesystem::exists(bad));
  // A zero size fails while reading, before any file is opened.
  EXPECT_FALSE(ScreenShotPNG(0, 0, 0, 0, good + "2").has_value());

  // The folder does not exist yet in the fresh home, so this also covers its creation. The time in
  // the name varies, so the check stops at the fixed prefix.
  const std::string name = SnapLayers(8, 8);
  EXPECT_EQ(name.rfind(home.Path() + "/gyroquill/MyScreenshots/screenshot-", 0), 0u) << name;
  EXPECT_TRUE(std::filesystem::exists(name));
}

TEST(Screenshot, ShotsWithinOneSecondKeepEachOther) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  utils::testsupport::ScopedHome home;
  // Three shots in a row span at most two seconds, so without suffixes two would share a name.
  std::set<std::string> names;
  // The set merges equal names, so a count of 3 means no two shots shared one.
  for (int i = 0; i < 3; ++i) names.insert(SnapLayers(8, 8));
  EXPECT_EQ(names.size(), 3u);
  for (const auto& n : names) EXPECT_TRUE(std::filesystem::exists(n)) << n;

  const std::string dated = home.Path() + "/screenshot-2024-March-05-14-07-09.png";
  // A name nobody has taken comes back without a suffix.
  EXPECT_EQ(UnusedScreenshotName(dated), dated);
  // The search asks whether a file exists, so its content does not matter.
  std::ofstream(dated) << "x";
  EXPECT_EQ(UnusedScreenshotName(dated), home.Path() + "/screenshot-2024-March-05-14-07-09-2.png");
  std::ofstream(home.Path() + "/screenshot-2024-March-05-14-07-09-2.png") << "x";
  EXPECT_EQ(UnusedScreenshotName(dated), home.Path() + "/screenshot-2024-March-05-14-07-09-3.png");
}

TEST(Screenshot, CaptureWorkerStoresTheUprightPictureBeforeLoweringTheFlag) {
  // Marker bytes that are no PNG, to tell an untouched store from a rewritten one.
  settings::ScreenShotJPEGData.Set({1, 2, 3});
  CaptureWorkers workers;
  const Picture frame = Checker(3, 2, 255);  // bottom row first, as read
  settings::ScreenShotNeeded = true;
  workers.StartCapture(frame, false);
  // Nothing was started, so this returns at once; after the second StartCapture it is what makes
  // reading the results well ordered.
  workers.Join();
  EXPECT_TRUE(settings::ScreenShotNeeded.load()) << "a frame nobody asked for changes nothing";
  EXPECT_EQ(settings::ScreenShotJPEGData.Get(), (std::vector<uint8_t>{1, 2, 3}));

  workers.StartCapture(frame, true);
  workers.Join();
  EXPECT_FALSE(settings::ScreenShotNeeded.load());
  const auto png = settings::ScreenShotJPEGData.Get();
  auto back = vantor::DecodeImage(std::string(png.begin(), png.end()));
  ASSERT_TRUE(back.has_value());
  // The capture must hold the rows turned over, not in the order they were read.
  EXPECT_EQ(back->Pix, FlipRows(frame).Pix);
}

TEST(Screenshot, EditorPictureIsUprightToo) {
  // The settings are shared by the whole process, so leftovers of another test are cleared first.
  settings::IDEScreenShot.Set({});
  CaptureWorkers workers;
  const auto frame = std::make_shared<const Picture>(Checker(3, 2, 255));  // bottom row first
  // Without a session no job starts, even though a frame is given.
  workers.StartEditor(frame, false);
  workers.Join();
  EXPECT_TRUE(settings::IDEScreenShot.Get().empty()) << "no session, no picture";

  workers.StartEditor(frame, true);
  workers.Join();
  const auto png = settings::IDEScreenShot.Get();
  auto back = vantor::DecodeImage(std::string(png.begin(), png.end()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Pix, FlipRows(*frame).Pix);
  // Leaves the shared store empty for tests that run later in this process.
  settings::IDEScreenShot.Set({});
}

}  // namespace
}  // namespace gq::kelbrin
