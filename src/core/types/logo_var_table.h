#pragma once
// LogoVarTable: Logo variables by namespace, with burial marks and VARPOINTER redirection.
//
// A table holds one variable table per namespace ("default" at first) and a current namespace that
// every variable operation uses. Names are stored normalised (NormaliseVarName). A variable whose
// token is a VARPOINTER with a TableRef redirects Get and Set of its name to that table.
//
// Locking: a table that only one thread has used (its owner, the first thread to use it) is read
// and written by that thread without a lock. The first use from any other thread switches the
// table to locked mode for good (VarTableAccess), and from then on every access takes the table's
// reader/writer lock, held for one table access. No operation ever holds
// two table locks at once: a redirection is read under the table's lock, which is released before
// the next table on the chain is locked, and ReceiveFrom takes a snapshot of its source before it
// stores anything. A chain that leads back to a table already on it, and a table asked to receive
// from itself, fail with an error instead of locking a table twice.
//
// The lock is not re-entrant: a visit or accept function must not use the table it is called for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::types {

inline constexpr std::string_view kDefaultNamespace = "default";
inline constexpr std::string_view kVarPointerLoopError =
    "variable pointer leads back to a table already on its chain";
inline constexpr std::string_view kReceiveFromSelfError =
    "a variable table cannot receive from itself";

class LogoVarTable;
using LogoVarTablePtr = std::shared_ptr<LogoVarTable>;

using VarVisit = std::function<void(const std::string& name, const TokenPtr& token)>;
using VarAccept = std::function<bool(const std::string& name, const TokenPtr& token)>;
// A change of one variable: given its value (absent when the name is missing), the value to store,
// absent to leave the variable as it is, or an error that also leaves it as it is.
using VarUpdate = std::function<Result<TokenPtr>(const TokenPtr& current)>;

// Every leading ':' removed, then every leading '"', then lower-cased (full Unicode).
std::string NormaliseVarName(std::string_view name);

// A name in its stored form (as NormaliseVarName gives it) with its hash, made once and then
// looked up in any number of tables. Short ASCII names, by far the common case, are folded into
// an inline buffer (or used as they are when already folded), so making one allocates nothing.
// It refers to the text it was made from, which must outlive it.
class VarKey {
 public:
  // The longest stored form that Words holds whole.
  static constexpr size_t kShort = 16;

  explicit VarKey(std::string_view name);
  // A name already in its stored form, taken as it is.
  struct Stored {};
  VarKey(std::string_view key, Stored) : view_(key), hash_(HashOf(key)) { Pad(); }
  VarKey(const VarKey&) = delete;
  VarKey& operator=(const VarKey&) = delete;

  std::string_view View() const { return view_; }
  size_t Hash() const { return hash_; }
  // A stored form of up to kShort bytes as two words, padded with zero bytes; zero for a longer
  // one. Two short names of the same length are equal exactly when their words are.
  uint64_t Word(int i) const { return words_[i]; }

  // The hash a VarKey of this stored form has: its bytes taken eight at a time.
  static size_t HashOf(std::string_view key) {
    uint64_t h = kSeed ^ key.size();
    const size_t n = key.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) h = Mix(h, Load8(key.data() + i));
    if (i < n) h = Mix(h, LoadRest(key.data(), n));
    return static_cast<size_t>(h ^ (h >> 29));
  }

 private:
  static constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull;
  static uint64_t Mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
  }
  static uint64_t Load8(const char* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, 8);
    return w;
  }
  // One to seven bytes in one word, from two loads that may overlap.
  static uint64_t LoadTail(const char* p, size_t n) {
    if (n >= 4) {
      uint32_t lo, hi;
      __builtin_memcpy(&lo, p, 4);
      __builtin_memcpy(&hi, p + n - 4, 4);
      return lo | static_cast<uint64_t>(hi) << 32;
    }
    if (n >= 2) {
      uint16_t lo, hi;
      __builtin_memcpy(&lo, p, 2);
      __builtin_memcpy(&hi, p + n - 2, 2);
      return lo | static_cast<uint64_t>(hi) << 16;
    }
    return static_cast<unsigned char>(p[0]);
  }
  // The word after the last whole one: the last eight bytes, or the short text.
  static uint64_t LoadRest(const char* p, size_t n) {
    return n >= 8 ? Load8(p + n - 8) : LoadTail(p, n);
  }
  // Sets the words from the stored form, reading only its own bytes.
  void Pad() {
    const char* p = view_.data();
    const size_t n = view_.size();
    words_[0] = words_[1] = 0;
    if (n > kShort) return;
    if (n >= 8) {
      words_[0] = Load8(p);
      if (n > 8) words_[1] = Load8(p + n - 8) >> (8 * (kShort - n));
    } else if (n >= 4) {
      uint32_t lo, hi;
      __builtin_memcpy(&lo, p, 4);
      __builtin_memcpy(&hi, p + n - 4, 4);
      words_[0] = lo | static_cast<uint64_t>(hi) << (8 * (n - 4));
    } else if (n > 0) {
      const auto byte = [&](size_t at) {
        return static_cast<uint64_t>(static_cast<unsigned char>(p[at])) << (8 * at);
      };
      words_[0] = byte(0) | byte(n / 2) | byte(n - 1);
    }
  }

  char inline_[64];
  std::string folded_;
  std::string_view view_;
  size_t hash_ = 0;
  uint64_t words_[2];
};

// The variables of one namespace: up to a few held inline and searched in turn, more in a hash
// map. The table's lock covers it.
class VarMap {
 public:
  VarMap() = default;
  VarMap(VarMap&& other) noexcept;
  VarMap& operator=(VarMap&& other) noexcept;
  ~VarMap() { DropInline(); }

  bool empty() const { return big_ ? big_->empty() : count_ == 0; }
  size_t size() const { return big_ ? big_->size() : count_; }
  // The value stored under the key; null when missing.
  [[gnu::always_inline]] TokenPtr* Find(const VarKey& key) {
    if (big_) return FindBig(key);
    const size_t n = key.View().size();
    if (n <= kText) {
      // A short name is its length and words.
      const uint64_t w0 = key.Word(0), w1 = key.Word(1);
      for (uint32_t i = 0; i < count_; ++i) {
        Entry& e = small_[i];
        if (lens_[i] == n && e.Word(0) == w0 && e.Word(1) == w1) return &e.value;
      }
      return nullptr;
    }
    const auto hash = static_cast<uint32_t>(key.Hash());
    for (uint32_t i = 0; i < count_; ++i) {
      Entry& e = small_[i];
      if (lens_[i] == kLong && e.Hash() == hash && *e.LongName() == key.View()) return &e.value;
    }
    return nullptr;
  }
  const TokenPtr* Find(const VarKey& key) const { return const_cast<VarMap*>(this)->Find(key); }
  // Stores a name that is missing.
  void Add(const VarKey& key, TokenPtr value);
  // Add for a short name while the inline entries have room, inline and without allocating;
  // false, changing nothing, otherwise.
  [[gnu::always_inline]] bool AddShort(const VarKey& key, TokenPtr& value) {
    const std::string_view name = key.View();
    if (big_ || count_ >= kInline || name.size() > kText) return false;
    lens_[count_] = static_cast<uint8_t>(name.size());
    Entry& e = small_[count_++];
    e.SetShortName(key);
    e.value.swap(value);  // the entry's value was empty
    return true;
  }
  void Erase(const VarKey& key);
  void clear();
  // Whether accept(name) holds for every variable's name.
  template <class Accept>
  bool AllNames(Accept&& accept) const {
    if (big_) {
      for (const auto& entry : *big_) {
        if (!accept(std::string_view(entry.first))) return false;
      }
      return true;
    }
    for (uint32_t i = 0; i < count_; ++i) {
      if (!accept(Name(i))) return false;
    }
    return true;
  }
  // Calls visit(name, value) for every variable.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    if (big_) {
      for (const auto& [name, value] : *big_) visit(name, value);
      return;
    }
    for (uint32_t i = 0; i < count_; ++i) {
      const Entry& e = small_[i];
      visit(lens_[i] == kLong ? *e.LongName() : std::string(Name(i)), e.value);
    }
  }

 private:
  struct Hasher {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return VarKey::HashOf(key); }
    size_t operator()(const VarKey& key) const { return key.Hash(); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const VarKey& a, const std::string& b) const { return a.View() == b; }
    bool operator()(const std::string& a, const VarKey& b) const { return a == b.View(); }
  };
  using BigMap = std::unordered_map<std::string, TokenPtr, Hasher, Equal>;
  TokenPtr* FindBig(const VarKey& key);
  static constexpr uint32_t kText = VarKey::kShort;
  // lens_ of an entry whose name is longer than kText.
  static constexpr uint8_t kLong = 0xFF;
  // A name of up to kText bytes is held in the entry itself, padded with zero bytes (as the
  // key's words); a longer one is a string on the heap, owned by the map, whose address and the
  // key's hash cut to 32 bits take the entry's name bytes. The length, or kLong, is kept apart in
  // lens_, so that an entry takes 32 bytes.
  struct Entry {
    TokenPtr value;
    char text[kText];

    uint64_t Word(int i) const {
      uint64_t w;
      __builtin_memcpy(&w, text + 8 * i, sizeof w);
      return w;
    }
    std::string* LongName() const {
      std::string* name;
      __builtin_memcpy(&name, text, sizeof name);
      return name;
    }
    uint32_t Hash() const {
      uint32_t hash;
      __builtin_memcpy(&hash, text + sizeof(std::string*), sizeof hash);
      return hash;
    }
    // For an entry past the used ones: the key's name of up to kText bytes.
    [[gnu::always_inline]] void SetShortName(const VarKey& key) {
      const uint64_t w[2] = {key.Word(0), key.Word(1)};
      __builtin_memcpy(text, w, sizeof w);
    }
    void SetLongName(std::string* name, uint32_t hash) {
      __builtin_memset(text, 0, sizeof text);
      __builtin_memcpy(text, &name, sizeof name);
      __builtin_memcpy(text + sizeof name, &hash, sizeof hash);
    }
  };
  static_assert(sizeof(std::string*) + sizeof(uint32_t) <= kText);
  static constexpr uint32_t kInline = 4;

  std::string_view Name(uint32_t i) const {
    return lens_[i] == kLong ? std::string_view(*small_[i].LongName())
                             : std::string_view(small_[i].text, lens_[i]);
  }
  // Stores the key's name into entry i, its own or a copy on the heap.
  void SetName(uint32_t i, const VarKey& key);
  // The name of entry i, its heap copy taken over.
  std::string TakeName(uint32_t i);
  // Lets the used inline entries' values and long names go; count_ is left as it is.
  void DropInline() noexcept;

  // The entries from count_ on hold no value and no long name.
  Entry small_[kInline];
  uint8_t lens_[kInline] = {};
  uint32_t count_ = 0;
  std::unique_ptr<BigMap> big_;
};
static_assert(sizeof(void*) != 8 || sizeof(VarMap) <= 4 * 32 + 16, "a table's inline entries grew");

// Who may use one table without its lock. The owner marks each of its accesses busy and then
// checks the shared flag; a thread that makes the table shared sets the flag, has every thread of
// the process pass a full memory barrier (so the owner either sees the flag or its busy mark is
// visible) and waits for the owner's access in progress to end. The owner's side thus needs no
// locked instruction. Where the process-wide barrier is unavailable every table is locked.
namespace detail {
// The calling thread's number for table ownership; 0 until its first table access.
inline constinit thread_local uint64_t tlsThreadNumber = 0;
}  // namespace detail

class VarTableAccess {
 public:
  // True when the calling thread owns the table and may go ahead without the lock; it calls
  // Leave when its access ends. False when the table is (now) shared: take the lock.
  bool Enter() const;
  // Enter for the owner of an unshared table, inline: true (busy marked, Leave to follow) only
  // then; false, changing nothing, in every other case, which Enter then decides.
  [[gnu::always_inline]] bool EnterOwned() const {
    const uint64_t me = detail::tlsThreadNumber;
    if (me == 0 || owner_.load(std::memory_order_relaxed) != me) return false;
    return MarkBusy();
  }
  void Leave() const { busy_.store(false, std::memory_order_release); }
  // Whether the table has been switched to locked mode.
  bool Shared() const { return shared_.load(std::memory_order_acquire); }

  VarTableAccess() = default;
  VarTableAccess(const VarTableAccess&) = delete;
  VarTableAccess& operator=(const VarTableAccess&) = delete;
  ~VarTableAccess() { delete lock_.load(std::memory_order_relaxed); }

  // The table's lock, made at its first use: an unshared table never needs one.
  std::shared_mutex& Lock() const {
    std::shared_mutex* lock = lock_.load(std::memory_order_acquire);
    return lock ? *lock : MakeLock();
  }

 private:
  // The owner's mark of an access in progress; false (unmarked) when the table is shared.
  [[gnu::always_inline]] bool MarkBusy() const {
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
  void Share() const;
  std::shared_mutex& MakeLock() const;

  mutable std::atomic<std::shared_mutex*> lock_{nullptr};
  mutable std::atomic<uint64_t> owner_{0};  // the owner's thread number; 0 before the first use
  mutable std::atomic<bool> busy_{false};
  mutable std::atomic<bool> shared_{false};
};

class LogoVarTable {
 public:
  LogoVarTable();
  LogoVarTable(const LogoVarTable&) = delete;
  LogoVarTable& operator=(const LogoVarTable&) = delete;

  std::string GetNamespace() const;
  // Selects the namespace, creating it empty when it is new; namespace names are not normalised.
  void SetNamespace(std::string_view name);

  // The variable of the current namespace, following redirections; absent when missing. A
  // VARPOINTER without a target is itself the result.
  Result<TokenPtr> Get(std::string_view name) const;
  // Stores the token (by reference) under the name, or forwards to the target of a redirection
  // stored under it.
  Status Set(std::string_view name, TokenPtr token);
  // Runs change on the variable under the write lock of the table at the end of its redirection
  // chain and stores what it gives there, so that no other access to that table comes between
  // the read and the store. change must not use any variable table. A chain that leads back to a
  // table already on it fails as Get does, without running change.
  Status Update(std::string_view name, const VarUpdate& change);
  // Get and Set in the named namespace, leaving the current one selected; SetIn creates the
  // namespace when it is new. Tables further along a redirection use their current namespace.
  Result<TokenPtr> GetIn(std::string_view space, std::string_view name) const;
  Status SetIn(std::string_view space, std::string_view name, TokenPtr token);
  // The token stored under the name in this table, a redirection itself; absent when missing.
  TokenPtr Entry(std::string_view name) const;
  // Whether the name is present here; redirections are not followed.
  bool Exists(std::string_view name) const;
  // Exists and Get in one look-up: whether the name is present here and, when it is, value set
  // to what Get gives (absent for a failed redirection).
  bool Find(std::string_view name, TokenPtr& value) const;
  // Get, Set and Find of a key made beforehand. Set, Find and Replace run inline for the owner
  // of an unshared table, the common case.
  Result<TokenPtr> Get(const VarKey& key) const;
  [[gnu::always_inline]] bool Find(const VarKey& key, TokenPtr& value) const {
    if (s_.EnterOwned()) {
      const TokenPtr* found = m_->Find(key);
      const bool plain = found && !IsRedirectToken(*found);
      if (plain) TokenPtr(*found).swap(value);
      s_.Leave();
      if (!found || plain) return found != nullptr;
    }
    return FindSlow(key, value);
  }
  // Find for the owner of an unshared table, borrowing the value: the plain value stored under
  // the key, with the access left open until EndPeek, which no other table may be used before.
  // Null, with no access open, when the table is shared or its entry is a redirection (missing
  // false: Find decides) or when the name is missing here (missing true).
  [[gnu::always_inline]] const TokenPtr* Peek(const VarKey& key, bool& missing) const {
    missing = false;
    if (!s_.EnterOwned()) return nullptr;
    const TokenPtr* found = m_->Find(key);
    if (found && !IsRedirectToken(*found)) return found;
    s_.Leave();
    missing = found == nullptr;
    return nullptr;
  }
  void EndPeek() const { s_.Leave(); }
  // Set of a key made beforehand; a plain value stored here, or a new short name, is stored
  // inline for the owner of an unshared table.
  [[gnu::always_inline]] Status Set(const VarKey& key, TokenPtr token) {
    if (s_.EnterOwned()) {
      TokenPtr* found = m_->Find(key);
      const bool done = found ? !IsRedirectToken(*found) : m_->AddShort(key, token);
      if (found && done) found->swap(token);
      s_.Leave();
      if (done) return {};  // a replaced value goes after the access has ended
    }
    return Store(nullptr, key, std::move(token));
  }
  // Stores value over the variable held here under the key when it is a plain value (neither a
  // redirection nor absent), in one access. kAbsent when the name is missing; kOther when the
  // entry is a redirection or an absent value, which are left as they are. Given take (which
  // holds value), the store moves the token out of it instead of copying it.
  enum class Replaced { kStored, kAbsent, kOther };
  [[gnu::always_inline]] Replaced Replace(const VarKey& key, const TokenPtr& value,
                                          TokenPtr* take = nullptr) {
    if (s_.EnterOwned()) {
      TokenPtr* found = m_->Find(key);
      if (!found || !*found || IsRedirectToken(*found)) {
        s_.Leave();
        return found ? Replaced::kOther : Replaced::kAbsent;
      }
      TokenPtr old = take ? std::exchange(*found, std::move(*take)) : std::exchange(*found, value);
      s_.Leave();
      return Replaced::kStored;  // the old value goes after the access has ended
    }
    return ReplaceSlow(key, value, take);
  }
  bool IsBuried(std::string_view name) const;
  void Bury(std::string_view name);
  void Unbury(std::string_view name);
  // Removes the variable (a redirection entry itself) and its burial mark.
  void Erase(std::string_view name);
  // Empties the current namespace's variables and burial marks.
  void Empty();

  // A new table with token copies of every namespace's variables and the same current namespace;
  // burial marks are not copied.
  LogoVarTablePtr Copy() const;
  // Stores copies of every variable of every namespace of other into the namespace of the same
  // name here (through Set, so redirections here forward them). The current namespace stays. When
  // some stores fail the others still happen and the first error is returned.
  Status ReceiveFrom(const LogoVarTable& other);

  // Whether the table is this thread's alone and holds only the default namespace, no burials and
  // only names accept(name) takes.
  template <class Accept>
  bool OnlyNames(Accept&& accept) const {
    if (!s_.EnterOwned()) return false;
    const bool only = m_ == &default_ &&
                      !(more_ && (!more_->ns.empty() || !more_->buried.empty())) &&
                      default_.AllNames(accept);
    s_.Leave();
    return only;
  }
  // Names of the current namespace in ascending byte order, buried ones included.
  std::vector<std::string> GetNames() const;
  std::vector<std::string> GetNamesFilter(const VarAccept& accept) const;
  // Calls visit for every variable of the current namespace while holding the read (R) or write
  // (W) lock.
  void ForRangeR(const VarVisit& visit) const;
  void ForRangeW(const VarVisit& visit);

 private:
  using BurialMap = std::unordered_map<std::string, bool>;

  [[gnu::always_inline]] static bool IsRedirectToken(const TokenPtr& token) {
    return token && token->Type == TokenType::VARPOINTER && token->TableRef();
  }
  bool FindSlow(const VarKey& key, TokenPtr& value) const;
  Replaced ReplaceSlow(const VarKey& key, const TokenPtr& value, TokenPtr* take);
  // Set of a key into the namespace space of this table (the current one when space is null);
  // tables further along a redirection chain use their current namespace.
  Status Store(const std::string* space, const VarKey& key, TokenPtr token);
  VarMap& SpaceLocked(const std::string& space);
  // Calls visit(name, variables) for every namespace, the default one first.
  template <class Visit>
  void ForSpacesLocked(Visit visit) const;

  VarTableAccess s_;
  // The default namespace is held inline and the others by name, so that a new table (one per
  // procedure call) allocates nothing until a variable is stored.
  VarMap default_;
  // The other namespaces, the current one's name when it is not the default, and the burial
  // marks, which few tables use, boxed to keep a table small.
  struct Extra {
    std::unordered_map<std::string, VarMap> ns;
    std::string current;
    std::unordered_map<std::string, BurialMap> buried;  // made per namespace at the first mark
  };
  Extra& More() {
    if (!more_) more_ = std::make_unique<Extra>();
    return *more_;
  }
  std::unique_ptr<Extra> more_;
  VarMap* m_;  // the variables of the current namespace
  // The current namespace's name: the default one exactly when m_ points at default_.
  const std::string& SpaceName() const;

 public:
  // Back to the state of a new table, for its sole holder to use it again; false, changing
  // nothing, once the table has been shared with another thread.
  bool Reuse() {
    if (s_.Shared()) return false;
    default_.clear();
    if (more_) {
      more_->ns.clear();
      more_->buried.clear();
    }
    m_ = &default_;
    return true;
  }
};

LogoVarTablePtr NewLogoVarTable();

// The operations for a table that may be absent: they do nothing, and reads give absent, false,
// an empty list or "default".
std::string GetNamespace(const LogoVarTablePtr& table);
void SetNamespace(const LogoVarTablePtr& table, std::string_view name);
Result<TokenPtr> Get(const LogoVarTablePtr& table, std::string_view name);
Status Set(const LogoVarTablePtr& table, std::string_view name, TokenPtr token);
bool Exists(const LogoVarTablePtr& table, std::string_view name);
bool IsBuried(const LogoVarTablePtr& table, std::string_view name);
void Bury(const LogoVarTablePtr& table, std::string_view name);
void Unbury(const LogoVarTablePtr& table, std::string_view name);
void Erase(const LogoVarTablePtr& table, std::string_view name);
void Empty(const LogoVarTablePtr& table);
LogoVarTablePtr Copy(const LogoVarTablePtr& table);
// Does nothing unless both tables are present.
Status ReceiveFrom(const LogoVarTablePtr& table, const LogoVarTablePtr& other);
std::vector<std::string> GetNames(const LogoVarTablePtr& table);
std::vector<std::string> GetNamesFilter(const LogoVarTablePtr& table, const VarAccept& accept);
void ForRangeR(const LogoVarTablePtr& table, const VarVisit& visit);
void ForRangeW(const LogoVarTablePtr& table, const VarVisit& visit);

}  // namespace gq::types
