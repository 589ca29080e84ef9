// Settings are read and written from many threads at once; these run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/input.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::settings {
namespace {

// Two producers and two consumers in the key queue test also make four threads, so the load is
// alike throughout.
constexpr int kThreads = 4;
constexpr int kRounds = 2000;

// A setting whose start value is made on first use is made once, whichever thread comes first,
// and reads as unchanged until it is given a value.
TEST(SettingsConcurrency, LazySettingIsMadeOnceOnFirstUse) {
  // Static, so the captureless lambda below can count its calls; the reset keeps the count right
  // when the test runs again in one process.
  static std::atomic<int> made{0};
  made = 0;
  LazyLocked<std::string> lazy{[] {
    made.fetch_add(1);
    return std::string("start");
  }};
  EXPECT_EQ(made.load(), 0) << "made before its first use";
  std::atomic<int> wrong{0};
  {
    // Leaving this block destroys the jthreads, which joins them, so the checks after it see
    // finished work.
    std::vector<std::jthread> readers;
    for (int i = 0; i < kThreads; ++i) {
      readers.emplace_back([&] {
        if (lazy.Get() != "start") wrong.fetch_add(1);
      });
    }
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(made.load(), 1);
  EXPECT_FALSE(lazy.Changed());
  lazy.Set("given");
  EXPECT_TRUE(lazy.Changed());
  EXPECT_EQ(lazy.Get(), "given");

  // Here Set comes before any Get, so the start value must not be made afterwards and written over
  // "given".
  LazyLocked<std::string> setFirst{[] { return std::string("start"); }};
  setFirst.Set("given");
  EXPECT_EQ(setFirst.Get(), "given") << "the start value made later replaced a value given";
}

TEST(SettingsConcurrency, ScalarAndTextSettingsFromManyThreads) {
  // These settings are process-wide, so their values are kept here and put back for the tests that
  // follow.
  const std::string saved_command = StartupCommandOverride.Get();
  const auto saved_fonts = AuxFonts[0].Get();
  const int64_t saved_frames = FrameCount.load();

  // Lengths and contents differ widely, so a read that mixed two writes would match none of the
  // four texts.
  const std::vector<std::string> texts = {"", "short", std::string(200, 'x'),
                                          "to pr :n\nfd :n\nend"};
  std::atomic<int> torn{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          // Writers and readers of the same settings.
          FrameCount.fetch_add(1);
          MouseXWindowPC.store(i * 0.5);
          CurrentMouseMode.store(MouseMode(i % 5));
          SpritesEnabled[0].store(i % 2 == 0);
          Paging.LineCount.fetch_add(1);
          // The offset t makes threads write different texts in the same round: in round 1 thread
          // 0 writes "short" while thread 1 writes the 200 x's.
          StartupCommandOverride.Set(texts[(i + t) % texts.size()]);
          AuxFonts[0].Set({texts[i % texts.size()], texts[t % texts.size()]});

          // Another thread may have written since, so the test asks only that the value is one of
          // the four texts, not this thread's own.
          const std::string seen = StartupCommandOverride.Get();
          bool whole = false;
          for (const auto& text : texts) whole = whole || seen == text;
          if (!whole) torn.fetch_add(1);
          // This thread's own Set has already run and each Set gives two names, so another size
          // means a half-written list.
          if (AuxFonts[0].Get().size() != 2) torn.fetch_add(1);
          (void)String(CurrentMouseMode.load());
          (void)MouseXWindowPC.load();
        }
      });
    }
  }
  EXPECT_EQ(torn.load(), 0);
  // 4 threads times 2000 rounds add 8000; a lost increment would leave the count short.
  EXPECT_EQ(FrameCount.load(), saved_frames + kThreads * kRounds);

  StartupCommandOverride.Set(saved_command);
  AuxFonts[0].Set(saved_fonts);
  FrameCount.store(saved_frames);
  Paging.LineCount.store(0);
  CurrentMouseMode.store(MM_MOUSE_JOYSTICK);
  SpritesEnabled[0].store(true);
  MouseXWindowPC.store(0);
}

TEST(SettingsConcurrency, TablesUpdatedInOneStep) {
  Locked<std::unordered_map<std::string, int64_t>> counts;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          // The lookup and the increment must be one step under Update; a Get followed by a Set
          // would lose hits counted in between.
          counts.Update([](auto& table) { ++table["hits"]; });
          (void)counts.Read([](const auto& table) { return table.size(); });
          // Each round publishes a new immutable object, and the pointer a reader holds keeps its
          // object alive while another thread replaces it.
          auto camera = std::make_shared<const CameraDefaults>(CameraTextDefaults);
          MainCameraView.Set(camera);
          if (auto view = MainCameraView.Get()) (void)view->Far;
        }
      });
    }
  }
  EXPECT_EQ(counts.Get().at("hits"), kThreads * kRounds);
  MainCameraView.Set(nullptr);
}

TEST(SettingsConcurrency, KeyQueueProducersAndConsumers) {
  KeyQueue queue;
  std::atomic<int> taken{0};
  std::atomic<int> stored{0};
  {
    std::vector<std::jthread> threads;
    // Each pass starts one producer and one consumer; the codes do not overlap, 0 to 1999 from the
    // first producer and 2000 to 3999 from the second.
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i)
          if (queue.Push(static_cast<uint32_t>(t * kRounds + i))) stored.fetch_add(1);
      });
      threads.emplace_back([&] {
        // A consumer makes a fixed number of attempts and may find the queue empty, so codes can
        // remain at the end.
        for (int i = 0; i < kRounds; ++i) {
          if (queue.Pop()) taken.fetch_add(1);
          EXPECT_LE(queue.Size(), static_cast<size_t>(KeyQueueCapacity));
        }
      });
    }
  }
  // Every code stored was either taken or still waits: 3000 stored and 2998 taken must leave 2.
  // Dropped pushes are not counted.
  EXPECT_EQ(stored.load(), taken.load() + static_cast<int>(queue.Size()));
}

}  // namespace
}  // namespace gq::settings
