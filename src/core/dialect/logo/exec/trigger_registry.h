#pragma once
// Event triggers: a handler procedure that an owner (a turtle, a bale or a bale member) attaches
// to one kind of event under a name and a queueing mode, and the registries that file them by
// owner, kind and name: TRIGGERS for turtles and BALETRIGGERS for bales, where only owners whose
// names begin with "." receive events.
//
// Lock order: a registry's lock, then a trigger's Mutex, then the routines' registry (crt); a
// near-missile trigger being filed also takes the world's missile lock under the registry's.
// Events are matched under the registry's lock and launched after it is let go, so a launch
// (which makes routines and turtles) holds no registry lock; the world posts its events and
// never calls a registry under a lock of its own (docs/ARCHITECTURE.md, "Lock order"). The
// flags Disabled, Destroyed and Awaiting and the count of running instances are atomic and read
// without a lock. Lookups hand out snapshots of the tables; changes go through the registry.
//
// Queued instances are started by one waiting thread per registry, which serves every trigger
// with a queued or running instance in cycles of 5 ms and sleeps while none has one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;
class LogoCoroutine;

// One occurrence of an event for one trigger.
struct TriggerExecutionInstance {
  std::string UUID;
  bool Running = false;  // under the trigger's Mutex
  std::string Worker;
  types::TokenListPtr Args;
  std::weak_ptr<LogoCoroutine> Routine;
};
using TriggerInstancePtr = std::shared_ptr<TriggerExecutionInstance>;

// The six queueing modes; any other word leaves a trigger inert.
bool IsTriggerMode(const std::string& mode);
// The eight kinds of event a definition may name.
bool IsTriggerKind(const std::string& kind);
// Owners whose names begin with "system".
bool IsSystemOwner(const std::string& owner);

class TriggerRegistry;

struct TurtleTriggerState {
  std::mutex Mutex;    // guards Executing, Queue and PendingCoroutine
  std::string Turtle;  // the owner
  std::string Name;
  std::string Type;  // the kind of event, e.g. "keyp"
  std::string Mode;  // the queueing mode, e.g. "queue"
  types::LogoProcPtr Action;
  types::TokenPtr TriggerArgs;    // a list token
  std::vector<std::string> Args;  // the handler's input names: the trigger's name
  std::atomic<bool> Disabled{false};
  std::atomic<bool> Destroyed{false};
  std::atomic<bool> Awaiting{false};  // while the registry's waiting thread serves it
  std::map<std::string, TriggerInstancePtr> Executing;
  std::deque<TriggerInstancePtr> Queue;
  std::shared_ptr<LogoCoroutine> PendingCoroutine;

  // Header "ON "name "kind "mode [args], the handler's raw lines and "END", joined by line feeds.
  std::string String(LogoDriver& d) const;
  // Deep copies of the action and argument list under a new name; enabled, nothing running.
  std::shared_ptr<TurtleTriggerState> Copy(const std::string& newName) const;
  void StartExecuting(const TriggerInstancePtr& instance);
  // Removes the instance's entry (a later one of the same id stays); "once" then disables the
  // trigger and empties its queue.
  void StopExecuting(const TriggerInstancePtr& instance);
  void EnQueue(const TriggerInstancePtr& instance, bool unique);
  bool IsUnique(const std::string& uuid);
  // Stops the running instances when the owner is the turtle; the queue stays.
  void TerminateTriggersForTurtle(LogoDriver& d, const std::string& turtle);
  // Empties Executing and Queue and hands back the running instances.
  std::vector<TriggerInstancePtr> Drain();
  bool HasExecuting() const { return executing_.load() != 0; }
  size_t QueueSize();
  std::vector<std::string> ExecutingIds();

  // Set by the registry that files it: its waiting thread and that thread's driver.
  std::weak_ptr<TriggerRegistry> Registry;
  std::weak_ptr<LogoDriver> Launcher;
  std::atomic<bool> Served{false};  // in the waiting thread's list

 private:
  std::atomic<size_t> executing_{0};  // Executing.size(), for readers without the lock
};
using TriggerPtr = std::shared_ptr<TurtleTriggerState>;

// Kind to (name to trigger).
using TriggerKinds = std::map<std::string, std::map<std::string, TriggerPtr>>;

// Hands one event to one trigger by its mode: "once" and "block" launch on the calling thread
// when nothing runs, the queue modes queue the instance for the waiting thread.
Status LaunchTrigger(LogoDriver& d, const TriggerPtr& trigger, const types::TokenListPtr& args);
// Starts one instance: "loGO routine needs a trigger state" without a trigger; "dummy" and the
// halt error from a halting driver. An instance whose handler cannot start is dropped.
struct TriggerLaunch {
  std::string Id;
  Status Err;
};
TriggerLaunch LaunchTriggerInstance(LogoDriver& d, const TriggerPtr& trigger,
                                    const TriggerInstancePtr& instance);
// The instance id of an event: the source text of its first argument, else the trigger's name.
std::string TriggerInstanceId(const TriggerPtr& trigger, const types::TokenListPtr& args);

class TriggerManager {
 public:
  virtual ~TriggerManager() = default;
  // Files the trigger under its owner, kind and name; a replaced one is destroyed, its running
  // handler goes on.
  virtual void StoreTrigger(LogoDriver& driver, const TriggerPtr& trigger) = 0;
  virtual TriggerPtr GetTrigger(const std::string& owner, const std::string& kind,
                                const std::string& name) = 0;
  struct OwnerTriggers {
    std::vector<std::string> Kinds;  // ascending byte order
    TriggerKinds Table;              // a snapshot
    bool Has = false;
  };
  virtual OwnerTriggers GetTurtleTriggers(const std::string& owner) = 0;
  virtual void RunTriggers(LogoDriver& driver, const std::string& kind,
                           const types::TokenListPtr& args) = 0;
  virtual void ClearAllTriggers() = 0;
  // Gives every trigger a new empty variable table.
  virtual void ClearVariables() = 0;
  // Clears every trigger's "off" state.
  virtual void ClearOff() = 0;
  virtual void DisableAll(LogoDriver& driver) = 0;
  virtual void ResetAll(LogoDriver& driver) = 0;
  virtual void TidyAll(LogoDriver& driver, int64_t maxWidth) = 0;

  // Makes the trigger from its pieces (no text lower-cased) and files it.
  virtual void RegisterTriggerForTurtle(LogoDriver& driver, const std::string& kind,
                                        const std::string& name, const std::string& mode,
                                        const types::LogoProcPtr& action, const std::string& owner,
                                        const types::TokenPtr& args);
  struct KindTriggers {
    std::vector<std::string> Names;  // ascending byte order
    std::map<std::string, TriggerPtr> Table;
    bool Has = false;
  };
  virtual KindTriggers GetTurtleTriggersType(const std::string& owner, const std::string& kind);
  virtual int64_t CountTriggersOfType(const std::string&) { return 0; }
  // Copies every trigger of the source owner to the destination, replacing same-named ones.
  virtual void Copy(LogoDriver& driver, const std::string& source, const std::string& destination);
  virtual void TerminateTriggersForTurtleOrBale(LogoDriver&, const std::string& /*bale*/,
                                                const std::string& /*turtle*/) {}
  virtual void ClearTurtleTriggers(const std::string& /*owner*/) {}
  virtual void ClearTurtleTriggersType(const std::string& /*owner*/, const std::string& /*kind*/) {}
  virtual void SetDisable(bool /*on*/) {}
  virtual void SetDisableForTurtle(const std::string& /*owner*/, bool /*on*/) {}
  virtual void SetDisableType(const std::string& /*kind*/, bool /*on*/) {}
  // Removes one trigger and ends its wait; false when there is none.
  virtual bool RemoveTrigger(const std::string& /*owner*/, const std::string& /*kind*/,
                             const std::string& /*name*/) {
    return false;
  }
  // Inverts one trigger's "off" state; false when there is none.
  virtual bool ToggleTrigger(const std::string& /*owner*/, const std::string& /*kind*/,
                             const std::string& /*name*/) {
    return false;
  }
};

// The registry with waiting and dispatch.
class TriggerRegistry : public TriggerManager,
                        public std::enable_shared_from_this<TriggerRegistry> {
 public:
  explicit TriggerRegistry(bool dotOnly);
  ~TriggerRegistry() override;
  // Ends the waiting thread, so that it launches no more handlers (a registry that is not
  // shared may be dropped instead).
  void StopWaiting();
  TriggerRegistry(const TriggerRegistry&) = delete;
  TriggerRegistry& operator=(const TriggerRegistry&) = delete;

  bool DotOnly() const { return dotOnly_; }

  void StoreTrigger(LogoDriver& driver, const TriggerPtr& trigger) override;
  TriggerPtr GetTrigger(const std::string& owner, const std::string& kind,
                        const std::string& name) override;
  OwnerTriggers GetTurtleTriggers(const std::string& owner) override;
  KindTriggers GetTurtleTriggersType(const std::string& owner, const std::string& kind) override;
  int64_t CountTriggersOfType(const std::string& kind) override;
  void RunTriggers(LogoDriver& driver, const std::string& kind,
                   const types::TokenListPtr& args) override;
  void TerminateTriggersForTurtleOrBale(LogoDriver& driver, const std::string& bale,
                                        const std::string& turtle) override;
  void ClearAllTriggers() override;
  void ClearTurtleTriggers(const std::string& owner) override;
  void ClearTurtleTriggersType(const std::string& owner, const std::string& kind) override;
  void ClearVariables() override;
  void ClearOff() override;
  void SetDisable(bool on) override;
  void SetDisableForTurtle(const std::string& owner, bool on) override;
  void SetDisableType(const std::string& kind, bool on) override;
  void DisableAll(LogoDriver& driver) override;
  void ResetAll(LogoDriver& driver) override;
  void TidyAll(LogoDriver& driver, int64_t maxWidth) override;
  bool RemoveTrigger(const std::string& owner, const std::string& kind,
                     const std::string& name) override;
  bool ToggleTrigger(const std::string& owner, const std::string& kind,
                     const std::string& name) override;

  // The waiting thread's cycle; 5 ms unless a test sets another.
  void SetCycle(std::chrono::nanoseconds cycle) { cycle_.store(cycle.count()); }
  // Wakes the waiting thread for a trigger that has an instance queued or running.
  void Serve(const TriggerPtr& trigger);
  // Triggers the waiting thread serves now.
  size_t Served();

 private:
  void Wait(std::stop_token stop);
  bool Cycle();
  void EndWaits(const std::string& owner, const std::string& kind);
  void Filed(LogoDriver& driver, const TriggerPtr& trigger);
  // StartWaiter runs under wait_mu_; ResumeWaiter takes it.
  void StartWaiter();
  void ResumeWaiter();

  const bool dotOnly_;
  std::mutex mu_;
  std::map<std::string, TriggerKinds> owners_;  // by owner
  std::atomic<int64_t> cycle_{5'000'000};

  std::mutex wait_mu_;  // after mu_ and the triggers' Mutex; guards active_ and waiter_
  std::condition_variable_any wake_;
  std::vector<TriggerPtr> active_;
  std::jthread waiter_;
};

// The record-only registry: it files, finds, lists and clears; nothing runs. Tests build on it.
class RecordTriggerManager : public TriggerManager {
 public:
  void StoreTrigger(LogoDriver& driver, const TriggerPtr& trigger) override;
  TriggerPtr GetTrigger(const std::string& owner, const std::string& kind,
                        const std::string& name) override;
  OwnerTriggers GetTurtleTriggers(const std::string& owner) override;
  void RunTriggers(LogoDriver&, const std::string&, const types::TokenListPtr&) override {}
  void ClearAllTriggers() override;
  void ClearVariables() override {}
  void ClearOff() override;
  void DisableAll(LogoDriver&) override {}
  void ResetAll(LogoDriver&) override {}
  void TidyAll(LogoDriver&, int64_t) override {}

 private:
  std::mutex mu_;
  std::map<std::string, TriggerKinds> owners_;
};

// The process-wide registries.
std::shared_ptr<TriggerManager> TRIGGERS();
std::shared_ptr<TriggerManager> BALETRIGGERS();
// None puts fresh registries in place.
void SetTriggerRegistries(std::shared_ptr<TriggerManager> turtles,
                          std::shared_ptr<TriggerManager> bales);

}  // namespace gq::logo
