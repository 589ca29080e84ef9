#include <any>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_palette_zone.h"
#include "core/vm.h"

namespace gq::core {

namespace {

struct Request {
  std::string Action;
  std::vector<std::any> Arguments;
};

std::vector<Request> StartupRequests() {
  std::vector<Request> r;
  r.push_back({"vm.audio.setspeakervolume", {0.5}});
  r.push_back({"vm.hud.loadfont", {std::string("fonts/teletext.yaml")}});
  r.push_back({"vm.memory.set", {int64_t{50}, int64_t{255}}});
  r.push_back({"vm.memory.set", {int64_t{51}, int64_t{255}}});
  r.push_back({"vm.hud.select", {std::string("TEXT")}});
  r.push_back({"vm.hud.mode", {std::string("mode80")}});
  r.push_back({"vm.hud.fgcolor", {int64_t{15}}});
  r.push_back({"vm.hud.bgcolor", {int64_t{0}}});
  r.push_back({"vm.hud.clearscreen", {}});
  r.push_back({"vm.hud.select", {std::string("TXT2")}});
  r.push_back({"vm.hud.fgcolor", {int64_t{15}}});
  r.push_back({"vm.hud.bgcolor", {int64_t{0}}});
  r.push_back({"vm.hud.clearscreen", {}});
  r.push_back({"vm.hud.setsubformat", {types::LSF_FREEFORM}});
  r.push_back({"vm.hud.select", {std::string("TEXT")}});
  for (int64_t camera = 0; camera < 8; ++camera) r.push_back({"vm.gfx.camera.reset", {camera}});
  r.push_back({"vm.gfx.setbackdrop", {std::string(), int64_t{7}, 1.0F, 16.0F, 0.0F, false}});
  r.push_back({"vm.gfx.setbackdroppos", {853.33333344, 480.0, -853.33333344}});
  r.push_back({"vm.gfx.setoverlay", {std::string()}});
  r.push_back({"vm.music.stop", {}});
  r.push_back({"vm.palette.reload", {}});
  for (int64_t paddle = 0; paddle < 4; ++paddle) {
    r.push_back({"vm.input.setpaddlevalue", {paddle, int64_t{127}}});
  }
  for (int64_t button = 0; button < 3; ++button) {
    r.push_back({"vm.input.setpaddlebutton", {button, int64_t{0}}});
  }
  r.push_back(
      {"vm.gfx.setrendermode", {std::string("DHGR"), settings::DefaultRenderModeDHGR.load()}});
  return r;
}

}  // namespace

void VM::PreInit() {
  settings::MouseHidden.store(false);
  settings::BlockUIRunning[Index].store(false);
  settings::LogoCameraPos.Set({});
  settings::LogoLightPos[Index].Set({});
  settings::LogoCameraControl[Index].store(false);
  settings::DisableJoystick[Index].store(false);
  settings::ImageDrawRect[Index].Set(nullptr);
  settings::HeatMap[Index].store(settings::HMOff);
  settings::HeatMapBank[Index].store(0);
  settings::DisableMouseCursorScroll.store(false);
  settings::AutosaveFilename[Index].Set("");
  settings::DisableTextSelect[Index].store(false);
  settings::SpritesEnabled[Index].store(false);
  types::InitSlotZones(Index);
  settings::SpeakerRedirects[Index].Set(nullptr);
  // The console starts as full-screen text: no page limit until a split screen sets one.
  settings::Paging.MaxLines.store(0);
  settings::Paging.LineCount.store(0);

  // The last request is one the vocabulary refuses; its error is the normal end. The requests
  // go as one chain: the slot runs them in turn without a round trip between threads for each.
  // Nothing reads their replies, so this thread goes on meanwhile: its next request to the slot
  // queues behind them, and on a busy machine a wait for the slot can cost a time slice.
  std::vector<std::pair<std::string, std::vector<std::any>>> chain;
  for (auto& request : StartupRequests())
    chain.emplace_back(std::move(request.Action), std::move(request.Arguments));
  performer_.PostChain(std::move(chain));
}

}  // namespace gq::core
