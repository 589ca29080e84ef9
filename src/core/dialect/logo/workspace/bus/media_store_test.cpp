/*
 * Exercises the image half of the in-memory media store through its public calls: adding, finding,
 * resizing, removing and listing pictures, and asking for a picture's texture. Each test builds
 * its own store, but the window-drawing setting, the texture request queue and the texture wait
 * are process-wide, so the order in which a test changes them matters. A fake window is declared
 * just where an answer is wanted. The tests with a second thread use a window that holds its
 * answer, which freezes a request in flight while the store is tried from another thread or the
 * halt flag is raised.
 */
#include "core/dialect/logo/workspace/bus/media_store.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <future>

#include "accelimage/image.h"
#include "core/settings/requests.h"
#include "core/types/testing/fake_texture_window.h"
#include "core/types/texture_store.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::testsupport::FakeTextureWindow;

// Four bytes are made for each pixel and all get the fill value, alpha included: 3 by 2 gives 24
// bytes of 9.
std::vector<uint8_t> PngBytes(int64_t w, int64_t h, uint8_t fill = 9) {
  return *EncodePNG(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), fill));
}

TEST(ImageStore, NamesAreCaseInsensitiveAndBadBytesStoreNothing) {
  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("cat", PngBytes(3, 2)).has_value());
  // The second picture has another size on purpose: the 3 by 2 found below shows that the refused
  // add did not replace the first one.
  auto again = s.AddImage("Cat", PngBytes(1, 1));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message, "IMAGE ALREADY DEFINED");
  EXPECT_TRUE(s.ExistsImage("CAT"));
  EXPECT_EQ(s.GetImageSize("cAt"), (std::pair<int64_t, int64_t>{3, 2}));

  const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(s.AddImage("dog", junk).has_value());
  EXPECT_FALSE(s.ExistsImage("dog"));

  s.RemoveImage("CAT");
  EXPECT_FALSE(s.ExistsImage("cat"));
  s.RemoveImage("nobody");
  // Absence is reported in three forms: an error from GetImagePNG, a null pointer from GetImage
  // and an empty optional-like result from GetImageSize.
  EXPECT_EQ(s.GetImagePNG("cat").error().Message, "NO SUCH IMAGE");
  EXPECT_EQ(s.GetImage("cat"), nullptr);
  EXPECT_FALSE(s.GetImageSize("cat").has_value());
}

TEST(ImageStore, AGreyPictureIsStoredAsRGBA) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_GRAY;
  const uint8_t grey[2] = {10, 200};
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size needed. The second call writes the data and
  // updates size to what was really written, hence the resize after it.
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey, 0, nullptr));
  std::vector<uint8_t> bytes(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, grey, 0, nullptr));
  bytes.resize(size);

  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("g", bytes).has_value());
  auto img = s.GetImage("g");
  ASSERT_NE(img, nullptr);
  // A grey sample is spread over red, green and blue, and since the source has no alpha the pixel
  // comes out opaque: 10 becomes 10, 10, 10, 255.
  EXPECT_EQ(img->At(0, 0), (accelimage::Color{10, 10, 10, 255}));
  EXPECT_EQ(img->At(1, 0), (accelimage::Color{200, 200, 200, 255}));
  // The PNG form reads back as the same pixels.
  ASSERT_TRUE(s.AddImage("copy", *s.GetImagePNG("g")).has_value());
  EXPECT_EQ(s.GetImage("copy")->At(1, 0), (accelimage::Color{200, 200, 200, 255}));
}

TEST(ImageStore, ResizeKeepsTheRecordedSizeAndTexture) {
  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("cat", PngBytes(100, 50)).has_value());
  uint32_t tex = 0;
  {
    // The window is gone at the end of this block, so the texture asked for after the resize has
    // to come from the id already recorded.
    FakeTextureWindow window;
    tex = s.GetImageTexture("cat").value_or(0);
    ASSERT_NE(tex, 0u);
  }
  ASSERT_TRUE(s.ResizeImage("CAT", 10, 10).has_value());
  EXPECT_EQ(s.GetImage("cat")->Bounds(), accelimage::MakeRect(0, 0, 10, 10));
  // The pixels are now 10 by 10, yet the recorded size is still that of the picture as it was
  // added.
  EXPECT_EQ(s.GetImageSize("cat"), (std::pair<int64_t, int64_t>{100, 50}));
  EXPECT_EQ(s.ListImages().at(0).TexID, tex);
  EXPECT_EQ(s.GetImageTexture("cat"), tex);
  EXPECT_FALSE(s.ResizeImage("nobody", 2, 2).has_value());
}

TEST(ImageStore, TheTextureIsAskedForOnceAndAgainAfterAnError) {
  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("Cat", PngBytes(2, 2)).has_value());
  {
    FakeTextureWindow failing(Error{"no texture"});
    EXPECT_FALSE(s.GetImageTexture("cat").has_value());
    // An error must leave the id at 0, the mark of no texture yet, or the request further down
    // would not be made again.
    EXPECT_EQ(s.ListImages().at(0).TexID, 0u);
  }
  FakeTextureWindow window;
  auto first = s.GetImageTexture("CAT");
  auto second = s.GetImageTexture("cat");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, second);
  // One entry for two calls proves that the second was answered from the record. The source is the
  // lower-cased name, though the picture was added as Cat and asked for as CAT.
  EXPECT_EQ(window.Sources(), (std::vector<std::string>{"cat"}));
  EXPECT_EQ(s.ListImages().at(0).TexID, *first);
  EXPECT_FALSE(s.GetImageTexture("nobody").has_value());
}

// A texture wait must not hold the store: without a window the answer comes at once, and while
// a window is slow to answer every other operation goes on.
TEST(ImageStore, ATextureWaitHoldsNoLock) {
  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("cat", PngBytes(2, 2)).has_value());
  settings::WindowDrawing = false;
  EXPECT_FALSE(s.GetImageTexture("cat").has_value());
  EXPECT_EQ(settings::TextureRequests.Size(), 0u);

  FakeTextureWindow slow(std::nullopt, /*hold=*/true);
  auto pending = std::async(std::launch::async, [&] { return s.GetImageTexture("cat"); });
  // The other thread may start only when the request has reached the window; otherwise it could
  // finish before the wait had begun and prove nothing.
  ASSERT_TRUE(slow.WaitForRequests(1));
  auto other = std::async(std::launch::async, [&] {
    (void)s.AddImage("dog", PngBytes(1, 1));
    return s.ListImages().size();
  });
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(other.get(), 2u);
  slow.Release();
  EXPECT_TRUE(pending.get().has_value());
}

TEST(ImageStore, TheHaltEndsATextureWait) {
  MemoryMediaStore s;
  ASSERT_TRUE(s.AddImage("cat", PngBytes(2, 2)).has_value());
  // With a wait of an hour, only the halt flag can end the request within the five seconds allowed
  // below.
  types::SetTextureWait(1h);
  FakeTextureWindow silent(std::nullopt, /*hold=*/true);
  // Declared before the future, so it outlives the task that reads it through a pointer.
  std::atomic<bool> halt{false};
  auto pending = std::async(std::launch::async, [&] { return s.GetImageTexture("cat", &halt); });
  ASSERT_TRUE(silent.WaitForRequests(1));
  halt = true;
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(pending.get().has_value());
  EXPECT_EQ(s.ListImages().at(0).TexID, 0u);
  // The wait is process-wide and would otherwise stay at an hour for later tests.
  types::SetTextureWait(2000ms);
}

TEST(ImageStore, ListsOldestFirstAndMakesRandomKeys) {
  MemoryMediaStore s;
  EXPECT_TRUE(s.ListImages().empty());
  // The names are in neither rising nor falling order, so a list sorted by name would fail the
  // check.
  for (const char* name : {"zebra", "apple", "mango", "kiwi"}) {
    ASSERT_TRUE(s.AddImage(name, PngBytes(1, 1)).has_value());
  }
  std::vector<std::string> names;
  for (const auto& rec : s.ListImages()) names.push_back(rec.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"zebra", "apple", "mango", "kiwi"}));

  const std::string key = RandImageKey("snapshot");
  // The 8 letters of the prefix and 32 random characters make 40.
  ASSERT_EQ(key.size(), 40u);
  EXPECT_EQ(key.substr(0, 8), "snapshot");
  EXPECT_EQ(key.substr(8).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_NE(RandImageKey(""), RandImageKey(""));
}

}  // namespace
}  // namespace gq::logo
