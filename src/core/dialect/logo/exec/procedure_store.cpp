#include "core/dialect/logo/exec/procedure_store.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/types/lower_case.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::LogoProcPtr;
using types::TokenType;

std::atomic<int32_t> procOrder{0};

// Files the record under the lower-cased key, taking over what a replaced record of that key carries.
// keepOwnOrder: a record new to the table keeps a sort order it already has.
void StoreFileRecord(types::ProcManager& table, const std::string& key, const LogoProcPtr& proc,
                bool keepOwnOrder) {
  if (const auto it = table.find(key); it != table.end() && it->second) {
    const auto& old = it->second;
    proc->SortOrder = old->SortOrder;
    proc->Buried = old->Buried;
    proc->PVars = old->PVars;
    proc->Trace = old->Trace.load();
    proc->Step = old->Step.load();
  } else if (!keepOwnOrder || proc->SortOrder <= 0) {
    proc->SortOrder = NextProcOrder();
  }
  table[key] = proc;
}

types::ProcManager& StoreTableOf(ProcStore& store, const std::string& owner) {
  auto& table = store[owner];
  if (!table) table = std::make_shared<types::ProcManager>();
  return *table;
}

LogoProcPtr StoreFindIn(const ProcStore& store, const std::string& owner, const std::string& name) {
  const auto table = store.find(owner);
  if (table == store.end() || !table->second) return nullptr;
  const auto it = table->second->find(types::LowerCase(name));
  return it == table->second->end() ? nullptr : it->second;
}

bool StoreIsCallWord(const types::TokenPtr& t) {
  return t && (t->Type == TokenType::FUNCTION || t->Type == TokenType::IDENTIFIER);
}

// The number of inputs the name took for the turtle's statements before a definition: the
// procedure's it finds, -1 for a primitive (its inputs are counted otherwise), 0 for a word
// that names nothing.
int64_t StoreWordArity(LogoDriver& d, const std::string& owner, const std::string& name) {
  if (const auto p = d.GetProcTurtle(owner, name)) return static_cast<int64_t>(p->Arguments.size());
  return d.CommandTable.contains(types::LowerCase(name)) ? -1 : 0;
}

// Whether a line holds the lower-cased word, in any letter case.
bool StoreTextMentions(const std::vector<std::string>& lines, const std::string& needle) {
  const bool ascii = std::all_of(needle.begin(), needle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& line : lines) {
    if (!ascii) {
      if (types::LowerCase(line).find(needle) != std::string::npos) return true;
      continue;
    }
    const auto hit = std::search(line.begin(), line.end(), needle.begin(), needle.end(),
                                 [&](char a, char b) { return fold(a) == b; });
    if (hit != line.end()) return true;
  }
  return false;
}

// The callers among the turtle's procedures, or every turtle's for a library procedure.
void ReparseCallersOf(LogoDriver& d, const std::string& owner, const std::string& name) {
  d.resolveCache.clear();  // it still classifies the name as it was
  std::vector<std::string> owners{owner};
  if (owner == "libby" || owner == "systemlib") {
    std::shared_lock lock(*d.procMutex);
    owners.clear();
    for (const auto& [key, table] : *d.Procs) owners.push_back(key);
  }
  const std::string needle = types::LowerCase(name);
  for (const auto& o : owners) {
    // Selected by their source text, which is cheaper to search than rendered tokens and holds
    // every word the statements hold; a procedure that only seems to mention the name is filed
    // again unchanged.
    std::vector<std::string> callers;
    {
      std::shared_lock lock(*d.procMutex);
      const auto table = d.Procs->find(o);
      if (table == d.Procs->end() || !table->second) continue;
      for (const auto& [key, proc] : *table->second) {
        if (proc && StoreTextMentions(proc->RawDef, needle)) callers.push_back(key);
      }
    }
    for (const auto& caller : callers) {
      if (auto st = ReparseProcForTurtle(d, o, caller); !st) {
        log::Println("re-splitting " + caller + ", a caller of " + name + ", failed: " + st.error().Message);
      }
    }
  }
}

}  // namespace

int64_t NextProcOrder() { return procOrder.fetch_add(1) + 1; }

Result<LogoProcPtr> StoreProcForTurtle(LogoDriver& d, const std::string& turtle, const std::string& name,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& lines, int64_t* errorLine,
                                       const BeforeFiling& beforeFiling) {
  if (turtle.find(',') != std::string::npos) {
    std::string trace = "invalid turtle name " + turtle + " refused; Logo stack:";
    for (const auto& frame : d.StackTrace()) trace += "\n  " + frame;
    log::Println(trace);
    return Fail("invalid turtle name " + turtle);
  }
  auto built = CreateProc(d, name, args, lines, errorLine);
  if (!built) return built;
  const LogoProcPtr& proc = *built;
  const std::string owner = types::LowerCase(turtle);
  proc->AllowSystem = turtle.starts_with("system");
  proc->Turtle = owner;
  if (beforeFiling) beforeFiling(proc);
  const int64_t before = StoreWordArity(d, owner, name);
  {
    std::unique_lock lock(*d.procMutex);
    StoreFileRecord(StoreTableOf(*d.Procs, owner), types::LowerCase(name), proc, false);
  }
  if (errorLine) *errorLine = 0;
  // Statements that call the name were split by the number of inputs it took before: split
  // them anew when that number changed (a procedure defined after its callers, a changed
  // definition).
  if (before != static_cast<int64_t>(args.size())) ReparseCallersOf(d, owner, name);
  return proc;
}

Result<LogoProcPtr> StoreProc(LogoDriver& d, const std::string& name, const std::vector<std::string>& args,
                              const std::vector<std::string>& lines, int64_t* errorLine) {
  return StoreProcForTurtle(d, d.GetTurtle(), name, args, lines, errorLine);
}

void StoreProcForTurtlePB(LogoDriver& d, const std::string& turtle, const std::string& name,
                          const LogoProcPtr& proc) {
  if (!proc) return;
  const std::string owner = types::LowerCase(turtle);
  proc->AllowSystem = turtle.starts_with("system");
  proc->Turtle = owner;
  std::unique_lock lock(*d.procMutex);
  StoreFileRecord(StoreTableOf(*d.Procs, owner), types::LowerCase(name), proc, true);
}

Result<LogoProcPtr> StoreProcForBale(LogoDriver& d, const std::string& bale, const std::string& name,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& lines, int64_t* errorLine,
                                     const BeforeFiling& beforeFiling) {
  auto built = CreateProc(d, name, args, lines, errorLine);
  if (!built) return built;
  const LogoProcPtr& proc = *built;
  proc->Turtle = types::LowerCase(bale);
  if (beforeFiling) beforeFiling(proc);
  {
    std::unique_lock lock(*d.procMutex);
    StoreFileRecord(StoreTableOf(*d.BaleProcs, types::LowerCase(bale)), types::LowerCase(name), proc, false);
  }
  if (errorLine) *errorLine = 0;
  return proc;
}

void CheckProcsTurtle(LogoDriver& d, const std::string& turtle) {
  std::unique_lock lock(*d.procMutex);
  StoreTableOf(*d.Procs, types::LowerCase(turtle));
}

LogoProcPtr CreateBlockWithOutput(LogoDriver& d, const std::string& name, const types::TokenListPtr& list) {
  types::TokenListPtr body = list;
  const bool yields = d.ShouldReturnValue(list);
  if (yields) {
    body = types::Copy(list);
    body->Content.insert(body->Content.begin(), types::NewToken(TokenType::IDENTIFIER, "output"));
  }
  auto block = *CreateBlock(d, name, body ? body : types::NewTokenList());
  block->LineOffs = {0};
  return block;
}

LogoProcPtr GetProc(LogoDriver& d, const std::string& name) {
  return GetProcTurtleOnly(d, d.GetTurtle(), name);
}

LogoProcPtr GetProcTurtleOnly(LogoDriver& d, const std::string& turtle, const std::string& name) {
  std::shared_lock lock(*d.procMutex);
  return StoreFindIn(*d.Procs, types::LowerCase(turtle), name);
}

LogoProcPtr GetProcAll(LogoDriver& d, const std::string& name) {
  if (auto p = GetProc(d, name)) return p;
  return d.GetProcTurtle("libby", name);
}

bool HasProc(LogoDriver& d, const std::string& name) { return d.GetProcTurtle(d.GetTurtle(), name) != nullptr; }

bool HasProcWithTurtle(LogoDriver& d, const std::string& turtle, const std::string& name) {
  return d.GetProcTurtle(turtle, name) != nullptr;
}

bool HasFunc(LogoDriver& d, const std::string& name) {
  auto p = d.GetProcTurtle(d.GetTurtle(), name);
  return p && p->ContainsOutput;
}

bool HasFuncWithTurtle(LogoDriver& d, const std::string& turtle, const std::string& name) {
  auto p = d.GetProcTurtle(turtle, name);
  return p && p->ContainsOutput;
}

bool IsAnyProc(LogoDriver& d, const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::shared_lock lock(*d.procMutex);
  return std::any_of(d.Procs->begin(), d.Procs->end(),
                     [&](const auto& entry) { return entry.second && entry.second->contains(key); });
}

bool WorkspaceHasProcs(LogoDriver& d) {
  std::shared_lock lock(*d.procMutex);
  return std::any_of(d.Procs->begin(), d.Procs->end(),
                     [](const auto& entry) { return entry.second && !entry.second->empty(); });
}

Status ReparseProc(LogoDriver& d, const std::string& name) {
  auto p = GetProc(d, name);
  if (!p) return {};
  auto stored = StoreProcForTurtle(d, d.GetTurtle(), name, p->Arguments, p->RawDef);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Status ReparseProcs(LogoDriver& d, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (auto st = ReparseProc(d, name); !st) return st;
  }
  return {};
}

Status ReparseProcForTurtle(LogoDriver& d, const std::string& turtle, const std::string& name) {
  auto p = d.GetProcTurtle(turtle, name);
  if (!p) return {};
  auto stored = StoreProcForTurtle(d, turtle, p->Name, p->Arguments, p->RawDef);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Status ReparseProcsWithWord(LogoDriver& d, const std::string& turtle, const std::string& word) {
  const std::string needle = types::LowerCase(word);
  std::vector<std::string> names;
  {
    std::shared_lock lock(*d.procMutex);
    const auto table = d.Procs->find(types::LowerCase(turtle));
    if (table == d.Procs->end() || !table->second) return {};
    for (const auto& [key, proc] : *table->second) {
      if (!proc) continue;
      const bool mentions = std::any_of(proc->Lines.begin(), proc->Lines.end(), [&](const auto& line) {
        return line && std::any_of(line->Statements.begin(), line->Statements.end(), [&](const auto& st) {
                 if (!st) return false;
                 for (const auto& t : st->Content) {
                   if (types::LowerCase(DumpObjectStruct(t, false)).find(needle) != std::string::npos) {
                     return true;
                   }
                 }
                 return false;
               });
      });
      if (mentions) names.push_back(key);
    }
  }
  for (const auto& name : names) {
    if (auto st = ReparseProcForTurtle(d, turtle, name); !st) return st;
  }
  return {};
}

std::vector<std::string> GetSortedProcs(LogoDriver& d) { return GetSortedProcsForTurtle(d, d.GetTurtle()); }

std::vector<std::string> GetSortedProcsForTurtle(LogoDriver& d, const std::string& turtle) {
  std::vector<std::string> names;
  {
    std::shared_lock lock(*d.procMutex);
    const auto table = d.Procs->find(types::LowerCase(turtle));
    if (table == d.Procs->end() || !table->second) return {};
    for (const auto& [key, proc] : *table->second) names.push_back(proc ? proc->Name : key);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FindProcsWithUnresolvedSymbols(LogoDriver& d) {
  std::vector<std::string> names;
  std::shared_lock lock(*d.procMutex);
  const auto table = d.Procs->find(types::LowerCase(d.GetTurtle()));
  if (table == d.Procs->end() || !table->second) return {};
  for (const auto& [key, proc] : *table->second) {
    if (!proc) continue;
    bool found = false;
    for (const auto& line : proc->Lines) {
      for (const auto& st : line ? line->Statements : std::vector<types::TokenListPtr>{}) {
        for (const auto& t : st ? st->Content : std::vector<types::TokenPtr>{}) {
          if (CountUnresolvedInObject(d, t, 0) > 0) {
            found = true;
            break;
          }
        }
        if (found) break;
      }
      if (found) break;
    }
    if (found) names.push_back(key);
  }
  return names;
}

std::vector<std::string> AudioResourcesInList(const types::TokenListPtr& list) {
  std::vector<std::string> out;
  struct Frame {
    const types::TokenList* list;
    size_t next;
  };
  std::vector<Frame> frames;
  if (list) frames.push_back({list.get(), 0});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.list->Content.size()) {
      frames.pop_back();
      continue;
    }
    const auto& items = f.list->Content;
    const size_t i = f.next++;
    const auto& t = items[i];
    if (!t) continue;
    if (t->Type == TokenType::LIST) {
      if (t->List) frames.push_back({t->List.get(), 0});
      continue;
    }
    if (!StoreIsCallWord(t)) continue;
    const std::string word = types::LowerCase(t->Content);
    if ((word != "playsound" && word != "loopsound") || i + 1 >= items.size() || !items[i + 1]) continue;
    const auto& next = items[i + 1];
    if (!StoreIsCallWord(next)) {
      out.push_back(next->Content);
      continue;
    }
    if (types::LowerCase(next->Content) == "pick" && i + 2 < items.size() && items[i + 2] &&
        items[i + 2]->Type == TokenType::LIST && items[i + 2]->List) {
      for (const auto& name : items[i + 2]->List->Content) {
        if (name) out.push_back(name->Content);
      }
    }
  }
  return out;
}

std::vector<std::string> AudioResourcesInProc(const types::LogoProc& proc) {
  std::vector<std::string> out;
  for (const auto& line : proc.Lines) {
    for (const auto& st : line ? line->Statements : std::vector<types::TokenListPtr>{}) {
      auto found = AudioResourcesInList(st);
      out.insert(out.end(), found.begin(), found.end());
    }
  }
  return out;
}

}  // namespace gq::logo
