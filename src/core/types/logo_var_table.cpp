#include "core/types/logo_var_table.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "core/types/lower_case.h"

namespace gq::types {
namespace {

// A number per thread, never reused, taken at its first table access.
uint64_t ThreadNumber() {
  static std::atomic<uint64_t> next{1};
  thread_local const uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
  return number;
}

// Whether the process-wide barrier is available (registered once per process).
bool CanShareBarrier() {
  static const bool registered =
      syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return registered;
}

// Every running thread of the process passes a full memory barrier before this returns.
void ProcessBarrier() { syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }

// One table access: without the lock on the owning thread of an unshared table, else under the
// reader (ReadScope) or writer (WriteScope) lock.
template <bool Exclusive>
class AccessScope {
 public:
  explicit AccessScope(const VarTableAccess& access) : access_(access), owner_(access.Enter()) {
    if (owner_) return;
    if constexpr (Exclusive) {
      access_.Lock.lock();
    } else {
      access_.Lock.lock_shared();
    }
  }
  ~AccessScope() {
    if (owner_) {
      access_.Leave();
    } else if constexpr (Exclusive) {
      access_.Lock.unlock();
    } else {
      access_.Lock.unlock_shared();
    }
  }
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;

 private:
  const VarTableAccess& access_;
  const bool owner_;
};
using ReadScope = AccessScope<false>;
using WriteScope = AccessScope<true>;

std::string_view DropLeading(std::string_view text, char c) {
  size_t at = text.find_first_not_of(c);
  return at == std::string_view::npos ? std::string_view{} : text.substr(at);
}

// The target of a redirection stored as token, or null when the token is no redirection.
LogoVarTablePtr RedirectTarget(const TokenPtr& token) {
  if (token && token->Type == TokenType::VARPOINTER) return token->TableRef;
  return nullptr;
}

// The tables visited along one redirection chain. Holding them keeps their addresses from being
// reused while the chain is compared against them.
// Nothing is allocated until the first redirection.
class Chain {
 public:
  explicit Chain(const LogoVarTable* start) : start_(start) {}
  // False when next is already on the chain.
  bool Enter(const LogoVarTablePtr& next) {
    if (next.get() == start_) return false;
    for (const LogoVarTablePtr& held : held_) {
      if (held.get() == next.get()) return false;
    }
    held_.push_back(next);
    return true;
  }

 private:
  const LogoVarTable* start_;
  std::vector<LogoVarTablePtr> held_;
};

// A variable name in its stored form. Short ASCII names, by far the common case, are folded into
// an inline buffer (or used as they are when already folded), so looking one up allocates nothing.
class Key {
 public:
  explicit Key(std::string_view name) {
    std::string_view bare = DropLeading(DropLeading(name, ':'), '"');
    bool plain = true, lower = true;
    for (char c : bare) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        plain = false;
        break;
      }
      if (c >= 'A' && c <= 'Z') lower = false;
    }
    if (plain && lower) {
      view_ = bare;
    } else if (plain && bare.size() <= sizeof inline_) {
      for (size_t i = 0; i < bare.size(); ++i) {
        char c = bare[i];
        inline_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      view_ = std::string_view(inline_, bare.size());
    } else {
      folded_ = LowerCase(bare);
      view_ = folded_;
    }
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::string_view View() const { return view_; }

 private:
  char inline_[64];
  std::string folded_;
  std::string_view view_;
};

}  // namespace

bool VarTableAccess::Enter() const {
  const uint64_t me = ThreadNumber();
  uint64_t owner = owner_.load(std::memory_order_relaxed);
  if (owner != me) {
    // The first use claims the table; a use by any other thread shares it.
    if (owner != 0 || !CanShareBarrier() ||
        !owner_.compare_exchange_strong(owner, me, std::memory_order_acquire)) {
      Share();
      return false;
    }
  }
  busy_.store(true, std::memory_order_relaxed);
  // Only the compiler is held back here: the sharing thread's process barrier orders the mark
  // before the flag is read.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (shared_.load(std::memory_order_relaxed)) {
    busy_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void VarTableAccess::Share() const {
  if (shared_.load(std::memory_order_acquire)) return;
  // Under the lock, so that one thread switches and the others wait for it to finish.
  std::unique_lock lock(Lock);
  if (shared_.load(std::memory_order_relaxed)) return;
  shared_.store(true, std::memory_order_seq_cst);
  if (CanShareBarrier()) ProcessBarrier();
  // The owner's access in progress, if any, is short: it holds no other table.
  while (busy_.load(std::memory_order_acquire)) std::this_thread::yield();
}

std::string NormaliseVarName(std::string_view name) {
  return LowerCase(DropLeading(DropLeading(name, ':'), '"'));
}

LogoVarTable::LogoVarTable() : m_(&default_), namespace_(kDefaultNamespace) {}

LogoVarTable::VarMap& LogoVarTable::SpaceLocked(const std::string& space) {
  if (space == kDefaultNamespace) return default_;
  return ns_[space];
}

template <class Visit>
void LogoVarTable::ForSpacesLocked(Visit visit) const {
  visit(std::string(kDefaultNamespace), default_);
  for (const auto& [space, vars] : ns_) visit(space, vars);
}

std::string LogoVarTable::GetNamespace() const {
  ReadScope lock(s_);
  return namespace_;
}

void LogoVarTable::SetNamespace(std::string_view name) {
  WriteScope lock(s_);
  namespace_ = std::string(name);
  m_ = &SpaceLocked(namespace_);
}

Result<TokenPtr> LogoVarTable::Get(std::string_view name) const {
  const Key folded(name);
  const std::string_view key = folded.View();
  Chain chain(this);
  const LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      ReadScope lock(table->s_);
      auto it = table->m_->find(key);
      if (it == table->m_->end()) return TokenPtr{};
      next = RedirectTarget(it->second);
      if (!next) return it->second;
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

Status LogoVarTable::Set(std::string_view name, TokenPtr token) {
  const Key key(name);
  return Store(nullptr, key.View(), std::move(token));
}

Status LogoVarTable::Store(const std::string* space, std::string_view key, TokenPtr token) {
  Chain chain(this);
  LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      WriteScope lock(table->s_);
      VarMap& vars = table == this && space ? table->SpaceLocked(*space) : *table->m_;
      auto it = vars.find(key);
      next = it == vars.end() ? nullptr : RedirectTarget(it->second);
      if (!next) {
        if (it != vars.end()) {
          it->second = std::move(token);
        } else {
          vars.emplace(std::string(key), std::move(token));
        }
        return {};
      }
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

Status LogoVarTable::Update(std::string_view name, const VarUpdate& change) {
  const Key folded(name);
  const std::string_view key = folded.View();
  Chain chain(this);
  LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      WriteScope lock(table->s_);
      auto it = table->m_->find(key);
      const bool present = it != table->m_->end();
      next = present ? RedirectTarget(it->second) : nullptr;
      if (!next) {
        static const TokenPtr kAbsent;
        Result<TokenPtr> made = change ? change(present ? it->second : kAbsent) : TokenPtr{};
        if (!made) return std::unexpected(std::move(made.error()));
        if (!*made) return {};
        if (present) {
          it->second = std::move(*made);
        } else {
          table->m_->emplace(std::string(key), std::move(*made));
        }
        return {};
      }
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

Result<TokenPtr> LogoVarTable::GetIn(std::string_view space, std::string_view name) const {
  const Key folded(name);
  LogoVarTablePtr next;
  {
    ReadScope lock(s_);
    auto vars = ns_.find(std::string(space));
    if (vars == ns_.end()) return TokenPtr{};
    auto it = vars->second.find(folded.View());
    if (it == vars->second.end()) return TokenPtr{};
    next = RedirectTarget(it->second);
    if (!next) return it->second;
  }
  if (next.get() == this) return Fail(std::string(kVarPointerLoopError));
  return next->Get(name);
}

Status LogoVarTable::SetIn(std::string_view space, std::string_view name, TokenPtr token) {
  const Key key(name);
  const std::string named(space);
  return Store(&named, key.View(), std::move(token));
}

TokenPtr LogoVarTable::Entry(std::string_view name) const {
  const Key folded(name);
  ReadScope lock(s_);
  auto it = m_->find(folded.View());
  return it == m_->end() ? nullptr : it->second;
}

bool LogoVarTable::Exists(std::string_view name) const {
  const Key key(name);
  ReadScope lock(s_);
  return m_->find(key.View()) != m_->end();
}

bool LogoVarTable::Find(std::string_view name, TokenPtr& value) const {
  const Key key(name);
  {
    ReadScope lock(s_);
    auto it = m_->find(key.View());
    if (it == m_->end()) return false;
    if (!RedirectTarget(it->second)) {
      value = it->second;
      return true;
    }
  }
  // A redirection: the chain walk of Get, which takes one table lock at a time.
  auto got = Get(name);
  value = got ? *got : nullptr;
  return true;
}

bool LogoVarTable::IsBuried(std::string_view name) const {
  const std::string key = NormaliseVarName(name);
  ReadScope lock(s_);
  if (!m_->contains(key)) return false;
  auto space = buried_.find(namespace_);
  if (space == buried_.end()) return false;
  auto it = space->second.find(key);
  return it != space->second.end() && it->second;
}

void LogoVarTable::Bury(std::string_view name) {
  std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  buried_[namespace_].insert_or_assign(std::move(key), true);
}

void LogoVarTable::Unbury(std::string_view name) {
  std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  buried_[namespace_].insert_or_assign(std::move(key), false);
}

void LogoVarTable::Erase(std::string_view name) {
  const std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  m_->erase(key);
  if (auto space = buried_.find(namespace_); space != buried_.end()) space->second.erase(key);
}

void LogoVarTable::Empty() {
  WriteScope lock(s_);
  m_->clear();
  if (auto space = buried_.find(namespace_); space != buried_.end()) space->second.clear();
}

LogoVarTablePtr LogoVarTable::Copy() const {
  auto out = NewLogoVarTable();
  WriteScope lock(s_);
  ForSpacesLocked([&](const std::string& space, const VarMap& vars) {
    VarMap& dst = out->SpaceLocked(space);
    for (const auto& [key, token] : vars) dst.insert_or_assign(key, types::Copy(token));
  });
  out->namespace_ = namespace_;
  out->m_ = &out->SpaceLocked(namespace_);
  return out;
}

Status LogoVarTable::ReceiveFrom(const LogoVarTable& other) {
  if (&other == this) return Fail(std::string(kReceiveFromSelfError));

  // A snapshot of copies, so that no lock of other is held while this table is written.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, TokenPtr>>>> spaces;
  {
    WriteScope lock(other.s_);
    spaces.reserve(other.ns_.size() + 1);
    other.ForSpacesLocked([&](const std::string& space, const VarMap& vars) {
      auto& entry = spaces.emplace_back(space, std::vector<std::pair<std::string, TokenPtr>>{});
      entry.second.reserve(vars.size());
      for (const auto& [key, token] : vars) entry.second.emplace_back(key, types::Copy(token));
    });
  }

  Status first;
  for (auto& [space, vars] : spaces) {
    {
      WriteScope lock(s_);
      SpaceLocked(space);
    }
    for (auto& [key, token] : vars) {
      Status stored = Store(&space, key, std::move(token));
      if (!stored && first) first = stored;
    }
  }
  return first;
}

std::vector<std::string> LogoVarTable::GetNames() const { return GetNamesFilter(nullptr); }

std::vector<std::string> LogoVarTable::GetNamesFilter(const VarAccept& accept) const {
  std::vector<std::string> names;
  {
    ReadScope lock(s_);
    names.reserve(m_->size());
    for (const auto& [key, token] : *m_) {
      if (!accept || accept(key, token)) names.push_back(key);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void LogoVarTable::ForRangeR(const VarVisit& visit) const {
  if (!visit) return;
  ReadScope lock(s_);
  for (const auto& [key, token] : *m_) visit(key, token);
}

void LogoVarTable::ForRangeW(const VarVisit& visit) {
  if (!visit) return;
  WriteScope lock(s_);
  for (const auto& [key, token] : *m_) visit(key, token);
}

LogoVarTablePtr NewLogoVarTable() { return std::make_shared<LogoVarTable>(); }

std::string GetNamespace(const LogoVarTablePtr& table) {
  return table ? table->GetNamespace() : std::string(kDefaultNamespace);
}
void SetNamespace(const LogoVarTablePtr& table, std::string_view name) {
  if (table) table->SetNamespace(name);
}
Result<TokenPtr> Get(const LogoVarTablePtr& table, std::string_view name) {
  return table ? table->Get(name) : Result<TokenPtr>{};
}
Status Set(const LogoVarTablePtr& table, std::string_view name, TokenPtr token) {
  return table ? table->Set(name, std::move(token)) : Status{};
}
bool Exists(const LogoVarTablePtr& table, std::string_view name) {
  return table && table->Exists(name);
}
bool IsBuried(const LogoVarTablePtr& table, std::string_view name) {
  return table && table->IsBuried(name);
}
void Bury(const LogoVarTablePtr& table, std::string_view name) {
  if (table) table->Bury(name);
}
void Unbury(const LogoVarTablePtr& table, std::string_view name) {
  if (table) table->Unbury(name);
}
void Erase(const LogoVarTablePtr& table, std::string_view name) {
  if (table) table->Erase(name);
}
void Empty(const LogoVarTablePtr& table) {
  if (table) table->Empty();
}
LogoVarTablePtr Copy(const LogoVarTablePtr& table) { return table ? table->Copy() : nullptr; }
Status ReceiveFrom(const LogoVarTablePtr& table, const LogoVarTablePtr& other) {
  return table && other ? table->ReceiveFrom(*other) : Status{};
}
std::vector<std::string> GetNames(const LogoVarTablePtr& table) {
  return table ? table->GetNames() : std::vector<std::string>{};
}
std::vector<std::string> GetNamesFilter(const LogoVarTablePtr& table, const VarAccept& accept) {
  return table ? table->GetNamesFilter(accept) : std::vector<std::string>{};
}
void ForRangeR(const LogoVarTablePtr& table, const VarVisit& visit) {
  if (table) table->ForRangeR(visit);
}
void ForRangeW(const LogoVarTablePtr& table, const VarVisit& visit) {
  if (table) table->ForRangeW(visit);
}

}  // namespace gq::types
