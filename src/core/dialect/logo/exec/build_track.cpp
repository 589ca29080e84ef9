/*
 * Runs a command list through the driver on a scratch turtle that belongs to the caller, then
 * copies out the commands the run added. BuildTrack first works out the key and tries the cache;
 * on a miss it takes the caller's build lock, prepares the scratch turtle, lends it the caller's
 * procedures and runs the list in a scope of its own. Scope guards undo the changes to the driver,
 * the procedure store and the building marks on each return path. The cache and the procedure
 * store are shared between threads, each behind its own reader/writer lock.
 */
#include "core/dialect/logo/exec/build_track.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"
#include "random/thread_random.h"

namespace gq::logo {
namespace {

// The entries are shared pointers to const tracks, so a hit copies a pointer, and a track handed
// out earlier outlives a purge.
struct TrackCache {
  std::shared_mutex mu;
  std::unordered_map<std::string, BuiltTrack> lists;
};

TrackCache& Cache() {
  static TrackCache c;
  return c;
}

// The "__" prefix matters elsewhere: the world's ResetAll doesn't remake turtles whose names start
// with it.
std::string ScratchName() { return "__" + random::RandomLetters(32); }

// Whether any word of the list, at any depth, names a procedure of the table.
bool NamesProcedureOf(const types::TokenListPtr& commands, const types::ProcManager& procs) {
  if (procs.empty() || !commands) return false;
  // Nested lists go on an explicit stack, so deep nesting can't exhaust the call stack. The raw
  // pointers stay valid because commands keeps the lists alive.
  std::vector<const types::TokenList*> pending{commands.get()};
  while (!pending.empty()) {
    const types::TokenList* list = pending.back();
    pending.pop_back();
    for (const types::TokenPtr& t : list->Content) {
      if (!t) continue;
      if (t->List) {
        pending.push_back(t->List.get());
        continue;
      }
      const std::string word = t->AsString();
      // Any word counts, even one used as plain data. A false match only costs a rebuild, while a
      // missed call could return a stale track.
      if (!word.empty() && procs.contains(types::LowerCase(word))) return true;
    }
  }
  return false;
}

// The callers this thread is building for: a list that builds for its own caller again would
// take over the scratch turtle's track half way through the outer run.
thread_local std::unordered_set<const types::Turtle*> buildingHere;

// The pointer serves as an identity and is never dereferenced. A mark must be made after the check
// of buildingHere, or the build would find itself there.
class BuildingMark {
 public:
  explicit BuildingMark(const types::Turtle* t) : t_(t) { buildingHere.insert(t); }
  ~BuildingMark() { buildingHere.erase(t_); }
  BuildingMark(const BuildingMark&) = delete;
  BuildingMark& operator=(const BuildingMark&) = delete;

 private:
  const types::Turtle* t_;
};

// Puts back what a build changes on the driver and the slot, on every way out.
class DriverRestore {
 public:
  DriverRestore(LogoDriver& d, std::atomic<bool>& suspend)
      : d_(d),
        turtleId_(d.turtleId),
        current_(d.GetTurtle()),
        suspend_(suspend),
        suspended_(suspend.load()) {}
  ~DriverRestore() {
    d_.turtleId = turtleId_;
    d_.SetTurtle(current_);
    suspend_.store(suspended_);
  }
  DriverRestore(const DriverRestore&) = delete;
  DriverRestore& operator=(const DriverRestore&) = delete;

 private:
  LogoDriver& d_;
  std::string turtleId_, current_;
  std::atomic<bool>& suspend_;
  bool suspended_;
};

// The scratch turtle's entry in the procedure store, naming the caller's table while it lives.
class BorrowedProcs {
 public:
  // The scratch entry refers to the caller's own table and is not a copy, so the list finds the
  // procedures the caller can call.
  BorrowedProcs(LogoDriver& d, const std::string& caller, const std::string& scratch)
      : d_(d), scratch_(types::LowerCase(scratch)) {
    std::unique_lock lock(*d_.Family->procMutex);
    auto& store = *d_.Family->Procs;
    if (auto it = store.find(types::LowerCase(caller)); it != store.end() && it->second) {
      store[scratch_] = it->second;
    } else {
      // The caller has no table, so an entry left under the scratch name must not stand in for
      // one.
      store.erase(scratch_);
    }
  }
  ~BorrowedProcs() {
    std::unique_lock lock(*d_.Family->procMutex);
    d_.Family->Procs->erase(scratch_);
  }
  BorrowedProcs(const BorrowedProcs&) = delete;
  BorrowedProcs& operator=(const BorrowedProcs&) = delete;

 private:
  LogoDriver& d_;
  std::string scratch_;
};

// Takes the caller's build lock, giving up when the driver is halted.
Result<std::unique_lock<std::timed_mutex>> LockCaller(LogoDriver& d, types::Turtle& caller) {
  std::unique_lock lock(caller.buildMu, std::defer_lock);
  // Waiting in slices of 20 ms lets a halt through: if another build holds the lock for 100 ms,
  // the flag is read about five times instead of once at the end.
  while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
    if (d.HaltImmediate.load()) return std::unexpected(ErrHalt);
  }
  return lock;
}

// The caller's build lock must be held, because a kept scratch turtle has its track emptied here.
std::shared_ptr<types::Turtle> ScratchFor(types::VectorBuffer& world, types::Turtle& caller) {
  if (auto kept = caller.PreModelTurtle.lock()) {
    auto listed = world.GetTurtle(kept->Name);
    // The world must still list this very object. After a reset the name may be gone or belong to
    // a new turtle while the old one is still referenced somewhere.
    if (listed && listed->get() == kept.get()) {
      std::lock_guard lock(kept->tm);
      kept->Track = types::TurtleTrack{};
      // The next replay starts from the new track's first command.
      kept->FullRender = true;
      kept->Rendered = false;
      return kept;
    }
  }
  auto made = world.GetTurtleOrCreate(ScratchName());
  if (!made) return nullptr;
  made->SetStealth(true);
  // The caller keeps only a weak link, so it doesn't keep the scratch turtle alive once the world
  // has dropped it.
  caller.PreModelTurtle = made;
  return made;
}

}  // namespace

TrackKey btcKey(const types::TokenListPtr& commands) {
  auto list = types::NewToken(types::TokenType::LIST, "");
  // Null is treated as an empty list, so both give the same key.
  list->List = commands ? commands : types::NewTokenList();
  TrackKey key{DumpObjectStruct(list, false), false};
  // A plain text search that errs towards not caching: a word such as "brand" also contains "rand"
  // and merely costs a rebuild.
  key.Cacheable =
      key.Text.find(':') == std::string::npos && key.Text.find("rand") == std::string::npos;
  return key;
}

void PurgeTrackCache() {
  // Declared before the lock and so destroyed after it: the old tracks are freed once other
  // threads can use the cache again.
  std::unordered_map<std::string, BuiltTrack> dropped;
  auto& c = Cache();
  std::unique_lock lock(c.mu);
  dropped.swap(c.lists);
}

Result<BuiltTrack> BuildTrack(LogoDriver& d, types::Turtle& caller,
                              const types::TokenListPtr& commands, bool noCache) {
  TrackKey key = btcKey(commands);
  if (key.Cacheable) {
    std::shared_lock lock(*d.Family->procMutex);
    auto& store = *d.Family->Procs;
    auto it = store.find(types::LowerCase(caller.Name));
    if (it != store.end() && it->second && NamesProcedureOf(commands, *it->second))
      key.Cacheable = false;
  }
  if (key.Cacheable && !noCache) {
    auto& c = Cache();
    std::shared_lock lock(c.mu);
    if (auto it = c.lists.find(key.Text); it != c.lists.end()) return it->second;
  }

  // Must come before the lock. buildMu is not recursive, so a nested build for the same caller
  // would wait on its own thread until a halt. A cached list has already returned by now and works
  // even when nested.
  if (buildingHere.contains(&caller))
    return Fail("A TRACK IS ALREADY BEING BUILT FOR " + caller.Name);
  auto callerLock = LockCaller(d, caller);
  if (!callerLock) return std::unexpected(callerLock.error());
  BuildingMark building(&caller);

  auto world = types::VBuffer();
  if (!world) return Fail("no world");
  auto scratch = ScratchFor(*world, caller);
  if (!scratch) return Fail("no world");

  auto globals = d.GetFlattenedVars();
  std::string baleName;
  int64_t baleIndex = 0;
  {
    // The caller's fields are copied out and its lock released before the scratch turtle's is
    // taken, so the two are not held together here.
    std::lock_guard lock(caller.tm);
    baleName = caller.BaleName;
    baleIndex = caller.BaleIndex;
  }
  DriverRestore restore(d, settings::LogoSuspendRender[d.ent ? d.ent->GetMemIndex() : 0]);
  BorrowedProcs borrowed(d, caller.Name, scratch->Name);
  std::shared_ptr<types::TurtleBackupState> before;
  size_t start = 0;
  {
    // The scratch turtle is in the world's table, whose render passes on other threads render
    // it under its lock: it is set up, and its state read, under that lock too.
    std::lock_guard lock(scratch->tm);
    scratch->Globals = std::move(globals);
    scratch->BaleName = std::move(baleName);
    scratch->BaleIndex = baleIndex;
    scratch->NoVectorSendWASM = true;
    scratch->GradualDraw = false;
    scratch->Space.clear();
    scratch->DryRun = true;
    // Taken after the fields above are set, so the restore command that carries this state brings
    // back these settings and not those of an earlier build.
    before = std::make_shared<types::TurtleBackupState>(scratch->GetState());
  }
  // Other threads' render passes leave the scratch turtle alone until its track is read.
  struct BuildOwner {
    types::Turtle& t;
    explicit BuildOwner(types::Turtle& s) : t(s) {
      t.BuiltOn.store(std::this_thread::get_id(), std::memory_order_release);
    }
    ~BuildOwner() { t.BuiltOn.store(std::thread::id{}, std::memory_order_release); }
    BuildOwner(const BuildOwner&) = delete;
    BuildOwner& operator=(const BuildOwner&) = delete;
  } owner{*scratch};
  types::BumpWorldVersionKeepOrder();
  // Read before the new scope is pushed, so running down to this level ends when the list has
  // finished and leaves the driver's outer scopes alone.
  const int64_t depth = d.StackSize();
  scratch->AddCommandA(types::TURTLE_RESTORE_ATTR, std::move(before));
  {
    std::lock_guard lock(scratch->tm);
    // Counted after the restore command is added, which keeps that command out of the result. With
    // start at 1 and a list that records two commands, the track holds 3 and the last 2 are
    // copied.
    start = scratch->Track.size();
  }

  if (auto pushed = d.CreateCustomScope("buildtrack", commands ? commands : types::NewTokenList());
      !pushed)
    return std::unexpected(pushed.error());
  d.SetTurtle(scratch->Name);
  auto ran = d.ExecTillStackLevelReached(depth);

  auto built = std::make_shared<types::TurtleTrack>();
  {
    std::lock_guard lock(scratch->tm);
    // If the run left the track no longer than start, the result stays empty; the iterator range
    // below would otherwise be invalid.
    if (scratch->Track.size() > start)
      built->assign(scratch->Track.begin() + static_cast<std::ptrdiff_t>(start),
                    scratch->Track.end());
  }
  if (!ran) return std::unexpected(ran.error());
  BuiltTrack result = std::move(built);
  if (key.Cacheable) {
    auto& c = Cache();
    std::unique_lock lock(c.mu);
    // Only a new text can push the cache over its limit, so storing again under a text already
    // present doesn't empty it.
    if (c.lists.size() >= kMaxCachedTracks && !c.lists.contains(key.Text)) c.lists.clear();
    // Builds for different callers may finish the same text at about the same time. The later one
    // replaces the entry, and holders of the earlier track keep theirs.
    c.lists[key.Text] = result;
  }
  return result;
}

}  // namespace gq::logo
