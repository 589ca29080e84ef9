// Run control: pause and continue, the command queue, suspension and the top-level stop.

#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::logo {

LogoRunStatePtr LogoDriver::GetRunState() const {
  auto state = std::make_shared<LogoRunState>();
  state->S = S;
  state->Stack = Stack;
  state->LastReturn = LastReturn;
  auto proc = GetProcScope();
  state->LastProcName = proc && proc->ProcRef ? proc->ProcRef->Name : "main";
  return state;
}

void LogoDriver::SetRunState(const LogoRunStatePtr& state) {
  if (!state) return;
  S = state->S;
  InstallStack(state->Stack);
  LastReturn = state->LastReturn;
}

void LogoDriver::PauseExecution() {
  auto proc = GetProcScope();
  if (!proc || !proc->ProcRef || proc->ProcRef->Name.starts_with("_")) return;
  auto state = std::make_shared<LogoRunState>();
  state->S = S;
  state->Stack = Stack;
  state->LastReturn = LastReturn;
  state->LastProcName = proc->ProcRef->Name;
  const std::string name = state->LastProcName;
  {
    std::lock_guard lock(runStateMu);
    savedRunState = std::move(state);
  }
  InstallStack(std::make_shared<LogoStack>());
  PutStr("PAUSED IN " + name + "\r\n");
}

void LogoDriver::ResumeExecution() {
  LogoRunStatePtr saved;
  {
    std::lock_guard lock(runStateMu);
    saved.swap(savedRunState);
  }
  if (!saved) return;
  S = saved->S;
  InstallStack(saved->Stack);
  LastReturn = saved->LastReturn;
  hasResumed = true;
}

void LogoDriver::CheckCommands() {
  auto word = Commands->TryPop();
  if (!word) return;
  if (*word == "pause") {
    PauseExecution();
  } else if (*word == "cont") {
    ResumeExecution();
  } else if (*word == "stop") {
    ThrowTopLevel();
  } else if (*word == "suspend") {
    Paused = true;
  } else if (*word == "resume") {
    Paused = false;
  } else if (*word == "defines-on") {
    DisableDefineMsgs = false;
  } else if (*word == "defines-off") {
    DisableDefineMsgs = true;
  }
}

// Out of line: the run loop calls it from a frame that stays on the native stack.
[[gnu::noinline]] void LogoDriver::CheckPaused() {
  if (HaltImmediate) return;
  const auto suspended = [this] {
    const bool held =
        Paused.load() || (settings::LogoSuspendThreads.load() && !OverrideSuspend.load());
    return held && !HasReboot();
  };
  for (;;) {
    const uint64_t seen = syncmanager::WakeGeneration();
    if (!suspended() || HasCBreak() || HaltImmediate) return;
    syncmanager::SleepUntilWoken(seen, syncmanager::WaitSlice(IsMainCoroutine()));
    CheckCommands();
  }
}

// Usually called from another thread: it only sets the flag and reads the atomic stack size.
void LogoDriver::ThrowTopLevel() {
  HaltImmediate = true;
  syncmanager::WakeWaiters();
  // A wait of the driver's own thread may swap its clock meanwhile: both sides go atomically.
  const auto held = std::atomic_load(&SleepAccumulator.clock);
  types::PacingClock& clock = *held;
  const auto until = clock.Now() + std::chrono::milliseconds(10);
  while (PublishedStackSize() > 0 && clock.Now() < until)
    clock.SleepFor(std::chrono::milliseconds(1), {});
  if (CoroutineId == "zizedo") CheckSplit();
}

// The text window comes back as a split below the graphics: rows 40 to 47 of the "TEXT" layer,
// when that layer is hidden or covers the whole screen.
void LogoDriver::CheckSplit() {
  if (ent) {
    if (auto layer = apple2helpers::GETHUD(*ent, "TEXT")) {
      if (!layer->GetActive() || layer->GetBounds()[3] == 48) {
        layer->SetActive(true);
        layer->SetBounds(0, 40, 99, 47);
        if (auto screen = layer->GetControlWide(); screen && screen->CY.load() < 40)
          screen->CY = 40;
        settings::Paging.MaxLines = apple2helpers::GetActualVisibleRows(*ent);
      }
    }
  }
  // The "nowebtext" primitive acts only in the browser build.
  services.Host->CheckSplit(*this);
}

}  // namespace gq::logo
