/*
 * Gives free-function access to a LogoDriver: many of these functions hand their arguments
 * straight to the driver member of the same name and return its result. The rest work on the
 * driver's own fields, such as the current scope S, the pending definitions in Open, the
 * classification cache and the pacing counter. A procedure or trigger definition is opened, read
 * back as a copy and closed, and a non-empty pending name is what marks it as open. Several
 * accessors near the end return references into the driver, so writing through them changes its
 * state directly and skips the extra steps that the named functions take.
 */
#include "core/dialect/logo/exec/primitive_api.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/input_solving.h"
#include "core/syncmanager/wake_board.h"

namespace gq::logo {

// Borrows a scratch list from the driver for the lifetime of this object; list is a reference to
// the driver's list, not a copy. It must not be used after the object is gone, because the
// destructor gives the list back.
ScratchList::ScratchList(LogoDriver& d) : list(*d.TakeScratch()), d_(d) {}
// GiveScratch is not told which list is coming back, so takes and gives have to pair up. Nested
// ScratchList objects on the C++ stack do this naturally, since they are destroyed in reverse
// order of construction.
ScratchList::~ScratchList() { d_.GiveScratch(); }

bool HasCurrentScope(const LogoDriver& d) { return d.S != nullptr; }

// Installs the handler on the current scope only; enclosing scopes keep theirs. Returns false and
// drops the handler when there is no scope to hold it.
bool SetScopeErrorHandler(LogoDriver& d, types::TokenListPtr handler) {
  if (!d.S) return false;
  d.S->LoopState().OnError = std::move(handler);
  // Has to follow the assignment, so that whatever the driver works out from the handlers sees the
  // new one.
  d.HandlersChanged();
  return true;
}

// Writes one flag, never both: the current scope's if there is one, otherwise the driver's own.
// Turning tracing on inside a scope therefore leaves the driver's flag as it was.
void SetDebugTrace(LogoDriver& d, bool on) {
  if (d.S) {
    d.S->Debug = on;
  } else {
    d.Debug = on;
  }
}

bool DebugTraceOn(const LogoDriver& d) {
  // The tests run left to right, so Stack is dereferenced only after it is known to be non-null.
  // The scope's flag counts only when the stack holds at least one entry.
  const bool scoped = d.S && d.Stack && d.Stack->Size() > 0;
  return scoped ? d.S->Debug : d.Debug;
}

// Looks for the label from the current scope outwards, destroying each scope that lacks it, and
// moves the position of the first one that has it. With two loops inside a procedure and the label
// found only at the procedure's level, both loop scopes are gone by the time the position is set.
// Scopes destroyed on the way are not restored if the search then fails.
Status GoToLabel(LogoDriver& d, const std::string& target) {
  // With no scope there is nothing to search, and this counts as success rather than an error.
  if (!d.S) return {};
  // Builds the token pattern by parsing Logo source, so the label is matched as tokens and not as
  // raw text. The single opening quote is Logo's quoted-word form: a target of top gives the text
  // label "top with no closing quote.
  auto pattern = d.ParseText("label \"" + target);
  if (!pattern) return std::unexpected(pattern.error());
  while (d.S) {
    // Takes its own copy of the pointer, because DestroyScope below changes d.S while this pass is
    // still working with the scope.
    const LogoScopePtr scope = d.S;
    if (scope->ProcRef) {
      if (auto pos = scope->ProcRef->LocatePattern(*pattern)) {
        // Line and statement are set together, as one position from LocatePattern. Changing only
        // one would leave the scope pointing at a statement of the wrong line.
        scope->ProcLine = pos->Line;
        scope->ProcStmt = pos->Stmt;
        return {};
      }
    }
    // Checked after the scope has been searched, so the procedure's own scope gets its turn before
    // the search gives up. It also comes before the destroy, which keeps the procedure scope alive
    // on failure and stops the search from reaching into the caller.
    if (scope == d.GetProcScope()) return Fail("label not found");
    // The loop relies on this call to move d.S outwards. An error from it ends the search at once
    // and goes to the caller.
    if (auto popped = d.DestroyScope(); !popped) return std::unexpected(popped.error());
  }
  // Reached when the scopes run out without meeting a procedure scope, so success does not prove
  // that a label was found.
  return {};
}

// Sets the driver's turtle and the current scope's together, so the two agree afterwards.
// Enclosing scopes keep the turtle they had.
void SetTurtleThroughout(LogoDriver& d, const std::string& turtle) {
  d.turtleId = turtle;
  if (d.S) d.S->Turtle = turtle;
}

// Starts a pending procedure by moving the parts of def into the driver, overwriting any
// definition already pending. The name must not be empty, since OpenProcOf takes an empty name to
// mean that nothing is open.
void OpenProcDefinition(LogoDriver& d, ProcDefinition def) {
  d.Open.PendingProcName = std::move(def.Name);
  d.Open.PendingProcTurtle = std::move(def.Turtle);
  d.Open.PendingProcArgs = std::move(def.Args);
  d.Open.PendingProcStatements = std::move(def.Statements);
  // The lexed form belongs to the previous definition and has no counterpart in def, so it is
  // emptied here rather than replaced.
  d.Open.PendingProcLexed.clear();
}

// Returns a copy of the pending fields, or nullopt when none is open. Later changes to the driver
// do not show in a copy already taken, and changing the copy does not alter the definition.
std::optional<OpenProc> OpenProcOf(const LogoDriver& d) {
  if (d.Open.PendingProcName.empty()) return std::nullopt;
  return OpenProc{d.Open.PendingProcName, d.Open.PendingProcTurtle, d.Open.PendingProcArgs,
                  d.Open.PendingProcStatements, d.Open.PendingProcLexed};
}

// Clearing the name is what closes the definition. Turtle, arguments and statements keep their old
// values until the next open overwrites them, so they mean nothing while the name is empty.
void CloseProcDefinition(LogoDriver& d) {
  d.Open.PendingProcName.clear();
  d.Open.PendingProcLexed.clear();
  // Drops the cached classifications, so that words are classified afresh now that the definition
  // is closed.
  ForgetClassifications(d);
}

// Starts a pending trigger from def, replacing any that was pending. The name has to be non-empty
// here too, because OpenTriggerOf judges by the name and not by the key.
void OpenTriggerDefinition(LogoDriver& d, TriggerDefinition def) {
  d.Open.PendingTriggerKey = std::move(def.Key);
  d.Open.PendingTriggerName = std::move(def.Name);
  d.Open.PendingTriggerTurtle = std::move(def.Turtle);
  d.Open.PendingTriggerArgs = std::move(def.Args);
  d.Open.PendingTriggerQueue = std::move(def.Mode);
  // Unlike a procedure, a trigger takes no statements from its definition and starts with an empty
  // list; without the clear it would inherit those of the trigger before it.
  d.Open.PendingTriggerStatements.clear();
  ForgetClassifications(d);
}

std::optional<OpenTrigger> OpenTriggerOf(const LogoDriver& d) {
  if (d.Open.PendingTriggerName.empty()) return std::nullopt;
  // The values are matched to OpenTrigger's members by position, with the statements ahead of the
  // queue mode. Reordering the members of that struct means reordering this list as well.
  return OpenTrigger{d.Open.PendingTriggerKey,        d.Open.PendingTriggerName,
                     d.Open.PendingTriggerTurtle,     d.Open.PendingTriggerArgs,
                     d.Open.PendingTriggerStatements, d.Open.PendingTriggerQueue};
}

// Only the name is cleared, which is enough to make OpenTriggerOf return nullopt. The other
// trigger fields stay until the next open.
void CloseTriggerDefinition(LogoDriver& d) {
  d.Open.PendingTriggerName.clear();
  ForgetClassifications(d);
}

// Empties the whole cache rather than single entries, so the only cost of an extra call is
// repeated lookups. Code that changes what a word stands for should call this afterwards.
void ForgetClassifications(LogoDriver& d) { d.resolveCache.clear(); }

std::string GetTurtle(const LogoDriver& d) { return d.GetTurtle(); }
void SetTurtle(LogoDriver& d, const std::string& name) { return d.SetTurtle(name); }
void AdoptOwnPrimitives(LogoDriver& d, const OwnPrimitiveSource& source,
                        std::vector<OwnPrimitive> made, OwnPrimitiveSource::Helpers helpers) {
  d.AdoptOwnPrimitives(source, std::move(made), std::move(helpers));
}
bool IsMainCoroutine(const LogoDriver& d) { return d.IsMainCoroutine(); }
void PutStr(LogoDriver& d, const std::string& text) { return d.PutStr(text); }
void PutRowEnd(LogoDriver& d) { return d.PutRowEnd(); }
void EndHeldText(LogoDriver& d) { d.EndHeldText(); }
std::string GetReader(const LogoDriver& d) { return d.GetReader(); }
void SetReader(LogoDriver& d, const std::string& name) { return d.SetReader(name); }
std::string GetWriter(const LogoDriver& d) { return d.GetWriter(); }
void SetWriter(LogoDriver& d, const std::string& name) { return d.SetWriter(name); }
Status APIWrite(LogoDriver& d, const std::vector<uint8_t>& bytes) { return d.APIWrite(bytes); }
Result<std::optional<uint8_t>> APIRead(LogoDriver& d) { return d.APIRead(); }
bool HasAPI(const LogoDriver& d) { return d.HasAPI(); }
bool AbortAsked(LogoDriver& d) { return d.Abort(); }
bool HasCBreak(LogoDriver& d) { return d.HasCBreak(); }
bool HasReboot(LogoDriver& d) { return d.HasReboot(); }
std::pair<PositionalSleepAccumulator*, bool> GetPSA(LogoDriver& d,
                                                    std::chrono::nanoseconds interval) {
  return d.GetPSA(interval);
}
const TurtleLookup& LookupTurtle(LogoDriver& d, const std::string& turtle) {
  return d.LookupTurtle(turtle);
}
const types::LogoVarTablePtr& GlobalsOf(LogoDriver& d, const std::string& turtle) {
  return d.GlobalsOf(turtle);
}
Status WithGlobals(LogoDriver& d, const std::string& turtle, const TableFunc& fn) {
  return d.WithGlobals(turtle, fn);
}
Status WithProps(LogoDriver& d, const std::string& turtle, const TableFunc& fn) {
  return d.WithProps(turtle, fn);
}
void SetREM(LogoDriver& d, const std::string& text) { return d.SetREM(text); }
const std::string& LastRem(const LogoDriver& d) { return d.LastRem(); }
types::LogoProcPtr GetProcTurtle(LogoDriver& d, const std::string& turtle,
                                 const std::string& name) {
  return d.GetProcTurtle(turtle, name);
}
types::LogoProcPtr GetFuncTurtle(LogoDriver& d, const std::string& turtle,
                                 const std::string& name) {
  return d.GetFuncTurtle(turtle, name);
}
void AddProc(LogoDriver& d, const types::LogoProcPtr& proc) { return d.AddProc(proc); }
Result<types::TokenListPtr> SolveStreamExpr(LogoDriver& d, const types::TokenListPtr& stream,
                                            bool glob) {
  return d.SolveStreamExpr(stream, glob);
}
Status SolveStreamInto(LogoDriver& d, const types::TokenList& stream, bool glob,
                       types::TokenList& out) {
  return d.SolveStreamInto(stream, glob, out);
}
// The stream is taken by value and moved on, so the task need not depend on the caller's own
// pointer staying alive.
EvalTask<Result<types::TokenListPtr>> SolveStreamExprTask(LogoDriver& d, types::TokenListPtr stream,
                                                          bool glob) {
  return d.SolveStreamExprTask(std::move(stream), glob);
}
// Both stream and out are passed on by reference and nothing is copied here. Keep the two lists
// alive until the task has finished, and do not read out before then.
EvalTask<Status> SolveStreamIntoTask(LogoDriver& d, const types::TokenList& stream, bool glob,
                                     types::TokenList& out) {
  return d.SolveStreamIntoTask(stream, glob, out);
}
// Chooses between two solvers by looking at the first token alone. With glob true and a FUNCTION
// at the head, the stream goes to SolveStreamIntoTask; the same stream with glob false, or one
// headed by any other type, goes to SolveInputsTask. This function is not itself a coroutine, so
// the head is classified during the call and not when the returned task runs.
EvalTask<Status> SolveValuesTask(LogoDriver& d, const types::TokenList& stream, bool glob,
                                 types::TokenList& out) {
  // glob changes only what a primitive at the head takes: any other stream is solved as a
  // primitive's inputs are, its procedure calls levels of the call machine.
  if (glob && !stream.Content.empty()) {
    // The emptiness test above makes front() valid here; an empty stream skips classification and
    // goes to SolveInputsTask even when glob is set.
    const types::TokenPtr& head = StreamClassify(d, stream.Content.front());
    // Classification may yield a null token, which is treated like any head that is not a
    // primitive.
    if (head && head->Type == types::TokenType::FUNCTION)
      return d.SolveStreamIntoTask(stream, true, out);
  }
  return SolveInputsTask(d, stream, out);
}
StatementCollector::Collected StreamCollectRight(LogoDriver& d, const types::TokenListPtr& stream,
                                                 int64_t start, int64_t wanted) {
  return d.StreamCollectRight(stream, start, wanted);
}
Status resolveOp(LogoDriver& d, const types::TokenPtr& op, types::TokenList& vstack, bool* done) {
  return d.resolveOp(op, vstack, done);
}
TokenComparison compare(LogoDriver& d, const types::TokenPtr& left, const types::TokenPtr& right) {
  return d.compare(left, right);
}
Result<types::TokenPtr> ExecTillStackLevelReached(LogoDriver& d, int64_t targetStack) {
  return d.ExecTillStackLevelReached(targetStack);
}
Result<types::TokenPtr> RunCommandLines(LogoDriver& d, const std::vector<std::string>& lines) {
  return d.RunCommandLines(lines);
}
Result<std::string> ExecuteSystemWorker(LogoDriver& d, const std::string& turtle,
                                        const std::string& commands, bool blocking) {
  return d.ExecuteSystemWorker(turtle, commands, blocking);
}
Result<types::TokenPtr> ExecCatch(LogoDriver& d, const std::string& tag,
                                  const types::TokenListPtr& body) {
  return d.ExecCatch(tag, body);
}
// Tag and body are taken by value and moved along, so a caller may pass temporaries even if the
// task runs after the calling expression has ended.
EvalTask<Result<types::TokenPtr>> ExecCatchTask(LogoDriver& d, std::string tag,
                                                types::TokenListPtr body, bool valueless) {
  return d.ExecCatchTask(std::move(tag), std::move(body), valueless);
}
Result<types::TokenPtr> ExecProc(LogoDriver& d, const types::LogoProcPtr& p,
                                 const types::TokenListPtr& args) {
  return d.ExecProc(p, args);
}
EvalTask<Result<types::TokenPtr>> ExecProcTask(LogoDriver& d, types::LogoProcPtr p,
                                               types::TokenListPtr args) {
  return d.ExecProcTask(std::move(p), std::move(args));
}
Result<types::TokenPtr> ExecProcVirtual(LogoDriver& d, const types::LogoProcPtr& p,
                                        const types::TokenListPtr& args) {
  return d.ExecProcVirtual(p, args);
}
EvalTask<Result<types::TokenPtr>> ExecProcVirtualTask(LogoDriver& d, types::LogoProcPtr p,
                                                      types::TokenListPtr args) {
  return d.ExecProcVirtualTask(std::move(p), std::move(args));
}
void ReturnFromProc(LogoDriver& d, const types::TokenPtr& r) { return d.ReturnFromProc(r); }

// True only when there is a procedure scope and it is not virtual. For a line typed at the prompt
// the scope found is virtual, so the answer is false; inside a called procedure it is true.
bool InsideProcedure(const LogoDriver& d) {
  // Only the scopes of a typed line are virtual all the way down; a routine's or a member's
  // bottom scope stands for its procedure.
  const auto& proc = d.GetProcScope();
  // The null test has to come first, since with no procedure scope there is nothing to ask for
  // Virtual.
  return proc && !proc->Virtual;
}
void ReturnFromProcLegacy(LogoDriver& d, const types::TokenPtr& r) {
  return d.ReturnFromProcLegacy(r);
}
Status ReturnFromLoop(LogoDriver& d, const types::TokenPtr& r) { return d.ReturnFromLoop(r); }
Result<types::TokenListPtr> Parse(LogoDriver& d, const std::string& text) { return d.Parse(text); }
Result<types::TokenListPtr> ParseText(LogoDriver& d, const std::string& text) {
  return d.ParseText(text);
}
Result<types::TokenListPtr> MatchesToTokenList(LogoDriver& d,
                                               const std::vector<parcel::TokenMatchResult>& matches,
                                               bool crunch, std::vector<bool>* open) {
  return d.MatchesToTokenList(matches, crunch, open);
}
types::TokenPtr ResolveType(LogoDriver& d, const types::TokenPtr& token) {
  return d.ResolveType(token);
}
std::vector<types::TokenListPtr> SplitMulti(LogoDriver& d, const types::TokenListPtr& list) {
  return d.SplitMulti(list);
}
bool ShouldReturnValue(LogoDriver& d, const types::TokenListPtr& list) {
  return d.ShouldReturnValue(list);
}
Status CreateCommandScope(LogoDriver& d, const std::vector<std::string>& lines) {
  return d.CreateCommandScope(lines);
}
int64_t StackSize(const LogoDriver& d) { return d.StackSize(); }
int64_t PublishedStackSize(const LogoDriver& d) { return d.PublishedStackSize(); }
void InstallStack(LogoDriver& d, LogoStackPtr stack) { return d.InstallStack(std::move(stack)); }
LogoScopePtr NewDummyLogoScope(LogoDriver& d) { return d.NewDummyLogoScope(); }
Status CreateProcScope(LogoDriver& d, const types::LogoProcPtr& proc,
                       const types::TokenListPtr& args) {
  return d.CreateProcScope(proc, args);
}
Status CreateCustomScope(LogoDriver& d, std::string_view kind, const types::TokenListPtr& body) {
  return d.CreateCustomScope(kind, body);
}
Status CreateWhenScope(LogoDriver& d, const types::TokenListPtr& body) {
  return d.CreateWhenScope(body);
}
Status CreateWhileBlockScope(LogoDriver& d, const types::TokenListPtr& condition,
                             const types::TokenListPtr& body) {
  return d.CreateWhileBlockScope(condition, body);
}
Status CreateRepeatBlockScope(LogoDriver& d, int64_t count, const types::TokenListPtr& body) {
  return d.CreateRepeatBlockScope(count, body);
}
Status CreateForBlockScope(LogoDriver& d, const std::string& var, const decimal::Decimal& target,
                           const decimal::Decimal& step, const types::TokenListPtr& body) {
  return d.CreateForBlockScope(var, target, step, body);
}
Status CreateForEachBlockScope(LogoDriver& d, const std::string& var,
                               const types::TokenListPtr& items, const types::TokenListPtr& body) {
  return d.CreateForEachBlockScope(var, items, body);
}
// Returns a reference to the driver's pointer, which may be null, as InsideProcedure allows for.
// Copy it if it has to outlast a change of scopes.
const LogoScopePtr& GetProcScope(const LogoDriver& d) { return d.GetProcScope(); }
LogoScopePtr GetTriggerScope(const LogoDriver& d) { return d.GetTriggerScope(); }
std::pair<LogoScopePtr, bool> GetLoopScope(const LogoDriver& d) { return d.GetLoopScope(); }
std::pair<LogoScopePtr, bool> GetBreakableScope(const LogoDriver& d) {
  return d.GetBreakableScope();
}
int64_t IterCount(const LogoDriver& d) { return d.IterCount(); }
int64_t IterTotal(const LogoDriver& d) { return d.IterTotal(); }
int64_t IterCountN(const LogoDriver& d, int64_t n) { return d.IterCountN(n); }
int64_t IterTotalN(const LogoDriver& d, int64_t n) { return d.IterTotalN(n); }
int64_t LoopCount(const LogoDriver& d) { return d.LoopCount(); }
int64_t LoopCountN(const LogoDriver& d, int64_t n) { return d.LoopCountN(n); }
ProcLineOf GetCurrentLineOfProc(const LogoDriver& d) { return d.GetCurrentLineOfProc(); }
std::vector<std::string> StackTrace(const LogoDriver& d) { return d.StackTrace(); }
int64_t CallDepth(const LogoDriver& d) { return d.CallDepth(); }
void Reset(LogoDriver& d) { return d.Reset(); }
VarFound GetVar(LogoDriver& d, std::string_view name) { return d.GetVar(name); }
VarFound GetVar(LogoDriver& d, const types::VarKey& key) { return d.GetVar(key); }
const types::VarKey& KeyOfName(LogoDriver& d, const types::Token& word) {
  return d.KeyOfName(word);
}
types::TokenPtr ThingValue(LogoDriver& d, const types::VarKey& key) { return d.ThingValue(key); }
bool ReplaceNamed(LogoDriver& d, const types::Token& word, types::TokenPtr& value) {
  return d.ReplaceNamed(word, value);
}
bool ReplaceVar(LogoDriver& d, const types::VarKey& key, const types::TokenPtr& value) {
  return d.ReplaceVar(key, value);
}
void SetVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value, bool global) {
  return d.SetVar(name, value, global);
}
void SetVarShared(LogoDriver& d, const std::string& name, const types::TokenPtr& value) {
  return d.SetVarShared(name, value);
}
types::TokenPtr GetVarScope(LogoDriver& d, std::string_view name) { return d.GetVarScope(name); }
types::TokenPtr GetVarScope(LogoDriver& d, const types::VarKey& key) { return d.GetVarScope(key); }
void SetVarScope(LogoDriver& d, std::string_view name, const types::TokenPtr& value) {
  return d.SetVarScope(name, value);
}
void SetVarScope(LogoDriver& d, const types::VarKey& key, const types::TokenPtr& value) {
  return d.SetVarScope(key, value);
}
// Gives direct access to the current scope's IfTest, or null when the value does not live in a
// scope. Callers must handle null by going through the scope variable functions instead. The
// pointer leads into the scope object, so it must not be kept once that scope may have been
// destroyed.
int8_t* IfTestSlot(LogoDriver& d) {
  // A raw pointer is enough because nothing in this function can replace d.S.
  LogoScope* scope = d.S.get();
  if (!scope) return nullptr;
  // As GetVarScope decides: a typed line's own procedure keeps its scope values in the globals.
  if (scope->RunsImmediate()) return nullptr;
  return &scope->IfTest;
}
void SetVarLocal(LogoDriver& d, const std::string& name, const types::TokenPtr& value) {
  return d.SetVarLocal(name, value);
}
void SetProcScopedVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value) {
  return d.SetProcScopedVar(name, value);
}
void SetProcPrivateVar(LogoDriver& d, const std::string& name, const types::TokenPtr& value,
                       bool dontUpdate) {
  return d.SetProcPrivateVar(name, value, dontUpdate);
}
types::TokenPtr GetProcScopedVar(LogoDriver& d, const std::string& name) {
  return d.GetProcScopedVar(name);
}
bool HasLocal(LogoDriver& d, const std::string& name) { return d.HasLocal(name); }
bool HasGlobal(LogoDriver& d, const std::string& name) { return d.HasGlobal(name); }
bool HasShared(LogoDriver& d, const std::string& name) { return d.HasShared(name); }
types::LogoVarTablePtr GetFlattenedVars(LogoDriver& d) { return d.GetFlattenedVars(); }
types::LogoVarTablePtr GetLocalVars(LogoDriver& d) { return d.GetLocalVars(); }
std::vector<std::string> GetVarNames(LogoDriver& d) { return d.GetVarNames(); }
std::vector<std::string> GetTableNames(LogoDriver& d) { return d.GetTableNames(); }
std::vector<std::string> GetShareNames(LogoDriver& d) { return d.GetShareNames(); }
void SetNamespace(LogoDriver& d, const std::string& name) { return d.SetNamespace(name); }
std::string GetNamespace(LogoDriver& d) { return d.GetNamespace(); }
Status SetNamespaceVar(LogoDriver& d, const std::string& ns, const std::string& name,
                       const types::TokenPtr& value) {
  return d.SetNamespaceVar(ns, name, value);
}
types::TokenPtr GetNamespaceVar(LogoDriver& d, const std::string& ns, const std::string& name) {
  return d.GetNamespaceVar(ns, name);
}
Status fluid(LogoDriver& d, types::Turtle& turtle, types::TurtleCommandType command, double amount,
             bool turn, const std::vector<std::string>& frames) {
  return d.fluid(turtle, command, amount, turn, frames);
}
Status fluidP(LogoDriver& d, types::Turtle& turtle, types::TurtleCommandType command,
              std::vector<std::array<double, 3>>& points, size_t index, size_t coord,
              const std::vector<std::string>& frames) {
  return d.fluidP(turtle, command, points, index, coord, frames);
}
LogoRunStatePtr GetRunState(const LogoDriver& d) { return d.GetRunState(); }
void SetRunState(LogoDriver& d, const LogoRunStatePtr& state) { return d.SetRunState(state); }
LogoRunStatePtr GetSavedRunState(const LogoDriver& d) { return d.GetSavedRunState(); }
void ClearSavedRunState(LogoDriver& d) { return d.ClearSavedRunState(); }
void PauseExecution(LogoDriver& d) { return d.PauseExecution(); }
void ResumeExecution(LogoDriver& d) { return d.ResumeExecution(); }
void CheckSplit(LogoDriver& d) { return d.CheckSplit(); }
void ThrowTopLevel(LogoDriver& d) { return d.ThrowTopLevel(); }
// Queues the word, wakes waiting drivers if it was accepted and reports whether it was. A refused
// word wakes nobody, since there is nothing new to read.
bool SendCommand(LogoDriver& d, const std::string& word) {
  // The command has to be in place before the wake-up. In the other order a driver could wake,
  // find nothing and suspend again with the command still unread.
  const bool sent = d.SendCommand(word);
  // A suspended driver reads its commands when woken.
  if (sent) syncmanager::WakeWaiters();
  return sent;
}
void ClearCommands(LogoDriver& d) { return d.ClearCommands(); }
// Returns a reference to the pointer itself, so a caller can assign a different object and not
// just use the current one.
interfaces::Interpretable*& EntOf(LogoDriver& d) { return d.ent; }
DriverServices& ServicesOf(LogoDriver& d) { return d.services; }
logo::CommandTable& CommandTableOf(LogoDriver& d) { return d.CommandTable; }
// This flag and the one below are atomics, which cannot be copied, so callers get the live object
// and must load or store through it.
std::atomic<bool>& HaltImmediateOf(LogoDriver& d) { return d.HaltImmediate; }
std::atomic<bool>& PausedOf(LogoDriver& d) { return d.Paused; }
const DriverFamilyPtr& FamilyOf(LogoDriver& d) { return d.Family; }
// Exposes the same pending fields that the open and close functions use. Clearing a name through
// this reference closes the definition but leaves the cached classifications in place;
// CloseProcDefinition and CloseTriggerDefinition also drop those.
OpenDefinitions& OpenOf(LogoDriver& d) { return d.Open; }
types::SleepAccumulator& SleepAccumulatorOf(LogoDriver& d) { return d.SleepAccumulator; }
// The reference is to the driver's current-scope holder, so it shows whichever scope is current at
// the time of use, including none.
CurrentScope& ScopeOf(LogoDriver& d) { return d.S; }
const LogoStackPtr& StackOf(LogoDriver& d) { return d.Stack; }
std::string& BaleOf(LogoDriver& d) { return d.Bale; }
StepMode& StepExecModeOf(LogoDriver& d) { return d.StepExecMode; }
std::chrono::nanoseconds& SleepIntervalOf(LogoDriver& d) { return d.SleepInterval; }
// Changes the interval and also marks the resets requested so far as seen. Assigning through
// SleepIntervalOf changes the interval alone.
void SetPacing(LogoDriver& d, std::chrono::nanoseconds interval) {
  d.SleepInterval = interval;
  // Copies the running count. If PaceResets is 3, PaceResetsSeen becomes 3; a later ResetPacing
  // makes the count 4, and the difference shows that a new reset was asked for.
  d.PaceResetsSeen = d.PaceResets.load(std::memory_order_relaxed);
}
// Requests a reset by raising a counter and touches no other pacing state. The increment is
// atomic, so simultaneous requests are all counted, but relaxed ordering publishes no other data
// along with it.
void ResetPacing(LogoDriver& d) { d.PaceResets.fetch_add(1, std::memory_order_relaxed); }
// Gives the stored error itself, so a caller can read, replace or reset it; an empty optional
// means that no error is held.
std::optional<gq::Error>& LastErrOf(LogoDriver& d) { return d.LastErr; }
std::string& CoroutineIdOf(LogoDriver& d) { return d.CoroutineId; }
std::string& CommandContextOf(LogoDriver& d) { return d.CommandContext; }
std::unordered_map<std::string, types::TokenPtr>& VirtualFuncOf(LogoDriver& d) {
  return d.VirtualFunc;
}
const std::shared_ptr<const parcel::Lexer>& LexerOf(LogoDriver& d) { return d.lexer; }
bool& LastSleepOverOf(LogoDriver& d) { return d.LastSleepOver; }
std::chrono::nanoseconds& LastSleepDeltaOf(LogoDriver& d) { return d.LastSleepDelta; }
void ClearPacedSleepOf(LogoDriver& d) { d.ClearPSA(); }
std::shared_ptr<APIConnection>& APIClientOf(LogoDriver& d) { return d.APIClient; }
// This overload and the next serve callers that hold a const driver; the non-const versions above
// return the same fields.
const DriverFamilyPtr& FamilyOf(const LogoDriver& d) { return d.Family; }
const std::shared_ptr<const parcel::Lexer>& LexerOf(const LogoDriver& d) { return d.lexer; }

// Lets a caller refer to the driver without keeping it alive. Lock the result and test it before
// each use, since the driver may have been destroyed meanwhile.
std::weak_ptr<LogoDriver> WeakOf(LogoDriver& d) { return d.weak_from_this(); }
// Returns a new owner that keeps the driver alive while it is held. The driver must already be
// managed by a shared_ptr; otherwise shared_from_this throws std::bad_weak_ptr, which also rules
// out calling this from the driver's constructor.
LogoDriverPtr SharedOf(LogoDriver& d) { return d.shared_from_this(); }

}  // namespace gq::logo
