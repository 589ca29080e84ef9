/*
 * Keeps the triggers of each owner by kind and name, matches events against them and launches
 * their handlers. RunTriggers gathers the triggers under mu_ and passes each one that fits to
 * LaunchTrigger. Queued and running instances are followed by one waiting thread, which works
 * through the list of served triggers under a second lock, wait_mu_. Where both locks are needed,
 * mu_ is taken first. A removed trigger may still be held by that thread or by a caller's
 * snapshot, so removal also marks the trigger itself as destroyed.
 */
#include "core/dialect/logo/exec/trigger_registry.h"

#include <algorithm>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/logo_var_table.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

// Null stands for "no filter", whether the argument token is missing or has no list.
types::TokenListPtr TriggerArgsOf(const TriggerPtr& t) {
  return t->TriggerArgs && t->TriggerArgs->List ? t->TriggerArgs->List : nullptr;
}

// Whether the event passes the trigger's filter; a near-missile event becomes the missile's name.
bool PassesTriggerFilter(const TriggerPtr& t, const std::string& kind, types::TokenListPtr& event) {
  const auto filter = TriggerArgsOf(t);
  const auto first = event && !event->Content.empty() ? event->Content.front() : nullptr;
  if (kind == "keyp") {
    // Without a filter every key passes. With the filter [a b] the key "b" passes and "c" does
    // not.
    if (!filter || filter->Content.empty()) return true;
    const std::string key = first ? std::string(first->Content) : std::string();
    return std::ranges::any_of(filter->Content,
                               [&](const auto& item) { return item && item->Content == key; });
  }
  if (kind == "buttonp") {
    if (!filter || filter->Content.empty()) return true;
    // Buttons are compared as numbers, not as text; an event without arguments counts as button 0.
    const int64_t n = first ? types::AsInteger(first) : 0;
    return std::ranges::any_of(
        filter->Content, [&](const auto& item) { return item && types::AsInteger(item) == n; });
  }
  if (kind == "nearmissile") {
    // The filter holds a class and a limit, the event the turtle, the missile's name, its class
    // and the measured value. Unlike the kinds above, a missing or short filter lets nothing pass.
    if (!filter || filter->Content.size() < 2 || !event || event->Content.size() < 4) return false;
    const auto& c = event->Content;
    // The limit itself is outside: with [* 30] a value of 29.5 passes and 30 does not.
    if (types::AsFloat(c[3]) >= types::AsFloat(filter->Content[1])) return false;
    if (t->Turtle != std::string(c[0]->Content)) return false;
    const std::string cls = types::AsString(filter->Content[0]);
    if (cls != "*" && cls != std::string(c[2]->Content)) return false;
    auto named = types::NewTokenList();
    named->Content.push_back(types::Copy(c[1]));
    event = std::move(named);
    return true;
  }
  return true;
}

}  // namespace

// ---- the base's shared operations ----

void TriggerManager::RegisterTriggerForTurtle(LogoDriver& driver, const std::string& kind,
                                              const std::string& name, const std::string& mode,
                                              const types::LogoProcPtr& action,
                                              const std::string& owner,
                                              const types::TokenPtr& args) {
  // The action and the arguments are stored as given, not copied, so the trigger shares them with
  // the caller.
  auto t = std::make_shared<TurtleTriggerState>();
  t->Action = action;
  t->TriggerArgs = args;
  t->Turtle = owner;
  t->Name = name;
  t->Type = kind;
  t->Mode = mode;
  t->Args = {name};
  StoreTrigger(driver, t);
}

TriggerManager::KindTriggers TriggerManager::GetTurtleTriggersType(const std::string& owner,
                                                                   const std::string& kind) {
  KindTriggers out;
  auto all = GetTurtleTriggers(owner);
  auto it = all.Table.find(kind);
  if (it == all.Table.end() || it->second.empty()) return out;
  // The snapshot belongs to this call, so its inner map can be moved out without touching the
  // stored triggers.
  out.Table = std::move(it->second);
  for (const auto& [name, t] : out.Table) out.Names.push_back(name);
  out.Has = true;
  return out;
}

// Works on a snapshot, so no registry lock is held when StoreTrigger takes it for each copy. A
// trigger of the destination with the same kind and name is replaced.
void TriggerManager::Copy(LogoDriver& driver, const std::string& source,
                          const std::string& destination) {
  const auto from = GetTurtleTriggers(source);
  if (!from.Has) return;
  for (const auto& [kind, byName] : from.Table) {
    for (const auto& [name, t] : byName) {
      auto c = t->Copy(name);
      c->Turtle = destination;
      StoreTrigger(driver, c);
    }
  }
}

// ---- the registry ----

TriggerRegistry::TriggerRegistry(bool dotOnly) : dotOnly_(dotOnly) {}

// The thread runs on this object's members, so it has to be joined before they are destroyed.
TriggerRegistry::~TriggerRegistry() { StopWaiting(); }

// The thread is moved out under the lock but joined without it: Wait takes wait_mu_ in each round,
// and a join that held it would never end. The served triggers stay in active_, so ResumeWaiter
// can go on with them.
void TriggerRegistry::StopWaiting() {
  std::jthread waiter;
  {
    std::lock_guard lock(wait_mu_);
    waiter = std::move(waiter_);
  }
  if (waiter.joinable()) {
    waiter.request_stop();
    wake_.notify_all();
    waiter.join();
  }
}

void TriggerRegistry::ResumeWaiter() {
  // Triggers still served when the thread was stopped are taken up by a new one.
  std::lock_guard lock(wait_mu_);
  if (!active_.empty()) StartWaiter();
}

void TriggerRegistry::StartWaiter() {
  // Under wait_mu_: the first trigger served starts the thread, which has nothing to do before.
  if (waiter_.joinable()) return;
  waiter_ = std::jthread([this](std::stop_token st) { Wait(st); });
}

void TriggerRegistry::Filed(LogoDriver& driver, const TriggerPtr& t) {
  // A trigger filed again (a reset) may be launching on its waiting thread, which reads both
  // links: they are written only when they change.
  const auto same = [](const auto& a, const auto& b) {
    // Compares which object the two weak pointers belong to, without locking them. An expired link
    // counts as changed and is written anew.
    return !a.owner_before(b) && !b.owner_before(a) && !a.expired();
  };
  const std::weak_ptr<TriggerRegistry> registry = weak_from_this();
  if (!same(t->Registry, registry)) t->Registry = registry;
  // The main driver is preferred as launcher, and the calling driver stands in if there is none.
  // The link is weak, so a trigger does not keep a driver alive.
  std::weak_ptr<LogoDriver> launcher = MainDriver(driver);
  if (launcher.expired()) launcher = driver.weak_from_this();
  if (!same(t->Launcher, launcher)) t->Launcher = launcher;
  // Filing makes a trigger live again but leaves Disabled as it is; ResetAll clears that flag
  // itself.
  t->Destroyed = false;
  t->Awaiting = true;
}

void TriggerRegistry::StoreTrigger(LogoDriver& driver, const TriggerPtr& t) {
  if (!t) return;
  // mu_ stays held during the calls into the world below, so code that reports near misses must
  // let go of the world's own lock before it calls RunTriggers.
  std::lock_guard lock(mu_);
  if (auto* world = driver.services.World.get(); world && t->Type == "nearmissile") {
    // The owner's threshold is the largest of its near-missile triggers; nothing lowers it.
    world->SetMissileNearTrigger(t->Turtle, true);
    const auto args = TriggerArgsOf(t);
    if (args && args->Content.size() >= 2) {
      // With limits of 30 and then 20 the world keeps 30, and PassesTriggerFilter still holds the
      // second trigger to its own 20.
      const double threshold = types::AsFloat(args->Content[1]);
      if (threshold > world->MissileThreshold(t->Turtle))
        world->SetMissileThreshold(t->Turtle, threshold);
    }
  }
  auto& slot = owners_[t->Turtle][t->Type][t->Name];
  // The replaced trigger is marked because the waiting thread may still hold it: its queue is no
  // longer started, while running handlers finish. Storing the same object again must not mark it.
  if (slot && slot != t) {
    slot->Destroyed = true;
    slot->Awaiting = false;
  }
  slot = t;
  Filed(driver, t);
  ResumeWaiter();
}

TriggerPtr TriggerRegistry::GetTrigger(const std::string& owner, const std::string& kind,
                                       const std::string& name) {
  std::lock_guard lock(mu_);
  // Looked up with find at each level, since operator[] would leave empty entries behind for names
  // that do not exist.
  const auto o = owners_.find(owner);
  if (o == owners_.end()) return nullptr;
  const auto k = o->second.find(kind);
  if (k == o->second.end()) return nullptr;
  const auto n = k->second.find(name);
  return n == k->second.end() ? nullptr : n->second;
}

// Returns copies of the maps, so the caller can walk them without the lock. The triggers in them
// are the stored ones, and changes to them are seen by everyone. Kinds without triggers are left
// out, and Has is false if none remain.
TriggerManager::OwnerTriggers TriggerRegistry::GetTurtleTriggers(const std::string& owner) {
  OwnerTriggers out;
  std::lock_guard lock(mu_);
  const auto o = owners_.find(owner);
  if (o == owners_.end()) return out;
  for (const auto& [kind, byName] : o->second) {
    if (byName.empty()) continue;
    out.Kinds.push_back(kind);
    out.Table[kind] = byName;
  }
  out.Has = !out.Kinds.empty();
  return out;
}

// Gives the same result as the base's version but copies one kind instead of all of the owner's
// triggers.
TriggerManager::KindTriggers TriggerRegistry::GetTurtleTriggersType(const std::string& owner,
                                                                    const std::string& kind) {
  KindTriggers out;
  std::lock_guard lock(mu_);
  const auto o = owners_.find(owner);
  if (o == owners_.end()) return out;
  const auto k = o->second.find(kind);
  if (k == o->second.end() || k->second.empty()) return out;
  out.Table = k->second;
  for (const auto& [name, t] : out.Table) out.Names.push_back(name);
  out.Has = true;
  return out;
}

int64_t TriggerRegistry::CountTriggersOfType(const std::string& kind) {
  std::lock_guard lock(mu_);
  int64_t n = 0;
  for (const auto& [owner, kinds] : owners_) {
    if (auto k = kinds.find(kind); k != kinds.end()) n += static_cast<int64_t>(k->second.size());
  }
  return n;
}

// Offers one event to the triggers of its kind and launches those that are enabled and whose
// filter it passes. Launch errors are dropped, so one failing handler does not keep the event from
// the rest.
void TriggerRegistry::RunTriggers(LogoDriver& driver, const std::string& kind,
                                  const types::TokenListPtr& args) {
  bool counted = false;
  // The triggers are gathered under the lock and launched after it: a launch makes routines
  // and turtles, and nothing else is taken while the registry's lock is held.
  std::vector<TriggerPtr> matched;
  {
    std::lock_guard lock(mu_);
    auto gather = [&](const std::string& owner, const TriggerKinds& kinds) {
      // The registry made with dotOnly answers for owners whose names start with a dot and passes
      // over all others.
      if (dotOnly_ && !owner.starts_with('.')) return;
      const auto k = kinds.find(kind);
      if (k == kinds.end()) return;
      for (const auto& [name, t] : k->second) {
        // Counted before the flags are looked at, so a disabled flag trigger still prevents the
        // message that none is defined.
        counted = true;
        matched.push_back(t);
      }
    };
    // The triggers of "verire" come first, the other owners after it in map order.
    if (auto v = owners_.find("verire"); v != owners_.end()) gather(v->first, v->second);
    for (const auto& [owner, kinds] : owners_) {
      if (owner != "verire") gather(owner, kinds);
    }
  }
  for (const auto& t : matched) {
    // The lock is free again, so a trigger may have been removed or disabled since it was
    // gathered, even by a handler launched earlier in this loop.
    if (t->Disabled.load() || t->Destroyed.load()) continue;
    if (t->Mode == "block" && t->HasExecuting()) continue;
    // Each trigger gets its own copy, because a near-missile match replaces the event with the
    // missile's name and the next trigger still needs all four values.
    auto event = types::Copy(args);
    if (!PassesTriggerFilter(t, kind, event)) continue;
    (void)LaunchTrigger(driver, t, types::Copy(event));
  }
  if (kind == "flag" && !counted) {
    servicebus::SendServiceBusMessage(
        0, servicebus::GeneralError,
        servicebus::PayloadValue(std::string("@There is no flag trigger defined.")));
  }
}

void TriggerRegistry::TerminateTriggersForTurtleOrBale(LogoDriver& driver, const std::string& bale,
                                                       const std::string& turtle) {
  // A snapshot again: the loop kills routines, which must not happen with mu_ held.
  const auto found = GetTurtleTriggers(bale.empty() ? turtle : bale);
  for (const auto& [kind, byName] : found.Table) {
    for (const auto& [name, t] : byName) t->TerminateTriggersForTurtle(driver, turtle);
  }
}

// Marks the matching triggers as finished; an empty owner or kind matches all. The caller holds
// mu_ and erases the entries afterwards, since erasing alone would not tell the waiting thread,
// which has its own pointers.
void TriggerRegistry::EndWaits(const std::string& owner, const std::string& kind) {
  for (auto& [o, kinds] : owners_) {
    if (!owner.empty() && o != owner) continue;
    for (auto& [k, byName] : kinds) {
      if (!kind.empty() && k != kind) continue;
      for (auto& [name, t] : byName) {
        t->Disabled = true;
        t->Destroyed = true;
        t->Awaiting = false;
      }
    }
  }
}

void TriggerRegistry::ClearAllTriggers() {
  std::lock_guard lock(mu_);
  EndWaits("", "");
  owners_.clear();
}

void TriggerRegistry::ClearTurtleTriggers(const std::string& owner) {
  std::lock_guard lock(mu_);
  if (!owners_.contains(owner)) return;
  EndWaits(owner, "");
  owners_.erase(owner);
}

void TriggerRegistry::ClearTurtleTriggersType(const std::string& owner, const std::string& kind) {
  std::lock_guard lock(mu_);
  auto o = owners_.find(owner);
  if (o == owners_.end()) return;
  EndWaits(owner, kind);
  o->second.erase(kind);
}

bool TriggerRegistry::RemoveTrigger(const std::string& owner, const std::string& kind,
                                    const std::string& name) {
  std::lock_guard lock(mu_);
  auto o = owners_.find(owner);
  if (o == owners_.end()) return false;
  auto k = o->second.find(kind);
  if (k == o->second.end()) return false;
  auto n = k->second.find(name);
  if (n == k->second.end()) return false;
  // Marked before the entry goes, because afterwards the table no longer leads to the trigger.
  n->second->Disabled = true;
  n->second->Destroyed = true;
  n->second->Awaiting = false;
  k->second.erase(n);
  // Emptied maps are removed from the inside out, so an owner without triggers leaves nothing
  // behind.
  if (k->second.empty()) o->second.erase(k);
  if (o->second.empty()) owners_.erase(o);
  return true;
}

// The result says whether the trigger exists, not which state it is in now.
bool TriggerRegistry::ToggleTrigger(const std::string& owner, const std::string& kind,
                                    const std::string& name) {
  std::lock_guard lock(mu_);
  auto o = owners_.find(owner);
  if (o == owners_.end()) return false;
  auto k = o->second.find(kind);
  if (k == o->second.end()) return false;
  auto n = k->second.find(name);
  if (n == k->second.end()) return false;
  n->second->Disabled = !n->second->Disabled.load();
  return true;
}

// Calls f for every stored trigger. The caller must hold mu_, and f must neither take it again nor
// add or remove entries.
template <class F>
static void EachStoredTrigger(std::map<std::string, TriggerKinds>& owners, F&& f) {
  for (auto& [owner, kinds] : owners)
    for (auto& [kind, byName] : kinds)
      for (auto& [name, t] : byName) f(owner, kind, t);
}

void TriggerRegistry::ClearVariables() {
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_, [](const auto&, const auto&, const TriggerPtr& t) {
    // The table is replaced, not emptied, so a holder of the old one keeps its values.
    if (t->Action) t->Action->PVars = types::NewLogoVarTable();
  });
}

void TriggerRegistry::ClearOff() {
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_,
                    [](const auto&, const auto&, const TriggerPtr& t) { t->Disabled = false; });
}

void TriggerRegistry::SetDisable(bool on) {
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_,
                    [&](const auto&, const auto&, const TriggerPtr& t) { t->Disabled = on; });
}

void TriggerRegistry::SetDisableForTurtle(const std::string& owner, bool on) {
  std::lock_guard lock(mu_);
  auto o = owners_.find(owner);
  if (o == owners_.end()) return;
  for (auto& [kind, byName] : o->second)
    for (auto& [name, t] : byName) t->Disabled = on;
}

// Besides setting the flag, either way, this empties the queue and lets go of the running
// instances; SetDisable and SetDisableForTurtle change the flag alone.
void TriggerRegistry::SetDisableType(const std::string& kind, bool on) {
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_, [&](const auto&, const std::string& k, const TriggerPtr& t) {
    if (k != kind) return;
    t->Disabled = on;
    (void)t->Drain();
  });
}

// Disables and drains all triggers under mu_, then halts the collected routines once the lock is
// free.
void TriggerRegistry::DisableAll(LogoDriver& driver) {
  std::vector<TriggerInstancePtr> stop;
  {
    std::lock_guard lock(mu_);
    EachStoredTrigger(owners_, [&](const std::string& owner, const auto&, const TriggerPtr& t) {
      t->Disabled = true;
      auto running = t->Drain();
      // System triggers are disabled and drained like the rest, but their running routines are not
      // halted.
      if (!IsSystemOwner(owner)) stop.insert(stop.end(), running.begin(), running.end());
    });
  }
  // Asked to stop, not waited for: a handler may be the one halting.
  (void)driver;
  for (const auto& inst : stop) {
    if (auto r = inst->Routine.lock()) {
      // Set before the halt is raised, so that it is already on when the routine reacts.
      r->SuppressErrors = true;
      r->RaiseHalt();
    }
  }
}

void TriggerRegistry::ResetAll(LogoDriver& driver) {
  // The halt flags stay: a halt during a reset or a load still ends it. The flag run clears
  // them itself before it resets the triggers.
  std::string turtle;
  // The turtle of the current scope decides whose reset this is; the driver's own turtle stands in
  // if the scope names none.
  if (driver.S && !driver.S->Turtle.empty()) {
    turtle = driver.S->Turtle;
  } else {
    turtle = driver.GetTurtle();
  }
  const bool system = IsSystemOwner(turtle);
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_, [&](const std::string& owner, const auto&, const TriggerPtr& t) {
    // A reset from an ordinary turtle leaves the system triggers as they are.
    if (!system && IsSystemOwner(owner)) return;
    // Makes a spent "once" trigger usable again. The drain that follows ensures that a handler
    // still running cannot disable it when it ends.
    t->Disabled = false;
    (void)t->Drain();
    // The waiting thread serves the trigger anew from its next cycle; nothing waits here.
    Filed(driver, t);
  });
  // A reset may follow StopWaiting, so the thread is started again if triggers are still served.
  ResumeWaiter();
}

void TriggerRegistry::TidyAll(LogoDriver& driver, int64_t maxWidth) {
  std::lock_guard lock(mu_);
  EachStoredTrigger(owners_, [&](const auto&, const auto&, const TriggerPtr& t) {
    if (t->Action) TidyProc(driver, t->Action, maxWidth);
  });
}

// ---- the waiting thread ----

void TriggerRegistry::Serve(const TriggerPtr& t) {
  // The exchange lets one caller through, so a trigger is in active_ at most once. Cycle clears
  // Served when it drops the trigger.
  if (t->Served.exchange(true)) return;
  {
    std::lock_guard lock(wait_mu_);
    active_.push_back(t);
    StartWaiter();
  }
  wake_.notify_all();
}

size_t TriggerRegistry::Served() {
  std::lock_guard lock(wait_mu_);
  return active_.size();
}

// Repeats Cycle until asked to stop, sleeping in between: without limit when nothing is served,
// otherwise for one cycle.
void TriggerRegistry::Wait(std::stop_token stop) {
  while (!stop.stop_requested()) {
    const bool busy = Cycle();
    std::unique_lock lock(wait_mu_);
    if (!busy && active_.empty()) {
      // The condition is checked under wait_mu_, so a trigger added since the last cycle is not
      // slept through.
      wake_.wait(lock, stop, [&] { return !active_.empty(); });
    } else {
      // The condition is always false, so a notify does not cut the pause short; it ends with the
      // time or a stop request. A newly served trigger thus waits for the next cycle.
      wake_.wait_for(lock, stop, std::chrono::nanoseconds(cycle_.load()), [] { return false; });
    }
  }
}

// One round over the served triggers: clears out ended runs, starts at most one queued instance
// per trigger and drops the triggers that have nothing left. Returns whether any are still served.
bool TriggerRegistry::Cycle() {
  std::vector<TriggerPtr> batch;
  {
    std::lock_guard lock(wait_mu_);
    // Worked on as a copy, so that wait_mu_ is free during launches and other threads can add
    // triggers meanwhile.
    batch = active_;
  }
  std::vector<TriggerPtr> idle;
  for (const auto& t : batch) {
    try {
      // Runs that ended without telling (a halt) leave Executing here.
      std::vector<TriggerInstancePtr> ended;
      {
        // The ended instances are collected first and stopped after the lock is released, since
        // StopExecuting takes the same lock and erases from the map walked here.
        std::lock_guard lock(t->Mutex);
        for (const auto& [id, inst] : t->Executing) {
          auto r = inst->Routine.lock();
          if (!r || r->State.load() == LCRStateDead) ended.push_back(inst);
        }
      }
      for (const auto& inst : ended) t->StopExecuting(inst);
      // A destroyed trigger starts nothing more; its running handlers are still seen out.
      if (t->Destroyed.load()) {
        if (!t->HasExecuting()) idle.push_back(t);
        continue;
      }
      TriggerInstancePtr head;
      const std::string& mode = t->Mode;
      const bool serial = mode == "once" || mode == "block" || mode == "queue" || mode == "uqueue";
      const bool parallel = mode == "noqueue" || mode == "unoqueue";
      if (serial || parallel) {
        std::lock_guard lock(t->Mutex);
        // Serial modes wait until no handler runs, parallel ones do not. With three events queued,
        // "queue" starts the second after the first has ended, while "noqueue" starts one per
        // cycle whatever is running.
        if (!t->Queue.empty() && (parallel || t->Executing.empty())) {
          head = t->Queue.front();
          t->Queue.pop_front();
        }
      }
      if (head) {
        // Called without the trigger's lock, which StartExecuting needs. The instance has already
        // left the queue, so it is lost if the launching driver is gone.
        if (auto d = t->Launcher.lock()) (void)LaunchTriggerInstance(*d, t, head);
      }
      if (!t->HasExecuting() && t->QueueSize() == 0) idle.push_back(t);
    } catch (...) {
      // A failed launch drops its instance; the thread goes on.
    }
  }
  if (!idle.empty()) {
    {
      std::lock_guard lock(wait_mu_);
      for (const auto& t : idle) {
        // A Serve that sees the cleared flag must wait for wait_mu_ and therefore adds the trigger
        // after this erase, not before it.
        t->Served = false;
        std::erase(active_, t);
      }
    }
    // An instance queued while the trigger was being dropped brings it back.
    for (const auto& t : idle) {
      // Such an instance's own Serve returned early because Served was still set; without this
      // check it would lie in the queue until another event came.
      if (!t->Destroyed.load() && (t->HasExecuting() || t->QueueSize() > 0)) Serve(t);
    }
  }
  std::lock_guard lock(wait_mu_);
  return !active_.empty();
}

// ---- the record-only registry ----

void RecordTriggerManager::StoreTrigger(LogoDriver&, const TriggerPtr& trigger) {
  if (!trigger) return;
  std::lock_guard lock(mu_);
  // Owners are stored in lower case, so "Gun" and "gun" are one owner here, and the lookups below
  // fold the name the same way. The trigger gets no links and no thread serves it.
  auto& slot = owners_[types::LowerCase(trigger->Turtle)][trigger->Type][trigger->Name];
  if (slot && slot != trigger) slot->Destroyed = true;
  slot = trigger;
}

TriggerPtr RecordTriggerManager::GetTrigger(const std::string& owner, const std::string& kind,
                                            const std::string& name) {
  std::lock_guard lock(mu_);
  const auto o = owners_.find(types::LowerCase(owner));
  if (o == owners_.end()) return nullptr;
  const auto k = o->second.find(kind);
  if (k == o->second.end()) return nullptr;
  const auto n = k->second.find(name);
  return n == k->second.end() ? nullptr : n->second;
}

TriggerManager::OwnerTriggers RecordTriggerManager::GetTurtleTriggers(const std::string& owner) {
  OwnerTriggers out;
  std::lock_guard lock(mu_);
  const auto o = owners_.find(types::LowerCase(owner));
  if (o == owners_.end()) return out;
  for (const auto& [kind, byName] : o->second) {
    if (byName.empty()) continue;
    out.Kinds.push_back(kind);
    out.Table[kind] = byName;
  }
  out.Has = !out.Kinds.empty();
  return out;
}

void RecordTriggerManager::ClearAllTriggers() {
  std::lock_guard lock(mu_);
  for (auto& [owner, kinds] : owners_)
    for (auto& [kind, byName] : kinds)
      for (auto& [name, t] : byName) t->Destroyed = true;
  owners_.clear();
}

void RecordTriggerManager::ClearOff() {
  std::lock_guard lock(mu_);
  for (auto& [owner, kinds] : owners_)
    for (auto& [kind, byName] : kinds)
      for (auto& [name, t] : byName) t->Disabled = false;
}

// ---- the process-wide registries ----

namespace {

// The two registries in use, one for turtles and one for owners with a leading dot, and the lock
// that guards replacing them.
struct Registries {
  std::mutex mu;
  std::shared_ptr<TriggerManager> turtles = std::make_shared<TriggerRegistry>(false);
  std::shared_ptr<TriggerManager> bales = std::make_shared<TriggerRegistry>(true);
};

Registries& Regs() {
  // A local static is built on first use and by one thread only, so the registries do not depend
  // on the order in which globals are set up.
  static Registries r;
  return r;
}

}  // namespace

// Returns a shared pointer, so a caller can finish with its registry even if another one is put in
// place meanwhile.
std::shared_ptr<TriggerManager> TRIGGERS() {
  std::lock_guard lock(Regs().mu);
  return Regs().turtles;
}

std::shared_ptr<TriggerManager> BALETRIGGERS() {
  std::lock_guard lock(Regs().mu);
  return Regs().bales;
}

void SetTriggerRegistries(std::shared_ptr<TriggerManager> turtles,
                          std::shared_ptr<TriggerManager> bales) {
  // Declared before the lock, so they are destroyed after it is released: the end of a registry
  // joins its waiting thread, and a handler launch there may need this same lock.
  std::shared_ptr<TriggerManager> oldT, oldB;
  std::lock_guard lock(Regs().mu);
  oldT = std::move(Regs().turtles);
  oldB = std::move(Regs().bales);
  // Null asks for a new, empty registry, so the two accessors do not return null after a reset.
  Regs().turtles = turtles ? std::move(turtles) : std::make_shared<TriggerRegistry>(false);
  Regs().bales = bales ? std::move(bales) : std::make_shared<TriggerRegistry>(true);
}

}  // namespace gq::logo
