#include "core/dialect/logo/exec/logo_scope.h"

#include "core/dialect/logo/exec/package_tables.h"

namespace gq::logo {

ScopeLoopState& LogoScope::LoopState() {
  std::unique_ptr<ScopeLoopState>& loop = Side().Loop;
  if (!loop) loop = std::make_unique<ScopeLoopState>();
  return *loop;
}

const std::shared_ptr<TurtleTriggerState>& LogoScope::Trigger() const {
  static const std::shared_ptr<TurtleTriggerState> none;
  const ScopeLoopState* loop = LoopStateIfAny();
  return loop ? loop->Trigger : none;
}

const types::LogoVarTablePtr& LogoScope::VarsMade() {
  if (!vars_) MoveOwnVarsToTable();
  return vars_;
}

void LogoScope::MoveOwnVarsToTable(types::LogoVarTablePtr made) {
  if (!vars_) vars_ = made ? std::move(made) : types::NewLogoVarTable();
  for (uint32_t i = 0; i < ownCount_; ++i) {
    OwnVarEntry& e = Own()[i];
    const types::VarKey key(std::string_view(e.text, ownLens_[i]), types::VarKey::Stored{});
    types::TokenPtr value = OwnValue(i);
    (void)vars_->Set(key, std::move(value));
  }
  DropOwnVars();
}

const std::string& LogoScope::ProcName() const {
  static const std::string none;
  return ProcRef ? ProcRef->Name : none;
}

std::pair<int64_t, int64_t> LogoScope::GetNextOutOfBody() {
  if (Break || ProcLine == -1) return {-1, -1};
  const int64_t lines = ProcRef ? static_cast<int64_t>(ProcRef->Lines.size()) : 0;
  if (ProcLine >= 0 && ProcLine < lines) {
    const auto& line = ProcRef->Lines[static_cast<size_t>(ProcLine)];
    const int64_t stmts = line ? static_cast<int64_t>(line->Statements.size()) : 0;
    if (ProcStmt + 1 < stmts) return {ProcLine, ProcStmt + 1};
    if (ProcLine + 1 < lines) return {ProcLine + 1, 0};
  }
  if (RepeatScope) {
    int64_t& left = Side().StmtIterCount;
    --left;
    if (left > 0) return {0, 0};
  }
  return {-1, -1};
}

types::TokenListPtr LogoScope::CurrentStatement() const {
  if (!ProcRef || ProcLine < 0 || ProcLine >= static_cast<int64_t>(ProcRef->Lines.size()))
    return nullptr;
  const auto& line = ProcRef->Lines[static_cast<size_t>(ProcLine)];
  if (!line || ProcStmt < 0 || ProcStmt >= static_cast<int64_t>(line->Statements.size()))
    return nullptr;
  return line->Statements[static_cast<size_t>(ProcStmt)];
}

[[gnu::noinline, gnu::cold]] Status LogoStack::Full() { return Fail(std::string(kStackExceeded)); }

const LogoScopePtr& LogoStack::None() {
  static const LogoScopePtr none;
  return none;
}

void LogoStack::Truncate(int64_t size) {
  if (size < 0) size = 0;
  while (static_cast<int64_t>(scopes_.size()) > size) scopes_.pop_back();
  Publish();
}

void LogoStack::Empty() {
  // Dropped one by one from the top so that no destructor chain runs deep.
  while (!scopes_.empty()) scopes_.pop_back();
  Publish();
}

}  // namespace gq::logo

namespace gq::logo {

void LogoStack::SetMirror(std::shared_ptr<std::atomic<int64_t>> mirror) {
  mirror_ = std::move(mirror);
  Publish();
}

}  // namespace gq::logo
