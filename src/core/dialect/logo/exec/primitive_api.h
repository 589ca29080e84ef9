#pragma once
// The face of the driver that a primitive sees: this header, the driver's public surface
// (driver.h) and the primitive records (command_spec.h). A primitive never includes the
// evaluator's private headers and never reaches into the current scope, the open definition or
// the classification cache by field; it uses the named operations below.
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

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/eval_task.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

// A scratch list of the driver for one scope of code; it is empty when taken and when given back.
struct ScratchLease {
  explicit ScratchLease(LogoDriver& d) : d(d), list(*d.TakeScratch()) {}
  ~ScratchLease() { d.GiveScratch(); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  LogoDriver& d;
  types::TokenList& list;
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
};
std::optional<OpenProc> OpenProcOf(const LogoDriver& d);
// Ends the open procedure definition and forgets the word classifications made while it was open.
void CloseProcDefinition(LogoDriver& d);

// The open trigger definition, read in place until it changes; none when none is open.
struct OpenTrigger {
  const std::string& Key;
  const std::string& Name;
  const std::string& Turtle;
  const types::TokenPtr& Args;
  const std::vector<std::string>& Statements;
  int64_t Queue;
};
std::optional<OpenTrigger> OpenTriggerOf(const LogoDriver& d);
// Ends the open trigger definition and forgets the word classifications.
void CloseTriggerDefinition(LogoDriver& d);

// ---- word classifications ----

// Forgets every word classification, so that the next use of a word classifies it anew (after a
// definition changes what a word names).
void ForgetClassifications(LogoDriver& d);

// The bodies, inline: a primitive's call of one costs what the field access it names would.

inline bool HasCurrentScope(const LogoDriver& d) { return d.S != nullptr; }

inline bool SetScopeErrorHandler(LogoDriver& d, types::TokenListPtr handler) {
  if (!d.S) return false;
  d.S->LoopState().OnError = std::move(handler);
  d.HandlersChanged();
  return true;
}

inline void SetDebugTrace(LogoDriver& d, bool on) {
  if (d.S) {
    d.S->Debug = on;
  } else {
    d.Debug = on;
  }
}

inline bool DebugTraceOn(const LogoDriver& d) {
  const bool scoped = d.S && d.Stack && d.Stack->Size() > 0;
  return scoped ? d.S->Debug : d.Debug;
}

inline Status GoToLabel(LogoDriver& d, const std::string& target) {
  if (!d.S) return {};
  auto pattern = d.ParseText("label \"" + target);
  if (!pattern) return std::unexpected(pattern.error());
  while (d.S) {
    const LogoScopePtr scope = d.S;
    if (scope->ProcRef) {
      if (auto pos = scope->ProcRef->LocatePattern(*pattern)) {
        scope->ProcLine = pos->Line;
        scope->ProcStmt = pos->Stmt;
        return {};
      }
    }
    if (scope == d.GetProcScope()) return Fail("label not found");
    if (auto popped = d.DestroyScope(); !popped) return std::unexpected(popped.error());
  }
  return {};
}

inline void SetTurtleThroughout(LogoDriver& d, const std::string& turtle) {
  d.turtleId = turtle;
  if (d.S) d.S->Turtle = turtle;
}

inline void OpenProcDefinition(LogoDriver& d, ProcDefinition def) {
  d.Open.PendingProcName = std::move(def.Name);
  d.Open.PendingProcTurtle = std::move(def.Turtle);
  d.Open.PendingProcArgs = std::move(def.Args);
  d.Open.PendingProcStatements = std::move(def.Statements);
}

inline std::optional<OpenProc> OpenProcOf(const LogoDriver& d) {
  if (d.Open.PendingProcName.empty()) return std::nullopt;
  return OpenProc{d.Open.PendingProcName, d.Open.PendingProcTurtle, d.Open.PendingProcArgs,
                  d.Open.PendingProcStatements};
}

inline void CloseProcDefinition(LogoDriver& d) {
  d.Open.PendingProcName.clear();
  ForgetClassifications(d);
}

inline std::optional<OpenTrigger> OpenTriggerOf(const LogoDriver& d) {
  if (d.Open.PendingTriggerName.empty()) return std::nullopt;
  return OpenTrigger{d.Open.PendingTriggerKey,        d.Open.PendingTriggerName,
                     d.Open.PendingTriggerTurtle,     d.Open.PendingTriggerArgs,
                     d.Open.PendingTriggerStatements, d.Open.PendingTriggerQueue};
}

inline void CloseTriggerDefinition(LogoDriver& d) {
  d.Open.PendingTriggerName.clear();
  ForgetClassifications(d);
}

inline void ForgetClassifications(LogoDriver& d) { d.resolveCache.clear(); }

}  // namespace gq::logo
