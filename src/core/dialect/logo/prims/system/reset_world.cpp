/*
 * Puts the Logo world back to a starting state in three strengths, reset, initialize and
 * resetspace, which one routine tells apart by name. It blocks hatching, stops what is running,
 * picks the turtles concerned, erases their tables, resets them and then puts display, camera and
 * triggers back; a scope guard lifts the block on the way out. Waits for other threads poll the
 * driver's pacing clock and have a bound, and when one runs out the reset goes on. Primitives run
 * along the way are logged when they fail and do not stop it. A separate handler chains reset with
 * four clearing primitives.
 */
#include "core/dialect/logo/prims/system/reset_world.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/logo_var_table.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_file.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_world.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace resetworld {

// The pause between two looks at a condition, and so about the most by which a wait overshoots its
// bound.
constexpr auto kPoll = std::chrono::milliseconds(5);
// The longest wait for stopped logoroutines to let go of their turtles' tables.
constexpr auto kRoutineStopPause = std::chrono::milliseconds(50);

int64_t SlotOf(LogoDriver& d) { return EntOf(d) ? EntOf(d)->GetMemIndex() : 0; }

// A halt or a pending reboot ends a wait early, so a reset does not hold up either of them.
bool WaitEnds(LogoDriver& d) {
  return HaltImmediateOf(d).load() || ServicesOf(d).Host->HasReboot(d);
}

// Polls until done holds, the bound passes, or the driver halts or reboots. The driver's pacing
// clock keeps the time, so a test can hand it a clock it controls.
template <class F>
bool WaitUntil(LogoDriver& d, std::chrono::milliseconds bound, F done) {
  // The condition is tested before the clock, so one that already holds returns true without
  // sleeping, even with a bound of zero. False means that the wait was given up; the callers here
  // ignore it and carry on.
  types::PacingClock& clock = *SleepAccumulatorOf(d).clock;
  const auto until = clock.Now() + bound;
  while (!done()) {
    if (WaitEnds(d) || clock.Now() >= until) return false;
    clock.SleepFor(kPoll, {});
  }
  return true;
}

// A primitive called by name whose answer does not matter: a missing or failing one is logged.
void RunQuietly(LogoDriver& d, const std::string& primitive, types::Turtle* turtle) {
  // A name that is not in the command table returns here without a log line; only a call that
  // fails is logged.
  if (!CommandTableOf(d).contains(primitive)) return;
  if (auto r = execute(d, primitive, turtle, nullptr); !r) {
    log::Println("reset: " + primitive + ": " + r.error().Message);
  }
}

// A copy of what the reset needs to know about its caller, so the turtle's lock need not be held
// while the reset runs.
struct Caller {
  bool IsSystem = false;
  std::string Space = "home";
};

// No turtle, or a turtle with an empty space name, counts as being in "home"; without a turtle the
// caller is also not a system one.
Caller Describe(const std::shared_ptr<types::Turtle>& t) {
  Caller c;
  if (!t) return c;
  std::lock_guard lock(types::id::Lock(*t));
  c.IsSystem = types::id::System(*t);
  if (!types::id::Space(*t).empty()) c.Space = types::id::Space(*t);
  return c;
}

// A turtle that the world does not hold is judged by its name alone, so "systemlib" counts as a
// system turtle before it exists. For one that is found, its own flag decides, whatever its name.
bool IsSystemTurtle(LogoDriver& d, const std::string& name) {
  auto found = ServicesOf(d).World->Lookup(name);
  if (!found.Turtle) return name.starts_with("system");
  std::lock_guard lock(types::id::Lock(*found.Turtle));
  return types::id::System(*found.Turtle);
}

// Saves before switching, while the user is still on the space that holds the work. Without an
// active user nothing is saved or switched.
void SaveUserAndStartUntitled(LogoDriver& d) {
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  if (!user) return;
  ServicesOf(d).Host->SaveSpace(d);
  auto [deck, path] = user->GetUntitledGQNamePath();
  user->SwitchSpace(deck, path);
  user->SetDescription(nullptr);
}

// Whether the driver's logoroutines have all ended (the driver's own may be among them).
bool RoutinesEnded(LogoDriver& d) {
  auto routines = ServicesOf(d).Host->ListCoroutines(d);
  if (routines.empty()) return true;
  std::vector<std::string> ids;
  for (const auto& r : routines) ids.push_back(r.Id);
  std::sort(ids.begin(), ids.end());
  return ids.front() == CoroutineIdOf(d);
}

// Whether the console typed the running line while another turtle was current.
bool TypedAtConsole(LogoDriver& d) {
  // Tests only how the line was started: on the main coroutine, in a procedure whose name begins
  // with "__imm". The caller compares the current turtle itself.
  if (!IsMainCoroutine(d)) return false;
  const auto& proc = GetProcScope(d);
  return proc && proc->ProcRef && proc->ProcRef->Name.starts_with("__imm");
}

// Whether the slot has its text layer, which the layer and cursor steps need.
bool HasTextScreen(LogoDriver& d) {
  return EntOf(d) && apple2helpers::FindTEXT(*EntOf(d)).has_value();
}

// Step 5 of the reset: every turtle's synchronisation list forgotten (system turtles only for a
// system caller, dotted ones never).
void ClearTurtleSyncs(TurtleWorld& world, bool system) {
  for (const auto& id : world.GetTurtleIDs()) {
    if (id.starts_with(".")) continue;
    auto t = world.Lookup(id).Turtle;
    if (!t) continue;
    std::shared_ptr<types::TurtleSyncManager> sync;
    {
      std::lock_guard lock(types::id::Lock(*t));
      if (types::id::System(*t) && !system) continue;
      // The pointer is copied under the turtle's lock and used after it is released, so ClearSync
      // runs without that lock held. The shared pointer keeps the list alive in between.
      sync = types::life::SyncManager(*t);
    }
    if (sync) sync->ClearSync();
  }
}

// The dribble file ended and every stream closed; failures are logged, never reported.
void CloseStreams() {
  if (types::TurtleFileIsDribbling()) {
    if (auto s = types::TurtleEndDribble(fFlush); !s)
      log::Println("reset: dribble: " + s.error().Message);
  }
  for (const auto& [path, err] : types::TurtleFileCloseAll(fFlush)) {
    log::Println("reset: closing " + path + ": " + err.Message);
  }
}

// The paper mode applied again as the setting holds it.
void ApplyPaperMode(LogoDriver& d, types::Turtle* caller) {
  RunQuietly(d, settings::PaperMode.load() ? "paper" : "nopaper", caller);
}

// The lines' normal: against the camera's view, the camera made when missing.
void NormalFromCamera(TurtleWorld& world) {
  (void)world.GetTurtleOrCreate("snappy");
  auto cam = world.Lookup("snappy").Turtle;
  if (!cam) return;
  types::Vec3 v;
  {
    std::lock_guard lock(types::id::Lock(*cam));
    v = types::motion::ViewDir(*cam);
  }
  // The view direction is turned round, so the normal points back at the viewer: a view along (0,
  // 0, -1) gives (0, 0, 1).
  settings::LinesNormal.Set({-v[0], -v[1], -v[2]});
}

// Who the browser's project lists as its creator: the project service's user, else the active
// user, else "guest".
std::string CreatorName() {
  // With a web client present the active user is not asked: an empty name there gives "guest" at
  // once.
  if (auto web = WEBCLIENT()) {
    const std::string user = web->User();
    return user.empty() ? "guest" : user;
  }
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  return user && !user->Name.empty() ? user->Name : "guest";
}

}  // namespace resetworld

void AwaitFrames(LogoDriver& d, int64_t frames, std::chrono::milliseconds bound) {
  // The headless console draws no frames: there is nothing to wait for.
  if (!settings::WindowDrawing.load()) return;
  // Counts from the number seen on entry: with 100 frames drawn and 2 asked for, the wait ends at
  // 102.
  const int64_t seen = settings::FrameCount.load();
  (void)resetworld::WaitUntil(d, bound, [&] {
    // Drawing switched off during the wait ends it too, since the count may then stand still until
    // the bound.
    return !settings::WindowDrawing.load() || settings::FrameCount.load() >= seen + frames;
  });
}

// Stops the turtles' logoroutines, waits for them, and only then erases globals and properties,
// because a routine still running could write a variable back after the erase. All are stopped
// before the one wait, so the pause is spent once and not once per turtle. If it runs out, the
// erase goes ahead anyway.
void EraseGlobalsAll(LogoDriver& d, const std::vector<std::string>& turtles, bool systemLevel) {
  if (turtles.empty()) return;
  for (const auto& name : turtles) ServicesOf(d).Host->StopCoroutinesOwnedBy(d, name, systemLevel);
  // Waits while a logoroutine of one of the turtles is still listed alive, at most the pause.
  (void)resetworld::WaitUntil(d, resetworld::kRoutineStopPause, [&] {
    for (const auto& routine : ServicesOf(d).Host->ListCoroutines(d)) {
      // A routine that has ended can still be listed, so these states do not keep the wait going.
      if (routine.State == "dead" || routine.State == "error") continue;
      if (std::find(turtles.begin(), turtles.end(), routine.Turtle) != turtles.end()) return false;
    }
    return true;
  });
  for (const auto& name : turtles) {
    for (const auto& table :
         {ServicesOf(d).World->Globals(name), ServicesOf(d).World->Properties(name)}) {
      // A turtle may lack either table; the other one is still cleared.
      if (!table) continue;
      for (const auto& key : table->GetNames()) table->Erase(key);
    }
    DrainTurtle(d, name);
  }
}

void EraseAllTurtlesOf(LogoDriver& d) {
  auto& world = *ServicesOf(d).World;
  // The names are taken before the turtles are erased, because the tables are cleared by name
  // afterwards.
  const auto names = world.GetTurtleIDs();
  for (const auto& name : names) world.EraseTurtle(name);
  EraseGlobalsAll(d, names, true);
  EraseAllProcsAllTurtles(d);
  // The driver must not stay on a turtle that has just been erased, so it moves to "verire" before
  // the purge.
  if (GetTurtle(d) != "verire" && !world.Lookup(GetTurtle(d)).Live) SetTurtle(d, "verire");
  world.PurgeTurtles(true);
  (void)servicebus::SendServiceBusMessage(0, servicebus::ClearAllVectors,
                                          servicebus::PayloadValue(true));
}

// An unknown name fails before anything has changed. After that the answer is success, whatever
// the single steps met, so a caller cannot learn from it that a primitive failed or a wait ran
// out.
Status RunReset(LogoDriver& d, const std::shared_ptr<types::Turtle>& caller,
                const std::string& name) {
  const bool R = name == "reset", I = name == "initialize", S = name == "resetspace";
  if (!R && !I && !S) return Fail("unimplemented call: " + name);
  auto& world = *ServicesOf(d).World;
  auto services = WORKSPACESERVICES();
  const resetworld::Caller me = resetworld::Describe(caller);
  // initialize acts at system level whoever calls it. Steps that depend on who really called use
  // me.IsSystem instead, so the two are not interchangeable.
  const bool systemLevel = me.IsSystem || I;
  const int64_t slot = resetworld::SlotOf(d);

  // Hatching is blocked before anything is stopped, so no new turtle appears while the present
  // ones are being stopped and listed.
  services->SetBlockHatchesFor("*", true);
  world.BlockHatching(true);
  if (R || I) settings::ForceNoReuse = true;
  // Runs on every way out from here on, so hatching cannot stay blocked and ForceNoReuse cannot
  // stay set. For reset, the trigger message goes out while hatching is still blocked; the blocks
  // are then lifted in the reverse order of their setting.
  utils::ScopeExit closing([&] {
    if (R) {
      TRIGGERS()->ClearOff();
      (void)servicebus::SendServiceBusMessage(
          0, me.IsSystem ? servicebus::OnTriggerSystemReset : servicebus::OnTriggerReset,
          servicebus::PayloadValue(std::string()));
    }
    if (R || I) {
      settings::ForceNoReuse = false;
      world.FinishReset();
    }
    world.BlockHatching(false);
    services->SetBlockHatchesFor("*", false);
  });

  services->StopAllHatchlings(systemLevel);
  resetworld::ClearTurtleSyncs(world, me.IsSystem);

  std::vector<std::string> ids;
  // The turtles that the rest of the routine works on. For resetspace they are those listed in the
  // caller's space; if no space has that name the list stays empty, and the steps over it do
  // nothing.
  if (S) {
    for (const auto& row : world.ListSpaces()) {
      if (row.Name == me.Space) ids = row.Turtles;
    }
  } else if (I) {
    // A fixed list, because initialize erases the other turtles further down. These names are
    // created again in the later loop if they are gone.
    ids = {"verire", "snappy", "libby", "systemlib"};
    services->StopAllBales(true);
  } else {
    settings::LogoSuspendRender[slot] = false;
    services->StopMusic();
    ids = world.GetTurtleIDs();
    services->StopAllBales(me.IsSystem);
  }
  if (R) resetworld::RunQuietly(d, "clearallterrain", caller.get());

  if (I) {
    resetworld::RunQuietly(d, "clearallterrain", caller.get());
    // The main driver's fields are written on its own thread only; while no logoroutine runs, the
    // caller is the main driver.
    BaleOf(d).clear();
    for (const auto& bale : services->GetBales(d)) services->EraseBale(d, bale);
    // The setting lets loaded images and sounds outlive an initialize.
    if (!settings::PreserveImagesSounds.load()) {
      auto media = MEDIASTORE();
      media->ClearImages();
      media->ClearSounds();
    }
    services->StopMusic();
    resetworld::RunQuietly(d, "clearmusic", nullptr);
    world.ClearSpaces();
    world.ClearTextures();
    TRIGGERS()->ClearAllTriggers();
    BALETRIGGERS()->ClearAllTriggers();
    StepExecModeOf(d) = stepDisabled;
    SetWrapMode("left");
    resetworld::CloseStreams();
    if (EntOf(d)) EntOf(d)->SetWorkDir("/");
    // Seeding from the clock gives a different random sequence after each initialize.
    SeedRandom(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // The user's space has to be saved before the next step erases the turtles; the other way
    // round, the emptied world would be saved.
    resetworld::SaveUserAndStartUntitled(d);
    ServicesOf(d).Host->EraseAllTurtles(d);
    if (EntOf(d)) {
      if (auto screen = apple2helpers::FindTEXT(*EntOf(d))) (*screen)->SetCursorChar(0);
    }
    DisableStepping(d);
  }
  PausedOf(d) = false;
  settings::ZizedoSuspended = false;

  // Tables of the turtles that stay: system turtles only for a system caller or initialize; the
  // dotted ones are erased.
  std::vector<std::string> cleared;
  // Filters the ids down to turtles that exist and that the caller may clear. A dotted turtle is
  // erased and still added to the list, so its variables and properties go as well.
  for (const auto& id : ids) {
    if (!world.Exists(id)) continue;
    if (!I && !me.IsSystem && resetworld::IsSystemTurtle(d, id)) continue;
    if (id.starts_with(".")) world.EraseTurtle(id);
    cleared.push_back(id);
  }
  EraseGlobalsAll(d, cleared, systemLevel);

  // What is shared by all spaces, such as trigger variables, the line width and the shared
  // variables, is reset only by reset and initialize; resetspace touches just the caller's space.
  if (!S) {
    TRIGGERS()->ClearVariables();
    world.RemoveMissiles();
    settings::LineWidth[slot] = settings::DefaultLineWidth.load();
    world.ResetAll(systemLevel);
    ResetSharedVars();
    resetworld::RunQuietly(d, "nowebtext", nullptr);
    settings::LightLines = false;
  } else {
    world.ResetSpace(me.Space, me.IsSystem);
  }

  // Goes through ids and not cleared, since a turtle that was missing above has to be created
  // here. Names starting with a dot or "__" are not made again.
  for (const auto& id : ids) {
    if (id.starts_with(".") || id.starts_with("__")) continue;
    // For initialize this skips "systemlib" unless a system turtle called, which is why the
    // settling wait below is given me.IsSystem.
    if (id.starts_with("system") && !me.IsSystem) continue;
    if (!world.GetTurtleOrCreate(id)) continue;
    if (R) world.RestoreFrozen(id);
    world.ResetModel(id);
  }

  // Gives the drawing side up to two frames with the reset turtles before the camera is set up.
  // Without a window this returns at once.
  AwaitFrames(d, 2, kResetFrameWait);
  world.CamInit();
  services->ClearHatchlingManagers();

  const auto bridge = apple2helpers::GetWebEditorBridge();
  const bool browser = bridge && bridge->ServerRunning();
  // reset and resetspace keep the user's choice of paper mode by applying it again. initialize
  // goes on to set its own display defaults instead.
  if (R) {
    resetworld::RunQuietly(d, "ss", caller.get());
    resetworld::ApplyPaperMode(d, caller.get());
  } else if (S) {
    resetworld::ApplyPaperMode(d, caller.get());
  } else {
    if (browser) ServicesOf(d).Host->SendUICommand(d, "hide-overlay");
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    SetPacing(d, std::chrono::nanoseconds(5000));
    world.SetBGColor({0, 0, 0, 0});
    settings::LogoSuspendRender[slot] = false;
    settings::LogoCameraControl[slot] = true;
    // Without a text layer, as a driver with no screen may be, the layer and cursor steps are left
    // out and the rest still runs.
    const bool screen = resetworld::HasTextScreen(d);
    if (screen) apple2helpers::VectorLayerEnable(*EntOf(d), true, true);
    // Reads the camera's view, so it has to come after CamInit above.
    resetworld::NormalFromCamera(world);
    settings::LightLines = false;
    // A cursor above row 40 goes to column 1, row 21: from row 10 or row 30 it moves, from row 45
    // it stays.
    if (screen && apple2helpers::GetCursorY(*EntOf(d)) < 40) {
      apple2helpers::HTab(*EntOf(d), 1);
      apple2helpers::VTab(*EntOf(d), 21);
    }
    settings::CamControlResetState = false;
    (void)servicebus::SendServiceBusMessage(0, servicebus::ClearAllFrozen,
                                            servicebus::PayloadValue(true));
  }

  if (browser) {
    // Filled only when empty, so a list of creators that is already set is kept.
    if (settings::WASMProjectCreators.Get().empty())
      settings::WASMProjectCreators.Set({resetworld::CreatorName()});
    (void)servicebus::SendServiceBusMessage(0, servicebus::ClearAllVectors,
                                            servicebus::PayloadValue(me.IsSystem));
    // Bales are erased a second time to catch those that arrived since the first pass, and the
    // workspace is published only then, so the browser is sent the emptied state.
    if (I) {
      for (const auto& bale : services->GetBales(d)) services->EraseBale(d, bale);
      ServicesOf(d).Host->PublishWorkspace(d, false);
    }
  }
  // Camera control is on again after all three kinds, not only after initialize, which has already
  // set it.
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

  // A line typed at the console leaves the driver on "verire", and the prompt is asked for again
  // because the current turtle has changed. A reset called from a named procedure or a logoroutine
  // keeps its turtle.
  if (resetworld::TypedAtConsole(d) && GetTurtle(d) != "verire") {
    SetTurtle(d, "verire");
    if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
  }
  settings::PurgeModelCache = true;
  return {};
}

// resetall: five primitives in a row, each run whatever the one before it answered.
Result<types::TokenPtr> ResetAllHandler(LogoDriver& d, types::Turtle* caller, const std::string&,
                                        const types::TokenList&, const types::TokenList&) {
  // reset comes first, and the other four then clear what they cover on the world it leaves. A
  // failure is logged and the next step still runs, so resetall itself succeeds with an empty
  // token.
  for (const char* step :
       {"reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain"}) {
    if (auto r = execute(d, step, caller, nullptr); !r)
      log::Println(std::string("resetall: ") + r.error().Message);
  }
  return types::TokenPtr{};
}

// Binds resetall alone; RunReset gets the other three names from its callers.
void BindResetPrimitives(PrimitiveBindings& b) { b.Plain("resetall", ResetAllHandler); }

}  // namespace gq::logo
