/*
 * Runs bales, which are groups of numbered turtles that step through the procedures init and main
 * on a pool of worker drivers. StartBale adds members, prepares the workers and starts one loop
 * thread per bale; each pass of that loop gives every enabled member one step and then applies the
 * changes its workers queued. Mutex is held for a whole pass, mainMutex guards the member tables
 * briefly, and the family's agentMu guards the map of bales. Changes go through WithBaleConfig,
 * which waits for the pass or queues into it. Running, Passing, LoopActive and Halting tell other
 * threads how far a loop has come.
 */
#include "core/dialect/logo/exec/bale.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

constexpr auto kBalePausePoll = 5ms;
// The rest between passes is taken without Mutex, which gives threads waiting to change the bale
// their turn.
constexpr auto kBalePassRest = 2ms;

const std::vector<std::string> kInitTemplate = {
    "  ; Put bale turtle init code here.",
    "  ; If you need args, add them to init proc.",
    "  ; ",
    "  ; If init OUTPUTs a list of name value pairs",
    "  ; they will be passed as params to main",
    "  ; and stored as PRIVATE vars.",
    "  ; eg. ",
    "  ; OUTPUT [varname1 val varname2 val]",
    "  print {\"init turtle}",
};
const std::vector<std::string> kMainTemplate = {
    "  ; Put bale turtle main code here",
    "  ; Any items OUTPUT from init should be ",
    "  ; defined here as PRIVATE vars.",
};

// The bale whose pass the calling thread works for.
thread_local const BaleConfig* tlsPassBale = nullptr;

// The length test spares short names the lower-casing; the comparison ignores case.
bool BaleIsSystemName(const std::string& name) {
  return name.size() >= 6 && types::LowerCase(name).starts_with("system");
}

bool BaleCallerIsSystem(LogoDriver& d) { return BaleIsSystemName(d.GetTurtle()); }

// Member 3 of the bale fish is the turtle .fish3. The tables use the bare number, the world uses
// this name.
std::string BaleMemberName(const std::string& bale, int64_t n) {
  return fmt::format(".{}{}", bale, n);
}

Error BaleNoSuchBale(const std::string& name) { return Error{"no such bale " + name}; }

// Makes a fresh list of any input: null gives an empty list, a list is copied, and a single value
// becomes a list of one.
types::TokenListPtr BaleItemsOf(const types::TokenPtr& t) {
  if (!t) return types::NewTokenList();
  if (t->List) return types::Copy(t->List);
  auto one = types::NewTokenList();
  one->Content.push_back(types::Copy(t));
  return one;
}

// Members the change touches; mainMutex is taken here.
void BaleAddMembers(LogoDriver& d, BaleConfig& b, int64_t count) {
  auto world = types::VBuffer();
  for (int64_t i = 0; i < count && world; ++i) {
    // Numbers go on from the last one given: three members get 1 to 3, and two more get 4 and 5
    // even if some were removed meanwhile. A turtle that cannot be made leaves its number unused.
    const int64_t n = b.BaleCounter.fetch_add(1) + 1;
    const std::string name = BaleMemberName(b.Name, n);
    auto t = world->GetTurtleOrCreate(name);
    if (!t) continue;
    {
      std::lock_guard lock(t->tm);
      t->BaleIndex = n;
      t->BaleName = b.Name;
      // All members point at the bale's one table of globals, so a global set by one is seen by
      // the others.
      t->Globals = b.Globals;
    }
    (void)t->Publish();
    {
      std::unique_lock lock(b.mainMutex);
      // The turtle is filled in and published before it enters the table, so a reader of Members
      // never finds it half set up.
      b.Members[n] = t;
    }
    BALETRIGGERS()->Copy(d, b.Name, name);
  }
  std::unique_lock lock(b.mainMutex);
  b.refreshMemberList();
}

// Takes the member out of the tables first and then deletes its turtle, with mainMutex already
// released. It takes that lock exclusively, so the caller must not hold it. The roster of a pass
// under way keeps its entry until the next refresh.
void BaleDropMember(BaleConfig& b, int64_t index, bool clearTrack) {
  {
    std::unique_lock lock(b.mainMutex);
    b.Members.erase(index);
    b.InitComplete.erase(index);
    b.MemberDisabled.erase(index);
    b.MainArgs.erase(index);
    b.MainPriv.erase(index);
    b.refreshMemberList();
  }
  const std::string name = BaleMemberName(b.Name, index);
  if (auto world = types::VBuffer()) world->DeleteTurtle(name);
  if (clearTrack)
    servicebus::SendServiceBusMessage(0, servicebus::ClearTurtleTrack,
                                      servicebus::PayloadValue(name));
  BALETRIGGERS()->ClearTurtleTriggers(name);
}

// Applies the changes the pass's own workers asked for, in the order asked.
void BaleApplyPending(BaleConfig& b) {
  std::vector<std::function<void(BaleConfig&)>> pending;
  {
    std::lock_guard lock(b.pendingMu);
    // The queue is emptied by a swap, so pendingMu is not held while the changes run. They run on
    // the loop thread with Mutex held and therefore must not take it again.
    pending.swap(b.Pending);
  }
  for (auto& change : pending) change(b);
}

// Runs init (proc names it) or main (main is the worker's copy) for the member.
Result<types::TokenPtr> RunProcForBaleMember(BaleConfig& b, LogoDriver& wd, const std::string& proc,
                                             BaleConfig::RosterEntry& m,
                                             const types::TokenListPtr& args,
                                             const types::LogoProcPtr& main) {
  const bool isMain = proc == "main";
  types::LogoProcPtr p = isMain ? main : GetProcForBale(wd, b.Name, proc);
  if (!p) return Fail(fmt::format("bale {} doesn't know how to {}", b.Name, proc));
  // Any other mode fails here for each member, and BaleStep then removes the member.
  if (b.Mode != "consecutive") return Fail("invalid bale execute method");
  const int64_t index = m.Index;
  if (!m.Turtle) {
    log::Printf("cannot get turtle %lld\n", static_cast<long long>(index));
    return Fail(fmt::format("bale turtle {} not found in {}", index, b.Name));
  }
  const std::string& name = m.Name;
  wd.Bale = b.Name;
  // The order matters: a halt sets Halting first and the drivers' flags after it. Clearing the
  // flag may wipe out a halt that has just come, but the test of Halting that follows still sees
  // it.
  wd.HaltImmediate = false;
  if (b.Halting.load()) return std::unexpected(ErrHalt);
  if (isMain) {
    // The private variables are made once, at the member's first main, from what init put out:
    // [speed 5 size 2] sets speed to 5 and size to 2, and a last name without a value is ignored.
    // Later steps use the same table, so values last from step to step.
    if (!m.Priv) {
      auto priv = types::NewLogoVarTable();
      if (m.Pairs && m.Pairs->List) {
        const auto& items = m.Pairs->List->Content;
        for (size_t i = 0; i + 1 < items.size(); i += 2)
          if (items[i]) priv->Set(types::AsString(items[i]), types::Copy(items[i + 1]));
      }
      std::unique_lock lock(b.mainMutex);
      // Stored in the tables as well as in the roster entry, since a rebuilt roster takes it from
      // the tables.
      b.MainPriv[index] = priv;
      m.Priv = std::move(priv);
    }
    // p is this worker's own copy of main, so workers running different members at once do not
    // overwrite each other's table.
    p->PVars = m.Priv;
  }
  wd.turtleId = name;
  wd.SetTurtle(name);
  // The stack a member's run leaves empty serves the next member; one left with scopes (a
  // failure, a halt) or held elsewhere is replaced.
  if (!wd.Stack || wd.StackSize() != 0 || wd.Stack.use_count() != 1) {
    wd.InstallStack(std::make_shared<LogoStack>());
  } else {
    wd.HandlersChanged();
  }
  // While the world stays unchanged, the member's turtle is not searched for again.
  if (m.Known) wd.LoadTurtleAnswers(name, *m.Known);
  Result<types::TokenPtr> result = types::TokenPtr{};
  // The call pushes one scope, and execution goes on until the stack is back at level 0, when the
  // procedure has ended.
  if (auto pushed = wd.CreateProcScope(p, args ? args : types::NewTokenList()); !pushed) {
    result = std::unexpected(pushed.error());
  } else {
    result = wd.ExecTillStackLevelReached(0);
  }
  // Kept from step to step: a member that moves its turtle changes the world every step, and its
  // answers are only emptied (the turtle let go), not made anew.
  if (!m.Known) m.Known = std::make_shared<TurtleAnswers>();
  if (!wd.SaveTurtleAnswers(name, *m.Known)) *m.Known = TurtleAnswers{};
  // A halt is no error to show, and a display failure must not replace the member's own result.
  if (!result && !IsHalt(result.error()) && !settings::SuppressHaltWarnings.load() && wd.ent) {
    try {
      apple2helpers::OSDShow(
          *wd.ent, fmt::format("Error: {} (in bale {}/{})", result.error().Message, b.Name, index));
    } catch (...) {
      // A slot without its display still reports the member's own error.
    }
  }
  wd.HaltImmediate = false;
  return result;
}

// One step of one member on worker i; a failure of any kind removes the member.
void BaleStep(BaleConfig& b, BaleConfig::RosterEntry& m, size_t worker,
              const types::LogoProcPtr& main, const types::TokenListPtr& noArgs) {
  // Starts out as a failure, so only a run that really returned a value counts as success.
  Result<types::TokenPtr> result = Fail("bale member failed");
  const int64_t index = m.Index;
  try {
    LogoDriver& wd = *b.BaleDrivers.at(worker);
    // A member's first step runs init alone; main begins with its next step. If init fails, the
    // member is removed and never reaches main.
    if (m.InitDone) {
      noArgs->Content.clear();
      result = RunProcForBaleMember(b, wd, "main", m, noArgs, main);
    } else {
      result = RunProcForBaleMember(b, wd, "init", m, BaleItemsOf(b.InitArgs), main);
      if (result) {
        std::unique_lock lock(b.mainMutex);
        // These table changes do not raise TablesVersion, so the roster is not rebuilt for them
        // and the entry has to be updated by hand. The entry belongs to this worker alone during
        // the pass.
        b.MainArgs[index] = *result;
        b.InitComplete.insert(index);
        b.MemberDisabled.erase(index);
        m.InitDone = true;
        m.Pairs = *result;
      }
    }
  } catch (const std::exception& e) {
    result = Fail(std::string("crashed: ") + e.what());
  } catch (...) {
    result = Fail("crashed");
  }
  // From here on the step has failed and the member goes. A halt is left out of the log and the
  // error messages, but it removes the member as well.
  if (result) return;
  const Error& e = result.error();
  if (!IsHalt(e)) {
    log::Printf("bale member failed: %lld: %s\n", static_cast<long long>(index), e.Message.c_str());
    servicebus::SendServiceBusMessage(
        0, servicebus::GeneralError,
        servicebus::PayloadValue(
            fmt::format("#Error: {} (in bale member {}/{})", e.Message, b.Name, index)));
  }
  BaleDropMember(b, index, true);
}

// Brings the view and the roster up to the tables; mainMutex held for reading.
void BaleRefreshRoster(BaleConfig& b) {
  b.View.Running = b.Running.load();
  b.View.Stopped = b.Stopped.load();
  b.View.Sync = b.SyncRender.load();
  if (b.RosterVersion == b.TablesVersion) return;
  b.View.Disabled = b.MemberDisabled;
  b.View.List = b.memberList;
  b.Roster.clear();
  b.Roster.reserve(b.Members.size());
  for (const auto& [n, t] : b.Members) {
    // A disabled member gets no roster entry and thus no step, but it stays in the view's list.
    if (b.MemberDisabled.contains(n)) continue;
    BaleConfig::RosterEntry& e = b.Roster.emplace_back();
    e.Index = n;
    e.Turtle = t;
    e.Name = BaleMemberName(b.Name, n);
    e.InitDone = b.InitComplete.contains(n);
    // Private variables and init's output are carried over, so a rebuild in mid-run does not make
    // a member start again.
    if (auto it = b.MainPriv.find(n); it != b.MainPriv.end()) e.Priv = it->second;
    if (auto it = b.MainArgs.find(n); it != b.MainArgs.end()) e.Pairs = it->second;
  }
  b.RosterVersion = b.TablesVersion;
}

// Gives each roster entry one step. Workers draw the next index from a shared counter: with five
// members and two workers, 0 and 1 go out first and whoever finishes sooner takes 2. All threads
// are joined before the return, so nobody uses the roster between passes.
void BaleRunPass(BaleConfig& b) {
  std::vector<types::LogoProcPtr> mains;
  {
    std::shared_lock lock(b.mainMutex);
    BaleRefreshRoster(b);
    mains = b.MainRefs;
  }
  std::vector<BaleConfig::RosterEntry>& members = b.Roster;
  if (members.empty()) return;
  const bool sync = b.SyncRender.load();
  std::vector<std::shared_ptr<types::TurtleBatch>> batches;
  if (sync) {
    for (const auto& m : members) {
      if (!m.Turtle || !m.Turtle->Batch) continue;
      m.Turtle->Batch->StartBatch();
      // Holding the batch itself ensures that it is ended below even if its member is removed
      // during the pass.
      batches.push_back(m.Turtle->Batch);
    }
  }
  std::atomic<size_t> next{0};
  const size_t workers = std::max<size_t>(1, b.BaleDrivers.size());
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (size_t i = 0; i < workers; ++i) {
    threads.emplace_back([&b, &next, &members, &mains, i] {
      // Marks the thread so that bale commands called by a member know they are inside this pass.
      // Without it they would wait for Mutex, which the loop holds until this very thread is done.
      tlsPassBale = &b;
      const types::LogoProcPtr main = i < mains.size() ? mains[i] : nullptr;
      // One argument list for every main of the worker: the calls take nothing from it.
      const auto noArgs = types::NewTokenList();
      // A halt keeps workers from drawing further members; steps already begun end through their
      // driver's HaltImmediate.
      for (size_t k = next.fetch_add(1); k < members.size() && !b.Halting.load();
           k = next.fetch_add(1))
        BaleStep(b, members[k], i, main, noArgs);
      tlsPassBale = nullptr;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& batch : batches) batch->EndBatch();
}

// Takes the members' turtles (and the scratch turtles their tracks were built on) out of the world
// as their deletion one by one would, with one purge and one pass for all of them.
void BaleDropTurtles(types::VectorBuffer& world, const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<types::Turtle>> dropped;
  dropped.reserve(names.size());
  // Only looks the turtle up and notes it; the removal itself is left to the purge at the end.
  const auto drop = [&](const std::string& name) {
    auto t = world.GetTurtle(name);
    if (!t) return std::shared_ptr<types::Turtle>();
    dropped.push_back(*t);
    return *t;
  };
  for (const auto& name : names) {
    auto t = drop(name);
    if (!t) continue;
    std::shared_ptr<types::Turtle> premodel;
    {
      std::lock_guard lock(t->tm);
      // The scratch turtle is taken over and the link cleared under the turtle's lock, but noted
      // after the lock is released.
      premodel = t->PreModelTurtle.lock();
      t->PreModelTurtle.reset();
    }
    if (premodel) drop(premodel->Name);
  }
  for (const auto& t : dropped) {
    {
      std::lock_guard lock(t->tm);
      t->Delete = true;
    }
    if (t->Animation) t->Animation->Running = false;
    // Turtles whose names begin with two underscores are dropped without messages to the window
    // side.
    if (!t->Name.starts_with("__")) {
      servicebus::SendServiceBusMessage(0, servicebus::ClearTurtleTrack, t->Name);
      servicebus::SendServiceBusMessage(0, servicebus::RemoveModel, t->Name);
    }
  }
  types::BumpWorldVersion();
  // The purge lets go of the partners, answers pending marcos, ends and pools every record.
  world.PurgeTurtles(true);
}

void BaleEndOfLoop(BaleConfig& b) {
  // Names and models are gathered before the tables are emptied, since the messages and the
  // removal below need them.
  std::vector<std::string> names, models;
  for (int64_t n : b.getMembers()) {
    names.push_back(BaleMemberName(b.Name, n));
    std::shared_lock lock(b.mainMutex);
    if (auto it = b.Members.find(n); it != b.Members.end() && it->second) {
      std::lock_guard tl(it->second->tm);
      if (it->second->TurtleDefinition && it->second->TurtleDefinition->Name.starts_with("__"))
        models.push_back(it->second->TurtleDefinition->Name);
    }
  }
  {
    std::unique_lock lock(b.mainMutex);
    b.Members.clear();
    b.InitComplete.clear();
    b.MemberDisabled.clear();
    b.MainArgs.clear();
    b.MainPriv.clear();
    // With the tables empty the numbering can begin again, so the first member of the next start
    // is number 1.
    b.BaleCounter = 0;
    b.refreshMemberList();
  }
  b.Roster.clear();
  auto world = types::VBuffer();
  for (const auto& name : names) {
    BALETRIGGERS()->ClearTurtleTriggers(name);
    servicebus::SendServiceBusMessage(0, servicebus::RemoveTurtle, servicebus::PayloadValue(name));
  }
  if (world) BaleDropTurtles(*world, names);
  for (const auto& m : models)
    servicebus::SendServiceBusMessage(0, servicebus::RemoveModel, servicebus::PayloadValue(m));
  // A loop that ended for another reason than a stop still has Running set, and StartBale starts
  // no new loop while it is.
  b.Running = false;
}

void BaleLoopRun(std::stop_token stop, std::shared_ptr<DriverFamily> family, BaleConfigPtr b) {
  try {
    // A new loop begins unpaused, whatever the last one left.
    b->Stopped = false;
    while (b->Running.load() && !stop.stop_requested() && !b->Driver->HaltImmediate.load()) {
      if (b->Stopped.load()) {
        std::this_thread::sleep_for(kBalePausePoll);
        continue;
      }
      {
        // A bale that is no longer filed (erased, replaced) ends its loop.
        std::lock_guard lock(family->agentMu);
        auto it = family->Bales.find(b->Name);
        if (it == family->Bales.end() || it->second != b) break;
      }
      {
        // Pass and queued changes share one hold of Mutex, so a change from another thread comes
        // before or after both, never between them.
        std::lock_guard lock(b->Mutex);
        BaleRunPass(*b);
        BaleApplyPending(*b);
      }
      b->Passes.fetch_add(1, std::memory_order_relaxed);
      (void)b->Driver->SleepAccumulator.Sleep(kBalePassRest);
    }
  } catch (...) {
    log::Printf("bale %s: its loop failed\n", b->Name.c_str());
  }
  // Passing drops before the cleanup and LoopActive after it. StopBale waits only until no more
  // steps run, while AnyBaleRunning also counts a bale that is still clearing up.
  b->Passing = false;
  syncmanager::WakeWaiters();
  {
    std::lock_guard lock(b->Mutex);
    BaleEndOfLoop(*b);
    BaleApplyPending(*b);
  }
  b->LoopActive = false;
  syncmanager::WakeWaiters();
}

}  // namespace

// Destroying a jthread joins it, which a thread cannot do to itself. That case arises because the
// loop function holds a reference to its own bale.
BaleConfig::~BaleConfig() {
  Running = false;
  if (loop.joinable() && loop.get_id() == std::this_thread::get_id()) {
    // The loop's own last reference: the thread ends as this returns.
    loop.detach();
  }
}

// Has to be called with mainMutex held exclusively after each change to Members or MemberDisabled:
// the raised version is what makes the next pass rebuild its roster.
void BaleConfig::refreshMemberList() {
  ++TablesVersion;
  memberList.clear();
  for (const auto& [n, t] : Members) memberList.push_back(n);
}

// Leaves disabled members out, unlike getMemberList, which returns all of them.
std::vector<int64_t> BaleConfig::getMembers() {
  std::shared_lock lock(mainMutex);
  std::vector<int64_t> out;
  for (const auto& [n, t] : Members)
    if (!MemberDisabled.contains(n)) out.push_back(n);
  return out;
}

std::vector<int64_t> BaleConfig::getMemberList() {
  std::shared_lock lock(mainMutex);
  return memberList;
}

bool BaleConfig::PassView::Has(int64_t index) const {
  // The binary search needs List in ascending order, which it takes from the order of Members.
  return std::binary_search(List.begin(), List.end(), index);
}

bool InPassOf(const BaleConfig& bale) { return tlsPassBale == &bale; }

// Expects the name in lower case and returns system bales to any caller. The reference returned
// keeps the bale alive even if it is erased meanwhile.
BaleConfigPtr FindBaleExact(LogoDriver& d, const std::string& name) {
  std::lock_guard lock(d.Family->agentMu);
  auto it = d.Family->Bales.find(name);
  return it == d.Family->Bales.end() ? nullptr : it->second;
}

// To a caller whose turtle is not a system one, a system bale looks like one that does not exist.
BaleConfigPtr FindBale(LogoDriver& d, const std::string& name) {
  auto b = FindBaleExact(d, types::LowerCase(name));
  if (!b || (b->System && !BaleCallerIsSystem(d))) return nullptr;
  return b;
}

// Files a new bale without members and without a running loop. An existing bale of the same name
// is replaced, along with its procedures.
Status CreateBale(LogoDriver& d, const std::string& given, const std::string& mode, int64_t workers,
                  bool templates) {
  const std::string name = types::LowerCase(given);
  const bool system = name.starts_with("system");
  if (system && !BaleCallerIsSystem(d))
    return Fail("bale names beginning with system are reserved");
  auto b = std::make_shared<BaleConfig>();
  b->Name = name;
  b->Mode = mode;
  b->System = system;
  // At least one worker is made, even for zero or a negative number.
  b->NumWorkers = std::max<int64_t>(1, workers);
  b->Globals = types::NewLogoVarTable();
  auto self = d.shared_from_this();
  b->Driver = NewLogoDriverInherit(self, false, false, nullptr);
  b->Driver->ent = d.ent;
  b->Driver->Bale = name;
  for (int64_t i = 0; i < b->NumWorkers; ++i) {
    // Workers inherit from the bale's driver, which itself inherits from the caller's.
    auto w = NewLogoDriverInherit(b->Driver, false, false, nullptr);
    w->ent = d.ent;
    w->Bale = name;
    b->BaleDrivers.push_back(std::move(w));
  }
  {
    std::unique_lock lock(*d.Family->procMutex);
    (*d.Family->BaleProcs)[name] = std::make_shared<types::ProcManager>();
  }
  BaleConfigPtr replaced;
  {
    std::lock_guard lock(d.Family->agentMu);
    auto& slot = d.Family->Bales[name];
    replaced = std::move(slot);
    slot = b;
  }
  // The old bale's loop sees this after its pass at the latest and then clears up its own members.
  if (replaced) replaced->Running = false;
  NoteAgentFamily(d.Family);
  if (templates) {
    (void)StoreProcForBale(d, name, "init", {}, kInitTemplate);
    (void)StoreProcForBale(d, name, "main", {}, kMainTemplate);
  }
  return {};
}

// The way in for changes to a bale. From outside it waits for the pass under way and returns the
// action's own status. From inside the bale's pass it queues the action and reports success at
// once; the later status is dropped. A queued action outlives this call, so it must capture by
// value.
Status WithBaleConfig(LogoDriver& d, const std::string& name,
                      const std::function<Status(BaleConfig&)>& action) {
  auto b = FindBale(d, name);
  if (!b) return std::unexpected(BaleNoSuchBale(types::LowerCase(name)));
  if (InPassOf(*b)) {
    std::lock_guard lock(b->pendingMu);
    b->Pending.push_back([action](BaleConfig& c) { (void)action(c); });
    return {};
  }
  std::lock_guard lock(b->Mutex);
  return action(*b);
}

Status PopulateBale(LogoDriver& d, const std::string& name, int64_t count,
                    const types::TokenPtr& args) {
  auto driver = d.shared_from_this();
  return WithBaleConfig(d, name, [driver, count, args](BaleConfig& b) -> Status {
    auto list = types::NewToken(types::TokenType::LIST, "");
    list->List = BaleItemsOf(args);
    if (!args) list->List = types::NewTokenList();
    // The arguments are replaced even when count is 0, and they also apply to earlier members that
    // have not yet run init.
    b.InitArgs = list;
    // The captured shared pointer keeps the driver alive until a queued change has run. A negative
    // count adds nobody.
    BaleAddMembers(*driver, b, std::max<int64_t>(0, count));
    return {};
  });
}

Status DepopulateBale(LogoDriver& d, const std::string& name, int64_t count) {
  return WithBaleConfig(d, name, [count](BaleConfig& b) -> Status {
    if (count <= 0) return {};
    auto members = b.getMembers();
    // Takes enabled members from the front: with 1, 2, 3 and 5 enabled, a count of 2 removes 1 and
    // 2. A count above their number removes all the enabled ones.
    members.resize(std::min<size_t>(members.size(), static_cast<size_t>(count)));
    for (int64_t n : members) BaleDropMember(b, n, false);
    return {};
  });
}

Status RemoveFromBale(LogoDriver& d, const std::string& name, int64_t index) {
  return WithBaleConfig(d, name, [index](BaleConfig& b) -> Status {
    bool member = false;
    {
      // The shared lock ends before BaleDropMember, which takes the same mutex exclusively and
      // would otherwise wait for itself.
      std::shared_lock lock(b.mainMutex);
      member = b.Members.contains(index);
    }
    if (member) BaleDropMember(b, index, false);
    return {};
  });
}

Status SetBaleMemberDisable(LogoDriver& d, const std::string& name, int64_t index, bool off) {
  return WithBaleConfig(d, name, [index, off](BaleConfig& b) -> Status {
    std::unique_lock lock(b.mainMutex);
    if (b.Members.contains(index)) {
      if (off) {
        b.MemberDisabled.insert(index);
      } else {
        b.MemberDisabled.erase(index);
      }
    }
    // Raises the version so that the next pass leaves the member out or takes it in again. Its
    // turtle and private variables stay, so it resumes where it was. An unknown index is no error.
    b.refreshMemberList();
    return {};
  });
}

// Queries wait for no pass: they read the member tables under their own lock, or, on a worker
// of the bale's own pass, the state at the start of the pass.
Result<bool> BaleMemberActive(LogoDriver& d, const std::string& name, int64_t index) {
  auto b = FindBale(d, name);
  if (!b) return std::unexpected(BaleNoSuchBale(types::LowerCase(name)));
  // Disabling a member does not alter the answer: both the view's list and Members keep it.
  if (InPassOf(*b)) return b->View.Running && b->View.Has(index);
  std::shared_lock lock(b->mainMutex);
  return b->Running.load() && b->Members.contains(index);
}

Result<bool> BaleActive(LogoDriver& d, const std::string& name) {
  auto b = FindBale(d, name);
  if (!b) return std::unexpected(BaleNoSuchBale(types::LowerCase(name)));
  return InPassOf(*b) ? b->View.Running : b->Running.load();
}

Result<bool> BalePaused(LogoDriver& d, const std::string& name) {
  auto b = FindBale(d, name);
  if (!b) return std::unexpected(BaleNoSuchBale(types::LowerCase(name)));
  return InPassOf(*b) ? b->View.Stopped : b->Stopped.load();
}

// Takes effect between passes, so steps under way are finished first.
Status PauseBale(LogoDriver& d, const std::string& name, bool paused) {
  return WithBaleConfig(d, name, [paused](BaleConfig& b) -> Status {
    b.Stopped = paused;
    return {};
  });
}

// Lets the steps under way finish and waits for them, unless the caller is halted, interrupted or
// rebooted meanwhile.
Status StopBale(LogoDriver& d, const std::string& name) {
  auto b = FindBaleExact(d, types::LowerCase(name));
  if (!b) return std::unexpected(BaleNoSuchBale(name));
  b->Running = false;
  // A worker of any bale does not wait: its own pass could not end, and two bales stopping each
  // other would wait forever.
  if (tlsPassBale) return {};
  for (;;) {
    // The generation is read before the test, so a wake that comes between the test and the sleep
    // is not missed.
    const uint64_t seen = syncmanager::WakeGeneration();
    if (!b->Passing.load() || d.HaltImmediate.load() || d.HasCBreak() || d.HasReboot()) break;
    syncmanager::SleepUntilWoken(seen, syncmanager::WaitSlice(d.IsMainCoroutine()));
  }
  return {};
}

// Only sets flags and does not wait for the loops to end. The bales are collected first, so
// agentMu is free again before any mainMutex is taken.
void StopAllBales(DriverFamily& family, bool system) {
  std::vector<BaleConfigPtr> stopping;
  {
    std::lock_guard lock(family.agentMu);
    for (const auto& [name, b] : family.Bales)
      if (system || !b->System) stopping.push_back(b);
  }
  // Unlike stopbale, the halt also ends the steps under way.
  for (const auto& b : stopping) {
    b->Running = false;
    if (!b->LoopActive.load()) continue;
    // Has to precede the drivers' flags, because RunProcForBaleMember clears its driver's flag and
    // then relies on Halting.
    b->Halting = true;
    std::shared_lock lock(b->mainMutex);
    for (const auto& wd : b->BaleDrivers) wd->HaltImmediate = true;
  }
}

// Unfiles the bales and their procedures. Loops still running hold their own reference and end by
// themselves.
void RemoveAllBales(DriverFamily& family, bool system) {
  std::vector<BaleConfigPtr> dropped;
  {
    std::lock_guard lock(family.agentMu);
    for (auto it = family.Bales.begin(); it != family.Bales.end();) {
      if (system || !it->second->System) {
        it->second->Running = false;
        dropped.push_back(std::move(it->second));
        it = family.Bales.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::unique_lock lock(*family.procMutex);
  for (const auto& b : dropped) family.BaleProcs->erase(b->Name);
}

std::vector<std::string> GetBaleNames(LogoDriver& d, bool system) {
  std::vector<std::string> out;
  {
    std::lock_guard lock(d.Family->agentMu);
    for (const auto& [name, b] : d.Family->Bales)
      if (system || !b->System) out.push_back(name);
  }
  // The map has no order of its own, so the names are sorted for a steady result.
  std::sort(out.begin(), out.end());
  return out;
}

// An unknown name is no error, and procedures filed under it are erased even when no such bale
// exists.
void EraseBale(LogoDriver& d, const std::string& given) {
  const std::string name = types::LowerCase(given);
  BaleConfigPtr dropped;
  {
    std::lock_guard lock(d.Family->agentMu);
    if (auto it = d.Family->Bales.find(name); it != d.Family->Bales.end()) {
      dropped = std::move(it->second);
      d.Family->Bales.erase(it);
    }
  }
  if (dropped) dropped->Running = false;
  std::unique_lock lock(*d.Family->procMutex);
  d.Family->BaleProcs->erase(name);
}

// On a bale that already runs, this adds members and exchanges the workers between two passes;
// otherwise it also starts the loop.
Status StartBale(LogoDriver& d, const std::string& name, int64_t count, const types::TokenPtr& args,
                 int64_t workers) {
  if (auto populated = PopulateBale(d, name, count, args); !populated) return populated;
  const int64_t n = std::max<int64_t>(1, workers);
  auto b = FindBale(d, name);
  if (!b) return {};
  const bool starterSystem = BaleCallerIsSystem(d);
  (void)WithBaleConfig(d, name, [n](BaleConfig& c) -> Status {
    c.NumWorkers = n;
    // The loop tests this flag before each pass, so one left from an earlier halt would end the
    // new loop at once.
    c.Driver->HaltImmediate = false;
    auto main = GetProcForBale(*c.Driver, c.Name, "main");
    std::vector<std::shared_ptr<LogoDriver>> drivers;
    std::vector<types::LogoProcPtr> mains;
    for (int64_t i = 0; i < n; ++i) {
      // Each worker needs a copy of its own, since every step writes the member's private table
      // into it. Without a main the entry is null, and the step reports that instead.
      mains.push_back(main ? types::Copy(main) : nullptr);
      auto w = NewLogoDriverInherit(c.Driver, false, false, nullptr);
      w->ent = c.Driver->ent;
      w->Bale = c.Name;
      drivers.push_back(std::move(w));
    }
    // Halting goes through BaleDrivers under the shared side of this lock, so the exchange needs
    // it exclusively even though Mutex is held.
    std::unique_lock lock(c.mainMutex);
    c.MainRefs = std::move(mains);
    c.BaleDrivers = std::move(drivers);
    return {};
  });
  if (InPassOf(*b)) return {};  // its loop runs: the members and workers join it
  bool idle = false;
  // Of several callers at once only the one that turns Running from false to true goes on to start
  // the thread.
  if (!b->Running.compare_exchange_strong(idle, true)) return {};
  b->StarterSystem = starterSystem;
  if (b->loop.joinable()) b->loop.join();
  // Set before the thread exists, so that a StopBale coming right after the start already finds
  // something to wait for.
  b->LoopActive = true;
  b->Passing = true;
  b->Halting = false;
  b->loop = std::jthread(BaleLoopRun, d.Family, b);
  return {};
}

// The bale's own procedure comes before the one of the same name filed under libby. Null means
// that neither has it.
types::LogoProcPtr GetProcForBale(LogoDriver& d, const std::string& bale, const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::shared_lock lock(*d.Family->procMutex);
  const auto find = [&](const ProcStore& store, const std::string& owner) -> types::LogoProcPtr {
    auto table = store.find(owner);
    if (table == store.end() || !table->second) return nullptr;
    auto it = table->second->find(key);
    return it == table->second->end() ? nullptr : it->second;
  };
  if (auto p = find(*d.Family->BaleProcs, types::LowerCase(bale))) return p;
  return find(*d.Family->Procs, "libby");
}

bool AnyBaleRunning(DriverFamily& family, bool system) {
  std::lock_guard lock(family.agentMu);
  for (const auto& [name, b] : family.Bales)
    if ((system || !b->System) && (b->Running.load() || b->LoopActive.load())) return true;
  return false;
}

// Flags all bales before joining the first, so their loops wind down side by side and not one
// after another.
void ShutDownBales(DriverFamily& family) {
  std::unordered_map<std::string, BaleConfigPtr> all;
  {
    std::lock_guard lock(family.agentMu);
    // The bales are moved out so that no join happens under agentMu, which a loop takes before
    // each pass and would wait for.
    all.swap(family.Bales);
  }
  // The steps under way end too, so that every loop can be joined.
  for (auto& [name, b] : all) {
    b->Running = false;
    b->Halting = true;
    std::shared_lock lock(b->mainMutex);
    for (const auto& wd : b->BaleDrivers) wd->HaltImmediate = true;
  }
  for (auto& [name, b] : all) {
    if (b->loop.joinable() && b->loop.get_id() != std::this_thread::get_id()) b->loop.join();
    // The bale's drivers belong to this family: dropping them here breaks the cycle.
    std::unique_lock lock(b->mainMutex);
    b->BaleDrivers.clear();
    b->MainRefs.clear();
  }
}

}  // namespace gq::logo
