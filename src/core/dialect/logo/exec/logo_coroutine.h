#pragma once
// LogoCoroutine: a Logo command list running on a thread of its own, on a driver inherited from
// the driver that started it. The registry operations file routines by id in the family's two
// tables (user and system) and act on one, many or all of them.
//
// Threads: a routine's thread is the only one to use its driver, but for the atomic flags
// (state, HaltImmediate, Paused) that others poll and set. The registries are read and written
// under the family's crt lock; no operation holds it while it stops a routine or calls a handler.
// A routine that has ended hands itself to its family's list of ended routines; the next spawn,
// stop or the family's shutdown joins its thread. Nothing is detached.

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

namespace gq::logo {

class LogoDriver;
class DriverPool;
struct DriverFamily;
struct CoroutineInfo;

enum LogoCoroutineState : int64_t {
  LCRStateCreated = 0,
  LCRStateRunning = 1,
  LCRStatePaused = 2,
  LCRStateDying = 3,
  LCRStateDead = 4,
  LCRStateError = 5,
};
// "created", "running", "suspended", "stopping", "stopped", "error"; "unknown" for other values.
std::string String(int64_t state);

// What a routine takes from its parent, read on the parent's own thread: its current turtle, the
// variables it inherits (none when the routine starts without), the pacing and the output names.
struct CoroutineSeed {
  std::string Turtle = "verire";
  types::LogoVarTablePtr Vars;
  std::chrono::nanoseconds SleepInterval{0};
  std::string Writer, Reader;
  interfaces::Interpretable* Ent = nullptr;
};
// Taken on d's own thread. copyScope: with the variables; localScope: only the locals of the
// current procedure, else the turtle's globals with the procedure's own and scope variables.
CoroutineSeed TakeCoroutineSeed(LogoDriver& d, bool copyScope, bool localScope);

// A driver of parent's family made from a seed, for threads other than the parent's: it reads
// nothing of the parent but its family, lexer and services (which never change once it runs).
std::shared_ptr<LogoDriver> NewLogoDriverFromSeed(LogoDriver& parent, const CoroutineSeed& seed,
                                                  DriverPool* pool);
// The seed of a driver working for parent's published turtle from another thread: the turtle's
// globals copied as its variables when withGlobals is set.
CoroutineSeed PublishedSeed(LogoDriver& parent, bool withGlobals);

class LogoCoroutine : public std::enable_shared_from_this<LogoCoroutine> {
 public:
  using ErrorHandler = std::function<void(LogoCoroutine&, const Error&)>;
  using CompleteHandler = std::function<void(LogoCoroutine&)>;

  std::shared_ptr<LogoDriver> driver;
  std::weak_ptr<LogoDriver> parent;
  std::string CoroutineID;
  types::TokenListPtr Command;
  // A copy of the command for listers on other threads: the run marks the list it runs.
  types::TokenListPtr Shown;
  std::atomic<int64_t> State{LCRStateCreated};
  bool System = false;
  std::string Owner;  // changed only under crt (a turtle's rename)
  bool RemoveTurtle = false;
  std::string RemoveName;
  std::atomic<bool> SuppressErrors{false};
  bool Hatchling = false;
  std::string HatchlingTurtle;
  ErrorHandler OnErrorHandler;
  CompleteHandler OnCompleteHandler;
  // Runs on the routine's thread once its state is dead, before the record goes to the ended
  // list (a hatchling hands its driver back and its place to the next request here).
  CompleteHandler OnEnded;
  std::any Payload;
  // The trigger whose handler the routine runs; none until triggers launch routines.
  std::shared_ptr<void> Trigger, TriggerExec;

  LogoCoroutine() = default;
  ~LogoCoroutine();
  LogoCoroutine(const LogoCoroutine&) = delete;
  LogoCoroutine& operator=(const LogoCoroutine&) = delete;

  // "HALT" when the driver is halting, "cannot start logoroutine" unless new; a thread that
  // cannot be made fails the start and leaves the routine new.
  Status Start(const types::TokenListPtr& command);
  Status StartNoCommand();
  // The thread's body: the run, its report and the clean-up.
  Status Run();
  // Halts the routine and, unless called on its own thread, waits until it no longer runs (a
  // hatchling's turtle is gone by then).
  void Stop();
  // Raises the halt of the routine's driver unless the routine has ended: an ended hatchling's
  // driver may be back in its pool and running another routine already.
  void RaiseHalt();
  // Stop's wait alone, for a caller that has raised the halt of many routines at once.
  void WaitStopped();
  void Suspend();
  void Resume();
  bool IsRunning() const { return State.load() == LCRStateRunning; }
  bool IsSuspended() const;
  bool IsHatchling() const { return !RemoveName.empty(); }
  std::string StateStr() const;
  Status Purge();
  void CleanupHatchling();
  // The run's error; none while running and after a clean end or a halt.
  std::optional<Error> Err() const;
  // Whether the calling thread is the routine's own.
  bool OnOwnThread() const;
  // Joins an ended routine's thread; the owner calls it.
  void Join();

 private:
  Status Launch();
  Status RunBody();
  Status Crash(const std::string& what);
  void SetState(int64_t s);
  void Ended();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Error> err_;
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::weak_ptr<DriverFamily> family_;
};
using LogoCoroutinePtr = std::shared_ptr<LogoCoroutine>;

// The next routine id: one process-wide counter that starts at 1, so the first id is "2".
std::string NextCoroutineId();

// A routine on a driver inherited from parent (made with the parent's lexer and services, or
// taken from the pool). The seed has been taken on the parent's own thread.
LogoCoroutinePtr NewLogoCoroutine(LogoDriver& parent, const CoroutineSeed& seed, bool system,
                                  DriverPool* pool);
LogoCoroutinePtr NewLogoCoroutineForTask(LogoDriver& parent, const CoroutineSeed& seed, bool system,
                                         LogoCoroutine::ErrorHandler onError,
                                         LogoCoroutine::CompleteHandler onComplete,
                                         std::any payload, DriverPool* pool);

// length characters drawn from letters and digits; empty for 0 or less.
std::string randomString(int64_t length);

// Where crash logs go: the logs folder of the program's folder in the user's home.
std::string CoroutineCrashFolder();

// ---- the registry (crt) ----
void RegisterCoroutine(LogoDriver& d, const LogoCoroutinePtr& r);
void DeregisterCoroutine(LogoDriver& d, const LogoCoroutinePtr& r);
LogoCoroutinePtr GetCoroutine(LogoDriver& d, const std::string& id);
// Sorted as text.
std::vector<std::string> GetAllCoroutineIds(LogoDriver& d);
std::vector<std::string> GetAllCoroutineIdsSys(LogoDriver& d, bool isSystem);
std::vector<std::string> GetAllCoroutineIdsOwned(LogoDriver& d);
std::vector<std::string> GetAllCoroutineIdsOwnedExceptSelf(LogoDriver& d);
std::vector<LogoCoroutinePtr> ListCoroutineRecords(LogoDriver& d, bool includeSystem);
std::string GetHatchlingWorker(LogoDriver& d, const std::string& hatchling);
size_t CoroutineCount(LogoDriver& d, bool system);
// The main driver of the driver's family.
std::shared_ptr<LogoDriver> MainDriver(LogoDriver& d);
// The current turtle as d last published it, for callers on other threads.
std::string PublishedTurtleOf(LogoDriver& d);
// Changes the owner of every routine owned by from (a turtle's rename).
void RenameCoroutineOwner(LogoDriver& d, const std::string& from, const std::string& to);

// The routines as the host lists them, user ones then system ones.
std::vector<CoroutineInfo> CoroutineInfos(LogoDriver& d);
// Stops every routine the turtle owns or runs as its hatchling, but d's own; system ones only
// when system is set.
void StopRoutinesOwnedBy(LogoDriver& d, const std::string& turtle, bool system);

// ---- spawning ----
// "loGO routine needs a list"; "dummy" and "HALT" from a halting driver. The seed is taken here,
// so it must run on d's own thread; other threads take the seed first and call the second form.
Result<std::string> SpawnCoroutine(LogoDriver& d, const types::TokenListPtr& command, bool system);
Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                         const types::TokenListPtr& command, bool system);
// From any thread: the text is parsed on the new routine's driver, whose turtle is the one d last
// published; no variables are inherited.
Result<std::string> SpawnCoroutineText(LogoDriver& d, const std::string& text, bool system);
Status LaunchTaskWithTimeout(LogoDriver& d, const types::TokenListPtr& command, std::any payload,
                             LogoCoroutine::CompleteHandler onSuccess,
                             LogoCoroutine::ErrorHandler onFail, std::chrono::nanoseconds timeout);

// ---- group operations ----
void KillAllCoroutines(LogoDriver& d);
void KillAllCoroutinesSystem(LogoDriver& d);
void KillAllCoroutinesExcept(LogoDriver& d, const std::string& saveid);
void KillAllCoroutinesOwnedBy(LogoDriver& d, const std::string& turtleId);
void KillAllCoroutinesOwnedByExceptSys(LogoDriver& d, const std::string& turtleId,
                                       const std::string& saveid, bool isSystem);
void KillAllCoroutinesOwnedByExcept(LogoDriver& d, const std::string& turtleId,
                                    const std::string& saveid);
// Whether a routine's wait ends now: on halt, break or reboot.
bool RoutineWaitEnds(LogoDriver& d);
Status KillCoroutine(LogoDriver& d, const std::string& id);
Status KillCoroutineSystem(LogoDriver& d, const std::string& id);
Status HaltCoroutines(LogoDriver& d, const std::vector<std::string>& ids);
void HaltAllCoroutines(LogoDriver& d);
void HaltAllCoroutinesNoSystem(LogoDriver& d);
void HaltAllCoroutinesExceptSelf(LogoDriver& d);
Status WaitAllCoroutines(LogoDriver& d);
Status WaitAllCoroutinesExceptSelf(LogoDriver& d);
Status WaitAllCoroutinesSystem(LogoDriver& d);
Status WaitAllCoroutinesWithTimeout(LogoDriver& d, std::chrono::nanoseconds timeout);
Status SuspendCoroutines(LogoDriver& d, const std::vector<std::string>& ids);
Status ResumeCoroutines(LogoDriver& d, const std::vector<std::string>& ids);

// Stops every routine of the family, system ones too, and joins every thread; for the end of the
// slot's driver.
void StopAndJoinAllCoroutines(LogoDriver& d);
// Joins the threads of routines that have ended.
void ReapEndedCoroutines(DriverFamily& family);
// Drops the timers armed with the family's host that have not fired. Set by the dialect.
void SetTimerDropper(LogoDriver& d, std::function<void()> drop);

}  // namespace gq::logo
