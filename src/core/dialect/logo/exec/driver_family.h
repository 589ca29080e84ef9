#pragma once
// The two records a driver keeps apart from its own execution state.
//
// DriverFamily: what a main driver and every driver inherited from it share, one record for the
// whole family: the procedure store, the bale procedures, the shared error record and the locks
// that guard them. A child driver holds the same record as its parent; nothing in it is copied.
// The family's other shared tables (routine registries, hatchling managers, message queues,
// channels) belong here too.
// Lock order: gbl first, then procMutex, crt or vf inside it.
//
// OpenDefinitions: the procedure or trigger definition whose lines the console is collecting.
// Each driver has its own; a child starts with none and a pooled driver is reset to none.

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/proc_store_mutex.h"
#include "core/types/proc_manager.h"
#include "core/types/token.h"

namespace gq::logo {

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
};
using DriverFamilyPtr = std::shared_ptr<DriverFamily>;

struct OpenDefinitions {
  std::string PendingProcName, PendingProcTurtle;
  std::vector<std::string> PendingProcArgs, PendingProcStatements;
  std::string PendingTriggerKey, PendingTriggerName, PendingTriggerTurtle;
  types::TokenPtr PendingTriggerArgs;
  std::vector<std::string> PendingTriggerStatements;
  int64_t PendingTriggerQueue = 0;
};

}  // namespace gq::logo
