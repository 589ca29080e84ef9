/*
 * Starts child turtles on their own coroutines, keeps the number running under a per-parent cap
 * and queues the rest. A request goes through QueueHatchlingRequest to launchHatchling, either at
 * once or later from checkQueued when EndHatchling frees a place or Resume lifts the hold. The
 * records, the queue and the limit are guarded by mu_, which stays held through a whole launch.
 * Managers live in their family's map under agentMu, and a process-wide list of weak references
 * lets callers without a driver find the families.
 */
#include "core/dialect/logo/exec/hatchling_manager.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

std::mutex& HmFamiliesMu() {
  static std::mutex mu;
  return mu;
}
// Read and changed only with HmFamiliesMu held. The references are weak, so being listed here
// keeps no family alive.
std::vector<std::weak_ptr<DriverFamily>>& HmFamilies() {
  static std::vector<std::weak_ptr<DriverFamily>> families;
  return families;
}

// A prefix test: "system" and "system_a" both pass, while a name shorter than six letters fails.
bool HmBeginsSystem(const std::string& name) { return name.compare(0, 6, "system") == 0; }

// The top-level parent's name of a turtle name.
std::string HmManagerKey(const std::string& tname) {
  // Dots go from both ends before the cut: "..bob_h1_h2." becomes "bob_h1_h2", then "bob". A name
  // that is empty or all dots gives an empty key.
  const size_t first = tname.find_first_not_of('.');
  if (first == std::string::npos) return {};
  std::string key = tname.substr(first, tname.find_last_not_of('.') - first + 1);
  if (const size_t cut = key.find('_'); cut != std::string::npos) key.resize(cut);
  return key;
}

}  // namespace

std::vector<std::shared_ptr<DriverFamily>> AgentFamilies() {
  std::lock_guard lock(HmFamiliesMu());
  std::vector<std::shared_ptr<DriverFamily>> out;
  auto& all = HmFamilies();
  std::erase_if(all, [](const auto& w) { return w.expired(); });
  for (const auto& w : all)
    if (auto f = w.lock()) out.push_back(std::move(f));
  return out;
}

// Called for every manager made, so a family already in the list is left as it is and appears
// once.
void NoteAgentFamily(const std::shared_ptr<DriverFamily>& family) {
  std::lock_guard lock(HmFamiliesMu());
  auto& all = HmFamilies();
  for (const auto& w : all)
    if (w.lock() == family) return;
  std::erase_if(all, [](const auto& w) { return w.expired(); });
  all.push_back(family);
}

HatchlingManager::HatchlingManager(std::string parent, int64_t limit,
                                   const std::shared_ptr<LogoDriver>& drv)
    : parent_(std::move(parent)),
      limit_(limit),
      drv_(drv),
      pool_(std::make_unique<DriverPool>(drv->lexer, drv->services)) {}

HatchlingManager::~HatchlingManager() = default;

bool HatchlingManager::HasRoom() const {
  // With a limit of 3, two running hatchlings leave room and three do not; 0 or a negative limit
  // always has room.
  return limit_ < 1 || static_cast<int64_t>(hatchlings_.size()) < limit_;
}

Result<std::optional<HatchlingRunState>> HatchlingManager::QueueHatchlingRequest(
    HatchlingRequest request) {
  std::lock_guard lock(mu_);
  // Retire sets the flag under this same lock, so no request can slip into the queue after Retire
  // has emptied it.
  if (retired_.load()) return Fail("failed to create hatchling");
  if (!suspend_.load() && HasRoom()) {
    auto launched = launchHatchling(request);
    if (!launched) return std::unexpected(launched.error());
    return std::optional<HatchlingRunState>(std::move(*launched));
  }
  requests_.push_back(std::move(request));
  return std::optional<HatchlingRunState>();
}

// The caller holds mu_. The child is made and given its variables, procedures and triggers before
// its routine starts, and a failed start undoes these steps in turn.
Result<HatchlingRunState> HatchlingManager::launchHatchling(HatchlingRequest& request) {
  auto world = types::VBuffer();
  auto drv = drv_.lock();
  if (!world || !drv) return Fail("failed to create hatchling: no such turtle");
  auto parent = world->GetTurtle(parent_);
  if (!parent) return Fail("failed to create hatchling: " + parent.error().Message);
  std::string grand;
  {
    std::lock_guard lock((*parent)->tm);
    grand = (*parent)->Parent;
  }
  auto child = (*parent)->DelayedHatch(request.State, request.Parent, parent_);
  if (!child) return Fail("failed to create hatchling");
  std::string name;
  {
    std::lock_guard lock(child->tm);
    name = child->Name;
    child->Globals = request.Vars;
    if (!child->Track.empty() && child->Track.back() &&
        child->Track.back()->Type == types::TURTLE_SET_STATE)
      child->Track.back()->CmdCtx = request.Context;
  }
  {
    std::unique_lock lock(*drv->Family->procMutex);
    auto& procs = *drv->Family->Procs;
    if (auto it = procs.find(parent_); it != procs.end()) {
      procs[name] = it->second;
    } else {
      // With no procedures to share, an entry left under the same name by an earlier turtle must
      // go, or the child would run with it.
      procs.erase(name);
    }
  }
  const bool system = HmBeginsSystem(parent_) || HmBeginsSystem(grand);
  CoroutineSeed seed = request.Seed;
  seed.Turtle = name;
  seed.Vars = request.Vars;
  auto r = NewLogoCoroutine(*drv, seed, system, pool_.get());
  r->RemoveTurtle = true;
  r->RemoveName = name;
  r->HatchlingTurtle = name;
  r->Hatchling = true;
  r->Owner = parent_;
  r->driver->InheritedScope = request.Vars;
  // The weak reference keeps the routine from holding its manager alive. EndHatchling takes mu_,
  // so a child that ends on its own thread at once waits there until this launch is over.
  r->OnEnded = [weak = weak_from_this()](LogoCoroutine& ended) {
    if (auto m = weak.lock()) (void)m->EndHatchling(ended.driver, ended.CoroutineID);
  };
  // The parent's triggers are the child's before it runs, so an end can never come first.
  TRIGGERS()->Copy(*drv, parent_, name);
  RegisterCoroutine(*drv, r);
  HatchlingRunState run{name, child, r};
  // Recorded before the start, so the child's end finds its record and the place counts against
  // the cap.
  hatchlings_[r->CoroutineID] = run;
  if (auto started = r->Start(request.Command); !started) {
    // Nothing of the failed start stays: its place, its record, its driver and its turtle.
    hatchlings_.erase(r->CoroutineID);
    DeregisterCoroutine(*drv, r);
    pool_->Put(r->driver);
    TRIGGERS()->ClearTurtleTriggers(name);
    world->DeleteTurtle(name);
    {
      std::unique_lock lock(*drv->Family->procMutex);
      drv->Family->Procs->erase(name);
    }
    return Fail(fmt::format("Failed to launch hatchling with allocated cid {}: {}", r->CoroutineID,
                            started.error().Message));
  }
  return run;
}

// The caller holds mu_. A launch that fails takes no place, so the loop goes on to the next
// request for it.
void HatchlingManager::checkQueued() {
  while (!suspend_.load() && !retired_.load() && !requests_.empty() && HasRoom()) {
    HatchlingRequest next = std::move(requests_.front());
    requests_.pop_front();
    // One start per freed place; with no cap every waiting request starts.
    if (launchHatchling(next) && limit_ >= 1) return;
  }
}

Status HatchlingManager::EndHatchling(std::shared_ptr<LogoDriver> oldDrv,
                                      const std::string& coroutineID) {
  std::lock_guard lock(mu_);
  // The driver goes back even when the id is unknown, and before checkQueued, so that a launch
  // from the queue can draw on it.
  if (oldDrv) pool_->Put(std::move(oldDrv));
  auto it = hatchlings_.find(coroutineID);
  if (it == hatchlings_.end()) return Fail("Hatchling with that id does not exist!");
  // Erased before checkQueued, since HasRoom counts these records: at a limit of 2 with two
  // running, the size must fall to 1 first.
  hatchlings_.erase(it);
  checkQueued();
  return {};
}

void HatchlingManager::Suspend() { suspend_ = true; }

void HatchlingManager::Resume() {
  std::lock_guard lock(mu_);
  suspend_ = false;
  checkQueued();
}

// Running hatchlings go on, and their ends still return drivers to the pool.
void HatchlingManager::Retire() {
  std::lock_guard lock(mu_);
  retired_ = true;
  requests_.clear();
}

void HatchlingManager::ClearQueued() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

// Returns copies, so that callers can halt or wait for the routines without holding mu_.
std::vector<HatchlingRunState> HatchlingManager::GetRunning() {
  std::lock_guard lock(mu_);
  std::vector<HatchlingRunState> out;
  out.reserve(hatchlings_.size());
  for (const auto& [id, run] : hatchlings_) out.push_back(run);
  return out;
}

void HatchlingManager::Stop(bool system) {
  // While this is set, new requests queue and places freed by the stopped routines are not
  // refilled. The old value is put back on return, so a manager that was already suspended stays
  // so.
  const bool held = suspend_.exchange(true);
  struct Restore {
    std::atomic<bool>& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{suspend_, held};
  auto running = GetRunning();
  ClearQueued();
  // Every halt is raised first, so that they stop together, then each is waited for.
  std::vector<LogoCoroutinePtr> stopping;
  for (const auto& run : running) {
    if (!run.Coroutine || (run.Coroutine->System && !system)) continue;
    run.Coroutine->RaiseHalt();
    // A routine that stops its own family gets the halt flag but is not waited for, as it would be
    // waiting for itself.
    if (run.Coroutine->OnOwnThread()) continue;
    stopping.push_back(run.Coroutine);
  }
  // Waits without mu_, which each ending routine needs in EndHatchling.
  for (const auto& r : stopping) r->Stop();
  // Drops the requests that came in during the wait.
  ClearQueued();
}

int64_t HatchlingManager::Count() {
  std::lock_guard lock(mu_);
  return static_cast<int64_t>(hatchlings_.size());
}

size_t HatchlingManager::QueuedCount() {
  std::lock_guard lock(mu_);
  return requests_.size();
}

int64_t HatchlingManager::Limit() {
  std::lock_guard lock(mu_);
  return limit_;
}

void HatchlingManager::SetLimit(int64_t v) {
  std::lock_guard lock(mu_);
  // Lowering the limit stops nobody: going from 5 to 2 with four running leaves no room until only
  // one is left.
  limit_ = v;
}

std::vector<std::string> HatchlingManager::Names() {
  std::vector<std::string> out;
  for (const auto& run : GetRunning()) out.push_back(run.Name);
  return out;
}

Result<HatchlingManagerPtr> GetHatchlingManager(LogoDriver& d, const std::string& tname) {
  const std::string key = HmManagerKey(tname);
  auto world = types::VBuffer();
  if (!world) return Fail("no such turtle");
  auto turtle = world->GetTurtle(key);
  if (!turtle) return std::unexpected(turtle.error());
  {
    std::lock_guard lock((*turtle)->tm);
    if ((*turtle)->Delete) return Fail("no such turtle");
  }
  auto& family = *d.Family;
  {
    std::lock_guard lock(family.agentMu);
    if (auto it = family.Hatchlings.find(key); it != family.Hatchlings.end()) return it->second;
  }
  auto main = MainDriver(d);
  if (!main) main = d.shared_from_this();
  int64_t limit = 0;
  {
    std::lock_guard lock((*turtle)->hMutex);
    limit = (*turtle)->MaxHatchlings;
  }
  auto made = std::make_shared<HatchlingManager>(key, limit, main);
  // Done before agentMu is taken, so the two locks are never nested here.
  NoteAgentFamily(d.Family);
  std::lock_guard lock(family.agentMu);
  // Another thread may have added a manager since the look-up above; try_emplace then keeps that
  // one, and everyone shares a single queue and cap.
  auto [it, fresh] = family.Hatchlings.try_emplace(key, made);
  return it->second;
}

void ClearHatchlingManagers(DriverFamily& family) {
  std::unordered_map<std::string, HatchlingManagerPtr> dropped;
  {
    std::lock_guard lock(family.agentMu);
    // Swapped out first, so Retire, which may wait for a launch to release mu_, runs without
    // agentMu.
    dropped.swap(family.Hatchlings);
  }
  for (const auto& [name, m] : dropped) m->Retire();
}

void ClearHatchlingManagers(LogoDriver& d) { ClearHatchlingManagers(*d.Family); }

void StopAllHatchlings(LogoDriver& d, bool system) {
  std::vector<HatchlingManagerPtr> all;
  {
    std::lock_guard lock(d.Family->agentMu);
    // The copied pointers keep the managers alive while Stop waits, with agentMu already released.
    for (const auto& [name, m] : d.Family->Hatchlings) all.push_back(m);
  }
  for (const auto& m : all) m->Stop(system);
}

std::string HatchlingNameOf(LogoDriver& d, const std::string& coroutineID) {
  auto r = GetCoroutine(d, coroutineID);
  return r && r->Hatchling ? r->HatchlingTurtle : std::string();
}

}  // namespace gq::logo
