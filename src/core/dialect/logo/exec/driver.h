#pragma once
// LogoDriver: one Logo execution context: the scope stack and current scope, the current turtle,
// the procedure store, the primitive table, the word-classification cache, the multi-line buffer,
// variables and run control.
//
// Threads: a driver runs on one thread, which alone touches its scope stack, current scope,
// caches and buffer. Other threads only set HaltImmediate or Paused, put words on the command
// queue and read StackSize (an atomic). Drivers of one family (a main driver and those inherited
// from it) share one DriverFamily record (driver_family.h): the procedure store and the locks
// gbl, procMutex, crt and vf. Lock order: gbl first, then procMutex, crt or vf inside it; vm (per
// driver) is taken alone.
//
// This is the driver's public surface. Primitives use it through primitive_api.h; the records of
// its caches and the frames of its run loop are defined in driver_private.h, for the evaluator.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/driver_records.h"
#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/proc_store_mutex.h"
#include "core/dialect/logo/exec/resolve_cache.h"
#include "core/dialect/logo/exec/same_text.h"
#include "core/dialect/parcel/lexer.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/proc_manager.h"
#include "core/types/sleep_accumulator.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command_type.h"

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

namespace gq::logo {

struct MachineWalks;
class StatementMemo;

// How far the tokens leave each bracket kind open, as the command buffer counts them: a closer
// with no opener before it counts below zero.
struct BracketDepths {
  int64_t Square = 0, Paren = 0, Curly = 0, Runtime = 0;
  bool Balanced() const { return Square == 0 && Paren == 0 && Curly == 0 && Runtime == 0; }
};
BracketDepths CountBrackets(const types::TokenList& tokens);

class LogoDriver : public parcel::GrammarDriver, public std::enable_shared_from_this<LogoDriver> {
 public:
  // ---- identity and links ----
  std::string ID;
  std::string CoroutineId = "zizedo";
  // The main driver's identity, told by length first: the run loop asks on every cycle.
  bool IsMainCoroutine() const { return SameText(CoroutineId, "zizedo"); }
  // The list marked to run as commands: a copy that shares its items. A list given again gets
  // the copy made for it before, while nothing else holds that copy.
  types::TokenPtr RunMarked(const types::TokenPtr& list);
  std::shared_ptr<const parcel::Lexer> lexer;  // shared by a driver family, read only
  interfaces::Interpretable* ent = nullptr;    // the slot's interpreter; set by the line entry
  DriverServices services;

  // ---- what the family shares: procedures, bales, the error record, their locks ----
  DriverFamilyPtr Family = std::make_shared<DriverFamily>();
  // Which procedures of the family's store mention which words, kept by the procedure store for
  // this driver alone (it is rebuilt under a shared lock).
  std::shared_ptr<ProcCallerIndex> callerIndex;

  // ---- scopes ----
  LogoStackPtr Stack;
  CurrentScope S;  // after Stack, so that it goes first
  LogoScopePtr ErrScope;
  types::TokenPtr LastReturn;
  LogoState State = lsStopped;
  StepMode StepExecMode = stepDisabled;
  std::vector<std::string> StepMonitorVars;  // watched while single-stepping, in the order added
  bool Debug = false;
  std::string turtleId = "verire";

  // ---- the definition the console is collecting lines for ----
  OpenDefinitions Open;

  // ---- run control ----
  // The program state a pause keeps; a halt from another thread clears it, so it is read and
  // written under runStateMu only (taken alone).
  LogoRunStatePtr savedRunState;
  mutable std::mutex runStateMu;
  bool hasResumed = false;
  std::shared_ptr<CommandQueue> Commands;
  std::atomic<bool> Paused{false};
  std::atomic<bool> HaltImmediate{false};
  std::atomic<bool> OverrideSuspend{false};
  std::atomic<bool> DisableDefineMsgs{false};
  std::atomic<bool> SuppressConsole{false};  // PutStr leaves the console alone while set

  // ---- parser and buffer ----
  std::unordered_map<std::string, types::TokenPtr> VirtualFunc;  // guarded by vf
  ResolveCache resolveCache;
  // What the cache's classifications were read under, so that a typed line keeps the ones the
  // line before made: the store and its writes, the turtle and the bale. Unsteady once a word
  // was classified by anything else (the camera, a pre-scan, another turtle).
  struct ResolveBasis {
    const void* Procs = nullptr;
    const void* Mutex = nullptr;
    uint64_t Writes = 0;
    std::string Turtle;
    std::string Bale;
    bool Unsteady = true;
  } resolveBasis;
  std::vector<std::string> CurrentBuffer;
  types::TokenListPtr CurrentStream;
  std::vector<parcel::TokenMatchResult> Buffer;
  std::vector<types::TokenListPtr> DeferredBlocks;

  // ---- primitives, variables, misc ----
  logo::CommandTable CommandTable;
  // The driver's own handler of a shared record (OwnPrimitiveSource), made on the first call.
  OwnPrimitive& OwnPrimitiveOf(const OwnPrimitiveSource& source, uint32_t slot) {
    if (!ownPrims_.empty() && ownPrims_.front().Source.get() == &source) [[likely]] {
      OwnPrimitive& own = ownPrims_.front().Slots[slot];
      if (own.Made) [[likely]]
        return own;
    }
    return MakeOwnPrimitive(source, slot);
  }
  // Takes the handlers another driver made for itself of the source, for slots this driver has
  // not made yet (the first driver of a shared table made them while building it).
  void AdoptOwnPrimitives(const OwnPrimitiveSource& source, std::vector<OwnPrimitive> made,
                          OwnPrimitiveSource::Helpers helpers);
  std::mutex vm;
  types::LogoVarTablePtr InheritedScope;
  std::chrono::nanoseconds SleepInterval{0};
  // A halt, from any thread, raises PaceResets; the driver's next statement then drops its
  // pacing, so that a long pause set before the halt holds up no line after it. PaceResetsSeen
  // (the driver's own thread only) is the count its pacing was last set or dropped at.
  std::atomic<uint64_t> PaceResets{0};
  uint64_t PaceResetsSeen = 0;
  // The tick count at the driver's last read (message_queues.h).
  uint64_t LastClockRead = 0;
  // The current turtle as the driver last published it, for threads that start routines on its
  // behalf without touching its scopes.
  void PublishTurtle();
  std::string PublishedTurtle() const;
  std::optional<gq::Error> LastErr;
  std::string writer, reader;
  std::shared_ptr<APIConnection> APIClient;  // set and cleared on the driver's own thread
  std::string lastRem;
  std::string Bale;
  std::string CommandContext;
  std::unordered_map<PSAKey, PositionalSleepAccumulator, PSAKeyHash> PosSleepAccumulators;
  std::chrono::nanoseconds LastSleepDelta{0};
  bool LastSleepOver = false;
  // Per-statement pacing: every statement passes SleepInterval to the accumulator.
  types::SleepAccumulator SleepAccumulator{std::chrono::nanoseconds(100'000), 3};

  // Out of line: the cache records are defined in driver_private.h.
  LogoDriver();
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
  // Where a line of text filled a row exactly, and the screen moved to the next row by itself: a
  // line end for everything else that takes the text (the selected writer, the transcript and
  // the console's stream), none for the screen.
  void PutRowEnd();
  // A routine's driver keeps its text until a line ends, and hands the console whole lines.
  bool LineBuffered = false;
  // Hands on what a line-buffered driver still keeps, and the text it holds.
  void FlushOutput();
  // Text held back: while statements made only of prints and of values and reporters that
  // touch neither the screen nor the input run, their text is kept and goes out in one piece,
  // which a screen takes in one pass. A statement of any other kind sends it before it runs, and
  // so do a call's return, a loop's test, a failure's report and the end of a run; so does a
  // long run of holding statements, or much text.
  static constexpr size_t kMaxHeldText = 16384;
  static constexpr uint32_t kMaxHeldStatements = 1024;
  // At the start of a statement: whether its text may be held.
  [[gnu::always_inline]] void HoldText(bool holds) {
    holdText_ = holds;
    if (!heldText_.empty()) [[unlikely]] {
      if (!holds || ++heldStatements_ >= kMaxHeldStatements) SendHeldText();
    }
  }
  // Sends the held text, and holds none until the next statement that may.
  void EndHeldText() {
    holdText_ = false;
    if (!heldText_.empty()) [[unlikely]]
      SendHeldText();
  }
  std::string GetReader() const { return reader; }
  void SetReader(const std::string& name) { reader = name; }
  std::string GetWriter() const { return writer; }
  void SetWriter(const std::string& name) { writer = name; }
  Status APIWrite(const std::vector<uint8_t>& bytes);
  Result<std::optional<uint8_t>> APIRead();
  // True while the driver's socket client is connected.
  bool HasAPI() const { return APIClient && APIClient->Connected(); }
  // The world's answers for a turtle, kept while the world's version stays the same. The
  // reference holds until the next call for another turtle.
  const TurtleLookup& LookupTurtle(const std::string& turtle);
  // LookupTurtle with its kept answer checked in line (driverexec_run.h).
  const TurtleLookup& LookupTurtleNow(const std::string& turtle);
  const types::LogoVarTablePtr& GlobalsOf(const std::string& turtle);
  // Runs the function on a turtle's globals or properties; "no such turtle" when it is missing.
  // An empty name stands for the current turtle.
  using TableFunc = logo::TableFunc;
  Status WithGlobals(const std::string& turtle, const TableFunc& fn);
  Status WithProps(const std::string& turtle, const TableFunc& fn);
  bool Abort();
  // Inline: before every statement, an empty break watch says no without a call.
  bool HasCBreak() {
    const DriverHost& host = *services.Host;
    if (host.BreakWatch && host.BreakWatch->load(std::memory_order_acquire) == 0) [[likely]]
      return false;
    return AskCBreak();
  }
  bool HasReboot();
  // No break waits, told by the watch alone without asking the host.
  bool NoCBreakWatched() const {
    const DriverHost& host = *services.Host;
    return host.BreakWatch && host.BreakWatch->load(std::memory_order_acquire) == 0;
  }
  std::pair<PositionalSleepAccumulator*, bool> GetPSA(std::chrono::nanoseconds d);
  // A new empty table of positional sleep accumulators; no last delta, not over.
  void ClearPSA();
  // Restores a pooled driver for reuse.
  void Zero();

  // ---- procedure store ----
  // The procedure of the lower-cased name in the turtle's table, else in "libby"'s.
  types::LogoProcPtr GetFuncTurtle(const std::string& turtle, const std::string& name);
  // As GetFuncTurtle, then "systemlib"'s table; a turtle without a table finds nothing. A driver
  // working for a bale looks in the bale's table, then "libby"'s, whatever the turtle.
  types::LogoProcPtr GetProcTurtle(const std::string& turtle, const std::string& name);
  // The procedure a word names for the turtle, and whether it is classified as an operation:
  // GetFuncTurtle's record, else GetProcTurtle's, found in one look under one lock.
  struct NamedProc {
    types::LogoProcPtr Proc;
    bool Func = false;
  };
  NamedProc FindNamedProc(const std::string& turtle, const std::string& name);
  // Files the procedure under its turtle (the current one when the record names none).
  void AddProc(const types::LogoProcPtr& proc);

  // ---- evaluator ----
  // The values of the stream's expressions, left to right; none for an assignment, a command
  // without output, or after an error. glob: the stream is a whole statement, a parenthesised
  // group or a run-time expression, whose head primitive takes every value left over.
  Result<types::TokenListPtr> SolveStreamExpr(const types::TokenListPtr& stream, bool glob);
  // The same, appending the values to out (which the caller owns).
  Status SolveStreamInto(const types::TokenList& stream, bool glob, types::TokenList& out);
  // Cuts the stream from start into complete expressions by counting the inputs its words
  // need; wanted -1 takes them all, else at most wanted ("not enough arguments" when fewer).
  StatementCollector::Collected StreamCollectRight(const types::TokenListPtr& stream, int64_t start,
                                                   int64_t wanted);
  // Calls the primitive or procedure the classified name token names: its inputs are popped from
  // the value stack (top first) and its output pushed; ostack, when given, holds the operators
  // pending before the call.
  Status CallBuiltinFunction(const types::TokenPtr& name, types::TokenList& vstack,
                             types::TokenList* ostack, bool glob);
  Status CallUserFunction(const types::TokenPtr& name, types::TokenList& vstack,
                          types::TokenList* ostack, bool glob);
  // Applies pending operators while two values and an operator (of the kind, when onlyOperators)
  // are there.
  Status checkOps(types::TokenList& vstack, types::TokenList& ostack, bool onlyOperators = false);
  // Applies the infix operator to the two top values (the top is the left operand) and pushes
  // the result. done, when given, is false only for an operator that is not implemented.
  Status resolveOp(const types::TokenPtr& op, types::TokenList& vstack, bool* done = nullptr);
  using Comparison = TokenComparison;
  Comparison compare(const types::TokenPtr& left, const types::TokenPtr& right);
  // A word's prefixes: "-" (negate), "@" (the primitive itself), "turtle:" ("cam" the camera).
  struct CallContext {
    std::string turtle;  // lower-cased; the current turtle when the word names none
    std::string fname;
    bool negate = false;
    bool builtin = false;
  };
  CallContext getCtx(std::string_view text);

  // ---- run loop ----
  // Runs statements until the stack holds at most targetStack scopes or a stop condition holds;
  // the last value handed back by a scope.
  Result<types::TokenPtr> ExecTillStackLevelReached(int64_t targetStack);
  Result<types::TokenPtr> ExecTillReturn() { return ExecTillStackLevelReached(0); }
  // Line entry: pushes the lines as a command scope and runs until the stack is empty. The error
  // of a halt reads "HALT" and is recognised with IsHalt.
  Result<types::TokenPtr> RunCommandLines(const std::vector<std::string>& lines);
  // One cycle of the run loop towards the target: false once the run is over (then result holds
  // what ExecTillStackLevelReached would have returned).
  bool StepCycle(int64_t targetStack, Result<types::TokenPtr>& result);
  // Runs the statement under the current scope's cursor; whether execution now goes on
  // elsewhere than after it.
  Result<bool> Exec();
  bool CanExec() const;
  Status ExecuteStmt(const types::TokenListPtr& stmt);
  struct Handled {
    types::TokenListPtr List;      // a handler list to run
    std::optional<gq::Error> Err;  // the error to report; neither: caught
  };
  Handled ErrorHandler(const gq::Error& e);
  // To be called whenever a scope's catch tag or error handler is set or given back, so that
  // the error handler's memo below is not trusted across the change.
  void HandlersChanged() { ++handlerChanges_; }
  // The same for the one scope at stack index at: the memo is still trusted for every other scope,
  // so an error that crosses many catch blocks, each giving its tag back, unwinds in linear time.
  // How many scopes error handling has looked at so far: the work an error's unwinding did.
  uint64_t HandlerLooks() const { return handlerLooks_; }
  void HandlersChanged(int64_t at) {
    if (changedCount_ < changedAt_.size()) {
      changedAt_[changedCount_++] = at;
    } else {
      ++handlerChanges_;
    }
  }
  void Printf(std::string_view /*text*/) {}
  // Runs the command text as a system logoroutine for the turtle; its id.
  Result<std::string> ExecuteSystemWorker(const std::string& turtle, const std::string& commands,
                                          bool blocking);

  // ---- procedures and loops ----
  Result<types::TokenPtr> ExecProc(const types::LogoProcPtr& p, const types::TokenListPtr& args);
  Result<types::TokenPtr> ExecProcVirtual(const types::LogoProcPtr& p,
                                          const types::TokenListPtr& args);
  void ReturnFromProc(const types::TokenPtr& r);
  // The same for a value the caller gives up: it moves to the scope that receives it.
  void ReturnFromProc(types::TokenPtr&& r);
  // ReturnFromProc for a procedure whose scope is the top one (not the bottom, not virtual),
  // the one GetProcScope finds then.
  void ReturnFromTopProc(types::TokenPtr&& r);
  void ReturnFromProcLegacy(const types::TokenPtr& r);
  std::pair<LogoScopePtr, bool> GetBreakableScope() const;
  Status ReturnFromLoop(const types::TokenPtr& r);
  using Cursor = std::pair<int64_t, int64_t>;
  Result<Cursor> ProcessWhileIter(int64_t nline, int64_t nstmt);
  Result<Cursor> ProcessForIter(int64_t nline, int64_t nstmt);
  Result<Cursor> ProcessForEachIter(int64_t nline, int64_t nstmt);
  // The catch block: arms the current scope's Catch with the lower-cased tag, runs the body in a
  // nested run and disarms the tag again when that run ends, however it ends.
  Result<types::TokenPtr> ExecCatch(const std::string& tag, const types::TokenListPtr& body);
  // The same as tasks, for primitives that wait for Logo code (see PrimTask): awaited, each
  // suspends its caller while the code runs instead of nesting a loop on the native stack.
  EvalTask<Result<types::TokenPtr>> ExecProcTask(types::LogoProcPtr p, types::TokenListPtr args);
  EvalTask<Result<types::TokenPtr>> ExecProcVirtualTask(types::LogoProcPtr p,
                                                        types::TokenListPtr args);
  EvalTask<Result<types::TokenPtr>> ExecCatchTask(std::string tag, types::TokenListPtr body,
                                                  bool valueless = false);
  // SolveStreamExpr and SolveStreamInto as tasks.
  EvalTask<Result<types::TokenListPtr>> SolveStreamExprTask(types::TokenListPtr stream, bool glob);
  EvalTask<Status> SolveStreamIntoTask(const types::TokenList& stream, bool glob,
                                       types::TokenList& out) {
    return SolveTask(stream, glob, out);
  }
  // SolveStreamIntoTask of a primitive's own words (glob false): when every expression can be
  // walked where it stands, each is a level of the call machine, and so is every call by a plain
  // word it makes, instead of a nested solving with a frame for each of its steps.
  EvalTask<Status> SolveInputsTask(const types::TokenList& stream, types::TokenList& out);

  // ---- line parser ----
  // A typed line: clears the halt flag, then as ParseText.
  Result<types::TokenListPtr> Parse(const std::string& text);
  // Lexes and folds text read while a program may run (labels, history, answers, words run as
  // code, loaded texts); a halt already asked for stays asked for. With a stop flag, a long
  // text's work ends with ErrHalt once the flag is set, every thousand matches or so.
  Result<types::TokenListPtr> ParseText(const std::string& text,
                                        const std::atomic<bool>* stop = nullptr);
  // One line of a text that may go on over several: open holds the brackets still open before
  // the line (innermost last, true for a square one) and is left holding those open after it.
  Result<types::TokenListPtr> ParseBuffered(const std::string& text,
                                            std::vector<bool>* open = nullptr,
                                            const std::atomic<bool>* stop = nullptr);
  Result<types::TokenListPtr> MatchesToTokenList(
      const std::vector<parcel::TokenMatchResult>& matches, bool crunch,
      std::vector<bool>* open = nullptr, const std::atomic<bool>* stop = nullptr);
  types::TokenListPtr CrunchLists(const types::TokenListPtr& tokens);
  // As CrunchLists, for tokens the caller gives up: a word nothing else holds, with no list and
  // not a number, is folded as it is instead of as a copy, which would be the same.
  types::TokenListPtr CrunchListsTaking(types::TokenListPtr tokens);
  types::TokenListPtr Crunch(const types::TokenListPtr& tokens, bool take);
  types::TokenPtr ResolveType(const types::TokenPtr& token);
  // Classifies an identifier the resolve cache does not hold yet, files the classification there
  // and returns the cache's entry.
  const types::TokenPtr& ResolveIntoCache(const types::TokenPtr& token);
  // The classification of an identifier, made afresh.
  types::TokenPtr ClassifyWord(const types::TokenPtr& token);
  // Starts a typed line's classifications: the cache is kept while nothing it was read under
  // has changed since the line before started, and cleared otherwise.
  void StartLineClassifications();
  std::vector<types::TokenListPtr> SplitMulti(const types::TokenListPtr& list);
  // As SplitMulti, for a list the caller gives up: one that nothing else holds, at any depth, is
  // cut as it is rather than copied first.
  std::vector<types::TokenListPtr> SplitMultiTaking(types::TokenListPtr list);
  // The statements of a list run as a block, split as SplitMulti splits them, and whether one
  // of them starts with an output. The split of a list is kept by the list's identity (a list
  // never changes in place while anything else holds it) for as long as the classifications,
  // the procedure store, the current turtle and the bale stay as they were.
  struct BlockStatements {
    types::LogoLinePtr Line;
    bool ContainsOutput = false;
  };
  // memo, when given, is set to the driver's memo on the body (null when it keeps none).
  BlockStatements SplitBlock(const types::TokenListPtr& body, StatementMemo** memo = nullptr);

  // ---- multi-line buffer ----
  // Completeness and the first balance error; strict unless ignorePartial. A stop flag is
  // handed to the lexing (ParseBuffered). lexed, when given for a single line, holds its tokens
  // as ParseBuffered gives them with no bracket open; they stand for its lexing when the stream
  // leaves no bracket open before it, and are taken into the stream.
  std::pair<bool, std::optional<gq::Error>> BufferCommands(const std::vector<std::string>& lines,
                                                           bool ignorePartial,
                                                           const std::atomic<bool>* stop = nullptr,
                                                           const types::TokenListPtr& lexed = {});
  std::pair<std::vector<std::string>, std::vector<types::TokenListPtr>> GetBufferedCommands();
  // A typed line that balances every bracket by itself, with nothing buffered before it, split
  // as BufferCommands then GetBufferedCommands would split it, without going through the
  // buffer. False, with nothing changed, for any other line: the buffer takes it.
  bool SplitWholeLine(const std::string& text, std::vector<std::string>& lines,
                      std::vector<types::TokenListPtr>& statements);

  // ---- scope stack ----
  int64_t StackSize() const { return Stack ? Stack->Size() : 0; }
  // The size of the installed stack, for readers on other threads.
  int64_t PublishedStackSize() const { return stackSizeMirror_->load(std::memory_order_relaxed); }
  // Makes the stack the driver's own; its size is then published for other threads.
  void InstallStack(LogoStackPtr stack);
  // A scope record with room for slots variables held in the scope itself (see LogoScope::Slots).
  LogoScopePtr NewLogoScope(const types::LogoProcPtr& proc, int64_t count,
                            const std::string& defaultTurtle, uint32_t slots = kBlockSlots);
  LogoScopePtr NewDummyLogoScope();
  Status CreateProcScope(const types::LogoProcPtr& proc, const types::TokenListPtr& args);
  // The same for the wanted inputs on top of a value stack, the first on top; they stay there,
  // emptied or shared, for the caller to drop.
  Status CreateProcScopeOnStack(const types::LogoProcPtr& proc, types::TokenList& vstack,
                                size_t wanted);
  Status CreateCommandScope(const std::vector<std::string>& lines);
  // The same for a group the multi-line buffer has already split, so it is not lexed again.
  Status CreateCommandScope(const std::vector<std::string>& lines,
                            std::vector<types::TokenListPtr> statements);
  // ---- gradual turtle moves (driver_fluid.cpp) ----
  // Records the command with a small amount, then grows it step by step, sleeping GradualWait
  // and rendering the turtle's world after each step, until the amount is reached or the driver
  // is halted (the whole move is then recorded at once). frames name models shown in turn.
  Status fluid(types::Turtle& turtle, types::TurtleCommandType command, double amount, bool turn,
               const std::vector<std::string>& frames);
  // The same for a point-list command: the amount is coordinate coord of point index of points,
  // which is written back into the caller's list as it grows.
  Status fluidP(types::Turtle& turtle, types::TurtleCommandType command,
                std::vector<std::array<double, 3>>& points, size_t index, size_t coord,
                const std::vector<std::string>& frames);
  Status CreateCustomScope(std::string_view kind, const types::TokenListPtr& body);
  Status CreateWhenScope(const types::TokenListPtr& body);
  Status CreateErrorScope(const types::TokenListPtr& body);
  Status CreateCoroutineScope(const types::TokenListPtr& body, const std::string& id);
  Status CreateWhileBlockScope(const types::TokenListPtr& condition,
                               const types::TokenListPtr& body);
  Status CreateRepeatBlockScope(int64_t count, const types::TokenListPtr& body);
  Status CreateForBlockScope(const std::string& var, const decimal::Decimal& target,
                             const decimal::Decimal& step, const types::TokenListPtr& body);
  Status CreateForEachBlockScope(const std::string& var, const types::TokenListPtr& items,
                                 const types::TokenListPtr& body);
  std::pair<types::TokenListPtr, bool> PatchLoopList(const types::TokenListPtr& body);
  bool ShouldReturnValue(const types::TokenListPtr& list);
  Result<LogoScopePtr> DestroyScope();
  // DestroyScope for callers that keep only the popped scope's return value (set when returned
  // is given); the record is kept for reuse. False when the stack was empty.
  bool DropScope(types::TokenPtr* returned = nullptr);
  // The innermost procedure scope (the bottom scope when there is none); refers into the stack
  // until it next changes.
  const LogoScopePtr& GetProcScope() const;
  LogoScopePtr GetTriggerScope() const;
  std::pair<LogoScopePtr, bool> GetLoopScope() const;
  int64_t IterCountN(int64_t n) const;
  int64_t IterTotalN(int64_t n) const;
  int64_t LoopCount() const;
  int64_t LoopCountN(int64_t n) const;
  using LineOfProc = ProcLineOf;
  LineOfProc GetCurrentLineOfProc() const;
  std::vector<std::string> StackTrace() const;
  // The name a scope's procedure shows and keys on: its record's, or for a block record shared
  // by several depths (ShownByDepth), the record's name and the scope's depth (its index on the
  // stack, at when known, else looked for from the top).
  std::string ShownProcName(const LogoScope& s, int64_t at = -1) const;
  // The stack's size with the callers output calls took the place of: the depth traces show.
  int64_t CallDepth() const;
  void Reset();
  // As GetProcScope, but a block whose procedure outputs also qualifies.
  LogoScopePtr GetProcOrOutputScope() const;
  // The innermost scope whose procedure holds the label, and the label's position.
  std::optional<std::pair<LogoScopePtr, types::LabelPos>> GetScopeForLabel(
      const std::string& label) const;
  // The innermost repeat scope's completed passes and total; 0 when there is none.
  int64_t IterCount() const;
  int64_t IterTotal() const;

  // ---- variables ----
  using Found = VarFound;
  Found GetVar(std::string_view name);
  Found GetVar(const types::VarKey& key);
  // GetVar's value alone; null when no home holds the key.
  types::TokenPtr GetVarValue(const types::VarKey& key);
  // GetVarValue's value borrowed where it is held: valid until the table left in open, when
  // there is one, ends its access (EndPeek), with no Logo code run and no other variable used
  // before. A whole number held by value is made into spare (in spare's record when nothing
  // else holds it). Null when GetVarValue must be asked. A token in the current scope's own slot
  // is found inline.
  [[gnu::always_inline]] const types::TokenPtr* PeekVarValue(const types::VarKey& key,
                                                             types::TokenPtr& spare,
                                                             const types::LogoVarTable*& open) {
    const LogoScope* current = S.get();
    if (current && !current->TableIfAny()) [[likely]] {
      if (const int i = current->OwnSlot(key); i >= 0) [[likely]] {
        if (const types::TokenPtr* held = current->OwnSlotToken(static_cast<uint32_t>(i)))
          return held;
        return &current->OwnWholeInto(static_cast<uint32_t>(i), spare);
      }
      return PeekVarValueWalk(key, spare, open, true);
    }
    return PeekVarValueWalk(key, spare, open, false);
  }
  // The key of a name given as a word, kept from an earlier use of a word of the same text at
  // the same address; valid until the next call.
  const types::VarKey& KeyOfName(const types::Token& word);
  // The value thing reads: the procedure scope's privates and then its own variables (only while
  // the driver runs for the command's own turtle), then the turtle's globals; null when none of
  // them holds a value under the key.
  types::TokenPtr ThingValue(const types::VarKey& key);
  // ReplaceVar of the word's kept key, the token moved out of value when it is stored.
  bool ReplaceNamed(const types::Token& word, types::TokenPtr& value);
  // Stores value where GetVar finds the key, when that home holds it as a plain value, in one
  // access of each table; false (nothing stored) when no home holds it or the first one that does
  // holds a redirection or an absent value.
  bool ReplaceVar(const types::VarKey& key, const types::TokenPtr& value);
  void SetVar(const std::string& name, const types::TokenPtr& value, bool global);
  void SetVarShared(const std::string& name, const types::TokenPtr& value);
  types::TokenPtr GetVarScope(std::string_view name);
  void SetVarScope(std::string_view name, const types::TokenPtr& value);
  // The same for a key made once, for callers that use one name over and over.
  types::TokenPtr GetVarScope(const types::VarKey& key);
  void SetVarScope(const types::VarKey& key, const types::TokenPtr& value);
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
  Status SetNamespaceVar(const std::string& ns, const std::string& name,
                         const types::TokenPtr& value);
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
  bool PauseAsked() const;
  void ThrowTopLevel();
  void CheckSplit();
  bool SendCommand(const std::string& word) { return Commands->TryPush(word); }
  void ClearCommands() { Commands = std::make_shared<CommandQueue>(3); }
  LogoRunStatePtr GetSavedRunState() const {
    std::lock_guard lock(runStateMu);
    return savedRunState;
  }
  void ClearSavedRunState() {
    LogoRunStatePtr dropped;
    std::lock_guard lock(runStateMu);
    dropped.swap(savedRunState);
  }
  void SetREM(const std::string& text) { lastRem = text; }
  const std::string& LastRem() const { return lastRem; }

 private:
  // The host's break test, past the break watch.
  bool AskCBreak();
  Status PushCommandScope(const types::LogoProcPtr& proc);
  // The evaluator's steps that may call a procedure are tasks: a call suspends them, its run
  // goes on in the same loop, and they resume with its output (see eval_task.h).
  EvalTask<Status> SolveTask(const types::TokenList& stream, bool glob, types::TokenList& out);
  // The start of SolveTask, which leaves what the task goes on with in the plan.
  struct SolvePlan;
  struct SolveState;
  void SolveBegin(const types::TokenList& given, bool glob, types::TokenList& out, SolveState& s,
                  std::optional<StreamExpressionSplit>* keep = nullptr);
  // The cut of SolveBegin's stream, and what the task goes on with for it: a stream of several
  // expressions is left in keep when one is given, else to a task of its own.
  Status SolveCutPlan(const types::TokenList& stream, StreamWordsMemoSlot& memo,
                      types::TokenList& vstack, SolvePlan& plan,
                      std::optional<StreamExpressionSplit>* keep);
  // A stream that cuts into several expressions, each walked in turn, its first value onto vstack;
  // split is the stream's cut, made just before the task starts.
  EvalTask<Status> SolveSeveralTask(const types::TokenList& stream, StreamWordsMemoSlot& memo,
                                    types::TokenList& vstack, StreamExpressionSplit split);
  // The walk of such a stream in steps, for its task and for SolveNow: Next goes on until the
  // walk must wait for a task, which it gives (its outcome comes back in st at the next call),
  // or until it ends (null, with its outcome in st).
  class SeveralWalk;
  // SolveTask run to its end on the native stack, each wait of its walks a run of its own.
  Status SolveNow(const types::TokenList& given, bool glob, types::TokenList& out);
  // One expression's walk, run in its caller's frame: it stops where it must wait for a task (a
  // procedure's call, a primitive's task, a nested group), which it leaves in the walk's Pending;
  // the caller awaits that and goes on with WalkResumed and WalkRun.
  Status WalkRun(EvalWalk& w);
  Status WalkResumed(EvalWalk& w, Status done);
  // The end of a solving, after its walks: the values into out, in order.
  Status SolveFinish(bool direct, types::TokenList& out, types::TokenList& vstack);
  Status CallBuiltin(const types::TokenPtr& name, const CommandSpec& spec, types::TokenList& vstack,
                     types::TokenList* ostack, bool glob, types::TokenPtr* outValue);
  // CallBuiltin of a primitive with a task, which the walk awaits.
  EvalTask<Status> CallBuiltinTask(types::TokenPtr name, const CommandSpec& spec,
                                   types::TokenList& vstack, types::TokenList* ostack, bool glob,
                                   types::TokenPtr* outValue);
  // The task of a primitive that takes its inputs unevaluated, by the plain way when that fits
  // (taken then set; see StreamCallPlainWords). The name is held by the awaiting caller.
  EvalTask<Status> CallPlainWordsTask(const types::TokenPtr& name, const CommandSpec& spec,
                                      const types::TokenList& stream, types::TokenPtr* outValue,
                                      bool& taken);
  // The work of such a primitive done in place (its Plain), by the plain way, when that fits and
  // the scope bound leaves room: taken then, with done its outcome and outValue its output.
  bool CallPlainInPlace(const types::TokenPtr& name, const CommandSpec& spec,
                        const types::TokenList& stream, types::TokenPtr* outValue, Status& done);
  // SolveUnresolved of a primitive with a task; it holds first.
  EvalTask<Status> SolveUnresolvedTask(types::TokenPtr first, const CommandSpec& spec, bool negate,
                                       const types::TokenList& stream, types::TokenList& out);
  // The primitive's task on its inputs, between halt checks, counted against the scope bound while
  // it waits. Awaited where it is made, it takes no frame of its own.
  class PrimAwait;
  PrimAwait AwaitPrimTask(const CommandSpec& spec, const std::string& name,
                          const types::TokenList& inputs);
  // The primitive tasks awaited now: each counts against the scope bound, as a scope would.
  int64_t waitingPrims_ = 0;
  // outputTail: the call is the one input of the statement's head output.
  EvalTask<Status> CallUserTask(const types::TokenPtr& name, const types::LogoProcPtr& proc,
                                types::TokenList& vstack, types::TokenList* ostack,
                                bool outputTail = false);
  // A call by a word without prefixes, run by the call machine: the call is a level of one loop,
  // and so is every call by a plain word that its statements make, down to any depth; the
  // machine's frame awaits only what truly waits (a primitive's task, a nested group or list, a
  // while test). See call_machine.cpp.
  EvalTask<Status> CallMachineTask(const types::TokenPtr& name, const types::LogoProcPtr& proc,
                                   types::TokenList& vstack, types::TokenList* ostack,
                                   bool outputTail);
  // What a machine starts with: a call (name, proc, the caller's values and operators, whether
  // it is all of the output's input), or a run down to target whose outcome goes in out.
  struct MachineStart {
    const types::Token* name;
    const types::LogoProcPtr* proc;
    types::TokenList* vstack;
    types::TokenList* ostack;
    bool outputTail;
    Result<types::TokenPtr>* out;
    int64_t target;
    // Or the walk of the words [begin, end) of stream onto vstack, as a level of its own.
    const types::TokenList* stream = nullptr;
    size_t begin = 0, end = 0;
    StreamWordsMemoSlot* memo = nullptr;
  };
  EvalTask<Status> MachineTask(MachineStart start);
  void MachineEnterRun(Result<types::TokenPtr>& out, int64_t targetStack);
  void MachineEnterWalk(const MachineStart& start);
  // SolveInputsTask's walk of the parts expressions of stream, the last one first: each but the
  // last is one word.
  EvalTask<Status> SolveInputsWalkTask(const types::TokenList& stream, types::TokenList& out,
                                       size_t parts, StreamWordsMemoSlot memo);
  EvalTask<Status> MachineWalkTask(const types::TokenList& stream, size_t begin, size_t end,
                                   StreamWordsMemoSlot& memo, types::TokenList& values);
  struct MachineLevel;
  struct MachineStore;
  struct MachineStoreFree {
    void operator()(MachineStore* s) const;
  };
  enum class MachineWait : uint8_t { kDone, kFailed, kPending, kSub, kWhile };
  // The levels, the live ones first, and the spares they take; a level's record keeps its
  // address while it lives.
  std::unique_ptr<MachineStore, MachineStoreFree> machine_;
  size_t machineLive_ = 0;
  // The outcome of a call's level, written only as the level ends and taken by MachineLeave
  // before any other level runs: one for the driver instead of one in every level.
  Result<types::TokenPtr> machineResult_;
  Result<types::TokenPtr>& MachineResult(MachineLevel& l);
  MachineLevel& MachineTop();
  MachineLevel& MachinePush(const types::LogoProcPtr* proc, types::TokenList* vstack);
  // The task the top level waits for (its outcome goes in the level's st); null for a while
  // test, whose outcome MachineTested takes.
  EvalTask<Status>* MachineAwaited(MachineWait wait);
  void MachineTested(bool more);
  void MachinePop();
  // Down to base levels, keeping a few records for the next calls once none is live.
  void MachineTrim(size_t base);
  // The levels a machine pushed, popped on every way out of its frame.
  struct MachineBase {
    LogoDriver& d;
    size_t base;
    ~MachineBase() { d.MachineTrim(base); }
  };
  // The call's checks and start, as a level pushed; false, with the failure in callError_, when
  // the call fails before its level. A call from the top level's compiled form that took that
  // level's scope, and whose level would only stop at once, pushes none: the top level, which runs
  // the new scope's statements already, takes its statement as gone at once.
  bool MachineEnter(const types::Token& name, const types::LogoProcPtr& proc,
                    types::TokenList& vstack, types::TokenList* ostack, bool outputTail);
  // The top level's end: its output onto the caller's values, and the level popped.
  Status MachineLeave();
  // MachineLeave for a procedure call's level: one status, made where the caller takes it.
  Status MachineLeaveCall(MachineLevel& l);
  // run of a list of one expression, as a level that walks the list where run's output goes
  // (the walk's levelCall with no procedure); its end hands the first value to the caller.
  // Whether the call of run by the word tok in the machine walk w may take that way: nothing
  // unusual about the call, and its input a list of one expression that yields a value and is
  // walked where it stands. Anything else takes the primitive's task.
  bool CallsRunLevelFits(const EvalWalk& w, const types::Token& tok, const CommandSpec& spec,
                         bool glob);
  void CallsRunLevel(EvalWalk& w);
  // make's statement on the level l, whose solving SolveBegin left to a task: when its inputs are
  // a name word and one expression walked where it stands, the task goes and a level above l
  // walks the expression; its end makes the assignment and hands the outcome to l. False, with
  // nothing changed, for anything else.
  bool CallsMakeLevel(MachineLevel& l);
  // The end of the top level, one of run's or make's.
  Status CallsRunLevelEnd();
  // catch of a tag word and a list, called by a plain word from the machine walk w with both on
  // top of its values (route_levels.cpp): the tag is armed on the current scope and a run's
  // level above the walk's runs the list as catch's block; the level's end gives the tag back and
  // hands catch's outcome to the walk. Fits says whether the call may take that way.
  struct MachineCatch;
  bool CatchLevelFits(const EvalWalk& w, bool glob);
  void CatchLevelEnter(EvalWalk& w);
  // Whether the level l is a catch's.
  bool CatchLevelOn(const MachineLevel& l) const;
  Status CatchLevelEnd();
  // A catch level popped without its end (its machine's frame went first): its tag back.
  void CatchLevelDropped();
  Status CatchLevelClose(int64_t target);
  void CatchDisarm(MachineCatch& c);
  // Whether the top level l may run a catch's block itself (CatchLevelTake), and its own
  // state back from the record once the block's run has ended or was dropped.
  bool CatchLevelShares(const MachineLevel& l);
  void CatchLevelTake(MachineCatch& c, int64_t target);
  void CatchLevelGiveBack(MachineCatch& c);
  // The tag a catch level's record holds for the scope at stack index i, or null. The records
  // that hold tags are chained from the last one down (their indexes on the stack never go up
  // along the chain); a look starts where the last look ended when that is not below i, as the
  // looks of an error's walk down the stack go.
  const std::string* CatchTagAt(int64_t i, const LogoScope& scope);
  // Whether a catch level's record holds a tag for the scope.
  bool CatchHeldOn(const LogoScope& scope);
  size_t heldCatch_ = 0;      // the last record that holds a tag, as its index + 1 (0: none)
  size_t heldCatchLook_ = 0;  // where the last look ended, the same way
  // A catch level's block scope, pushed as CreateCustomScope pushes catch's, on a block record
  // that the scopes of the same block share at every depth (see ShownProcName).
  Status CatchBlockScope(const types::TokenListPtr& body);
  // The shared block records, by block: one that no scope holds any more is made again for
  // another block, and a block finds none free only with all of them in use.
  std::array<types::LogoProcPtr, 4> catchBlocks_;
  void CatchLevelLetGo(EvalWalk& w);
  // The top level's statement, whose walk a route's level let go (Phase::kRouteEnd), closed on
  // the level's outcome.
  void MachineRouteEnd(MachineLevel& l);
  // The top level's solving given back while a route's level above it runs, when nothing needs it.
  void RouteSolveLetGo();
  // map of a template and a list, called by a plain word from the machine walk w with both on
  // top of its values: a walk's level above the walk's walks the template's expression for each
  // item in turn, and its end hands map's list to the walk. Fits says whether the call may take
  // that way (the template's expression for the first item is one expression walked where it
  // stands, which every item's is then too).
  struct MachineMap;
  bool MapLevelFits(const EvalWalk& w, bool glob);
  void MapLevelEnter(EvalWalk& w);
  bool MapLevelOn(const MachineLevel& l) const;
  // The walk of an item's expression on the top level, a map's, has ended: true when the next
  // item's walks now, false when map is over and the level leaves.
  bool MapLevelNext(MachineLevel& l);
  Status MapLevelEnd();
  void MapLevelDropped();
  // A route level's outcome as the primitive's call ends: a failure as the call gives it, an
  // output onto vstack.
  Status CallsRouteFinish(const CommandSpec& spec, Result<types::TokenPtr>& result,
                          const std::string& fname, types::TokenList& vstack);
  // Runs the levels above base until one must wait (what for) or the last of them has left:
  // kDone, or kFailed with the failure in callError_.
  MachineWait MachineRun(size_t base);
  void MachineStmtWalk(MachineLevel& l);
  void MachineDropOps(EvalWalk& w);
  void MachineLendValues(types::TokenList& values);
  // Values that gave their buffer back for a call: it goes on a bounded shelf for the values of
  // a call that returns.
  void MachineShelveValues(types::TokenList& values);
  void MachineStmtClose(MachineLevel& l);
  // The top level's solving state and walk, taken from the spares when it holds none, and given
  // back.
  SolveState& MachineSolve(MachineLevel& l);
  void MachineSolveDone(MachineLevel& l);
  MachineWalks& MachineWalksOf(MachineLevel& l);
  // The level walks the stream's words from begin to end onto values, and waits as its walk does.
  void MachineWalkOn(MachineLevel& l, const types::TokenList& stream, size_t begin, size_t end,
                     types::TokenList& values, const StreamWordsMemoSlot* memo);
  void MachineEndWalk(MachineLevel& l);
  // The caller told that its call's statement is gone, when it waits in a form that takes that
  // in place; false, nothing changed, otherwise.
  bool MachineAbandoned(MachineLevel& caller);
  // As the level of a call that took l's scope leaves, before it is pushed.
  void MachineTookPlace(MachineLevel& l);
  // What a statement's compiled form asked of the level that solves it: a procedure's call, or
  // the walk from a point of its words.
  void MachineFormNext(MachineLevel& l);
  // The walk from the form's point, out of line: a call, the common case, needs none of its room.
  [[gnu::noinline]] void MachineFormWalk(MachineLevel& l);
  // The level whose statement SolveBegin solves now, handed to a compiled form that calls
  // procedures; null for any other solving.
  MachineLevel* formLevel_ = nullptr;
  // A call by a word with prefixes (a turtle, a negation).
  EvalTask<Status> CallUserPrefixedTask(const types::TokenPtr& name, const types::LogoProcPtr& proc,
                                        types::TokenList& vstack, types::TokenList* ostack);
  // The wanted inputs off the top of the value stack, in a spare list when one is free.
  types::TokenListPtr CallTakeArgs(types::TokenList& vstack, int64_t wanted);
  // Pushes the value of the variable word tok, the word at of a stream whose memo is memo (or
  // null).
  Status PushVariable(const types::TokenPtr& tok, types::TokenList& vstack, StatementMemo* memo,
                      size_t at);
  EvalTask<Status> SolveAssignmentTask(const types::TokenList& stream, size_t at);
  Status SolveHead(const types::TokenPtr& first, StreamTurtleSwitch& turtleSwitch,
                   const CommandSpec*& spec, bool& negate);
  Status SolveUnresolved(const types::TokenPtr& first, const CommandSpec& spec, bool negate,
                         const types::TokenList& stream, types::TokenList& out);
  // Parenthesised expressions and evaluated lists.
  EvalTask<Status> WalkNestedTask(const types::TokenPtr& tok, types::TokenList& vstack);
  Result<Cursor> IterationStep(Cursor cursor);
  enum class StmtFailure { kRaise, kMoved, kCaught };
  // A failed statement's way on: raise the error (left in e), go on elsewhere, or go on after it.
  StmtFailure ExecFailed(gq::Error& e);
  Status StmtLibraryCheck(const types::TokenList& stmt);
  Status StmtStepPrompt(const types::TokenListPtr& stmt);
  void StmtDebugTrace(const types::TokenListPtr& stmt);
  // A statement's value: a list runs next as a block; anything else is an error.
  Status StmtListResult(const types::TokenPtr& value);
  bool StepStopped(bool brk, Result<types::TokenPtr>& result, int64_t targetStack);
  bool StepBroken(Result<types::TokenPtr>& result);
  bool StepAdvance(int64_t targetStack, Result<types::TokenPtr>& result, bool moved);
  // StepAdvance for a scope that stayed, from the cursor its GetNext gave.
  bool StepOnFrom(int64_t targetStack, Result<types::TokenPtr>& result, Cursor first);
  // The cursor moves from the current scope's end of pass on: finished scopes come off, until a
  // scope has a statement to run or a while condition to test.
  bool AdvanceFrom(int64_t targetStack, Result<types::TokenPtr>& result, Cursor cursor);
  // Tests the conditions of the while scopes that ended a pass, in the run loop like any other
  // statement, so that procedures the condition calls need no native stack; false once the run
  // is over.
  EvalTask<bool> WhileTestsTask(int64_t targetStack, Result<types::TokenPtr>& result);
  // The while scope whose condition is to be tested before the run goes on (by address and
  // serial), and the cursor that asks for that test.
  LogoScope* whileTest_ = nullptr;
  uint64_t whileTestSerial_ = 0;
  static constexpr int64_t kTestPending = -2;
  // Runs down to target for a caller that pushed one scope from the statement now running. When
  // the run took that statement's scope away or ended it (output through a block, break across
  // a procedure, a catch further down), the rest of the statement must not run: the result is
  // then an error that the statement's Exec takes as "moved on".
  EvalTask<Result<types::TokenPtr>> RunNestedTask(int64_t target, LogoScopePtr caller);
  // ExecProc that, given spare (the holder of args), hands the input list back to the spares as
  // soon as the procedure's scope has taken the inputs.
  Result<types::TokenPtr> ExecProcSparing(const types::LogoProcPtr& p,
                                          const types::TokenListPtr& args,
                                          types::TokenListPtr* spare);
  // Takes the list from its holder and keeps it, emptied, for the next call when nothing else
  // holds it.
  void SpareArgs(types::TokenListPtr& held);
  // A failed statement leaves its error in runError_.
  enum class StmtRan : uint8_t { kStayed, kMoved, kFailed };
  EvalTask<StmtRan> ExecStepTask();
  // A statement's cycle without its run, which the run loop awaits itself: where the cursor
  // stands before, and how the statement left it.
  struct StepMark;
  StepMark MarkStep();
  StmtRan EndStep(const StepMark& mark, bool ran);
  EvalTask<bool> RunStatementTask(types::TokenListPtr stmt);
  // RunStatementTask in three steps, so that the run loop runs a statement in its own frame: what
  // comes before the statement's evaluation (stmt follows a command list down), and the end
  // after it, given what the evaluation left; a failure's error is left in runError_.
  enum class StmtStart : uint8_t { kSolve, kDone, kFailed };
  StmtStart StmtBegin(types::TokenListPtr& stmt);
  // Arms the thread's waiting render for a statement that reads no turtle, else renders what
  // waits (types/turtle/render_wait.h).
  void StmtRenderWait(const types::TokenListPtr& stmt);
  // The same for a statement that is neither paced, traced nor stepped; it returns the memo it
  // read the choice from (null for none), for the solving that looks at the memo next.
  const StatementMemo* StmtRenderWaitPlain(const types::TokenList& stmt);
  // After a call of the machine's returned, with levels down to base its own: the choice of the
  // statement it returns into holds again. Called only while the thread is armed or holds a
  // waiting render.
  void CallReturnRenderWait(size_t base);
  bool StmtEnd(Status& solved, types::TokenList& results);
  // StmtEnd of a statement whose failure is in runError_ already.
  bool StmtEnded(bool solved, types::TokenList& results);
  bool StmtDone();
  // The run down to targetStack, a level of the call machine; out comes in holding no value and
  // goes out holding the run's (the task's own status is always a success).
  EvalTask<Status> RunTillTask(int64_t targetStack, Result<types::TokenPtr>& out);
  // The run loop in pieces, for the call machine, whose levels await a statement's evaluation in
  // its one frame. RunBegins: false, with result set, when the run ends
  // before its first cycle. CycleBegin: whether the run is over (result set), the cycle's
  // statement is to be solved, or the cycle has nothing to solve. CycleEnd closes the cycle and
  // moves on: false when the run is over.
  struct RunCycle;
  enum class CycleStart : uint8_t { kStop, kSolve, kEnded };
  bool RunBegins(Result<types::TokenPtr>& result);
  // held: the procedure the level holds while it lives, or null.
  CycleStart CycleBegin(int64_t targetStack, Result<types::TokenPtr>& result, RunCycle& c,
                        const types::LogoProc* held);
  bool CycleEnd(int64_t targetStack, Result<types::TokenPtr>& result, RunCycle& c);
  // Pushes the procedure's scope and hands the input list back; false, with result set, when the
  // call ends before its body runs.
  bool ProcEnter(const types::LogoProcPtr& p, const types::TokenListPtr& args,
                 types::TokenListPtr* spare, int64_t target, Result<types::TokenPtr>& result);
  // RunProcTask's steps before and after the procedure's run down to run.target, for a caller
  // that runs it in its own frame: false from ProcStart, with result set, when the call ends
  // before its body runs.
  struct ProcRun;
  bool ProcStart(const types::LogoProcPtr& p, const types::TokenListPtr& args,
                 types::TokenListPtr* spare, ProcRun& run, Result<types::TokenPtr>& result);
  // ProcStart for the wanted inputs on top of vstack (the first on top), which it drops.
  bool ProcStartOnStack(const types::LogoProcPtr& p, types::TokenList& vstack, size_t wanted,
                        ProcRun& run, Result<types::TokenPtr>& result);
  // ProcEnter's end once the scope is pushed, or failed to be.
  bool ProcEntered(Status& pushed, int64_t target, Result<types::TokenPtr>& result);
  void ProcFinish(const ProcRun& run, Result<types::TokenPtr>& result);
  // ProcFinish for a call machine's level: a call whose caller's statement is gone leaves an
  // empty result and sets callAbandoned_ rather than making the abandoned error, unless the
  // level leaves by another way than a call's end (walkOnly).
  void ProcFinishLeaving(const ProcRun& run, Result<types::TokenPtr>& result, bool walkOnly);
  EvalTask<Result<types::TokenPtr>> RunProcTask(const types::LogoProcPtr& p,
                                                const types::TokenListPtr& args,
                                                types::TokenListPtr* spare);
  gq::Error runError_;
  // A failure on its way out of a call, parked here for a moment instead of in the call's frame.
  gq::Error callError_;
  bool unwinding_ = false;
  // Set by the call machine's level whose call left its caller's statement gone, until the
  // caller takes the news (see ProcFinishLeaving).
  bool callAbandoned_ = false;
  // The last error that no scope of the stack handled, and the stack it was looked for in: while
  // that stack only shrinks and no handler is set, the same error again finds none, so that an
  // error at the bound of a deep recursion unwinds in time linear in the depth.
  struct Unhandled {
    const LogoStack* stack = nullptr;
    int64_t size = -1;
    uint64_t pushes = 0;
    uint64_t handlers = 0;
    std::string message;
  };
  Unhandled unhandled_;
  uint64_t handlerChanges_ = 0;
  // The stack indices of scopes whose handlers changed since the memo was written.
  std::array<int64_t, 4> changedAt_{};
  size_t changedCount_ = 0;
  uint64_t handlerLooks_ = 0;
  // The handler a scope of the stack has for the error, if any (lowered: the message in lower case,
  // made on first need).
  std::optional<Handled> ScopeHandler(int64_t i, const gq::Error& e, std::string& lowered,
                                      bool& loweredMade);
  // Set by a call that is all the input of its statement's head output, for the scope it makes.
  bool outputTail_ = false;
  bool OutputTailOk(const types::LogoProcPtr& proc);
  Status SetCursorAfterStep(Cursor cursor);
  // Scratch lists reused by nested evaluations, so that a walk allocates none once warm. They are
  // made a chunk at a time, so that a deep nest makes few allocations; scratch_ points into them.
  std::vector<types::TokenList*> scratch_;
  std::vector<std::unique_ptr<types::TokenList[]>> scratchChunks_;
  size_t scratchUsed_ = 0;
  // Inline, as the statement loop takes and gives one list a statement.
  [[gnu::always_inline]] types::TokenList* TakeScratch() {
    if (scratchUsed_ == scratch_.size()) [[unlikely]]
      return TakeScratchGrown();
    return scratch_[scratchUsed_++];
  }
  [[gnu::always_inline]] void GiveScratch() {
    types::TokenVector& items = scratch_[--scratchUsed_]->Content;
    items.clear();
    if (items.capacity() > kScratchKeep) [[unlikely]]
      DropScratchRoom(items);
  }
  static constexpr size_t kScratchKeep = 4096;
  types::TokenList* TakeScratchGrown();
  static void DropScratchRoom(types::TokenVector& items);
  friend struct ScratchLease;
  friend class ScratchList;
  friend struct StreamMemo;
  // Records of groups walked in their holder's task (EvalGroups), kept for reuse.
  struct GroupWalkFree {
    void operator()(EvalGroupWalk* g) const;
  };
  std::vector<std::unique_ptr<EvalGroupWalk, GroupWalkFree>> groupWalks_;
  std::vector<EvalGroupWalk*> freeGroupWalks_;
  EvalGroupWalk* TakeGroupWalk();
  void GiveGroupWalk(EvalGroupWalk* g) { freeGroupWalks_.push_back(g); }
  friend class EvalGroups;

  std::shared_ptr<std::atomic<int64_t>> stackSizeMirror_ =
      std::make_shared<std::atomic<int64_t>>(0);

  Status PushScope(const LogoScopePtr& scope);
  // Records of popped scopes and their variable tables, kept for the next scopes. A record or
  // table is reused only while the spares are its sole holder; a record still held when it comes
  // off waits in Pending until the cycle that popped it ends. Tables are kept for one thread.
  // The slots of a block's scope: none, as only a switch sets variables there.
  static constexpr uint32_t kBlockSlots = 0;
  // Records of 0, 1, 2 and 4 slots; a record has the fewest of these that hold what is asked.
  static constexpr size_t kScopeSizes = 4;
  struct ScopeSpares {
    std::array<std::vector<LogoScopePtr>, kScopeSizes> Scopes;  // cleared, ready for reuse, by size
    std::vector<LogoScopePtr> Pending;
    std::vector<types::LogoVarTablePtr> Tables;  // emptied
    std::vector<types::TokenListPtr> Args;       // emptied input lists of procedure calls
    std::thread::id Thread;
  };
  static constexpr size_t kSpareScopes = 4096;
  // How many of each kind of spare a typed line leaves to the next.
  static constexpr size_t kLineSpares = 8;
  ScopeSpares spares_;
  // The last serial given to a scope record taken for a new scope.
  uint64_t scopeSerial_ = 0;
  LogoScopePtr TakeScope(uint32_t slots);
  // NewLogoScope's work, inline where blocks are pushed.
  LogoScopePtr MakeScope(const types::LogoProcPtr& proc, int64_t count,
                         const std::string& defaultTurtle, uint32_t slots);
  types::LogoVarTablePtr TakeVarTable();
  void SpareScope(LogoScopePtr scope);
  void SpareVarTable(types::LogoVarTablePtr table);
  void ClearScope(LogoScope& scope);
  // The keys of a procedure's inputs, as CreateProcScope binds them: one set per record by its
  // address, up to kInputKeys records; then they start again.
  struct InputKeys;
  static constexpr size_t kInputKeys = 4096;
  struct InputKeysTable;
  std::unique_ptr<InputKeysTable> inputKeys_;
  const InputKeys& InputKeysOf(const types::LogoProc& proc);
  template <class Input>
  Status BindProcScope(const types::LogoProcPtr& proc, size_t given, const types::TokenList* args,
                       const Input& input);
  template <class Input>
  const InputKeys* RenewableInPlace(const types::LogoProc& proc, uint32_t slots,
                                    const Input& input);
  void RenewScope(LogoScope& scope, const types::LogoProc& proc, int64_t tailDepth);
  Status ProcScopeEntered(const types::LogoProc& proc);
  // Moves the pending records nothing holds any more to the spares and lets go of the others.
  void SettleSpares();
  // Procedure look-ups of GetProcTurtle by name, kept while the store has not been written to
  // since and the stores and bale are the same.
  struct KeptLookups;
  static constexpr size_t kKeptLookups = 4096;  // at most; then they start again
  std::unique_ptr<KeptLookups> keptLookups_;
  types::LogoProcPtr LookUpProc(const std::string& turtle, const std::string& name);
  // The keys of KeyOfName, two per set chosen by the word's address; a key refers to its slot's
  // own copy of the text, which a word must match to use it.
  struct KeptNameKey;
  static constexpr size_t kKeptNameKeys = 64;  // in pairs
  std::unique_ptr<KeptNameKey[]> keptNameKeys_;
  // PeekVarValue past its inline read of the current scope's slots; pastCurrent: the current
  // scope is known not to hold the key.
  const types::TokenPtr* PeekVarValueWalk(const types::VarKey& key, types::TokenPtr& spare,
                                          const types::LogoVarTable*& open, bool pastCurrent);
  // A number token nothing else holds, kept between reads of whole numbers held by value so
  // that a read writes into it rather than making a token (PeekVarValue's spare); a bound input
  // kept by value leaves its token here.
  types::TokenPtr wholeSpare_;
  types::LogoLinePtr emptyBlockLine_;
  // The record of the last typed line's command scope, made again in place for the next line
  // once nothing else holds it.
  types::LogoProcPtr commandProc_;
  LogoScopePtr dummyScope_;         // the same for the placeholder of an empty stack
  types::LogoProcPtr unkeptBlock_;  // the last block record BlockFor made without keeping it
  // The block records KeepBlock keeps, by the list each was built for (proc_builder.h).
  struct KeptBlockRecord {
    types::TokenListPtr Key;
    types::LogoProcPtr Proc;
  };
  std::array<KeptBlockRecord, 4> keptBlocks_;
  size_t nextKeptBlock_ = 0;
  friend types::LogoProcPtr KeptBlockAgain(LogoDriver&, const types::TokenListPtr&,
                                           const types::TokenListPtr&);
  friend void KeepBlock(LogoDriver&, const types::TokenListPtr&, types::LogoProcPtr);
  // RunMarked's copies, by the list they were made from; holding both keeps them unchanged.
  struct RunMarkedCopy {
    types::TokenPtr From, Copy;
  };
  std::array<RunMarkedCopy, 4> runMarked_;
  size_t nextRunMarked_ = 0;
  // Who the driver is to the memos it keeps on the lists it runs (statement_memo.h): an owner
  // number no other living driver has, and a serial no other driver ever had.
  struct MemoIdentity {
    MemoIdentity();
    ~MemoIdentity();
    MemoIdentity(const MemoIdentity&) = delete;
    MemoIdentity& operator=(const MemoIdentity&) = delete;
    uint32_t Owner = 0;
    uint64_t Serial = 0;
  };
  MemoIdentity memoId_;
  friend class StatementMemo;
  friend struct MemoStamp;
  // A stream's compiled form, run in place of its walk when it holds (compiled_expr.h): true
  // when it gave the outcome, in out and st, as SolveBegin's walk would have.
  bool SolveCompiled(const types::TokenList& stream, bool glob, types::TokenList& out,
                     const CommandSpec* head, Status& st);
  // The same for the form kept on the memo of the stream as it is given, looked up before
  // anything else of its solving: kRan when it gave the outcome, kRefused when the form that holds
  // leaves the stream to the walk, kNone when no form holds.
  enum class KeptForm : uint8_t { kNone, kRan, kRefused };
  KeptForm SolveKept(const types::TokenList& given, bool glob, types::TokenList& out, Status& st);
  // SolveKept with the stream's memo as Peek finds it (null for none).
  KeptForm SolveKeptIn(const StatementMemo* memo, bool glob, types::TokenList& out, Status& st);
  // The memo the common start of the cycle going on found on its statement (peekedList_), for
  // the machine's solving of the same statement next; one for the driver, not one per level.
  const types::TokenList* peekedList_ = nullptr;
  const StatementMemo* peekedMemo_ = nullptr;
  // What SolveNow found on the memo, for the SolveBegin it calls next (kNone: not looked).
  std::optional<KeptForm> keptLooked_;
  friend class CompiledExpr;
  // The block record of a scope of the kind at the depth; refers into the kept records until the
  // next call.
  const types::LogoProcPtr& BlockFor(std::string_view kind, int64_t depth,
                                     const types::TokenListPtr& body);
  // setup(scope) is called on the new scope before it is pushed; defined where it is used.
  template <class Setup>
  Status CreateBlockScope(std::string_view kind, int64_t depth, const types::TokenListPtr& body,
                          const Setup& setup, bool copyStep);
  const types::LogoVarTablePtr& TurtleGlobals();

 public:
  // The answers the driver holds about the turtle from the world as it is now, for another
  // driver of the world (LoadTurtleAnswers); false when it holds no such answers.
  bool SaveTurtleAnswers(const std::string& turtle, TurtleAnswers& out) const;
  // Takes answers about the turtle given while the world was as it is now; others are ignored.
  void LoadTurtleAnswers(const std::string& turtle, const TurtleAnswers& in);

 private:
  // The last turtle asked of the world, with the answers given while its version was this one.
  struct TurtleMemo {
    const TurtleWorld* world = nullptr;
    uint64_t version = 0;
    std::string name;
    const std::string* interned = nullptr;  // a scope's interned name whose text is name
    bool looked = false;
    TurtleLookup lookup;
    bool hasGlobals = false;
    types::LogoVarTablePtr globals;
  };
  TurtleMemo& TurtleMemoFor(const std::string& turtle);
  void FillTurtleMemo(TurtleMemo& m, const std::string& turtle);
  bool MemoIsFor(TurtleMemo& kept, const std::string& turtle) const;
  const TurtleLookup* KeptLookup(const std::string& turtle);
  const types::LogoVarTablePtr* KeptGlobals(TurtleMemo& kept, const TurtleWorld* world,
                                            const std::string& turtle);
  // The look-up of GetVar: true with value set (and *home, when given, to the table that holds
  // it), else false with value null.
  bool FindVar(const types::VarKey& key, types::TokenPtr& value, types::LogoVarTablePtr* home);
  // ReplaceVar, moving the token out of take (which holds value) when it is stored.
  bool ReplaceVarNow(const types::VarKey& key, const types::TokenPtr& value, types::TokenPtr* take);
  // GetProcScope, with its common cases inline.
  const LogoScopePtr& ProcScopeNow() const;
  const types::VarKey& KeptKeyOfName(const types::Token& word);
  // TurtleGlobals with the memo's check inline.
  const types::LogoVarTablePtr& TurtleGlobalsNow();
  const types::VarKey& NewKeyOfName(const types::Token& word);
  TurtleMemo turtleMemo_;
  std::string pendingLine_;
  std::string heldText_;
  std::vector<uint32_t> heldEnds_;  // where each piece of the held text ends
  bool holdText_ = false;
  uint32_t heldStatements_ = 0;
  void SendHeldText();
  // Writes the text to the writer or the console and the transcript, holding the family's
  // output lock; without screen the console's screen does not take it, its other readers do.
  // Held text goes first, unless this text is held too.
  void EmitText(const std::string& text, bool screen = true);
  // ends: the pieces the text was written in, for the screen; none for one piece.
  void EmitNow(const std::string& text, bool screen, std::span<const uint32_t> ends = {});
  mutable std::mutex publishedMu_;
  std::string publishedTurtle_ = "verire";
  // The handlers made of shared records, by source; slots are never dropped while the driver
  // lives, so a handler stays put while it runs. One source is the rule.
  struct OwnPrimitiveSet {
    std::shared_ptr<const OwnPrimitiveSource> Source;
    std::vector<OwnPrimitive> Slots;
    OwnPrimitiveSource::Helpers Helpers;
  };
  std::deque<OwnPrimitiveSet> ownPrims_;
  OwnPrimitiveSet& OwnSetOf(const OwnPrimitiveSource& source);
  OwnPrimitive& MakeOwnPrimitive(const OwnPrimitiveSource& source, uint32_t slot);
};

// The record's handler for the driver: its own, for a record of a shared table that leaves it
// to each driver.
inline const CommandContextFunc& HandlerOf(LogoDriver& d, const CommandSpec& spec) {
  if (!spec.Own) [[likely]]
    return spec.Handler;
  return d.OwnPrimitiveOf(*spec.Own, spec.OwnSlot).Handler;
}

// The record's taking function for the driver, or null.
inline TakingFunction* TakerOf(LogoDriver& d, const CommandSpec& spec) {
  if (!spec.Own) [[likely]]
    return spec.Taker.get();
  return d.OwnPrimitiveOf(*spec.Own, spec.OwnSlot).Taker.get();
}

// A scratch list of the driver for one scope of code; it is empty when taken and when given back.
struct ScratchLease {
  explicit ScratchLease(LogoDriver& d) : d(d), list(*d.TakeScratch()) {}
  ~ScratchLease() { d.GiveScratch(); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  LogoDriver& d;
  types::TokenList& list;
};

}  // namespace gq::logo
