#include "kelbrin/keydispatch.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "core/hardware/servicebus/request_type.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/playable.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/syncmanager/wake_board.h"
#include "kelbrin/keymap.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/strings.h"

namespace gq::kelbrin {

namespace sb = servicebus;

namespace {

// A child chain longer than this is a fault; the walk stops there.
constexpr int kKdMaxChildDepth = 64;
// The keypad accumulator stops growing here: any value above 0x49F is as invalid as any other.
constexpr int64_t kKdKeypadCap = 1'000'000;

constexpr int32_t kKdPaddleFirst = 0xE501, kKdPaddleLast = 0xE52A, kKdPaddleShift = 0xE4C0;
constexpr int32_t kKdWorldToggleSync = 0xE325, kKdSlotInterruptSync = 0xE324;
constexpr int32_t kKdKeypad0 = 320, kKdKeypad9 = 329, kKdKeypadEnter = 335;

}  // namespace

std::optional<int32_t> TranslateKey(const vantor::KeyTranslationMap& map, int key, int mods,
                                    int action) {
  if (key >= 'A' && key <= 'Z' && (mods == 0 || mods == vantor::ModShift)) return std::nullopt;
  const auto [code, found] = map.GetMapping(key, mods, action);
  if (found && (action == vantor::Press || action == vantor::Repeat)) return code;
  if (key >= 256) return std::nullopt;
  log::Verbosef("no mapping found for key=%d, mods=%d, action=%d\n", key, mods, action);
  return key;
}

bool inRunes(const std::vector<int32_t>& list, int32_t code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

KeyDispatcher::KeyDispatcher(KeyDispatchPorts ports) : ports_(std::move(ports)) {
  if (!ports_.Machine) ports_.Machine = std::make_shared<KeyMachine>();
  if (!ports_.Presentation) ports_.Presentation = std::make_shared<KeyPresentation>();
  if (!ports_.Window) ports_.Window = std::make_shared<KeyWindow>();
  if (!ports_.Timers) ports_.Timers = std::make_shared<ThreadKeyTimers>();
}

KeyDispatcher::~KeyDispatcher() = default;

void KeyDispatcher::SetKeyMap(vantor::KeyTranslationMap map) {
  map_ = std::make_unique<vantor::KeyTranslationMap>(std::move(map));
}

settings::TimePoint KeyDispatcher::Now() const {
  return ports_.Clock ? ports_.Clock->Now() : settings::SteadyClock().Now();
}

bool KeyDispatcher::MetaEnabled() const { return !settings::DisableMetaMode[0].load(); }

void KeyDispatcher::HandleKey(int key, int scancode, int action, int mods) {
  OnRawKeyEvent(key, scancode, mods, action);
  if (!map_) map_ = std::make_unique<vantor::KeyTranslationMap>(SetupKeymapper());
  if (auto code = TranslateKey(*map_, key, mods, action)) OnKeyEvent(*code, mods, action);
}

void KeyDispatcher::HandleChar(uint32_t cp) {
  if (vantor::TypedAsCharacter(cp)) OnKeyEvent(static_cast<int32_t>(cp), 0, vantor::Press);
}

void KeyDispatcher::OnFrame() {
  CheckKeyInserts();
  CheckMetaMode(0);
}

void KeyDispatcher::OnRawKeyEvent(int key, int scancode, int modifiers, int action) {
  if (settings::BlueScreen.load()) return;
  ports_.Machine->SendRawKey({key, scancode, action, modifiers});
}

void KeyDispatcher::OnKeyEvent(int32_t code, int modifiers, int action) {
  (void)modifiers;
  if (action != vantor::Press && action != vantor::Repeat) return;
  if (settings::BlueScreen.load() || !ports_.Machine->HasProducer()) {
    TypeAhead(code);
    return;
  }
  // No key has a negative code; an unknown key of the window arrives as -1.
  if (code < 0) return;
  if (code == settings::CtrlShiftKey('K') && MetaEnabled()) {
    settings::KeyClick.Update([](settings::KeyClickSettings& k) { k.Enabled = !k.Enabled; });
    return;
  }
  KeyClick(code);
  if (inMeta_) {
    MetaKeyInput(code);
    return;
  }
  if (!ApplyRules(code, action)) TypeDefault(code);
}

void KeyDispatcher::KeyClick(int32_t code) {
  const auto sound = settings::KeyClick.Read(
      [code](const settings::KeyClickSettings& k) -> std::optional<settings::KeySound> {
        if (!k.Enabled || k.Silence) return std::nullopt;
        auto it = k.Codes.find(static_cast<uint32_t>(code));
        if (it == k.Codes.end()) it = k.Codes.find(0);
        if (it == k.Codes.end()) return std::nullopt;
        return it->second;
      });
  if (!sound || !MetaEnabled()) return;
  if (auto interp = ports_.Machine->Interpreter();
      interp && interp->GetPasteBuffer().Length() > 0) {
    return;
  }
  // The table may come from a Logo program: the product is kept within range.
  const int64_t d = std::clamp<int64_t>(sound->Duration, 0, std::numeric_limits<int32_t>::max());
  ports_.Presentation->MakeTone(sound->FreqHz, d * 17);
}

void KeyDispatcher::HaltThenRun(const std::string& command) {
  ports_.Machine->InjectText(0, sb::HaltWorkspace, "");
  ports_.Machine->InjectText(0, sb::ExecCommandOnMain, command);
}

std::shared_ptr<interfaces::Interpretable> KeyDispatcher::Innermost() {
  auto interp = ports_.Machine->Interpreter();
  for (int depth = 0; interp && depth < kKdMaxChildDepth; ++depth) {
    auto child = interp->GetChild();
    if (!child) break;
    interp = std::move(child);
  }
  return interp;
}

void KeyDispatcher::WorldToggle() {
  if (auto interp = Innermost()) {
    if (interp->IsWaitingForWorld()) {
      interp->ResumeTheWorld();
    } else {
      interp->StopTheWorld();
    }
  }
  ports_.Window->Sync();
}

void KeyDispatcher::Paste() {
  auto data = ports_.Window->ReadClipboard();
  log::Verbosef("Data=%s, err=%s\n", data ? data->c_str() : "",
                data ? "<nil>" : data.error().Message.c_str());
  if (!data) return;
  auto interp = Innermost();
  if (!interp) return;
  runestring::RuneString text;
  text.Append(utils::SanitiseString(*data));
  // A paste during a paste is typed after it.
  interp->AddPasteBuffer(text);
  log::VerbosePrintln("Pasting some data into pureboot...");
}

void KeyDispatcher::Volume(double step, const char* note) {
  const double v = std::clamp(ports_.Presentation->Volume() + step, 0.0, 1.0);
  ports_.Presentation->SetVolume(v);
  ports_.Presentation->OSDShowProgress("VOLUME ", v);
  ports_.Timers->After(VolumeHide, [p = ports_.Presentation] { p->OSDPanel(false); });
  log::VerbosePrintln(note);
}

void KeyDispatcher::PressPaddle(int button) {
  settings::IntSetPaddleButton(0, button, true);
  ports_.Timers->After(PaddleHold, [button] { settings::IntSetPaddleButton(0, button, false); });
}

bool KeyDispatcher::ApplyRules(int32_t& code, int action) {
  const bool meta = MetaEnabled();
  auto& m = *ports_.Machine;
  auto& p = *ports_.Presentation;

  if (code >= kKdPaddleFirst && code <= kKdPaddleLast && action == vantor::Press) {
    PressPaddle(0);
    code -= kKdPaddleShift;
  }
  if (meta) {
    switch (code) {
      case settings::kKeyCtrlShiftSpace:
        settings::LogoSuspendThreads.store(!settings::LogoSuspendThreads.load());
        syncmanager::WakeWaiters();
        return true;
      case settings::kKeyShiftEsc:
        m.InjectText(0, sb::PauseMain, "");
        return true;
      case settings::CtrlShiftKey('I'):
        m.InjectText(0, sb::InitWorkspace, "");
        return true;
      case 27:
        if (settings::NoEscape.load()) return true;
        settings::LogoSuspendThreads.store(false);
        m.InjectText(0, sb::HaltWorkspace, "");
        settings::KeyBuffer.Push(27);
        return true;
      case settings::CtrlShiftKey('P'):
        HaltThenRun("@viewref");
        return true;
      case settings::kKeyCtrlShiftGrave:
        HaltThenRun("@cat");
        return true;
      case settings::CtrlShiftKey('C'):
        HaltThenRun("@cs");
        return true;
      case settings::CtrlShiftKey('B'):
        HaltThenRun("@bt");
        return true;
      case settings::CtrlShiftKey('O'):
        m.InjectText(0, sb::SnapWorkspace, "");
        return true;
      case settings::CtrlShiftKey('H'):
        HaltThenRun("@home");
        return true;
      case settings::CtrlShiftKey('R'):
        HaltThenRun("@reset");
        return true;
      case settings::CtrlShiftKey('S'):
        m.InjectText(0, sb::SaveWorkspace, "");
        return true;
      case settings::CtrlShiftKey('E'):
        m.InjectText(0, sb::EditWorkspace, "");
        return true;
      default:
        break;
    }
  }
  if (code == settings::kKeyCtrlShiftPeriod && !settings::SlotMenu.load()) {
    settings::SlotMenu.store(true);
    return true;
  }
  if (code == settings::CtrlShiftKey('Z') && meta) {
    m.InjectText(static_cast<int>(SelectedIndex.load()), sb::SpectrumSaveSnapshot, "");
    return true;
  }
  if (code == settings::kKeyCtrlShiftSpace || (code == kKdWorldToggleSync && meta)) {
    WorldToggle();
    return true;
  }
  if (code == settings::kKeyCtrlShiftEqual) {
    Volume(0.1, "vol +");
    return true;
  }
  if (code == settings::kKeyCtrlShiftMinus) {
    Volume(-0.1, "vol -");
    return true;
  }
  if (code == settings::CtrlShiftKey('Y') && meta) p.DumpMixerState();
  if (code == settings::kKeyCtrlShiftLeftBracket) {
    if (auto interp = m.Interpreter()) interp->BackVideo();
    return true;
  }
  if (code == settings::kKeyCtrlShiftRightBracket) {
    if (auto interp = m.Interpreter()) interp->ForwardVideo();
    return true;
  }
  if (code == settings::CtrlShiftKey('V') && meta &&
      (settings::PBState[0].load() || settings::ForcePureBoot[0].load())) {
    Paste();
    return true;
  }
  if (code == settings::kKeyCtrlShiftBackslash) {
    ports_.Window->SnapLayers();
    log::VerbosePrintln("Layer snaps taken");
    return true;
  }
  if (code == kKdSlotInterruptSync && !settings::SlotInterrupt.load())
    code = settings::kKeyCtrlShiftGrave;
  if (code == settings::kKeyCtrlShiftGrave && !settings::SlotInterrupt.load()) {
    settings::SlotInterrupt.store(true);
    log::Verbosef("SLOT INTERRUPT SENT TO SLOT #%d\n", static_cast<int>(SelectedAudioIndex.load()));
    return true;
  }
  if (code == settings::CtrlShiftKey('X') && meta) {
    const bool on = !mouseMoveCamera_.load();
    mouseMoveCamera_.store(on);
    p.OSDShow(on ? "Mouse camera control: Enabled" : "Mouse camera control: Disabled");
    return true;
  }
  if (code == settings::kKeyLeftAlt) {
    if (mouseMoveCamera_.load()) {
      const bool on = !mouseMoveCameraAlt_.load();
      mouseMoveCameraAlt_.store(on);
      p.OSDShow(on ? "Mouse camera control: Zoom and Rotate" : "Mouse camera control: Orbit");
      return true;
    }
    PressPaddle(0);
    if (!settings::PreventSuppressAlt[0].load()) return true;
  }
  if (code == settings::kKeyRightAlt) {
    PressPaddle(1);
    if (!settings::PreventSuppressAlt[0].load()) return true;
  }
  if (code == settings::kKeyCtrlShiftBackspace && !settings::BlockCSR[0].load()) {
    if (auto pak = settings::Pakfile[0].Get(); !pak.empty()) settings::CobblestowPath.Set(pak);
    settings::SlotRestart.store(true);
    std::this_thread::sleep_for(RestartPause);
    return true;
  }
  if (code == settings::kKeyCtrlBackspace) {
    m.SetCPUBreak();
    return true;
  }
  if (code >= kKdKeypad0 && code <= kKdKeypad9) {
    buffer_ = std::min(buffer_ * 10 + (code - kKdKeypad0), kKdKeypadCap);
  }
  if (code == kKdKeypadEnter) {
    if (buffer_ >= 0x420 && buffer_ <= 0x49F) code = static_cast<int32_t>(buffer_);
    buffer_ = 0;
  }
  if (code == settings::FunctionKey(5)) {
    auto& nudge = settings::Apple2CyclesNudge[0];
    nudge.store(std::max<int64_t>(nudge.load() - 1, -10));
    return true;
  }
  if (code == settings::FunctionKey(6)) {
    auto& nudge = settings::Apple2CyclesNudge[0];
    nudge.store(std::min<int64_t>(nudge.load() + 1, 1000));
    return true;
  }
  if (code >= settings::kKeyCtrlShift1 && code <= settings::kKeyCtrlShift1 + 8) return true;
  if (code == settings::kKeyCapsLock) {
    FlipCase.store(!FlipCase.load());
    log::VerbosePrintln("Toggle case");
    m.DumpCaller();
    return true;
  }
  if (code == settings::kKeyAltEnter) {
    settings::Windowed.store(ports_.Window->IsFullScreen());
    ports_.Window->UpdatePixelSize();
    settings::FrameSkip.store(settings::DefaultFrameSkip.load());
    return true;
  }
  return false;
}

void KeyDispatcher::TypeDefault(int32_t code) {
  auto interp = ports_.Machine->Interpreter();
  if (interp && interp->IsPlayingVideo()) {
    if (code >= '0' && code <= '9') {
      static constexpr double kShift[10] = {4, 4, 2, 1, 0.5, 0.25, 0.25, 0.5, 1, 2};
      static constexpr bool kBack[10] = {false, true,  true,  true,  true,
                                         true,  false, false, false, false};
      if (auto player = interp->GetPlayer()) {
        player->SetTimeShift(kShift[code - '0']);
        player->SetBackwards(kBack[code - '0']);
      }
      return;
    }
    if (code == settings::CtrlShiftKey('B')) return;
    log::VerbosePrintln("Attempting break into video...");
    interp->BreakIntoVideo();
    return;
  }
  if (code == 3 || code == 27) settings::KeyBuffer.Clear();
  settings::KeyBuffer.Push(static_cast<uint32_t>(code));
}

void KeyDispatcher::TypeAhead(int32_t code) {
  // Until the machine side runs, no rule has anything to act on; what is typed waits for the
  // console. Escape and Ctrl+C drop what was typed so far, as they do once it runs.
  if (code < 0 || code >= 0xE000) return;
  if (code == 3 || code == 27) {
    settings::KeyBuffer.Clear();
    return;
  }
  settings::KeyBuffer.Push(static_cast<uint32_t>(code));
}

void KeyDispatcher::InsertKey(int32_t code) {
  settings::KeyBuffer.Push(static_cast<uint32_t>(code));
  ports_.Machine->InjectCode(0, sb::BBCKeyPressed, code);
}

}  // namespace gq::kelbrin
