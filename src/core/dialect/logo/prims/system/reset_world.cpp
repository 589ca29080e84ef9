#include "core/dialect/logo/prims/system/reset_world.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/types/logo_var_table.h"
#include "core/types/turtle.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace resetworld {

constexpr auto kPoll = std::chrono::milliseconds(5);
// The one pause that lets stopped logoroutines let go of their turtles' tables.
constexpr auto kRoutineStopPause = std::chrono::milliseconds(50);

int64_t SlotOf(LogoDriver& d) { return d.ent ? d.ent->GetMemIndex() : 0; }

bool WaitEnds(LogoDriver& d) { return d.HaltImmediate.load() || d.services.Host->HasReboot(d); }

// Polls until done holds, the bound passes, or the driver halts or reboots.
template <class F>
bool WaitUntil(LogoDriver& d, std::chrono::milliseconds bound, F done) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (WaitEnds(d) || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// A primitive called by name whose answer does not matter: a missing or failing one is logged.
void RunQuietly(LogoDriver& d, const std::string& primitive, types::Turtle* turtle) {
  if (!d.CommandTable.contains(primitive)) return;
  if (auto r = execute(d, primitive, turtle, nullptr); !r) {
    log::Println("reset: " + primitive + ": " + r.error().Message);
  }
}

struct Caller {
  bool IsSystem = false;
  std::string Space = "home";
};

Caller Describe(const std::shared_ptr<types::Turtle>& t) {
  Caller c;
  if (!t) return c;
  std::lock_guard lock(t->tm);
  c.IsSystem = t->System;
  if (!t->Space.empty()) c.Space = t->Space;
  return c;
}

bool IsSystemTurtle(LogoDriver& d, const std::string& name) {
  auto found = d.services.World->Lookup(name);
  if (!found.Turtle) return name.starts_with("system");
  std::lock_guard lock(found.Turtle->tm);
  return found.Turtle->System;
}

void SaveUserAndStartUntitled(LogoDriver& d) {
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  if (!user) return;
  d.services.Host->SaveSpace(d);
  auto [deck, path] = user->GetUntitledGQNamePath();
  user->SwitchSpace(deck, path);
  user->SetDescription(nullptr);
}

// Whether the driver's logoroutines have all ended (the driver's own may be among them).
bool RoutinesEnded(LogoDriver& d) {
  auto routines = d.services.Host->ListCoroutines(d);
  if (routines.empty()) return true;
  std::vector<std::string> ids;
  for (const auto& r : routines) ids.push_back(r.Id);
  std::sort(ids.begin(), ids.end());
  return ids.front() == d.CoroutineId;
}

// Whether the console typed the running line while another turtle was current.
bool TypedAtConsole(LogoDriver& d) {
  if (!d.IsMainCoroutine()) return false;
  const auto& proc = d.GetProcScope();
  return proc && proc->ProcRef && proc->ProcRef->Name.starts_with("__imm");
}

}  // namespace resetworld


void AwaitFrames(LogoDriver& d, int64_t frames, std::chrono::milliseconds bound) {
  // The headless console draws no frames: there is nothing to wait for.
  if (!settings::WindowDrawing.load()) return;
  const int64_t seen = settings::FrameCount.load();
  (void)resetworld::WaitUntil(d, bound, [&] {
    return !settings::WindowDrawing.load() || settings::FrameCount.load() >= seen + frames;
  });
}

void EraseGlobalsAll(LogoDriver& d, const std::vector<std::string>& turtles, bool systemLevel) {
  if (turtles.empty()) return;
  for (const auto& name : turtles) d.services.Host->StopCoroutinesOwnedBy(d, name, systemLevel);
  std::this_thread::sleep_for(resetworld::kRoutineStopPause);
  for (const auto& name : turtles) {
    for (const auto& table : {d.services.World->Globals(name), d.services.World->Properties(name)}) {
      if (!table) continue;
      for (const auto& key : table->GetNames()) table->Erase(key);
    }
    d.services.World->DrainTurtle(name);
  }
}

void EraseAllTurtlesOf(LogoDriver& d) {
  auto& world = *d.services.World;
  const auto names = world.GetTurtleIDs();
  for (const auto& name : names) world.EraseTurtle(name);
  EraseGlobalsAll(d, names, true);
  EraseAllProcsAllTurtles(d);
  if (d.GetTurtle() != "verire" && !world.Lookup(d.GetTurtle()).Live) d.SetTurtle("verire");
  world.PurgeTurtles(true);
  (void)servicebus::SendServiceBusMessage(0, servicebus::ClearAllVectors, servicebus::PayloadValue(true));
}

Status RunReset(LogoDriver& d, const std::shared_ptr<types::Turtle>& caller, const std::string& name) {
  const bool R = name == "reset", I = name == "initialize", S = name == "resetspace";
  if (!R && !I && !S) return Fail("unimplemented call: " + name);
  auto& world = *d.services.World;
  const resetworld::Caller me = resetworld::Describe(caller);
  const bool systemLevel = me.IsSystem || I;
  const int64_t slot = resetworld::SlotOf(d);

  world.BlockHatching(true);
  if (R || I) settings::ForceNoReuse = true;
  utils::ScopeExit closing([&] {
    if (R) {
      (void)servicebus::SendServiceBusMessage(
          0, me.IsSystem ? servicebus::OnTriggerSystemReset : servicebus::OnTriggerReset,
          servicebus::PayloadValue(std::string()));
    }
    if (R || I) {
      settings::ForceNoReuse = false;
      world.FinishReset();
    }
    world.BlockHatching(false);
  });

  std::vector<std::string> ids;
  if (S) {
    for (const auto& row : world.ListSpaces()) {
      if (row.Name == me.Space) ids = row.Turtles;
    }
  } else if (I) {
    ids = {"verire", "snappy", "libby", "systemlib"};
  } else {
    settings::LogoSuspendRender[slot] = false;
    ids = world.GetTurtleIDs();
  }

  if (I) {
    world.ClearSpaces();
    world.ClearTextures();
    TRIGGERS()->ClearAllTriggers();
    BALETRIGGERS()->ClearAllTriggers();
    d.StepExecMode = stepDisabled;
    resetworld::RunQuietly(d, "closeall", nullptr);
    if (d.ent) d.ent->SetWorkDir("/");
    SeedRandom(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    resetworld::SaveUserAndStartUntitled(d);
    d.services.Host->EraseAllTurtles(d);
  }
  settings::ZizedoSuspended = false;

  // Tables of the turtles that stay: system turtles only for a system caller or initialize; the
  // dotted ones are erased.
  std::vector<std::string> cleared;
  for (const auto& id : ids) {
    if (!world.Exists(id)) continue;
    if (!I && !me.IsSystem && resetworld::IsSystemTurtle(d, id)) continue;
    if (id.starts_with(".")) world.EraseTurtle(id);
    cleared.push_back(id);
  }
  EraseGlobalsAll(d, cleared, systemLevel);

  if (!S) {
    world.RemoveMissiles();
    settings::LineWidth[slot] = settings::DefaultLineWidth.load();
    world.ResetAll(systemLevel);
    ResetSharedVars();
    resetworld::RunQuietly(d, "nowebtext", nullptr);
    settings::LightLines = false;
  } else {
    world.ResetSpace(me.Space, me.IsSystem);
  }

  for (const auto& id : ids) {
    if (id.starts_with(".") || id.starts_with("__")) continue;
    if (id.starts_with("system") && !me.IsSystem) continue;
    if (!world.GetTurtleOrCreate(id)) continue;
    if (R) world.RestoreFrozen(id);
    world.ResetModel(id);
  }

  AwaitFrames(d, 2, kResetFrameWait);
  world.CamInit();

  if (R) {
    resetworld::RunQuietly(d, "ss", caller.get());
  } else if (I) {
    world.SetBGColor({0, 0, 0, 0});
    settings::LogoSuspendRender[slot] = false;
    settings::LightLines = false;
    settings::CamControlResetState = false;
  }
  settings::LogoCameraControl[slot] = true;
  TRIGGERS()->ResetAll(d);
  BALETRIGGERS()->ResetAll(d);

  if (I) {
    (void)resetworld::WaitUntil(d, kResetSettleWait, [&] { return resetworld::RoutinesEnded(d); });
    // A system caller's initialize makes "systemlib" again, which the settled world may hold.
    (void)resetworld::WaitUntil(d, kResetSettleWait, [&] { return world.Settled(me.IsSystem); });
    AwaitFrames(d, 2, kResetFrameWait);
  }
  world.PurgeTurtles(true);

  if (resetworld::TypedAtConsole(d) && d.GetTurtle() != "verire") {
    d.SetTurtle("verire");
    if (d.ent) d.ent->SetNeedsPrompt(true);
  }
  settings::PurgeModelCache = true;
  return {};
}

// resetall: five primitives in a row, each run whatever the one before it answered.
Result<types::TokenPtr> ResetAllHandler(LogoDriver& d, types::Turtle* caller, const std::string&,
                                        const types::TokenList&, const types::TokenList&) {
  for (const char* step : {"reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain"}) {
    if (auto r = execute(d, step, caller, nullptr); !r) log::Println(std::string("resetall: ") + r.error().Message);
  }
  return types::TokenPtr{};
}

void BindResetPrimitives(PrimitiveBindings& b) { b.Plain("resetall", ResetAllHandler); }

}  // namespace gq::logo
