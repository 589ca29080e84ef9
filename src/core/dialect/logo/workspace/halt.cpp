#include "core/dialect/logo/workspace/halt.h"

#include "core/dialect/logo/workspace/workspace_services.h"

#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "utils/scope_exit.h"

namespace gq::logo {

namespace {

// How long a halt from another thread waits for the main driver to stop.
constexpr auto kAcknowledgeWait = std::chrono::milliseconds(500);

// Only slot 0 runs Logo.
constexpr size_t kSlot = 0;

// The main driver's own thread resets its stack; from elsewhere the driver is given time to stop
// on the raised flag and empties its stack itself when its line ends.
void ResetMainStack(LogoDriver& main, HaltFrom from) {
  if (from == HaltFrom::OwnThread) {
    StackOf(main)->Empty();
    ScopeOf(main) = NewDummyLogoScope(main);
  }
}

// Whether the main driver has stopped running (its published stack is empty), waiting at most
// the acknowledge time.
bool WaitStopped(LogoDriver& main, WorkspaceServices& s) {
  for (auto waited = std::chrono::milliseconds(0); waited < kAcknowledgeWait;
       waited += std::chrono::milliseconds(5)) {
    if (PublishedStackSize(main) == 0) return true;
    s.Sleep(std::chrono::milliseconds(5));
  }
  return PublishedStackSize(main) == 0;
}

// The halt's waits give the threads that run Logo time to see the raised flags and stop. Each
// ends as soon as they have: every thread the services run is settled, and the main driver has
// stopped unless it is the halting driver on its own thread. `bound` is the most it waits.
void Settle(LogoDriver& d, LogoDriver& main, HaltFrom from, WorkspaceServices& s,
            std::chrono::milliseconds bound) {
  constexpr auto kStep = std::chrono::milliseconds(1);
  const bool mainIsHalter = from == HaltFrom::OwnThread && &main == &d;
  auto settled = [&] {
    return s.HaltSettled(d) && (mainIsHalter || PublishedStackSize(main) == 0);
  };
  for (auto waited = std::chrono::milliseconds(0); waited < bound && !settled(); waited += kStep)
    s.Sleep(kStep);
}

}  // namespace

void HaltWorkspace(LogoDriver& d, LogoDriver* mainDriver, HaltFrom from) {
  LogoDriver& main = mainDriver ? *mainDriver : d;
  auto services = WORKSPACESERVICES();
  WorkspaceServices& s = *services;
  bool acknowledged = from == HaltFrom::OwnThread;
  utils::ScopeExit last([&] {
    // A driver halted from elsewhere that has not stopped yet keeps its flag; its next line
    // clears it.
    if (acknowledged || &d != &main) HaltImmediateOf(d) = false;
    settings::LogoCameraControl[kSlot] = true;
  });

  settings::LogoSuspendThreads = false;
  s.PauseContState(false);
  s.SetBlockHatchesFor("*", true);
  utils::ScopeExit unblock([&] { s.SetBlockHatchesFor("*", false); });
  s.DisableAllTriggers(d);
  s.ClearHatchlingManagers();
  PausedOf(main) = false;
  settings::ZizedoSuspended = false;
  s.StopAllBales(true);
  s.StopAudio();
  s.StopMusic();

  // A halt also ends the pacing: a pause of up to an hour per statement would hold up the next
  // line, even the setspeed that lowers it.
  ResetPacing(main);
  HaltImmediateOf(main) = true;
  Settle(d, main, from, s, std::chrono::milliseconds(5));
  if (from == HaltFrom::OwnThread) StepExecModeOf(main) = stepDisabled;
  Settle(d, main, from, s, std::chrono::milliseconds(50));

  settings::LogoSuspendRender[kSlot] = false;
  if (from == HaltFrom::OwnThread) ClearSavedRunState(main);
  s.StopAllHatchlings(false);
  s.HaltAllCoroutines(d);
  // A logoroutine started during the first sweep is still running, so the wait runs its bound
  // and the second sweep catches it.
  Settle(d, main, from, s, std::chrono::milliseconds(50));
  s.HaltAllCoroutines(d);

  HaltImmediateOf(d) = true;
  HaltImmediateOf(main) = true;
  CheckSplit(d);
  if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
  settings::InvalidateSceneCache = true;
  s.RenderTurtles(false);
  settings::KeyBuffer.Clear();
  ResetMainStack(main, from);
  settings::KeyBuffer.Clear();
  if (from == HaltFrom::OtherThread) acknowledged = WaitStopped(main, s);
}

void HaltWorkspaceIncSys(LogoDriver& d, bool isSystem, LogoDriver* mainDriver, HaltFrom from) {
  LogoDriver& main = mainDriver ? *mainDriver : d;
  auto services = WORKSPACESERVICES();
  WorkspaceServices& s = *services;

  s.StopAllBales(isSystem);
  s.StopAudio();
  ResetPacing(main);
  HaltImmediateOf(d) = true;
  Settle(d, main, from, s, std::chrono::milliseconds(5));
  if (from == HaltFrom::OwnThread) StepExecModeOf(d) = stepDisabled;
  s.SetBlockHatchesFor("*", true);
  bool blocked = true;
  utils::ScopeExit unblock([&] {
    if (blocked) s.SetBlockHatchesFor("*", false);
  });
  Settle(d, main, from, s, std::chrono::milliseconds(50));

  settings::LogoSuspendRender[kSlot] = false;
  if (from == HaltFrom::OwnThread) ClearSavedRunState(main);
  s.StopAllHatchlings(isSystem);
  s.HaltAllCoroutines(d);
  Settle(d, main, from, s, std::chrono::milliseconds(50));
  s.HaltAllCoroutines(d);

  HaltImmediateOf(d) = true;
  HaltImmediateOf(main) = true;
  CheckSplit(d);
  s.SetBlockHatchesFor("*", false);
  blocked = false;
  if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
  settings::InvalidateSceneCache = true;
  s.RenderTurtles(true);
  s.ClearHatchlingManagers();
  settings::KeyBuffer.Clear();
}

}  // namespace gq::logo
