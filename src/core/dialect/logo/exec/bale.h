#pragma once
// Bales: named herds of member turtles ".<bale><n>" that all run the bale's own init once and its
// main once per pass, on worker threads, while the bale's loop runs.
//
// Locks, in order: a bale's Mutex (held by its loop for a whole pass, and by every change from
// outside the pass), then its mainMutex (the member tables), then the family's procMutex. The
// family's agentMu, which guards the table of bales, is taken alone. Workers of a pass never
// take the bale's Mutex: an operation that a worker calls on its own bale answers from the state
// at the start of the pass (queries) or is queued and applied, in order, when the pass ends
// (changes), so that a member can never wait for the pass that waits for it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"

namespace gq::types {
class Turtle;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
struct DriverFamily;
struct TurtleAnswers;

struct BaleConfig {
  std::mutex Mutex;
  std::atomic<int32_t> BaleCounter{0};
  std::string Name;  // lower case
  std::string Mode;
  // Guarded by mainMutex.
  std::map<int64_t, std::shared_ptr<types::Turtle>> Members;
  std::set<int64_t> MemberDisabled, InitComplete;
  std::map<int64_t, types::LogoVarTablePtr> MainPriv;
  std::map<int64_t, types::TokenPtr> MainArgs;
  std::vector<int64_t> memberList;
  std::atomic<bool> Running{false}, Stopped{false}, SyncRender{true};
  // From the loop's start until its clean-up is done.
  std::atomic<bool> LoopActive{false};
  // From the loop's start until its last pass has ended (before the clean-up).
  std::atomic<bool> Passing{false};
  // Set by the halt: the steps under way are halted and the pass runs no more of them.
  std::atomic<bool> Halting{false};
  // The passes the loop has run since the bale was made.
  std::atomic<uint64_t> Passes{0};
  std::shared_ptr<LogoDriver> Driver;
  types::TokenPtr InitArgs;  // guarded by Mutex
  types::LogoVarTablePtr Globals;
  bool System = false;
  // Whether the driver that started the loop ran as a system turtle then.
  std::atomic<bool> StarterSystem{false};
  std::atomic<int64_t> NumWorkers{1};
  std::shared_mutex mainMutex;
  // One driver and one copy of main per worker; replaced under Mutex between passes.
  std::vector<std::shared_ptr<LogoDriver>> BaleDrivers;
  std::vector<types::LogoProcPtr> MainRefs;

  // Counts the changes of the member tables; bumped under mainMutex held for writing.
  uint64_t TablesVersion = 0;

  // ---- the pass in progress, for its own workers ----
  struct PassView {
    bool Running = false, Stopped = false, Sync = true;
    std::set<int64_t> Disabled;
    std::vector<int64_t> List;  // every member, in order
    bool Has(int64_t index) const;
  };
  PassView View;  // written by the loop before it starts the workers
  // What a member's step reads, for the enabled members in order. The loop's own: rebuilt
  // before the workers start whenever the tables changed, and kept from pass to pass while
  // they stay the same; during a pass each worker writes only the entries it runs (and the
  // tables with them), so a step takes the members' lock only to write.
  struct RosterEntry {
    int64_t Index = 0;
    std::shared_ptr<types::Turtle> Turtle;
    std::string Name;
    bool InitDone = false;
    types::LogoVarTablePtr Priv;
    types::TokenPtr Pairs;
    // What the world answered about the member's turtle in its last step.
    std::shared_ptr<TurtleAnswers> Known;
  };
  std::vector<RosterEntry> Roster;
  uint64_t RosterVersion = ~uint64_t{0};
  std::mutex pendingMu;
  std::vector<std::function<void(BaleConfig&)>> Pending;  // guarded by pendingMu

  ~BaleConfig();
  void refreshMemberList();  // mainMutex held for writing; counts a change of the tables
  std::vector<int64_t> getMembers();
  std::vector<int64_t> getMemberList();

  std::jthread loop;  // the loop's thread; a new start joins the one that ended
};
using BaleConfigPtr = std::shared_ptr<BaleConfig>;

// Whether the calling thread is a worker of the running pass of the bale.
bool InPassOf(const BaleConfig& bale);

// ---- the family's bales ----
// Makes the bale (replacing one of that name) with its init and main templates and sends the
// workspace. "name already in use" is the caller's test; a name beginning with "system" from a
// caller that is no system turtle is refused.
Status CreateBale(LogoDriver& d, const std::string& name, const std::string& mode, int64_t workers,
                  bool templates = true);
// The bale the caller may see, or none.
BaleConfigPtr FindBale(LogoDriver& d, const std::string& name);
// The record filed under exactly the name, system ones too.
BaleConfigPtr FindBaleExact(LogoDriver& d, const std::string& name);
// Runs the change under the bale's lock, or queues it for the end of the pass when called by
// one of the pass's workers. "no such bale <name>" when the caller cannot see it.
Status WithBaleConfig(LogoDriver& d, const std::string& name,
                      const std::function<Status(BaleConfig&)>& action);
Status PopulateBale(LogoDriver& d, const std::string& name, int64_t count,
                    const types::TokenPtr& args);
Status DepopulateBale(LogoDriver& d, const std::string& name, int64_t count);
Status RemoveFromBale(LogoDriver& d, const std::string& name, int64_t index);
Status SetBaleMemberDisable(LogoDriver& d, const std::string& name, int64_t index, bool off);
Result<bool> BaleMemberActive(LogoDriver& d, const std::string& name, int64_t index);
Result<bool> BaleActive(LogoDriver& d, const std::string& name);
Result<bool> BalePaused(LogoDriver& d, const std::string& name);
Status PauseBale(LogoDriver& d, const std::string& name, bool paused);
// Ends the bale's loop once the pass under way is done, and waits for that pass (the caller's
// halt, break or reboot ends the wait), so that nothing of the bale prints after it returns; the
// loop's clean-up goes on after. A member of any bale's pass does not wait.
Status StopBale(LogoDriver& d, const std::string& name);
// Stops the family's bales (the system ones too when system is set).
void StopAllBales(DriverFamily& family, bool system);
// Stops and removes every bale of the family (only the non-system ones unless system is set).
void RemoveAllBales(DriverFamily& family, bool system);
// Sorted names; system bales only when system is set.
std::vector<std::string> GetBaleNames(LogoDriver& d, bool system);
void EraseBale(LogoDriver& d, const std::string& name);
// Adds the members, makes the workers' drivers and main copies, and starts the loop unless it
// runs. Fewer than one worker is one.
Status StartBale(LogoDriver& d, const std::string& name, int64_t count, const types::TokenPtr& args,
                 int64_t workers);
// The procedure of the bale, else of the library turtle "libby".
types::LogoProcPtr GetProcForBale(LogoDriver& d, const std::string& bale, const std::string& name);

// Whether any bale loop of the family still runs (of the system ones too when system is set).
bool AnyBaleRunning(DriverFamily& family, bool system);
// Stops every bale of the family, joins their loops and drops them; for the family's end.
void ShutDownBales(DriverFamily& family);

}  // namespace gq::logo
