#pragma once
// LogoDriver: one Logo execution context: the scope stack and current scope, the current turtle,
// the procedure store, the primitive table, the word-classification cache, the multi-line buffer,
// variables and run control.
//
// Threads: a driver runs on one thread, which alone touches its scope stack, current scope,
// caches and buffer. Other threads only set HaltImmediate or Paused, put words on the command
// queue and read StackSize (an atomic). Drivers of one family (a main driver and those inherited
// from it) share the procedure store and the locks gbl, procMutex, crt and vf.
// Lock order: gbl first, then procMutex, crt or vf inside it; vm (per driver) is taken alone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/command_spec.h"
#include "core/dialect/logo/driver_services.h"
#include "core/dialect/logo/logo_scope.h"
#include "core/dialect/parcel/lexer.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/proc_manager.h"
#include "core/types/sleep_accumulator.h"
#include "core/types/token_list.h"

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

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

// Where the last error happened; shared by a driver family.
struct LogoError {
  std::string Turtle;
  std::string Proc;
  int64_t Line = 0;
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

// The procedure store: lower-cased turtle name to that turtle's procedures.
using ProcStore = std::unordered_map<std::string, std::shared_ptr<types::ProcManager>>;

// A bounded queue of command words between threads. Push never blocks: a full queue refuses.
class CommandQueue {
 public:
  explicit CommandQueue(size_t capacity) : capacity_(capacity) {}
  bool TryPush(std::string word);
  std::optional<std::string> TryPop();

 private:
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
using LogoDriverPtr = std::shared_ptr<LogoDriver>;

class LogoDriver : public parcel::GrammarDriver, public std::enable_shared_from_this<LogoDriver> {
 public:
  // ---- identity and links ----
  std::string ID;
  std::string CoroutineId = "zizedo";
  std::shared_ptr<const parcel::Lexer> lexer;  // shared by a driver family, read only
  interfaces::Interpretable* ent = nullptr;  // the slot's interpreter; set by the line entry
  DriverServices services;

  // ---- procedures (shared) ----
  std::shared_ptr<ProcStore> Procs;
  std::shared_ptr<std::shared_mutex> procMutex;
  std::shared_ptr<std::shared_mutex> crt;
  std::shared_ptr<std::shared_mutex> vf;
  std::shared_ptr<std::mutex> gbl;
  std::shared_ptr<LogoError> Error;

  // ---- scopes ----
  LogoStackPtr Stack;
  LogoScopePtr S;
  LogoScopePtr ErrScope;
  types::TokenPtr LastReturn;
  LogoState State = lsStopped;
  StepMode StepExecMode = stepDisabled;
  bool Debug = false;
  std::string turtleId = "verire";

  // ---- pending definitions ----
  std::string PendingProcName, PendingProcTurtle;
  std::vector<std::string> PendingProcArgs, PendingProcStatements;
  std::string PendingTriggerName;
  std::vector<std::string> PendingTriggerStatements;

  // ---- run control ----
  LogoRunStatePtr savedRunState;
  bool hasResumed = false;
  std::shared_ptr<CommandQueue> Commands;
  std::atomic<bool> Paused{false};
  std::atomic<bool> HaltImmediate{false};
  std::atomic<bool> OverrideSuspend{false};
  std::atomic<bool> DisableDefineMsgs{false};

  // ---- parser and buffer ----
  std::unordered_map<std::string, types::TokenPtr> VirtualFunc;  // guarded by vf
  std::unordered_map<std::string, types::TokenPtr> resolveCache;
  std::vector<std::string> CurrentBuffer;
  types::TokenListPtr CurrentStream;
  std::vector<parcel::TokenMatchResult> Buffer;
  std::vector<types::TokenListPtr> DeferredBlocks;

  // ---- primitives, variables, misc ----
  logo::CommandTable CommandTable;
  std::mutex vm;
  types::LogoVarTablePtr InheritedScope;
  std::chrono::nanoseconds SleepInterval{0};
  std::optional<gq::Error> LastErr;
  std::string writer, reader;
  std::string lastRem;
  std::string Bale;
  std::string CommandContext;
  std::unordered_map<PSAKey, PositionalSleepAccumulator, PSAKeyHash> PosSleepAccumulators;
  std::chrono::nanoseconds LastSleepDelta{0};
  bool LastSleepOver = false;

  LogoDriver() = default;
  LogoDriver(const LogoDriver&) = delete;
  LogoDriver& operator=(const LogoDriver&) = delete;
  ~LogoDriver() override;

  // ---- grammar-driver callbacks (nothing calls them) ----
  Status OnBeginStream(parcel::Lexer&) override { return {}; }
  Status OnEndStream(parcel::Lexer&) override { return {}; }
  Status OnTokenRecognized(const parcel::TokenMatchResult& match) override;
  Status OnTokenUnrecognized(const std::string&, int64_t, const gq::Error&) override {
    return Fail("I don't ");
  }

  // ---- current turtle and output ----
  std::string GetTurtle() const;
  void SetTurtle(const std::string& name);
  void PutStr(const std::string& text);
  std::string GetReader() const { return reader; }
  void SetReader(const std::string& name) { reader = name; }
  std::string GetWriter() const { return writer; }
  void SetWriter(const std::string& name) { writer = name; }
  Status APIWrite(const std::vector<uint8_t>& bytes);
  Result<std::optional<uint8_t>> APIRead();
  bool HasAPI() const { return false; }
  // Runs the function on a turtle's globals or properties; "no such turtle" when it is missing.
  // An empty name stands for the current turtle.
  using TableFunc = std::function<Status(const types::LogoVarTablePtr&)>;
  Status WithGlobals(const std::string& turtle, const TableFunc& fn);
  Status WithProps(const std::string& turtle, const TableFunc& fn);
  bool Abort();
  bool HasCBreak();
  bool HasReboot();
  std::pair<PositionalSleepAccumulator*, bool> GetPSA(std::chrono::nanoseconds d);
  // Restores a pooled driver for reuse.
  void Zero();

  // ---- procedure store ----
  // The procedure of the lower-cased name in the turtle's table, else in "libby"'s.
  types::LogoProcPtr GetFuncTurtle(const std::string& turtle, const std::string& name);
  // As GetFuncTurtle, then "systemlib"'s table; a bale driver looks only in its bale.
  types::LogoProcPtr GetProcTurtle(const std::string& turtle, const std::string& name);
  // Files the procedure under its turtle (the current one when the record names none).
  void AddProc(const types::LogoProcPtr& proc);

  // ---- line parser ----
  Result<types::TokenListPtr> Parse(const std::string& text);
  Result<types::TokenListPtr> ParseBuffered(const std::string& text);
  Result<types::TokenListPtr> MatchesToTokenList(const std::vector<parcel::TokenMatchResult>& matches,
                                                 bool crunch);
  types::TokenListPtr CrunchLists(const types::TokenListPtr& tokens);
  types::TokenPtr ResolveType(const types::TokenPtr& token);
  std::vector<types::TokenListPtr> SplitMulti(const types::TokenListPtr& list);

  // ---- multi-line buffer ----
  // Completeness and the first balance error; strict unless ignorePartial.
  std::pair<bool, std::optional<gq::Error>> BufferCommands(const std::vector<std::string>& lines,
                                                           bool ignorePartial);
  std::pair<std::vector<std::string>, std::vector<types::TokenListPtr>> GetBufferedCommands();

  // ---- scope stack ----
  int64_t StackSize() const { return Stack ? Stack->Size() : 0; }
  // The size of the installed stack, for readers on other threads.
  int64_t PublishedStackSize() const { return stackSizeMirror_->load(std::memory_order_relaxed); }
  // Makes the stack the driver's own; its size is then published for other threads.
  void InstallStack(LogoStackPtr stack);
  LogoScopePtr NewLogoScope(const types::LogoProcPtr& proc, int64_t count,
                            const std::string& defaultTurtle);
  LogoScopePtr NewDummyLogoScope();
  Status CreateProcScope(const types::LogoProcPtr& proc, const types::TokenListPtr& args);
  Status CreateCommandScope(const std::vector<std::string>& lines);
  Status CreateCustomScope(const std::string& kind, const types::TokenListPtr& body);
  Status CreateWhenScope(const types::TokenListPtr& body);
  Status CreateErrorScope(const types::TokenListPtr& body);
  Status CreateCoroutineScope(const types::TokenListPtr& body, const std::string& id);
  Status CreateWhileBlockScope(const types::TokenListPtr& condition, const types::TokenListPtr& body);
  Status CreateRepeatBlockScope(int64_t count, const types::TokenListPtr& body);
  Status CreateForBlockScope(const std::string& var, double target, double step,
                             const types::TokenListPtr& body);
  Status CreateForEachBlockScope(const std::string& var, const types::TokenListPtr& items,
                                 const types::TokenListPtr& body);
  std::pair<types::TokenListPtr, bool> PatchLoopList(const types::TokenListPtr& body);
  bool ShouldReturnValue(const types::TokenListPtr& list);
  Result<LogoScopePtr> DestroyScope();
  LogoScopePtr GetProcScope() const;
  LogoScopePtr GetTriggerScope() const;
  std::pair<LogoScopePtr, bool> GetLoopScope() const;
  int64_t IterCountN(int64_t n) const;
  int64_t IterTotalN(int64_t n) const;
  int64_t LoopCount() const;
  int64_t LoopCountN(int64_t n) const;
  struct LineOfProc {
    std::string Turtle, Proc;
    int64_t Line = 0;
  };
  LineOfProc GetCurrentLineOfProc() const;
  std::vector<std::string> StackTrace() const;
  void Reset();
  // As GetProcScope, but a block whose procedure outputs also qualifies.
  LogoScopePtr GetProcOrOutputScope() const;
  // The innermost scope whose procedure holds the label, and the label's position.
  std::optional<std::pair<LogoScopePtr, types::LabelPos>> GetScopeForLabel(const std::string& label) const;
  // The innermost repeat scope's completed passes and total; 0 when there is none.
  int64_t IterCount() const;
  int64_t IterTotal() const;

  // ---- variables ----
  struct Found {
    types::TokenPtr Value;
    types::LogoVarTablePtr Table;
  };
  Found GetVar(const std::string& name);
  void SetVar(const std::string& name, const types::TokenPtr& value, bool global);
  void SetVarShared(const std::string& name, const types::TokenPtr& value);
  types::TokenPtr GetVarScope(const std::string& name);
  void SetVarScope(const std::string& name, const types::TokenPtr& value);
  void SetVarLocal(const std::string& name, const types::TokenPtr& value);
  void SetProcScopedVar(const std::string& name, const types::TokenPtr& value);
  void SetProcPrivateVar(const std::string& name, const types::TokenPtr& value, bool dontUpdate);
  bool HasLocal(const std::string& name);
  bool HasPrivate(const std::string& name);
  bool HasGlobal(const std::string& name);
  types::LogoVarTablePtr GetFlattenedVars();
  std::vector<std::string> GetVarNames();
  std::vector<std::string> GetTableNames();
  types::LogoVarTablePtr GetLocalVars();
  void SetNamespace(const std::string& name);
  std::string GetNamespace();
  Status SetNamespaceVar(const std::string& ns, const std::string& name, const types::TokenPtr& value);
  types::TokenPtr GetNamespaceVar(const std::string& ns, const std::string& name);
  types::TokenPtr GetProcScopedVar(const std::string& name);
  bool HasShared(const std::string& name);
  std::vector<std::string> GetShareNames();

  // ---- run control ----
  LogoRunStatePtr GetRunState() const;
  void SetRunState(const LogoRunStatePtr& state);
  void PauseExecution();
  void ResumeExecution();
  void CheckCommands();
  void CheckPaused();
  void ThrowTopLevel();
  void CheckSplit();
  bool SendCommand(const std::string& word) { return Commands->TryPush(word); }
  void ClearCommands() { Commands = std::make_shared<CommandQueue>(3); }
  LogoRunStatePtr GetSavedRunState() const { return savedRunState; }
  void ClearSavedRunState() { savedRunState.reset(); }
  void SetREM(const std::string& text) { lastRem = text; }
  const std::string& LastRem() const { return lastRem; }

 private:
  std::shared_ptr<std::atomic<int64_t>> stackSizeMirror_ = std::make_shared<std::atomic<int64_t>>(0);

  Status PushScope(const LogoScopePtr& scope);
  Status CreateBlockScope(const std::string& name, const types::TokenListPtr& body,
                          const std::function<void(LogoScope&)>& setup, bool copyStep);
  types::LogoVarTablePtr TurtleGlobals();
};

// A fresh main driver: reserved turtles, identity "zizedo", current turtle "verire", its own
// locks and stores, and the primitive table filled by the registry.
LogoDriverPtr NewLogoDriver(std::shared_ptr<const parcel::Lexer> lexer, DriverServices services = {});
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

// A token's display text: words as their text, lists in brackets with items between blanks.
std::string DisplayForm(const types::TokenPtr& token);
std::string DisplayForm(const types::TokenListPtr& list);

}  // namespace gq::logo
