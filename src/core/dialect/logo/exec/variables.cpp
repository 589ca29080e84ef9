// Variable lookup: the current scope, the procedure scope and its private table, the current
// turtle's globals and the shared table, in that order. Not dynamic scoping: the locals of
// calling procedures are never searched.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/two_way_set.h"

namespace gq::logo {
namespace {

using types::LogoVarTable;
using types::LogoVarTablePtr;
using types::TokenPtr;

// The value of a name present in the table (following a redirection), or none.
TokenPtr ValueIn(const LogoVarTablePtr& table, std::string_view name) {
  // An absent name and a name held with a null value both come back as null, so callers cannot
  // tell the two apart.
  auto got = types::Get(table, name);
  return got ? *got : nullptr;
}

}  // namespace

// GetProcScope inline.
[[gnu::always_inline]] inline const LogoScopePtr& LogoDriver::ProcScopeNow() const {
  return Stack->NearestProc();
}

// The globals the memo holds when it is still good for the turtle; checked in place, since the
// look-up of every global variable comes here.
[[gnu::always_inline]] inline const LogoVarTablePtr* LogoDriver::KeptGlobals(
    TurtleMemo& kept, const TurtleWorld* world, const std::string& turtle) {
  // The world is compared before it is dereferenced for its version. A version of 0 never counts
  // as a match, so a world that reports 0 has its globals fetched anew at each call.
  if (!kept.hasGlobals || kept.world != world || !MemoIsFor(kept, turtle)) return nullptr;
  const uint64_t version = world->Version();
  return version != 0 && kept.version == version ? &kept.globals : nullptr;
}

// Hands out the driver's single memo, emptied first unless it was kept for this very world,
// version and turtle: a memo kept at version 7 is cleared once the world says 8. It fetches
// nothing itself, so a caller must test looked or hasGlobals and run FillTurtleMemo before reading
// an answer.
LogoDriver::TurtleMemo& LogoDriver::TurtleMemoFor(const std::string& turtle) {
  TurtleMemo& m = turtleMemo_;
  const TurtleWorld* world = services.World.get();
  const uint64_t version = world->Version();
  if (version == 0 || m.world != world || m.version != version || m.name != turtle) {
    m.world = world;
    m.version = version;
    m.name = turtle;
    m.interned = nullptr;
    m.looked = m.hasGlobals = false;
    m.lookup = {};
    m.globals.reset();
  }
  return m;
}

// The reference points into the one memo, so a later look-up for another turtle or a newer version
// overwrites what it refers to. Copy the answer if it must outlast that.
const TurtleLookup& LogoDriver::LookupTurtle(const std::string& turtle) {
  if (const TurtleLookup* kept = KeptLookup(turtle)) return *kept;
  TurtleMemo& m = TurtleMemoFor(turtle);
  if (!m.looked) FillTurtleMemo(m, turtle);
  return m.lookup;
}

// A memo kept for a world that counts its changes takes both answers from one search: a run
// for a new turtle asks for both.
void LogoDriver::FillTurtleMemo(TurtleMemo& m, const std::string& turtle) {
  // With version 0 the two answers are fetched by separate searches below.
  if (m.version != 0 && !m.looked && !m.hasGlobals) {
    m.lookup = services.World->LookupWithGlobals(turtle, m.globals);
    m.looked = m.hasGlobals = true;
    return;
  }
  if (!m.looked) {
    m.lookup = services.World->Lookup(turtle);
    m.looked = true;
  }
  if (!m.hasGlobals) {
    m.globals = services.World->Globals(turtle);
    m.hasGlobals = true;
  }
}

// Copies the memo out only when both answers are filled in and the world still has the version
// they were taken at. On false, out is left untouched. World and version go along so that
// LoadTurtleAnswers can tell whether the answers still hold.
bool LogoDriver::SaveTurtleAnswers(const std::string& turtle, TurtleAnswers& out) const {
  const TurtleMemo& m = turtleMemo_;
  const TurtleWorld* world = services.World.get();
  if (!m.looked || !m.hasGlobals || m.world != world || m.name != turtle || m.version == 0 ||
      m.version != world->Version())
    return false;
  out.World = world;
  out.Version = m.version;
  out.Lookup = m.lookup;
  out.Globals = m.globals;
  return true;
}

void LogoDriver::LoadTurtleAnswers(const std::string& turtle, const TurtleAnswers& in) {
  const TurtleWorld* world = services.World.get();
  // Answers saved at version 12 are taken while the world still says 12 and ignored once it says
  // 13; the memo then stays as it was. The turtle's name is not compared with anything here, so
  // the caller must pass the one the answers were saved for.
  if (!world || in.World != world || in.Version == 0 || in.Version != world->Version()) return;
  TurtleMemo& m = turtleMemo_;
  m.world = world;
  m.version = in.Version;
  m.name = turtle;
  m.interned = nullptr;
  m.looked = m.hasGlobals = true;
  m.lookup = in.Lookup;
  m.globals = in.Globals;
}

// The slow path behind TurtleGlobals and TurtleGlobalsNow: it renews the memo when it is stale and
// fills it when empty. The result refers to the memo's own pointer, which the next refill
// replaces.
const LogoVarTablePtr& LogoDriver::GlobalsOf(const std::string& turtle) {
  if (const LogoVarTablePtr* kept = KeptGlobals(turtleMemo_, services.World.get(), turtle))
    return *kept;
  TurtleMemo& m = TurtleMemoFor(turtle);
  if (!m.hasGlobals) FillTurtleMemo(m, turtle);
  return m.globals;
}

// The inline form of TurtleGlobals for the variable look-ups in this file. Without a current scope
// the driver's own turtleId names the turtle.
[[gnu::always_inline]] inline const LogoVarTablePtr& LogoDriver::TurtleGlobalsNow() {
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  if (const LogoVarTablePtr* kept = KeptGlobals(turtleMemo_, services.World.get(), turtle))
      [[likely]]
    return *kept;
  return GlobalsOf(turtle);
}

// The table may be null, so callers test it before use.
const LogoVarTablePtr& LogoDriver::TurtleGlobals() {
  // The current turtle's name as it is held, without the copy GetTurtle makes.
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  if (const LogoVarTablePtr* kept = KeptGlobals(turtleMemo_, services.World.get(), turtle))
    return *kept;
  return GlobalsOf(turtle);
}

namespace {

// home is null when the caller wants the value alone. The constant true lets the searches return
// the result directly.
[[gnu::always_inline]] inline bool FoundIn(const LogoVarTablePtr& table, LogoVarTablePtr* home) {
  if (home) *home = table;
  return true;
}

// The home of a variable found in a scope is its table, made when the scope held it.
[[gnu::always_inline]] inline bool FoundIn(LogoScope& scope, LogoVarTablePtr* home) {
  // Vars is asked for only when home is wanted, so a look-up for the value alone does not cause a
  // table to be made for the scope.
  if (home) *home = scope.Vars();
  return true;
}

// Whether the two scopes' variables are one set: one scope, or one table.
[[gnu::always_inline]] inline bool SameVars(const LogoScope* a, const LogoScope& b) {
  // Two scopes that both lack a table must not count as one, hence the test for a table before the
  // comparison. Without it the procedure scope's variables would be skipped whenever neither scope
  // had a table yet.
  return a == &b || (a && a->TableIfAny() && a->TableIfAny() == b.TableIfAny());
}

}  // namespace

// Gives the value and, if asked, the home of the first table that holds the name. In the scopes
// and the private table presence alone decides, so a local with a null value hides a global of the
// same name; in the globals and the shared table a null value is passed over and the search goes
// on. On a miss value is null and home is left untouched.
[[gnu::always_inline]] inline bool LogoDriver::FindVar(const types::VarKey& key, TokenPtr& value,
                                                       LogoVarTablePtr* home) {
  // One look-up per table: presence and value together. The procedure scope's table is often
  // the current scope's own, looked at once.
  const auto found = [home](auto& table) { return FoundIn(table, home); };
  LogoScope* current = S.get();
  if (current && current->FindVar(key, value)) return found(*current);
  if (const LogoScopePtr& proc = ProcScopeNow()) {
    if (!SameVars(current, *proc) && proc->FindVar(key, value)) return found(*proc);
    if (proc->ProcRef && proc->ProcRef->PVars && proc->ProcRef->PVars->Find(key, value)) {
      return found(proc->ProcRef->PVars);
    }
  }
  if (const auto& globals = TurtleGlobalsNow()) {
    if (globals->Find(key, value) && value) return found(globals);
  }
  const auto shared = SharedVars();
  if (shared && shared->Find(key, value) && value) return found(shared);
  value.reset();
  return false;
}

// The variable functions run on the driver's own thread only; the tables they reach keep their
// own locks for what other drivers share.
LogoDriver::Found LogoDriver::GetVar(std::string_view name) { return GetVar(types::VarKey(name)); }

// On a miss both Table and Value are null. The returned Value is a reference of its own, so a
// caller that wants to change the token in place has to let go of it first, as VarUpdate does.
LogoDriver::Found LogoDriver::GetVar(const types::VarKey& key) {
  Found found;
  (void)FindVar(key, found.Value, &found.Table);
  return found;
}

// Passing no home spares the reference to the table and keeps a scope from having to make one.
[[gnu::flatten]] types::TokenPtr LogoDriver::GetVarValue(const types::VarKey& key) {
  TokenPtr value;
  (void)FindVar(key, value, nullptr);
  return value;
}

// FindVar's walk of the homes, each asked to lend its value; any home that cannot lend it, and a
// key none of the driver's own homes holds, is left to GetVarValue.
const types::TokenPtr* LogoDriver::PeekVarValueWalk(const types::VarKey& key, TokenPtr& spare,
                                                    const types::LogoVarTable*& open,
                                                    bool pastCurrent) {
  // A null result means that no value was lent, not that the variable is absent. After each Peek,
  // missing tells the two cases apart: true moves on to the next home, false means the name is
  // held there but cannot be lent. The walk must stop then, since a later home could only offer a
  // value that this one hides. On a loan from a table, open names the lender.
  bool missing = false;
  LogoScope* current = S.get();
  if (current && !pastCurrent) {
    if (const TokenPtr* held = current->PeekVar(key, spare, open, missing)) return held;
    if (!missing) return nullptr;
  }
  if (const LogoScopePtr& proc = ProcScopeNow()) {
    // This holds with pastCurrent as well: a procedure scope that shares the current scope's
    // variables is not asked again.
    if (!SameVars(current, *proc)) {
      if (const TokenPtr* held = proc->PeekVar(key, spare, open, missing)) return held;
      if (!missing) return nullptr;
    }
    if (proc->ProcRef && proc->ProcRef->PVars) {
      const LogoVarTable& pvars = *proc->ProcRef->PVars;
      if (const TokenPtr* held = pvars.Peek(key, missing)) {
        open = &pvars;
        return held;
      }
      if (!missing) return nullptr;
    }
  }
  if (const auto& globals = TurtleGlobalsNow()) {
    if (const TokenPtr* held = globals->Peek(key, missing)) {
      // An absent value there is passed over, as FindVar passes it.
      if (*held) {
        open = globals.get();
        return held;
      }
      // The peek succeeded but the value is null, so it is ended here: open was not set, and the
      // caller would not know of a peek to end. GetVarValue then goes on to the shared table.
      globals->EndPeek();
      return nullptr;
    }
  }
  return nullptr;
}

namespace {

// The first of the two ways of the word's set.
[[gnu::always_inline]] inline size_t NameKeySet(const types::Token& word, size_t slots) {
  // Picks a set from the token's address, dropping the low four bits and mixing in higher ones.
  // The result is even, the second way being the next slot. With 64 slots, address 0x12340 gives
  // 0x1234 ^ 0x48 = 0x127C, which is 28 modulo 32, so slots 56 and 57. slots must be at least 2,
  // or the modulus would be zero.
  const auto bits = reinterpret_cast<uintptr_t>(&word);
  return (bits >> 4 ^ bits >> 10) % (slots / 2) * 2;
}

}  // namespace

[[gnu::always_inline]] inline const types::VarKey& LogoDriver::KeptKeyOfName(
    const types::Token& word) {
  // The address only chooses the set; the text decides the hit, so a token whose content changed,
  // or a new token at an old address, cannot get another name's key. The array does not exist
  // until the first miss makes it.
  if (keptNameKeys_) [[likely]] {
    KeptNameKey* set = &keptNameKeys_[NameKeySet(word, kKeptNameKeys)];
    if (set[0].Key && SameText(set[0].Text, word.Content)) [[likely]]
      return *TwoWayUse(set, 0).Key;
    if (set[1].Key && SameText(set[1].Text, word.Content)) return *TwoWayUse(set, 1).Key;
  }
  return NewKeyOfName(word);
}

// The returned key lives in the set and lasts until its way is refilled. As it is marked used
// last, the next new word in the same set takes the other way, but the one after that can take
// this one.
const types::VarKey& LogoDriver::NewKeyOfName(const types::Token& word) {
  if (!keptNameKeys_) keptNameKeys_ = std::make_unique<KeptNameKey[]>(kKeptNameKeys);
  KeptNameKey* set = &keptNameKeys_[NameKeySet(word, kKeptNameKeys)];
  bool found = false;
  // A matcher that is always false skips the search KeptKeyOfName has already done and leaves only
  // the choice of way: way 1 when way 0 was used last, otherwise way 0.
  KeptNameKey& kept = TwoWayPick(
      set, [](const KeptNameKey&) { return false; }, found);
  // The old key goes before the text it was made from is overwritten. The new key is made from the
  // entry's own copy, so it does not depend on the word's token staying alive.
  kept.Key.reset();
  kept.Text = word.Content;
  kept.Key.emplace(kept.Text);
  return *kept.Key;
}

const types::VarKey& LogoDriver::KeyOfName(const types::Token& word) { return KeptKeyOfName(word); }

// Uses an order of its own, not FindVar's: when the turtle is CommandContext, the procedure's
// private table comes first, then the procedure scope, then the globals. For other turtles only
// the globals are read. A null value at one step lets the next be tried, and neither the current
// scope as such nor the shared table is searched.
types::TokenPtr LogoDriver::ThingValue(const types::VarKey& key) {
  TokenPtr value;
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  if (turtle == CommandContext) {
    if (const LogoScopePtr& proc = ProcScopeNow()) {
      if (proc->ProcRef && proc->ProcRef->PVars) (void)proc->ProcRef->PVars->Find(key, value);
      if (!value) (void)proc->FindVar(key, value);
    }
  }
  if (!value) {
    if (const LogoVarTablePtr& globals = TurtleGlobalsNow()) (void)globals->Find(key, value);
  }
  return value;
}

namespace {

// One table's part of ReplaceVar: true when the table decides, r saying how.
[[gnu::always_inline]] inline bool ReplaceAt(LogoVarTable* table, const types::VarKey& key,
                                             const TokenPtr& value, TokenPtr* take,
                                             LogoVarTable::Replaced& r) {
  // A null table counts as one that lacks the name, so callers can pass an optional table without
  // testing it.
  r = table ? table->Replace(key, value, take) : LogoVarTable::Replaced::kAbsent;
  return r != LogoVarTable::Replaced::kAbsent;
}

// The same for a scope's variables.
[[gnu::always_inline]] inline bool ReplaceAt(LogoScope* scope, const types::VarKey& key,
                                             const TokenPtr& value, TokenPtr* take,
                                             LogoVarTable::Replaced& r) {
  r = scope ? scope->ReplaceVar(key, value, take) : LogoVarTable::Replaced::kAbsent;
  return r != LogoVarTable::Replaced::kAbsent;
}

}  // namespace

[[gnu::always_inline]] inline bool LogoDriver::ReplaceVarNow(const types::VarKey& key,
                                                             const TokenPtr& value,
                                                             TokenPtr* take) {
  using Replaced = LogoVarTable::Replaced;
  // The tables of FindVar in its order; the first that holds the name decides.
  Replaced r = Replaced::kAbsent;
  LogoScope* current = S.get();
  // False has two meanings for the caller: no table holds the name, or the first that does would
  // not store the value this way. In the second case the search still ends here, so a hidden
  // variable further out is never changed instead.
  if (ReplaceAt(current, key, value, take, r)) return r == Replaced::kStored;
  if (const LogoScopePtr& proc = ProcScopeNow()) {
    if (!SameVars(current, *proc) && ReplaceAt(proc.get(), key, value, take, r))
      return r == Replaced::kStored;
    if (proc->ProcRef && ReplaceAt(proc->ProcRef->PVars.get(), key, value, take, r))
      return r == Replaced::kStored;
  }
  if (ReplaceAt(TurtleGlobalsNow().get(), key, value, take, r)) return r == Replaced::kStored;
  return ReplaceAt(SharedVars().get(), key, value, take, r) && r == Replaced::kStored;
}

bool LogoDriver::ReplaceVar(const types::VarKey& key, const TokenPtr& value) {
  return ReplaceVarNow(key, value, nullptr);
}

// The caller's value is also handed over as take, so do not count on it still holding the token
// afterwards.
bool LogoDriver::ReplaceNamed(const types::Token& word, TokenPtr& value) {
  return ReplaceVarNow(KeptKeyOfName(word), value, &value);
}

// Without global, an existing variable is changed in the home where the search finds it, and a new
// name goes to the turtle's globals. With global, the homes are not searched, so a local of the
// same name keeps its value.
void LogoDriver::SetVar(const std::string& name, const TokenPtr& value, bool global) {
  if (!global) {
    const types::VarKey key(name);
    if (ReplaceVar(key, value)) return;
    // ReplaceVar also fails when a home holds the name but did not store the value, so the home is
    // looked up again and given a full Set there.
    auto found = GetVar(key);
    if (found.Table) {
      (void)found.Table->Set(key, value);
      return;
    }
  }
  if (auto globals = TurtleGlobals()) (void)globals->Set(name, value);
}

void LogoDriver::SetVarShared(const std::string& name, const TokenPtr& value) {
  (void)SharedVars()->Set(name, value);
}

TokenPtr LogoDriver::GetVarScope(std::string_view name) { return GetVarScope(types::VarKey(name)); }

// Reads one home only: the current scope, or the turtle's globals when there is no scope or it
// runs immediate input. Nothing further out is searched.
TokenPtr LogoDriver::GetVarScope(const types::VarKey& key) {
  if (S && !S->RunsImmediate()) {
    auto got = S->GetVar(key);
    return got ? *got : nullptr;
  }
  const LogoVarTablePtr& globals = TurtleGlobals();
  if (!globals) return nullptr;
  auto got = globals->Get(key);
  return got ? *got : nullptr;
}

void LogoDriver::SetVarScope(std::string_view name, const TokenPtr& value) {
  SetVarScope(types::VarKey(name), value);
}

// Chooses the home by the same test as GetVarScope, so a value set here is looked for in the same
// place there.
void LogoDriver::SetVarScope(const types::VarKey& key, const TokenPtr& value) {
  if (LogoScope* scope = S.get(); scope && !scope->RunsImmediate()) {
    // A block's test is held in the scope; a table it needs is a spare one.
    (void)scope->SetVar(key, value, [this] { return TakeVarTable(); });
    return;
  }
  if (const auto& globals = TurtleGlobals()) (void)globals->Set(key, value);
}

// Does not look for an existing variable: inside a real procedure the name becomes its local even
// when a global has the same name. With a virtual scope or none, the globals take it.
void LogoDriver::SetProcScopedVar(const std::string& name, const TokenPtr& value) {
  auto proc = GetProcScope();
  if (proc && !proc->Virtual) {
    (void)proc->VarsMade()->Set(name, value);
    return;
  }
  if (auto globals = TurtleGlobals()) (void)globals->Set(name, value);
}

void LogoDriver::SetVarLocal(const std::string& name, const TokenPtr& value) {
  SetProcScopedVar(name, value);
}

// With dontUpdate a name already in the private table keeps its value, so a starting value is
// stored once and later calls leave it alone. Outside a real procedure nothing is stored.
void LogoDriver::SetProcPrivateVar(const std::string& name, const TokenPtr& value,
                                   bool dontUpdate) {
  auto proc = GetProcScope();
  if (!proc || proc->Virtual || !proc->ProcRef) return;
  // As in VarPrivates, OwnAppliedBlock comes before a first private table is attached, and pvars
  // is bound only after it has run.
  if (!proc->ProcRef->PVars) OwnAppliedBlock(*proc);
  auto& pvars = proc->ProcRef->PVars;
  if (pvars && pvars->Exists(name) && dontUpdate) return;
  if (!pvars) pvars = types::NewLogoVarTable();
  (void)pvars->Set(name, value);
}

bool LogoDriver::HasLocal(const std::string& name) {
  auto proc = GetProcScope();
  return proc && !proc->Virtual && types::Exists(proc->Vars(), name);
}

bool LogoDriver::HasPrivate(const std::string& name) {
  auto proc = GetProcScope();
  return proc && !proc->Virtual && proc->ProcRef && types::Exists(proc->ProcRef->PVars, name);
}

bool LogoDriver::HasGlobal(const std::string& name) { return types::Exists(TurtleGlobals(), name); }

// Merges into a new table in the reverse of the search order: globals, then the private table,
// then the procedure's locals. The shared table is left out, and so are the variables of a current
// scope that is not the procedure's own.
LogoVarTablePtr LogoDriver::GetFlattenedVars() {
  auto table = types::NewLogoVarTable();
  std::string current;
  if (auto globals = TurtleGlobals()) {
    (void)table->ReceiveFrom(*globals);
    current = globals->GetNamespace();
  }
  if (auto proc = GetProcScope()) {
    if (proc->ProcRef && proc->ProcRef->PVars) (void)table->ReceiveFrom(*proc->ProcRef->PVars);
    if (const auto& vars = proc->Vars()) (void)table->ReceiveFrom(*vars);
  }
  // Set last, so that the namespace is not yet in force on the new table while it takes in the
  // others' names.
  if (!current.empty()) table->SetNamespace(current);
  return table;
}

std::vector<std::string> LogoDriver::GetVarNames() { return GetFlattenedVars()->GetNames(); }

std::vector<std::string> LogoDriver::GetTableNames() {
  return GetFlattenedVars()->GetNamesFilter([](const std::string&, const TokenPtr& value) {
    return value && value->Type == types::TokenType::TABLE;
  });
}

// Gives a copy, or an empty table when there are no locals, so adding or removing names in the
// result leaves the procedure's own table alone.
LogoVarTablePtr LogoDriver::GetLocalVars() {
  auto proc = GetProcScope();
  if (proc && proc->Vars()) return proc->Vars()->Copy();
  return types::NewLogoVarTable();
}

void LogoDriver::SetNamespace(const std::string& name) {
  types::SetNamespace(TurtleGlobals(), name);
}

std::string LogoDriver::GetNamespace() {
  auto globals = TurtleGlobals();
  return globals ? globals->GetNamespace() : "";
}

// The namespace is a setting of the whole globals table, so it is switched for one Set and then
// put back. The status is kept until after that, so a failed Set restores the previous namespace
// too.
Status LogoDriver::SetNamespaceVar(const std::string& ns, const std::string& name,
                                   const TokenPtr& value) {
  auto globals = TurtleGlobals();
  if (!globals) return Fail("no such turtle");
  const std::string previous = globals->GetNamespace();
  globals->SetNamespace(ns);
  auto status = globals->Set(name, value);
  globals->SetNamespace(previous);
  return status;
}

TokenPtr LogoDriver::GetNamespaceVar(const std::string& ns, const std::string& name) {
  auto globals = TurtleGlobals();
  if (!globals) return nullptr;
  const std::string previous = globals->GetNamespace();
  globals->SetNamespace(ns);
  // Read before the previous namespace is put back, since the name is looked up under the one in
  // force.
  auto value = ValueIn(globals, name);
  globals->SetNamespace(previous);
  return value;
}

// The counterpart of SetProcScopedVar. Inside a real procedure a name missing from its locals
// gives null, even when a global of that name exists.
TokenPtr LogoDriver::GetProcScopedVar(const std::string& name) {
  auto proc = GetProcScope();
  if (proc && !proc->Virtual) return ValueIn(proc->Vars(), name);
  return ValueIn(TurtleGlobals(), name);
}

bool LogoDriver::HasShared(const std::string& name) {
  // A shared name with a null value counts as not there, in line with FindVar, which passes it
  // over.
  return ValueIn(SharedVars(), name) != nullptr;
}

std::vector<std::string> LogoDriver::GetShareNames() { return SharedVars()->GetNames(); }

}  // namespace gq::logo
