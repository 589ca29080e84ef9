// The window's frame callbacks on a fake windowing system with a recording GL: the splash and
// the order of a frame's passes, the request queues (served on splash frames too, and senders
// that give up when no frame comes), the default light, the capture rate limit, and a destroy
// callback that waits for a save only so long.

#include "kelbrin/window_frame.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interpreter/clipboard.h"
#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/settings/callbacks.h"
#include "core/settings/input.h"
#include "core/settings/layers/layers.h"
#include "core/settings/requests.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/key_handler.h"
#include "kelbrin/keymap.h"
#include "kelbrin/machine_guard.h"
#include "kelbrin/peripherals.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/text_layer.h"
#include "utils/scope_exit.h"
#include "utils/testing/wait_until.h"
#include "vantor/fake_window_system_test_util.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/window.h"
#include "vantor/window_requests.h"

namespace gq::kelbrin {
namespace {

using namespace std::chrono_literals;

class FrameNetwork final : public NetworkClient {
 public:
  void SetRecord(const ClientRecord&) override {}
  Status Connect(const std::string& host) override {
    hosts.push_back(host);
    connected = true;
    return {};
  }
  std::string Username() const override { return "tester"; }
  bool Connected() const override { return connected; }
  void Done() override {
    ++done;
    connected = false;
  }
  std::vector<std::string> hosts;
  bool connected = false;
  int done = 0;
};

class WindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::BlueScreen = false;
    settings::Windowed = true;
    settings::ScreenShotNeeded = false;
    settings::GraphicsNewFrame = false;
    settings::TakeScreenshot = false;
    settings::SaveInProgress = false;
    settings::LogoLightPos[0].Set({});
    // A crash guard test earlier in the same process may have asked for a reboot.
    REBOOT_NEEDED = false;
    Drain();
    auto system = std::make_unique<vantor::FakeSystem>(time, clock, 0);
    fake = system.get();
    fake->framebuffer = {1024, 576};
    window = std::make_unique<vantor::Window>(props, std::move(system), nullptr, time);
    frame = std::make_unique<WindowFrame>(memory::NewMemoryMap(), network, time);
    frame->ProducerExists = [this] { return producer; };
    frame->Trace = &trace;
    frame->Install(*window);
    frame->OnCreateWindow(*window);
    frame->SetStartTime(time.now);
    gl.Clear();
  }
  void TearDown() override {
    if (textShown_) {
      settings::ActiveState = 0;
      layers::HUDSpecs.Update([](layers::LayerTable& t) { t.erase(0); });
    }
    frame.reset();
    Drain();
    settings::BlueScreen = true;
    settings::ScreenShotNeeded = false;
    settings::SaveInProgress = false;
  }
  static void Drain() {
    while (settings::TextureRequests.TryPop()) {
    }
    while (settings::WindowRequests.TryPop()) {
    }
  }
  // One frame, the given time after the window loop started.
  void FrameAt(std::chrono::milliseconds since) {
    time.now = start() + since;
    trace.clear();
    frame->OnRenderWindow(*window);
  }
  settings::TimePoint start() const { return settings::TimePoint{} + std::chrono::hours(1); }
  // The next frame, 33 ms after the one before (the first at 3 s), and the steps it took.
  std::vector<std::string> NextFrame() {
    gl.Clear();
    FrameAt(nextAt_ += std::chrono::milliseconds(33));
    return trace;
  }
  static bool Has(const std::vector<std::string>& steps, const char* step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  }
  // Shows a text layer of 80 × 48 cells named id as layer 0 of a running machine until the test
  // ends; the answer is its cells.
  auto ShowTextLayer(const char* id) {
    settings::ActiveState = 1;
    textShown_ = true;
    types::LayerSpec s;
    s.ID = id;
    s.Type = 0;
    s.Format = types::LF_TEXT_LINEAR;
    s.Width = 80;
    s.Height = 48;
    s.Active = 1;
    s.Bounds = {0, 0, 79, 47};
    auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::HudLayerBase(0));
    spec->SetDirty(true);
    layers::HUDSpecs.Update([&](layers::LayerTable& t) { t[0][0] = spec; });
    return settings::GetTextBufferMemory(id);
  }
  // The text camera as the driver would report it: the 1706.67 by 960 world onto the window.
  void ReportTextProjection() {
    std::vector<float> ortho(16, 0.0f);
    ortho[0] = 2 / 1706.6666f;
    ortho[5] = 2 / 960.0f;
    ortho[10] = 1;
    ortho[12] = -1;
    ortho[13] = -1;
    ortho[15] = 1;
    gl.float_state[vantor::gl::MODELVIEW_MATRIX] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.float_state[vantor::gl::PROJECTION_MATRIX] = ortho;
    gl.float_state[vantor::gl::VIEWPORT] = {0, 0, 1024, 576};
  }
  bool textShown_ = false;
  std::chrono::milliseconds nextAt_{3000};

  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  vantor::FakeTime time;
  bus::BusClock clock{time};
  std::shared_ptr<vantor::WindowProperties> props =
      std::make_shared<vantor::WindowProperties>(vantor::NewWindowProperties());
  vantor::FakeSystem* fake = nullptr;
  std::unique_ptr<vantor::Window> window;
  std::shared_ptr<FrameNetwork> network = std::make_shared<FrameNetwork>();
  std::unique_ptr<WindowFrame> frame;
  std::vector<std::string> trace;
  bool producer = true;
};

TEST_F(WindowFrameTest, SplashForThreeSecondsThenTheFramePassesInOrder) {
  const int64_t counted = settings::FrameCount.load();
  struct Case {
    std::chrono::milliseconds at;
    bool blueScreen;
    bool producer;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {0ms, false, true, {"splash"}},
      {2999ms, false, true, {"splash"}},
      {3000ms, false, false, {}},
      {3000ms, true, true, {"splash"}},
      {3000ms, false, true, {"layers", "lights", "graphics", "overlays", "text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.count());
    settings::BlueScreen = c.blueScreen;
    producer = c.producer;
    FrameAt(c.at);
    EXPECT_EQ(trace, c.steps);
  }
  // Every call counts, the splash and the early ends too.
  EXPECT_EQ(settings::FrameCount.load(), counted + static_cast<int64_t>(cases.size()));
  EXPECT_EQ(settings::WindowWidth.load(), 1024);
  EXPECT_EQ(settings::WindowHeight.load(), 576);
}

// A still screen is drawn once and then kept; a changed cell, a cursor blink, a moved camera or
// an exposed window draw it again.
TEST_F(WindowFrameTest, AStillScreenIsDrawnOnceUntilSomethingChanges) {
  auto words = ShowTextLayer("STILL");
  (*words)[0].store('A' | (15ull << 16), std::memory_order_relaxed);

  int64_t nanos = 1'000'000'000;  // the cursor's clock, in the blink's "off" half
  // The first frame after the splash draws the screen.
  gl.Clear();
  FrameAt(3000ms);
  EXPECT_GT(gl.Count("Clear("), 0);
  auto text = std::dynamic_pointer_cast<video::TextLayer>(frame->Layers().HUD(0));
  ASSERT_NE(text, nullptr);
  text->NowNanos = [&] { return nanos; };

  // Draw calls of one frame and whether it was swapped.
  auto frameDraws = [&](std::chrono::milliseconds at) {
    gl.Clear();
    const int64_t swapped = window->SwapCount();
    time.now = start() + at;
    window->Render();
    const int draws = gl.Count("Clear(") + gl.Count("DrawArrays(");
    return std::pair{draws, window->SwapCount() > swapped};
  };
  // The cursor's phase may have turned with the new clock: one frame to settle.
  (void)frameDraws(3033ms);
  for (auto at : {3066ms, 3100ms, 3133ms}) {
    auto [draws, swapped] = frameDraws(at);
    EXPECT_EQ(draws, 0) << at.count();
    EXPECT_FALSE(swapped);
    EXPECT_EQ(gl.Count("TexSubImage2D"), 0);
  }

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"a cell changed",
       [&] { (*words)[1].store('B' | (15ull << 16), std::memory_order_relaxed); }},
      {"the cursor blinked", [&] { nanos += 300'000'000; }},
      {"a camera moved", [&] { frame->MappedCamera(0)->SetZoom(2); }},
      {"the window was exposed", [&] { window->HandleRefresh(); }},
  };
  auto at = 3200ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    auto [draws, swapped] = frameDraws(at += 33ms);
    EXPECT_GT(draws, 0);
    EXPECT_TRUE(swapped);
    // And the frame after it is kept again.
    auto [next, nextSwapped] = frameDraws(at += 33ms);
    EXPECT_EQ(next, 0);
    EXPECT_FALSE(nextSwapped);
  }
}

// A frame in which only the text changed puts the kept picture of the scene back (colour, depth
// and the state the scene pass left) and draws the text over it; anything that could change the
// scene draws it again, and a driver that cannot copy the picture draws every frame in full.
TEST_F(WindowFrameTest, OnlyChangedTextIsDrawnOverTheKeptScene) {
  auto words = ShowTextLayer("KEPT");
  uint64_t cell = 'A';
  auto typed = [&] { (*words)[0].store(++cell | (15ull << 16), std::memory_order_relaxed); };

  const std::string blit = "BlitFramebuffer(0,0,1024,576,0,0,1024,576,0x4100,0x2600)";
  auto first = NextFrame();
  EXPECT_TRUE(Has(first, "graphics"));
  EXPECT_EQ(gl.Count(blit), 1) << "the picture is kept";
  (void)NextFrame();  // the first frame after the splash set the cameras up

  // The scene pass left lighting on; whatever changed it since, the text pass finds it again.
  ASSERT_TRUE(gl.IsEnabled(vantor::gl::LIGHTING));
  gl.Disable(vantor::gl::LIGHTING);
  typed();
  auto kept = NextFrame();
  EXPECT_TRUE(Has(kept, "scene kept"));
  EXPECT_FALSE(Has(kept, "graphics"));
  EXPECT_TRUE(Has(kept, "text"));
  EXPECT_EQ(gl.Count(blit), 1) << "the picture is put back";
  EXPECT_EQ(gl.Count("Clear(0x4100)"), 0);
  EXPECT_TRUE(gl.IsEnabled(vantor::gl::LIGHTING));

  // A resized window draws whole frames until its new size has held (the surface may take the
  // size a frame or two after the window reports it), and one more that keeps the picture of the
  // scene as it then stands.
  struct Case {
    const char* name;
    std::function<void()> change;
    int whole = 1;
  };
  const std::vector<Case> cases = {
      {"a camera moved", [&] { frame->MappedCamera(0)->SetZoom(3); }},
      {"the window was exposed", [&] { window->HandleRefresh(); }},
      {"the window was resized",
       [&] {
         fake->framebuffer = {800, 600};
       },
       WindowFrame::kResizeFrames + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    for (int i = 0; i < c.whole; ++i) {
      typed();
      auto steps = NextFrame();
      EXPECT_TRUE(Has(steps, "graphics")) << i;
      EXPECT_FALSE(Has(steps, "scene kept")) << i;
    }
    typed();
    EXPECT_TRUE(Has(NextFrame(), "scene kept"));
  }

  gl.blit_error = 0x0502;  // the copy of this window's depth is refused
  frame->MappedCamera(0)->SetZoom(4);
  typed();
  EXPECT_TRUE(Has(NextFrame(), "graphics"));
  for (int i = 0; i < 2; ++i) {
    typed();
    auto steps = NextFrame();
    EXPECT_TRUE(Has(steps, "graphics")) << i;
    EXPECT_EQ(gl.Count("BlitFramebuffer"), 0) << i;
  }
}

// A scene that changes frame after frame keeps no picture after the first of them: each copy
// would be overwritten before a frame could put it back. Once the scene stands, the
// first frame with new text draws it and keeps its picture again, and the next one puts it back.
TEST_F(WindowFrameTest, AMovingSceneKeepsNoPictureUntilItStands) {
  auto words = ShowTextLayer("MOVES");
  uint64_t cell = 'A';
  auto typed = [&] { (*words)[0].store(++cell | (15ull << 16), std::memory_order_relaxed); };
  const std::string kept = "BlitFramebuffer(0,0,1024,576,0,0,1024,576,0x4100,0x2600)";
  (void)NextFrame();
  (void)NextFrame();
  (void)NextFrame();  // the scene stands

  int zoom = 2;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    frame->MappedCamera(0)->SetZoom(zoom++);
    if (i == 2) typed();  // new text while the scene moves keeps nothing either
    EXPECT_TRUE(Has(NextFrame(), "graphics"));
    if (i > 0) EXPECT_EQ(gl.Count(kept), 0);
  }
  typed();
  EXPECT_TRUE(Has(NextFrame(), "graphics")) << "no picture of the scene as it stands";
  EXPECT_EQ(gl.Count(kept), 1);
  typed();
  auto steps = NextFrame();
  EXPECT_FALSE(Has(steps, "graphics"));
  EXPECT_TRUE(Has(steps, "text area") || Has(steps, "scene kept"));
}

// Once a whole frame stood, a frame in which only a few cells changed puts the last picture back
// and draws the scene's picture and the text again only over the changed cells' rectangle, found
// through the projection the text was last drawn with; the cells' pixels alone are uploaded. A
// change that may reach anywhere draws the whole frame again.
TEST_F(WindowFrameTest, ChangedCellsAloneAreDrawnOverTheLastPicture) {
  auto words = ShowTextLayer("CELLS");
  uint64_t cell = 'A';
  auto typed = [&] { (*words)[0].store(++cell | (15ull << 16), std::memory_order_relaxed); };
  ReportTextProjection();

  auto text = [&] { return std::dynamic_pointer_cast<video::TextLayer>(frame->Layers().HUD(0)); };
  (void)NextFrame();
  (void)NextFrame();
  ASSERT_NE(text(), nullptr);
  const int64_t nanos = 1'000'000'000;
  text()->NowNanos = [&] { return nanos; };
  typed();
  (void)NextFrame();  // a whole frame: the picture to build on

  typed();
  auto steps = NextFrame();
  EXPECT_TRUE(Has(steps, "text area"));
  EXPECT_FALSE(Has(steps, "graphics"));
  EXPECT_FALSE(Has(steps, "scene kept"));
  EXPECT_EQ(gl.Count("Clear("), 0);
  // The last picture in colour over the whole window; the scene's colour and depth only inside
  // the cell's rectangle, at the top left (rows count from the bottom).
  EXPECT_EQ(gl.Count("BlitFramebuffer(0,0,1024,576,0,0,1024,576,0x4000,"), 1);
  EXPECT_EQ(gl.Count("BlitFramebuffer(0,0,1024,576,0,0,1024,576,0x4100,"), 0);
  int x = -1, y = -1, w = -1, h = -1;
  for (const auto& c : gl.calls) {
    if (c.rfind("Scissor(", 0) == 0) std::sscanf(c.c_str(), "Scissor(%d,%d,%d,%d)", &x, &y, &w, &h);
  }
  // Cell (0, 0) is 12.8 by 12 pixels of this window.
  EXPECT_EQ(x, 0);
  EXPECT_LE(y, 564);
  EXPECT_GE(y, 556);
  EXPECT_GE(w, 13);
  EXPECT_LE(w, 20);
  EXPECT_EQ(y + h, 576);
  EXPECT_EQ(gl.Count("BlitFramebuffer(" + std::to_string(x) + "," + std::to_string(y) + "," +
                     std::to_string(x + w) + "," + std::to_string(y + h)),
            2)
      << "the scene's picture put back and the new cells kept";
  EXPECT_TRUE(Has(steps, "text"));
  EXPECT_EQ(gl.Count("TexSubImage2D("), 1);
  EXPECT_LE(gl.last_pixels.size(), 30u * 30u * 4u) << "only the cell's pixels are uploaded";

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"a camera moved", [&] { frame->MappedCamera(0)->SetZoom(3); }},
      {"the window was exposed", [&] { window->HandleRefresh(); }},
      {"the layer moved", [&] { text()->GetSpec()->SetPos(10, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    typed();
    auto whole = NextFrame();
    EXPECT_FALSE(Has(whole, "text area"));
    EXPECT_TRUE(Has(whole, "text"));
    typed();
    EXPECT_TRUE(Has(NextFrame(), "text area")) << "and the next change is drawn alone again";
  }
}

// A frame that draws the scene anew draws a text layer only through a scissor around its
// visible pixels (the rest its alpha test would discard), and a blank layer through an empty
// one; the scissor is off again for what follows.
TEST_F(WindowFrameTest, TextIsDrawnOnlyAroundItsVisiblePixels) {
  auto words = ShowTextLayer("CLIP");
  ReportTextProjection();
  auto text = [&] { return std::dynamic_pointer_cast<video::TextLayer>(frame->Layers().HUD(0)); };
  (void)NextFrame();
  (void)NextFrame();
  ASSERT_NE(text(), nullptr);
  text()->NowNanos = [] { return int64_t{1'000'000'000}; };  // the cursor off
  types::VideoPalette palette;
  for (int i = 0; i < 16; ++i) {
    palette.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>(i * 16), 200, 100,
                                                    static_cast<uint8_t>(i == 0 ? 0 : 255)));
  }
  text()->Palette = palette;
  auto font = font::LoadFromFile("fonts/appleiifont.yaml");
  ASSERT_TRUE(font.has_value());
  text()->Font = *font;

  // The scissor set for the text and the calls after it.
  const auto textScissor = [&](int& x, int& y, int& w, int& h) {
    const std::string on = fmt::format("Enable({:#x})", vantor::gl::SCISSOR_TEST);
    const std::string off = fmt::format("Disable({:#x})", vantor::gl::SCISSOR_TEST);
    for (size_t i = 0; i + 1 < gl.calls.size(); ++i) {
      if (gl.calls[i] != on) continue;
      EXPECT_EQ(std::sscanf(gl.calls[i + 1].c_str(), "Scissor(%d,%d,%d,%d)", &x, &y, &w, &h), 4);
      bool drawn = false;
      for (size_t j = i + 2; j < gl.calls.size(); ++j) {
        if (gl.calls[j].rfind("DrawArrays(", 0) == 0) drawn = true;
        if (gl.calls[j] == off) return drawn ? 1 : 0;
      }
      return -1;  // left on
    }
    return -2;  // none
  };
  int zoom = 2;
  for (const char ch : {'A', ' '}) {
    SCOPED_TRACE(std::string(1, ch));
    (*words)[0].store(static_cast<uint64_t>(ch) | (15ull << 16), std::memory_order_relaxed);
    frame->MappedCamera(0)->SetZoom(zoom++);
    auto steps = NextFrame();
    ASSERT_TRUE(Has(steps, "graphics"));
    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_EQ(textScissor(x, y, w, h), 1) << "the text drawn inside the scissor, then it is off";
    if (ch == 'A') {
      // The glyph lies inside cell (0, 0), 12.8 by 12 pixels of this window at its top left.
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y + h, 576);
      EXPECT_GT(w, 4);
      EXPECT_LE(w, 17);
      EXPECT_GT(h, 4);
      EXPECT_LE(h, 16);
    } else {
      EXPECT_EQ(w * h, 0) << "a blank layer shows nothing";
    }
  }
}

// A window that can show part of a frame gets only the changed cells' rectangle, unswapped: the
// back buffer then still holds the whole picture, and the next such frame draws over it without
// putting the last picture back first. A swapped frame ends that; a kept one does not.
TEST_F(WindowFrameTest, ChangedCellsGoToTheWindowAloneWhereItCanShowAnArea) {
  auto words = ShowTextLayer("SHOWN");
  uint64_t cell = 'A';
  auto typed = [&] { (*words)[0].store(++cell | (15ull << 16), std::memory_order_relaxed); };
  ReportTextProjection();
  std::vector<std::array<int, 4>> shown;
  bool canShow = true;
  frame->ShowArea = [&](vantor::Window&, int x, int y, int w, int h) {
    if (canShow) shown.push_back({x, y, w, h});
    return canShow;
  };

  auto at = 3000ms;
  // Whether the frame restored the whole last picture, and whether it was swapped.
  auto frameAt = [&] {
    gl.Clear();
    const int64_t swaps = window->SwapCount();
    time.now = start() + (at += 33ms);
    trace.clear();
    window->Render();
    return std::pair{gl.Count("BlitFramebuffer(0,0,1024,576,0,0,1024,576,0x4000,") > 0,
                     window->SwapCount() > swaps};
  };
  (void)frameAt();
  (void)frameAt();
  auto text = std::dynamic_pointer_cast<video::TextLayer>(frame->Layers().HUD(0));
  ASSERT_NE(text, nullptr);
  text->NowNanos = [] { return int64_t{1'000'000'000}; };
  // A scene drawn twice running keeps no picture; the text over the kept scene then does.
  window->HandleRefresh();
  EXPECT_TRUE(frameAt().second) << "a whole frame";
  typed();
  EXPECT_TRUE(frameAt().second) << "a whole frame";
  shown.clear();

  typed();
  EXPECT_EQ(frameAt(), (std::pair{true, false})) << "the picture put back, the area shown";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0][0], 0);
  EXPECT_EQ(shown[0][1] + shown[0][3], 576);
  EXPECT_LE(shown[0][2], 20);
  (void)frameAt();  // nothing changed: kept
  typed();
  EXPECT_EQ(frameAt(), (std::pair{false, false})) << "drawn over what the back buffer holds";
  EXPECT_EQ(shown.size(), 2u);

  canShow = false;
  typed();
  EXPECT_EQ(frameAt(), (std::pair{false, true})) << "swapped when the area cannot be shown";
  canShow = true;
  typed();
  EXPECT_EQ(frameAt(), (std::pair{true, false})) << "after a swap the picture is put back";
}

// A scene that takes longer than half a frame to draw does not hold typed text up: a frame with
// new text and a changed scene shows the text over the last picture, and the next frame draws
// the scene; it is never put off two frames in a row, nor when it draws quickly.
TEST_F(WindowFrameTest, TypedTextDoesNotWaitForASlowScene) {
  auto words = ShowTextLayer("FIRST");
  uint64_t cell = 'A';
  auto typed = [&] { (*words)[0].store(++cell | (15ull << 16), std::memory_order_relaxed); };
  props->FPS = 30;
  std::chrono::milliseconds sceneCost = 50ms;
  gl.on_clear = [&](uint32_t mask) {
    if (mask == (vantor::gl::COLOR_BUFFER_BIT | vantor::gl::DEPTH_BUFFER_BIT))
      time.now += sceneCost;
  };
  auto drewScene = [](const std::vector<std::string>& steps) { return Has(steps, "graphics"); };
  (void)NextFrame();
  (void)NextFrame();
  int zoom = 2;
  auto sceneChanged = [&] { frame->MappedCamera(0)->SetZoom(zoom++); };

  sceneChanged();
  typed();
  EXPECT_FALSE(drewScene(NextFrame())) << "the text first";
  EXPECT_TRUE(drewScene(NextFrame())) << "then the scene, with nothing new";
  sceneChanged();
  typed();
  EXPECT_FALSE(drewScene(NextFrame()));
  sceneChanged();
  typed();
  EXPECT_TRUE(drewScene(NextFrame())) << "never put off twice in a row";
  sceneChanged();
  EXPECT_TRUE(drewScene(NextFrame())) << "no new text: nothing to put first";
  // A slow scene drawn frame after frame still keeps its picture for the text.
  sceneChanged();
  EXPECT_TRUE(drewScene(NextFrame()));
  sceneChanged();
  typed();
  EXPECT_FALSE(drewScene(NextFrame())) << "the text first, in the middle of a motion";
  EXPECT_TRUE(drewScene(NextFrame()));

  sceneCost = 10ms;  // under half of a 33 ms frame
  sceneChanged();
  (void)NextFrame();
  sceneChanged();
  typed();
  EXPECT_TRUE(drewScene(NextFrame()));
}

// The layers the machine asks for are built behind the splash once the machine runs, so the
// first frame after the splash finds them ready; before that, and while a restart shows the
// splash, nothing is built.
TEST_F(WindowFrameTest, LayersAreBuiltBehindTheSplashOnceTheMachineRuns) {
  settings::ActiveState = 1;
  utils::ScopeExit inactive([] {
    settings::ActiveState = 0;
    layers::HUDSpecs.Update([](layers::LayerTable& t) { t.erase(0); });
  });
  types::LayerSpec s;
  s.ID = "EARLY";
  s.Type = 0;
  s.Format = types::LF_TEXT_LINEAR;
  s.Width = 80;
  s.Height = 48;
  s.Active = 1;
  s.Bounds = {0, 0, 79, 47};
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::HudLayerBase(0));
  spec->SetDirty(true);
  layers::HUDSpecs.Update([&](layers::LayerTable& t) { t[0][0] = spec; });

  struct Case {
    std::chrono::milliseconds at;
    bool blueScreen;
    bool producer;
    bool built;
  };
  const Case cases[] = {
      {500ms, false, false, false},  // no machine yet
      {1000ms, true, true, false},   // the machine is still starting
      {1500ms, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.count());
    settings::BlueScreen = c.blueScreen;
    producer = c.producer;
    FrameAt(c.at);
    EXPECT_EQ(trace, std::vector<std::string>{"splash"});
    EXPECT_EQ(frame->Layers().HUD(0) != nullptr, c.built);
  }
  settings::BlueScreen = false;
  EXPECT_FALSE(spec->GetDirty());
  const auto early = frame->Layers().HUD(0);
  FrameAt(3000ms);
  EXPECT_EQ(frame->Layers().HUD(0), early) << "the first frame after the splash builds it again";
}

TEST_F(WindowFrameTest, CrashedProducerRebuildsTheCamerasInsteadOfDrawing) {
  REBOOT_NEEDED = true;
  FrameAt(5s);
  EXPECT_EQ(trace, (std::vector<std::string>{"cameras"}));
  EXPECT_FALSE(REBOOT_NEEDED.load());
  FrameAt(5100ms);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "graphics"), trace.end());
}

TEST_F(WindowFrameTest, RequestsAreServedOnSplashFramesToo) {
  for (bool machine : {true, false}) {
    SCOPED_TRACE(machine ? "splash" : "no machine yet");
    producer = machine;
    auto textureReply = settings::NewReplyQueue<settings::TextureResponse>();
    auto image = std::make_shared<settings::RGBAImage>();
    image->Width = 1;
    image->Height = 1;
    image->Pix = {1, 2, 3, 4};
    ASSERT_TRUE(settings::TextureRequests.TryPush(
        settings::TextureRequest{"", image, textureReply, false}));
    auto windowReply = settings::NewReplyQueue<bool>();
    settings::WindowRequest move;
    move.Pos = settings::WindowPosRequest{10, 20};
    move.Resp = windowReply;
    ASSERT_TRUE(settings::WindowRequests.TryPush(std::move(move)));

    FrameAt(machine ? 100ms : 4000ms);
    auto texture = textureReply->TryPop();
    ASSERT_TRUE(texture.has_value());
    EXPECT_FALSE(texture->Err.has_value());
    EXPECT_NE(texture->TextureID, 0u);
    EXPECT_EQ(windowReply->TryPop(), std::optional<bool>(true));
  }
}

TEST_F(WindowFrameTest, OneTextureRequestAFrameAndAllWindowRequests) {
  std::vector<std::shared_ptr<syncmanager::BoundedQueue<settings::TextureResponse>>> replies;
  for (int i = 0; i < 2; ++i) {
    replies.push_back(settings::NewReplyQueue<settings::TextureResponse>());
    ASSERT_TRUE(settings::TextureRequests.TryPush(
        settings::TextureRequest{"/no/such/picture.png", nullptr, replies.back(), false}));
  }
  for (int i = 0; i < 3; ++i) {
    settings::WindowRequest size;
    size.Size = settings::WindowSizeRequest{640 + i, 360};
    size.Resp = settings::NewReplyQueue<bool>();
    ASSERT_TRUE(settings::WindowRequests.TryPush(std::move(size)));
  }
  FrameAt(5s);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "texture"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "window"), 3);
  // A missing file answers with the file system's error.
  auto first = replies[0]->TryPop();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->Err.has_value());
  EXPECT_FALSE(replies[1]->TryPop().has_value());
  FrameAt(5100ms);
  EXPECT_TRUE(replies[1]->TryPop().has_value());
}

TEST_F(WindowFrameTest, SendersGiveUpWhenNoFrameServesThemAndLateAnswersAreDropped) {
  const auto began = std::chrono::steady_clock::now();
  auto texture = vantor::RequestTexture("/pictures/a.png", nullptr, false, 30ms);
  ASSERT_FALSE(texture.has_value());
  EXPECT_EQ(texture.error().Message, "texture request timed out");
  auto moved = vantor::RequestWindowPos(1, 2, 30ms);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().Message, "window request timed out");
  auto capture = vantor::RequestCapture(30ms);
  ASSERT_FALSE(capture.has_value());
  EXPECT_EQ(capture.error().Message, "capture timed out");
  EXPECT_FALSE(settings::ScreenShotNeeded.load()) << "a withdrawn capture is not taken later";
  EXPECT_LT(std::chrono::steady_clock::now() - began, utils::testing::kPatience);

  // The requests the senders gave up on are still queued; serving them must not block.
  FrameAt(5s);
  EXPECT_EQ(settings::WindowRequests.Size(), 0u);
  EXPECT_EQ(settings::TextureRequests.Size(), 0u);

  // A full queue turns a sender away after its time-out too.
  for (size_t i = 0; i < settings::TextureRequestCapacity; ++i) {
    ASSERT_TRUE(settings::TextureRequests.TryPush(settings::TextureRequest{}));
  }
  EXPECT_FALSE(vantor::RequestTexture("x", nullptr, false, 20ms).has_value());
}

TEST_F(WindowFrameTest, TheConsoleReadsTheClipboardThroughTheWindowThread) {
  std::thread::id readOn;
  frame->ClipboardText = [&](vantor::Window&) {
    readOn = std::this_thread::get_id();
    return std::string("print 6 * 7\r");
  };
  // Splash frames answer too: a paste never waits for the machine to draw.
  auto read = std::async(std::launch::async, [] { return interpreter::ReadClipboard(); });
  while (read.wait_for(1ms) != std::future_status::ready) FrameAt(100ms);
  auto text = read.get();
  ASSERT_TRUE(text.has_value()) << text.error().Message;
  EXPECT_EQ(*text, "print 6 * 7\r");
  EXPECT_EQ(readOn, std::this_thread::get_id()) << "read on the thread that draws the frames";

  // A frame that comes late, as a big scene's frames do on a software renderer, still answers.
  auto late = std::async(std::launch::async, [] { return interpreter::ReadClipboard(); });
  std::this_thread::sleep_for(1500ms);
  while (late.wait_for(1ms) != std::future_status::ready) FrameAt(100ms);
  EXPECT_TRUE(late.get().has_value()) << "the paste was lost to a slow frame";

  // No frame comes: the reader gives up instead of waiting for ever.
  frame->OnDestroyWindow(*window);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(interpreter::ReadClipboard().has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - began, utils::testing::kPatience);
}

TEST_F(WindowFrameTest, LightsFollowTheLightListOrSitAtTheCameraEye) {
  // No list: one positional light at the drawing camera's eye.
  FrameAt(5s);
  const std::string eye = "Lightfv(0x4000,0x1203,853.333,480,854,1)";
  EXPECT_NE(std::find(gl.calls.begin(), gl.calls.end(), eye), gl.calls.end());
  EXPECT_EQ(frame->LightIndex(), 0);
  EXPECT_EQ(frame->LightCount(), 0);

  auto fixed = std::make_shared<settings::LogoLightConfig>();
  fixed->Position = {1, 2, 3};
  fixed->Diffuse = {0.5, 0.5, 0.5, 1};
  auto spot = std::make_shared<settings::LogoLightConfig>();
  spot->Position = {4, 5, 6};
  spot->IsSpot = true;
  spot->SpotDirection = {0, -1, 0};
  spot->SpotCutoff = 30;
  spot->CameraAttached = true;
  settings::LogoLightPos[0].Set({fixed, spot});
  gl.Clear();
  FrameAt(5100ms);
  EXPECT_EQ(frame->LightCount(), 2);
  EXPECT_EQ(frame->LightIndex(), 1);
  EXPECT_EQ(frame->Lights()[0].Position, (std::array<float, 4>{1, 2, 3, 1}));
  EXPECT_EQ(frame->Lights()[1].Position, (std::array<float, 4>{4, 5, 6, 0}));
  EXPECT_EQ(frame->Lights()[1].SpotCutoff, 30);
  EXPECT_EQ(frame->Lights()[0].SpotCutoff, 180);
  settings::LogoLightPos[0].Set({});
}

TEST_F(WindowFrameTest, CapturesAtMostEveryHundredMilliseconds) {
  settings::ScreenShotTime = settings::TimePoint{};
  settings::ScreenShotJPEGData.Set({});
  struct Case {
    std::chrono::milliseconds at;
    bool needed;
    bool captured;
  };
  // A new scene that no session and no request waits for is not read back.
  for (const Case& c : std::vector<Case>{{5000ms, true, true},
                                         {5050ms, true, false},
                                         {5100ms, true, true},
                                         {5300ms, false, false}}) {
    SCOPED_TRACE(c.at.count());
    settings::ScreenShotNeeded = c.needed;
    settings::GraphicsNewFrame = true;
    FrameAt(c.at);
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "capture") != trace.end(), c.captured);
    if (!c.captured) continue;
    // The worker stores the picture before it lowers the flag.
    EXPECT_TRUE(utils::testing::WaitUntil([] { return !settings::ScreenShotNeeded.load(); }));
    const auto png = settings::ScreenShotJPEGData.Get();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
  }
  settings::ScreenShotNeeded = false;
  settings::GraphicsNewFrame = false;
}

TEST_F(WindowFrameTest, DestroyWaitsForASaveButNotForever) {
  frame->SaveWait = 50ms;
  network->connected = true;
  settings::SaveInProgress = true;
  auto began = std::chrono::steady_clock::now();
  frame->OnDestroyWindow(*window);
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, 50ms);
  EXPECT_LT(waited, utils::testing::kPatience);
  // The open session is ended; shutdown never dials.
  EXPECT_TRUE(network->hosts.empty());
  EXPECT_EQ(network->done, 1);

  // A save that ends in time ends the wait.
  frame->SaveWait = utils::testing::kPatience * 2;
  began = std::chrono::steady_clock::now();
  std::jthread saver([] {
    std::this_thread::sleep_for(30ms);
    settings::SaveInProgress = false;
  });
  frame->OnDestroyWindow(*window);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 25ms);
  EXPECT_LT(std::chrono::steady_clock::now() - began, utils::testing::kPatience);
  // Not connected: nothing is dialled and no goodbye is said.
  EXPECT_TRUE(network->hosts.empty());
  EXPECT_EQ(network->done, 1);
}

TEST_F(WindowFrameTest, SubtitleFromAnotherThreadIsSetByTheNextFrame) {
  EXPECT_TRUE(frame->Created());
  auto setTitle = settings::fSetTitle.Get();
  ASSERT_TRUE(setTitle);
  std::thread([&] { setTitle("demo"); }).join();
  EXPECT_TRUE(fake->titles.empty() || fake->titles.back() != "Vantor Window - demo");
  FrameAt(100ms);
  ASSERT_FALSE(fake->titles.empty());
  EXPECT_EQ(fake->titles.back(), "Vantor Window - demo");
  frame->OnDestroyWindow(*window);
  EXPECT_FALSE(settings::fSetTitle.Get());
}

TEST_F(WindowFrameTest, ResizeSetsThePixelSizeAndKeepsTheCameraAspects) {
  fake->framebuffer = {1024, 576};
  fake->size = {1024, 768};
  frame->OnResizeEvent(*window, 1024, 768);
  EXPECT_FLOAT_EQ(video::HGRPixelSize.load(), 3.0f);
  EXPECT_NEAR(frame->Play().Field.Y0, 96.5, 1e-9);
  auto cam = frame->MappedCamera(1);
  ASSERT_NE(cam, nullptr);
  EXPECT_NEAR(vantor::ReadFloat(cam->MCB(), vantor::OCD_ASPECT), 1.777777778, 1e-9);
  EXPECT_EQ(frame->MappedCamera(9), nullptr);
}

}  // namespace
}  // namespace gq::kelbrin

namespace gq::kelbrin {
namespace {

TEST_F(WindowFrameTest, RequestsWithImpossibleValuesAreRefused) {
  struct ImageCase {
    int64_t w, h;
    size_t bytes;
  };
  for (const auto& c :
       std::vector<ImageCase>{{2, 2, 4}, {0, 1, 0}, {-1, -1, 4}, {1 << 20, 1 << 20, 16}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto image = std::make_shared<settings::RGBAImage>();
    image->Width = c.w;
    image->Height = c.h;
    image->Pix.resize(c.bytes);
    auto reply = settings::NewReplyQueue<settings::TextureResponse>();
    ASSERT_TRUE(
        settings::TextureRequests.TryPush(settings::TextureRequest{"", image, reply, false}));
    FrameAt(5s);
    auto answer = reply->TryPop();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->Err.has_value());
    EXPECT_EQ(answer->Err->Message, "image size does not match its pixels");
  }
  struct SizeCase {
    int64_t w, h;
    bool done;
  };
  for (const auto& c : std::vector<SizeCase>{
           {640, 360, true}, {0, 360, false}, {-5, 10, false}, {int64_t{1} << 40, 10, false}}) {
    settings::WindowRequest size;
    size.Size = settings::WindowSizeRequest{c.w, c.h};
    auto reply = settings::NewReplyQueue<bool>();
    size.Resp = reply;
    ASSERT_TRUE(settings::WindowRequests.TryPush(std::move(size)));
    FrameAt(5s);
    EXPECT_EQ(reply->TryPop(), std::optional<bool>(c.done)) << c.w;
  }
  // The sender hears of a refusal as an error, and of a move that was made as success.
  struct SendCase {
    std::function<Status()> send;
    std::optional<std::string> error;
  };
  const std::vector<SendCase> sends = {
      {[] { return vantor::RequestWindowSize(0, 360, 5s); }, "window request refused"},
      {[] { return vantor::RequestWindowPos(int64_t{1} << 40, 0, 5s); }, "window request refused"},
      {[] { return vantor::RequestWindowSize(640, 360, 5s); }, std::nullopt},
      {[] { return vantor::RequestWindowPos(10, 20, 5s); }, std::nullopt},
  };
  for (const auto& c : sends) {
    auto sent = std::async(std::launch::async, c.send);
    while (sent.wait_for(1ms) != std::future_status::ready) FrameAt(5s);
    const Status st = sent.get();
    EXPECT_EQ(st.has_value(), !c.error.has_value());
    if (!st && c.error) {
      EXPECT_EQ(st.error().Message, *c.error);
    }
  }
}

}  // namespace
}  // namespace gq::kelbrin

namespace gq::kelbrin {
namespace {

namespace sb = servicebus;

class RawKeyRecorder final : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
    if (const auto* e = r.Payload.Get<sb::KeyEventData>()) keys.push_back(e->Key);
    return {};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest&) override {}
  std::vector<int32_t> keys;  // sent on the test's own thread
};

TEST_F(WindowFrameTest, KeysGoThroughTheKeyMapToTheDispatcher) {
  props->KeyMapper = SetupKeymapper();
  auto raw = std::make_shared<RawKeyRecorder>();
  sb::Subscribe(0, sb::KeyEvent, raw);
  struct Case {
    const char* name;
    vantor::Key key;
    vantor::ModifierKey mods;
    std::vector<uint32_t> typed;
  };
  const std::vector<Case> cases = {
      {"keypad add, known to the key map only", 334, vantor::ModNone, {'+'}},
      {"shifted digit", '3', vantor::ModShift, {'#'}},
      {"plain digit, unmapped", '7', vantor::ModNone, {'7'}},
      {"Ctrl+letter", 'A', vantor::ModControl, {1}},
      {"Alt+letter, a graphics character", 'S', vantor::ModAlt, {0x0427}},
      {"Ctrl+Shift+1 is consumed", '1', vantor::ModShift | vantor::ModControl, {}},
      {"F1 has no code", vantor::KeyF1, vantor::ModNone, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings::KeyBuffer.Clear();
    window->SimulateKey(c.key, 0, vantor::Press, c.mods);
    EXPECT_EQ(settings::KeyBuffer.Codes(), c.typed);
  }
  sb::Unsubscribe(0, raw.get());
  // Every event also went out raw, before any translation.
  ASSERT_EQ(raw->keys.size(), cases.size());
  EXPECT_EQ(raw->keys[0], 334);

  // Meta requests are taken on drawn frames, not on splash frames.
  settings::MetaKey = 0x20E0A0;
  FrameAt(100ms);
  EXPECT_EQ(settings::MetaKey.load(), 0x20E0A0u);
  FrameAt(5s);
  EXPECT_EQ(settings::MetaKey.load(), 0u);

  // Without the window the default typing handler is back.
  frame->OnDestroyWindow(*window);
  EXPECT_NE(dynamic_cast<TypingKeyHandler*>(GetKeyHandler().get()), nullptr);
  settings::KeyBuffer.Clear();
}

TEST_F(WindowFrameTest, SplashPictureFromTheAssets) {
  struct Case {
    const char* asset;
    const char* error;  // none: it loads
  };
  for (const Case& c :
       {Case{"images/no-such-splash.png", "burn it to the ground"},
        Case{"bootsystem/boot/dict/english.txt", "failed to parse image from bytes :("},
        Case{kSplashAsset, nullptr}}) {
    SCOPED_TRACE(c.asset);
    gl.Clear();
    auto st = frame->LoadSplash(c.asset);
    if (c.error) {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message, c.error);
    } else {
      ASSERT_TRUE(st.has_value()) << st.error().Message;
    }
  }
  // Our picture is 16:9, as the play field it is stretched over.
  EXPECT_EQ(gl.Count("TexImage2D(0,0x1908,1024,576,data)"), 1) << testing::PrintToString(gl.calls);
  // The splash frames draw it.
  gl.Clear();
  FrameAt(100ms);
  EXPECT_GE(gl.Count("BindTexture"), 1);
  EXPECT_GE(gl.Count("DrawArrays"), 1);
}

// The graphics camera takes exactly the camera turtle's view every frame: its roll and a pitch
// straight down show in the view matrix, which a look-at against the world up would lose.
TEST_F(WindowFrameTest, TheCameraTurtlesViewDrivesTheGraphicsCamera) {
  struct Case {
    const char* name;
    vantor::Vec3d eye, target, up, right, fwd;
  };
  const double s = std::sin(0.3), c = std::cos(0.3);
  const Case cases[] = {
      {"home", {0, 0, 200.8}, {0, 0, 30}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"rolled", {0, 0, 200.8}, {0, 0, 30}, {-s, c, 0}, {c, s, 0}, {0, 0, 1}},
      {"looking down", {0, 200, 0}, {0, 30, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  auto cam = frame->MappedCamera(1);
  ASSERT_TRUE(cam);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto view = std::make_shared<settings::CameraDefaults>();
    view->Eye = k.eye;
    view->Target = k.target;
    view->Up = k.up;
    view->Right = k.right;
    view->Fwd = k.fwd;
    view->Zoom = 1.5;
    view->FOV = 60;
    view->Near = 12;
    view->Far = 30000;
    settings::MainCameraView.Set(view);
    FrameAt(3000ms);
    const auto m = cam->GetMatrix();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[4 * i], k.right[i], 1e-12);
      EXPECT_NEAR(m[4 * i + 1], k.up[i], 1e-12);
      EXPECT_NEAR(m[4 * i + 2], k.fwd[i], 1e-12);
    }
    EXPECT_EQ(cam->GetZoom(), 1.5);
    EXPECT_EQ(cam->GetPosition(), k.eye);
  }
  settings::MainCameraView.Set(nullptr);
}

// The window's pointer hooks are installed: buttons, moves and the wheel reach the bus and the
// settings the machine side reads.
TEST_F(WindowFrameTest, PointerHooksReachTheBus) {
  struct Seen : servicebus::ServiceBusSubscriber {
    void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
    servicebus::ServiceBusReply HandleServiceBusRequest(
        const servicebus::ServiceBusRequest&) override {
      return {};
    }
    void InjectServiceBusRequest(const servicebus::ServiceBusRequest& r) override {
      kinds.push_back(r.Type);
    }
    std::vector<servicebus::ServiceBusRequestType> kinds;
  };
  auto seen = std::make_shared<Seen>();
  for (auto k :
       {servicebus::MouseButtonWide, servicebus::MousePositionWide, servicebus::MouseScrollWide}) {
    servicebus::Subscribe(0, k, seen);
  }
  const bool camera = settings::LogoCameraControl[0].load();
  settings::LogoCameraControl[0] = true;
  FrameAt(3000ms);
  ASSERT_TRUE(window->OnMouseMove && window->OnMouseButton && window->OnScroll);
  window->HandleMouseButton(vantor::MouseButtonLeft, vantor::Press, 0);
  window->HandleMouseMove(500, 300);
  window->HandleScroll(0, -1);
  EXPECT_TRUE(settings::MouseButtons[0].load());
  EXPECT_EQ(seen->kinds, (std::vector<servicebus::ServiceBusRequestType>{
                             servicebus::MouseButtonWide, servicebus::MousePositionWide,
                             servicebus::MouseScrollWide}));
  window->HandleMouseButton(vantor::MouseButtonLeft, vantor::Release, 0);
  EXPECT_FALSE(settings::MouseButtons[0].load());
  settings::LogoCameraControl[0] = camera;
  servicebus::Unsubscribe(0, seen.get());
}

}  // namespace
}  // namespace gq::kelbrin
