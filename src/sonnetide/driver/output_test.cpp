/*
 * Checks rendering in memory and the real device path in child processes. CountingSource supplies
 * fixed left and right values and lets a test wait until the callback has run often enough. The
 * device cases point HOME at a temporary directory before the first Get, then report through the
 * exit code which step failed.
 */
#include "sonnetide/driver/output.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "core/settings/settings.h"

namespace gq::sonnetide::driver {
namespace {

// Left = 1, right = 3 on every frame; counts calls and wakes a waiter after a given count.
class CountingSource : public PullSource {
 public:
  void FillStereo(float* b, size_t n) override {
    for (size_t i = 0; i + 1 < n; i += 2) {
      b[i] = 1.0f;
      b[i + 1] = 3.0f;
    }
    // The count rises before the lock is taken, and taking the lock keeps the notify from falling
    // between a waiter's check and its sleep.
    if (calls.fetch_add(1) + 1 == want) {
      std::lock_guard lock(mu);
      cv.notify_all();
    }
  }
  bool WaitFor(int n) {
    // Set before the count is checked: if n calls have already happened, the predicate is true at
    // once and no notify is needed.
    want = n;
    std::unique_lock lock(mu);
    // The bound only keeps a broken stream from hanging the test; the count ends the wait.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls.load() >= n; });
  }
  std::atomic<int> calls{0};
  std::atomic<int> want{-1};
  std::mutex mu;
  std::condition_variable cv;
};

TEST(Output, FetchWritesSilenceWithoutSourceAndFoldsMono) {
  std::vector<float> scratch;
  // Prefilled with 7 so that a value Fetch leaves unwritten shows up.
  std::vector<float> out(8, 7.0f);
  Fetch(nullptr, out.data(), 4, 2, scratch);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));

  CountingSource src;
  Fetch(&src, out.data(), 4, 2, scratch);
  EXPECT_EQ(out, (std::vector<float>{1, 3, 1, 3, 1, 3, 1, 3}));

  // A mono device gets one value per frame: the whole stereo frame folded, not every other value.
  std::vector<float> mono(4, 7.0f);
  Fetch(&src, mono.data(), 4, 1, scratch);
  EXPECT_EQ(mono, std::vector<float>(4, 2.0f));
}

TEST(Output, SinkPullsCountedBuffersIntoMemoryAndFile) {
  Sink sink;
  CountingSource src;
  EXPECT_EQ(sink.Pull(3), std::vector<float>(6, 0.0f));
  sink.SetPullSource(&src);
  EXPECT_EQ(sink.Pull(2), (std::vector<float>{1, 3, 1, 3}));
  const auto dir = std::filesystem::temp_directory_path() / ("gq-sink-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(sink.PullToFile((dir / "out.raw").string(), 5, 3));
  EXPECT_EQ(std::filesystem::file_size(dir / "out.raw"), 5u * 2 * 3 * sizeof(float));
  // The first Pull had no source, so the calls are one from the second Pull and three from the
  // file.
  EXPECT_EQ(src.calls.load(), 4);
  std::filesystem::remove_all(dir);
}

// mkdtemp replaces the X characters in place, so the template is a writable array. ALSA reads
// .asoundrc from HOME; without the null device the directory stays empty.
std::string MakeHome(bool nullDevice) {
  char tmpl[] = "/tmp/gq-pa-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  if (nullDevice) std::ofstream(dir + "/.asoundrc") << "pcm.!default { type null }\n";
  setenv("HOME", dir.c_str(), 1);
  return dir;
}

// Each device case runs in a fresh process: PortAudio reads the device set-up once.
class OutputDevice : public ::testing::Test {
 protected:
  // This style runs the test binary anew for the child, so the driver's function-local statics
  // start unset.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OutputDevice, NullDeviceOpensCachesAndPulls) {
  EXPECT_EXIT(
      {
        const std::string home = MakeHome(true);
        testing::internal::CaptureStdout();
        auto a = Get(48000, 2);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (!a) std::exit(10);
        if (settings::SampleRate.load() != 44100) std::exit(11);
        if (printed.find("Portaudio is reporting a samplerate of 44100.\n") == std::string::npos) {
          std::exit(12);
        }
        auto b = Get(48000, 2);
        if (!b || b->get() != a->get()) std::exit(13);
        auto c = Get(44100, 2);
        if (!c || c->get() == a->get()) std::exit(14);
        CountingSource src;
        (*a)->SetPullSource(&src);
        if (!src.WaitFor(50)) std::exit(15);
        (*a)->SetPullSource(nullptr);
        (*a)->Stop();
        (*c)->Stop();
        std::filesystem::remove_all(home);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OutputDevice, NoDeviceIsAnError) {
  EXPECT_EXIT(
      {
        const std::string home = MakeHome(false);
        auto a = Get(48000, 2);
        std::filesystem::remove_all(home);
        std::exit(a ? 20 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gq::sonnetide::driver
