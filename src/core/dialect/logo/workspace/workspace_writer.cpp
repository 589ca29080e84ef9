/*
 * Writes the driver's workspace as lines of text: an optional header, one section for each turtle
 * and one for each bale, with procedures, triggers and variables inside. GetWorkspaceBody gathers
 * the names under the procedure lock, lets it go, and has the body builders append to one shared
 * list of lines. Blocks are set off by comparing the list's size with where the section's body
 * began. The header takes the description and creators from the active user, whose record is
 * changed under the user manager's lock.
 */
#include "core/dialect/logo/workspace/workspace_writer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "files/users.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::LogoProcPtr;
using types::TokenPtr;
using types::TokenType;

// The order here is the order in the text. These sections are written even when the turtles have
// nothing in them.
constexpr const char* kReservedTurtles[] = {"verire", "snappy", "libby"};

bool WwReserved(const std::string& name) {
  for (const char* r : kReservedTurtles) {
    if (name == r) return true;
  }
  return false;
}

// The owner's procedures to write, in insertion order (names break ties, so the text is fixed):
// every record of the owner's own table but, unless buried, the buried ones and, unless dotProcs,
// the dot ones.
std::vector<LogoProcPtr> WwProcsOf(LogoDriver& d, const std::shared_ptr<ProcStore>& store,
                                   const std::string& owner, bool dotProcs, bool buried = false) {
  std::vector<LogoProcPtr> out;
  // Held while the pointers are gathered and sorted. The records are shared, not copied, and
  // callers read them after the lock is gone.
  std::shared_lock lock(*FamilyOf(d)->procMutex);
  if (!store) return out;
  const auto own = store->find(owner);
  if (own == store->end() || !own->second) return out;
  out.reserve(own->second->size());
  for (const auto& [key, p] : *own->second) {
    if (!p) continue;
    if ((p->Buried && !buried) || (!dotProcs && p->Name.starts_with('.'))) {
      log::Verbosef("Skipping proc %s for turtle %s\n", p->Name.c_str(), owner.c_str());
      continue;
    }
    out.push_back(p);
  }
  std::sort(out.begin(), out.end(), [](const LogoProcPtr& a, const LogoProcPtr& b) {
    return a->SortOrder != b->SortOrder ? a->SortOrder < b->SortOrder : a->Name < b->Name;
  });
  return out;
}

// A body is built at the end of out, from start on; a block after another is set off by one
// empty line.
void WwSeparate(std::vector<std::string>& out, size_t start) {
  if (out.size() > start) out.emplace_back();
}

void WwAddProc(std::vector<std::string>& out, size_t start, const types::LogoProc& p) {
  WwSeparate(out, start);
  std::string head = "TO " + p.Name;
  for (const auto& a : p.Arguments) {
    head += ' ';
    head += a;
  }
  out.push_back(std::move(head));
  out.insert(out.end(), p.RawDef.begin(), p.RawDef.end());
  out.emplace_back("END");
  // Follows END directly, without an empty line, so it stays part of the procedure's block.
  if (p.Buried) out.push_back("BURY \"" + p.Name);
}

void WwAddTriggers(std::vector<std::string>& out, size_t start, TriggerManager& registry,
                   const std::string& owner) {
  const auto triggers = registry.GetTurtleTriggers(owner);
  for (const auto& kind : triggers.Kinds) {
    // The list of kinds fixes the order of the text; a kind without an entry in the table is
    // passed over.
    const auto it = triggers.Table.find(kind);
    if (it == triggers.Table.end()) continue;
    for (const auto& [name, t] : it->second) {
      if (!t) continue;
      WwSeparate(out, start);
      out.push_back("ON " + t->Name + " " + t->Type + " " + t->Mode + " " +
                    (t->TriggerArgs ? DumpObjectStruct(t->TriggerArgs, false) : std::string("[]")));
      if (t->Action) out.insert(out.end(), t->Action->RawDef.begin(), t->Action->RawDef.end());
      out.emplace_back("END");
      // A trigger brings its own closing empty line. The next block adds a separator as well, so
      // two triggers stand two empty lines apart.
      out.emplace_back();
    }
  }
}

std::vector<std::string> WwVarBlock(LogoDriver& d, const std::string& turtle) {
  std::vector<std::string> lines;
  // A driver may have no world, and a turtle no variables; both give an empty block.
  const auto table = ServicesOf(d).World ? ServicesOf(d).World->Globals(turtle) : nullptr;
  if (!table) return lines;
  for (const auto& name : table->GetNames()) {
    if (table->IsBuried(name)) continue;
    auto value = table->Get(name);
    if (!value || !*value) continue;
    const std::string text = DumpObjectStruct(*value, false);
    // A property list needs PPROP to be read back as one; other values use MAKE, so size with
    // value 10 gives MAKE "size 10.
    lines.push_back(((*value)->IsPropList ? "PPROP \"" : "MAKE \"") + name + " " + text);
  }
  return lines;
}

// The user manager's lock for a scope (its ActiveUser takes that lock itself: ask it first).
class WwUsersLock {
 public:
  explicit WwUsersLock(files::UserManager& m) : m_(m) { m_.Lock(); }
  ~WwUsersLock() { m_.Unlock(); }
  WwUsersLock(const WwUsersLock&) = delete;
  WwUsersLock& operator=(const WwUsersLock&) = delete;

 private:
  files::UserManager& m_;
};

TokenPtr WwWord(const std::string& text) { return types::NewToken(TokenType::IDENTIFIER, text); }

void WwHeader(LogoDriver& d, std::vector<std::string>& out) {
  if (settings::WASM) {
    std::string desc = settings::WASMProjectDescription.Get();
    const size_t b = desc.find_first_not_of(" \r\t\n");
    // For "  hi \n", b is 2 and the last kept character is at 3, so substr(2, 2) gives "hi". A
    // text of blanks alone becomes empty, and the test for npos keeps substr from throwing.
    desc = b == std::string::npos ? "" : desc.substr(b, desc.find_last_not_of(" \r\t\n") - b + 1);
    out.push_back("SETABOUT |" + HeaderDescription(desc) + "|");
    out.emplace_back();
    std::string creators;
    for (const auto& c : settings::WASMProjectCreators.Get())
      creators += (creators.empty() ? "" : " ") + c;
    out.push_back("CREATORS [" + creators + "]");
    out.emplace_back();
    return;
  }
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  // Without an active user the header is left out whole, not written empty.
  if (!user) return;
  (void)UpdateCreators(d);
  TokenPtr desc, creators;
  {
    // ActiveUser and UpdateCreators lock the manager themselves, so both ran before this scope.
    // The copies made inside let the printing below go on without the lock.
    WwUsersLock lock(*users);
    // The default is stored in the user's record, so writing the text can change the user.
    if (!user->SpaceDescription) user->SpaceDescription = WwWord("What I'm about...");
    desc = types::Copy(std::const_pointer_cast<types::Token>(user->SpaceDescription));
    if (user->Creators)
      creators = types::Copy(std::const_pointer_cast<types::Token>(user->Creators));
  }
  out.push_back("SETABOUT |" + HeaderDescription(DumpObjectStruct(desc, true)) + "|");
  out.emplace_back();
  out.push_back("CREATORS " + (creators ? DumpObjectStruct(creators, false) : std::string("[]")));
  out.emplace_back();
}

}  // namespace

// A bar would close the |...| of SETABOUT early and a line break would split it, so bars are
// dropped and each break becomes one blank. "a\r\nb" gives "a b", while "a\n\nb" gets two blanks.
std::string HeaderDescription(const std::string& printed) {
  std::string out;
  out.reserve(printed.size());
  for (size_t i = 0; i < printed.size(); ++i) {
    const char c = printed[i];
    if (c == '|') continue;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

namespace {

void WwTurtleBody(LogoDriver& d, const std::string& turtleName, bool procs, bool vars,
                  bool dotProcs, std::vector<std::string>& out, bool buried = false) {
  const std::string turtle = types::LowerCase(turtleName);
  // Marks where this body begins. The heading is already in the list, so without this mark the
  // first block would get an extra empty line.
  const size_t start = out.size();
  if (procs) {
    for (const auto& p : WwProcsOf(d, FamilyOf(d)->Procs, turtle, dotProcs, buried))
      WwAddProc(out, start, *p);
    WwAddTriggers(out, start, *TRIGGERS(), turtle);
  }
  if (vars) {
    auto block = WwVarBlock(d, turtle);
    // Runs even when the variable block is empty: after a procedure the body then ends in an empty
    // line, while a body with nothing before it gets none.
    WwSeparate(out, start);
    for (auto& line : block) out.push_back(std::move(line));
  }
}

void WwBaleBody(LogoDriver& d, const std::string& baleName, bool procs, bool dotProcs,
                std::vector<std::string>& out) {
  // Bales have no variables here, so with procedures off the caller's heading and empty lines are
  // all that remains.
  if (!procs) return;
  const std::string bale = types::LowerCase(baleName);
  const size_t start = out.size();
  for (const auto& p : WwProcsOf(d, FamilyOf(d)->BaleProcs, bale, dotProcs))
    WwAddProc(out, start, *p);
  WwAddTriggers(out, start, *BALETRIGGERS(), bale);
}

}  // namespace

std::vector<std::string> GetWorkspaceBodyTurtle(LogoDriver& d, const std::string& turtle,
                                                bool procs, bool vars, bool dotProcs) {
  std::vector<std::string> out;
  WwTurtleBody(d, turtle, procs, vars, dotProcs, out);
  return out;
}

std::vector<std::string> GetWorkspaceBodyBale(LogoDriver& d, const std::string& bale, bool procs,
                                              bool, bool dotProcs) {
  std::vector<std::string> out;
  WwBaleBody(d, bale, procs, dotProcs, out);
  return out;
}

std::vector<std::string> GetWorkspaceBody(LogoDriver& d, const WorkspaceTextFlags& flags) {
  std::vector<std::string> turtles, bales;
  size_t procCount = 0;
  {
    // Released before the bodies are built, since WwProcsOf takes the same lock and a thread must
    // not lock a shared_mutex it already holds. A turtle removed in between just gives an empty
    // section.
    std::shared_lock lock(*FamilyOf(d)->procMutex);
    if (FamilyOf(d)->Procs) {
      for (const auto& [name, table] : *FamilyOf(d)->Procs) {
        if (table) procCount += table->size();
        // Reserved names are skipped here because they are put in front after the sort; otherwise
        // they would appear twice.
        if (name.starts_with("__") || name.starts_with('.') || WwReserved(name)) continue;
        if (flags.HideSystem && name.starts_with("system")) continue;
        turtles.push_back(name);
      }
    }
    if (FamilyOf(d)->BaleProcs) {
      for (const auto& [name, table] : *FamilyOf(d)->BaleProcs) {
        if (table) procCount += table->size();
        bales.push_back(name);
      }
    }
  }
  std::sort(turtles.begin(), turtles.end());
  std::sort(bales.begin(), bales.end());
  turtles.insert(turtles.begin(), std::begin(kReservedTurtles), std::end(kReservedTurtles));

  std::vector<std::string> out;
  // An estimate to avoid regrowth, not a limit: three lines a section are its heading and two
  // empty lines. Three turtles with two procedures reserve 8 + 9 + 16 = 33.
  out.reserve(8 + 3 * (turtles.size() + bales.size()) + 8 * procCount);
  if (flags.Title) WwHeader(d, out);
  for (const auto& t : turtles) {
    out.push_back("NEWTURTLE \"" + t);
    out.emplace_back();
    WwTurtleBody(d, t, flags.Procs, flags.Vars, flags.DotProcs, out, flags.Buried);
    out.emplace_back();
  }
  for (const auto& b : bales) {
    out.push_back("NEWBALE \"" + b);
    out.emplace_back();
    WwBaleBody(d, b, flags.Procs, flags.DotProcs, out);
    out.emplace_back();
  }
  return out;
}

Status UpdateCreators(LogoDriver&) {
  auto users = files::USERS();
  if (!users) return Fail("no user selected");
  // Writers run on several threads at once; the record changes only under the manager's lock.
  auto user = users->ActiveUser();
  if (!user) return Fail("no user selected");
  WwUsersLock lock(*users);
  // The first creator is entered as the name is spelled; one added to an existing list goes in as
  // lower case.
  if (!user->Creators) {
    auto list = types::NewToken(TokenType::LIST, "");
    list->List = types::NewTokenList();
    list->List->Push(WwWord(user->Name));
    user->Creators = list;
    return {};
  }
  // The change is made on a copy that replaces the old list at the end, so whoever still holds the
  // old token sees no half-done edit.
  auto list = types::Copy(std::const_pointer_cast<types::Token>(user->Creators));
  if (!list->List) list->List = types::NewTokenList();
  const std::string me = types::LowerCase(user->Name);
  bool found = false;
  types::TokenVector& items = list->List->Content;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    if (items[i]->Content.starts_with('"')) {
      TokenPtr& item = items.MutableAt(i);
      // The token gets a copy of its own before the quote is erased, because the copied list may
      // still share its items with the old one.
      item = types::Copy(item);
      item->Content.erase(0, 1);
    }
    if (types::LowerCase(items[i]->Content) == me) {
      found = true;
      // Items after the match are not looked at and keep their quotes: ["bob ann "cy] for ann
      // becomes [bob ann "cy].
      break;
    }
  }
  if (!found) list->List->Push(WwWord(me));
  user->Creators = list;
  return {};
}

}  // namespace gq::logo
