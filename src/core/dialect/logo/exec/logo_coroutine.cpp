/*
 * Runs Logo command lists as routines, one thread and one driver per routine, and files them by id
 * in the family's user and system tables. A spawn takes a seed from the parent, builds a record
 * with its own driver, registers it and starts a thread, which passes through Run and RunBody and
 * ends by handing its record to the family's ended list. Control from outside goes through flags:
 * a stopper raises HaltImmediate, wakes the sleepers and waits for the state to change. Three
 * locks divide the shared state: crt guards the tables and owners, a record's mu_ guards its state
 * and thread handle, and endedMu guards the ended list. Threads on that list are joined by
 * ReapEndedCoroutines, which spawns, waits and the shutdown call.
 */
#include "core/dialect/logo/exec/logo_coroutine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/family_stopper.h"
#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/settings/settings.h"
#include "core/syncmanager/run_gate.h"
#include "core/syncmanager/wake_board.h"
#include "files/userarea.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// How often a stopper looks again whether the routine still runs.
constexpr auto kStopStep = 5ms;
// Bounds both the trace asked for in Crash and the part of it that WriteCrashLog writes.
constexpr size_t kCrashTraceBytes = 8192;

std::atomic<int64_t> coroutineCounter{1};

// Shows the error on the driver's ent, for instance "Error: no such word (in 7)" for routine 7.
// Without a driver or an ent nothing is shown, so callers needn't check.
void ShowError(LogoCoroutine& r, const Error& e) {
  const std::string text = "Error: " + e.Message + " (in " + r.CoroutineID + ")";
  if (r.driver && r.driver->ent) apple2helpers::OSDShow(*r.driver->ent, text);
}

// Joins the code lines with single spaces: "fd 10" and "rt 90" give "[fd 10 rt 90]". A null
// procedure gives "[]", which lets RunBody log an error that has no procedure.
std::string BracketedCode(const types::LogoProcPtr& proc) {
  std::string out = "[";
  if (proc) {
    bool first = true;
    for (const auto& line : proc->GetCode()) {
      if (!first) out += ' ';
      out += line;
      first = false;
    }
  }
  return out + "]";
}

// Writes the crash log without following links and without replacing any file.
void WriteCrashLog(const std::string& id, const std::string& what, const std::string& trace) {
  const std::string folder = CoroutineCrashFolder();
  // mkdir makes one level at a time, so the parent (the folder's path cut at its last slash) has
  // to come first. Both results are ignored because the folders usually exist already; the open
  // below decides whether the log can be written.
  const std::string parent = folder.substr(0, folder.rfind('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  // The log is created relative to this descriptor, so the folder that was checked is the one
  // written to, even if its path is changed in between.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // A name that doesn't fit is cut by snprintf to 255 characters and the closing zero.
  char name[256];
  std::snprintf(name, sizeof name, "logo-coroutine-crash-%s-%lld.log", id.c_str(),
                static_cast<long long>(nanos));
  // With O_EXCL a name already taken makes the call fail, and the log is then dropped.
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(dir);
  if (fd < 0) return;
  const std::string body = what + "\n\n" + trace.substr(0, kCrashTraceBytes);
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from where it stopped. An error or a
  // zero count ends it and leaves a shortened log.
  while (done < body.size()) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// The caller must hold crt. The pointer returned shares ownership, so the record stays valid after
// the lock is gone, even if the routine is deregistered meanwhile.
LogoCoroutinePtr Lookup(const DriverFamily::CoroutineMap& m, const std::string& id) {
  const auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}

// The order is that of text, not of numbers: "10" comes before "2".
std::vector<std::string> Sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Collects the ids whose record passes pred. pred runs under the shared crt lock, so it may read
// Owner but must not register, deregister or stop a routine. The result is a snapshot: a routine
// may end before the caller uses its id, which is why callers go on through Records.
template <class Pred>
std::vector<std::string> IdsWhere(LogoDriver& d, bool user, bool system, Pred pred) {
  std::vector<std::string> ids;
  {
    std::shared_lock lock(*d.Family->crt);
    if (user)
      for (const auto& [id, r] : d.Family->Coroutines)
        if (pred(*r)) ids.push_back(id);
    if (system)
      for (const auto& [id, r] : d.Family->CoroutinesSystem)
        if (pred(*r)) ids.push_back(id);
  }
  return Sorted(std::move(ids));
}

// Sleeps until cond turns false or the driver is halted, broken or rebooted. The caller isn't told
// which of these ended the wait.
template <class Cond>
void WaitWhile(LogoDriver& d, Cond cond) {
  for (;;) {
    // Read before cond is tested: a wake that comes between the test and the sleep then makes the
    // generation differ from seen, and isn't slept through.
    const uint64_t seen = syncmanager::WakeGeneration();
    if (!cond() || RoutineWaitEnds(d)) return;
    // Joins what has ended on each turn, so a long wait doesn't pile up finished threads.
    ReapEndedCoroutines(*d.Family);
    syncmanager::SleepUntilWoken(seen, syncmanager::WaitSlice(d.IsMainCoroutine()));
  }
}

// Raises the halt of each routine first, so that they stop together, then waits for each in
// turn. The ended threads are joined later (by the next spawn, wait or the family's shutdown), so
// that a halt of many routines does not wait for their drivers to be torn down.
void StopAll(LogoDriver& d, const std::vector<LogoCoroutinePtr>& routines) {
  for (const auto& r : routines) {
    // The caller's own routine can't be waited for on its own thread. It only gets its flag raised
    // here and ends after this call has returned, when its driver acts on the flag.
    if (r->driver.get() == &d) {
      d.HaltImmediate = true;
    } else {
      r->RaiseHalt();
    }
  }
  // Routines asleep in WaitWhile test their halt flag only when they wake; this spares them the
  // rest of their slice.
  syncmanager::WakeWaiters();
  for (const auto& r : routines)
    if (r->driver.get() != &d) r->WaitStopped();
}

// Turns ids into records, leaving out those deregistered since the ids were gathered. The pointers
// keep the records alive while they are being stopped.
std::vector<LogoCoroutinePtr> Records(LogoDriver& d, const std::vector<std::string>& ids) {
  std::vector<LogoCoroutinePtr> out;
  for (const auto& id : ids)
    if (auto r = GetCoroutine(d, id)) out.push_back(std::move(r));
  return out;
}

// A test of the first six characters, with case: "system" and "system2" match, "System" and "sys"
// don't, and an empty name is simply no match.
bool SystemName(const std::string& name) { return name.compare(0, 6, "system") == 0; }

void PurgeWorld(LogoDriver& d) {
  if (d.services.World) d.services.World->PurgeTurtles(true);
}

// The function is copied under endedMu and called after its release, so it may take that lock
// itself, for instance by reaping.
void DropTimers(LogoDriver& d) {
  std::function<void()> drop;
  {
    std::lock_guard lock(d.Family->endedMu);
    drop = d.Family->DropTimers;
  }
  if (drop) drop();
}

}  // namespace

// The common test of WaitWhile and of the wait for a run slot in Run, so both give way to the same
// three events.
bool RoutineWaitEnds(LogoDriver& d) {
  return d.HaltImmediate.load() || d.HasCBreak() || d.HasReboot();
}

// The words shown to Logo users. CoroutineInfos has its own set for the host: state 2 is
// "suspended" here and "paused" there, state 4 "stopped" here and "dead" there.
std::string String(int64_t state) {
  switch (state) {
    case LCRStateCreated:
      return "created";
    case LCRStateRunning:
      return "running";
    case LCRStatePaused:
      return "suspended";
    case LCRStateDying:
      return "stopping";
    case LCRStateDead:
      return "stopped";
    case LCRStateError:
      return "error";
    default:
      return "unknown";
  }
}

// Without copyScope Vars stays null and localScope has no effect; RunBody then installs no
// inherited variables.
CoroutineSeed TakeCoroutineSeed(LogoDriver& d, bool copyScope, bool localScope) {
  CoroutineSeed seed;
  seed.Turtle = d.GetTurtle();
  if (copyScope) seed.Vars = localScope ? d.GetLocalVars() : d.GetFlattenedVars();
  seed.SleepInterval = d.SleepInterval;
  seed.Writer = d.writer;
  seed.Reader = d.reader;
  seed.Ent = d.ent;
  return seed;
}

// fetch_add returns the value before the addition: the first call gets 1, leaves 2 in the counter
// and returns "2", the next returns "3". "0" is thus not given out, and the kill functions use it
// for the main driver.
std::string NextCoroutineId() { return std::to_string(coroutineCounter.fetch_add(1) + 1); }

// The generator is shared by all callers and changes with each draw, so mu is held for the whole
// string.
std::string randomString(int64_t length) {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (length <= 0) return {};
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  // Both ends of the distribution are included: with 62 characters it draws 0 to 61, hence the
  // minus one.
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  std::string out;
  std::lock_guard lock(mu);
  for (int64_t i = 0; i < length; ++i) out += kChars[pick(rng)];
  return out;
}

std::string CoroutineCrashFolder() { return files::HomeDir() + "/gyroquill/logs"; }

// Takes a driver from the pool, or makes one when pool is null, and points it at the parent's
// family and the seed's values. A pooled driver may have served another routine, so these fields
// are overwritten whatever they hold, even with null or empty values. The inherited variables are
// only parked in InheritedScope; RunBody installs them once there is a scope to hold them.
LogoDriverPtr NewLogoDriverFromSeed(LogoDriver& parent, const CoroutineSeed& seed,
                                    DriverPool* pool) {
  auto d = pool ? pool->Get() : NewLogoDriver(parent.lexer, parent.services);
  d->Family = parent.Family;
  d->callerIndex.reset();
  d->writer = seed.Writer;
  d->reader = seed.Reader;
  d->SleepInterval = seed.SleepInterval;
  d->InheritedScope = seed.Vars;
  d->ent = seed.Ent;
  d->turtleId = seed.Turtle;
  d->SetTurtle(seed.Turtle);
  return d;
}

// Writer, Reader and SleepInterval keep the seed's defaults here, unlike in TakeCoroutineSeed.
// Vars stays null when there is no world or the turtle has no globals.
CoroutineSeed PublishedSeed(LogoDriver& parent, bool withGlobals) {
  CoroutineSeed seed;
  seed.Turtle = parent.PublishedTurtle();
  seed.Ent = parent.ent;
  if (withGlobals && parent.services.World) {
    if (auto globals = parent.services.World->Globals(seed.Turtle)) seed.Vars = globals->Copy();
  }
  return seed;
}

// Builds a record that is neither filed nor started; the caller registers it if others should find
// it, then starts it. The record owns its driver but refers to the parent weakly, so a routine
// doesn't keep its parent's driver alive. The id is put on both record and driver, since
// GetAllCoroutineIdsOwnedExceptSelf and WaitAllCoroutinesExceptSelf identify the caller by its
// driver's CoroutineId.
LogoCoroutinePtr NewLogoCoroutine(LogoDriver& parent, const CoroutineSeed& seed, bool system,
                                  DriverPool* pool) {
  auto d = NewLogoDriverFromSeed(parent, seed, pool);
  d->LineBuffered = true;
  auto r = std::make_shared<LogoCoroutine>();
  r->driver = d;
  r->parent = parent.weak_from_this();
  r->CoroutineID = NextCoroutineId();
  r->System = system;
  r->Owner = seed.Turtle;
  d->CoroutineId = r->CoroutineID;
  return r;
}

// The handlers are set before the start because RunBody reads them on the routine's thread without
// a lock. A halted run calls neither of them.
LogoCoroutinePtr NewLogoCoroutineForTask(LogoDriver& parent, const CoroutineSeed& seed, bool system,
                                         LogoCoroutine::ErrorHandler onError,
                                         LogoCoroutine::CompleteHandler onComplete,
                                         std::any payload, DriverPool* pool) {
  auto r = NewLogoCoroutine(parent, seed, system, pool);
  r->OnErrorHandler = std::move(onError);
  r->OnCompleteHandler = std::move(onComplete);
  r->Payload = std::move(payload);
  return r;
}

LogoCoroutine::~LogoCoroutine() {
  // Destroying a std::thread that is still joinable ends the process, so the handle must be joined
  // or detached first.
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // unreachable: an ended routine is kept until another thread joins it
  } else {
    thread_.join();
  }
}

// The store is made under mu_ so that WaitStopped can't test the old state and then miss the
// notification before it sleeps. RaiseHalt relies on the same lock to tell a live routine from a
// dead one.
void LogoCoroutine::SetState(int64_t s) {
  {
    std::lock_guard lock(mu_);
    State.store(s);
  }
  cv_.notify_all();
  // Waits for routines to end sleep on the board. A start wakes nobody: every waiter on the board
  // would look again at each of a thousand starts.
  if (s != LCRStateRunning) syncmanager::WakeWaiters();
}

std::optional<Error> LogoCoroutine::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

// threadId_ holds the empty id until the new thread has stored its own. No running thread has that
// id, so the answer is false before the start.
bool LogoCoroutine::OnOwnThread() const { return threadId_.load() == std::this_thread::get_id(); }

// Suspension is a flag on the driver and isn't recorded in State, which stays at running. A look
// at State alone therefore misses it.
bool LogoCoroutine::IsSuspended() const { return driver && driver->Paused.load(); }

std::string LogoCoroutine::StateStr() const {
  const int64_t s = State.load();
  if (s == LCRStateRunning && IsSuspended()) return "suspended";
  return String(s);
}

// Suspend and Resume only flip the flag that the driver polls. They don't wake sleepers on the
// board; SetPaused does that for its callers.
void LogoCoroutine::Suspend() { driver->Paused = true; }
void LogoCoroutine::Resume() { driver->Paused = false; }

Status LogoCoroutine::Start(const types::TokenListPtr& command) {
  // Tested before anything is changed, so a refused start leaves state and command as they were.
  if (driver->HaltImmediate.load()) return std::unexpected(ErrHalt);
  if (State.load() != LCRStateCreated || thread_.joinable())
    return Fail("cannot start logoroutine");
  // A creator that filed the routine first has placed the private copy already.
  if (!command || command != Command) Command = types::Copy(command);
  return Launch();
}

// For a driver whose stack has been prepared beforehand: with no Command, RunBody makes no scope
// and runs what is there down to level 0.
Status LogoCoroutine::StartNoCommand() {
  if (driver->HaltImmediate.load()) return std::unexpected(ErrHalt);
  if (State.load() != LCRStateCreated || thread_.joinable())
    return Fail("cannot start logoroutine");
  Command.reset();
  return Launch();
}

// Common part of both starts: marks the routine running, counts it and makes its thread.
Status LogoCoroutine::Launch() {
  family_ = driver->Family;
  if (!Shown && Command) Shown = types::Copy(Command);
  // Running from here on, so that a stop right after the start waits for the run.
  SetState(LCRStateRunning);
  // Counted before the thread exists, so StopAndJoinAllCoroutines can't read zero while a thread
  // is just being made.
  driver->Family->LiveThreads.fetch_add(1);
  try {
    // Stored under mu_, which Join takes: a routine that ends at once is on the ended list, and
    // may be joined, before this assignment has finished.
    std::lock_guard lock(mu_);
    // The lambda's own pointer keeps the record alive while the thread runs, even after Purge has
    // taken it out of the table and the spawner has let it go.
    thread_ = std::thread([self = shared_from_this()]() mutable {
      self->threadId_.store(std::this_thread::get_id());
      (void)self->Run();
      // Run has finished by now, clean-up included. An exception leaving a thread's function would
      // end the process, so a failure in OnEnded is logged and the record still reaches the ended
      // list.
      if (self->OnEnded) {
        try {
          self->OnEnded(*self);
        } catch (...) {
          log::Printf("logoroutine %s: its end failed\n", self->CoroutineID.c_str());
        }
      }
      // The family's list of ended routines holds the record from here on.
      self->Ended();
    });
  } catch (const std::system_error& e) {
    // No thread was made, so Ended won't run and the count must be taken back here. The lock_guard
    // was released on leaving the try block, so SetState can take mu_ again. Back in the created
    // state, the routine may be started once more.
    driver->Family->LiveThreads.fetch_sub(1);
    SetState(LCRStateCreated);
    Command.reset();
    return Fail(std::string("cannot start logoroutine: ") + e.what());
  }
  return {};
}

void LogoCoroutine::Ended() {
  // Called last on the routine's thread: the record goes to the family's ended list, whose
  // reaper joins this thread.
  auto family = family_.lock();
  auto self = shared_from_this();
  if (family) {
    // The record is listed and the count lowered under one lock. Whoever reads a zero count and
    // then takes endedMu finds the records of all counted threads on the list or already taken
    // from it.
    std::lock_guard lock(family->endedMu);
    family->Ended.push_back(std::move(self));
    family->LiveThreads.fetch_sub(1);
  }
}

// The handle is moved out under mu_, so of two callers one joins and the other finds nothing and
// returns at once, without waiting. The join itself is made without the lock, because it may last
// until the thread has left its last steps.
void LogoCoroutine::Join() {
  std::thread ended;
  {
    std::lock_guard lock(mu_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    ended = std::move(thread_);
  }
  ended.join();
}

// The outer shell of the run: it turns any exception into a crash report, since one leaving the
// thread would end the process. If the exception came from RunBody, the Cleanup there has run
// before the catch, so the routine is already dead when Crash reports it.
Status LogoCoroutine::Run() {
  try {
    // A user routine runs its statements only while it holds one of the process's run slots;
    // system routines run at once.
    std::optional<syncmanager::RunSlot> slot;
    // The test passed in lets a routine that still queues for a slot give up when it is halted.
    // The slot is held until RunBody has returned, so its clean-up is covered too.
    if (!System)
      slot.emplace(syncmanager::RoutineGate(), [d = driver.get()] { return RoutineWaitEnds(*d); });
    return RunBody();
  } catch (const std::exception& e) {
    return Crash(e.what());
  } catch (...) {
    return Crash("unknown failure");
  }
}

Status LogoCoroutine::Crash(const std::string& what) {
  std::string trace;
  // A failure to get the trace must not lose the report: the message is then logged with an empty
  // trace.
  try {
    trace = interfaces::GetSlotServices()->StackTrace(kCrashTraceBytes);
  } catch (...) {
  }
  log::Printf("logoroutine %s crashed: %s\n", CoroutineID.c_str(), what.c_str());
  WriteCrashLog(CoroutineID, what, trace);
  return std::unexpected(Error{what});
}

// Makes the scope for the command, installs the inherited variables, runs the driver until the
// stack is back at its starting level and reports the outcome. It returns success for a halt as
// well as for a clean end.
Status LogoCoroutine::RunBody() {
  LogoDriver& d = *driver;
  // Runs on each way out of RunBody, exceptions included. Purge takes the routine out of its table
  // before the state becomes dead, so those woken by that last SetState find it gone when they
  // look at the registry again. Exceptions are swallowed because one leaving a destructor ends the
  // process, and the state must be set even then or WaitStopped would go on waiting.
  struct Cleanup {
    LogoCoroutine& r;
    ~Cleanup() {
      try {
        {
          std::lock_guard lock(r.mu_);
          r.err_.reset();
        }
        r.driver->FlushOutput();
        if (r.driver->Stack) r.driver->Stack->Empty();
        (void)r.Purge();
      } catch (...) {
      }
      r.SetState(LCRStateDead);
    }
  } cleanup{*this};

  SetState(LCRStateRunning);
  // Taken before the command's scope is made, so it marks the height at which the command is
  // finished.
  int64_t target = d.StackSize();
  if (Command) {
    if (auto made = d.CreateCoroutineScope(Command, CoroutineID); !made) {
      // A halt while the scope is being made is an ordinary end, not an error to be shown.
      if (IsHalt(made.error())) return {};
      {
        std::lock_guard lock(mu_);
        err_ = made.error();
      }
      SetState(LCRStateError);
      if (!settings::SuppressHaltWarnings.load()) ShowError(*this, made.error());
      return std::unexpected(made.error());
    }
    if (d.S) d.S->AllowSystem = System;
  } else {
    target = 0;
  }
  // This has to follow the making of the scope, which would otherwise not be there to take the
  // table. The stack's top and d.S are given the same table.
  if (d.InheritedScope) {
    if (const auto& top = d.Stack->Top()) top->SetVars(d.InheritedScope);
    if (d.S) {
      d.S->SetVars(d.InheritedScope);
      d.S->Virtual = false;
    }
  }

  auto result = d.ExecTillStackLevelReached(target);
  if (result) {
    // Called before Cleanup, so the routine still counts as running and, if registered, is still
    // in its table while the handler runs.
    if (OnCompleteHandler) OnCompleteHandler(*this);
    return {};
  }
  const Error e = result.error();
  if (IsHalt(e)) return {};
  {
    std::lock_guard lock(mu_);
    err_ = e;
  }
  // The error state is passed through: Cleanup sets dead on return. WaitStopped therefore counts
  // it as not yet ended.
  SetState(LCRStateError);
  // An error may come with no scope or procedure; the log line then shows an empty name, 0 for
  // line and statement, and "[]" as code.
  const auto& scope = d.S;
  const types::LogoProcPtr proc = scope ? scope->ProcRef : nullptr;
  log::Printf("Error executing coroutine: %s (%s:%lld:%lld): %s\n", e.Message.c_str(),
              proc ? d.ShownProcName(*scope).c_str() : "",
              static_cast<long long>(scope ? scope->ProcLine : 0),
              static_cast<long long>(scope ? scope->ProcStmt : 0), BracketedCode(proc).c_str());
  // Either switch silences both the display and the error handler. The log line above is written
  // regardless. Stoppers set SuppressErrors before raising the halt so that errors caused by the
  // stop stay quiet.
  const bool quiet = settings::SuppressHaltWarnings.load() || SuppressErrors.load();
  if (!quiet) ShowError(*this, e);
  if (OnErrorHandler && !quiet) OnErrorHandler(*this, e);
  return std::unexpected(e);
}

void LogoCoroutine::Stop() {
  RaiseHalt();
  syncmanager::WakeWaiters();
  WaitStopped();
}

void LogoCoroutine::RaiseHalt() {
  std::lock_guard lock(mu_);
  // The end marks the routine dead under this lock before its driver goes back to the pool.
  if (State.load() != LCRStateDead) driver->HaltImmediate = true;
}

void LogoCoroutine::WaitStopped() {
  // A routine waiting for itself would wait forever, since only its own thread can mark it dead.
  if (OnOwnThread()) return;
  // Declared before the lock, so on return mu_ is released first and the slot is dealt with after
  // that, without holding up the routine's own SetState.
  syncmanager::RunSlotReleased away;
  std::unique_lock lock(mu_);
  // A routine that wasn't started is in the created state and isn't waited for.
  while (State.load() == LCRStateRunning || State.load() == LCRStateError) {
    // Raised again on each turn, at most 5 ms apart, in case the driver has lowered it meanwhile.
    // State is tested under mu_, so a driver whose routine is dead isn't touched.
    driver->HaltImmediate = true;
    cv_.wait_for(lock, kStopStep);
  }
}

// The turtle goes first and the table entry second, so whoever finds the id missing can take it
// that the turtle's clean-up has been gone through. Also fits a routine that was not registered,
// as DeregisterCoroutine then does nothing.
Status LogoCoroutine::Purge() {
  CleanupHatchling();
  DeregisterCoroutine(*driver, shared_from_this());
  return {};
}

void LogoCoroutine::CleanupHatchling() {
  if (!Hatchling || RemoveName.empty() || !driver) return;
  // The turtle goes with its drawing, its model record, its triggers and its procedure entry
  // (the parent's, shared).
  const std::string name = RemoveName;
  if (auto world = driver->services.World) {
    world->EraseTurtle(name);
    world->PurgeTurtles(true);
  }
  servicebus::SendServiceBusMessage(0, servicebus::RemoveModel, servicebus::PayloadValue(name));
  TRIGGERS()->ClearTurtleTriggers(name);
  // Taken only for the erase, so the calls to the world, the service bus and the triggers are made
  // without it.
  std::unique_lock lock(*driver->Family->procMutex);
  driver->Family->Procs->erase(name);
}

// ---- the registry ----

void RegisterCoroutine(LogoDriver& d, const LogoCoroutinePtr& r) {
  // System chooses the table here and again in DeregisterCoroutine, so it must not change while
  // the routine is filed.
  std::unique_lock lock(*d.Family->crt);
  (r->System ? d.Family->CoroutinesSystem : d.Family->Coroutines)[r->CoroutineID] = r;
}

void DeregisterCoroutine(LogoDriver& d, const LogoCoroutinePtr& r) {
  // Declared before the lock, so it is destroyed after crt is released: a record's destructor may
  // join a thread, and that thread could need crt.
  LogoCoroutinePtr dropped;
  std::unique_lock lock(*d.Family->crt);
  auto& m = r->System ? d.Family->CoroutinesSystem : d.Family->Coroutines;
  // The pointer is compared too, so another record filed under the same id stays in place.
  if (auto it = m.find(r->CoroutineID); it != m.end() && it->second == r) {
    dropped = std::move(it->second);
    m.erase(it);
  }
}

// Looks among the user routines first. Ids come from one counter for both tables, so the order
// doesn't hide a system routine. Null when neither has the id.
LogoCoroutinePtr GetCoroutine(LogoDriver& d, const std::string& id) {
  std::shared_lock lock(*d.Family->crt);
  if (auto r = Lookup(d.Family->Coroutines, id)) return r;
  return Lookup(d.Family->CoroutinesSystem, id);
}

std::vector<std::string> GetAllCoroutineIds(LogoDriver& d) {
  return IdsWhere(d, true, true, [](const LogoCoroutine&) { return true; });
}

// isSystem adds the system routines to the user ones; it doesn't select them alone.
std::vector<std::string> GetAllCoroutineIdsSys(LogoDriver& d, bool isSystem) {
  return IdsWhere(d, true, isSystem, [](const LogoCoroutine&) { return true; });
}

std::vector<std::string> GetAllCoroutineIdsOwned(LogoDriver& d) {
  const std::string me = d.GetTurtle();
  return IdsWhere(d, true, false, [&](const LogoCoroutine& r) { return r.Owner == me; });
}

std::vector<std::string> GetAllCoroutineIdsOwnedExceptSelf(LogoDriver& d) {
  const std::string me = d.GetTurtle();
  const std::string self = d.CoroutineId;
  return IdsWhere(d, true, false,
                  [&](const LogoCoroutine& r) { return r.Owner == me && r.CoroutineID != self; });
}

// Unlike the id lists, this one isn't sorted; it has the tables' own order, user routines first.
// The pointers stay valid after the lock is released.
std::vector<LogoCoroutinePtr> ListCoroutineRecords(LogoDriver& d, bool includeSystem) {
  std::vector<LogoCoroutinePtr> out;
  std::shared_lock lock(*d.Family->crt);
  for (const auto& [id, r] : d.Family->Coroutines) out.push_back(r);
  if (includeSystem)
    for (const auto& [id, r] : d.Family->CoroutinesSystem) out.push_back(r);
  return out;
}

// Searches user routines only and returns an empty string when none works for that hatchling.
std::string GetHatchlingWorker(LogoDriver& d, const std::string& hatchling) {
  std::shared_lock lock(*d.Family->crt);
  for (const auto& [id, r] : d.Family->Coroutines)
    if (r->Hatchling && r->HatchlingTurtle == hatchling) return id;
  return {};
}

size_t CoroutineCount(LogoDriver& d, bool system) {
  std::shared_lock lock(*d.Family->crt);
  return system ? d.Family->CoroutinesSystem.size() : d.Family->Coroutines.size();
}

std::shared_ptr<LogoDriver> MainDriver(LogoDriver& d) {
  if (auto main = d.Family->Main.lock()) return main;
  if (auto self = d.weak_from_this().lock()) return self;
  // The last resort when no shared pointer owns d: a pointer that owns nothing and doesn't keep d
  // alive, so it must not be kept beyond d's life.
  return std::shared_ptr<LogoDriver>(std::shared_ptr<LogoDriver>{}, &d);
}

std::string PublishedTurtleOf(LogoDriver& d) { return d.PublishedTurtle(); }

void RenameCoroutineOwner(LogoDriver& d, const std::string& from, const std::string& to) {
  // Exclusive, because the listing tests read Owner under the shared lock.
  std::unique_lock lock(*d.Family->crt);
  for (auto* m : {&d.Family->Coroutines, &d.Family->CoroutinesSystem})
    for (auto& [id, r] : *m)
      if (r->Owner == from) r->Owner = to;
}

std::vector<CoroutineInfo> CoroutineInfos(LogoDriver& d) {
  // Indexed by the state's value, so the order must follow LogoCoroutineState: 0 is "created", 5
  // is "error". Values outside 0 to 5 become "unknown".
  static constexpr const char* kHostStates[] = {"created", "running", "paused",
                                                "dying",   "dead",    "error"};
  std::vector<CoroutineInfo> out;
  for (const auto& r : ListCoroutineRecords(d, true)) {
    CoroutineInfo info;
    info.Id = r->CoroutineID;
    {
      // ListCoroutineRecords has released crt by now and a rename may come in between, so Owner is
      // read under the lock again.
      std::shared_lock lock(*d.Family->crt);
      info.Turtle = r->Owner;
    }
    const int64_t s = r->State.load();
    info.State = s >= 0 && s <= LCRStateError ? kHostStates[s] : "unknown";
    // Reported beside the state: a suspended routine shows as "running" with DriverPaused set.
    info.DriverPaused = r->IsSuspended();
    info.System = r->System;
    info.Command = r->Shown;
    out.push_back(std::move(info));
  }
  return out;
}

void StopRoutinesOwnedBy(LogoDriver& d, const std::string& turtle, bool system) {
  std::vector<LogoCoroutinePtr> routines;
  for (auto& r : Records(d, IdsWhere(d, true, system, [&](const LogoCoroutine& r) {
                           return r.Owner == turtle || r.HatchlingTurtle == turtle;
                         }))) {
    // Left out here because StopAll would raise the halt of the caller's own driver.
    if (r->driver.get() != &d) routines.push_back(std::move(r));
  }
  StopAll(d, routines);
}

// ---- spawning ----

Result<std::string> SpawnCoroutine(LogoDriver& d, const types::TokenListPtr& command, bool system) {
  if (!command) return Fail("loGO routine needs a list");
  if (d.HaltImmediate.load()) return std::unexpected(ErrHalt);
  // Passes on the locals of the current procedure only.
  return SpawnCoroutineSeeded(d, TakeCoroutineSeed(d, true, true), command, system);
}

Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                         const types::TokenListPtr& command, bool system) {
  if (!command) return Fail("loGO routine needs a list");
  if (d.HaltImmediate.load()) return std::unexpected(ErrHalt);
  // Joins finished threads before adding another, so steady spawning doesn't gather them.
  ReapEndedCoroutines(*d.Family);
  auto r = NewLogoCoroutine(d, seed, system, nullptr);
  // The copy is in place before the routine is filed, where listers read it.
  r->Command = types::Copy(command);
  r->Shown = types::Copy(command);
  RegisterCoroutine(d, r);
  // Given the very pointer already in Command, Start makes no further copy. Filing comes before
  // the start because a short routine may end, and deregister itself, at once.
  if (auto started = r->Start(r->Command); !started) {
    DeregisterCoroutine(d, r);
    return std::unexpected(started.error());
  }
  // The routine may have ended by the time the caller reads its id.
  return r->CoroutineID;
}

Result<std::string> SpawnCoroutineText(LogoDriver& d, const std::string& text, bool system) {
  if (d.HaltImmediate.load()) return std::unexpected(ErrHalt);
  const CoroutineSeed seed = PublishedSeed(d, false);
  ReapEndedCoroutines(*d.Family);
  auto r = NewLogoCoroutine(d, seed, system, nullptr);
  // The routine's driver is not running yet: this thread may use it.
  auto parsed = r->driver->Parse(text);
  // Nothing has been filed or started yet, so there is nothing to undo.
  if (!parsed) return std::unexpected(parsed.error());
  r->Command = *parsed;
  r->Shown = types::Copy(*parsed);
  RegisterCoroutine(d, r);
  if (auto started = r->Start(r->Command); !started) {
    DeregisterCoroutine(d, r);
    return std::unexpected(started.error());
  }
  return r->CoroutineID;
}

Status LaunchTaskWithTimeout(LogoDriver& d, const types::TokenListPtr& command, std::any payload,
                             LogoCoroutine::CompleteHandler onSuccess,
                             LogoCoroutine::ErrorHandler onFail, std::chrono::nanoseconds timeout) {
  CoroutineSeed seed = TakeCoroutineSeed(d, false, false);
  auto r = NewLogoCoroutineForTask(d, seed, false, std::move(onFail), std::move(onSuccess),
                                   std::move(payload), nullptr);
  if (auto started = r->Start(command); !started) return started;
  return WaitAllCoroutinesWithTimeout(d, timeout);
}

// ---- group operations ----

void KillAllCoroutines(LogoDriver& d) { StopAll(d, Records(d, GetAllCoroutineIdsSys(d, false))); }

void KillAllCoroutinesSystem(LogoDriver& d) {
  auto routines = Records(d, IdsWhere(d, false, true, [](const LogoCoroutine&) { return true; }));
  // Set on all of them before the first halt is raised, so none reports an error brought on by the
  // stop.
  for (const auto& r : routines) r->SuppressErrors = true;
  StopAll(d, routines);
}

// Only saveid is spared: a caller that is another user routine gets its own halt raised as well.
void KillAllCoroutinesExcept(LogoDriver& d, const std::string& saveid) {
  std::vector<LogoCoroutinePtr> routines;
  for (auto& r : Records(d, GetAllCoroutineIdsSys(d, false)))
    if (r->CoroutineID != saveid) routines.push_back(std::move(r));
  StopAll(d, routines);
}

void KillAllCoroutinesOwnedBy(LogoDriver& d, const std::string& turtleId) {
  StopAll(d, Records(d, IdsWhere(d, true, true, [&](const LogoCoroutine& r) {
                       return r.Owner == turtleId || r.HatchlingTurtle == turtleId;
                     })));
}

// Matches hatchlings by RemoveName, where KillAllCoroutinesOwnedBy goes by HatchlingTurtle.
void KillAllCoroutinesOwnedByExceptSys(LogoDriver& d, const std::string& turtleId,
                                       const std::string& saveid, bool isSystem) {
  StopAll(d, Records(d, IdsWhere(d, true, isSystem, [&](const LogoCoroutine& r) {
                       return !r.System && r.CoroutineID != saveid &&
                              (r.Owner == turtleId || r.RemoveName == turtleId);
                     })));
}

void KillAllCoroutinesOwnedByExcept(LogoDriver& d, const std::string& turtleId,
                                    const std::string& saveid) {
  KillAllCoroutinesOwnedByExceptSys(d, turtleId, saveid, true);
}

// Stops one user routine and waits for its end. "0" stands for the main driver, which is thrown to
// top level instead, and system routines are refused.
Status KillCoroutine(LogoDriver& d, const std::string& id) {
  if (id == "0") {
    MainDriver(d)->ThrowTopLevel();
    return {};
  }
  auto r = GetCoroutine(d, id);
  if (!r) return Fail("no logoroutine with id " + id);
  if (r->System) return Fail("logoroutine is a protected system routine");
  r->SuppressErrors = true;
  if (r->driver.get() == &d) {
    // The caller's own routine: raising the flag is all that can be done from here, and the call
    // returns while it still runs.
    d.HaltImmediate = true;
    return {};
  }
  r->Stop();
  ReapEndedCoroutines(*d.Family);
  return {};
}

// Looks in the system table alone, so a user routine's id is reported as not found. The ended
// thread is left for a later reap.
Status KillCoroutineSystem(LogoDriver& d, const std::string& id) {
  if (id == "0") {
    MainDriver(d)->ThrowTopLevel();
    return {};
  }
  LogoCoroutinePtr r;
  {
    std::shared_lock lock(*d.Family->crt);
    r = Lookup(d.Family->CoroutinesSystem, id);
  }
  if (!r) return Fail("no logoroutine with id " + id);
  r->SuppressErrors = true;
  if (r->driver.get() == &d) {
    d.HaltImmediate = true;
    return {};
  }
  r->Stop();
  return {};
}

// Ends at the first failure and leaves the earlier ones halted: for "3", "99", "4" with no routine
// 99, 3 is stopped and 4 runs on.
Status HaltCoroutines(LogoDriver& d, const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    if (auto done = KillCoroutine(d, id); !done) return done;
  return {};
}

namespace {
void HaltUserRoutines(LogoDriver& d, bool skipSystemOwners) {
  // Set before the halts go out, because RunBody reads it when it reports.
  settings::SuppressHaltWarnings = true;
  std::vector<LogoCoroutinePtr> routines;
  for (auto& r : Records(d, IdsWhere(d, true, false, [](const LogoCoroutine&) { return true; }))) {
    if (r->System) continue;
    // Spares user routines whose owner's name begins with "system".
    if (skipSystemOwners && SystemName(r->Owner)) continue;
    r->SuppressErrors = true;
    routines.push_back(std::move(r));
  }
  StopAll(d, routines);
}
}  // namespace

// Routines are stopped before the interrupts, the timers and the turtles are cleared, so that they
// aren't still at work on them. A caller that is itself a user routine has its own halt raised
// too.
void HaltAllCoroutines(LogoDriver& d) {
  HaltUserRoutines(d, false);
  HaltAllIRQs();
  DropTimers(d);
  PurgeWorld(d);
}

void HaltAllCoroutinesNoSystem(LogoDriver& d) {
  HaltUserRoutines(d, true);
  PurgeWorld(d);
}

void HaltAllCoroutinesExceptSelf(LogoDriver& d) {
  std::vector<LogoCoroutinePtr> routines;
  for (auto& r : Records(d, GetAllCoroutineIds(d))) {
    if (r->System || r->driver.get() == &d) continue;
    r->SuppressErrors = true;
    routines.push_back(std::move(r));
  }
  StopAll(d, routines);
  HaltAllIRQs();
  // The main driver has no record in the tables, so the stop above doesn't reach it.
  if (!d.IsMainCoroutine()) MainDriver(d)->ThrowTopLevel();
  PurgeWorld(d);
}

namespace {
// Whether a user routine other than skip is owned by the turtle: the test of the waits, made
// every step, so it stops at the first one found and builds no list.
bool AnyOwned(LogoDriver& d, const std::string& owner, const std::string& skip) {
  std::shared_lock lock(*d.Family->crt);
  for (const auto& [id, r] : d.Family->Coroutines)
    if (r->Owner == owner && id != skip) return true;
  return false;
}
}  // namespace

Status WaitAllCoroutines(LogoDriver& d) {
  const std::string me = d.GetTurtle();
  // The empty skip matches no id, so a user routine calling this counts itself among those it
  // waits for; WaitAllCoroutinesExceptSelf leaves it out.
  WaitWhile(d, [&] { return AnyOwned(d, me, std::string()); });
  return {};
}

Status WaitAllCoroutinesExceptSelf(LogoDriver& d) {
  const std::string me = d.GetTurtle();
  const std::string self = d.CoroutineId;
  WaitWhile(d, [&] { return AnyOwned(d, me, self); });
  return {};
}

Status WaitAllCoroutinesSystem(LogoDriver& d) {
  WaitWhile(d, [&] { return CoroutineCount(d, true) > 0; });
  return {};
}

// Waits for the user and system routines of the whole family, not just the turtle's own. When time
// runs out it halts the user routines and fails; a wait ended by a halt, break or reboot returns
// success.
Status WaitAllCoroutinesWithTimeout(LogoDriver& d, std::chrono::nanoseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  WaitWhile(d, [&] {
    // Tested before the clock, so routines that have all ended by the deadline don't count as a
    // timeout. With a timeout of 0 and one routine left, the first look already times out.
    if (GetAllCoroutineIds(d).empty()) return false;
    if (std::chrono::steady_clock::now() >= end) {
      timedOut = true;
      return false;
    }
    return true;
  });
  if (!timedOut) return {};
  HaltAllCoroutines(d);
  return Fail("timeout error");
}

namespace {
Status SetPaused(LogoDriver& d, const std::vector<std::string>& ids, bool on) {
  // Works through the ids in order; an unknown one fails the call and leaves the earlier ones
  // changed.
  for (const auto& id : ids) {
    // This id stands for the main driver, which has no record to look up.
    if (id == "zizedo") {
      MainDriver(d)->Paused = on;
      syncmanager::WakeWaiters();
      continue;
    }
    auto r = GetCoroutine(d, id);
    if (!r) return Fail("invalid routine id " + id);
    r->driver->Paused = on;
  }
  syncmanager::WakeWaiters();
  return {};
}
}  // namespace

Status SuspendCoroutines(LogoDriver& d, const std::vector<std::string>& ids) {
  return SetPaused(d, ids, true);
}

Status ResumeCoroutines(LogoDriver& d, const std::vector<std::string>& ids) {
  return SetPaused(d, ids, false);
}

void StopAndJoinAllCoroutines(LogoDriver& d) {
  ShutDownBales(*d.Family);
  // A routine may start another while it is being stopped: sweep until no thread is left.
  for (;;) {
    auto routines = ListCoroutineRecords(d, true);
    for (const auto& r : routines) r->SuppressErrors = true;
    StopAll(d, routines);
    ReapEndedCoroutines(*d.Family);
    // An empty table isn't enough: a routine leaves it in Purge while its thread still has steps
    // to go. The count falls only when the thread has listed itself as ended.
    if (routines.empty() && d.Family->LiveThreads.load() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A thread may have listed itself between the reap in the loop and the reading of the count;
  // this joins it.
  ReapEndedCoroutines(*d.Family);
  EndFamilyStopper(d);
  ClearHatchlingManagers(d);
  ReapEndedCoroutines(*d.Family);
}

void ReapEndedCoroutines(DriverFamily& family) {
  std::vector<LogoCoroutinePtr> ended;
  {
    std::lock_guard lock(family.endedMu);
    if (family.Ended.empty()) return;
    // The list is swapped out so that the joins happen without endedMu, which ending routines need
    // to list themselves. Two threads reaping at once get different records.
    ended.swap(family.Ended);
  }
  for (const auto& r : ended) r->Join();
}

// Replaces the dropper set before. An empty function switches it off, as DropTimers tests for
// that.
void SetTimerDropper(LogoDriver& d, std::function<void()> drop) {
  std::lock_guard lock(d.Family->endedMu);
  d.Family->DropTimers = std::move(drop);
}

}  // namespace gq::logo
