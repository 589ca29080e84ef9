/*
 * Brings workspace text into a running Logo workspace in three ways. LoadWorkspaceNew has the
 * whole text parsed and checked first, then cleans the workspace as the mode asks, installs the
 * parsed procedures and triggers and may start the project. LoadWorkspace instead feeds the text
 * line by line through the normal line entry, on a stack of its own. ImportWorkspace compares the
 * text with the current workspace and applies only the differences. All three hold CodeUpdateMutex
 * while they work, refuse text over the size and line caps, and use scope objects to put back the
 * process-wide flags they raise. indentLogo lays out the text that goes to the editor.
 */
#include "core/dialect/logo/workspace/loaders.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/dialect/logo/workspace/workspace_compare.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "files/limits.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {

namespace {

// The test ignores case and looks at the prefix only, so "System2" counts as well as "system".
bool SystemTurtle(const std::string& name) { return types::LowerCase(name).starts_with("system"); }

// Raises a process-wide flag for the length of a scope and restores what it was.
class Raised {
 public:
  // The exchange sets the flag and fetches its former value in one atomic step. Scopes may nest:
  // an inner one that finds the flag already true puts true back, and only the outermost one
  // lowers it.
  explicit Raised(std::atomic<bool>& flag) : flag_(flag), was_(flag.exchange(true)) {}
  ~Raised() { flag_.store(was_); }
  // A copy would write the former value back a second time, possibly after someone else had raised
  // the flag.
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  std::atomic<bool>& flag_;
  bool was_;
};

// The turtle of the current scope, else the driver's.
std::string LdCurrentTurtle(LogoDriver& d) {
  return ScopeOf(d) && !ScopeOf(d)->Turtle.empty() ? ScopeOf(d)->Turtle : GetTurtle(d);
}

// The driver's turtle and its current scope's.
void LdMakeCurrent(LogoDriver& d, const std::string& turtle) {
  // SetTurtle runs with no current scope, so it acts on the driver alone; the scope is then put
  // back and given the turtle directly. Both must agree, because LdCurrentTurtle prefers the
  // scope's turtle and falls back to the driver's only when the scope has none.
  auto scope = ScopeOf(d);
  ScopeOf(d) = nullptr;
  SetTurtle(d, turtle);
  ScopeOf(d) = scope;
  if (scope) scope->Turtle = turtle;
}

// SplitLoadLines cuts at line feeds only, so text with CRLF endings keeps a carriage return on its
// lines. "fd 10\r" becomes "fd 10"; spaces and tabs at the ends stay.
std::string LdTrimCR(std::string_view s) {
  while (!s.empty() && s.front() == '\r') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return std::string(s);
}

// Strips the characters of the set from both ends and leaves those inside alone: with the set "
// |", "| my demo |" becomes "my demo". Text made of nothing but such characters gives an empty
// string.
std::string LdTrimSet(std::string s, std::string_view set) {
  const size_t a = s.find_first_not_of(set);
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(set);
  return s.substr(a, b - a + 1);
}

// The size and line caps of a load; an error when the text is beyond them.
std::optional<Error> LdOverCaps(std::string_view data, const std::vector<std::string>& lines) {
  // Text exactly at a limit still passes. The line count includes the empty piece after a final
  // line feed, so "a\nb\n" counts as three lines.
  if (static_cast<int64_t>(data.size()) > files::MaxReadSize()) return Error{"file too large"};
  if (static_cast<int64_t>(lines.size()) > MaxLoadLines.load()) return Error{"too many lines"};
  return std::nullopt;
}

// An owner that has both procedures and triggers counts twice: three turtles with procedures, two
// of which also have triggers, make five. This can be checked only after parsing, unlike the caps
// on size and lines.
std::optional<Error> LdOverOwners(const WorkspaceRead& read) {
  if (static_cast<int64_t>(read.Procs.size() + read.Triggers.size()) > MaxLoadOwners.load()) {
    return Error{"too many owners"};
  }
  return std::nullopt;
}

// Whether the owner's section marks the procedure buried.
bool LdMarkedBuried(const WorkspaceRead& read, const std::string& owner, const std::string& name) {
  // The owner must be the key as the reader wrote it, with any "bale:" prefix still on it, while
  // the procedure name is looked up in lower case.
  const auto it = read.Buried.find(owner);
  return it != read.Buried.end() && it->second.contains(types::LowerCase(name));
}

// "autostart" wins over ".autostart" when both exist. The result is null when neither does, and
// the load compares two such pointers to tell whether the text brought a new one.
types::LogoProcPtr LdAutostartProc(LogoDriver& d) {
  if (auto p = GetProcTurtle(d, "verire", "autostart")) return p;
  return GetProcTurtle(d, "verire", ".autostart");
}

// Reads the second item of the trigger's argument list as a number. A missing list, fewer than two
// items, a null item or text that std::stod rejects gives 0, so a malformed trigger cannot stop a
// load with an exception.
double LdThresholdOf(const TriggerPtr& t) {
  if (!t || !t->TriggerArgs || !t->TriggerArgs->List || t->TriggerArgs->List->Content.size() < 2)
    return 0;
  const auto& item = t->TriggerArgs->List->Content[1];
  if (!item) return 0;
  try {
    return std::stod(item->Content);
  } catch (...) {
    return 0;
  }
}

std::vector<std::string> LdSortedUnique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Runs a typed line through the dialect's line entry with its error display off.
Status LdParseLine(LogoDriver& d, const std::string& line) {
  // The dialect route is taken only when the driver has a console whose dialect is Logo; in any
  // other case the host runs the line.
  if (EntOf(d)) {
    if (auto logo = std::dynamic_pointer_cast<DialectLogo>(EntOf(d)->GetDialect())) {
      logo->SuppressError = true;
      utils::ScopeExit shown([&] { logo->SuppressError = false; });
      return logo->Parse(*EntOf(d), line);
    }
  }
  return ServicesOf(d).Host->RunLine(d, line);
}

}  // namespace

// A procedure that replaces one of the same name takes over its place in the order, its buried
// mark, its PVars and its trace and step settings, so redefining it does not lose them. With 7 as
// the old SortOrder, the new procedure gets 7 whatever it carried. A name that is new to the bale
// keeps a positive SortOrder of its own and otherwise gets the next free one. A null procedure is
// ignored.
void StoreProcForBalePB(LogoDriver& d, const std::string& bale, const std::string& name,
                        const types::LogoProcPtr& proc) {
  if (!proc) return;
  proc->Turtle = types::LowerCase(bale);
  // Held from the table lookup to the final store, so that no other holder of the mutex can change
  // the entry between reading the old settings and replacing it.
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  auto& table = (*FamilyOf(d)->BaleProcs)[types::LowerCase(bale)];
  if (!table) table = std::make_shared<types::ProcManager>();
  const std::string key = types::LowerCase(name);
  if (const auto it = table->find(key); it != table->end() && it->second) {
    proc->SortOrder = it->second->SortOrder;
    proc->Buried = it->second->Buried;
    proc->PVars = it->second->PVars;
    proc->Trace = it->second->Trace.load();
    proc->Step = it->second->Step.load();
  } else if (proc->SortOrder <= 0) {
    proc->SortOrder = NextProcOrder();
  }
  (*table)[key] = proc;
}

// Yields one more line than there are line feeds: "a\nb" gives "a" and "b", "a\n" gives "a" and
// "", and empty text gives a single empty line. Carriage returns are kept.
std::vector<std::string> SplitLoadLines(std::string_view data) {
  std::vector<std::string> lines;
  // The bound is <= so that the piece after a final line feed is still produced. For "a\n" the
  // second round starts at 2, the size of the text, adds the empty line and moves on to 3, which
  // ends the loop.
  for (size_t at = 0; at <= data.size();) {
    size_t lf = data.find('\n', at);
    if (lf == std::string_view::npos) lf = data.size();
    lines.emplace_back(data.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

LoadResult LoadWorkspaceNew(LogoDriver& d, std::string_view data, bool performAutoStart,
                            bool noEcho, LoadCleanMode cleanMode) {
  auto services = WORKSPACESERVICES();
  WorkspaceServices& ws = *services;
  auto world = ServicesOf(d).World;
  settings::LogoSuspendRender[0] = false;
  Raised blockPaste(settings::BlockPaste);
  utils::ScopeExit purge([&] { world->PurgeTurtles(false); });
  if (EntOf(d)) EntOf(d)->SetNeedsPrompt(false);

  // Objects declared below this one are destroyed before the mutex is released, so their flags are
  // restored and the triggers reset while it is still held. The turtle purge and the BlockPaste
  // flag were set up above it and run their course after the release.
  std::lock_guard lock(CodeUpdateMutex());
  const std::string oldTurtle = LdCurrentTurtle(d);
  Raised partial(settings::SuppressPartialWorkspace);
  Raised updates(settings::SuppressLogoUpdateAll);
  // Runs on every return from here on, including the refusals below, not only after a completed
  // load.
  utils::ScopeExit resetTriggers([&] {
    TRIGGERS()->ResetAll(d);
    BALETRIGGERS()->ResetAll(d);
  });
  Raised defines(settings::LogoSuppressDefines[0]);
  LdMakeCurrent(d, "verire");

  const std::vector<std::string> lines = SplitLoadLines(data);
  if (auto over = LdOverCaps(data, lines)) return {over, std::nullopt};
  // Both lists must be taken before any cleaning, since they later decide which turtles and bales
  // the text no longer mentions.
  const std::vector<std::string> turtlesBefore = world->GetTurtleIDs();
  const std::vector<std::string> balesBefore = ws.GetBales(d);
  std::set<std::string> known;
  // When everything is erased no turtle counts as known, so each owner in the text is created and
  // set up again. In the other modes the turtles already present skip that setup.
  if (cleanMode != LCMEraseAll) known.insert(turtlesBefore.begin(), turtlesBefore.end());

  // The reader checks everything before anything is erased or installed, so a halt while it
  // reads leaves the workspace as it was.
  if (HaltImmediateOf(d).load()) return {ErrHalt, std::nullopt};
  WorkspaceRead read = WorkspaceToProcs(d, lines);
  log::Println(fmt::format("update: pre-parse err={}", read.Err ? read.Err->Message : "<nil>"));
  // Checked again before the parse error, so a halt during the reading is reported as a halt and
  // not as whatever error the reader stopped with.
  if (HaltImmediateOf(d).load()) return {ErrHalt, std::nullopt};
  if (read.Err) return {read.Err, read.Details};
  if (auto over = LdOverOwners(read)) return {over, std::nullopt};

  log::Println(fmt::format("CLEAN MODE = {}", static_cast<int64_t>(cleanMode)));
  switch (cleanMode) {
    case LCMEraseAll: {
      // The halt would take the running statement's scopes away; they are kept for its caller.
      auto state = GetRunState(d);
      // Called with its defaults, this halts as the driver's own thread: it empties the stack,
      // which is why the state is saved around it, and lowers HaltImmediate as it returns, so the
      // load does not take itself for halted.
      HaltWorkspace(d);
      SetRunState(d, state);
      world->ClearSpaces();
      world->ClearTextures();
      (void)execute(d, "initialize", nullptr, nullptr);
      // What the reset of the world will take with the turtles, until it does.
      EraseAllProcsAllTurtles(d);
      TRIGGERS()->ClearAllTriggers();
      BALETRIGGERS()->ClearAllTriggers();
      ws.ClearHatchlingManagers();
      log::Println("after LCMEEraseAll, desc = " + settings::WASMProjectDescription.Get());
      break;
    }
    // These two modes clean alike here. They part after the install, where only
    // LCMEraseProcsAndMissing also removes the turtles and bales that the text leaves out.
    case LCMEraseProcsOnly:
    case LCMEraseProcsAndMissing:
      EraseAllProcsAllTurtles(d);
      TRIGGERS()->ClearAllTriggers();
      BALETRIGGERS()->ClearAllTriggers();
      ws.ClearHatchlingManagers();
      break;
    case LCMEraseProcsAndMissingIgnoreHidden:
      EraseAllVisibleProcsAllTurtles(d);
      TRIGGERS()->ClearAllTriggers();
      BALETRIGGERS()->ClearAllTriggers();
      ws.ClearHatchlingManagers();
      break;
    // Unlike the modes above, this one leaves the triggers and the hatchling managers in place.
    case LCMEraseProcsAndMissingIgnoreSystem:
      EraseAllVisibleProcsAllTurtlesNoSystem(d);
      break;
    // Nothing is erased: the text is installed over what is there.
    default:
      break;
  }
  // Taken after the cleaning and before the install, so a procedure stored by this load shows up
  // later as a different pointer, while one that was merely left in place compares equal.
  const types::LogoProcPtr autostartBefore = LdAutostartProc(d);

  std::vector<std::string> preload;
  {
    Raised create(settings::TurtleCanCreate);
    settings::DefinesCount = 0;
    // Reports only procedures whose NewFlag is set, for example "DEFINED verire:square" or
    // "UPDATED BALE walk:step", and counts them so that the prompt can be asked for again after
    // the output.
    const auto announce = [&](const std::string& kind, const std::string& owner,
                              const types::LogoProcPtr& p, const std::string& name) {
      if (!p || !p->NewFlag) return;
      PutStr(d, (p->PreExisting ? "UPDATED " : "DEFINED ") + kind + owner + ":" + name + "\r\n");
      settings::DefinesCount.fetch_add(1);
    };
    // Sounds are gathered only when everything was erased; in the other modes the list stays empty
    // and nothing is precached.
    const auto sounds = [&](const types::LogoProcPtr& p) {
      if (cleanMode != LCMEraseAll || !p) return;
      for (auto& s : AudioResourcesInProc(*p)) preload.push_back(std::move(s));
    };
    std::set<std::string> bales, installed;
    for (const auto& [owner, procs] : read.Procs) {
      if (owner.starts_with("bale:")) {
        const bool concurrent = owner.starts_with("bale:*");
        // Drops the prefix, which is one character longer for a concurrent bale: "bale:walk" and
        // "bale:*walk" both give "walk".
        const std::string bale = owner.substr(concurrent ? 6 : 5);
        // Every loaded bale runs: a concurrent one would lose its members on its first pass.
        if (bales.insert(bale).second) ws.CreateBale(d, bale, "consecutive");
        for (const auto& [name, proc] : procs) {
          sounds(proc);
          announce("BALE ", bale, proc, name);
          // The flags are cleared only after announce has read them, and before the procedure is
          // stored, so a later load does not report it again.
          if (proc) proc->NewFlag = proc->PreExisting = false;
          StoreProcForBalePB(d, bale, name, proc);
          // Must follow the store, which overwrites Buried with the value of the procedure being
          // replaced. A mark in the text therefore always buries, while an unmarked procedure
          // keeps the state its predecessor had.
          if (proc && LdMarkedBuried(read, owner, name)) proc->Buried = true;
        }
        continue;
      }
      if (!known.contains(owner) && !installed.contains(owner)) {
        (void)world->GetTurtleOrCreate(owner);
        if (owner == "snappy") world->InitReset(owner);
        CheckProcsTurtle(d, owner);
        if (!SystemTurtle(owner)) {
          // The table of virtual functions is changed under its own mutex, and only for turtles
          // that are not system ones.
          std::unique_lock vf(*FamilyOf(d)->vf);
          VirtualFuncOf(d)[owner] = types::NewToken(types::TokenType::IDENTIFIER, owner);
        }
      }
      installed.insert(owner);
      for (const auto& [name, proc] : procs) {
        sounds(proc);
        if (!SystemTurtle(owner)) announce("", owner, proc, name);
        if (proc) proc->NewFlag = proc->PreExisting = false;
        StoreProcForTurtlePB(d, owner, name, proc);
        if (proc && LdMarkedBuried(read, owner, name)) proc->Buried = true;
      }
    }
    for (const auto& [owner, triggers] : read.Triggers) {
      const bool bale = owner.starts_with("bale:");
      const std::string name = bale ? owner.substr(owner.starts_with("bale:*") ? 6 : 5) : owner;
      // The near-missile mark is rebuilt for each owner with triggers: it is lowered first and
      // raised again only if a "nearmissile" trigger turns up in the loop.
      world->SetMissileNearTrigger(name, false);
      for (const auto& [tname, trigger] : triggers) {
        if (!trigger) continue;
        if (trigger->Action && trigger->Action->NewFlag && (bale || !SystemTurtle(name))) {
          sounds(trigger->Action);
          announce(bale ? "BALE TRIGGER " : "TRIGGER ", name, trigger->Action, tname);
        }
        if (trigger->Action) trigger->Action->NewFlag = trigger->Action->PreExisting = false;
        if (trigger->Type == "nearmissile") {
          world->SetMissileNearTrigger(name, true);
          const double threshold = LdThresholdOf(trigger);
          // The threshold only ever goes up here, so several near-missile triggers leave the
          // largest. Starting from 0, values of 50, 80 and 30 set 50, then 80, and the 30 changes
          // nothing.
          if (threshold > world->MissileThreshold(name))
            world->SetMissileThreshold(name, threshold);
        }
        // The reader's owner carries the "bale:" prefix; the trigger gets the bare bale name
        // before it goes into the bale registry.
        if (bale) trigger->Turtle = name;
        (bale ? BALETRIGGERS() : TRIGGERS())->StoreTrigger(d, trigger);
      }
    }
    log::Println(fmt::format("RESOURCES = [{}]", fmt::join(preload, " ")));
    // The same sound may occur in many procedures, so duplicates are removed before the precache.
    if (cleanMode == LCMEraseAll && !preload.empty()) ws.PrecacheSounds(LdSortedUnique(preload));
    if (!read.Description.empty()) {
      settings::WASMProjectDescription.Set(LdTrimSet(read.Description, " |\r\n"));
    }

    // Turtles and bales that existed before but have no procedures in the text are removed now.
    // With turtles "a" and "b" before and only "a" in the text, "b" goes. Names that start with
    // "." or "system" are spared in all three modes.
    if (cleanMode == LCMEraseProcsAndMissing || cleanMode == LCMEraseProcsAndMissingIgnoreHidden ||
        cleanMode == LCMEraseProcsAndMissingIgnoreSystem) {
      const auto missing = [](const std::string& n) {
        return !n.starts_with(".") && !SystemTurtle(n);
      };
      for (const auto& t : turtlesBefore) {
        if (!read.Procs.contains(t) && missing(t)) {
          EraseProcs(d, t);
          world->EraseTurtle(t);
        }
      }
      for (const auto& b : balesBefore) {
        if (!bales.contains(b) && missing(b)) ws.EraseBale(d, b);
      }
    }

    // Lowered by hand before the text is sent to the editor, while the scope that raised it is
    // still open; that scope restores the value from before the load when the function returns.
    settings::SuppressLogoUpdateAll = false;
    // The editor's copy of the text is made only when it is sent: for a long line it costs as
    // much as the reading.
    if (!noEcho) {
      WorkspaceTextFlags flags;
      auto text = indentLogo(d, GetWorkspaceBody(d, flags));
      servicebus::SendServiceBusMessage(0, servicebus::LogoUpdateAllSave,
                                        servicebus::PayloadValue(std::move(text)));
    }
    if (settings::AutoStartSystem.load() || (cleanMode == LCMEraseAll && performAutoStart)) {
      if (GetProcTurtle(d, "system", "autostart")) ws.ExecuteSystemWorker(d, "system", "autostart");
    }

    log::Println(
        fmt::format("oldTurtle == {}, validTurtles = [{}]", oldTurtle, fmt::join(installed, " ")));
    if (EntOf(d)) EntOf(d)->SaveCPOS();
    // The user returns to the former turtle only if the text defines it and not everything was
    // erased. Otherwise the load ends on "verire" with a fresh prompt.
    if (cleanMode != LCMEraseAll && installed.contains(oldTurtle)) {
      LdMakeCurrent(d, oldTurtle);
      log::Println("Switched to " + oldTurtle);
    } else {
      LdMakeCurrent(d, "verire");
      log::Println("Switched to verire");
      if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
    }
    if (settings::DefinesCount.load() > 0) {
      if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
      settings::DefinesCount = 0;
    }

    if (performAutoStart && cleanMode == LCMEraseAll) {
      for (const auto& t : installed) {
        if (SystemTurtle(t) && GetProcTurtle(d, t, ".autostart"))
          ws.ExecuteSystemWorker(d, t, ".autostart");
      }
      const types::LogoProcPtr autostart = LdAutostartProc(d);
      // Only an autostart that this load installed starts the program; one that was there already
      // does not. The "startup" variable is looked at only when there is no such procedure, and it
      // counts only if it holds a list.
      if (autostart && autostart != autostartBefore) {
        auto state = GetRunState(d);
        HaltWorkspace(d);
        SetRunState(d, state);
        ws.Sleep(std::chrono::milliseconds(10));
        LdMakeCurrent(d, "verire");
        // The program is handed to the console as a command instead of being run here, so without
        // a console nothing starts.
        if (EntOf(d)) EntOf(d)->SetInstantCommand("verire:" + autostart->Name);
      } else if (auto startup = GetVar(d, std::string_view("startup")).Value;
                 startup && (startup->List || startup->Type == types::TokenType::LIST)) {
        LdMakeCurrent(d, "verire");
        if (EntOf(d)) EntOf(d)->SetInstantCommand("run " + DumpObjectStruct(startup, false));
      }
    }
  }
  return {};
}

// Runs the text as if it had been typed, so an error or a halt in the middle ends the load but
// does not undo the lines before it. What is put back on every way out is the caller's run state,
// turtle and bale.
Status LoadWorkspace(LogoDriver& d, std::string_view data, bool ignoreMeta) {
  // Undo, a browser merge and a structural load must not interleave: each lowers flags the
  // other raised.
  std::lock_guard lock(CodeUpdateMutex());
  const std::vector<std::string> lines = SplitLoadLines(data);
  if (auto over = LdOverCaps(data, lines)) return std::unexpected(*over);

  // The lines run on a stack of their own; the running statement gets its own back.
  auto state = GetRunState(d);
  const std::string turtle = LdCurrentTurtle(d);
  // The text's own section lines say where its definitions go; a bale left current by one of
  // them must not take the definitions typed after the load.
  const std::string bale = BaleOf(d);
  // The caller's bale is remembered above and cleared, so definitions at the top of the text do
  // not land in it.
  BaleOf(d).clear();
  InstallStack(d, std::make_shared<LogoStack>());
  ScopeOf(d) = nullptr;
  // The header lines run as the default turtle: a library turtle left current runs no commands.
  SetTurtle(d, "verire");
  Raised defines(settings::LogoSuppressDefines[0]);
  Raised create(settings::TurtleCanCreate);
  utils::ScopeExit restore([&] {
    // A definition left open by the text is dropped, not carried into the next typed line.
    OpenOf(d).PendingProcName.clear();
    OpenOf(d).PendingProcStatements.clear();
    OpenOf(d).PendingTriggerName.clear();
    OpenOf(d).PendingTriggerStatements.clear();
    // The run state comes back first because LdMakeCurrent also writes the turtle into the current
    // scope. In the other order it would mark the load's own scope and not the caller's.
    SetRunState(d, state);
    LdMakeCurrent(d, turtle);
    BaleOf(d) = bale;
  });

  for (size_t i = 0; i < lines.size(); ++i) {
    // A halt during a line ends the load; the lines after it do not run.
    if (HaltImmediateOf(d).load()) {
      settings::TurtleCanCreate = false;
      return std::unexpected(ErrHalt);
    }
    const std::string& raw = lines[i];
    // The match is case-sensitive and made on the raw line, so an indented or lower-case header
    // line still runs.
    if (ignoreMeta &&
        (raw.starts_with("ABOUT") || raw.starts_with("SETABOUT") || raw.starts_with("CREATORS"))) {
      continue;
    }
    const std::string line = LdTrimCR(raw);
    // A bale section belongs to no turtle, and the library turtle whose section the writer puts
    // before it runs no commands: its line runs as the default turtle.
    if (types::LowerCase(LdTrimSet(line, " \t").substr(0, 8)) == "newbale " &&
        OpenOf(d).PendingProcName.empty() && OpenOf(d).PendingTriggerName.empty()) {
      // The switch is made only between definitions. While a procedure or trigger is still open
      // the line belongs to it, and the current turtle stays.
      LdMakeCurrent(d, "verire");
    }
    if (auto st = LdParseLine(d, line); !st) {
      settings::TurtleCanCreate = false;
      // A halt is passed on as it is, so callers can still recognise it with IsHalt; other errors
      // are wrapped with the line number, counted from 1 and including skipped header lines.
      if (IsHalt(st.error())) return std::unexpected(st.error());
      return Fail(
          fmt::format("line {}: {}\r\n{}", i + 1, LdTrimSet(line, "\r\n"), st.error().Message));
    }
  }
  settings::TurtleCanCreate = false;
  servicebus::SendServiceBusMessage(0, servicebus::LogoUpdateAll,
                                    servicebus::PayloadValue(GetWorkspaceBody(d)));
  return {};
}

LoadResult ImportWorkspace(LogoDriver& d, std::string_view data) {
  Raised blockPaste(settings::BlockPaste);
  std::lock_guard lock(CodeUpdateMutex());
  auto state = GetRunState(d);
  utils::ScopeExit restore([&] { SetRunState(d, state); });
  Raised defines(settings::LogoSuppressDefines[0]);
  auto world = ServicesOf(d).World;

  const std::vector<std::string> lines = SplitLoadLines(data);
  if (auto over = LdOverCaps(data, lines)) return {over, std::nullopt};
  WorkspaceComparison cmp = CompareBuffers(d, GetWorkspaceBody(d), lines);
  log::Println(fmt::format("remTurtles=[{}], err={}", fmt::join(cmp.RemTurtles, " "),
                           cmp.Err ? cmp.Err->Message : "<nil>"));
  // Up to here the workspace has only been read, so text that cannot be compared leaves its
  // procedures and turtles untouched.
  if (cmp.Err) return {cmp.Err, cmp.Details};

  const std::string turtle = LdCurrentTurtle(d);
  utils::ScopeExit back([&] { LdMakeCurrent(d, turtle); });
  {
    Raised create(settings::TurtleCanCreate);
    // The second pass stores the same procedures again, at a point where every owner exists and
    // all procedures of the first pass are in place.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [owner, procs] : cmp.Out) {
        if (!world->Exists(owner)) (void)world->GetTurtleOrCreate(owner);
        LdMakeCurrent(d, owner);
        log::Println("Processing proc updates for turtle " + owner);
        for (const auto& [name, proc] : procs) {
          // An owner whose only entry has an empty name is still created above, but gets no
          // procedure.
          if (!name.empty()) StoreProcForTurtlePB(d, owner, name, proc);
        }
      }
    }
  }
  for (const auto& [owner, names] : cmp.RemProcs) {
    // EraseProc is given no owner and works on the current turtle, so the switch has to come
    // before the names are erased.
    LdMakeCurrent(d, owner);
    for (const auto& name : names) {
      log::Println(fmt::format("removing proc {} from turtle {}", name, owner));
      EraseProc(d, name);
    }
  }
  for (const auto& t : cmp.RemTurtles) {
    // These three turtles stay even when the text does not mention them, and so do their
    // procedures, except those listed in RemProcs and erased above.
    if (t == "verire" || t == "snappy" || t == "libby") continue;
    log::Println("removing turtle " + t);
    EraseProcs(d, t);
    world->EraseTurtle(t);
  }
  world->PurgeTurtles(true);
  LdMakeCurrent(d, turtle);
  if (auto users = files::USERS()) {
    if (auto user = users->ActiveUser()) {
      user->SetDescription(types::NewToken(types::TokenType::IDENTIFIER, cmp.Desc));
    }
  }
  servicebus::SendServiceBusMessage(0, servicebus::LogoUpdateAll,
                                    servicebus::PayloadValue(indentLogo(d, GetWorkspaceBody(d))));
  return {};
}

// Calls a command's handler straight from the table, without parsing a line. An unknown name, an
// empty entry and an entry without a handler all fail with the same error, and null args reach the
// handler as an empty list.
Result<types::TokenPtr> execute(LogoDriver& d, const std::string& command, types::Turtle* turtle,
                                const types::TokenList* args) {
  const auto it = CommandTableOf(d).find(command);
  if (it == CommandTableOf(d).end() || !it->second || !it->second->Handler) {
    return Fail("no such command: " + command);
  }
  const types::TokenList none;
  return it->second->Handler(d, turtle, command, types::TokenList{}, args ? *args : none);
}

namespace {

// Whether the lexer could find a token that moves the indentation in the line: every bracket
// token holds a bracket character, and "to", "on" and "end" are ASCII words. Lines without any
// are most of a workspace and need no lexing.
bool MayMoveIndent(std::string_view line) {
  // This filter may say yes too often but must never miss: "button" passes because of its "on" and
  // merely costs a lexing. A new token or word that moves the indentation in indentLogo has to be
  // recognised here too, or lines holding it would be skipped.
  if (line.find_first_of("[](){}") != std::string_view::npos) return true;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "TO" and "End" are found
    // without copying the line.
    const char a = static_cast<char>(line[i] | 0x20), b = static_cast<char>(line[i + 1] | 0x20);
    if ((a == 't' && b == 'o') || (a == 'o' && b == 'n') || (a == 'e' && b == 'n')) return true;
  }
  return false;
}

}  // namespace

// The level carries over from line to line, at two spaces each. After "to square" at the margin,
// "repeat 4 [" is indented by 2, "fd 10" by 4, the closing "]" by 2 again, and "end" returns to
// the margin. Without a lexer the lines are only trimmed.
std::vector<std::string> indentLogo(LogoDriver& d, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  // What each token that matters does, found by label once and then by address.
  enum class Role { Open, Close, Word };
  std::vector<std::pair<const parcel::Token*, Role>> roles;
  const parcel::Lexer* lexer = LexerOf(d).get();
  if (lexer) {
    using namespace std::string_view_literals;
    for (const auto& t : lexer->Tokens()) {
      const std::string_view label = t->Label;
      if (label == "blockbeg"sv || label == "listbeg"sv || label == "eblockbeg"sv) {
        roles.emplace_back(t.get(), Role::Open);
      } else if (label == "blockend"sv || label == "listend"sv || label == "eblockend"sv) {
        roles.emplace_back(t.get(), Role::Close);
      } else if (label == "identifier"sv || label == "symbols"sv) {
        roles.emplace_back(t.get(), Role::Word);
      }
    }
  }
  const auto roleOf = [&roles](const parcel::Token* t) -> std::optional<Role> {
    for (const auto& [token, role] : roles) {
      if (token == t) return role;
    }
    return std::nullopt;
  };
  constexpr std::string_view blanks = " \t\r\n\v\f";
  int64_t level = 0;
  parcel::TokenMatchResult m;
  for (const auto& raw : lines) {
    std::string_view line = raw;
    const size_t from = line.find_first_not_of(blanks);
    line = from == std::string_view::npos
               ? std::string_view{}
               : line.substr(from, line.find_last_not_of(blanks) + 1 - from);
    // A line is placed by the level in force before it; what it opens affects the lines after it.
    int64_t lineLevel = level;
    bool atMargin = false;  // an "end" puts the line at the margin
    if (lexer && MayMoveIndent(line)) {
      bool first = true;
      for (int64_t pos = 0; lexer->GetLongestTokenMatch(line, pos, true, m); pos = m.End) {
        // Ignored tokens do not count as the first one, so a bracket that follows them can still
        // pull its line out.
        if (m.Ignore) continue;
        const auto role = roleOf(m.Token);
        if (role == Role::Open) {
          ++level;
        } else if (role == Role::Close) {
          --level;
          // Only a closing bracket at the very start moves its own line. For "] ]" at level 3 the
          // line goes to level 2, and the next line starts from level 1.
          if (first) lineLevel = level;
        } else if (role == Role::Word && m.Content.size() <= 3) {
          using namespace std::string_view_literals;
          const std::string lower = types::LowerCase(m.Content);
          const std::string_view word = lower;
          if (word == "to"sv || word == "on"sv) {
            // The level is set, not raised, so brackets left unbalanced in one definition do not
            // shift the next.
            level = 1;
          } else if (word == "end"sv) {
            atMargin = true;
            level = 0;
          }
        }
        first = false;
      }
    }
    std::string result;
    // Surplus closing brackets can take the level below zero; such lines get no padding, which
    // also keeps the conversion to size_t from wrapping around to a huge value.
    const size_t pad = atMargin || lineLevel <= 0 ? 0 : static_cast<size_t>(2 * lineLevel);
    result.reserve(pad + line.size());
    result.append(pad, ' ').append(line);
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace gq::logo
