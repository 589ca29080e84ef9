/*
 * Applies a stored presentation to one machine slot, reading values by dotted key under a context
 * prefix. Apply works in a fixed order: cameras, input, audio, hardware, overlay, backdrop, then
 * the boot flags. Some values go to the stage's cameras, some to the machine as named tasks and
 * some straight into the shared settings. A refused task ends its own section or is logged, and
 * the later sections still run, so Apply reports success either way. Pasting and CPU speed are put
 * on stage timers and happen after Apply has moved on.
 */
#include <any>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/enums.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "presentation/presentation.h"
#include "presentation/timer_stage.h"
#include "runestring/runestring.h"

namespace gq::presentation {

namespace {

// 16:9, used when the stored aspect is zero or negative.
constexpr double kDefaultAspect = 1.777777778;
constexpr int kMappedCameras = 9;

// Keeps empty parts, so "a//b/" gives "a", "", "b", "", and an empty text gives one empty part.
// The parts are views into s and must not outlive it.
std::vector<std::string_view> SplitSlash(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t at = s.find('/', start);
    const size_t end = at == std::string_view::npos ? s.size() : at;
    parts.push_back(s.substr(start, end - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Sends a machine task; no machine counts as an error so that the step ends as for a refusal.
Status Task(interfaces::Interpretable& ent, const std::string& action, std::vector<std::any> args) {
  auto vm = ent.VM();
  if (!vm) return Fail("no machine");
  auto answer = vm->ExecuteRequest(action, args);
  if (!answer) return std::unexpected(answer.error());
  return {};
}

void MachineLog(interfaces::Interpretable& ent, const std::string& text) {
  if (auto vm = ent.VM()) vm->Logf(text, {});
}

// A delayed step runs only while the slot that asked for it still stands; the stage cancels
// its timers before the program tears the slot down.
std::function<void()> WhileSlotStands(interfaces::Interpretable& ent,
                                      std::function<void(interfaces::Interpretable&)> step) {
  // Held weakly so that a waiting timer does not keep the machine alive. With no machine at this
  // point the lock fails later and the step never runs.
  std::weak_ptr<interfaces::VM> vm = ent.VM();
  // A plain pointer that owns nothing, so the machine is checked before the pointer is used.
  interfaces::Interpretable* target = &ent;
  return [vm, target, step = std::move(step)] {
    auto slot = vm.lock();
    if (!slot || slot->IsDying()) return;
    step(*target);
  };
}

}  // namespace

// Turns a relative source into a path below the work folder: "img/../a.png" with "/games/" gives
// "/games/a.png". An empty source or one starting with a slash is returned unchanged, dots
// included.
Result<std::string> ResolveSource(std::string_view source, std::string_view workdir) {
  if (source.empty() || source.front() == '/') return std::string(source);
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitSlash(source)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A step up may only undo a part of the source itself: "a/../b" is "b", but "a/../../b"
      // fails.
      if (kept.empty()) return Fail(fmt::format("{} leaves the work folder", source));
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string joined;
  for (std::string_view part : kept) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // Reached by sources such as "." or "a/..", whose parts cancel out.
  if (joined.empty()) return Fail(fmt::format("{} names no file", source));
  if (workdir.empty()) return joined;
  // Slashes around the work folder are trimmed so that the joins add exactly one; a folder made of
  // slashes alone counts as the root.
  const size_t first = workdir.find_first_not_of('/');
  if (first == std::string_view::npos) return "/" + joined;
  const std::string_view dir = workdir.substr(first, workdir.find_last_not_of('/') + 1 - first);
  return "/" + std::string(dir) + "/" + joined;
}

Status Presentation::Apply(const std::string& context, interfaces::Interpretable& ent) {
  const int64_t slot = ent.GetMemIndex();
  const std::string c = context;
  // The presentation's own stage goes before the one of the process. Both may be absent, so each
  // use below tests for null.
  const std::shared_ptr<Stage> stage = stage_ ? stage_ : ProcessStage();
  auto wait = [&stage](std::chrono::milliseconds d) {
    if (stage) {
      stage->Wait(d);
    } else {
      // No stage means no timer of the host to wait on: the pause is taken in real time.
      std::this_thread::sleep_for(d);
    }
  };

  wait(std::chrono::milliseconds(10));

  // Camera 1, from its defaults; then the aspect of every mapped camera.
  if (stage) {
    // The reset comes first, so a value the presentation leaves out falls back to the camera's
    // default instead of staying from an earlier one.
    if (auto cam = stage->Camera(ent, 1)) {
      cam->ResetToDefaults();
      if (auto [v, err] = ReadVec3("camera", c + ".camera.position"); err) cam->SetPos(v);
      if (auto [v, err] = ReadVec3("camera", c + ".camera.lookat"); err) cam->SetTarget(v);
      if (auto [v, err] = ReadVec3("camera", c + ".camera.angle"); err) cam->SetAngles(v);
      if (auto v = ReadFloat("camera", c + ".camera.zoom")) cam->SetZoom(*v);
      if (auto v = ReadFloat("camera", c + ".camera.fov")) cam->SetFOV(*v);
      if (auto v = ReadFloat("camera", c + ".camera.near")) cam->SetNear(*v);
      if (auto v = ReadFloat("camera", c + ".camera.far")) cam->SetFar(*v);
      if (auto v = ReadFloat("camera", c + ".camera.panx")) cam->SetPanX(*v);
      if (auto v = ReadFloat("camera", c + ".camera.pany")) cam->SetPanY(*v);
    }
    if (auto aspect = ReadFloat("video", c + ".aspect")) {
      const double value = *aspect <= 0 ? kDefaultAspect : *aspect;
      // Covers cameras 0 to 8; those the stage does not have are passed over.
      for (int n = 0; n < kMappedCameras; ++n) {
        if (auto cam = stage->Camera(ent, n)) cam->SetAspect(value);
      }
    }
  }

  // Input.
  if (auto paste = ReadString("input", c + ".keyboard.paste")) {
    const int64_t delay = ReadInt("input", c + ".keyboard.delayms").value_or(0);
    if (stage) {
      runestring::RuneString text;
      text.Assign(*paste);
      // The carriage return ends the pasted text as the Return key would.
      text.Runes.push_back('\r');
      stage->After(
          std::chrono::milliseconds(std::max<int64_t>(delay, 0)),
          WhileSlotStands(ent, [text](interfaces::Interpretable& e) { e.AddPasteBuffer(text); }));
    }
  }
  // Wrapped in a lambda so that a return leaves the input section alone. A refused mouse mode
  // therefore skips the joystick and uppercase settings, but not audio.
  [&] {
    if (auto v = ReadInt("input", c + ".mouse")) {
      // The value travels in a std::any, which keeps its exact type, so the cast decides what type
      // the machine finds.
      if (!Task(ent, "vm.input.setmousemode", {static_cast<settings::MouseMode>(*v)})) return;
    }
    if (auto v = ReadInt("input", c + ".joystick.axis0")) {
      if (!Task(ent, "vm.input.setjoystickaxis0", {*v})) return;
    }
    if (auto v = ReadInt("input", c + ".joystick.axis1")) {
      if (!Task(ent, "vm.input.setjoystickaxis1", {*v})) return;
    }
    if (auto v = ReadInt("input", c + ".uppercase")) {
      if (!Task(ent, "vm.input.setuppercaseonly", {*v != 0})) return;
    }
    if (auto v = ReadInt("input", c + ".joystick.reversex"))
      settings::JoystickReverseX[slot] = *v != 0;
    if (auto v = ReadInt("input", c + ".joystick.reversey"))
      settings::JoystickReverseY[slot] = *v != 0;
  }();

  // Audio.
  if (auto v = ReadFloat("audio", c + ".speaker.volume")) settings::SpeakerVolume[slot] = *v;
  // These balances are not indexed by slot, unlike the speaker volume: the last presentation
  // applied sets them for all slots.
  if (auto v = ReadFloat("audio", c + ".mockingboard.psg0balance"))
    settings::MockingBoardPSG0Bal = *v;
  if (auto v = ReadFloat("audio", c + ".mockingboard.psg1balance"))
    settings::MockingBoardPSG1Bal = *v;

  // Hardware.
  [&] {
    // A speed of 0 counts as not given. The value is captured by copy because the step runs three
    // seconds later, and a refusal then is ignored.
    if (auto speed = ReadFloat("hardware", c + ".cpu.speed"); speed && *speed != 0 && stage) {
      const double warp = *speed;
      stage->After(std::chrono::seconds(3),
                   WhileSlotStands(ent, [warp](interfaces::Interpretable& e) {
                     (void)Task(e, "vm.hardware.setcpuwarp", {warp});
                   }));
    }
    static const std::pair<const char*, const char*> kSwitches[] = {
        {".apple2.disk.nowarp", "vm.hardware.setdisablewarp"},
        {".serial.mode", "vm.hardware.setserialserver"},
        {".apple2.disk.nodskwoz", "vm.hardware.setpreservedsk"},
        {".liverecording", "vm.hardware.setliverecording"},
        {".disablefractionalrewind", "vm.hardware.setdisablefractionalrewind"},
    };
    // Stored numbers become flags: 0 is off, anything else on. A refusal here also skips the
    // printer timeout and the memory locks.
    for (const auto& [key, task] : kSwitches) {
      if (auto v = ReadInt("hardware", c + key)) {
        if (!Task(ent, task, {*v != 0})) return;
      }
    }
    if (auto v = ReadInt("hardware", c + ".printer.timeout")) {
      if (!Task(ent, "vm.hardware.setpdftimeoutsec", {*v})) return;
    }
    std::unordered_map<int64_t, uint64_t> locks;
    // Earlier locks are cleared before the first address is looked up, so a presentation without
    // locks leaves the slot with none.
    settings::MemLocks[slot].Set(locks);
    const auto address = [&](int n) {
      return ReadInt("hardware", fmt::format("{}.memory.locks.lock{}.address", c, n));
    };
    if (!address(0)) return;
    // Locks must be numbered without gaps: with lock0, lock1 and lock3 the loop ends at the
    // missing lock2. Address 0 ends it too, so that address cannot be locked. An address without a
    // value is skipped and the loop goes on.
    for (int n = 0;; ++n) {
      const int64_t at = address(n).value_or(0);
      if (at == 0) break;
      if (auto value = ReadInt("hardware", fmt::format("{}.memory.locks.lock{}.value", c, n))) {
        locks[at] = static_cast<uint64_t>(*value);
      }
    }
    settings::MemLocks[slot].Set(std::move(locks));
  }();

  // Overlay, then backdrop; a source is taken relative to the work folder.
  {
    // A missing source is not skipped: it resolves to an empty path, and the task is still sent.
    const std::string source = ReadString("video", c + ".overlay.source").value_or("");
    auto path = ResolveSource(source, ent.GetWorkDir());
    if (!path || !Task(ent, "vm.gfx.setoverlay", {*path})) {
      MachineLog(ent, "Failed to set overlay from presentation state");
    }
  }
  {
    const std::string source = ReadString("video", c + ".backdrop.source").value_or("");
    const double opacity = ReadFloat("video", c + ".backdrop.opacity").value_or(1);
    const double zoom = ReadFloat("video", c + ".backdrop.zoom").value_or(16);
    const double zrat = ReadFloat("video", c + ".backdrop.zrat").value_or(0);
    const bool camtrack = ReadInt("video", c + ".backdrop.camtrack").value_or(0) != 0;
    auto path = ResolveSource(source, ent.GetWorkDir());
    // The arguments are matched by position and exact type, hence the casts from double to float.
    // A source that does not resolve is logged in the same way as a refusal.
    if (!path || !Task(ent, "vm.gfx.setbackdrop",
                       {*path, int64_t{7}, static_cast<float>(opacity), static_cast<float>(zoom),
                        static_cast<float>(zrat), camtrack})) {
      MachineLog(ent, "Failed to set backdrop from presentation state");
    } else {
      wait(std::chrono::milliseconds(5));
    }
  }
  (void)ReadVec3("video", c + ".backdrop.position");

  // The first flag belongs to this slot, the second is shared by all of them.
  settings::FirstBoot[slot] = false;
  settings::IsPakBoot = false;
  return {};
}

}  // namespace gq::presentation
