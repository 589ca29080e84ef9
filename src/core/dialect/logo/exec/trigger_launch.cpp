// One trigger's record and the launch of its handler as a logoroutine.

#include <algorithm>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::logo {
namespace {

constexpr const char* kTriggerModes[] = {"queue", "uqueue", "noqueue", "unoqueue", "once", "block"};
constexpr const char* kTriggerKinds[] = {"flag",   "keyp",    "mouse",       "reset",
                                         "paddle", "buttonp", "nearmissile", "systemreset"};

// The routine for the next run: the one made ahead, or a new one when none is ready.
std::shared_ptr<LogoCoroutine> TakePendingRoutine(LogoDriver& d, TurtleTriggerState& t) {
  std::shared_ptr<LogoCoroutine> r;
  {
    // The routine is moved out under the lock, which leaves the slot empty, so two launches at
    // once cannot take the same one.
    std::lock_guard lock(t.Mutex);
    r = std::move(t.PendingCoroutine);
  }
  if (r) return r;
  CoroutineSeed seed = PublishedSeed(d, false);
  seed.Turtle = t.Turtle;
  r = NewLogoCoroutine(d, seed, IsSystemOwner(t.Turtle), nullptr);
  r->Owner = t.Turtle;
  return r;
}

// Runs a flag handler on the main driver, on the thread that RunOnSlot chooses. Errors go out as
// bus messages, because the launch has already returned its status and cannot report them.
void RunFlagOnMain(const std::shared_ptr<LogoDriver>& main, const TriggerPtr& t,
                   const types::TokenListPtr& args) {
  LogoDriver& m = *main;
  log::Println("Begin flag trigger handling for " + t->Type + "/" + t->Turtle);
  // The main driver's earlier stack is dropped, so level 0 in the run below refers to this run's
  // own stack.
  m.Stack = std::make_shared<LogoStack>();
  m.S = m.NewDummyLogoScope();
  if (!m.CreateProcScope(t->Action, args)) return;
  m.SetTurtle("verire");
  if (m.S) {
    m.S->SetTrigger(t);
    if (IsSystemOwner(t->Turtle)) m.S->AllowSystem = true;
  }
  // Set once the handler's scope exists and cleared after the run. If the run throws, the clearing
  // below is skipped and the catch in LaunchTriggerInstance does it instead.
  settings::ZizedoRunning.store(true);
  auto ran = m.ExecTillStackLevelReached(0);
  // A halt is an ordinary end and is not reported. Any other error is sent twice: with its
  // details, where procedure and line are filled in if the scope has a procedure, and as plain
  // text after a "#".
  if (!ran && !IsHalt(ran.error())) {
    const Error& e = ran.error();
    servicebus::LogoProcErrorDetails details;
    details.Error = e.Message;
    details.Turtle = m.GetTurtle();
    if (m.S && m.S->ProcRef) {
      details.Proc = m.ShownProcName(*m.S);
      details.Line = m.S->ProcLine;
    }
    servicebus::SendServiceBusMessage(0, servicebus::LogoProcError,
                                      servicebus::PayloadValue(details));
    servicebus::SendServiceBusMessage(0, servicebus::GeneralError,
                                      servicebus::PayloadValue("#" + e.Message));
  }
  settings::ZizedoRunning.store(false);
  // Sent after a run that succeeded, halted or failed alike.
  servicebus::SendServiceBusMessage(0, servicebus::MainExecComplete,
                                    servicebus::PayloadValue(std::string()));
  log::Println("End flag trigger handling for " + t->Type + "/" + t->Turtle);
}

}  // namespace

bool IsTriggerMode(const std::string& mode) {
  return std::ranges::any_of(kTriggerModes, [&](const char* m) { return mode == m; });
}

// A prefix test: "system" and "system2" both count as system owners.
bool IsSystemOwner(const std::string& owner) { return owner.starts_with("system"); }

bool IsTriggerKind(const std::string& kind) {
  return std::ranges::any_of(kTriggerKinds, [&](const char* k) { return kind == k; });
}

// Writes the trigger back as Logo text: the ON line with name, type, mode and arguments, the raw
// lines of the action, then END. Missing arguments are written as an empty list, so the ON line
// keeps its shape.
std::string TurtleTriggerState::String(LogoDriver& d) const {
  std::string out = "ON \"" + Name + " \"" + Type + " \"" + Mode + " ";
  types::TokenPtr args = TriggerArgs;
  if (!args) {
    args = types::NewToken(types::TokenType::LIST, "");
    args->List = types::NewTokenList();
  }
  out += d.services.Host->DumpObjectStruct(d, args, false);
  if (Action) {
    for (const auto& line : Action->RawDef) out += "\n" + line;
  }
  out += "\nEND";
  return out;
}

// The action and the arguments are copied, so the new trigger does not share them with the old
// one. Running and queued instances, the Disabled flag and the registry links are not taken over;
// Filed sets the links when the copy is stored.
std::shared_ptr<TurtleTriggerState> TurtleTriggerState::Copy(const std::string& newName) const {
  auto c = std::make_shared<TurtleTriggerState>();
  c->Turtle = Turtle;
  c->Name = newName;
  c->Type = Type;
  c->Mode = Mode;
  c->Action = Action ? types::Copy(Action) : nullptr;
  c->TriggerArgs = TriggerArgs ? types::Copy(TriggerArgs) : nullptr;
  c->Args = Args;
  return c;
}

// Executing is keyed by the instance id, so a second run with the same id takes over the entry of
// the first. executing_ is written under the same lock, which keeps it equal to the size of the
// map.
void TurtleTriggerState::StartExecuting(const TriggerInstancePtr& instance) {
  std::lock_guard lock(Mutex);
  instance->Running = true;
  Executing[instance->UUID] = instance;
  executing_.store(Executing.size());
}

// May be called more than once for an instance: by the routine's end handlers, by the registry's
// waiting thread and after a failed launch. The first call that finds the entry does the work.
void TurtleTriggerState::StopExecuting(const TriggerInstancePtr& instance) {
  std::lock_guard lock(Mutex);
  instance->Running = false;
  // A later instance of the same id keeps its entry until it ends.
  if (auto it = Executing.find(instance->UUID); it != Executing.end() && it->second == instance) {
    Executing.erase(it);
  } else {
    // Leaving here matters for "once": a handler that ends after a reset has drained its entry
    // must not disable the trigger again.
    return;
  }
  executing_.store(Executing.size());
  // A "once" trigger is spent when its run ends, so it is disabled and what is queued is dropped
  // until a reset clears Disabled.
  if (Mode == "once") {
    Disabled = true;
    Queue.clear();
  }
}

// With unique set, an instance is dropped if its id is running or queued: while "a" runs, another
// "a" is ignored and "b" is queued. The checks and the push share one lock, so two equal events
// cannot both get in.
void TurtleTriggerState::EnQueue(const TriggerInstancePtr& instance, bool unique) {
  std::lock_guard lock(Mutex);
  if (unique) {
    if (Executing.contains(instance->UUID)) return;
    if (std::ranges::any_of(Queue, [&](const auto& q) { return q->UUID == instance->UUID; }))
      return;
  }
  Queue.push_back(instance);
}

bool TurtleTriggerState::IsUnique(const std::string& uuid) {
  if (Mode != "uqueue" && Mode != "unoqueue") return true;
  std::lock_guard lock(Mutex);
  if (Executing.contains(uuid)) return false;
  return std::ranges::none_of(Queue, [&](const auto& q) { return q->UUID == uuid; });
}

void TurtleTriggerState::TerminateTriggersForTurtle(LogoDriver& d, const std::string& turtle) {
  if (Turtle != turtle) return;
  std::vector<std::string> workers;
  {
    std::lock_guard lock(Mutex);
    for (const auto& [id, inst] : Executing) {
      // The map is about to be cleared, so the worker ids are kept aside for the kill that
      // follows.
      if (inst->Running && !inst->Worker.empty()) workers.push_back(inst->Worker);
      inst->Running = false;
    }
    Executing.clear();
    executing_.store(0);
  }
  // Stopped outside the lock: a handler that ends meanwhile takes it to stop its instance.
  for (const auto& w : workers) (void)KillCoroutine(d, w);
}

// Empties the trigger and hands back what was running. The routines themselves go on; DisableAll
// halts them, other callers leave them be. When such a routine ends, StopExecuting finds no entry
// and changes nothing more.
std::vector<TriggerInstancePtr> TurtleTriggerState::Drain() {
  std::vector<TriggerInstancePtr> running;
  std::lock_guard lock(Mutex);
  for (auto& [id, inst] : Executing) {
    inst->Running = false;
    running.push_back(inst);
  }
  Executing.clear();
  executing_.store(0);
  Queue.clear();
  return running;
}

size_t TurtleTriggerState::QueueSize() {
  std::lock_guard lock(Mutex);
  return Queue.size();
}

std::vector<std::string> TurtleTriggerState::ExecutingIds() {
  std::vector<std::string> ids;
  std::lock_guard lock(Mutex);
  for (const auto& [id, inst] : Executing) ids.push_back(id);
  return ids;
}

// The first event argument identifies the run, which is what the unique modes compare: a word
// gives its content, a list of x and y gives "[x y]". Events without arguments fall back to the
// trigger's name, so they all share one id.
std::string TriggerInstanceId(const TriggerPtr& trigger, const types::TokenListPtr& args) {
  if (!args || args->Content.empty() || !args->Content.front()) return trigger->Name;
  const auto& first = args->Content.front();
  if (first->Type == types::TokenType::LIST) return "[" + types::AsString(first->List) + "]";
  return std::string(first->Content);
}

// Starts one run of the handler and returns the routine's id with a status. An empty status says
// the run was started or handed over, not that it succeeded.
TriggerLaunch LaunchTriggerInstance(LogoDriver& d, const TriggerPtr& t,
                                    const TriggerInstancePtr& instance) {
  if (!t) return {"", Fail("loGO routine needs a trigger state")};
  if (d.HaltImmediate.load()) return {"dummy", std::unexpected(ErrHalt)};
  if (t->Type == "flag" && t->Turtle == "verire") {
    // The main driver's scope stack belongs to the slot's thread: the run goes there.
    auto main = MainDriver(d);
    // The closure holds the driver, the trigger and the arguments itself, so they stay alive
    // however late the slot runs it.
    auto args = instance->Args;
    auto run = [main, t, args] {
      try {
        RunFlagOnMain(main, t, args);
      } catch (const std::exception& e) {
        settings::ZizedoRunning.store(false);
        log::Println(std::string("flag trigger failed: ") + e.what());
      }
    };
    main->services.Host->RunOnSlot(*main, std::move(run));
    return {"zizedo", {}};
  }

  auto r = TakePendingRoutine(d, *t);
  LogoDriver& rd = *r->driver;
  // Worker and Routine are set before the instance enters Executing: the waiting thread takes an
  // entry without a live routine for one that has ended and would remove it.
  instance->Worker = r->CoroutineID;
  instance->Routine = r;
  // Entered before the routine starts, since a short handler may end at once, and its
  // StopExecuting must find the entry it is to remove.
  t->StartExecuting(instance);
  auto fail = [&](const Error& e) -> TriggerLaunch {
    // A handler that never started must not hold its trigger busy.
    t->StopExecuting(instance);
    return {"", std::unexpected(e)};
  };

  rd.SetTurtle(t->Turtle);
  if (rd.services.World) (void)rd.services.World->GetTurtleOrCreate(t->Turtle);
  if (auto pushed = rd.CreateProcScope(t->Action, instance->Args); !pushed)
    return fail(pushed.error());
  if (rd.S) {
    rd.S->SetTrigger(t);
    if (IsSystemOwner(t->Turtle)) rd.S->AllowSystem = true;
  }
  r->Trigger = t;
  r->TriggerExec = instance;
  // The trigger is held weakly: if it is gone when the routine ends, there is no record left to
  // update.
  std::weak_ptr<TurtleTriggerState> weak = t;
  auto ended = [weak, instance](LogoCoroutine&) {
    if (auto tr = weak.lock()) tr->StopExecuting(instance);
  };
  r->OnCompleteHandler = ended;
  r->OnErrorHandler = [ended](LogoCoroutine& c, const Error&) { ended(c); };
  // The end handlers are in place and the routine is registered before it starts, so even a run
  // that ends at once is seen; a failed start takes the registration back.
  RegisterCoroutine(d, r);
  if (auto started = r->StartNoCommand(); !started) {
    DeregisterCoroutine(d, r);
    return fail(started.error());
  }
  // The waiting thread notices a run that ends without either handler (a halt).
  if (auto reg = t->Registry.lock()) reg->Serve(t);
  return {r->CoroutineID, {}};
}

// Turns an event into an instance and either starts it now or queues it, depending on the mode.
// The trigger must not be null, as its name and mode are read at once.
Status LaunchTrigger(LogoDriver& d, const TriggerPtr& t, const types::TokenListPtr& args) {
  auto instance = std::make_shared<TriggerExecutionInstance>();
  instance->UUID = TriggerInstanceId(t, args);
  instance->Args = args;
  const std::string& mode = t->Mode;
  if (mode == "once" || mode == "block") {
    // An event that arrives while the handler runs is dropped, not queued, and this counts as
    // success.
    if (t->HasExecuting()) return {};
    return LaunchTriggerInstance(d, t, instance).Err;
  }
  if (mode == "queue" || mode == "noqueue" || mode == "uqueue" || mode == "unoqueue") {
    // Nothing starts here in the queue modes: Serve hands the trigger to the waiting thread, whose
    // next cycle takes the instance from the queue. A duplicate refused by a unique mode is not
    // reported either.
    t->EnQueue(instance, mode == "uqueue" || mode == "unoqueue");
    if (auto reg = t->Registry.lock()) reg->Serve(t);
  }
  return {};
}

}  // namespace gq::logo
