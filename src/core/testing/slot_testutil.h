#pragma once
// Test support for the slot and the producer: a small interpreter that records what the slot asks
// of it and forwards layer lookups to the slot it is bound to, a Logo-named dialect, services that
// hand them out, a bus clock, a producer that notes dropped slots, a log collector, a holder of
// the slots a test makes, and a keeper of the process-wide settings a slot or the producer change.
// The interpreter, dialect, services, clock, recorder and log collector are safe to call from the
// slot's threads and the test's thread at once; the slot holder and the settings keeper belong to
// the test's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/hardware/apple2helpers/testing/stub_dialect.h"
#include "core/interfaces/slot_services.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/interfaces/vm.h"
#include "core/producer.h"
#include "core/settings/decal_font.h"
#include "core/settings/input.h"
#include "core/settings/layers/layers.h"
#include "core/settings/locked.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/types/entity_state.h"
#include "core/vm.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "utils/testing/wait_until.h"

namespace gq::core::testsupport {

using interfaces::InterpretablePtr;
using interfaces::LayerList;
using interfaces::LayerPtr;
using types::EntityState;

// Waits up to the limit for the condition. The limit is generous: a loaded machine may be slow,
// and a condition that holds ends the wait at once.
inline bool WaitFor(const std::function<bool()>& cond,
                    std::chrono::milliseconds limit = utils::testing::kPatience) {
  return utils::testing::WaitUntil(cond, limit);
}

class TestDialect : public apple2helpers::testsupport::StubDialecter {
 public:
  std::string GetShortName() override { return "logo"; }
  void InitVDU(interfaces::Interpretable&, bool promptOnly) override {
    InitVDUCalls++;
    PromptOnly = promptOnly;
  }
  void HandleException(interfaces::Interpretable&, const Error&) override {}
  bool HasCBreak(interfaces::Interpretable&) override { return false; }
  std::atomic<int> InitVDUCalls{0};
  std::atomic<bool> PromptOnly{false};
  std::atomic<int> DriverStops{0};
};

class TestInterpreter : public interfaces::StubInterpretable {
 public:
  explicit TestInterpreter(std::shared_ptr<memory::MemoryMap> ram = nullptr,
                           interfaces::DialecterPtr dialect = nullptr)
      : ram_(std::move(ram)), dialect_(std::move(dialect)) {}

  // ---- The call log ----
  void Note(const std::string& call) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(call);
    }
    if (OnNote) OnNote(call);
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  bool Called(const std::string& call) const {
    std::lock_guard lock(mu_);
    for (const auto& c : calls_)
      if (c == call) return true;
    return false;
  }
  void ClearCalls() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }

  // ---- Binding and family ----
  void Bind(interfaces::VMPtr vm) override {
    std::lock_guard lock(mu_);
    vm_ = std::move(vm);
    calls_.push_back(vm_ ? "Bind" : "Bind none");
  }
  interfaces::VMPtr BoundVM() const {
    std::lock_guard lock(mu_);
    return vm_;
  }
  void SetProducer(interfaces::ProducablePtr producer) override {
    std::lock_guard lock(mu_);
    producer_ = std::move(producer);
    calls_.push_back(producer_ ? "SetProducer" : "SetProducer none");
  }
  interfaces::ProducablePtr GetProducer() override {
    std::lock_guard lock(mu_);
    return producer_;
  }
  InterpretablePtr GetChild() override {
    std::lock_guard lock(mu_);
    return child_;
  }
  void SetChild(InterpretablePtr child) override {
    std::lock_guard lock(mu_);
    child_ = std::move(child);
    calls_.push_back(child_ ? "SetChild" : "SetChild none");
  }
  InterpretablePtr GetParent() override {
    std::lock_guard lock(mu_);
    return parent_.lock();
  }
  void SetParent(InterpretablePtr parent) {
    std::lock_guard lock(mu_);
    parent_ = parent;
  }
  interfaces::DialecterPtr GetDialect() override { return dialect_; }
  std::shared_ptr<memory::MemoryMap> GetMemoryMap() override { return ram_; }
  int64_t GetMemIndex() override { return 0; }
  uint64_t GetUUID() override { return 0; }

  // ---- Layers come from the bound slot ----
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string& id) override {
    auto vm = BoundVM();
    return vm ? vm->GetHUDLayerByID(id) : std::pair<LayerPtr, bool>{nullptr, false};
  }
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string& id) override {
    auto vm = BoundVM();
    return vm ? vm->GetGFXLayerByID(id) : std::pair<LayerPtr, bool>{nullptr, false};
  }
  LayerList GetHUDLayerSet() override {
    auto vm = BoundVM();
    return vm ? vm->GetHUDLayerSet() : LayerList{};
  }
  LayerList GetGFXLayerSet() override {
    auto vm = BoundVM();
    return vm ? vm->GetGFXLayerSet() : LayerList{};
  }

  // ---- State ----
  EntityState GetState() override { return state_.load(); }
  void SetState(EntityState s) override {
    state_.store(s);
    Note("SetState " + std::to_string(static_cast<int>(s)));
  }
  bool IsDisabled() override { return disabled_.load(); }
  void SetDisabled(bool on) override {
    disabled_.store(on);
    Note(on ? "SetDisabled true" : "SetDisabled false");
  }
  bool IsPaused() override { return state_.load() == EntityState::PAUSED; }
  bool IsRunning() override { return state_.load() == EntityState::RUNNING; }
  bool IsRunningDirect() override { return state_.load() == EntityState::DIRECTRUNNING; }
  bool IsRemote() override { return remote_.load(); }
  bool IsWaitingForWorld() override { return world_stopped_.load(); }
  void StopTheWorld() override {
    world_stopped_.store(true);
    Note("StopTheWorld");
  }
  void ResumeTheWorld() override {
    world_stopped_.store(false);
    Note("ResumeTheWorld");
  }
  bool IsPilotrig() override { return pilotrig_.load(); }
  interfaces::TimePoint GetWaitUntil() override {
    std::lock_guard lock(mu_);
    return wait_until_;
  }
  void SetWaitUntil(interfaces::TimePoint t) {
    std::lock_guard lock(mu_);
    wait_until_ = t;
  }

  // ---- Steps ----
  void BootCheck() override {
    Note("BootCheck");
    if (OnBootCheck) OnBootCheck();
  }
  Status Bootstrap(const std::string& dialect, bool silent) override {
    Note("Bootstrap " + dialect + (silent ? " silent" : ""));
    return {};
  }
  void Interactive() override {
    interactive_.fetch_add(1);
    if (OnInteractive) OnInteractive();
  }
  void RunStatement() override {
    statements_.fetch_add(1);
    if (OnStatement) OnStatement();
  }
  void RunStatementDirect() override {
    statements_.fetch_add(1);
    if (OnStatement) OnStatement();
  }
  void ParseImm(const std::string& line) override { Note("ParseImm " + line); }
  void Parse(const std::string& line) override { Note("Parse " + line); }

  // ---- Other operations the slot and the producer use ----
  void SetWorkDir(const std::string& path) override {
    {
      std::lock_guard lock(mu_);
      workdir_ = path;
    }
    Note("SetWorkDir " + path);
  }
  std::string GetWorkDir() override {
    std::lock_guard lock(mu_);
    return workdir_;
  }
  void SetPasteBuffer(const runestring::RuneString& text) override {
    std::lock_guard lock(mu_);
    paste_ = text;
    calls_.push_back("SetPasteBuffer");
  }
  runestring::RuneString GetPasteBuffer() override {
    std::lock_guard lock(mu_);
    return paste_;
  }
  Status PlayMusic(const std::string& path, const std::string& file, int64_t leadIn,
                   int64_t fadeIn) override {
    Note("PlayMusic " + path + " " + file + " " + std::to_string(leadIn) + " " +
         std::to_string(fadeIn));
    if (OnPlayMusic) OnPlayMusic();
    return {};
  }
  void StopMusic() override {
    Note("StopMusic");
    if (OnStopMusic) OnStopMusic();
  }
  Status Halt() override {
    Note("Halt");
    return {};
  }
  void Halt6502(int64_t code) override { Note("Halt6502 " + std::to_string(code)); }
  void StartRecording(const std::string& path, bool debug) override {
    Note("StartRecording " + path + (debug ? " debug" : ""));
  }
  void StopRecording() override { Note("StopRecording"); }
  void StopRecordingHard() override { Note("StopRecordingHard"); }
  void SetSpec(const std::string& spec) override { Note("SetSpec " + spec); }
  Status LoadSpec(const std::string& spec) override {
    Note("LoadSpec " + spec);
    return {};
  }
  void PeripheralReset() override { Note("PeripheralReset"); }
  void EndRemote() override {
    remote_.store(false);
    Note("EndRemote");
  }
  void EndProgram() override {
    Note("EndProgram");
    if (OnEndProgram) OnEndProgram();
  }
  void SetMemory(int64_t address, uint64_t value) override {
    Note("SetMemory " + std::to_string(address) + " " + std::to_string(value));
  }
  uint64_t GetMemory(int64_t) override { return 0; }

  // Hooks run on the slot's scheduler thread.
  std::function<void(const std::string&)> OnNote;  // after each call is logged
  std::function<void()> OnBootCheck;
  std::function<void()> OnInteractive;
  std::function<void()> OnStatement;
  // Run on the caller's thread; set before the slot runs (TestServices::Prepare).
  std::function<void()> OnEndProgram;
  std::function<void()> OnPlayMusic;
  std::function<void()> OnStopMusic;

  std::atomic<EntityState> state_{EntityState::STOPPED};
  std::atomic<bool> disabled_{false};
  std::atomic<bool> remote_{false};
  std::atomic<bool> world_stopped_{false};
  std::atomic<bool> pilotrig_{false};
  std::atomic<int> interactive_{0};
  std::atomic<int> statements_{0};

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  interfaces::VMPtr vm_;
  interfaces::ProducablePtr producer_;
  InterpretablePtr child_;
  std::weak_ptr<interfaces::Interpretable> parent_;
  interfaces::TimePoint wait_until_{};
  std::string workdir_;
  runestring::RuneString paste_;
  std::shared_ptr<memory::MemoryMap> ram_;
  interfaces::DialecterPtr dialect_;
};

class TestFont : public settings::DecalFont {
 public:
  explicit TestFont(std::string path) : Path(std::move(path)) {}
  std::array<uint8_t, 8> GetBytes7x8(uint32_t, bool) override { return {}; }
  const std::string Path;
};

// Hands out TestInterpreters and TestDialects and keeps the last of each; fonts load for every
// path except those listed in MissingFonts.
class TestServices : public interfaces::SlotServices {
 public:
  Result<InterpretablePtr> NewInterpreter(const interfaces::InterpreterArgs& args) override {
    if (!args.RAM) return Fail("memory is nil!");
    auto e = std::make_shared<TestInterpreter>(args.RAM, args.Dialect);
    e->Bind(args.VM);
    if (Prepare) Prepare(*e);
    std::lock_guard lock(mu_);
    interpreters_.push_back(e);
    return e;
  }
  interfaces::DialecterPtr NewDialectLogo() override { return std::make_shared<TestDialect>(); }
  void StopLogoDriver(interfaces::Dialecter& dialect) override {
    if (auto* d = dynamic_cast<TestDialect*>(&dialect)) d->DriverStops++;
  }
  Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path) override {
    std::lock_guard lock(mu_);
    for (const auto& m : MissingFonts)
      if (m == path) return Fail("font not found: " + path);
    return std::shared_ptr<settings::DecalFont>(std::make_shared<TestFont>(path));
  }
  void ClearAudioPorts() override {
    std::lock_guard lock(mu_);
    voices_.clear();
  }
  void CreateVoice(int64_t port, const std::string& label, const std::string& inst) override {
    std::lock_guard lock(mu_);
    voices_.push_back(std::to_string(port) + " " + label + " " + inst);
  }
  std::string StackTrace(std::size_t) override { return "test stack"; }

  std::shared_ptr<TestInterpreter> LastInterpreter() const {
    std::lock_guard lock(mu_);
    return interpreters_.empty() ? nullptr : interpreters_.back();
  }
  std::vector<std::shared_ptr<TestInterpreter>> Interpreters() const {
    std::lock_guard lock(mu_);
    return interpreters_;
  }
  std::size_t InterpreterCount() const {
    std::lock_guard lock(mu_);
    return interpreters_.size();
  }
  std::vector<std::string> Voices() const {
    std::lock_guard lock(mu_);
    return voices_;
  }

  // Runs on every new interpreter before the slot sees it.
  std::function<void(TestInterpreter&)> Prepare;
  std::vector<std::string> MissingFonts;

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<TestInterpreter>> interpreters_;
  std::vector<std::string> voices_;
};

class TestBusClock : public files::BusClock {
 public:
  bool IsRunning() override { return running_.load(); }
  std::chrono::nanoseconds ClockTime() override { return std::chrono::nanoseconds(16666666); }
  void StartClock(std::chrono::nanoseconds) override {
    running_.store(true);
    starts_.fetch_add(1);
  }
  void ClearRunning() override { running_.store(false); }
  void Sync() override { syncs_.fetch_add(1); }
  std::atomic<bool> running_{false};
  std::atomic<int> starts_{0};
  std::atomic<int> syncs_{0};
};

// Installs TestServices and a TestBusClock for the test's lifetime and puts the defaults back.
class SlotServicesScope {
 public:
  SlotServicesScope()
      : Services(std::make_shared<TestServices>()), Clock(std::make_shared<TestBusClock>()) {
    interfaces::SetSlotServices(Services);
    files::SetBusClock(Clock);
  }
  ~SlotServicesScope() {
    interfaces::SetSlotServices(nullptr);
    files::SetBusClock(nullptr);
  }
  std::shared_ptr<TestServices> Services;
  std::shared_ptr<TestBusClock> Clock;
};

// A producer that only notes which slots it was told to drop.
class DropRecorder : public Producer {
 public:
  DropRecorder() : Producer(nullptr) {}
  void DropVM(int64_t slot) override { dropped.push_back(slot); }
  void DropVMIfOwn(int64_t slot, const VM*) override { dropped.push_back(slot); }
  std::vector<int64_t> dropped;
};

// Collects the log from every thread while alive; the log goes nowhere afterwards.
class LogCapture {
 public:
  LogCapture() {
    log::SetLogSink([this](std::string_view entry) {
      std::lock_guard lock(mu_);
      entries_.emplace_back(entry);
    });
  }
  ~LogCapture() { log::SetLogSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  // The entries holding the text.
  std::vector<std::string> With(std::string_view text) const {
    std::vector<std::string> out;
    for (auto& entry : Entries())
      if (entry.find(text) != std::string::npos) out.push_back(std::move(entry));
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> entries_;
};

// Holds the slots a test makes. Release breaks the reference cycle between each slot and the
// interpreter bound to it and lets the slots go; it runs again, harmlessly, when the keeper goes.
class SlotKeeper {
 public:
  std::shared_ptr<VM> Keep(std::shared_ptr<VM> vm) {
    made_.push_back(vm);
    return vm;
  }
  // Ends every slot held, for tests that start them. A slot never started tells its producer to
  // drop it, so the producer it was given must still be alive.
  void StopAll() {
    for (auto& vm : made_) (void)vm->Stop();
  }
  void Release() {
    for (auto& vm : made_) {
      if (auto e = vm->GetInterpreter()) e->Bind(nullptr);
      vm->SetInterpreter(nullptr);
    }
    made_.clear();
  }
  ~SlotKeeper() { Release(); }

 private:
  std::vector<std::shared_ptr<VM>> made_;
};

// Saves on construction, and puts back on destruction, every process-wide setting that a profile
// load, the start-up defaults, the slot's tasks, the scheduler, the producer's services and pack
// boot write for slot 0. Values are put back in the order they were kept: the profile's settings
// and fonts before the layer tables built from them, the producer's readiness last. Keep adds
// what a single fixture changes. Destroy it only once no slot or service thread is left running.
class SlotSettings {
 public:
  SlotSettings() {
    namespace s = settings;
    // What a profile load writes.
    Keep(s::SystemID[0], s::SpecName[0], s::SpecFile[0], s::CPUModel[0], s::CPUClock[0], s::Font[0],
         s::AuxFonts[0], s::DefaultFont[0], s::ForcePureBoot[0], s::PreventSuppressAlt[0],
         s::LogoSuspendRender[0], s::FollowPoint[0], s::GlobalOverrides[0], layers::HUDSpecs,
         layers::GFXSpecs);
    // What the start-up defaults and the slot's tasks write.
    Keep(s::DefaultRenderModeDHGR, s::MouseHidden, s::BlockUIRunning[0], s::LogoCameraPos,
         s::LogoLightPos[0], s::LogoCameraControl[0], s::DisableJoystick[0], s::ImageDrawRect[0],
         s::HeatMap[0], s::HeatMapBank[0], s::DisableMouseCursorScroll, s::AutosaveFilename[0],
         s::DisableTextSelect[0], s::SpritesEnabled[0], s::ColorZone[0], s::SpeakerRedirects[0],
         s::SpeakerVolume[0], s::ForceTextVideoRefresh, s::autoLiveRecording);
    for (auto& paddle : s::PaddleStates) {
      restore_.push_back(
          [&paddle, value = paddle.Value.load(), pressed = paddle.ButtonPressed.load()] {
            paddle.Value = value;
            paddle.ButtonPressed = pressed;
            paddle.Expiry = s::TimePoint{};
          });
    }
    restore_.push_back([max = s::Paging.MaxLines.load(), count = s::Paging.LineCount.load()] {
      s::Paging.MaxLines = max;
      s::Paging.LineCount = count;
    });
    // What boot, the scheduler and the producer's services write.
    Keep(s::FirstBoot[0], s::BootCheckDone, s::SlotRestart, s::CleanBootRequested, s::BlueScreen,
         s::SlotZPEmu[0], s::IsRemInt, s::VideoSuspended, s::ActiveState, s::LayerState,
         s::VMLaunch[0], s::DefaultProfile, s::CobblestowPath, s::PureBootVolume[0],
         s::PureBootVolume2[0], s::PureBootSmartVolume[0], s::MusicTrack[0], s::MusicLeadin[0],
         s::MusicFadein[0]);
    // What pack boot writes.
    Keep(s::BackdropFile[0], s::Pakfile[0], s::ResetState[0], s::BackdropOpacity, s::BackdropZoom,
         s::BackdropZoomRatio, s::BackdropTrack, s::IsPakBoot, s::Verbose);
    restore_.push_back([ready = ProducerIsReady()] { SetProducerIsReady(ready); });
  }
  ~SlotSettings() {
    for (const auto& put_back : restore_) put_back();
  }
  SlotSettings(const SlotSettings&) = delete;
  SlotSettings& operator=(const SlotSettings&) = delete;

  template <class... Setting>
  void Keep(Setting&... each) {
    (KeepOne(each), ...);
  }

 private:
  template <class T, class Mutex>
  void KeepOne(settings::Locked<T, Mutex>& setting) {
    restore_.push_back([&setting, value = setting.Get()] { setting.Set(value); });
  }
  template <class T>
  void KeepOne(std::atomic<T>& setting) {
    restore_.push_back([&setting, value = setting.load()] { setting.store(value); });
  }

  std::vector<std::function<void()>> restore_;
};

}  // namespace gq::core::testsupport
