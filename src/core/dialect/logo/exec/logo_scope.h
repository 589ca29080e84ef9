#pragma once
// LogoScope and LogoStack: the entries of a driver's scope stack and the stack itself.
//
// Logo calls, loops, blocks and command lines become scopes on the stack, never native recursion.
// A scope is kept small so that a full stack of 1,048,576 scopes fits in memory: its variable
// table and its loop and handler state are made on first use, and names and procedures are held
// by reference.
//
// A stack belongs to the thread that runs its driver; other threads read only its size mirror.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"

namespace gq::logo {

struct TurtleTriggerState;

// The state only loops, error handlers and triggers need.
struct ScopeLoopState {
  types::TokenListPtr StmtIterExpr;                  // while: the condition
  types::TokenListPtr StmtIterList;                  // for-each: the items
  std::shared_ptr<decimal::Decimal> StmtIterTarget;  // for: the end value, exact
  std::shared_ptr<decimal::Decimal> StmtIterDir;     // for: the signed step, exact, never 0
  std::shared_ptr<std::string> StmtIterVar;          // for and for-each: the variable's name
  types::TokenListPtr OnError;  // statements run when an error reaches the scope
  std::string Catch;            // the error this scope catches
  // for: the exact value last written to the variable, and the token that carries it; the
  // token's text is only its display form.
  decimal::Decimal StmtIterValue;
  types::TokenPtr StmtIterValueToken;
  // for-each: the items of StmtIterList before this position are used up.
  size_t StmtIterListPos = 0;
  std::shared_ptr<TurtleTriggerState> Trigger;  // the trigger whose action the scope runs
};

// Reset() puts every field but Serial and Turtle back to its initial value; a field added here is
// reset there too. The turtle is set by whoever takes the record for a new scope.
struct LogoScope {
  types::LogoProcPtr ProcRef;
  int32_t ProcLine = 0;  // -1: finished
  int32_t ProcStmt = 0;
  int64_t StmtIterCount = 1;
  int64_t StmtIterMax = 1;
  int64_t LoopCounter = 0;
  double StmtIterStep = 1.0;
  // The callers this scope took the place of by outputting their calls (counted as stack depth).
  int64_t TailDepth = 0;
  types::TokenPtr ReturnValue;
  types::LogoVarTablePtr Vars;           // made on first use
  std::unique_ptr<ScopeLoopState> Loop;  // made on first use
  std::string Turtle;
  bool Virtual = false;
  bool RepeatScope = false;
  bool Debug = false;
  bool Break = false;
  bool StepExec = false;
  bool SkipTillScopeDeeper = false;
  bool AllowSystem = false;
  // The last if's test, which else and elsif read: -1 none yet, 0 false, 1 true.
  int8_t IfTest = -1;
  // Set when the record is taken for a new scope, from a count of the driver's, and left alone by
  // Reset: code that knows a scope by address tells a record taken again from the one it was.
  uint64_t Serial = 0;

  // Back to a new scope's state, field by field: cheaper than assigning a new scope. The turtle's
  // text is left as it is, to be set again (often to the same name) without copying.
  void Reset() {
    ProcRef.reset();
    ProcLine = 0;
    ProcStmt = 0;
    StmtIterCount = 1;
    StmtIterMax = 1;
    LoopCounter = 0;
    StmtIterStep = 1.0;
    TailDepth = 0;
    ReturnValue.reset();
    Vars.reset();
    Loop.reset();
    Virtual = false;
    RepeatScope = false;
    Debug = false;
    Break = false;
    StepExec = false;
    SkipTillScopeDeeper = false;
    AllowSystem = false;
    IfTest = -1;
  }

  // The loop state, made when first asked for.
  ScopeLoopState& LoopState();
  const ScopeLoopState* LoopStateIfAny() const { return Loop.get(); }
  // The trigger whose action the scope runs; null for other scopes.
  const std::shared_ptr<TurtleTriggerState>& Trigger() const;
  void SetTrigger(std::shared_ptr<TurtleTriggerState> trigger) {
    LoopState().Trigger = std::move(trigger);
  }
  // The variable table, made when first asked for.
  const types::LogoVarTablePtr& VarsMade();

  // The next cursor position after the current statement; (-1, -1) when the scope is done.
  std::pair<int64_t, int64_t> GetNext();
  // The statement under the cursor; none outside the body.
  types::TokenListPtr CurrentStatement() const;
  const std::string& ProcName() const;
};

using LogoScopePtr = std::shared_ptr<LogoScope>;

inline constexpr int64_t kMaxScopes = 1'048'576;

class LogoStack {
 public:
  // Appends, or fails with "stack exceeded" and changes nothing when the stack is full.
  [[gnu::always_inline]] Status Push(LogoScopePtr scope) {
    if (static_cast<int64_t>(scopes_.size()) >= kMaxScopes) return Full();
    scopes_.push_back(std::move(scope));
    ++pushes_;
    Publish();
    return {};
  }
  // How many scopes were ever pushed: unchanged while the stack only shrinks.
  uint64_t Pushes() const { return pushes_; }
  [[gnu::always_inline]] LogoScopePtr Pop() {
    if (scopes_.empty()) return nullptr;
    LogoScopePtr top = std::move(scopes_.back());
    scopes_.pop_back();
    Publish();
    return top;
  }
  // Top, Bottom and Get refer into the stack (or to an empty pointer) until it next changes.
  const LogoScopePtr& Top() const { return scopes_.empty() ? None() : scopes_.back(); }
  const LogoScopePtr& Bottom() const { return scopes_.empty() ? None() : scopes_.front(); }
  const LogoScopePtr& Get(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(scopes_.size()) ? scopes_[static_cast<size_t>(i)]
                                                              : None();
  }
  int64_t Size() const { return static_cast<int64_t>(scopes_.size()); }
  void Empty();
  // Drops scopes from the top until at most size remain.
  void Truncate(int64_t size);
  // Every later change of the size is also written to the mirror, which other threads may read;
  // none detaches it.
  void SetMirror(std::shared_ptr<std::atomic<int64_t>> mirror);

 private:
  static const LogoScopePtr& None();
  static Status Full();
  void Publish() {
    if (mirror_) mirror_->store(static_cast<int64_t>(scopes_.size()), std::memory_order_relaxed);
  }

  std::vector<LogoScopePtr> scopes_;
  uint64_t pushes_ = 0;
  std::shared_ptr<std::atomic<int64_t>> mirror_;
};

using LogoStackPtr = std::shared_ptr<LogoStack>;

}  // namespace gq::logo
