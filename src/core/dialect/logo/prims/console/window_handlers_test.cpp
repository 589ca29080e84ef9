// The window primitives: the requests they hand to the window's thread, the answers they wait
// for, and waits that end on a halt when nothing answers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/testing/text_screen_fixture.h"
#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// A window thread that answers every request and keeps it.
struct FakeWindow {
  std::mutex mu;
  std::vector<settings::WindowRequest> seen;
  std::jthread thread{[this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      auto r = settings::WindowRequests.PopFor(10ms, stop);
      if (!r) continue;
      {
        std::lock_guard lock(mu);
        seen.push_back(*r);
      }
      if (r->Resp) (void)r->Resp->TryPush(true);
    }
  }};
  std::vector<settings::WindowRequest> Seen() {
    std::lock_guard lock(mu);
    return seen;
  }
};

class WindowPrimitives : public testsupport::TextScreenTest {
 protected:
  void TearDown() override {
    settings::WindowRequestsAnsweredAtOnce = false;
    while (settings::WindowRequests.TryPop()) {
    }
    d.d->HaltImmediate = false;
    TextScreenTest::TearDown();
  }
};

TEST_F(WindowPrimitives, SizesAndPositionsReachTheWindow) {
  FakeWindow window;
  struct Case {
    std::string line;
    int64_t w, h;  // the size asked for; -1: a position (w, h) = (x, y)
    bool pos;
  };
  const std::vector<Case> cases = {
      {"setwindowsize 576", 1024, 576, false},     {"setwindowsize 100.9", 179, 100, false},
      {"setwindowsize 100", 177, 100, false},      {"setwindowpos [100 50]", 100, 50, true},
      {"setwindowpos [7.9 -3.5 12]", 7, -3, true},
  };
  for (const Case& c : cases) {
    const size_t before = window.Seen().size();
    ASSERT_EQ(Run(c.line), "") << c.line;
    const auto seen = window.Seen();
    ASSERT_EQ(seen.size(), before + 1) << "returned after the answer: " << c.line;
    const auto& r = seen.back();
    if (c.pos) {
      ASSERT_TRUE(r.Pos && !r.Size) << c.line;
      EXPECT_EQ(r.Pos->X, c.w) << c.line;
      EXPECT_EQ(r.Pos->Y, c.h) << c.line;
    } else {
      ASSERT_TRUE(r.Size && !r.Pos) << c.line;
      EXPECT_EQ(r.Size->W, c.w) << c.line;
      EXPECT_EQ(r.Size->H, c.h) << c.line;
    }
    EXPECT_TRUE(r.Resp->Closed()) << "the reply queue is closed";
  }
  for (const char* bad : {"setwindowpos [100]", "setwindowpos [1 2 3 4]", "setwindowpos \"x"})
    EXPECT_EQ(Run(bad), "error: EXPECT LIST") << bad;
}

TEST_F(WindowPrimitives, QueriesReadWhatTheWindowReported) {
  settings::WindowPosX = 100;
  settings::WindowPosY = 50;
  settings::WindowWidth = 1024;
  settings::WindowHeight = 576;
  settings::DisplayWidth = 1280;
  settings::DisplayHeight = 720;
  EXPECT_EQ(Run("print windowpos print windowsize print displaysize"),
            "100 50; 1024 576; 1280 720");
  EXPECT_FALSE(*WindowQueryHandler(*d.d, nullptr, "other", {}, {}));
  auto r = SetWindowHandler(*d.d, nullptr, "other", {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "unknown command: other");
}

// Where no window serves them (the headless console), requests are answered at once: none
// reaches the queue, and bad input is still refused.
TEST_F(WindowPrimitives, WithNoWindowRequestsAreAnsweredAtOnce) {
  settings::WindowRequestsAnsweredAtOnce = true;
  EXPECT_EQ(Run("setwindowsize 576 setwindowpos [100 50] print \"answered"), "answered");
  EXPECT_EQ(settings::WindowRequests.Size(), 0u);
  EXPECT_EQ(Run("setwindowpos [100]"), "error: EXPECT LIST");
}

TEST_F(WindowPrimitives, WaitsWithoutAWindowEndOnTheHalt) {
  // No window answers; the second case also finds the queue full.
  for (bool full : {false, true}) {
    if (full) {
      while (settings::WindowRequests.Size() < settings::WindowRequestCapacity)
        ASSERT_TRUE(settings::WindowRequests.TryPush(settings::WindowRequest{}));
    }
    std::atomic<bool> done{false};
    std::string out;
    std::jthread caller([&] {
      out = Run("setwindowpos [100 50]");
      done = true;
    });
    EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); })) << "it waits";
    d.d->HaltImmediate = true;
    caller.join();
    EXPECT_EQ(out, "error: " + ErrHalt.Message) << full;
    d.d->HaltImmediate = false;
    while (settings::WindowRequests.TryPop()) {
    }
  }
}

}  // namespace
}  // namespace gq::logo
