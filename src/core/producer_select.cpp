/*
 * Chooses, wakes, pauses and ends the machines in the producer's slot table, and routes input,
 * parsing and callbacks to them. Nearly every call looks the slot up anew, takes its interpreter
 * and does nothing when there is none. Select, Activate and GetInterpreter may also create a
 * machine; Select and GetInterpreter hand that work to a producer thread when called on the window
 * thread. Callbacks and layer positions are shared under fields_mu_, while contexts and settings
 * flags are set without it. Waits end early when the producer's stop token fires.
 */
#include <chrono>
#include <string_view>
#include <thread>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/launch_config.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/entity_state.h"
#include "core/vm.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "utils/utf8.h"

namespace gq::core {

namespace {

using interfaces::InterpretablePtr;

// Passes a missing machine on as a null interpreter, so callers need one test for both an empty
// slot and a machine without an interpreter.
InterpretablePtr InterpreterOf(const std::shared_ptr<VM>& vm) {
  return vm ? vm->GetInterpreter() : nullptr;
}

// Undoes what StopTheWorld sets: the disabled mark and both state flags are put right before the
// interpreter resumes.
void BringToLife(interfaces::Interpretable& e) {
  e.SetDisabled(false);
  settings::ActiveState = 1;
  settings::LayerState = 1;
  e.ResumeTheWorld();
}

}  // namespace

void Producer::SetWindowThread(std::thread::id id) { window_thread_.store(id); }

bool Producer::OnWindowThread() const {
  const std::thread::id id = window_thread_.load();
  // A default id names no thread, so while that is what is stored, no caller counts as the window
  // thread.
  return id != std::thread::id{} && id == std::this_thread::get_id();
}

// Select may create the slot, and creation waits for the replaced machine's threads to end; on
// the window thread the whole selection runs on a thread of the producer instead.
void Producer::Select(int64_t slot) {
  if (OnWindowThread()) {
    // The lambda calls Select again on the new thread, where OnWindowThread is false, so the
    // second call does the work while the first returns at once.
    SpawnReboot([this, slot] { Select(slot); });
    return;
  }
  settings::VideoSuspended = true;
  // Runs on each return below, so the video does not stay suspended when there is no interpreter
  // or no clock.
  utils::ScopeExit restore([this] {
    settings::VideoSuspended = false;
    (void)SetInputContext(0);
    Context = 0;
  });

  // A moment for the window side to see the video suspended; it does not report having done so.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // The loop variable hides the argument: Select(7) still goes through the slots of the table from
  // 0.
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto vm = GetVM(slot);
    // A stopped machine can still sit in the table, so a null test alone would leave a dead one
    // selected.
    if (!vm || vm->IsDying()) {
      log::Verbosef("Creating an interpreter in slot %d as it was not running yet.\n",
                    static_cast<int>(slot));
      auto config = ConfigFromPending(slot);
      (void)CreateVM(slot, config.get(), nullptr);
    }
  }

  auto e = InterpreterOf(GetVM(0));
  if (!e) return;
  BringToLife(*e);

  const auto state = e->GetState();
  auto clock = files::GetBusClock();
  if (!clock) return;
  // 6502 code without a remote interpreter gets the clock's running mark cleared; with one, the
  // clock is left untouched. In any other state the clock is started from its own present time.
  if (state == types::EntityState::EXEC6502 || state == types::EntityState::DIRECTEXEC6502) {
    if (!settings::IsRemInt.load()) {
      clock->ClearRunning();
      log::VerbosePrintln("Stop the clock...");
    }
  } else {
    clock->StartClock(clock->ClockTime());
  }
}

void Producer::Activate(int64_t) {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto e = InterpreterOf(GetVM(slot));
    // A slot is also filled anew when its interpreter's id differs from the one in ThreadActive,
    // not just when it is empty.
    if (!e || e->GetUUID() != ThreadActive[static_cast<std::size_t>(slot)].load()) {
      log::Verbosef("Creating an interpreter in slot %d as it was not running yet.\n",
                    static_cast<int>(slot));
      (void)CreateVM(slot, nullptr, nullptr);
    }
    // Looked up again because CreateVM may have put a new machine in the slot, or failed and left
    // none.
    if (auto live = InterpreterOf(GetVM(slot))) BringToLife(*live);
  }
}

// Creates the slot when it is empty, which waits for the new slot's start-up tasks; the window
// thread only starts the creation.
interfaces::InterpretablePtr Producer::GetInterpreter(int64_t) {
  if (!GetVM(0)) {
    // On the window thread the first call flips handed_off_ from false to true and spawns the
    // creation; later calls find it true, spawn nothing and return null until the slot is filled.
    if (!OnWindowThread()) {
      (void)CreateVM(0, nullptr, nullptr);
    } else if (!handed_off_.exchange(true)) {
      SpawnReboot([this] {
        // Another thread may have filled the slot between the hand-off and this point.
        if (!GetVM(0)) (void)CreateVM(0, nullptr, nullptr);
        // Lowered after a failed creation too, so that a later call can try again.
        handed_off_.store(false);
      });
    }
  }
  return InterpreterOf(GetVM(0));
}

std::vector<interfaces::InterpretablePtr> Producer::GetInterpreterList() {
  std::vector<InterpretablePtr> list;
  // An empty slot adds a null entry, which keeps list index and slot number equal.
  for (int64_t slot = 0; slot < kNumSlots; ++slot) list.push_back(InterpreterOf(GetVM(slot)));
  return list;
}

bool Producer::HasRunningInterpreters() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto e = InterpreterOf(GetVM(slot));
    if (!e) continue;
    // A child stands in for its parent, one level down: a running parent with a stopped child
    // counts as not running.
    if (auto child = e->GetChild()) e = child;
    if (e->IsRunning() || e->IsRunningDirect()) return true;
  }
  return false;
}

bool Producer::AmIActive(interfaces::Interpretable& ent) {
  return ent.GetUUID() == ThreadActive[0].load();
}

void Producer::StopTheWorld(int64_t slot) {
  auto e = InterpreterOf(GetVM(slot));
  if (!e) return;
  e->StopTheWorld();
  e->SetDisabled(true);
  settings::ActiveState = 0;
  settings::LayerState = 0;
}

void Producer::ResumeTheWorld(int64_t slot) {
  // Without this test an invalid slot would keep the loop below waiting, as no machine can turn up
  // there.
  if (!ValidSlot(slot)) return;
  // The sharing service may ask before the slot exists.
  while (!GetVM(slot)) {
    // SleepFor answers false once a stop is requested, which frees the caller at shutdown even if
    // the slot was never filled.
    if (!SleepFor(stop_.get_token(), std::chrono::milliseconds(50))) return;
  }
  auto e = InterpreterOf(GetVM(slot));
  if (!e) return;
  e->ResumeTheWorld();
  e->SetDisabled(false);
  settings::ActiveState = 1;
  settings::LayerState = 1;
}

void Producer::Halt(int64_t slot) {
  auto e = InterpreterOf(GetVM(slot));
  if (!e) return;
  e->Halt6502(0);
  (void)e->Halt();
}

std::vector<uint8_t> Producer::Freeze(int64_t) { return {}; }

void Producer::InjectCommands(int64_t, const std::string& text) {
  const std::string_view view(text);
  std::size_t pos = 0;
  while (pos < view.size()) {
    const char32_t cp = utils::DecodeRune(view, pos);
    // A full buffer drops the code point, but the pause still follows, so the pace does not depend
    // on how much is kept.
    if (settings::KeyBuffer.Size() < static_cast<std::size_t>(settings::MaxKeyBuffer))
      (void)settings::KeyBuffer.Push(static_cast<uint32_t>(cp));
    if (!SleepFor(stop_.get_token(), InjectPace)) return;
  }
}

Status Producer::SetContext(int64_t) {
  Context = 0;
  return {};
}

Status Producer::SetInputContext(int64_t slot) {
  // -1 toggles input in the address space only and leaves InputContext as it was; any other number
  // is folded to 0.
  if (slot == -1) {
    if (AddressSpace_) AddressSpace_->InputToggle(-1);
    return {};
  }
  InputContext = 0;
  if (AddressSpace_) AddressSpace_->InputToggle(0);
  return {};
}

int64_t Producer::GetContext() { return Context.load(); }

void Producer::Parse(const std::string& line) {
  if (auto e = InterpreterOf(GetVM(Context.load()))) e->Parse(line);
}

void Producer::Post(int64_t slot) {
  if (!ValidSlot(slot)) return;
  std::function<void(int64_t)> callback;
  {
    std::lock_guard lock(fields_mu_);
    // Copied under the lock and called after it is released, so a callback may itself call
    // SetPostCallback without deadlock.
    callback = PostCallback[0];
  }
  if (callback) callback(slot);
}

void Producer::SetPostCallback(int64_t slot, std::function<void(int64_t)> callback) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(fields_mu_);
  PostCallback[static_cast<std::size_t>(slot)] = std::move(callback);
}

std::function<void(int64_t)> Producer::GetMemoryCallback(int64_t slot) {
  if (!ValidSlot(slot)) return {};
  std::lock_guard lock(fields_mu_);
  return PostCallback[static_cast<std::size_t>(slot)];
}

void Producer::SetMasterLayerPos(int64_t slot, double x, double y) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(fields_mu_);
  MasterLayerPos[static_cast<std::size_t>(slot)] = {x, y};
  ForceUpdate[static_cast<std::size_t>(slot)] = true;
}

std::pair<double, double> Producer::GetMasterLayerPos(int64_t slot) {
  if (!ValidSlot(slot)) return {};
  std::lock_guard lock(fields_mu_);
  return MasterLayerPos[static_cast<std::size_t>(slot)];
}

void Producer::EndRemotes() {
  Context = 0;
  (void)SetInputContext(0);
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto e = InterpreterOf(RunningVM(slot));
    if (!e) continue;
    if (e->IsRemote()) e->EndRemote();
    // Taken after EndRemote, so the interpreter is not called with fields_mu_ held. Slots without
    // a running machine were skipped above and keep their position.
    std::lock_guard lock(fields_mu_);
    MasterLayerPos[static_cast<std::size_t>(slot)] = {0, 0};
  }
  settings::ActiveState = 0;
  // A stopped machine has let go of its layers: there is no console left to clear.
  if (auto e = InterpreterOf(RunningVM(0))) {
    e->EndProgram();
    apple2helpers::TEXT40(*e);
    apple2helpers::Clearscreen(*e);
  }
}

// Only raises the flag; the producer's run loop picks it up and does the work on its own thread.
void Producer::CallEndRemotes() { EndRemotesNeeded = true; }

void Producer::DropVM(int64_t slot) {
  // The machine is not stopped here, so whoever still holds it has to do that.
  if (ValidSlot(slot)) SetVM(slot, nullptr);
}

void Producer::SetNeedsPrompt(bool on) { NeedsPrompt = on; }

void Producer::DropInterpreter(int64_t) {}
void Producer::Broadcast(const interfaces::InfernalMessage&) {}
void Producer::RestartInterpreter(int64_t) {}
void Producer::ExecutorInit(int64_t) {}
void Producer::ExecutorInitBBC(int64_t) {}
void Producer::ExecutorInitApple2(int64_t) {}
void Producer::Executor(int64_t) {}
void Producer::StopAudio() {}

}  // namespace gq::core
