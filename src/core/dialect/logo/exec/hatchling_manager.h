#pragma once
// HatchlingManager: the hatchlings of one top-level parent turtle. It caps how many run at once,
// queues the requests beyond the cap (oldest first), starts one waiting request for every place
// that frees, and lists, counts and stops its hatchlings. Each hatchling runs its list on a
// logoroutine whose driver comes from the manager's own pool and goes back there at its end.
//
// A request carries everything its launch needs (the asker's state, variables, list and output
// names), so a launch from the queue, on the thread of a hatchling that just ended, reads no
// other driver. Lock order: the manager's lock, then procMutex, crt and the pool's lock (taken
// inside a launch). Stop takes none of them while it waits for routines to end.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/errors/error.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
struct TurtleBackupState;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
class DriverPool;

struct HatchlingRequest {
  std::string Parent;  // the turtle that asked; the child's name is built from it
  std::shared_ptr<types::TurtleBackupState> State;
  types::TokenListPtr Command;
  types::LogoVarTablePtr Vars;
  // The command context of the child's state command: [setstate <state as a list>].
  types::TokenListPtr Context;
  // The asker's pacing, output names and console.
  CoroutineSeed Seed;
};

struct HatchlingRunState {
  std::string Name;
  std::shared_ptr<types::Turtle> Turtle;
  LogoCoroutinePtr Coroutine;
};

class HatchlingManager : public std::enable_shared_from_this<HatchlingManager> {
 public:
  // drv: the family's main driver, parent of every hatchling routine.
  HatchlingManager(std::string parent, int64_t limit, const std::shared_ptr<LogoDriver>& drv);
  ~HatchlingManager();

  // Launches at once while not held and the cap allows (a limit below 1 is no cap), else queues;
  // no run state when queued.
  Result<std::optional<HatchlingRunState>> QueueHatchlingRequest(HatchlingRequest request);
  // The end of a hatchling routine: its driver back to the pool, its place to the oldest
  // waiting request. "Hatchling with that id does not exist!" when it is not running here.
  Status EndHatchling(std::shared_ptr<LogoDriver> oldDrv, const std::string& coroutineID);
  void Suspend();
  void Resume();
  void ClearQueued();
  // Dropped from its container: its queue goes and it never starts a request again.
  void Retire();
  std::vector<HatchlingRunState> GetRunning();
  // Stops the running hatchlings, sparing system ones unless system is set, and drops the
  // queue. Must not be called holding the manager's lock or procMutex.
  void Stop(bool system);
  int64_t Count();
  size_t QueuedCount();
  int64_t Limit();
  void SetLimit(int64_t v);
  std::vector<std::string> Names();
  const std::string& Parent() const { return parent_; }

 private:
  Result<HatchlingRunState> launchHatchling(HatchlingRequest& request);
  void checkQueued();
  bool HasRoom() const;

  std::mutex mu_;
  const std::string parent_;
  std::unordered_map<std::string, HatchlingRunState> hatchlings_;
  std::deque<HatchlingRequest> requests_;
  int64_t limit_;
  std::atomic<bool> suspend_{false};
  std::atomic<bool> retired_{false};
  std::weak_ptr<LogoDriver> drv_;
  std::unique_ptr<DriverPool> pool_;
};
using HatchlingManagerPtr = std::shared_ptr<HatchlingManager>;

// The manager of the turtle's top-level parent: dots stripped, the name cut at its first "_";
// "no such turtle" when that turtle is missing or deleted. Made on first use with the turtle's
// MaxHatchlings as its limit.
Result<HatchlingManagerPtr> GetHatchlingManager(LogoDriver& d, const std::string& tname);
// Drops (and retires) every manager of the family, stopping no hatchling.
void ClearHatchlingManagers(LogoDriver& d);
void ClearHatchlingManagers(DriverFamily& family);
// Stops the hatchlings of every manager of the family.
void StopAllHatchlings(LogoDriver& d, bool system);
// The hatchling turtle that a routine of the family runs; empty when there is none.
std::string HatchlingNameOf(LogoDriver& d, const std::string& coroutineID);

// The families that have made managers or bales, for the halt's services that get no driver.
std::vector<std::shared_ptr<DriverFamily>> AgentFamilies();
void NoteAgentFamily(const std::shared_ptr<DriverFamily>& family);

}  // namespace gq::logo
