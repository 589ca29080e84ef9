/*
 * Holds the slower paths of a Logo scope and of the scope stack, which the inline code in the
 * header falls back on. For a scope they intern turtle names, make loop state and the variable
 * table on demand, and move the cursor past a body's end. For the stack they cross chunk
 * boundaries: PushSlow and PopSlow re-aim top_, begin_ and end_, while Grow and Shrink keep
 * capacity_ in step with chunks_.
 */
#include "core/dialect/logo/exec/logo_scope.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "core/dialect/logo/exec/package_tables.h"

namespace gq::logo {

const std::string* ScopeTurtle::Intern(std::string_view text) {
  // The address matters: ScopeTurtle::empty() compares pointers, not text.
  if (text.empty()) return &kNoName;
  // The names this thread took last, looked at before the shared table.
  thread_local std::array<const std::string*, 4> recent{};
  thread_local size_t next = 0;
  for (const std::string* name : recent) {
    if (name && *name == text) return name;
  }
  static std::mutex lock;
  // Never destroyed: a scope on a thread that outlives the process's statics may still read it.
  static auto* const names = new std::unordered_set<std::string>();
  const std::string* name;
  {
    const std::lock_guard held(lock);
    // The set's elements keep their addresses when it rehashes, so the pointer stays good once the
    // lock is released.
    name = &*names->emplace(text).first;
  }
  recent[next] = name;
  next = (next + 1) % recent.size();
  return name;
}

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

// Once vars_ is set, lookups go to the table alone, so the slots are emptied in the same call.
// That comes last, as the loop still needs ownCount_ and the slots.
void LogoScope::MoveOwnVarsToTable(types::LogoVarTablePtr made) {
  if (!vars_) vars_ = made ? std::move(made) : types::NewLogoVarTable();
  InputsOnly = false;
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
    // Counts the passes left, including the one just ended. From 3, the first two ends leave 2 and
    // 1 and restart at {0, 0}; the third leaves 0 and finishes the scope.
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

LogoStack::~LogoStack() {
  Empty();
  // A borrower of a dropped entry has already taken its own reference and unregistered; one that
  // refers to an empty pointer is still registered here.
  if (borrower_) borrower_->Unwatch();
  for (LogoScopePtr* chunk : chunks_) std::free(chunk);
}

void LogoStack::Grow() {
  const size_t k = chunks_.size();
  const auto entries = static_cast<size_t>(kChunk) << k;
  // Left unmade: a large chunk's pages are touched only as entries are pushed.
  void* room = std::malloc(entries * sizeof(LogoScopePtr));
  if (!room) throw std::bad_alloc();
  chunks_.push_back(static_cast<LogoScopePtr*>(room));
  // Chunks hold 32, 64, 128 entries and so on: after the second, capacity_ is 32 * (4 - 1) = 96.
  capacity_ = ChunkStart(k + 1);
}

void LogoStack::PushSlow(LogoScopePtr scope) {
  if (size_ == capacity_) Grow();
  // Push raises size_ only afterwards, so size_ is the new entry's index: 32 gives 32 / 32 + 1 =
  // 2, bit width 2, hence chunk 1, entry 0.
  const size_t k = ChunkOf(size_);
  begin_ = chunks_[k];
  end_ = begin_ + (kChunk << k);
  top_ = ::new (&At(size_)) LogoScopePtr(std::move(scope));
}

void LogoStack::PopSlow() {
  if (size_ == 0) {
    top_ = begin_ = end_ = nullptr;
    return;
  }
  // DropTopKept has already lowered size_, so the new top is at size_ - 1.
  const size_t k = ChunkOf(size_ - 1);
  begin_ = chunks_[k];
  end_ = begin_ + (kChunk << k);
  top_ = &At(size_ - 1);
  if (chunks_.size() > k + 2) Shrink();
}

// Keeps one empty chunk above the top, so that a stack that moves about a chunk's start does not
// make and give back the chunk each time.
void LogoStack::Shrink() {
  const size_t keep = size_ == 0 ? 1 : ChunkOf(size_ - 1) + 2;
  while (chunks_.size() > keep) {
    std::free(chunks_.back());
    chunks_.pop_back();
  }
  capacity_ = ChunkStart(chunks_.size());
}

void LogoStack::Truncate(int64_t size) {
  if (size < 0) size = 0;
  while (size_ > size) DropTop();
  Publish();
}

void LogoStack::Empty() {
  // Dropped one by one from the top so that no destructor chain runs deep.
  while (size_ != 0) DropTop();
  Shrink();
  Publish();
}

}  // namespace gq::logo

namespace gq::logo {

void LogoStack::SetMirror(std::shared_ptr<std::atomic<int64_t>> mirror) {
  mirror_ = std::move(mirror);
  // Stores the present size at once, so a new mirror is right before the next push or pop.
  Publish();
}

}  // namespace gq::logo
