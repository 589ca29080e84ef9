/*
 * Runs VM::PreInit on a fresh machine for slot 0 and checks both halves of its work: the settings
 * it resets directly and the chain of requests it posts. The fixture serves that chain on the test
 * thread and turns each request into a line of text, so a whole start-up compares as a list of
 * strings. A refused request ends the chain, and each test picks which one is refused: the final
 * one to see the full list, or an early one to see where the chain breaks off.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/memory/memory_map.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/testing/slot_testutil.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_palette_zone.h"
#include "core/vm.h"

namespace gq::core {
namespace {

// An argument as kind and value: d double, f float, i int64, s text, b bool, sub layer
// sub-format, mode video mode.
std::string Describe(const std::any& a) {
  // The pointer form of any_cast gives null unless the stored type matches exactly, with no
  // conversion between number types. That keeps 1.0F ("f1") apart from 1.0 ("d1"), a difference
  // the printed number alone would hide.
  if (const auto* d = std::any_cast<double>(&a)) return fmt::format("d{}", *d);
  if (const auto* f = std::any_cast<float>(&a)) return fmt::format("f{}", *f);
  if (const auto* i = std::any_cast<int64_t>(&a)) return fmt::format("i{}", *i);
  if (const auto* s = std::any_cast<std::string>(&a)) return "s'" + *s + "'";
  if (const auto* b = std::any_cast<bool>(&a)) return *b ? "btrue" : "bfalse";
  // Unary plus turns the enum value into a plain integer for printing, so LSF_FREEFORM reads
  // "sub0".
  if (const auto* l = std::any_cast<types::LayerSubFormat>(&a)) return fmt::format("sub{}", +*l);
  if (const auto* m = std::any_cast<settings::VideoMode>(&a)) return fmt::format("mode{}", +*m);
  // An empty value or a kind not listed above ends here, and no expected line holds a "?", so such
  // an argument fails the comparison.
  return "?";
}

// Each argument brings its own leading space, so a request without any is the bare action, as in
// "vm.hud.clearscreen".
std::string Describe(const Task& task) {
  std::string out = task.Action;
  for (const auto& a : task.Arguments) out += " " + Describe(a);
  return out;
}

// Serves the slot's requests inline on the test thread, recording each; rejects one action.
// Every setting the defaults reset is put back afterwards.
class StartupDefaults : public ::testing::Test {
 protected:
  // PreInit reads this setting while building its last request, so it is pinned here to the mode
  // the expected list names.
  void SetUp() override { settings::DefaultRenderModeDHGR.store(settings::VM_FLAT); }

  // Returns the requests served up to and including the refused one.
  std::vector<std::string> Run(const std::string& reject) {
    std::vector<std::string> sent;
    TaskHandler handler = [&](const Task& task) {
      // Recorded before the refusal is decided, so the refused request is the last entry.
      sent.push_back(Describe(task));
      if (task.Action == reject) return TaskResponse{Error{"unrecognised action: " + reject}, {}};
      return TaskResponse{std::nullopt, std::string("ok")};
    };
    // Must be in place before PreInit posts its chain, and is declared after the list and the
    // handler so that it ends before them.
    ServingScope scope(vm_->Performer(), handler);
    vm_->PreInit();
    return sent;
  }

  // Members are destroyed in reverse order, so the machine is gone before the settings are put
  // back.
  testsupport::SlotSettings saved_;
  std::shared_ptr<VM> vm_ = std::make_shared<VM>(0, memory::NewMemoryMap(), nullptr);
};

TEST_F(StartupDefaults, SendsEveryRequestInOrderWithExactKinds) {
  const std::vector<std::string> expected = {
      "vm.audio.setspeakervolume d0.5",
      "vm.hud.loadfont s'fonts/teletext.yaml'",
      "vm.memory.set i50 i255",
      "vm.memory.set i51 i255",
      "vm.hud.select s'TEXT'",
      "vm.hud.mode s'mode80'",
      "vm.hud.fgcolor i15",
      "vm.hud.bgcolor i0",
      "vm.hud.clearscreen",
      "vm.hud.select s'TXT2'",
      "vm.hud.fgcolor i15",
      "vm.hud.bgcolor i0",
      "vm.hud.clearscreen",
      "vm.hud.setsubformat sub0",
      "vm.hud.select s'TEXT'",
      "vm.gfx.camera.reset i0",
      "vm.gfx.camera.reset i1",
      "vm.gfx.camera.reset i2",
      "vm.gfx.camera.reset i3",
      "vm.gfx.camera.reset i4",
      "vm.gfx.camera.reset i5",
      "vm.gfx.camera.reset i6",
      "vm.gfx.camera.reset i7",
      "vm.gfx.setbackdrop s'' i7 f1 f16 f0 bfalse",
      "vm.gfx.setbackdroppos d853.33333344 d480 d-853.33333344",
      "vm.gfx.setoverlay s''",
      "vm.music.stop",
      "vm.palette.reload",
      "vm.input.setpaddlevalue i0 i127",
      "vm.input.setpaddlevalue i1 i127",
      "vm.input.setpaddlevalue i2 i127",
      "vm.input.setpaddlevalue i3 i127",
      "vm.input.setpaddlebutton i0 i0",
      "vm.input.setpaddlebutton i1 i0",
      "vm.input.setpaddlebutton i2 i0",
      fmt::format("vm.gfx.setrendermode s'DHGR' mode{}", +settings::VM_FLAT),
  };
  // Refusing the last request cuts nothing off: all 36 must arrive, in this order.
  EXPECT_EQ(Run("vm.gfx.setrendermode"), expected);
}

// Each setting is first given a leftover value, since a check on an untouched default could pass
// without any reset.
TEST_F(StartupDefaults, StopsAtTheFirstErrorAfterResettingSettings) {
  settings::MouseHidden.store(true);
  settings::BlockUIRunning[0].store(true);
  settings::LogoCameraControl[0].store(true);
  settings::DisableJoystick[0].store(true);
  settings::HeatMap[0].store(static_cast<settings::HeatMapMode>(1));
  settings::HeatMapBank[0].store(3);
  settings::DisableMouseCursorScroll.store(true);
  settings::AutosaveFilename[0].Set("/saves/auto");
  settings::DisableTextSelect[0].store(true);
  settings::SpritesEnabled[0].store(true);
  settings::LogoCameraPos.Set({{"cam", std::make_shared<const settings::CameraDefaults>()}});
  settings::LogoLightPos[0].Set({std::make_shared<const settings::LogoLightConfig>()});
  settings::ImageDrawRect[0].Set(std::make_shared<const settings::DrawRect>());
  settings::SpeakerRedirects[0].Set(std::make_shared<const settings::SpeakerRedirect>());
  // The set starts with empty entries and only the first is filled, which is the one checked at
  // the end.
  settings::ColorZoneSet zones{};
  zones[0] = std::make_shared<types::VideoPaletteZoneConfig>();
  settings::ColorZone[0].Set(zones);
  settings::Paging.MaxLines = 4;
  settings::Paging.LineCount = 3;

  // The mode request is sixth, after volume, font, two memory writes and the first select, so the
  // other 30 must never be served.
  const auto sent = Run("vm.hud.mode");
  // An assertion that ends the test, because back() on an empty list is undefined.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent.back(), "vm.hud.mode s'mode80'");

  // PreInit resets the settings before it posts the chain, so these hold however early the chain
  // stops.
  EXPECT_FALSE(settings::MouseHidden.load());
  EXPECT_FALSE(settings::BlockUIRunning[0].load());
  EXPECT_TRUE(settings::LogoCameraPos.Get().empty());
  EXPECT_TRUE(settings::LogoLightPos[0].Get().empty());
  EXPECT_FALSE(settings::LogoCameraControl[0].load());
  EXPECT_FALSE(settings::DisableJoystick[0].load());
  EXPECT_EQ(settings::ImageDrawRect[0].Get(), nullptr);
  EXPECT_EQ(settings::HeatMap[0].load(), settings::HMOff);
  EXPECT_EQ(settings::HeatMapBank[0].load(), 0);
  EXPECT_FALSE(settings::DisableMouseCursorScroll.load());
  EXPECT_EQ(settings::AutosaveFilename[0].Get(), "");
  EXPECT_FALSE(settings::DisableTextSelect[0].load());
  EXPECT_FALSE(settings::SpritesEnabled[0].load());
  EXPECT_EQ(settings::SpeakerRedirects[0].Get(), nullptr);
  EXPECT_EQ(settings::ColorZone[0].Get()[0], nullptr);
  // The console starts as full-screen text, which pages nowhere.
  EXPECT_EQ(settings::Paging.MaxLines.load(), 0);
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
}

}  // namespace
}  // namespace gq::core
