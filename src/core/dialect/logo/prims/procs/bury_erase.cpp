/*
 * Edits and lists the procedure tables of the driver's family, which map an owner to a table of
 * procedures by name, and sets the buried marks on procedures and globals. Code here that touches
 * the store directly holds procMutex exclusively, for reading too. Owners and names are keyed in
 * lower case, so they are lowered before a lookup or an erase.
 */
#include "core/dialect/logo/prims/procs/bury_erase.h"

#include <mutex>
#include <shared_mutex>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

// The caller must hold procMutex. The keys are copied, so the result stays valid after the lock is
// released.
std::vector<std::string> BuryKeys(const ProcStore& store, const std::string& owner) {
  const auto it = store.find(owner);
  std::vector<std::string> keys;
  if (it == store.end() || !it->second) return keys;
  for (const auto& [key, proc] : *it->second) keys.push_back(key);
  return keys;
}

// Every table replaced by one that keeps the dot procedures, or all of a kept owner's.
template <class Keep>
void BuryKeepOnly(LogoDriver& d, Keep keepAll) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  for (auto& [owner, table] : *FamilyOf(d)->Procs) {
    auto kept = std::make_shared<types::ProcManager>();
    if (table) {
      for (const auto& [key, proc] : *table) {
        if (keepAll(owner) || key.starts_with('.')) (*kept)[key] = proc;
      }
    }
    // A new table is put in place instead of emptying the old one, so whoever still holds the old
    // pointer sees it unchanged. A null table becomes an empty one.
    table = std::move(kept);
  }
}

}  // namespace

void SetBuryProc(LogoDriver& d, const std::string& name, bool buried) {
  // A name the turtle cannot find changes nothing.
  if (auto p = GetProcTurtle(d, GetTurtle(d), name)) p->Buried = buried;
}

void SetBuryVar(LogoDriver& d, const std::string& name, bool buried) {
  (void)WithGlobals(d, "", [&](const types::LogoVarTablePtr& table) -> Status {
    if (buried)
      table->Bury(name);
    else
      table->Unbury(name);
    return {};
  });
}

void SetBuryAllProcs(LogoDriver& d, bool bury) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  const auto it = FamilyOf(d)->Procs->find(types::LowerCase(GetTurtle(d)));
  if (it == FamilyOf(d)->Procs->end() || !it->second) return;
  for (auto& [key, proc] : *it->second) {
    if (proc) proc->Buried = bury;
  }
}

void SetBuryAllVars(LogoDriver& d, bool bury) {
  (void)WithGlobals(d, "", [&](const types::LogoVarTablePtr& table) -> Status {
    for (const auto& name : table->GetNames()) {
      if (bury)
        table->Bury(name);
      else
        table->Unbury(name);
    }
    return {};
  });
}

void EraseProc(LogoDriver& d, const std::string& name) {
  if (!GetProcTurtle(d, GetTurtle(d), name)) return;
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  const auto it = FamilyOf(d)->Procs->find(types::LowerCase(GetTurtle(d)));
  // Erasing an absent key does nothing, which is how a name found only in a library passes the
  // check above and is still kept.
  if (it != FamilyOf(d)->Procs->end() && it->second) it->second->erase(types::LowerCase(name));
}

void EraseAllProcs(LogoDriver& d) { EraseProcs(d, GetTurtle(d)); }

void EraseProcs(LogoDriver& d, const std::string& turtle) {
  // The index operator adds an entry for a turtle that had none, so the turtle always ends up with
  // an empty table.
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  (*FamilyOf(d)->Procs)[types::LowerCase(turtle)] = std::make_shared<types::ProcManager>();
}

void EraseAllProcsAllTurtles(LogoDriver& d) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  // Dot procedures go too, unlike in the two functions below.
  for (auto& [owner, table] : *FamilyOf(d)->Procs) table = std::make_shared<types::ProcManager>();
}

void EraseAllVisibleProcsAllTurtles(LogoDriver& d) {
  BuryKeepOnly(d, [](const std::string&) { return false; });
}

void EraseAllVisibleProcsAllTurtlesNoSystem(LogoDriver& d) {
  // With "system1" and "t1" both holding go and .init, the first keeps both and the second only
  // .init.
  BuryKeepOnly(d, [](const std::string& owner) { return owner.starts_with("system"); });
}

std::vector<std::string> GetProcList(LogoDriver& d) {
  return GetProcListTurtle(d, types::LowerCase(GetTurtle(d)));
}

// The id is looked up as given, so it must already be in lower case, as GetProcList passes it.
std::vector<std::string> GetProcListTurtle(LogoDriver& d, const std::string& turtleId) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  return BuryKeys(*FamilyOf(d)->Procs, turtleId);
}

std::vector<std::string> GetProcListBale(LogoDriver& d, const std::string& baleId) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  return BuryKeys(*FamilyOf(d)->BaleProcs, baleId);
}

}  // namespace gq::logo
