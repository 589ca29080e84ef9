#include "core/dialect/logo/workspace/undo.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/types/lower_case.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "utils/scope_exit.h"

namespace gq::logo {

namespace {

std::shared_ptr<files::User> UdActive() {
  auto users = files::USERS();
  return users ? users->ActiveUser() : nullptr;
}

std::string UdTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The first word of a line, lower-cased, and the rest trimmed.
std::pair<std::string, std::string> UdHead(const std::string& line) {
  const size_t sp = line.find_first_of(" \t");
  if (sp == std::string::npos) return {types::LowerCase(line), ""};
  return {types::LowerCase(line.substr(0, sp)), UdTrim(line.substr(sp + 1))};
}

// One bracketed list and nothing after it.
bool UdOneList(const std::string& rest) {
  if (!rest.starts_with('[')) return false;
  int depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '[') ++depth;
    if (rest[i] == ']' && --depth == 0) return i + 1 == rest.size();
  }
  return false;
}

bool UdOneQuotedWord(const std::string& rest) {
  return rest.starts_with('"') && rest.size() > 1 &&
         rest.find_first_of(" \t[]()") == std::string::npos;
}

// The live procedure tables, copied, to put back as they were.
struct UdKept {
  ProcStore Procs, Bales;
  std::string Bale;
  std::shared_ptr<const types::Token> Description, Creators;
};

ProcStore UdCopy(const ProcStore& store) {
  ProcStore out;
  for (const auto& [owner, table] : store) {
    out[owner] = std::make_shared<types::ProcManager>(table ? *table : types::ProcManager{});
  }
  return out;
}

UdKept UdKeep(LogoDriver& d, files::User& user) {
  std::shared_lock lock(*FamilyOf(d)->procMutex);
  return {UdCopy(*FamilyOf(d)->Procs), UdCopy(*FamilyOf(d)->BaleProcs), BaleOf(d),
          user.SpaceDescription, user.Creators};
}

// Puts the kept tables back without running anything and without a word on the console.
void UdPutBack(LogoDriver& d, files::User& user, const UdKept& kept) {
  {
    std::unique_lock lock(*FamilyOf(d)->procMutex);
    *FamilyOf(d)->Procs = UdCopy(kept.Procs);
    *FamilyOf(d)->BaleProcs = UdCopy(kept.Bales);
  }
  BaleOf(d) = kept.Bale;
  ForgetClassifications(d);
  user.SpaceDescription = kept.Description;
  user.Creators = kept.Creators;
}

// Whether the text defines the owner's procedure (owner keys and names in any letter case).
bool UdDefines(const WorkspaceRead& read, const std::string& owner, const std::string& key) {
  for (const auto& [o, procs] : read.Procs) {
    const std::string plain = o.starts_with("bale:*")  ? o.substr(6)
                              : o.starts_with("bale:") ? o.substr(5)
                                                       : o;
    if (types::LowerCase(plain) != owner) continue;
    for (const auto& [name, p] : procs) {
      if (types::LowerCase(name) == key) return true;
    }
  }
  return false;
}

// Empties every turtle's and every bale's table for a stored text, except the buried procedures
// the text does not define: a formal save leaves them out, and so did autosaves written before
// they kept them, so a reload that erased them could never bring them back. One the text
// defines comes back as the text has it, buried or not.
void UdEraseForReload(LogoDriver& d, const WorkspaceRead& read) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  for (ProcStore* store : {FamilyOf(d)->Procs.get(), FamilyOf(d)->BaleProcs.get()}) {
    for (auto& [owner, table] : *store) {
      auto kept = std::make_shared<types::ProcManager>();
      if (table) {
        for (const auto& [key, proc] : *table) {
          if (proc && proc->Buried && !UdDefines(read, owner, key)) (*kept)[key] = proc;
        }
      }
      table = std::move(kept);
    }
  }
}

Result<std::string> UdReadStored(const std::string& path) {
  auto bytes = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(bytes->Content);
}

// Checks the text, erases the procedures, loads it; on failure the kept workspace comes back.
Status UdReload(LogoDriver& d, files::User& user, const std::string& path) {
  auto bytes = UdReadStored(path);
  if (!bytes) return std::unexpected(bytes.error());
  const std::vector<std::string> lines = SplitLoadLines(*bytes);
  if (auto st = CheckStoredText(lines); !st) return st;
  const WorkspaceRead read = WorkspaceToProcs(d, lines);
  if (read.Err) return std::unexpected(*read.Err);
  const UdKept kept = UdKeep(d, user);
  UdEraseForReload(d, read);
  if (auto st = LoadWorkspace(d, *bytes, false); !st) {
    UdPutBack(d, user, kept);
    return st;
  }
  return {};
}

// NoAutoSave for the length of a scope, lowered on every way out.
class NoAutoSaveFor {
 public:
  explicit NoAutoSaveFor(files::User& user) : user_(user) { user_.NoAutoSave = true; }
  ~NoAutoSaveFor() { user_.NoAutoSave = false; }
  NoAutoSaveFor(const NoAutoSaveFor&) = delete;
  NoAutoSaveFor& operator=(const NoAutoSaveFor&) = delete;

 private:
  files::User& user_;
};

// Steps the pointer by delta over the autosave list.
Status UdStep(LogoDriver& d, int64_t delta) {
  auto user = UdActive();
  if (!user) return std::unexpected(ErrNoUser);
  NoAutoSaveFor quiet(*user);
  auto list = AutoSaveList(d);
  if (!list) return std::unexpected(list.error());
  const int64_t last = static_cast<int64_t>(list->size()) - 1;
  // A pointer past the list (files removed, a gyrodeck with fewer autosaves) counts from the
  // newest.
  const int64_t from = std::min(user->UndoPointer, last);
  const int64_t target = from + delta;
  if (delta < 0 && target < 0) return std::unexpected(ErrNoUndo);
  if (delta > 0 && target > last) return std::unexpected(ErrNoRedo);
  if (target < 0 || target > last) return std::unexpected(delta < 0 ? ErrNoUndo : ErrNoRedo);
  if (auto st = UdReload(d, *user, (*list)[static_cast<size_t>(target)]); !st) return st;
  user->UndoPointer = target;
  return {};
}

}  // namespace

Status CheckStoredText(const std::vector<std::string>& lines) {
  bool open = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = UdTrim(lines[i]);
    if (open) {
      if (types::LowerCase(line) == "end") open = false;
      continue;
    }
    if (line.empty()) continue;
    const auto [first, rest] = UdHead(line);
    bool ok = false;
    if (first == "to" || first == "on") {
      ok = !rest.empty();
      open = ok;
    } else if (first == "setabout") {
      ok = rest.size() >= 2 && rest.front() == '|' && rest.back() == '|' &&
           rest.find('|', 1) == rest.size() - 1;
    } else if (first == "creators") {
      ok = UdOneList(rest);
    } else if (first == "newturtle") {
      ok = UdOneQuotedWord(rest);
    } else if (first == "newbale") {
      ok = UdOneQuotedWord(rest) || UdOneList(rest);
    } else if (first == "bury") {
      ok = UdOneQuotedWord(rest);
    }
    if (!ok)
      return Fail("unexpected code outside proc def, at line: [" + line + "] " +
                  std::to_string(i + 1));
  }
  return {};
}

Status Undo(LogoDriver& d) { return UdStep(d, -1); }

Status Redo(LogoDriver& d) { return UdStep(d, +1); }

Status Revert(LogoDriver& d) {
  auto user = UdActive();
  if (!user) return std::unexpected(ErrNoUser);
  NoAutoSaveFor quiet(*user);
  auto list = SaveList(d);
  if (!list) return std::unexpected(list.error());
  if (list->empty()) return Fail("no save available");
  return UdReload(d, *user, list->front());
}

}  // namespace gq::logo
