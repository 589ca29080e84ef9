// A slot built from the shipped profile, with the real task vocabulary: its start-up defaults,
// its boot check and a stop asked for by a task.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/layers/layers.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/slot_testutil.h"
#include "core/types/wide_text_buffer.h"
#include "core/vm.h"
#include "log/log.h"

namespace gq::core {
namespace {

using namespace std::chrono_literals;
using testing::SlotServicesScope;
using testing::TestInterpreter;

// Puts back what a profile load, the start-up defaults and the scheduler change.
class SlotStart : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetLogSink([](std::string_view) {});
    system_id_ = settings::SystemID[0].Get();
    spec_name_ = settings::SpecName[0].Get();
    cpu_model_ = settings::CPUModel[0].Get();
    font_ = settings::Font[0].Get();
    aux_ = settings::AuxFonts[0].Get();
    cpu_clock_ = settings::CPUClock[0].load();
    pure_boot_ = settings::ForcePureBoot[0].load();
    suppress_alt_ = settings::PreventSuppressAlt[0].load();
    suspend_render_ = settings::LogoSuspendRender[0].load();
    first_boot_ = settings::FirstBoot[0].load();
    default_font_ = settings::DefaultFont[0].Get();
    follow_ = settings::FollowPoint[0].Get();
    overrides_ = settings::GlobalOverrides[0].Get();
    hud_ = layers::HUDSpecs.Get();
    gfx_ = layers::GFXSpecs.Get();
    mouse_hidden_ = settings::MouseHidden.load();
    block_ui_ = settings::BlockUIRunning[0].load();
    camera_pos_ = settings::LogoCameraPos.Get();
    light_pos_ = settings::LogoLightPos[0].Get();
    camera_control_ = settings::LogoCameraControl[0].load();
    disable_joystick_ = settings::DisableJoystick[0].load();
    draw_rect_ = settings::ImageDrawRect[0].Get();
    heat_map_ = settings::HeatMap[0].load();
    heat_map_bank_ = settings::HeatMapBank[0].load();
    cursor_scroll_ = settings::DisableMouseCursorScroll.load();
    autosave_ = settings::AutosaveFilename[0].Get();
    text_select_ = settings::DisableTextSelect[0].load();
    sprites_ = settings::SpritesEnabled[0].load();
    zones_ = settings::ColorZone[0].Get();
    redirects_ = settings::SpeakerRedirects[0].Get();
    volume_ = settings::SpeakerVolume[0].load();
    refresh_ = settings::ForceTextVideoRefresh.load();
    for (auto& paddle : settings::PaddleStates) {
      paddles_.push_back({paddle.Value.load(), paddle.ButtonPressed.load()});
    }
    selected_ = apple2helpers::SelectedHUDID(*std::make_shared<TestInterpreter>());
    boot_check_done_ = settings::BootCheckDone.load();
    producer_ready_ = ProducerIsReady();
    slot_restart_ = settings::SlotRestart.load();
    blue_screen_ = settings::BlueScreen.load();
    layer_state_ = settings::LayerState.load();
    active_state_ = settings::ActiveState.load();
    settings::BootCheckDone.store(true);
    SetProducerIsReady(false);
  }

  void TearDown() override {
    // A slot never started keeps its interpreter bound; break that cycle here.
    for (auto& vm : made_) {
      (void)vm->Stop();
      if (auto e = vm->GetInterpreter()) e->Bind(nullptr);
      vm->SetInterpreter(nullptr);
    }
    made_.clear();
    settings::SystemID[0].Set(system_id_);
    settings::SpecName[0].Set(spec_name_);
    settings::CPUModel[0].Set(cpu_model_);
    settings::Font[0].Set(font_);
    settings::AuxFonts[0].Set(aux_);
    settings::CPUClock[0].store(cpu_clock_);
    settings::ForcePureBoot[0].store(pure_boot_);
    settings::PreventSuppressAlt[0].store(suppress_alt_);
    settings::LogoSuspendRender[0].store(suspend_render_);
    settings::FirstBoot[0].store(first_boot_);
    settings::DefaultFont[0].Set(default_font_);
    settings::FollowPoint[0].Set(follow_);
    settings::GlobalOverrides[0].Set(overrides_);
    layers::HUDSpecs.Set(hud_);
    layers::GFXSpecs.Set(gfx_);
    settings::MouseHidden.store(mouse_hidden_);
    settings::BlockUIRunning[0].store(block_ui_);
    settings::LogoCameraPos.Set(camera_pos_);
    settings::LogoLightPos[0].Set(light_pos_);
    settings::LogoCameraControl[0].store(camera_control_);
    settings::DisableJoystick[0].store(disable_joystick_);
    settings::ImageDrawRect[0].Set(draw_rect_);
    settings::HeatMap[0].store(heat_map_);
    settings::HeatMapBank[0].store(heat_map_bank_);
    settings::DisableMouseCursorScroll.store(cursor_scroll_);
    settings::AutosaveFilename[0].Set(autosave_);
    settings::DisableTextSelect[0].store(text_select_);
    settings::SpritesEnabled[0].store(sprites_);
    settings::ColorZone[0].Set(zones_);
    settings::SpeakerRedirects[0].Set(redirects_);
    settings::SpeakerVolume[0].store(volume_);
    settings::ForceTextVideoRefresh.store(refresh_);
    for (std::size_t i = 0; i < paddles_.size(); ++i) {
      settings::PaddleStates[i].Value = paddles_[i].first;
      settings::PaddleStates[i].ButtonPressed = paddles_[i].second;
      settings::PaddleStates[i].Expiry = settings::TimePoint{};
    }
    apple2helpers::detail::SetSelectedID(selected_);
    settings::BootCheckDone.store(boot_check_done_);
    SetProducerIsReady(producer_ready_);
    settings::SlotRestart.store(slot_restart_);
    settings::BlueScreen.store(blue_screen_);
    settings::LayerState.store(layer_state_);
    settings::ActiveState.store(active_state_);
    log::SetLogSink(nullptr);
  }

  // Slot 0 from the shipped profile, with its test interpreter.
  std::pair<std::shared_ptr<VM>, std::shared_ptr<TestInterpreter>> Build() {
    auto [vm, status] = NewVM(0, ram_, nullptr, "apple2e-en.yaml", VMModeInterpreter);
    EXPECT_TRUE(status) << status.error().Message;
    made_.push_back(vm);
    return {vm, std::dynamic_pointer_cast<TestInterpreter>(vm->GetInterpreter())};
  }

  SlotServicesScope services_;
  memory::MemoryMapRef ram_ = memory::NewMemoryMap();

 private:
  std::vector<std::shared_ptr<VM>> made_;
  std::string system_id_, spec_name_, cpu_model_, font_, autosave_, selected_;
  std::vector<std::string> aux_;
  int64_t cpu_clock_ = 0, heat_map_bank_ = 0;
  bool pure_boot_ = false, suppress_alt_ = false, suspend_render_ = false, first_boot_ = false;
  bool mouse_hidden_ = false, block_ui_ = false, camera_control_ = false;
  bool disable_joystick_ = false, cursor_scroll_ = false, text_select_ = false, sprites_ = false;
  bool refresh_ = false, boot_check_done_ = false, producer_ready_ = false;
  bool slot_restart_ = false, blue_screen_ = false;
  uint64_t layer_state_ = 0, active_state_ = 0;
  double volume_ = 0;
  decltype(settings::DefaultFont[0].Get()) default_font_;
  decltype(settings::FollowPoint[0].Get()) follow_;
  decltype(settings::GlobalOverrides[0].Get()) overrides_;
  decltype(layers::HUDSpecs.Get()) hud_;
  decltype(layers::GFXSpecs.Get()) gfx_;
  decltype(settings::LogoCameraPos.Get()) camera_pos_;
  settings::LightList light_pos_;
  std::shared_ptr<const settings::DrawRect> draw_rect_;
  settings::HeatMapMode heat_map_ = settings::HMOff;
  settings::ColorZoneSet zones_;
  std::shared_ptr<const settings::SpeakerRedirect> redirects_;
  std::vector<std::pair<uint64_t, bool>> paddles_;
};

TEST_F(SlotStart, StartupDefaultsEndAtTheRefusedRenderModeRequest) {
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  struct Sent {
    std::string action;
    std::optional<Error> err;
  };
  std::vector<Sent> sent;
  VM* slot = vm.get();
  TaskHandler vocabulary = [&](const Task& task) {
    TaskResponse reply = slot->handleTask(task);
    sent.push_back({task.Action, reply.Err});
    return reply;
  };
  {
    ServingScope scope(vm->Performer(), vocabulary);
    vm->PreInit();
  }
  ASSERT_EQ(sent.size(), 36u);
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_FALSE(sent[i].err) << sent[i].action << ": " << sent[i].err->Message;
  }
  ASSERT_TRUE(sent.back().err);
  EXPECT_EQ(sent.back().err->Message, "unrecognised action: vm.gfx.setrendermode");
  EXPECT_EQ(apple2helpers::SelectedHUDID(*e), "TEXT");
  EXPECT_EQ(apple2helpers::TEXT(*e).FGColor.load(), 15u);
  EXPECT_EQ(apple2helpers::TEXT(*e).BGColor.load(), 0u);
}

TEST_F(SlotStart, BootCheckRunsOncePerProcessAfterTheProducerIsReady) {
  settings::BootCheckDone.store(false);
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  std::atomic<bool> hidden_during_check{false};
  TestInterpreter* raw = e.get();
  e->OnBootCheck = [raw, &hidden_during_check] {
    hidden_during_check = apple2helpers::TEXT(*raw).CursorHidden();
  };
  vm->Start(nullptr);
  // No producer yet: the console steps without a boot check.
  ASSERT_TRUE(testing::WaitFor([&] { return e->interactive_.load() >= 2; }));
  EXPECT_FALSE(e->Called("BootCheck"));

  SetProducerIsReady(true);
  ASSERT_TRUE(testing::WaitFor([&] { return e->Called("ResumeTheWorld"); }));
  EXPECT_TRUE(settings::BootCheckDone.load());
  EXPECT_TRUE(hidden_during_check.load());
  EXPECT_FALSE(apple2helpers::TEXT(*e).CursorHidden());
  std::vector<std::string> boot;
  for (const auto& call : e->Calls()) {
    if (call == "BootCheck" || call.starts_with("Bootstrap") || call == "ResumeTheWorld") {
      boot.push_back(call);
    }
  }
  EXPECT_EQ(boot, (std::vector<std::string>{"BootCheck", "Bootstrap logo", "ResumeTheWorld"}));
  e->OnBootCheck = nullptr;
  EXPECT_TRUE(vm->Stop());

  // A rebuilt slot does not check again.
  auto [again, e2] = Build();
  ASSERT_NE(e2, nullptr);
  again->Start(nullptr);
  ASSERT_TRUE(testing::WaitFor([&] { return e2->interactive_.load() >= 2; }));
  EXPECT_FALSE(e2->Called("BootCheck"));
}

TEST_F(SlotStart, StopTaskIsAnsweredAndEndsTheSlot) {
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  vm->Start(nullptr);
  auto reply = vm->ExecuteRequest("vm.stop", {});
  ASSERT_TRUE(reply) << reply.error().Message;
  EXPECT_EQ(std::any_cast<std::string>(*reply), "ok");
  EXPECT_TRUE(testing::WaitFor([&] { return vm->IsDying(); }));
  EXPECT_TRUE(vm->Stop());
  auto later = vm->ExecuteRequest("vm.hud.select", {std::string("TEXT")});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().Message, kSlotNotRunning);
  EXPECT_EQ(e->BoundVM(), nullptr);
}

}  // namespace
}  // namespace gq::core
