#include "vantor/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/settings/settings.h"
#include "kelbrin/bus/control.h"
#include "vantor/fake_window_system_test_util.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::vantor {
namespace {

using ::testing::ElementsAre;

// A window over a fake system that runs `ticks` ticks; the bus clock syncs once per tick.
struct Loop {
  explicit Loop(int ticks, int fps = 30) {
    auto props = std::make_shared<WindowProperties>(NewWindowProperties());
    props->FPS = fps;
    auto sys = std::make_unique<FakeSystem>(time, *clock, ticks);
    system = sys.get();
    window = std::make_unique<Window>(props, std::move(sys), clock, time);
    window->OnCreate = [this](Window& w) {
      ++created;
      clock->SetCallback([&w] { w.Synced(); });
    };
    window->OnRender = [this](Window&) { ++rendered; };
    window->OnDestroy = [this](Window&) { ++destroyed; };
  }
  ~Loop() {
    settings::VideoSuspended = false;
    settings::IsRemInt = false;
  }

  RecordingGL gl;
  ScopedGL scoped{&gl};
  FakeTime time;
  std::shared_ptr<bus::BusClock> clock = std::make_shared<bus::BusClock>(time);
  FakeSystem* system = nullptr;
  std::unique_ptr<Window> window;
  int created = 0, rendered = 0, destroyed = 0;
};

TEST(FrameLoop, DrawsAfterFrameSkipPlusOneSyncs) {
  struct Case {
    int fps;
    int frame_skip;
    int frames;  // in 12 ticks, one sync each
  };
  for (const Case& k : {Case{30, 1, 6}, Case{60, 0, 12}, Case{45, 0, 12}, Case{120, -1, 12},
                        Case{20, 2, 4}, Case{-30, -3, 12}}) {
    Loop l(12, k.fps);
    ASSERT_TRUE(l.window->Run()) << k.fps;
    EXPECT_EQ(settings::FrameSkip.load(), k.frame_skip) << k.fps;
    EXPECT_EQ(settings::DefaultFrameSkip.load(), k.frame_skip) << k.fps;
    EXPECT_EQ(l.rendered, k.frames) << k.fps;
    EXPECT_EQ(l.window->FrameCount.load(), k.frames) << k.fps;
    EXPECT_EQ(l.system->swaps, k.frames) << k.fps;
    EXPECT_EQ(l.system->polls, 12) << k.fps;
    EXPECT_EQ(l.system->period, std::chrono::nanoseconds(16'666'666));
    EXPECT_EQ(l.created, 1);
    EXPECT_EQ(l.destroyed, 1);
    EXPECT_EQ(l.system->terminated, 1);
    EXPECT_FALSE(l.clock->IsRunning()) << "the loop stops the clock when it ends";
    // A sync after the window closed no longer reaches it.
    const int before = l.window->SyncCount();
    l.clock->Sync();
    EXPECT_EQ(l.window->SyncCount(), before);
  }
}

TEST(FrameLoop, NoFramesWhileTheClockIsStopped) {
  Loop l(12, 60);
  l.system->on_tick = [&](int tick) {
    if (tick == 4) l.clock->StopClock();
    if (tick == 8) l.clock->StartDefault();
  };
  ASSERT_TRUE(l.window->Run());
  // Ticks 1-4 synced (the stop comes after tick 4's sync), 5-8 did not, 9-12 did.
  EXPECT_EQ(l.rendered, 8);
  EXPECT_EQ(l.system->polls, 12);
}

TEST(FrameLoop, NoSwapWhileVideoIsSuspended) {
  Loop l(10, 60);
  l.system->on_tick = [&](int tick) { settings::VideoSuspended = tick < 6; };
  ASSERT_TRUE(l.window->Run());
  // Ticks 1 to 5 are due but suspended: nothing drawn or swapped, and the count is still reset,
  // so tick 6 draws one frame for one sync, not six.
  EXPECT_EQ(l.rendered, 5);
  EXPECT_EQ(l.system->swaps, 5);
}

TEST(FrameLoop, AKeptFrameIsNotSwappedAndExposureAsksForARedraw) {
  Loop l(8, 60);
  // Frames on even ticks draw; the others keep the picture.
  int tick = 0;
  l.system->on_tick = [&](int t) { tick = t; };
  l.window->OnRender = [&](Window& w) {
    if (tick % 2) w.KeepFrame();
  };
  EXPECT_TRUE(l.window->TakeRedrawRequest());  // a new window has nothing shown yet
  EXPECT_FALSE(l.window->TakeRedrawRequest());
  ASSERT_TRUE(l.window->Run());
  EXPECT_EQ(l.window->FrameCount.load(), 8);
  EXPECT_EQ(l.system->swaps, 4);
  EXPECT_EQ(l.window->SwapCount(), 4);

  struct Case {
    const char* name;
    std::function<void(Window&)> event;
  };
  const std::vector<Case> cases = {
      {"exposed", [](Window& w) { w.HandleRefresh(); }},
      {"resized", [](Window& w) { w.HandleSize(); }},
      {"focused", [](Window& w) { w.HandleFocus(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(l.window->TakeRedrawRequest());
    c.event(*l.window);
    EXPECT_TRUE(l.window->TakeRedrawRequest());
  }
}

TEST(FrameLoop, SwapsWithoutRenderCallback) {
  Loop l(4, 60);
  l.window->OnRender = nullptr;
  ASSERT_TRUE(l.window->Run());
  EXPECT_EQ(l.system->swaps, 4);
  EXPECT_EQ(l.window->FrameCount.load(), 0);
  EXPECT_EQ(l.gl.Count("ClearColor(0,0,0,1)"), 4);
  EXPECT_EQ(l.gl.Count("ClearDepth(32)"), 4);
}

TEST(FrameLoop, RemoteInterpreterModeDrawsNothing) {
  Loop l(6, 60);
  settings::IsRemInt = true;
  ASSERT_TRUE(l.window->Run());
  EXPECT_EQ(l.rendered, 0);
  EXPECT_EQ(l.system->polls, 6);
  EXPECT_EQ(l.destroyed, 1);
}

TEST(FrameLoop, RefusesZeroRates) {
  {
    Loop l(3, 0);
    auto s = l.window->Run();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Message, "the window's FPS must not be 0");
    EXPECT_EQ(l.created, 0);
    EXPECT_EQ(l.system->ticks_done, 0);
  }
  {
    Loop l(3, 30);
    settings::FPSClock = 0;
    auto s = l.window->Run();
    settings::FPSClock = 60;
    ASSERT_FALSE(s);
    EXPECT_EQ(l.created, 0);
  }
}

TEST(FrameLoop, FailingFrameStillClosesAndReleasesTheClock) {
  Loop l(5, 60);
  l.window->OnRender = [](Window&) { throw std::runtime_error("draw"); };
  EXPECT_THROW((void)l.window->Run(), std::runtime_error);
  EXPECT_EQ(l.destroyed, 1);
  bool ran = false;
  l.clock->SyncDo([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// Two tickers of one period in step would race: a sync waking a little after the loop's tick
// leaves that tick's count short and the next one draws for two. The loop ticks half a period
// after the bus clock's grid, and without a running bus ticker a period after it starts.
TEST(FrameLoop, TheTickerRunsHalfAPeriodOffTheBusClocksTicks) {
  constexpr int64_t kPeriod = 16'666'666;
  {
    Loop l(1, 60);
    const int64_t start = l.time.now.time_since_epoch().count();
    ASSERT_TRUE(l.window->Run());
    EXPECT_EQ(l.system->first_tick_ns, start + kPeriod);
  }
  Loop l(1, 60);
  l.time.now = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const int64_t start = l.time.now.time_since_epoch().count();
  l.clock->StartThread();
  const auto grid = l.clock->TickGridNs();
  ASSERT_TRUE(grid.has_value());
  ASSERT_TRUE(l.window->Run());
  l.clock->StopThread();
  const int64_t first = l.system->first_tick_ns;
  EXPECT_GT(first, start);
  EXPECT_LE(first, start + kPeriod);
  EXPECT_EQ(((first - *grid) % kPeriod + kPeriod) % kPeriod, kPeriod / 2);
}

TEST(Window, Titles) {
  struct Case {
    const char* title;
    const char* subtitle;
    const char* shown;
  };
  for (const Case& k :
       {Case{"Gyroquill", "deck", "Gyroquill - deck"}, Case{"Gyroquill", "", "Gyroquill"},
        Case{"", "deck", "deck"}, Case{"", "", "Untitled"}}) {
    Loop l(0);
    l.window->SetTitle(k.title);
    l.window->SetSubtitle(k.subtitle);
    EXPECT_EQ(l.system->titles.back(), k.shown);
    EXPECT_EQ(l.window->GetProperties().Subtitle, k.subtitle);
  }
}

TEST(Window, FullscreenSwitchingRestoresTheWindow) {
  Loop l(0);
  l.system->monitors = {MonitorInfo{0, 0, 1920, 1080, 60}};
  l.window->SetFullscreen(false);  // already windowed: nothing, not even focus
  EXPECT_EQ(l.system->focus_calls, 0);
  l.window->SetFullscreen(true);
  EXPECT_TRUE(l.window->GetFullscreen());
  EXPECT_THAT(l.system->log,
              ElementsAre("SetAspectRatio(-1,-1)", "SetMonitor(0,0,0,1920,1080,60)"));
  l.window->SetFullscreen(true);
  EXPECT_EQ(l.system->focus_calls, 1);
  l.system->log.clear();
  l.window->SetFullscreen(false);
  EXPECT_THAT(l.system->log,
              ElementsAre("SetAspectRatio(16,9)", "SetMonitor(none,100,50,1024,576,0)"));
  EXPECT_EQ(l.system->focus_calls, 2);
  EXPECT_FALSE(l.window->IsFullscreen());
  l.system->size = l.system->desktop;
  EXPECT_TRUE(l.window->IsFullscreen());
}

TEST(Window, ChooseMonitor) {
  const MonitorInfo left{0, 0, 1920, 1080, 60}, right{1920, 0, 1280, 1024, 75};
  struct Case {
    std::vector<std::optional<MonitorInfo>> monitors;
    int x, y;
    std::optional<size_t> chosen;
  };
  const Case cases[] = {
      {{left, right}, 10, 10, 0},
      {{left, right}, 1919, 1079, 0},       // last pixel, inclusive
      {{left, right}, 1920, 0, 1},          // first pixel of the second
      {{std::nullopt, right}, 2000, 5, 1},  // absent entries are skipped
      {{left, right}, 5000, 0, 1},          // outside all: the nearest origin
      {{left, right}, -10, -10, 0},
      {{left, left}, -10, -10, 0},  // the first at the smallest distance
      {{}, 0, 0, std::nullopt},
      {{left}, 99'999'999, 0, std::nullopt},  // not strictly nearer than the limit
  };
  for (const auto& k : cases)
    EXPECT_EQ(ChooseMonitor(k.monitors, k.x, k.y), k.chosen) << k.x << "," << k.y;
}

struct KeyCall {
  int key, mods, action;
  bool operator==(const KeyCall&) const = default;
};

struct Keys {
  Loop l{0};
  std::vector<KeyCall> keys;
  int raw = 0;
  Keys() {
    l.window->OnKey = [this](Window&, int k, int m, int a) { keys.push_back({k, m, a}); };
    l.window->OnRawKey = [this](Window&, int, int, int, int) { ++raw; };
  }
};

TEST(Input, KeyTranslation) {
  struct Case {
    const char* name;
    Key key;
    ModifierKey mods;
    Action action;
    std::vector<KeyCall> want;
  };
  const Case cases[] = {
      {"a single press of Enter reaches the handler", KeyEnter, ModNone, Press, {{13, 0, Press}}},
      {"Enter repeat", KeyEnter, ModNone, Repeat, {{13, 0, Repeat}}},
      {"Enter release is dropped", KeyEnter, ModNone, Release, {}},
      {"Tab press", KeyTab, ModNone, Press, {{9, 0, Press}}},
      {"Backspace press", KeyBackspace, ModNone, Press, {{127, 0, Press}}},
      {"Ctrl-C press", KeyC, ModControl, Press, {{3, ModControl, Press}}},
      {"Ctrl-C release goes untranslated", KeyC, ModControl, Release, {{67, ModControl, Release}}},
      {"Shift+A goes to the raw handler only", KeyA, ModShift, Press, {}},
      {"a plain letter goes to the raw handler only", KeyZ, ModNone, Press, {}},
      {"Alt+A is passed as its code", KeyA, ModAlt, Press, {{65, ModAlt, Press}}},
      {"space is passed as its code", KeySpace, ModShift, Press, {{32, ModShift, Press}}},
      {"an unmapped special key is dropped", KeyF1, ModNone, Press, {}},
      {"Enter with Shift has no rule", KeyEnter, ModShift, Press, {}},
  };
  for (const auto& k : cases) {
    Keys t;
    t.l.window->HandleKey(k.key, 0, k.action, k.mods);
    EXPECT_EQ(t.raw, 1) << k.name;
    EXPECT_EQ(t.keys, k.want) << k.name;
  }
}

// Letters and what lies past ASCII come as characters; the rest of ASCII comes as keys, and the
// controls, surrogates and the special keys' private-use codes are never typed.
TEST(Input, CharactersPassLettersAndWhatLiesPastAscii) {
  Keys t;
  for (uint32_t cp : {uint32_t{'A'}, uint32_t{'z'}, uint32_t{' '}, uint32_t{'1'}, uint32_t{0x85},
                      uint32_t{0xE9}, uint32_t{0x2211}, uint32_t{0xD800}, uint32_t{0xE000},
                      uint32_t{0xF8FF}, uint32_t{0x1F600}, uint32_t{0x10FFFF}, uint32_t{0x110000}})
    t.l.window->HandleChar(cp);
  EXPECT_EQ(t.keys, (std::vector<KeyCall>{{'A', 0, Press},
                                          {'z', 0, Press},
                                          {0xE9, 0, Press},
                                          {0x2211, 0, Press},
                                          {0x1F600, 0, Press},
                                          {0x10FFFF, 0, Press}}));
  t.l.window->MuteKeys();
  t.l.window->UnmuteKeys();
  EXPECT_THAT(t.l.system->log, ElementsAre("KeyHandler(off)", "KeyHandler(on)"));
}

// Keys that come after the window exists and before its key callbacks are installed wait for
// them: the frame loop's start or the next key hands them over, in the order they came.
TEST(Input, KeysBeforeTheCallbacksWaitForThem) {
  struct Case {
    const char* name;
    bool run;  // the frame loop starts; otherwise a later key arrives
  };
  for (const Case& c : {Case{"the loop starts", true}, Case{"a later key", false}}) {
    Loop l(1);
    l.window->HandleChar('p');
    l.window->HandleKey(KeyA + 15, 0, Press, ModNone);  // P comes as its character
    l.window->HandleKey(KeySpace, 0, Press, ModNone);
    l.window->HandleKey(Key0 + 3, 0, Press, ModNone);
    l.window->HandleChar('Q');
    l.window->HandleKey(KeyEnter, 0, Press, ModNone);
    EXPECT_EQ(l.window->PendingKeys(), 6u) << c.name;
    std::vector<KeyCall> keys;
    int raw = 0;
    l.window->OnKey = [&](Window&, int k, int m, int a) { keys.push_back({k, m, a}); };
    l.window->OnRawKey = [&](Window&, int, int, int, int) { ++raw; };
    if (c.run) {
      ASSERT_TRUE(l.window->Run());
    } else {
      l.window->HandleKey(KeyTab, 0, Press, ModNone);
    }
    std::vector<KeyCall> want{
        {'p', 0, Press}, {32, 0, Press}, {'3', 0, Press}, {'Q', 0, Press}, {13, 0, Press}};
    if (!c.run) want.push_back({9, 0, Press});
    EXPECT_EQ(keys, want) << c.name;
    EXPECT_EQ(raw, c.run ? 4 : 5) << c.name;
    EXPECT_EQ(l.window->PendingKeys(), 0u) << c.name;
  }
  // The wait is bounded: a flood before the callbacks keeps the first keys, in order.
  Loop l(1);
  for (size_t i = 0; i < Window::kPendingKeyLimit + 40; ++i) l.window->HandleChar('a' + i % 26);
  EXPECT_EQ(l.window->PendingKeys(), Window::kPendingKeyLimit);
  std::string typed;
  l.window->OnKey = [&](Window&, int k, int, int) { typed += static_cast<char>(k); };
  l.window->DeliverPendingKeys();
  ASSERT_EQ(typed.size(), Window::kPendingKeyLimit);
  EXPECT_EQ(typed.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
}

TEST(Input, OtherEventsReachTheirCallbacks) {
  Loop l(0);
  std::vector<std::string> got;
  l.window->OnDrop = [&](Window&, const std::vector<std::string>& p, bool f) {
    got.push_back("drop " + p.at(0) + (f ? " true" : " false"));
  };
  l.window->OnResize = [&](Window&, int w, int h) {
    got.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  };
  l.window->OnFocusChanged = [&](Window&, bool f) { got.push_back(f ? "focus" : "blur"); };
  l.window->OnScroll = [&](Window&, double, double y) {
    got.push_back("scroll " + std::to_string(static_cast<int>(y)));
  };
  l.window->HandleDrop({"/tmp/a.lgo"});
  l.system->framebuffer = {800, 450};
  l.window->HandleSize();
  l.window->HandleFocus(true);
  l.window->HandleScroll(0, -2);
  EXPECT_THAT(got, ElementsAre("drop /tmp/a.lgo false", "size 800x450", "focus", "scroll -2"));
  EXPECT_TRUE(l.window->IsFocused());
}

TEST(Input, DirectionPad) {
  using V = std::optional<std::array<double, 2>>;
  struct Move {
    double x, y;
  };
  struct Case {
    const char* name;
    // The pad is centred at the first position; every position is followed by one sample.
    std::vector<Move> moves;
    V pad;
  };
  const Case cases[] = {
      {"before any movement the cursor is in the left edge", {}, V{{-1, 0}}},
      {"left edge", {{29, 300}}, V{{-1, 0}}},
      {"right edge", {{970, 300}}, V{{1, 0}}},
      {"inside the right edge", {{969, 300}}, V{{0, 0}}},
      {"top edge", {{500, 29}}, V{{0, -1}}},
      {"bottom edge", {{500, 571}}, V{{0, 1}}},
      {"a flick right", {{500, 300}, {530, 300}}, V{{1, 0}}},
      {"a short move keeps the pad", {{500, 300}, {510, 300}}, V{{0, 0}}},
      {"a diagonal flick", {{500, 300}, {530, 330}}, V{{1, 1}}},
      {"a short flick back centres", {{500, 300}, {530, 300}, {500, 300}}, V{{0, 0}}},
      {"a long flick back reverses", {{500, 300}, {530, 300}, {380, 300}}, V{{-1, 0}}},
  };
  for (const auto& k : cases) {
    Loop l(0);
    for (size_t i = 0; i < k.moves.size(); ++i) {
      l.window->HandleMouseMove(k.moves[i].x, k.moves[i].y);
      if (i == 0) l.window->CenterPAD();
      l.window->SampleDPAD();
    }
    if (k.moves.empty()) l.window->SampleDPAD();
    EXPECT_EQ(l.window->PadVector(), k.pad) << k.name;
  }
  // A movement of 0.05 changes nothing, not even the last position.
  Loop l(0);
  l.window->HandleMouseMove(500, 300);
  l.window->SampleDPAD();
  l.window->HandleMouseMove(500.05, 300);
  l.window->SampleDPAD();
  EXPECT_EQ(l.window->LastMouse()[0], 500);
  l.window->CenterPAD();
  EXPECT_EQ(l.window->PadVector(), (V{{0, 0}}));
  EXPECT_EQ(l.window->LastMouse()[0], 500.05);
  EXPECT_EQ(l.window->GetPADValues(), (std::array<int, 2>{0, 0}));
}

TEST(Input, EarlierPadSampler) {
  using V = std::optional<std::array<double, 2>>;
  Loop l(0);
  l.window->SampleDPADOld();  // no movement: nothing
  EXPECT_EQ(l.window->PadVector(), std::nullopt);
  l.window->HandleMouseMove(10, 0);
  l.window->SampleDPADOld();  // the first movement is only stored
  EXPECT_EQ(l.window->PadVector(), std::nullopt);
  l.window->HandleMouseMove(20, 0);
  l.window->SampleDPADOld();  // (20, 0) + (10, 0) is longer than 16
  EXPECT_EQ(l.window->PadVector(), (V{{1, 0}}));
  EXPECT_EQ(l.window->LastMouse()[0], 0);  // it never moves the last position
  l.window->HandleMouseMove(21, 0);
  l.window->SampleDPADOld();  // (21, 0) + (20, 0): still right
  l.window->HandleMouseMove(0, 0);
  l.window->SampleDPADOld();  // back at the last position: nothing
  EXPECT_EQ(l.window->PadVector(), (V{{1, 0}}));
  l.window->HandleMouseMove(-14, 0);
  l.window->SampleDPADOld();  // (-14, 0) + (21, 0) is short: centred
  EXPECT_EQ(l.window->PadVector(), (V{{0, 0}}));
}

TEST(Input, FrameLoopSamplesThePadAfterQuiet) {
  using V = std::optional<std::array<double, 2>>;
  // Tick 1 samples the cursor at (0, 0), the left edge. The move during tick 2 restarts the
  // quiet time; three ticks later (tick 5, just under 50 ms) no sample is due, at tick 6 one is.
  for (const auto& [ticks, pad] : {std::pair{5, V{{-1, 0}}}, std::pair{6, V{{1, 0}}}}) {
    Loop l(ticks, 60);
    l.system->on_tick = [&](int tick) {
      if (tick == 2) l.window->HandleMouseMove(990, 300);
    };
    ASSERT_TRUE(l.window->Run());
    EXPECT_EQ(l.window->PadVector(), pad) << ticks;
  }
}

}  // namespace
}  // namespace gq::vantor
