#include "core/dialect/logo/exec/primitive_api.h"

#include <utility>

#include "core/types/token.h"

namespace gq::logo {

bool HasCurrentScope(const LogoDriver& d) { return d.S != nullptr; }

bool SetScopeErrorHandler(LogoDriver& d, types::TokenListPtr handler) {
  if (!d.S) return false;
  d.S->LoopState().OnError = std::move(handler);
  return true;
}

void SetDebugTrace(LogoDriver& d, bool on) {
  if (d.S) {
    d.S->Debug = on;
  } else {
    d.Debug = on;
  }
}

bool DebugTraceOn(const LogoDriver& d) {
  const bool scoped = d.S && d.Stack && d.Stack->Size() > 0;
  return scoped ? d.S->Debug : d.Debug;
}

Status GoToLabel(LogoDriver& d, const std::string& target) {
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

void SetTurtleThroughout(LogoDriver& d, const std::string& turtle) {
  d.turtleId = turtle;
  if (d.S) d.S->Turtle = turtle;
}

void OpenProcDefinition(LogoDriver& d, ProcDefinition def) {
  d.PendingProcName = std::move(def.Name);
  d.PendingProcTurtle = std::move(def.Turtle);
  d.PendingProcArgs = std::move(def.Args);
  d.PendingProcStatements = std::move(def.Statements);
}

std::optional<OpenProc> OpenProcOf(const LogoDriver& d) {
  if (d.PendingProcName.empty()) return std::nullopt;
  return OpenProc{d.PendingProcName, d.PendingProcTurtle, d.PendingProcArgs, d.PendingProcStatements};
}

void CloseProcDefinition(LogoDriver& d) {
  d.PendingProcName.clear();
  ForgetClassifications(d);
}

std::optional<OpenTrigger> OpenTriggerOf(const LogoDriver& d) {
  if (d.PendingTriggerName.empty()) return std::nullopt;
  return OpenTrigger{d.PendingTriggerKey,  d.PendingTriggerName,       d.PendingTriggerTurtle,
                     d.PendingTriggerArgs, d.PendingTriggerStatements, d.PendingTriggerQueue};
}

void CloseTriggerDefinition(LogoDriver& d) {
  d.PendingTriggerName.clear();
  ForgetClassifications(d);
}

void ForgetClassifications(LogoDriver& d) { d.resolveCache.clear(); }

}  // namespace gq::logo
