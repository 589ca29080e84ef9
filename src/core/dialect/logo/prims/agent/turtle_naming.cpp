/*
 * Carries out the commands that select, create, erase, rename, clone and calm turtles. The command
 * classes check their inputs and then call the free functions below them, which do the work. What
 * belongs to a turtle is spread over the world, the procedure tables, the message queues, the
 * triggers, the virtual words and the coroutines, all keyed by its lower-case name, so erasing or
 * renaming has to visit them one after another under their own locks. Turtle lookups and creation
 * go to the vector buffer when there is one and to the world otherwise. Renames finish their
 * checks before they stop any routine.
 */
#include "core/dialect/logo/prims/agent/turtle_naming.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/agent/agent_primitives.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using namespace std::chrono_literals;

// Renames let the routines they stop wind down for this long.
constexpr auto kNmRenamePause = 50ms;

// The names ERASETURTLE creates again straight after purging them.
bool NmReserved(const std::string& key) {
  return key == "verire" || key == "snappy" || key == "libby";
}

// Null for no input at all, so callers test the pointer and not the count.
TokenPtr NmFirst(const TokenList& in) { return in.Content.empty() ? nullptr : in.Content[0]; }

// Publishes the workspace and then saves the space. The erase and rename commands call it last,
// once their changes are complete.
void NmRefresh(LogoDriver& d) {
  ServicesOf(d).Host->PublishWorkspace(d, false);
  ServicesOf(d).Host->SaveSpace(d);
}

// Called with no table lock held, since it sleeps; a lock kept across the pause would hold up the
// routines that are winding down.
void NmStopForRename(LogoDriver& d) {
  HaltAllCoroutinesNoSystem(d);
  WORKSPACESERVICES()->Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kNmRenamePause));
}

// The lock is released on return, so the answer is a snapshot and a table may appear right after
// it.
bool NmHasProcTable(LogoDriver& d, const std::string& key) {
  std::shared_lock lock(*FamilyOf(d)->procMutex);
  return FamilyOf(d)->Procs->contains(key);
}

// Files the turtle's name as a virtual word if it is not there yet. The first look takes a shared
// lock, so the common case of a known name does not shut out other readers.
void NmFileVirtualWord(LogoDriver& d, const std::string& key) {
  {
    std::shared_lock lock(*FamilyOf(d)->vf);
    if (VirtualFuncOf(d).contains(key)) return;
  }
  {
    std::unique_lock lock(*FamilyOf(d)->vf);
    // Another thread may have filed the word between the two locks; try_emplace then leaves that
    // entry alone.
    VirtualFuncOf(d).try_emplace(key, types::NewToken(types::TokenType::VIRTUALFUNC, key));
  }
  // Sent after the locks are released, and not when the first look found the word.
  if (settings::ParseInteractive) ServicesOf(d).Host->SendUICommand(d, "save-highlight");
}

// ---- setturtle, tu, newturtle, newtu, nameturtle ----
class StandardCommandSETTURTLE : public LegacyCommand {
 public:
  // With check, an unknown name is refused when the settings forbid creation, and the bale is left
  // alone. With noswitch, the turtle is made but the current one stays selected.
  StandardCommandSETTURTLE(bool check, bool noswitch) : check_(check), noswitch_(noswitch) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const TokenPtr arg = NmFirst(in);
    if (!arg) return Fail("I NEED A VALUE");
    // The trimmed name keeps its letter case for messages, while the lowered key is used for every
    // table.
    std::string name = TrimTurtleName(arg->Content);
    if (auto ok = CheckNewTurtleName(name); !ok) return std::unexpected(ok.error());
    std::string key = types::LowerCase(name);
    // "cam" in any letter case stands for whichever turtle holds the camera. It is resolved before
    // the existence check, so that check sees the real key.
    if (key == "cam") {
      key = ServicesOf(d).World->CameraTurtle();
      if (key.empty() || !ServicesOf(d).World->Lookup(key).Live)
        return Fail("NO SUCH TURTLE " + name);
    }
    // Refuses when all three hold: checking is on, creation is off and the turtle is missing. An
    // existing turtle can still be selected with creation off, and the unchecked form creates
    // regardless of the setting.
    if (check_ && !settings::TurtleCanCreate.load() && !TurtleInTable(d, key))
      return Fail("NO SUCH TURTLE " + name);
    // Comes after the name checks, so a refused name leaves the bale as it was.
    if (!check_) BaleOf(d).clear();
    if (auto made = MakeTurtle(d, key); !made) return std::unexpected(made.error());
    CheckProcsTurtle(d, key);
    if (!noswitch_) Select(d, key);
    NmFileVirtualWord(d, key);
    return 0;
  }

 private:
  // Decides how far the switch reaches. With no scope it sets the driver's turtle. The unchecked
  // form, or a command typed at top level, switches throughout and announces the selection on the
  // service bus. Inside a procedure it makes the plain switch, with no announcement.
  void Select(LogoDriver& d, const std::string& key) {
    if (!HasCurrentScope(d)) {
      SetTurtle(d, key);
      return;
    }
    // Top level means a single scope whose procedure name starts with "__imm". With a procedure
    // called from there the stack size is 2 and the test fails.
    const bool topLevel = StackSize(d) == 1 && ScopeOf(d)->ProcName().starts_with("__imm");
    if (!check_ || topLevel) {
      SetTurtleThroughout(d, key);
      servicebus::InjectServiceBusMessage(0, servicebus::SelectTurtle,
                                          servicebus::PayloadValue(key));
    } else {
      SetTurtle(d, key);
    }
  }

  bool check_, noswitch_;
};

// ---- eraseturtle ----
class StandardCommandERASETURTLE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const TokenPtr arg = NmFirst(in);
    if (!arg) return Fail("I NEED A VALUE");
    const std::string name = arg->Content;
    if (!TurtleInTable(d, name)) return Fail("TURTLE NOT FOUND");
    const std::string key = types::LowerCase(name);
    auto& world = *ServicesOf(d).World;
    // The camera role goes back to "snappy" before its holder goes.
    auto buffer = types::VBuffer();
    // "snappy" itself is left out here, as it gets the role back after being created again below.
    if (buffer && key != "snappy" && world.CameraTurtle() == key)
      (void)buffer->SetCamTurtle("snappy");
    // EraseTurtle clears the driver's tables and marks the world's entry; the purge then removes
    // that entry. The purge has to be second.
    EraseTurtle(d, key);
    world.PurgeTurtles(true);
    // A reserved turtle is brought back with a fresh model. CheckProcsTurtle follows because
    // EraseTurtle dropped its procedure table along with the rest.
    if (NmReserved(key)) {
      // The purge removed it for good; the world cannot do without it.
      if (world.GetTurtleOrCreate(key)) world.ResetModel(key);
      if (key == "snappy") {
        world.CamInit();
        if (buffer) (void)buffer->SetCamTurtle("snappy");
      }
      CheckProcsTurtle(d, key);
    }
    NmRefresh(d);
    return 0;
  }
};

// ---- rename, renameproc, renameturtle, cloneturtle ----
class StandardCommandRENAME : public LegacyCommand {
 public:
  // The mode picks the operation: "to" for a procedure, "var" for a variable, "turtle" for a
  // turtle. Any other mode clones.
  explicit StandardCommandRENAME(std::string mode) : mode_(std::move(mode)) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1]) return Fail("EXPECT 2 ARGUMENTS");
    const std::string from = in.Content[0]->Content, to = in.Content[1]->Content;
    Status done;
    if (mode_ == "to") {
      done = RenameProc(d, from, to);
    } else if (mode_ == "var") {
      done = RenameVar(d, from, to);
    } else if (mode_ == "turtle") {
      done = RenameTurtle(d, from, to);
    } else {
      done = CloneTurtle(d, from, to);
    }
    // A refused rename returns here, so nothing is published or saved for it.
    if (!done) return std::unexpected(done.error());
    NmRefresh(d);
    return 0;
  }

 private:
  std::string mode_;
};

// ---- calm, solo ----
class StandardCommandSTOPTURTLE : public LegacyCommand {
 public:
  // With self set, stops the current turtle's other routines and keeps the calling one. Otherwise
  // it calms each turtle named in the input; with no input the list of names is empty and nothing
  // happens.
  explicit StandardCommandSTOPTURTLE(bool self) : self_(self) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const std::string me = GetTurtle(d);
    const TurtleLookup& caller = LookupTurtle(d, me);
    if (!caller.Live) return Fail("no such turtle");
    const bool system = IsSystemTurtleName(me);
    std::vector<std::string> names;
    if (self_) {
      names.push_back(me);
    } else if (const TokenPtr arg = NmFirst(in)) {
      names = StringsFromToken(arg);
    }
    for (const auto& name : names) {
      if (!self_) {
        CalmTurtle(d, name);
        continue;
      }
      // A current turtle that has no entry in the table has all its routines killed, with no
      // exception for the caller's.
      if (!TurtleInTable(d, name)) {
        KillAllCoroutinesOwnedBy(d, name);
        continue;
      }
      auto services = WORKSPACESERVICES();
      // The block goes on before the pause and the kill and comes off after them. Lifting it
      // earlier would open a gap in which new routines could outlive the kill.
      services->SetBlockHatchesFor(name, true);
      services->Sleep(50ms);
      // The caller's own coroutine id is passed so that it survives and can go on to lift the
      // block.
      KillAllCoroutinesOwnedByExceptSys(d, name, CoroutineIdOf(d), system);
      services->SetBlockHatchesFor(name, false);
    }
    return 0;
  }

 private:
  bool self_;
};

}  // namespace

// Narrows the range from b up to but not including e. For " bob" followed by a carriage return, b
// ends at 1 and e at 4, giving "bob". A name of blanks alone gives "", which CheckNewTurtleName
// then refuses.
std::string TrimTurtleName(const std::string& name) {
  const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; };
  size_t b = 0, e = name.size();
  while (b < e && blank(name[b])) ++b;
  while (e > b && blank(name[e - 1])) --e;
  return name.substr(b, e - b);
}

Status CheckNewTurtleName(const std::string& trimmed) {
  if (trimmed.empty()) return Fail("MISSING TURTLE NAME");
  // Matches anywhere in the name, so "MySystem1" is refused as well as "system".
  if (types::LowerCase(trimmed).find("system") != std::string::npos)
    return Fail("ILLEGAL TURTLE NAME");
  return {};
}

bool TurtleInTable(LogoDriver& d, const std::string& name) {
  if (auto buffer = types::VBuffer()) return buffer->Exists(name);
  return ServicesOf(d).World->Exists(name);
}

// Asking for an existing live turtle changes nothing but the world version on the buffer path, so
// callers may use it to make sure a turtle is there.
Status MakeTurtle(LogoDriver& d, const std::string& key) {
  if (auto buffer = types::VBuffer()) {
    auto t = buffer->GetTurtleOrCreate(key);
    if (!t) return Fail("no such turtle");
    bool deleted = false;
    {
      // The lock covers just the reading of the flag. It is released before the purge, which may
      // remove this very turtle.
      std::lock_guard lock(types::id::Lock(*t));
      deleted = types::id::Deleted(*t);
    }
    // An entry marked deleted waits for its purge; the name gets a turtle of its own after it.
    if (deleted) {
      buffer->PurgeTurtles(false);
      // Asked again because the first result was the deleted entry; after the purge the key is
      // free for a new one.
      if (!buffer->GetTurtleOrCreate(key)) return Fail("no such turtle");
    }
    types::BumpWorldVersion();
    return {};
  }
  return ServicesOf(d).World->GetTurtleOrCreate(key);
}

void EraseTurtle(LogoDriver& d, const std::string& name) {
  const std::string key = types::LowerCase(name);
  auto& world = *ServicesOf(d).World;
  // Routines are stopped first, so that they do not go on using the tables emptied below.
  KillAllCoroutinesOwnedBy(d, key);
  // Empties the variables and then the properties, skipping a table that does not exist. Both are
  // fetched through the world by key, so this comes before the world's entry is erased.
  for (const auto& table : {world.Globals(key), world.Properties(key)}) {
    if (!table) continue;
    std::lock_guard lock(*FamilyOf(d)->gbl);
    for (const auto& var : table->GetNames()) table->Erase(var);
  }
  world.EraseTurtle(key);
  {
    std::unique_lock lock(*FamilyOf(d)->procMutex);
    FamilyOf(d)->Procs->erase(key);
  }
  FamilyOf(d)->MQ.Erase(key);
  TRIGGERS()->ClearTurtleTriggers(key);
  {
    std::unique_lock lock(*FamilyOf(d)->vf);
    VirtualFuncOf(d).erase(key);
  }
  // Done last, so the driver moves to "verire" after everything under the old key is gone.
  if (types::LowerCase(GetTurtle(d)) == key) SetTurtleThroughout(d, "verire");
}

Status RenameTurtle(LogoDriver& d, const std::string& from, const std::string& to) {
  const std::string oldKey = types::LowerCase(from);
  if (oldKey == "verire" || oldKey == "snappy") return Fail("no rename of system turtles");
  const std::string trimmed = TrimTurtleName(to);
  if (auto ok = CheckNewTurtleName(trimmed); !ok) return ok;
  const std::string newKey = types::LowerCase(trimmed);
  // Procedure tables are held apart from the world, so a free name has to be free in both.
  if (NmHasProcTable(d, newKey)) return Fail("New turtle exists");
  // The world is asked first, so that a refusal leaves every table as it was.
  if (!TurtleInTable(d, oldKey)) return Fail("No such turtle");
  if (TurtleInTable(d, newKey)) return Fail("Turtle already exists");
  // All the checks above come first, so a refused name does not halt anyone's routines.
  NmStopForRename(d);
  if (auto buffer = types::VBuffer()) {
    // The world's own rename can still refuse. It is made before the driver's tables change, so
    // they then still agree with the old key.
    if (auto moved = buffer->RenameTurtle(oldKey, newKey); !moved) return moved;
    types::BumpWorldVersion();
  }
  {
    std::unique_lock lock(*FamilyOf(d)->procMutex);
    auto& procs = *FamilyOf(d)->Procs;
    if (auto it = procs.find(oldKey); it != procs.end()) {
      // The table pointer is copied out before the erase, which invalidates the iterator.
      auto table = it->second;
      procs.erase(it);
      procs[newKey] = table;
    }
  }
  // The queue and the coroutines follow to the new key, so waiting messages and remaining routines
  // stay with the turtle.
  FamilyOf(d)->MQ.Rename(oldKey, newKey);
  RenameCoroutineOwner(d, oldKey, newKey);
  {
    std::unique_lock lock(*FamilyOf(d)->vf);
    VirtualFuncOf(d).erase(oldKey);
    VirtualFuncOf(d).try_emplace(newKey, types::NewToken(types::TokenType::VIRTUALFUNC, newKey));
  }
  if (types::LowerCase(GetTurtle(d)) == oldKey) SetTurtleThroughout(d, newKey);
  return {};
}

// Works on the current turtle's procedures. Names are compared in lower case, so changing "square"
// to "SQUARE" finds the procedure itself and fails with "proc already exists".
Status RenameProc(LogoDriver& d, const std::string& from, const std::string& to) {
  const std::string turtle = types::LowerCase(GetTurtle(d));
  const std::string oldName = types::LowerCase(from), newName = types::LowerCase(to);
  const auto proc = GetProcTurtle(d, turtle, oldName);
  if (!proc) return Fail("No such proc");
  if (newName.empty() || GetProcTurtle(d, turtle, newName)) return Fail("proc already exists");
  // Must precede the lock below, as it sleeps while the stopped routines wind down.
  NmStopForRename(d);
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  auto& procs = *FamilyOf(d)->Procs;
  auto& table = procs[turtle];
  if (!table) table = std::make_shared<types::ProcManager>();
  // Removes the old entry just when it holds the very procedure that was found.
  if (auto it = table->find(oldName); it != table->end() && it->second == proc) table->erase(it);
  // The procedure keeps the letters as typed while its key is lowered: "MySquare" is stored under
  // "mysquare".
  proc->Name = to;
  (*table)[newName] = proc;
  return {};
}

Status RenameVar(LogoDriver& d, const std::string& from, const std::string& to) {
  VarFound found = GetVar(d, std::string_view(from));
  if (!found.Table || !found.Value) return Fail("VAR NOT FOUND");
  // The new name is looked for in the table that held the old one, not in every table GetVar may
  // search.
  if (found.Table->Exists(to)) return Fail("already exists");
  // Set comes before the erase, so a failed Set leaves the variable under its old name.
  if (auto set = found.Table->Set(to, found.Value); !set) return set;
  found.Table->Erase(from);
  return {};
}

// Copies procedures, variables and properties to a new turtle. The source is recognised by its
// procedure table, not by its entry in the world.
Status CloneTurtle(LogoDriver& d, const std::string& from, const std::string& to) {
  const std::string oldKey = types::LowerCase(from);
  const std::string trimmed = TrimTurtleName(to);
  if (auto ok = CheckNewTurtleName(trimmed); !ok) return ok;
  const std::string newKey = types::LowerCase(trimmed);
  {
    // Held from the checks to the insertion, so no other thread can add the new key in between.
    std::unique_lock lock(*FamilyOf(d)->procMutex);
    auto& procs = *FamilyOf(d)->Procs;
    const auto old = procs.find(oldKey);
    if (old == procs.end() || !old->second) return Fail("No such turtle");
    if (procs.contains(newKey)) return Fail("New turtle exists");
    // The source may have procedures but no turtle in the world yet, so it is made too.
    if (auto made = MakeTurtle(d, oldKey); !made) return made;
    if (auto made = MakeTurtle(d, newKey); !made) return made;
    // The clone gets its own table, so a procedure later added to one turtle does not appear in
    // the other.
    procs[newKey] = std::make_shared<types::ProcManager>(types::Copy(*old->second));
  }
  auto& world = *ServicesOf(d).World;
  std::lock_guard lock(*FamilyOf(d)->gbl);
  for (const auto& [src, dst] : {std::pair{world.Globals(oldKey), world.Globals(newKey)},
                                 std::pair{world.Properties(oldKey), world.Properties(newKey)}}) {
    if (!src || !dst) continue;
    for (const auto& name : src->GetNames()) {
      auto value = src->Get(name);
      // Null values are skipped, and a value that cannot be set is passed over without failing the
      // clone.
      if (value && *value) (void)dst->Set(name, types::Copy(*value));
    }
  }
  // The gbl lock is still held here and the vf lock is taken inside it. Code that needs both has
  // to keep that order.
  NmFileVirtualWord(d, newKey);
  return {};
}

LegacyCommandPtr NewStandardCommandSETTURTLE(bool check, bool noswitch) {
  return std::make_shared<StandardCommandSETTURTLE>(check, noswitch);
}
LegacyCommandPtr NewStandardCommandERASETURTLE() {
  return std::make_shared<StandardCommandERASETURTLE>();
}
LegacyCommandPtr NewStandardCommandRENAME(std::string mode) {
  return std::make_shared<StandardCommandRENAME>(std::move(mode));
}
LegacyCommandPtr NewStandardCommandSTOPTURTLE(bool self) {
  return std::make_shared<StandardCommandSTOPTURTLE>(self);
}

}  // namespace gq::logo
