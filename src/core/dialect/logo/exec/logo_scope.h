#pragma once
// LogoScope and LogoStack: the entries of a driver's scope stack and the stack itself.
//
// Logo calls, loops, blocks and command lines become scopes on the stack, never native recursion.
// A scope is kept small so that a full stack of 1,048,576 scopes fits in memory: its first few
// variables are held in slots of the record itself, as many as its procedure has inputs (see
// SlottedScope); its variable table, its loop counts and its loop and handler state are made on
// first use, and names and procedures are held by reference.
//
// A stack belongs to the thread that runs its driver; other threads read only its size mirror.

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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

// What few scopes use: the counts of a repeat's passes and a loop's rounds, the step a for
// loop's blocks take, the callers a scope took the place of, and the loop and handler state. Made
// when first set, and kept (back at these values, the loop state let go) while the record is
// reused.
struct ScopeSide {
  int64_t StmtIterCount = 1;
  int64_t StmtIterMax = 1;
  int64_t LoopCounter = 0;
  double StmtIterStep = 1.0;
  // The callers the scope took the place of by outputting their calls (counted as stack depth).
  int64_t TailDepth = 0;
  std::unique_ptr<ScopeLoopState> Loop;  // made on first use
  void Reset() {
    StmtIterCount = 1;
    StmtIterMax = 1;
    LoopCounter = 0;
    StmtIterStep = 1.0;
    TailDepth = 0;
    Loop.reset();
  }
};

// A scope's turtle name in one word. Names are interned for the life of the process (a program
// names few turtles), so that a new scope takes its caller's name without copying text, and a
// reference to the text stays good whatever the scope is set to later. Reads as the text.
class ScopeTurtle {
 public:
  ScopeTurtle() = default;
  ScopeTurtle(const ScopeTurtle&) = default;
  ScopeTurtle& operator=(const ScopeTurtle&) = default;
  ScopeTurtle& operator=(std::string_view text) {
    if (std::string_view(*name_) != text) name_ = Intern(text);
    return *this;
  }
  const std::string& Text() const { return *name_; }
  operator const std::string&() const { return *name_; }  // NOLINT: reads as its text
  bool empty() const { return name_ == &kNoName; }        // Intern gives the empty text as kNoName
  friend bool operator==(const ScopeTurtle& a, std::string_view b) { return *a.name_ == b; }

 private:
  static const std::string* Intern(std::string_view text);
  static inline const std::string kNoName{};
  const std::string* name_ = &kNoName;
};

// Reset() puts every field but Serial and Turtle back to its initial value; a field added here is
// reset there too. The turtle is set by whoever takes the record for a new scope. A LogoScope of
// its own has no slots for variables: SlottedScope gives a record its slots.
struct LogoScope {
  LogoScope() = default;
  LogoScope(const LogoScope&) = delete;
  LogoScope& operator=(const LogoScope&) = delete;
  ~LogoScope() { DropOwnVars(); }

  types::LogoProcPtr ProcRef;
  int32_t ProcLine = 0;  // -1: finished
  int32_t ProcStmt = 0;
  types::TokenPtr ReturnValue;
  ScopeTurtle Turtle;
  // Set when the record is taken for a new scope, from a count of the driver's, and left alone by
  // Reset: code that knows a scope by address tells a record taken again from the one it was.
  uint64_t Serial = 0;
  // The flags share one byte, and the variables' lengths and counts the rest of its word.
  bool Virtual : 1 = false;
  bool RepeatScope : 1 = false;
  bool Debug : 1 = false;
  bool Break : 1 = false;
  bool StepExec : 1 = false;
  bool SkipTillScopeDeeper : 1 = false;
  bool AllowSystem : 1 = false;
  // The variables are only the inputs the call bound, all held in the scope's slots: set by the
  // call once it has bound them, cleared when any other variable is added or a table is made.
  bool InputsOnly : 1 = false;
  // The last if's test, which else and elsif read: -1 none yet, 0 false, 1 true.
  int8_t IfTest = -1;

  // How many variables a scope may hold in its own slots.
  static constexpr uint32_t kOwnVars = 4;

 private:
  // The slots from ownCount_ on hold an empty token. While vars_ is set, ownCount_ is 0.
  uint8_t ownLens_[kOwnVars] = {};
  uint8_t ownCount_ = 0;
  static constexpr uint8_t kWholesKept = 1u << kOwnVars;
  // Bit i: entry i holds a whole number by value; and kWholesKept.
  uint8_t ownWhole_ : kOwnVars + 1 = 0;
  uint8_t ownCap_ : 3 = 0;  // the slots the record has

 public:
  // Back to a new scope's state, field by field: cheaper than assigning a new scope. The turtle is
  // left as it is, to be set again (often to the same name). Inline in the drop of every scope.
  [[gnu::always_inline]] void Reset() {
    ProcRef.reset();
    ResetKeepingProc();
  }
  // Reset, the procedure kept: for a scope that runs its procedure again in its own place.
  [[gnu::always_inline]] void ResetKeepingProc() {
    ProcLine = 0;
    ProcStmt = 0;
    if (side_) side_->Reset();
    if (ReturnValue) ReturnValue.reset();
    DropOwnVars();
    if (vars_) vars_.reset();
    Virtual = false;
    RepeatScope = false;
    Debug = false;
    Break = false;
    StepExec = false;
    SkipTillScopeDeeper = false;
    AllowSystem = false;
    InputsOnly = false;
    IfTest = -1;
  }

  // The loop counts as they stand (the initial ones when none was set), and for writing, made
  // when first asked for.
  int64_t IterCount() const { return side_ ? side_->StmtIterCount : 1; }
  int64_t IterMax() const { return side_ ? side_->StmtIterMax : 1; }
  int64_t LoopRounds() const { return side_ ? side_->LoopCounter : 0; }
  double IterStep() const { return side_ ? side_->StmtIterStep : 1.0; }
  int64_t TailDepth() const { return side_ ? side_->TailDepth : 0; }
  ScopeSide& Side() {
    if (!side_) [[unlikely]]
      side_ = std::make_unique<ScopeSide>();
    return *side_;
  }
  // The passes of a repeat's scope used up; for another scope the count is never read.
  void EndPasses() {
    if (side_ || RepeatScope) Side().StmtIterCount = 0;
  }
  // The loop state, made when first asked for.
  ScopeLoopState& LoopState();
  ScopeLoopState* LoopStateIfAny() { return side_ ? side_->Loop.get() : nullptr; }
  const ScopeLoopState* LoopStateIfAny() const { return side_ ? side_->Loop.get() : nullptr; }
  // The trigger whose action the scope runs; null for other scopes.
  const std::shared_ptr<TurtleTriggerState>& Trigger() const;
  bool HasTrigger() const {
    const ScopeLoopState* loop = LoopStateIfAny();
    return loop && loop->Trigger;
  }
  void SetTrigger(std::shared_ptr<TurtleTriggerState> trigger) {
    LoopState().Trigger = std::move(trigger);
  }
  // The scope's variables. As many plain values under short names as the record has slots (at
  // most kOwnVars) are held in the scope itself while it has no table (a whole number nothing
  // else holds as its kind and value, made into a token again when read); the table is made (and
  // takes them over) when a variable does not fit there or anything asks for the table.
  uint32_t Slots() const { return ownCap_; }
  // The table, made first when variables are held in the scope; null for a scope without any.
  const types::LogoVarTablePtr& Vars() {
    if (ownCount_ != 0) MoveOwnVarsToTable();
    return vars_;
  }
  // The variable table, made when first asked for.
  const types::LogoVarTablePtr& VarsMade();
  // The table as it is: null while the variables are held in the scope.
  types::LogoVarTable* TableIfAny() const { return vars_.get(); }
  bool HasVars() const { return ownCount_ != 0 || vars_; }
  // Whether the name is present, as LogoVarTable::Exists.
  bool HoldsVar(std::string_view name) const {
    if (vars_) return vars_->Exists(name);
    return OwnVar(types::VarKey(name)) >= 0;
  }
  // The scope's variables become the table's (none for a null table).
  void SetVars(types::LogoVarTablePtr table) {
    DropOwnVars();
    InputsOnly = false;
    vars_ = std::move(table);
  }
  // The table, taken out of the scope; the variables held in the scope stay.
  types::LogoVarTablePtr TakeTable() { return std::move(vars_); }

  // LogoVarTable's Find, Get, Set and Replace over the scope's variables, wherever they are held.
  [[gnu::always_inline]] bool FindVar(const types::VarKey& key, types::TokenPtr& value) const {
    if (vars_) return vars_->Find(key, value);
    const int i = OwnVar(key);
    if (i < 0) return false;
    OwnValue(static_cast<uint32_t>(i)).swap(value);
    return true;
  }
  // FindVar borrowing the value: the value where it is held (a whole number held in the scope is
  // written into spare, in its record when spare alone holds it), open the table left open when
  // it came from one (LogoVarTable::Peek). Null when the scope does not hold the key (missing
  // true) or its table leaves it to FindVar.
  [[gnu::always_inline]] const types::TokenPtr* PeekVar(const types::VarKey& key,
                                                        types::TokenPtr& spare,
                                                        const types::LogoVarTable*& open,
                                                        bool& missing) const {
    if (vars_) {
      const types::TokenPtr* held = vars_->Peek(key, missing);
      if (held) open = vars_.get();
      return held;
    }
    const int i = OwnVar(key);
    missing = i < 0;
    if (i < 0) return nullptr;
    if (OwnIsWhole(static_cast<uint32_t>(i))) return &OwnWholeInto(static_cast<uint32_t>(i), spare);
    return &Own()[i].token;
  }
  // The slot that holds the key while the scope has no table: its index, or -1 (none holds it,
  // or a table holds the variables).
  [[gnu::always_inline]] int OwnSlot(const types::VarKey& key) const {
    return vars_ ? -1 : OwnVar(key);
  }
  // The value of a slot OwnSlot found: the token it holds, or null for a whole number held by
  // value (OwnWholeInto makes it).
  [[gnu::always_inline]] const types::TokenPtr* OwnSlotToken(uint32_t i) const {
    return OwnIsWhole(i) ? nullptr : &Own()[i].token;
  }
  // The whole number held by value in slot i written into spare, in spare's record when nothing
  // else holds it, so that a read made again and again makes no new token.
  const types::TokenPtr& OwnWholeInto(uint32_t i, types::TokenPtr& spare) const {
    types::WriteWholeNumberInto(spare, Own()[i].whole.kind, Own()[i].whole.value);
    return spare;
  }
  Result<types::TokenPtr> GetVar(const types::VarKey& key) const {
    if (vars_) return vars_->Get(key);
    const int i = OwnVar(key);
    return i >= 0 ? OwnValue(static_cast<uint32_t>(i)) : types::TokenPtr{};
  }
  // A table made here comes from make(). A token let go of for a whole number kept by value goes
  // to *recycle when given and empty.
  template <class Make>
  [[gnu::always_inline]] Status SetVar(const types::VarKey& key, types::TokenPtr value, Make&& make,
                                       types::TokenPtr* recycle = nullptr) {
    if (!vars_) {
      // A redirection is the table's to follow.
      if (!IsRedirect(value)) {
        if (const int i = OwnVar(key); i >= 0) {
          StoreOwn(static_cast<uint32_t>(i), value, recycle);
          return {};  // the replaced value goes here
        }
        if (AddOwnVar(key, value, recycle)) return {};
      }
      MoveOwnVarsToTable(make());
    }
    return vars_->Set(key, std::move(value));
  }
  Status SetVar(const types::VarKey& key, types::TokenPtr value) {
    return SetVar(key, std::move(value), [] { return types::NewLogoVarTable(); });
  }
  [[gnu::always_inline]] types::LogoVarTable::Replaced ReplaceVar(const types::VarKey& key,
                                                                  const types::TokenPtr& value,
                                                                  types::TokenPtr* take) {
    using Replaced = types::LogoVarTable::Replaced;
    if (vars_) return vars_->Replace(key, value, take);
    const int i = OwnVar(key);
    if (i < 0) return Replaced::kAbsent;
    const auto at = static_cast<uint32_t>(i);
    if (!OwnIsWhole(at) && !OwnToken(at)) return Replaced::kOther;
    if (IsRedirect(take ? *take : value)) {
      MoveOwnVarsToTable();
      return vars_->Replace(key, value, take);
    }
    types::TokenPtr given = take ? std::move(*take) : value;
    StoreOwn(at, given);
    return Replaced::kStored;
  }
  // Whether accept(name) holds for every variable's name; as LogoVarTable::OnlyNames for a table.
  template <class Accept>
  bool OnlyVarNames(Accept&& accept) const {
    if (vars_) return vars_->OnlyNames(accept);
    for (uint32_t i = 0; i < ownCount_; ++i) {
      if (!accept(std::string_view(Own()[i].text, ownLens_[i]))) return false;
    }
    return true;
  }

  // The next cursor position after the current statement; (-1, -1) when the scope is done. The
  // next statement of the body is found inline; the end of the body and a repeat's next pass
  // out of line.
  [[gnu::always_inline]] std::pair<int64_t, int64_t> GetNext() {
    if (!Break && ProcLine >= 0 && ProcRef) [[likely]] {
      const auto& lines = ProcRef->Lines;
      const int64_t count = static_cast<int64_t>(lines.size());
      if (ProcLine < count) [[likely]] {
        const auto& line = lines[static_cast<size_t>(ProcLine)];
        const int64_t stmts = line ? static_cast<int64_t>(line->Statements.size()) : 0;
        if (ProcStmt + 1 < stmts) return {ProcLine, ProcStmt + 1};
        if (ProcLine + 1 < count) return {ProcLine + 1, 0};
      }
    }
    return GetNextOutOfBody();
  }
  // The statement under the cursor; none outside the body.
  types::TokenListPtr CurrentStatement() const;
  const std::string& ProcName() const;
  // Whether whole numbers are kept by value: deep in a recursion, where the bytes of a level
  // count; nearer the top a token stays, as a read then costs no new token.
  void KeepWholes(bool keep) {
    ownWhole_ = keep ? (ownWhole_ | kWholesKept) : (ownWhole_ & ~kWholesKept);
  }
  // Whether the scope runs a typed line's own procedure, whose scope values live in the globals.
  bool RunsImmediate() const {
    if (!ProcRef) return false;
    // Told by its length and third byte for most names (a block's begin "__"), as every if asks.
    static constexpr std::string_view kPrefix = "__immediate";
    const std::string& name = ProcRef->Name;
    return name.size() >= kPrefix.size() && name[2] == 'i' &&
           std::string_view(name).starts_with(kPrefix);
  }

 protected:
  // A variable held in the scope: its value and its name of up to kOwnName bytes, padded with
  // zero bytes as a key's words are. The value is a token, or (its bit set in ownWhole_) a whole
  // number's kind and value in the token's room.
  static constexpr size_t kOwnName = types::VarKey::kShort;
  struct OwnWhole {
    int64_t value;
    types::TokenType kind;
  };
  struct OwnVarEntry {
    union {
      types::TokenPtr token;
      OwnWhole whole;
    };
    char text[kOwnName];
    OwnVarEntry() : token() {}
    ~OwnVarEntry() {}
    uint64_t Word(int i) const {
      uint64_t w;
      __builtin_memcpy(&w, text + 8 * i, sizeof w);
      return w;
    }
  };
  // A record with n slots: they follow it in memory (SlottedScope).
  explicit LogoScope(uint8_t n) : ownCap_(n) {}
  // Every entry back to an empty token; a scope without any is told inline.
  [[gnu::always_inline]] void DropOwnVars() noexcept {
    if (ownCount_ != 0) DropOwnVarsHeld();
    ownWhole_ = 0;
  }
  void DropOwnVarsHeld() noexcept {
    for (uint32_t i = 0; i < ownCount_; ++i) {
      if (OwnIsWhole(i)) {
        std::construct_at(&Own()[i].token);
      } else {
        Own()[i].token.reset();
      }
    }
    ownWhole_ = 0;
    ownCount_ = 0;
  }

 private:
  // The slots, just past the record.
  [[gnu::always_inline]] OwnVarEntry* Own() {
    return reinterpret_cast<OwnVarEntry*>(reinterpret_cast<char*>(this) + sizeof(LogoScope));
  }
  [[gnu::always_inline]] const OwnVarEntry* Own() const {
    return reinterpret_cast<const OwnVarEntry*>(reinterpret_cast<const char*>(this) +
                                                sizeof(LogoScope));
  }
  [[gnu::always_inline]] static bool IsRedirect(const types::TokenPtr& token) {
    return token && token->Type == types::TokenType::VARPOINTER && token->TableRef();
  }
  // The entry that holds the name, or -1.
  [[gnu::always_inline]] int OwnVar(const types::VarKey& key) const {
    if (ownCount_ == 0) return -1;
    const size_t n = key.View().size();
    if (n > kOwnName) return -1;
    const uint64_t w0 = key.Word(0), w1 = key.Word(1);
    for (uint32_t i = 0; i < ownCount_; ++i) {
      const OwnVarEntry& e = Own()[i];
      if (ownLens_[i] == n && e.Word(0) == w0 && e.Word(1) == w1) return static_cast<int>(i);
    }
    return -1;
  }
  bool OwnIsWhole(uint32_t i) const { return (ownWhole_ >> i) & 1u; }
  const types::TokenPtr& OwnToken(uint32_t i) const { return Own()[i].token; }
  // The entry's value as a token: a whole number held by value is made again.
  [[gnu::always_inline]] types::TokenPtr OwnValue(uint32_t i) const {
    if (OwnIsWhole(i)) [[unlikely]]
      return types::NewWholeNumberToken(Own()[i].whole.kind, Own()[i].whole.value);
    return Own()[i].token;
  }
  // Stores value in a live entry; the token replaced, if any, is left in value.
  [[gnu::always_inline]] void StoreOwn(uint32_t i, types::TokenPtr& value,
                                       types::TokenPtr* recycle = nullptr) {
    OwnVarEntry& e = Own()[i];
    if (OwnIsWhole(i)) {
      std::construct_at(&e.token);
      ownWhole_ &= ~(1u << i);
    }
    e.token.swap(value);
    KeepWhole(i, recycle);
  }
  // A whole number that the entry alone holds is kept as its kind and value: the token goes, to
  // *recycle when that is given and empty.
  [[gnu::always_inline]] void KeepWhole(uint32_t i, types::TokenPtr* recycle = nullptr) {
    if (!(ownWhole_ & kWholesKept)) return;
    OwnVarEntry& e = Own()[i];
    types::Token* t = e.token.get();
    if (!t || (t->Type != types::TokenType::INTEGER && t->Type != types::TokenType::NUMBER)) return;
    OwnWhole w{};
    if (e.token.use_count() != 1 || !types::PlainWholeNumber(*t, w.kind, w.value)) return;
    if (recycle && !*recycle) recycle->swap(e.token);
    std::destroy_at(&e.token);
    e.whole = w;
    ownWhole_ |= 1u << i;
  }
  // Adds a missing variable to the scope when it fits there; false, changing nothing, otherwise.
  [[gnu::always_inline]] bool AddOwnVar(const types::VarKey& key, types::TokenPtr& value,
                                        types::TokenPtr* recycle = nullptr) {
    const size_t n = key.View().size();
    if (ownCount_ >= ownCap_ || n > kOwnName) return false;
    InputsOnly = false;
    const uint32_t i = ownCount_;
    OwnVarEntry& e = Own()[i];
    const uint64_t w[2] = {key.Word(0), key.Word(1)};
    __builtin_memcpy(e.text, w, sizeof w);
    e.token.swap(value);  // the entry's value was empty
    ownLens_[ownCount_++] = static_cast<uint8_t>(n);
    KeepWhole(i, recycle);
    return true;
  }
  // GetNext past the body's last statement, or for a scope that is done or broken off.
  std::pair<int64_t, int64_t> GetNextOutOfBody();
  // Makes the table (made, when given) and moves the variables held in the scope into it.
  void MoveOwnVarsToTable(types::LogoVarTablePtr made = nullptr);

  std::unique_ptr<ScopeSide> side_;  // made on first use
  types::LogoVarTablePtr vars_;

  template <uint8_t N>
  friend struct SlottedScope;
};

// A scope record with n slots for variables (at most kOwnVars), held just past the record's
// fields. A procedure's scope has as many as the procedure has inputs.
template <uint8_t N>
struct SlottedScope final : LogoScope {
  static_assert(N >= 1 && N <= kOwnVars);
  SlottedScope() : LogoScope(N) {
    static_assert(sizeof(SlottedScope) == sizeof(LogoScope) + sizeof(room_));
    static_assert(sizeof(LogoScope) % alignof(OwnVarEntry) == 0);
    for (uint32_t i = 0; i < N; ++i) std::construct_at(Own() + i);
  }
  ~SlottedScope() { DropOwnVars(); }

 private:
  alignas(OwnVarEntry) unsigned char room_[N * sizeof(OwnVarEntry)];
};

using LogoScopePtr = std::shared_ptr<LogoScope>;

inline constexpr int64_t kMaxScopes = 1'048'576;

class LogoStack;

// A driver's current scope. Set from a stack's entry (Borrow), it refers to the entry, which holds
// the scope alive: the stack gives it a reference of its own before that entry is dropped or
// replaced. Set from anything else, it holds a reference of its own. Reads as a LogoScopePtr; a
// copy holds a reference of its own.
class CurrentScope {
 public:
  CurrentScope() = default;
  CurrentScope(std::nullptr_t) {}  // NOLINT: reads as an empty pointer
  CurrentScope(const LogoScopePtr& scope) : own_(scope), p_(scope.get()) {}  // NOLINT: as above
  CurrentScope(const CurrentScope& other) : own_(*other.ref_), p_(other.p_) {}
  ~CurrentScope() { Unwatch(); }
  CurrentScope& operator=(const CurrentScope& other) { return *this = *other.ref_; }
  CurrentScope& operator=(const LogoScopePtr& scope) {
    LogoScopePtr held = scope;  // scope may be the entry borrowed, or own_
    return *this = std::move(held);
  }
  CurrentScope& operator=(LogoScopePtr&& scope) {
    Unwatch();
    own_ = std::move(scope);
    ref_ = &own_;
    p_ = own_.get();
    return *this;
  }
  CurrentScope& operator=(std::nullptr_t) { return *this = LogoScopePtr(); }
  // Refers to the stack's entry (an entry of that stack, or an empty pointer that outlives it).
  [[gnu::always_inline]] inline void Borrow(LogoStack& stack, const LogoScopePtr& entry);

  LogoScope* get() const { return p_; }
  LogoScope* operator->() const { return p_; }
  LogoScope& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator const LogoScopePtr&() const { return *ref_; }  // NOLINT: reads as the pointer
  friend bool operator==(const CurrentScope& a, const LogoScopePtr& b) { return a.p_ == b.get(); }
  friend bool operator==(const CurrentScope& a, const CurrentScope& b) { return a.p_ == b.p_; }
  friend bool operator==(const CurrentScope& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  friend class LogoStack;
  // The entry borrowed is about to go: the scope is held here from now on.
  inline void Keep();
  inline void Unwatch();

  LogoScopePtr own_;
  const LogoScopePtr* ref_ = &own_;
  LogoScope* p_ = nullptr;
  LogoStack* from_ = nullptr;  // the stack whose entry is borrowed, which knows this
};

// The scopes are held in chunks that keep their places, each twice the one before, so that a
// deep stack never copies its entries and touches only the memory its entries use.
class LogoStack {
 public:
  LogoStack() = default;
  LogoStack(const LogoStack&) = delete;
  LogoStack& operator=(const LogoStack&) = delete;
  ~LogoStack();
  // Appends, or fails with "stack exceeded" and changes nothing when the stack is full.
  [[gnu::always_inline]] Status Push(LogoScopePtr scope) {
    if (size_ >= kMaxScopes) return Full();
    if (size_ == 0 || top_ + 1 == end_) [[unlikely]] {
      PushSlow(std::move(scope));
    } else {
      ::new (++top_) LogoScopePtr(std::move(scope));
    }
    ++size_;
    ++pushes_;
    Publish();
    return {};
  }
  // The top entry becomes scope; the one it held is given back. Counted as a push. The stack is
  // not empty.
  // A CurrentScope that borrows the top refers to the new entry.
  [[gnu::always_inline]] LogoScopePtr ReplaceTop(LogoScopePtr scope) {
    top_->swap(scope);
    if (borrower_ && borrower_->ref_ == top_) borrower_->p_ = top_->get();
    ++pushes_;
    return scope;
  }
  // The top entry's record was made a new scope in place: counted as a push, as ReplaceTop is.
  void RenewTop() { ++pushes_; }
  // How many scopes were ever pushed: unchanged while the stack only shrinks.
  uint64_t Pushes() const { return pushes_; }
  [[gnu::always_inline]] LogoScopePtr Pop() {
    if (size_ == 0) return nullptr;
    KeepBorrowed();
    LogoScopePtr top = std::move(*top_);
    DropTopKept();
    Publish();
    return top;
  }
  // Top, Bottom and Get refer into the stack (or to an empty pointer) until it next changes.
  const LogoScopePtr& Top() const { return size_ != 0 ? *top_ : None(); }
  const LogoScopePtr& Bottom() const { return size_ != 0 ? chunks_[0][0] : None(); }
  const LogoScopePtr& Get(int64_t i) const { return i >= 0 && i < size_ ? At(i) : None(); }
  // Get(Size() - 1 - k): the entries of the top's chunk are read in place, without finding it.
  [[gnu::always_inline]] const LogoScopePtr& FromTop(int64_t k) const {
    if (k >= 0 && size_ != 0 && k <= top_ - begin_) [[likely]]
      return top_[-k];
    return Get(size_ - 1 - k);
  }
  // The nearest scope from the top that is not virtual (a block's is), the bottom one not
  // counted; the bottom one when there is none.
  [[gnu::always_inline]] const LogoScopePtr& NearestProc() const {
    for (int64_t k = 0; k < size_ - 1; ++k) {
      const LogoScopePtr& s = FromTop(k);
      if (!s->Virtual) return s;
    }
    return Bottom();
  }
  int64_t Size() const { return size_; }
  void Empty();
  // Drops scopes from the top until at most size remain.
  void Truncate(int64_t size);
  // Every later change of the size is also written to the mirror, which other threads may read;
  // none detaches it.
  void SetMirror(std::shared_ptr<std::atomic<int64_t>> mirror);

 private:
  // The first chunk's entries; chunk k holds the entries from kChunk * (2^k - 1) on.
  static constexpr int64_t kChunk = 32;
  static const LogoScopePtr& None();
  static Status Full();
  [[gnu::always_inline]] static size_t ChunkOf(int64_t i) {
    return static_cast<size_t>(std::bit_width(static_cast<uint64_t>(i / kChunk + 1))) - 1;
  }
  static int64_t ChunkStart(size_t k) { return kChunk * ((int64_t{1} << k) - 1); }
  [[gnu::always_inline]] LogoScopePtr& At(int64_t i) const {
    const size_t k = ChunkOf(i);
    return chunks_[k][i - ChunkStart(k)];
  }
  // A CurrentScope that borrows the top entry holds the scope itself from now on.
  [[gnu::always_inline]] void KeepBorrowed() {
    if (borrower_ && borrower_->ref_ == top_) [[unlikely]]
      borrower_->Keep();
  }
  // The top entry ended; the chunks past the one above the new top are given back.
  void DropTop() {
    KeepBorrowed();
    DropTopKept();
  }
  // DropTop once no CurrentScope borrows the top.
  [[gnu::always_inline]] void DropTopKept() {
    std::destroy_at(top_);
    --size_;
    if (top_ != begin_) [[likely]] {
      --top_;
    } else {
      PopSlow();
    }
  }
  // Push and DropTop where the top moves to another chunk, or the stack was or becomes empty.
  void PushSlow(LogoScopePtr scope);
  void PopSlow();
  void Grow();
  void Shrink();
  void Publish() {
    if (mirror_) mirror_->store(size_, std::memory_order_relaxed);
  }

  std::vector<LogoScopePtr*> chunks_;  // each made by Grow, its entries unmade past the top
  // The top entry (null when none is), and the bounds of the chunk that holds it.
  LogoScopePtr* top_ = nullptr;
  LogoScopePtr* begin_ = nullptr;
  LogoScopePtr* end_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  uint64_t pushes_ = 0;
  std::shared_ptr<std::atomic<int64_t>> mirror_;
  CurrentScope* borrower_ = nullptr;  // the one that borrows an entry, if any

  friend class CurrentScope;
};

using LogoStackPtr = std::shared_ptr<LogoStack>;

[[gnu::always_inline]] inline void CurrentScope::Borrow(LogoStack& stack,
                                                        const LogoScopePtr& entry) {
  if (from_ != &stack) [[unlikely]] {
    Unwatch();
    // One borrower a stack: another that borrows from it holds its scope itself.
    if (stack.borrower_) stack.borrower_->Keep();
    stack.borrower_ = this;
    from_ = &stack;
  }
  if (own_) [[unlikely]]
    own_.reset();
  ref_ = &entry;
  p_ = entry.get();
}

inline void CurrentScope::Keep() {
  own_ = *ref_;
  ref_ = &own_;
  Unwatch();
}

inline void CurrentScope::Unwatch() {
  if (from_) {
    from_->borrower_ = nullptr;
    from_ = nullptr;
  }
}

}  // namespace gq::logo
