#pragma once
// The records that travel between a driver and those who use it, and the operations on drivers
// as a whole (making, inheriting, pooling, filing by id), none of which needs the driver's own
// definition (driver.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/errors/error.h"
#include "core/types/logo_var_table.h"
#include "core/types/sleep_accumulator.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::parcel {
class Lexer;
class GrammarDriver;
}  // namespace gq::parcel

namespace gq::logo {

enum LogoState : int32_t { lsStopped = 0, lsContinue = 1, lsHalt = 2, lsCall = 3, lsReturn = 4 };

enum StepMode : int32_t {
  stepDisabled = 0,
  stepPaused = 1,
  stepContinueTillExitProc = 2,
  stepContinueTillEnterProc = 3,
  stepContinueTillEnterScope = 4,
  stepContinueTillExitScope = 5,
  stepContinue = 6,
};

// The saved position of a paused program.
struct LogoRunState {
  LogoStackPtr Stack;
  LogoScopePtr S;
  int64_t ProcLine = 0;
  int64_t ProcStmt = 0;
  int64_t LastTargetStackLevel = 0;
  types::TokenPtr LastReturn;
  std::string LastProcName;
};
using LogoRunStatePtr = std::shared_ptr<LogoRunState>;

// A bounded queue of command words between threads. Push never blocks: a full queue refuses.
class CommandQueue {
 public:
  explicit CommandQueue(size_t capacity) : capacity_(capacity) {}
  bool TryPush(std::string word);
  std::optional<std::string> TryPop();
  // Whether no word waits, seen without the lock.
  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }

 private:
  std::atomic<size_t> count_{0};  // read without the lock, so an empty queue costs no lock
  std::mutex mutex_;
  std::deque<std::string> words_;
  size_t capacity_;
};

// Sleep accounting per code position.
using types::PositionalSleepAccumulator;
using types::PSAKey;
struct PSAKeyHash {
  size_t operator()(const PSAKey& k) const;
};

class LogoDriver;
struct ProcCallerIndex;
class StreamTurtleSwitch;
struct EvalWalk;
struct EvalGroupWalk;
class StatementMemo;
class EvalGroups;
struct StreamExpressionSplit;
struct StreamWordsMemoSlot;
struct ScratchLease;
using LogoDriverPtr = std::shared_ptr<LogoDriver>;

// The socket client a driver serves: its reader and writer "api". Safe from any thread.
class APIConnection {
 public:
  virtual ~APIConnection() = default;
  virtual bool Connected() const = 0;
  // Queues one message for the peer; "buffer full" when its queue is full.
  virtual Status SendMessage(const std::vector<uint8_t>& bytes) = 0;
  // One byte from the peer; 0 when nothing came within the read's wait.
  virtual Result<uint8_t> RecvByte() = 0;
};

// A variable as GetVar finds it: its value and the table that holds it.
struct VarFound {
  types::TokenPtr Value;
  types::LogoVarTablePtr Table;
};

struct TokenComparison {
  bool isSame = false;
  int diffDir = 0;      // -1 left orders first, 1 after, 0 same or not comparable
  bool halted = false;  // a halt ended the comparison undecided
};

// Where the running statement stands: its turtle, procedure and line.
struct ProcLineOf {
  std::string Turtle, Proc;
  int64_t Line = 0;
};

// A function run on a turtle's globals or properties.
using TableFunc = std::function<Status(const types::LogoVarTablePtr&)>;

// A fresh main driver: reserved turtles, identity "zizedo", current turtle "verire", its own
// locks and stores, and the primitive table filled by the registry.
LogoDriverPtr NewLogoDriver(std::shared_ptr<const parcel::Lexer> lexer,
                            DriverServices services = {});
// A driver for a logoroutine, hatchling or worker: shares the parent's stores and locks.
class DriverPool;
LogoDriverPtr NewLogoDriverInherit(const LogoDriverPtr& parent, bool copyScope, bool localOnly,
                                   DriverPool* pool);

// A lexer loaded with the Logo grammar.
std::shared_ptr<parcel::Lexer> NewLogoLexer(parcel::GrammarDriver* driver);

// Drivers kept for reuse by a hatchling manager.
class DriverPool {
 public:
  DriverPool(std::shared_ptr<const parcel::Lexer> lexer, DriverServices services)
      : lexer_(std::move(lexer)), services_(std::move(services)) {}
  LogoDriverPtr Get();
  void Put(LogoDriverPtr driver);

 private:
  std::mutex mutex_;
  std::shared_ptr<const parcel::Lexer> lexer_;
  DriverServices services_;
  std::deque<LogoDriverPtr> drivers_;
};

// The package-wide registry of drivers by ID.
void RegisterDriver(const LogoDriverPtr& driver);
std::pair<LogoDriverPtr, bool> GetDriver(const std::string& id);
void DeregisterDriver(const LogoDriverPtr& driver);

// The process-wide shared variables; the reset primitives replace the table.
types::LogoVarTablePtr SharedVars();
void ResetSharedVars();

// Whether the error is the executor's halt.
bool IsHalt(const gq::Error& e);

// A token's display text: words as their text, lists in brackets with items between blanks.
std::string DisplayForm(const types::TokenPtr& token);
std::string DisplayForm(const types::TokenListPtr& list);

}  // namespace gq::logo
