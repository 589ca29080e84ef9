/*
 * Wires a KeyDispatcher to fakes, so that a test can drive it and read what it did as lines of
 * text. Calls that change something mostly become lines in the log, in the order they were made,
 * while questions are answered silently from public fields that the test sets beforehand.
 * KeyDispatchTest builds the fakes around one log, hands them over as ports and lets a test empty
 * the log between steps. The dispatcher also works through process-wide settings, which the
 * fixture resets before and after each test, so two such tests must not run at once in one
 * process.
 */
#pragma once
// Test support for the key dispatcher: ports that write every call to one shared log, an
// interpreter whose world and video answers tests set, timers that run when the test says, a
// clock that moves when the test says, and the settings the dispatcher touches put back to
// their start values around each test.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/interfaces/playable.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "kelbrin/keydispatch.h"

namespace gq::kelbrin::testsupport {

using CallLog = std::vector<std::string>;

// Logs only changes of direction and time shift, as "backwards true" or "shift 0.25". The getters
// keep returning fixed values, so a shift that was set does not read back. The lines carry no
// name, so two players on one log cannot be told apart.
class FakePlayer : public interfaces::Playable {
 public:
  explicit FakePlayer(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void Faster() override {}
  std::vector<int64_t> GetLastNSyncs(int64_t, int64_t) override { return {}; }
  std::vector<int64_t> GetNextNSyncs(int64_t, int64_t) override { return {}; }
  double GetTimeShift() override { return 0; }
  bool IsBackwards() override { return false; }
  bool IsPaused() override { return false; }
  void Jump(int64_t) override {}
  void Pause() override {}
  interfaces::PlayerExitMode Playback() override { return {}; }
  void SetBackwards(bool on) override { log_->push_back(fmt::format("backwards {}", on)); }
  void SetNoResume(bool) override {}
  void SetTimeShift(double s) override { log_->push_back(fmt::format("shift {}", s)); }
  void Slower() override {}

 private:
  std::shared_ptr<CallLog> log_;
};

// Puts its name before each line, as in "top stopworld", so that a parent and a child on the same
// log can be told apart. The calls only log: the public fields change when the test changes them.
class FakeInterpreter : public interfaces::StubInterpretable {
 public:
  FakeInterpreter(std::shared_ptr<CallLog> log, std::string name)
      : log_(std::move(log)), name_(std::move(name)) {}

  // Null until a test sets Child.
  interfaces::InterpretablePtr GetChild() override { return Child; }
  bool IsWaitingForWorld() override { return Waiting; }
  void StopTheWorld() override { Note("stopworld"); }
  void ResumeTheWorld() override { Note("resumeworld"); }
  runestring::RuneString GetPasteBuffer() override { return Paste; }
  // Logs the text but leaves Paste alone, so GetPasteBuffer goes on returning what the test put
  // there.
  void SetPasteBuffer(const runestring::RuneString& text) override {
    Note("paste " + text.String());
  }
  void AddPasteBuffer(const runestring::RuneString& text) override {
    Note("addpaste " + text.String());
  }
  bool IsPlayingVideo() override { return PlayingVideo; }
  interfaces::PlayablePtr GetPlayer() override { return Player; }
  // PlayingVideo stays as it was; a test that needs playback to have ended must clear it itself.
  void BreakIntoVideo() override { Note("breakvideo"); }
  // Note returns nothing, so the comma runs it first and then yields true as the result.
  bool BackVideo() override { return Note("backvideo"), true; }
  bool ForwardVideo() override { return Note("forwardvideo"), true; }
  void StopRecording() override { Note("stoprec"); }
  // The quotes make an empty name visible: the line reads startrec '' false.
  void StartRecording(const std::string& name, bool flag) override {
    Note(fmt::format("startrec '{}' {}", name, flag));
  }
  // Only the number of blocks is logged, not their contents, so two blocks give "startblocks 2
  // true".
  void StartRecordingWithBlocks(const std::vector<interfaces::BytesPtr>& b, bool flag) override {
    Note(fmt::format("startblocks {} {}", b.size(), flag));
  }
  void RecordToggle(bool on) override { Note(fmt::format("recordtoggle {}", on)); }
  void WriteBlocks(const std::vector<interfaces::BytesPtr>& b) override {
    Note(fmt::format("writeblocks {}", b.size()));
  }

  interfaces::InterpretablePtr Child;
  bool Waiting = false;
  bool PlayingVideo = false;
  runestring::RuneString Paste;
  interfaces::PlayablePtr Player;

 private:
  void Note(const std::string& what) { log_->push_back(name_ + " " + what); }
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

class FakeMachine : public KeyMachine {
 public:
  explicit FakeMachine(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool HasProducer() override { return Producer; }
  // Null until Interp is set; KeyDispatchTest sets it before it builds the dispatcher.
  std::shared_ptr<interfaces::Interpretable> Interpreter() override { return Interp; }
  // Text is logged in quotes and a code as a bare number, so the two kinds of injection stay
  // distinct: inject0 1 '65' is text, inject0 1 65 is a code.
  void InjectText(int slot, int kind, const std::string& text) override {
    log_->push_back(fmt::format("inject{} {} '{}'", slot, kind, text));
  }
  void InjectCode(int slot, int kind, int32_t code) override {
    log_->push_back(fmt::format("inject{} {} {}", slot, kind, code));
  }
  void SendRawKey(const RawKeyEvent& e) override {
    log_->push_back(fmt::format("raw {} {} {} {}", e.Key, e.ScanCode, e.Action, e.Modifier));
  }
  void SelectSlot(int64_t slot) override { log_->push_back(fmt::format("select {}", slot)); }
  void RequestEndRemotes() override { log_->push_back("endremotes"); }
  void SetCPUBreak() override { log_->push_back("cpubreak"); }
  void SetVoxelDepth(int d) override { log_->push_back(fmt::format("voxel {}", d)); }
  // The family is logged as its enum number, so reordering KeyRenderFamily changes the expected
  // lines.
  void SetRenderMode(KeyRenderFamily f, int mode) override {
    log_->push_back(fmt::format("render {} {}", static_cast<int>(f), mode));
  }
  void SetVideoTint(int t) override { log_->push_back(fmt::format("tint {}", t)); }
  void SetPaddleMap(int paddle, int64_t axis) override {
    log_->push_back(fmt::format("paddlemap {} {}", paddle, axis));
  }
  void DumpCaller() override { log_->push_back("dumpcaller"); }

  bool Producer = true;
  std::shared_ptr<FakeInterpreter> Interp;

 private:
  std::shared_ptr<CallLog> log_;
};

class FakePresentation : public KeyPresentation {
 public:
  explicit FakePresentation(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void OSDShow(const std::string& text) override { log_->push_back("osd " + text); }
  // Two decimals keep the line stable against rounding noise: a fraction of 0.5 reads 0.50.
  void OSDShowProgress(const std::string& label, double f) override {
    log_->push_back(fmt::format("progress '{}' {:.2f}", label, f));
  }
  void OSDPanel(bool on) override { log_->push_back(fmt::format("panel {}", on)); }
  void MakeTone(int64_t hz, int64_t ms) override {
    log_->push_back(fmt::format("tone {} {}", hz, ms));
  }
  double Volume() override { return Vol; }
  // Kept but not logged, so that Volume returns the new level on the next call; tests check Vol
  // instead of the log.
  void SetVolume(double v) override { Vol = v; }
  void DumpMixerState() override { log_->push_back("dumpmixer"); }
  void SelectAudioSlot(int64_t slot) override {
    log_->push_back(fmt::format("audioslot {}", slot));
  }
  // Logs before it decides the result, so a failed start leaves its "mixrec" line too.
  Status MixerStartRecording(const std::string& path) override {
    log_->push_back("mixrec " + path);
    if (MixerFails) return std::unexpected(Error{"cannot create"});
    return {};
  }
  void MixerStopRecording() override { log_->push_back("mixstop"); }
  bool LoadFont(const std::string& name) override {
    log_->push_back("font " + name);
    return FontLoads;
  }

  double Vol = 0.5;
  bool MixerFails = false;
  bool FontLoads = true;

 private:
  std::shared_ptr<CallLog> log_;
};

class FakeWindow : public KeyWindow {
 public:
  explicit FakeWindow(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool IsFullScreen() override { return FullScreen; }
  void UpdatePixelSize() override { log_->push_back("pixelsize"); }
  void SnapLayers() override { log_->push_back("snap"); }
  // Not logged. A test can put an error in Clipboard to make the read fail; by default it succeeds
  // with empty text.
  Result<std::string> ReadClipboard() override { return Clipboard; }
  void SetSlotAspect(double a) override { log_->push_back(fmt::format("aspect {}", a)); }
  void Sync() override { log_->push_back("sync"); }

  bool FullScreen = false;
  Result<std::string> Clipboard = std::string();

 private:
  std::shared_ptr<CallLog> log_;
};

// Timers that run only when the test calls RunAll.
class ManualTimers : public KeyTimers {
 public:
  // The delay is only stored, never waited for, so a test can check it in Pending.
  void After(std::chrono::milliseconds delay, std::function<void()> fn) override {
    Pending.emplace_back(delay, std::move(fn));
  }
  void RunAll() {
    // Takes the whole list out before running it, so a callback may call After without upsetting
    // the loop; what it adds waits for the next RunAll. Callbacks run in the order they were
    // added, whatever their delays: one of 500 ms added first runs before one of 100 ms.
    auto due = std::exchange(Pending, {});
    for (auto& [delay, fn] : due) fn();
  }
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> Pending;
};

class ManualClock : public settings::Clock {
 public:
  settings::TimePoint Now() const override { return now; }
  // Starts well past zero, so a time point still at its default lies 1000 seconds back and not at
  // the present moment.
  settings::TimePoint now{std::chrono::seconds(1000)};
};

// A dispatcher over fakes, with the settings it touches at their start values and a producer
// and an interpreter present.
class KeyDispatchTest : public ::testing::Test {
 public:
  KeyDispatchTest() {
    // Comes before the dispatcher is built, so that it never sees values left by an earlier test.
    ResetSettings();
    machine->Interp = interp;
    KeyDispatchPorts ports;
    ports.Machine = machine;
    ports.Presentation = presentation;
    ports.Window = window;
    ports.Timers = timers;
    ports.Clock = clock;
    // A plain pointer: out must outlive the dispatcher, and does, as the destructor drops the
    // dispatcher first.
    ports.Out = &out;
    dispatcher = std::make_unique<KeyDispatcher>(std::move(ports));
    dispatcher->RestartPause = std::chrono::milliseconds(0);
  }
  ~KeyDispatchTest() override {
    // Goes before the reset, so nothing the dispatcher does while being destroyed can outlast it.
    dispatcher.reset();
    ResetSettings();
    // ResetSettings leaves this false for the tests here; it is set to true for whatever runs next
    // in the process.
    settings::BlueScreen = true;
  }

  // For settings kept as arrays only entry 0 is reset, so a test that changes another entry must
  // put it back itself. A setting the dispatcher newly comes to touch belongs here too, or its
  // value leaks into the next test.
  static void ResetSettings() {
    namespace s = settings;
    s::BlueScreen = false;
    s::DisableMetaMode[0] = false;
    s::KeyBuffer.Clear();
    s::MetaKey = 0;
    s::KeyClick.Set(s::DefaultKeyClickSettings());
    s::LogoSuspendThreads = false;
    s::NoEscape = false;
    s::SlotMenu = false;
    s::SlotInterrupt = false;
    s::PreventSuppressAlt[0] = false;
    s::BlockCSR[0] = false;
    s::Pakfile[0].Set("");
    s::CobblestowPath.Set("");
    s::SlotRestart = false;
    s::Apple2CyclesNudge[0] = 0;
    s::Windowed = false;
    s::FrameSkip = 0;
    s::DefaultFrameSkip = 0;
    s::PBState[0] = false;
    s::ForcePureBoot[0] = false;
    s::AllowPerspectiveChanges = true;
    s::ScanLineIntensity = 0.88f;
    s::ForceTextVideoRefresh = false;
    s::AuxFonts[0].Set({});
    s::PureBootRestoreState[0].Set("");
    s::SetMouseMode(s::MM_MOUSE_JOYSTICK);
    s::StickCenter.Set({127, 127});
    s::MaxStickLevel.Set({64, 64, 64, 64});
    for (int b = 0; b < 5; ++b) s::IntSetPaddleButton(0, b, false);
    layers::GFXSpecs.Set({});
    // Not one of the settings, hence no s:: before it.
    FlipCase = false;
  }

  // Keys queued in KeyBuffer do not appear in the log, so their order relative to logged calls
  // cannot be checked.
  std::vector<uint32_t> Keys() const { return settings::KeyBuffer.Codes(); }
  // The calls since the last Take.
  CallLog Take() { return std::exchange(*log, {}); }

  // Declared before the fakes because members are initialised in this order and each fake copies
  // the pointer. Take empties the vector in place, so they all keep writing to the same one. It
  // has no lock: calls must come from one thread at a time.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<FakeMachine> machine = std::make_shared<FakeMachine>(log);
  std::shared_ptr<FakeInterpreter> interp = std::make_shared<FakeInterpreter>(log, "top");
  std::shared_ptr<FakePresentation> presentation = std::make_shared<FakePresentation>(log);
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(log);
  std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::ostringstream out;
  std::unique_ptr<KeyDispatcher> dispatcher;
};

}  // namespace gq::kelbrin::testsupport
