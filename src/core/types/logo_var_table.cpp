#include "core/types/logo_var_table.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "core/syncmanager/run_gate.h"
#include "core/types/lower_case.h"
#include "core/types/token_blocks.h"

namespace gq::types {
namespace {

// A number per thread, never reused, taken at its first table access.
uint64_t ThreadNumber() {
  static std::atomic<uint64_t> next{1};
  uint64_t& number = detail::tlsThreadNumber;
  if (number == 0) number = next.fetch_add(1, std::memory_order_relaxed);
  return number;
}

// Whether the process-wide barrier is available (registered once per process).
bool CanShareBarrier() {
  static const bool registered =
      syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return registered;
}

// Registered while the process starts, before it has other threads: registering a process
// that already runs several makes the kernel wait for a grace period (about 20 ms).
[[maybe_unused]] const bool kBarrierRegisteredAtStart = CanShareBarrier();

// Every running thread of the process passes a full memory barrier before this returns.
void ProcessBarrier() { syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }

// One table access: without the lock on the owning thread of an unshared table, else under the
// reader (ReadScope) or writer (WriteScope) lock.
template <bool Exclusive>
class AccessScope {
 public:
  explicit AccessScope(const VarTableAccess& access)
      : access_(access), owner_(access.EnterOwned() || access.Enter()) {
    if (owner_) return;
    std::shared_mutex& lock = access_.Lock();
    // A shared table found taken tells the run gate that the routines running at once meet here.
    if constexpr (Exclusive) {
      if (!lock.try_lock()) {
        syncmanager::NoteLockContention();
        lock.lock();
      }
    } else {
      if (!lock.try_lock_shared()) {
        syncmanager::NoteLockContention();
        lock.lock_shared();
      }
    }
  }
  ~AccessScope() {
    if (owner_) {
      access_.Leave();
    } else if constexpr (Exclusive) {
      access_.Lock().unlock();
    } else {
      access_.Lock().unlock_shared();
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

[[gnu::always_inline]] inline std::string_view DropLeading(std::string_view text, char c) {
  size_t at = 0;
  while (at < text.size() && text[at] == c) ++at;
  return text.substr(at);
}

// Whether the token is a redirection to another table.
bool IsRedirect(const TokenPtr& token) {
  return token && token->Type == TokenType::VARPOINTER && token->TableRef();
}

// The target of a redirection stored as token, or null when the token is no redirection.
LogoVarTablePtr RedirectTarget(const TokenPtr& token) {
  if (IsRedirect(token)) return token->TableRef();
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
  return MarkBusy();
}

void VarTableAccess::Share() const {
  if (shared_.load(std::memory_order_acquire)) return;
  // Under the lock, so that one thread switches and the others wait for it to finish.
  std::unique_lock lock(Lock());
  if (shared_.load(std::memory_order_relaxed)) return;
  shared_.store(true, std::memory_order_seq_cst);
  if (CanShareBarrier()) ProcessBarrier();
  // The owner's access in progress, if any, is short: it holds no other table.
  while (busy_.load(std::memory_order_acquire)) std::this_thread::yield();
}

std::shared_mutex& VarTableAccess::MakeLock() const {
  auto made = std::make_unique<std::shared_mutex>();
  std::shared_mutex* expected = nullptr;
  // The first thread to publish its lock wins; the others use that one.
  if (lock_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
    return *made.release();
  return *expected;
}

std::string NormaliseVarName(std::string_view name) {
  return LowerCase(DropLeading(DropLeading(name, ':'), '"'));
}

VarKey::VarKey(std::string_view name) {
  const std::string_view bare = DropLeading(DropLeading(name, ':'), '"');
  // Hashes the folded form of an ASCII name eight bytes at a time; the folded text is only
  // written out when it differs.
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kFromA = 0x3f3f3f3f3f3f3f3full;  // sets a byte's top bit from 'A' up
  constexpr uint64_t kPastZ = 0x2525252525252525ull;  // and from the byte after 'Z' up
  const size_t n = bare.size();
  uint64_t h = kSeed ^ n, high = 0, upper = 0;
  auto fold = [&](uint64_t w) {
    high |= w;
    const uint64_t up = (w + kFromA) & ~(w + kPastZ) & kHigh;
    upper |= up;
    h = Mix(h, w | (up >> 2));
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) fold(Load8(bare.data() + i));
  if (i < n) fold(LoadRest(bare.data(), n));
  if (high & kHigh) {
    folded_ = LowerCase(bare);
    view_ = folded_;
    hash_ = HashOf(view_);
    Pad();
    return;
  }
  hash_ = static_cast<size_t>(h ^ (h >> 29));
  if (!upper) {
    view_ = bare;
    Pad();
    return;
  }
  char* out = inline_;
  if (n > sizeof inline_) {
    folded_.resize(n);
    out = folded_.data();
  }
  for (size_t j = 0; j < n; ++j) {
    const char c = bare[j];
    out[j] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  view_ = std::string_view(out, n);
  Pad();
}

VarMap::VarMap(VarMap&& other) noexcept
    : small_{std::move(other.small_[0]), std::move(other.small_[1]), std::move(other.small_[2]),
             std::move(other.small_[3])},
      count_(other.count_),
      big_(std::move(other.big_)) {
  static_assert(kInline == 4);
  __builtin_memcpy(lens_, other.lens_, sizeof lens_);
  other.count_ = 0;  // the long names are this map's now
}

VarMap& VarMap::operator=(VarMap&& other) noexcept {
  if (this == &other) return *this;
  DropInline();
  for (uint32_t i = 0; i < kInline; ++i) small_[i] = std::move(other.small_[i]);
  __builtin_memcpy(lens_, other.lens_, sizeof lens_);
  count_ = other.count_;
  big_ = std::move(other.big_);
  other.count_ = 0;
  return *this;
}

void VarMap::DropInline() noexcept {
  for (uint32_t i = 0; i < count_; ++i) {
    small_[i].value.reset();
    if (lens_[i] == kLong) delete small_[i].LongName();
  }
}

void VarMap::SetName(uint32_t i, const VarKey& key) {
  if (key.View().size() <= kText) {
    lens_[i] = static_cast<uint8_t>(key.View().size());
    small_[i].SetShortName(key);
  } else {
    small_[i].SetLongName(new std::string(key.View()), static_cast<uint32_t>(key.Hash()));
    lens_[i] = kLong;
  }
}

std::string VarMap::TakeName(uint32_t i) {
  if (lens_[i] != kLong) return std::string(Name(i));
  std::unique_ptr<std::string> name(small_[i].LongName());
  lens_[i] = 0;
  return std::move(*name);
}

TokenPtr* VarMap::FindBig(const VarKey& key) {
  auto it = big_->find(key);
  return it == big_->end() ? nullptr : &it->second;
}

void VarMap::Add(const VarKey& key, TokenPtr value) {
  if (!big_ && count_ < kInline) {
    SetName(count_, key);
    small_[count_++].value = std::move(value);
    return;
  }
  if (!big_) {
    auto big = std::make_unique<BigMap>();
    big->reserve(kInline * 2);
    for (uint32_t i = 0; i < count_; ++i) {
      big->emplace(TakeName(i), std::move(small_[i].value));
      small_[i] = Entry{};
      lens_[i] = 0;
    }
    big_ = std::move(big);
    count_ = 0;
  }
  big_->emplace(std::string(key.View()), std::move(value));
}

void VarMap::Erase(const VarKey& key) {
  if (big_) {
    if (auto it = big_->find(key); it != big_->end()) big_->erase(it);
    return;
  }
  TokenPtr* found = Find(key);
  if (!found) return;
  uint32_t i = 0;
  while (&small_[i].value != found) ++i;
  TokenPtr gone = std::move(small_[i].value);
  if (lens_[i] == kLong) delete small_[i].LongName();
  // Later entries move up, keeping the order of the others.
  for (uint32_t j = i + 1; j < count_; ++j) {
    small_[j - 1] = std::move(small_[j]);
    lens_[j - 1] = lens_[j];
  }
  --count_;
  small_[count_] = Entry{};
  lens_[count_] = 0;
}

void VarMap::clear() {
  if (big_) big_.reset();
  // Only the owning members matter: count_ bounds what is read.
  DropInline();
  count_ = 0;
}

LogoVarTable::LogoVarTable() : m_(&default_) {}

const std::string& LogoVarTable::SpaceName() const {
  static const std::string kDefault(kDefaultNamespace);
  return m_ == &default_ ? kDefault : more_->current;
}

VarMap& LogoVarTable::SpaceLocked(const std::string& space) {
  if (space == kDefaultNamespace) return default_;
  return More().ns[space];
}

template <class Visit>
void LogoVarTable::ForSpacesLocked(Visit visit) const {
  visit(std::string(kDefaultNamespace), default_);
  if (!more_) return;
  for (const auto& [space, vars] : more_->ns) visit(space, vars);
}

std::string LogoVarTable::GetNamespace() const {
  ReadScope lock(s_);
  return SpaceName();
}

void LogoVarTable::SetNamespace(std::string_view name) {
  WriteScope lock(s_);
  if (name == kDefaultNamespace) {
    m_ = &default_;
    return;
  }
  Extra& more = More();
  more.current = std::string(name);
  m_ = &more.ns[more.current];
}

Result<TokenPtr> LogoVarTable::Get(std::string_view name) const { return Get(VarKey(name)); }

Result<TokenPtr> LogoVarTable::Get(const VarKey& key) const {
  Chain chain(this);
  const LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      ReadScope lock(table->s_);
      const TokenPtr* found = table->m_->Find(key);
      if (!found) return TokenPtr{};
      if (!IsRedirect(*found)) return *found;
      next = (*found)->TableRef();
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

Status LogoVarTable::Set(std::string_view name, TokenPtr token) {
  return Store(nullptr, VarKey(name), std::move(token));
}

Status LogoVarTable::Store(const std::string* space, const VarKey& key, TokenPtr token) {
  Chain chain(this);
  LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      WriteScope lock(table->s_);
      VarMap& vars = table == this && space ? table->SpaceLocked(*space) : *table->m_;
      TokenPtr* found = vars.Find(key);
      next = found ? RedirectTarget(*found) : nullptr;
      if (!next) {
        if (found) {
          *found = std::move(token);
        } else {
          vars.Add(key, std::move(token));
        }
        return {};
      }
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

Status LogoVarTable::Update(std::string_view name, const VarUpdate& change) {
  const VarKey key(name);
  Chain chain(this);
  LogoVarTable* table = this;
  for (;;) {
    LogoVarTablePtr next;
    {
      WriteScope lock(table->s_);
      TokenPtr* found = table->m_->Find(key);
      next = found ? RedirectTarget(*found) : nullptr;
      if (!next) {
        static const TokenPtr kAbsent;
        Result<TokenPtr> made = change ? change(found ? *found : kAbsent) : TokenPtr{};
        if (!made) return std::unexpected(std::move(made.error()));
        if (!*made) return {};
        if (found) {
          *found = std::move(*made);
        } else {
          table->m_->Add(key, std::move(*made));
        }
        return {};
      }
    }
    if (!chain.Enter(next)) return Fail(std::string(kVarPointerLoopError));
    table = next.get();
  }
}

LogoVarTable::Replaced LogoVarTable::ReplaceSlow(const VarKey& key, const TokenPtr& value,
                                                 TokenPtr* take) {
  // A miss in a shared table keeps to the read lock.
  if (s_.Shared()) {
    ReadScope lock(s_);
    if (!m_->Find(key)) return Replaced::kAbsent;
  }
  WriteScope lock(s_);
  TokenPtr* found = m_->Find(key);
  if (!found) return Replaced::kAbsent;
  if (!*found || IsRedirect(*found)) return Replaced::kOther;
  if (take) {
    *found = std::move(*take);
  } else {
    *found = value;
  }
  return Replaced::kStored;
}

Result<TokenPtr> LogoVarTable::GetIn(std::string_view space, std::string_view name) const {
  const VarKey key(name);
  LogoVarTablePtr next;
  {
    ReadScope lock(s_);
    const VarMap* vars = nullptr;
    if (space == kDefaultNamespace) {
      vars = &default_;
    } else if (more_) {
      if (auto named = more_->ns.find(std::string(space)); named != more_->ns.end())
        vars = &named->second;
    }
    if (!vars) return TokenPtr{};
    const TokenPtr* found = vars->Find(key);
    if (!found) return TokenPtr{};
    next = RedirectTarget(*found);
    if (!next) return *found;
  }
  if (next.get() == this) return Fail(std::string(kVarPointerLoopError));
  return next->Get(key);
}

Status LogoVarTable::SetIn(std::string_view space, std::string_view name, TokenPtr token) {
  const std::string named(space);
  return Store(&named, VarKey(name), std::move(token));
}

TokenPtr LogoVarTable::Entry(std::string_view name) const {
  const VarKey key(name);
  ReadScope lock(s_);
  const TokenPtr* found = m_->Find(key);
  return found ? *found : nullptr;
}

bool LogoVarTable::Exists(std::string_view name) const {
  const VarKey key(name);
  ReadScope lock(s_);
  return m_->Find(key) != nullptr;
}

bool LogoVarTable::Find(std::string_view name, TokenPtr& value) const {
  return Find(VarKey(name), value);
}

bool LogoVarTable::FindSlow(const VarKey& key, TokenPtr& value) const {
  {
    ReadScope lock(s_);
    const TokenPtr* found = m_->Find(key);
    if (!found) return false;
    if (!IsRedirect(*found)) {
      value = *found;
      return true;
    }
  }
  // A redirection: the chain walk of Get, which takes one table lock at a time.
  auto got = Get(key);
  value = got ? *got : nullptr;
  return true;
}

bool LogoVarTable::IsBuried(std::string_view name) const {
  const std::string key = NormaliseVarName(name);
  ReadScope lock(s_);
  if (!m_->Find(VarKey(key, VarKey::Stored{}))) return false;
  if (!more_) return false;
  auto space = more_->buried.find(SpaceName());
  if (space == more_->buried.end()) return false;
  auto it = space->second.find(key);
  return it != space->second.end() && it->second;
}

void LogoVarTable::Bury(std::string_view name) {
  std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  More().buried[SpaceName()].insert_or_assign(std::move(key), true);
}

void LogoVarTable::Unbury(std::string_view name) {
  std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  More().buried[SpaceName()].insert_or_assign(std::move(key), false);
}

void LogoVarTable::Erase(std::string_view name) {
  const std::string key = NormaliseVarName(name);
  WriteScope lock(s_);
  m_->Erase(VarKey(key, VarKey::Stored{}));
  if (!more_) return;
  if (auto space = more_->buried.find(SpaceName()); space != more_->buried.end())
    space->second.erase(key);
}

void LogoVarTable::Empty() {
  WriteScope lock(s_);
  m_->clear();
  if (!more_) return;
  if (auto space = more_->buried.find(SpaceName()); space != more_->buried.end())
    space->second.clear();
}

LogoVarTablePtr LogoVarTable::Copy() const {
  auto out = NewLogoVarTable();
  WriteScope lock(s_);
  ForSpacesLocked([&](const std::string& space, const VarMap& vars) {
    VarMap& dst = out->SpaceLocked(space);
    vars.ForEach([&](const std::string& key, const TokenPtr& token) {
      dst.Add(VarKey(key, VarKey::Stored{}), types::Copy(token));
    });
  });
  if (m_ != &default_) {
    out->More().current = more_->current;
    out->m_ = &out->SpaceLocked(more_->current);
  }
  return out;
}

Status LogoVarTable::ReceiveFrom(const LogoVarTable& other) {
  if (&other == this) return Fail(std::string(kReceiveFromSelfError));

  // A snapshot of copies, so that no lock of other is held while this table is written.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, TokenPtr>>>> spaces;
  {
    WriteScope lock(other.s_);
    spaces.reserve((other.more_ ? other.more_->ns.size() : 0) + 1);
    other.ForSpacesLocked([&](const std::string& space, const VarMap& vars) {
      auto& entry = spaces.emplace_back(space, std::vector<std::pair<std::string, TokenPtr>>{});
      entry.second.reserve(vars.size());
      vars.ForEach([&](const std::string& key, const TokenPtr& token) {
        entry.second.emplace_back(key, types::Copy(token));
      });
    });
  }

  Status first;
  for (auto& [space, vars] : spaces) {
    {
      WriteScope lock(s_);
      SpaceLocked(space);
    }
    for (auto& [key, token] : vars) {
      Status stored = Store(&space, VarKey(key, VarKey::Stored{}), std::move(token));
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
    m_->ForEach([&](const std::string& key, const TokenPtr& token) {
      if (!accept || accept(key, token)) names.push_back(key);
    });
  }
  std::sort(names.begin(), names.end());
  return names;
}

void LogoVarTable::ForRangeR(const VarVisit& visit) const {
  if (!visit) return;
  ReadScope lock(s_);
  m_->ForEach(visit);
}

void LogoVarTable::ForRangeW(const VarVisit& visit) {
  if (!visit) return;
  WriteScope lock(s_);
  m_->ForEach(visit);
}

// A block scope makes a table for its first variable and drops it when the block ends, so tables
// come and go at the rate of statements: their blocks are kept for reuse as tokens' are.
constexpr size_t kKeptTables = 256;

LogoVarTablePtr NewLogoVarTable() {
  return std::allocate_shared<LogoVarTable>(internal::BlockAllocator<LogoVarTable, kKeptTables>{});
}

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
