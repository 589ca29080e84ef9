#pragma once
// The two records a driver keeps apart from its own execution state.
//
// DriverFamily: what a main driver and every driver inherited from it share, one record for the
// whole family: the procedure store, the bale procedures, the shared error record and the locks
// that guard them. A child driver holds the same record as its parent; nothing in it is copied.
// The logoroutine registries (under crt), the message queues and the channels (each table with
// its own lock) are the family's too, and so are the hatchling managers and the bales.
// Lock order: gbl first, then procMutex, crt or vf inside it; endedMu and the tables' own locks
// are taken alone. agentMu guards the manager and bale tables and is taken alone: a manager's
// or a bale's own lock is never taken while it is held.
//
// OpenDefinitions: the procedure or trigger definition whose lines the console is collecting.
// Each driver has its own; a child starts with none and a pooled driver is reset to none.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/proc_store_mutex.h"
#include "core/types/proc_manager.h"
#include "core/types/token.h"

namespace gq::logo {

class LogoCoroutine;
class LogoDriver;
class HatchlingManager;
struct BaleConfig;
class FamilyStopper;

// Where the last error happened.
struct LogoError {
  std::string Turtle;
  std::string Proc;
  int64_t Line = 0;
};

// The procedure store: lower-cased turtle name to that turtle's procedures.
using ProcStore = std::unordered_map<std::string, std::shared_ptr<types::ProcManager>>;

struct DriverFamily {
  std::shared_ptr<ProcStore> Procs = std::make_shared<ProcStore>();
  // Bale name to its procedures; guarded by procMutex.
  std::shared_ptr<ProcStore> BaleProcs = std::make_shared<ProcStore>();
  std::shared_ptr<ProcStoreMutex> procMutex = std::make_shared<ProcStoreMutex>();
  std::shared_ptr<std::shared_mutex> crt = std::make_shared<std::shared_mutex>();  // registries
  std::shared_ptr<std::shared_mutex> vf = std::make_shared<std::shared_mutex>();   // virtual words
  std::shared_ptr<std::mutex> gbl = std::make_shared<std::mutex>();  // globals and properties
  std::shared_ptr<LogoError> Error = std::make_shared<LogoError>();

  // Routine id to routine: user routines and system routines; guarded by crt.
  using CoroutineMap = std::unordered_map<std::string, std::shared_ptr<LogoCoroutine>>;
  CoroutineMap Coroutines, CoroutinesSystem;
  // Routines whose run has ended, waiting for their threads to be joined; guarded by endedMu.
  std::vector<std::shared_ptr<LogoCoroutine>> Ended;
  std::mutex endedMu;
  // Routine threads started and not yet handed to Ended.
  std::atomic<int64_t> LiveThreads{0};
  // Turtle name to message queue, and channel name to channel.
  MessageQueues MQ;
  ChannelTable Channels;
  // The driver that runs typed lines; set when it is made.
  std::weak_ptr<LogoDriver> Main;
  // Held while one driver's text goes to the console and the transcript, so that the lines of
  // drivers running at once never mix.
  std::timed_mutex outMu;
  // Drops the armed timers that have not fired; set by the dialect that owns them.
  std::function<void()> DropTimers;  // guarded by endedMu
  // Top-level parent name to its hatchling manager, and lower-cased bale name to its record.
  std::mutex agentMu;
  std::unordered_map<std::string, std::shared_ptr<HatchlingManager>> Hatchlings;
  std::unordered_map<std::string, std::shared_ptr<BaleConfig>> Bales;
  // The thread on which routines stop routines that may be stopping them (die, rest); made on
  // first use, joined by StopAndJoinAllCoroutines and when the family goes.
  std::shared_ptr<FamilyStopper> Stopper;  // guarded by endedMu
};
using DriverFamilyPtr = std::shared_ptr<DriverFamily>;

struct OpenDefinitions {
  std::string PendingProcName, PendingProcTurtle;
  std::vector<std::string> PendingProcArgs, PendingProcStatements;
  // The tokens of each line of PendingProcStatements as the console read them (ParseBuffered with
  // no bracket open), so that the definition lexes them once; any other length means none kept.
  std::vector<types::TokenListPtr> PendingProcLexed;
  std::string PendingTriggerKey, PendingTriggerName, PendingTriggerTurtle;
  types::TokenPtr PendingTriggerArgs;
  std::vector<std::string> PendingTriggerStatements;
  std::string PendingTriggerQueue;  // the mode word as given
};

}  // namespace gq::logo
