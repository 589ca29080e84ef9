#pragma once
// The face of the driver that a primitive sees: this header and the records it includes
// (command_spec.h, driver_records.h, driver_family.h). The driver itself is only declared here;
// a primitive never includes driver.h or the evaluator's private headers and uses the driver
// through the operations below, each a call of the driver's operation of the same name.
//
// What a primitive does, and with what:
// - its inputs: the `right` list of its handler (CommandContextFunc), the `inputs` of a command
//   object, the list of a function object; their categories are the ArgCat values;
// - evaluate a list: LogoDriver::SolveStreamExpr, or SolveStreamInto into a ScratchLease's list;
//   a primitive that waits for Logo code is a PrimTask and awaits SolveStreamIntoTask,
//   ExecProcTask or ExecCatchTask, so that the code it runs takes no native stack;
// - create a block scope: LogoDriver::CreateCustomScope and the Create*BlockScope operations;
// - set a variable: LogoDriver::SetVar, SetVarLocal, SetVarScope and ReplaceVar;
// - output a value: the handler's result (none for no output), which the evaluator pushes on its
//   value stack; ReturnFromProc hands a value back from the running procedure;
// - errors: Fail with the catalogue's text; ErrHalt (package_tables.h) when the driver halts.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/driver_records.h"
#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/eval_task.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command_type.h"

namespace gq::decimal {
class Decimal;
}  // namespace gq::decimal

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

namespace gq::parcel {
struct TokenMatchResult;
}  // namespace gq::parcel

namespace gq::types {
class Turtle;
}  // namespace gq::types

namespace gq::logo {

// A command's answer from a status: 0, or the status's error.
inline Result<int64_t> CommandResult(const Status& s) {
  if (!s) return std::unexpected(s.error());
  return 0;
}

class LogoDriver;

// A scratch list of the driver for one scope of a primitive's code; it is empty when taken and
// when given back.
class ScratchList {
 public:
  explicit ScratchList(LogoDriver& d);
  ~ScratchList();
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;
  types::TokenList& list;

 private:
  LogoDriver& d_;
};

// ---- the current scope ----

// Whether a scope is current.
bool HasCurrentScope(const LogoDriver& d);
// Makes the list the handler of the next error in the current scope or below it; false when no
// scope is current.
bool SetScopeErrorHandler(LogoDriver& d, types::TokenListPtr handler);
// Turns the debug trace on or off for the current scope, or for the driver when none is current.
void SetDebugTrace(LogoDriver& d, bool on);
// Whether the debug trace is on: the current scope's flag while the stack holds a scope, else the
// driver's.
bool DebugTraceOn(const LogoDriver& d);
// Moves the cursor to the statement `label "target` (lower case) of the running procedure, leaving
// the block and loop scopes above it but never the procedure itself: "label not found" when the
// procedure holds none. Nothing happens when no scope is current.
Status GoToLabel(LogoDriver& d, const std::string& target);
// Makes the turtle current for the current scope and for the driver's base alike, so that it
// stays current for the lines after this one.
void SetTurtleThroughout(LogoDriver& d, const std::string& turtle);

// ---- definitions the console collects lines for ----

// A procedure definition: its name, its turtle ("bale:" and the bale's name for a bale), its
// input names and the lines it holds so far.
struct ProcDefinition {
  std::string Name, Turtle;
  std::vector<std::string> Args, Statements;
};
// Opens the definition: the console's line entry collects its lines until end.
void OpenProcDefinition(LogoDriver& d, ProcDefinition def);
// The open procedure definition, read in place until it changes; none when none is open.
struct OpenProc {
  const std::string& Name;
  const std::string& Turtle;
  const std::vector<std::string>& Args;
  const std::vector<std::string>& Statements;
  // The lines' tokens as read at the console, one list a line; any other length when not kept.
  const std::vector<types::TokenListPtr>& Lexed;
};
std::optional<OpenProc> OpenProcOf(const LogoDriver& d);
// Ends the open procedure definition and forgets the word classifications made while it was open.
void CloseProcDefinition(LogoDriver& d);

// Opens a trigger definition: the console's line entry collects its lines until end.
struct TriggerDefinition {
  std::string Key, Name, Turtle, Mode;
  types::TokenPtr Args;
};
void OpenTriggerDefinition(LogoDriver& d, TriggerDefinition def);
// The open trigger definition, read in place until it changes; none when none is open.
struct OpenTrigger {
  const std::string& Key;
  const std::string& Name;
  const std::string& Turtle;
  const types::TokenPtr& Args;
  const std::vector<std::string>& Statements;
  const std::string& Queue;
};
std::optional<OpenTrigger> OpenTriggerOf(const LogoDriver& d);
// Ends the open trigger definition and forgets the word classifications.
void CloseTriggerDefinition(LogoDriver& d);

// ---- word classifications ----

// Forgets every word classification, so that the next use of a word classifies it anew (after a
// definition changes what a word names).
void ForgetClassifications(LogoDriver& d);

// ---- the shared primitive table ----

// Gives the driver the handlers it made for itself while the shared table was built.
void AdoptOwnPrimitives(LogoDriver& d, const OwnPrimitiveSource& source,
                        std::vector<OwnPrimitive> made, OwnPrimitiveSource::Helpers helpers);

// ---- the driver's operations ----
// Each is the driver's operation of the same name (driver.h says what it does); the accessors
// named ...Of give the driver's own fields by reference.

// ---- identity, output, reader and writer ----
std::string GetTurtle(const LogoDriver& d);
void SetTurtle(LogoDriver& d, const std::string& name);
bool IsMainCoroutine(const LogoDriver& d);
void PutStr(LogoDriver& d, const std::string& text);
// Sends the text the driver holds (LogoDriver::HoldText) and holds none until its next statement.
void EndHeldText(LogoDriver& d);
void PutRowEnd(LogoDriver& d);
std::string GetReader(const LogoDriver& d);
void SetReader(LogoDriver& d, const std::string& name);
std::string GetWriter(const LogoDriver& d);
void SetWriter(LogoDriver& d, const std::string& name);
Status APIWrite(LogoDriver& d, const std::vector<uint8_t>& bytes);
Result<std::optional<uint8_t>> APIRead(LogoDriver& d);
bool HasAPI(const LogoDriver& d);
bool AbortAsked(LogoDriver& d);
bool HasCBreak(LogoDriver& d);
bool HasReboot(LogoDriver& d);
std::pair<PositionalSleepAccumulator*, bool> GetPSA(LogoDriver& d,
                                                    std::chrono::nanoseconds interval);
const TurtleLookup& LookupTurtle(LogoDriver& d, const std::string& turtle);
const types::LogoVarTablePtr& GlobalsOf(LogoDriver& d, const std::string& turtle);
Status WithGlobals(LogoDriver& d, const std::string& turtle, const TableFunc& fn);
Status WithProps(LogoDriver& d, const std::string& turtle, const TableFunc& fn);
void SetREM(LogoDriver& d, const std::string& text);
const std::string& LastRem(const LogoDriver& d);

// ---- assignment ----
// make on its evaluated inputs, the name's value and then the value's (values holds both).
Status MakeFromValues(LogoDriver& d, types::TokenList& values);

// ---- procedure store ----
types::LogoProcPtr GetProcTurtle(LogoDriver& d, const std::string& turtle, const std::string& name);
types::LogoProcPtr GetFuncTurtle(LogoDriver& d, const std::string& turtle, const std::string& name);
void AddProc(LogoDriver& d, const types::LogoProcPtr& proc);

// ---- evaluation ----
Result<types::TokenListPtr> SolveStreamExpr(LogoDriver& d, const types::TokenListPtr& stream,
                                            bool glob);
Status SolveStreamInto(LogoDriver& d, const types::TokenList& stream, bool glob,
                       types::TokenList& out);
EvalTask<Result<types::TokenListPtr>> SolveStreamExprTask(LogoDriver& d, types::TokenListPtr stream,
                                                          bool glob);
EvalTask<Status> SolveStreamIntoTask(LogoDriver& d, const types::TokenList& stream, bool glob,
                                     types::TokenList& out);
// The same values as SolveStreamIntoTask, with the procedures the stream calls run as levels of
// the call machine where the stream allows: a recursion through a primitive that awaits it holds
// no nested solving at each level. The stream must outlive the task.
EvalTask<Status> SolveValuesTask(LogoDriver& d, const types::TokenList& stream, bool glob,
                                 types::TokenList& out);
StatementCollector::Collected StreamCollectRight(LogoDriver& d, const types::TokenListPtr& stream,
                                                 int64_t start, int64_t wanted);
Status resolveOp(LogoDriver& d, const types::TokenPtr& op, types::TokenList& vstack,
                 bool* done = nullptr);
TokenComparison compare(LogoDriver& d, const types::TokenPtr& left, const types::TokenPtr& right);
Result<types::TokenPtr> ExecTillStackLevelReached(LogoDriver& d, int64_t targetStack);
Result<types::TokenPtr> RunCommandLines(LogoDriver& d, const std::vector<std::string>& lines);
Result<std::string> ExecuteSystemWorker(LogoDriver& d, const std::string& turtle,
                                        const std::string& commands, bool blocking);
Result<types::TokenPtr> ExecCatch(LogoDriver& d, const std::string& tag,
                                  const types::TokenListPtr& body);
// valueless: the task gives no value when the body ends (catch as a command).
EvalTask<Result<types::TokenPtr>> ExecCatchTask(LogoDriver& d, std::string tag,
                                                types::TokenListPtr body, bool valueless = false);
Result<types::TokenPtr> ExecProc(LogoDriver& d, const types::LogoProcPtr& p,
                                 const types::TokenListPtr& args);
EvalTask<Result<types::TokenPtr>> ExecProcTask(LogoDriver& d, types::LogoProcPtr p,
                                               types::TokenListPtr args);
Result<types::TokenPtr> ExecProcVirtual(LogoDriver& d, const types::LogoProcPtr& p,
                                        const types::TokenListPtr& args);
EvalTask<Result<types::TokenPtr>> ExecProcVirtualTask(LogoDriver& d, types::LogoProcPtr p,
                                                      types::TokenListPtr args);
void ReturnFromProc(LogoDriver& d, const types::TokenPtr& r);
// Whether a procedure runs below the current scope, one a value can be handed back from.
bool InsideProcedure(const LogoDriver& d);
void ReturnFromProcLegacy(LogoDriver& d, const types::TokenPtr& r);
Status ReturnFromLoop(LogoDriver& d, const types::TokenPtr& r);

// ---- line parser ----
Result<types::TokenListPtr> Parse(LogoDriver& d, const std::string& text);
Result<types::TokenListPtr> ParseText(LogoDriver& d, const std::string& text);
Result<types::TokenListPtr> MatchesToTokenList(LogoDriver& d,
                                               const std::vector<parcel::TokenMatchResult>& matches,
                                               bool crunch, std::vector<bool>* open = nullptr);
types::TokenPtr ResolveType(LogoDriver& d, const types::TokenPtr& token);
std::vector<types::TokenListPtr> SplitMulti(LogoDriver& d, const types::TokenListPtr& list);
bool ShouldReturnValue(LogoDriver& d, const types::TokenListPtr& list);

// ---- scope stack ----
Status CreateCommandScope(LogoDriver& d, const std::vector<std::string>& lines);
int64_t StackSize(const LogoDriver& d);
int64_t PublishedStackSize(const LogoDriver& d);
void InstallStack(LogoDriver& d, LogoStackPtr stack);
LogoScopePtr NewDummyLogoScope(LogoDriver& d);
Status CreateProcScope(LogoDriver& d, const types::LogoProcPtr& proc,
                       const types::TokenListPtr& args);
Status CreateCustomScope(LogoDriver& d, std::string_view kind, const types::TokenListPtr& body);
Status CreateWhenScope(LogoDriver& d, const types::TokenListPtr& body);
Status CreateWhileBlockScope(LogoDriver& d, const types::TokenListPtr& condition,
                             const types::TokenListPtr& body);
Status CreateRepeatBlockScope(LogoDriver& d, int64_t count, const types::TokenListPtr& body);
Status CreateForBlockScope(LogoDriver& d, const std::string& var, const decimal::Decimal& target,
                           const decimal::Decimal& step, const types::TokenListPtr& body);
Status CreateForEachBlockScope(LogoDriver& d, const std::string& var,
                               const types::TokenListPtr& items, const types::TokenListPtr& body);
const LogoScopePtr& GetProcScope(const LogoDriver& d);
LogoScopePtr GetTriggerScope(const LogoDriver& d);
std::pair<LogoScopePtr, bool> GetLoopScope(const LogoDriver& d);
std::pair<LogoScopePtr, bool> GetBreakableScope(const LogoDriver& d);
int64_t IterCount(const LogoDriver& d);
int64_t IterTotal(const LogoDriver& d);
int64_t IterCountN(const LogoDriver& d, int64_t n);
int64_t IterTotalN(const LogoDriver& d, int64_t n);
int64_t LoopCount(const LogoDriver& d);
int64_t LoopCountN(const LogoDriver& d, int64_t n);
ProcLineOf GetCurrentLineOfProc(const LogoDriver& d);
std::vector<std::string> StackTrace(const LogoDriver& d);
int64_t CallDepth(const LogoDriver& d);
void Reset(LogoDriver& d);

// ---- variables ----
VarFound GetVar(LogoDriver& d, std::string_view name);
VarFound GetVar(LogoDriver& d, const types::VarKey& key);
const types::VarKey& KeyOfName(LogoDriver& d, const types::Token& word);
types::TokenPtr ThingValue(LogoDriver& d, const types::VarKey& key);
bool ReplaceNamed(LogoDriver& d, const types::Token& word, types::TokenPtr& value);
bool ReplaceVar(LogoDriver& d, const types::VarKey& key, const types::TokenPtr& value);
void SetVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value, bool global);
void SetVarShared(LogoDriver& d, const std::string& name, const types::TokenPtr& value);
types::TokenPtr GetVarScope(LogoDriver& d, std::string_view name);
types::TokenPtr GetVarScope(LogoDriver& d, const types::VarKey& key);
void SetVarScope(LogoDriver& d, std::string_view name, const types::TokenPtr& value);
void SetVarScope(LogoDriver& d, const types::VarKey& key, const types::TokenPtr& value);
// Where the current scope keeps its last if test (-1 none, 0 false, 1 true); null at a typed
// line's top level, whose tests live among the turtle's globals (GetVarScope, SetVarScope).
int8_t* IfTestSlot(LogoDriver& d);
void SetVarLocal(LogoDriver& d, const std::string& name, const types::TokenPtr& value);
void SetProcScopedVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value);
void SetProcPrivateVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value,
                       bool dontUpdate);
types::TokenPtr GetProcScopedVar(LogoDriver& d, const std::string& name);
bool HasLocal(LogoDriver& d, const std::string& name);
bool HasGlobal(LogoDriver& d, const std::string& name);
bool HasShared(LogoDriver& d, const std::string& name);
types::LogoVarTablePtr GetFlattenedVars(LogoDriver& d);
types::LogoVarTablePtr GetLocalVars(LogoDriver& d);
std::vector<std::string> GetVarNames(LogoDriver& d);
std::vector<std::string> GetTableNames(LogoDriver& d);
std::vector<std::string> GetShareNames(LogoDriver& d);
void SetNamespace(LogoDriver& d, const std::string& name);
std::string GetNamespace(LogoDriver& d);
Status SetNamespaceVar(LogoDriver& d, const std::string& ns, const std::string& name,
                       const types::TokenPtr& value);
types::TokenPtr GetNamespaceVar(LogoDriver& d, const std::string& ns, const std::string& name);

// ---- gradual turtle moves ----
Status fluid(LogoDriver& d, types::Turtle& turtle, types::TurtleCommandType command, double amount,
             bool turn, const std::vector<std::string>& frames);
Status fluidP(LogoDriver& d, types::Turtle& turtle, types::TurtleCommandType command,
              std::vector<std::array<double, 3>>& points, size_t index, size_t coord,
              const std::vector<std::string>& frames);

// ---- run control ----
LogoRunStatePtr GetRunState(const LogoDriver& d);
void SetRunState(LogoDriver& d, const LogoRunStatePtr& state);
LogoRunStatePtr GetSavedRunState(const LogoDriver& d);
void ClearSavedRunState(LogoDriver& d);
void PauseExecution(LogoDriver& d);
void ResumeExecution(LogoDriver& d);
void CheckSplit(LogoDriver& d);
void ThrowTopLevel(LogoDriver& d);
bool SendCommand(LogoDriver& d, const std::string& word);
void ClearCommands(LogoDriver& d);

// The driver's own fields that primitives read and set, by reference.
interfaces::Interpretable*& EntOf(LogoDriver& d);
DriverServices& ServicesOf(LogoDriver& d);
logo::CommandTable& CommandTableOf(LogoDriver& d);
std::atomic<bool>& HaltImmediateOf(LogoDriver& d);
std::atomic<bool>& PausedOf(LogoDriver& d);
const DriverFamilyPtr& FamilyOf(LogoDriver& d);
OpenDefinitions& OpenOf(LogoDriver& d);
types::SleepAccumulator& SleepAccumulatorOf(LogoDriver& d);
CurrentScope& ScopeOf(LogoDriver& d);
const LogoStackPtr& StackOf(LogoDriver& d);
std::string& BaleOf(LogoDriver& d);
StepMode& StepExecModeOf(LogoDriver& d);
std::chrono::nanoseconds& SleepIntervalOf(LogoDriver& d);
// Sets the driver's pause per statement (on its own thread); a halt raised before is spent.
void SetPacing(LogoDriver& d, std::chrono::nanoseconds interval);
// Drops the driver's pacing at its next statement; from any thread (a halt).
void ResetPacing(LogoDriver& d);
std::optional<gq::Error>& LastErrOf(LogoDriver& d);
std::string& CoroutineIdOf(LogoDriver& d);
std::string& CommandContextOf(LogoDriver& d);
std::unordered_map<std::string, types::TokenPtr>& VirtualFuncOf(LogoDriver& d);
const std::shared_ptr<const parcel::Lexer>& LexerOf(LogoDriver& d);
bool& LastSleepOverOf(LogoDriver& d);
std::chrono::nanoseconds& LastSleepDeltaOf(LogoDriver& d);
// Drops the paced-sleep records and their lateness: every paced wait starts a fresh period.
void ClearPacedSleepOf(LogoDriver& d);
std::shared_ptr<APIConnection>& APIClientOf(LogoDriver& d);

// The same for a driver seen as const.
const DriverFamilyPtr& FamilyOf(const LogoDriver& d);
const std::shared_ptr<const parcel::Lexer>& LexerOf(const LogoDriver& d);

// The driver as a shared object: for records that keep it (weakly) beyond the call.
std::weak_ptr<LogoDriver> WeakOf(LogoDriver& d);
LogoDriverPtr SharedOf(LogoDriver& d);

}  // namespace gq::logo
