#include "core/dialect/logo/exec/procedure_store.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/types/lower_case.h"
#include "log/log.h"

namespace gq::logo {

// The words each procedure of a store mentions, and the procedures that mention each word, so
// that a definition finds the callers it must split anew without reading every procedure. The
// index belongs to one driver and describes the store as it was at a count of write locks: a
// write it did not see (another driver filing, an erase) makes it rebuild itself when next asked.
struct ProcCallerIndex {
  using Record = std::pair<std::string, std::string>;  // owner and lower-cased name
  struct RecordHash {
    size_t operator()(const Record& r) const {
      const size_t h = std::hash<std::string>{}(r.first);
      return h ^ (std::hash<std::string>{}(r.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
  };
  // Held weakly, so that a store and lock made later at the same addresses are not taken for them.
  std::weak_ptr<ProcStore> Store;
  std::weak_ptr<ProcStoreMutex> Mutex;
  uint64_t Writes = 0;
  bool Valid = false;

  bool Describes(const LogoDriver& d) const {
    return Valid && !Store.owner_before(d.Family->Procs) && !d.Family->Procs.owner_before(Store) &&
           !Store.expired() && !Mutex.owner_before(d.Family->procMutex) &&
           !d.Family->procMutex.owner_before(Mutex) && !Mutex.expired();
  }
  // Looked up by a view of a lowered word, so that a word already known makes no string.
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view w) const { return std::hash<std::string_view>{}(w); }
  };
  struct Mentions;
  using WordNode = std::pair<const std::string, Mentions>;
  // A record's words, and the stamp of its entries in their lists; a dropped record keeps its
  // node, with no words and stamp 0, so that the entries it left name memory that stays put.
  struct Words {
    uint64_t Stamp = 0;
    std::vector<WordNode*> Of;
  };
  // The records that mention a word, each with the stamp it had when added: an entry whose stamp
  // is no longer its record's was dropped, and is cleared out once such entries outnumber the
  // live ones. A record's entries for one word are one, added while it is at the back.
  struct Mentions {
    std::vector<std::pair<const std::pair<const Record, Words>*, uint64_t>> By;
    size_t Live = 0;
  };
  // A record's node stays put until the index is rebuilt, which clears both tables; a word's node
  // until no record mentions the word.
  std::unordered_map<Record, Words, RecordHash> WordsOf;
  std::unordered_map<std::string, Mentions, WordHash, std::equal_to<>> ByWord;
  uint64_t LastStamp = 0;
};

namespace {

using types::LogoProcPtr;
using types::TokenType;

// Calls fn with the names a word (lower-cased) gives: the word itself; with colons (a turtle's
// procedure, a variable) also its parts; and each of those without a leading "-" or "@" too, so
// that every way a statement can name a procedure is found. A name may come more than once.
template <class Fn>
void ForEachNameOfWord(std::string_view word, Fn&& fn) {
  const auto add = [&](std::string_view w) {
    if (w.empty()) return;
    fn(w);
    if (w.front() != '-' && w.front() != '@') return;
    while (!w.empty() && (w.front() == '-' || w.front() == '@')) w.remove_prefix(1);
    if (!w.empty()) fn(w);
  };
  add(word);
  if (word.find(':') == std::string_view::npos) return;
  std::string_view rest = word;
  for (size_t cut = rest.find(':'); cut != std::string_view::npos; cut = rest.find(':')) {
    add(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
  }
  add(rest);
}

// Calls fn with every token of a record's statements, nested lists included, that holds text.
template <class Fn>
void ForEachWordToken(const types::LogoProc& proc, Fn&& fn) {
  std::vector<const types::TokenList*> pending;
  pending.reserve(8);
  for (const auto& line : proc.Lines) {
    if (!line) continue;
    for (const auto& st : line->Statements) {
      if (st) pending.push_back(st.get());
    }
  }
  while (!pending.empty()) {
    const types::TokenList* list = pending.back();
    pending.pop_back();
    for (const auto& t : list->Content) {
      if (!t) continue;
      if (t->List) pending.push_back(t->List.get());
      if (!t->Content.empty() && !fn(*t)) return;
    }
  }
}

// out becomes LowerCase(text), reusing its storage when the text is ASCII.
void LowerInto(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) & 0x80) {
      out = types::LowerCase(text);
      return;
    }
  }
  out.assign(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Calls fn with the names of every word a record's statements hold, lower-cased.
template <class Fn>
void ForEachIndexWord(const types::LogoProc& proc, Fn&& fn) {
  std::string lower;
  ForEachWordToken(proc, [&](const types::Token& t) {
    LowerInto(t.Content, lower);
    ForEachNameOfWord(lower, fn);
    return true;
  });
}

// Whether every word of the record's statements that names the procedure of the key (lower-cased)
// is its bare name: none names it with a turtle's name, a "-" or an "@".
bool NamesItOnlyBare(const types::LogoProc& proc, const std::string& key) {
  bool bare = true;
  std::string word;
  ForEachWordToken(proc, [&](const types::Token& t) {
    LowerInto(t.Content, word);
    if (word == key) return true;
    ForEachNameOfWord(word, [&](std::string_view w) { bare = bare && w != key; });
    return bare;
  });
  return bare;
}

// The record's entries are dropped; a word that no record mentions any more leaves the index, so
// that a store whose records keep changing their words does not keep every word it ever held.
// Nothing names the word's node then: a record's words are those it holds live entries for.
void IndexForget(ProcCallerIndex& index, ProcCallerIndex::Words& words) {
  for (ProcCallerIndex::WordNode* w : words.Of) {
    if (--w->second.Live > 0) continue;
    const std::string word = w->first;
    index.ByWord.erase(word);
  }
  words.Of.clear();
  words.Stamp = 0;
}

void IndexDrop(ProcCallerIndex& index, const ProcCallerIndex::Record& record) {
  const auto it = index.WordsOf.find(record);
  if (it != index.WordsOf.end()) IndexForget(index, it->second);
}

bool IndexEntryLive(
    const std::pair<const std::pair<const ProcCallerIndex::Record, ProcCallerIndex::Words>*,
                    uint64_t>& entry) {
  return entry.first->second.Stamp == entry.second;
}

void IndexAdd(ProcCallerIndex& index, const ProcCallerIndex::Record& record,
              const types::LogoProc& proc) {
  // While the record holds few words, one it holds already is found among them without a look-up.
  constexpr size_t kFewWords = 16;
  auto& node = *index.WordsOf.try_emplace(record).first;
  ProcCallerIndex::Words& words = node.second;
  IndexForget(index, words);
  words.Of.reserve(kFewWords);
  const uint64_t stamp = words.Stamp = ++index.LastStamp;
  ForEachIndexWord(proc, [&](std::string_view w) {
    if (words.Of.size() <= kFewWords &&
        std::any_of(words.Of.begin(), words.Of.end(),
                    [&](const ProcCallerIndex::WordNode* n) { return n->first == w; }))
      return;
    auto it = index.ByWord.find(w);
    if (it == index.ByWord.end()) it = index.ByWord.try_emplace(std::string(w)).first;
    ProcCallerIndex::Mentions& m = it->second;
    // The record's entry for the word, when it has one, was the last added to the list.
    if (!m.By.empty() && m.By.back().first == &node && m.By.back().second == stamp) return;
    if (m.By.size() >= 2 * m.Live + 8)
      std::erase_if(m.By, [](const auto& e) { return !IndexEntryLive(e); });
    m.By.emplace_back(&node, stamp);
    ++m.Live;
    words.Of.push_back(&*it);
  });
}

// Whether the index saw every write to the store but the one the caller holds the lock for.
bool IndexInStepForWrite(const LogoDriver& d) {
  const auto& index = d.callerIndex;
  return index && index->Describes(d) && index->Writes + 1 == d.Family->procMutex->Writes();
}

// Called under the write lock, after a write that left the words of every record as they were.
void IndexNoteWrite(LogoDriver& d) {
  if (!d.callerIndex) return;
  if (IndexInStepForWrite(d)) {
    d.callerIndex->Writes = d.Family->procMutex->Writes();
  } else {
    d.callerIndex->Valid = false;
  }
}

// Called under the write lock, after the record was filed in the owner's table of Procs.
void IndexNoteFiled(LogoDriver& d, const std::string& owner, const std::string& key,
                    const types::LogoProc& proc) {
  if (!d.callerIndex) return;
  if (!IndexInStepForWrite(d)) {
    d.callerIndex->Valid = false;
    return;
  }
  ProcCallerIndex& index = *d.callerIndex;
  const ProcCallerIndex::Record record{owner, key};
  IndexDrop(index, record);
  IndexAdd(index, record, proc);
  index.Writes = d.Family->procMutex->Writes();
}

// The index brought up to date with the store; the caller holds the lock shared.
ProcCallerIndex& IndexCurrent(LogoDriver& d) {
  if (!d.callerIndex) d.callerIndex = std::make_shared<ProcCallerIndex>();
  ProcCallerIndex& index = *d.callerIndex;
  const uint64_t writes = d.Family->procMutex->Writes();
  if (index.Describes(d) && index.Writes == writes) return index;
  index.ByWord.clear();
  index.WordsOf.clear();
  for (const auto& [owner, table] : *d.Family->Procs) {
    if (!table) continue;
    for (const auto& [key, proc] : *table) {
      if (proc) IndexAdd(index, {owner, key}, *proc);
    }
  }
  index.Store = d.Family->Procs;
  index.Mutex = d.Family->procMutex;
  index.Writes = writes;
  index.Valid = true;
  return index;
}

std::atomic<int32_t> procOrder{0};

// Files the record under the lower-cased key, taking over what a replaced record of that key
// carries. keepOwnOrder: a record new to the table keeps a sort order it already has.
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

// The callers among the turtle's procedures, or every turtle's for a library procedure. The
// record of self, when it is among them and skipSelf says so, is not split again.
template <class SkipSelf>
void ReparseCallersOf(LogoDriver& d, const std::string& owner, const std::string& name,
                      const ProcCallerIndex::Record& self, SkipSelf&& skipSelf) {
  d.resolveCache.clear();  // it still classifies the name as it was
  const bool library = owner == "libby" || owner == "systemlib";
  const std::vector<ProcCallerIndex::Record> callers = CallersOf(d, library ? "" : owner, name);
  for (const auto& [o, caller] : callers) {
    if (o == self.first && caller == self.second && skipSelf()) continue;
    if (auto st = ReparseProcForTurtle(d, o, caller); !st) {
      log::Println("re-splitting " + caller + ", a caller of " + name +
                   ", failed: " + st.error().Message);
    }
  }
}

}  // namespace

int64_t NextProcOrder() { return procOrder.fetch_add(1) + 1; }

std::vector<std::pair<std::string, std::string>> CallersOf(LogoDriver& d, const std::string& owner,
                                                           const std::string& name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::shared_lock lock(*d.Family->procMutex);
  ProcCallerIndex& index = IndexCurrent(d);
  const auto hit = index.ByWord.find(types::LowerCase(name));
  if (hit == index.ByWord.end()) return out;
  for (const auto& entry : hit->second.By) {
    const ProcCallerIndex::Record& record = entry.first->first;
    if (IndexEntryLive(entry) && (owner.empty() || record.first == owner)) out.push_back(record);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Result<LogoProcPtr> StoreProcForTurtle(LogoDriver& d, const std::string& turtle,
                                       const std::string& name,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& lines, int64_t* errorLine,
                                       const BeforeFiling& beforeFiling,
                                       const std::vector<types::TokenListPtr>* lexed) {
  if (turtle.find(',') != std::string::npos) {
    std::string trace = "invalid turtle name " + turtle + " refused; Logo stack:";
    for (const auto& frame : d.StackTrace()) trace += "\n  " + frame;
    log::Println(trace);
    return Fail("invalid turtle name " + turtle);
  }
  // While it is the definition being ended, and no procedure or primitive has the name, its own
  // calls take its own inputs as they are split.
  const std::string owner = types::LowerCase(turtle);
  const std::string key = types::LowerCase(name);
  const bool ownCallsSplit = types::EqualsFold(d.Open.PendingProcName, name) &&
                             d.Open.PendingProcArgs.size() == args.size() &&
                             !d.GetProcTurtle(owner, name) && !d.CommandTable.contains(key);
  LexedWords words;
  // The checksum is taken once the text is final: a tidy before filing changes it.
  auto built = CreateProc(d, name, args, lines, errorLine, beforeFiling ? &words : nullptr, nullptr,
                          lexed, !beforeFiling);
  if (!built) return built;
  const LogoProcPtr& proc = *built;
  proc->AllowSystem = turtle.starts_with("system");
  proc->Turtle = owner;
  if (beforeFiling) beforeFiling(proc, words);
  if (!proc->HasCheckSum()) proc->CalcCheckSum();
  // The inputs the name took just before filing: a procedure's, -1 for a primitive (whose inputs
  // are counted otherwise), 0 for a word that named nothing.
  const LogoProcPtr previous = d.GetProcTurtle(owner, name);
  const bool primitive = !previous && d.CommandTable.contains(key);
  const int64_t before = previous    ? static_cast<int64_t>(previous->Arguments.size())
                         : primitive ? -1
                                     : 0;
  const bool newName = ownCallsSplit && !previous && !primitive;
  {
    std::unique_lock lock(*d.Family->procMutex);
    StoreFileRecord(StoreTableOf(*d.Family->Procs, owner), key, proc, false);
    IndexNoteFiled(d, owner, key, *proc);
  }
  if (errorLine) *errorLine = 0;
  // Statements that call the name were split by the number of inputs it took before: split
  // them anew when that number changed (a procedure defined after its callers, a changed
  // definition). A new name's own record is not, when its calls by the bare name were split by
  // its own inputs already: nothing else had the name while it was split or when it was filed.
  if (before != static_cast<int64_t>(args.size())) {
    const ProcCallerIndex::Record self{owner, key};
    ReparseCallersOf(d, owner, name, self, [&] { return newName && NamesItOnlyBare(*proc, key); });
  }
  return proc;
}

Result<LogoProcPtr> StoreProc(LogoDriver& d, const std::string& name,
                              const std::vector<std::string>& args,
                              const std::vector<std::string>& lines, int64_t* errorLine) {
  return StoreProcForTurtle(d, d.GetTurtle(), name, args, lines, errorLine);
}

void StoreProcForTurtlePB(LogoDriver& d, const std::string& turtle, const std::string& name,
                          const LogoProcPtr& proc) {
  if (!proc) return;
  const std::string owner = types::LowerCase(turtle);
  proc->AllowSystem = turtle.starts_with("system");
  proc->Turtle = owner;
  const std::string key = types::LowerCase(name);
  std::unique_lock lock(*d.Family->procMutex);
  StoreFileRecord(StoreTableOf(*d.Family->Procs, owner), key, proc, true);
  IndexNoteFiled(d, owner, key, *proc);
}

Result<LogoProcPtr> StoreProcForBale(LogoDriver& d, const std::string& bale,
                                     const std::string& name, const std::vector<std::string>& args,
                                     const std::vector<std::string>& lines, int64_t* errorLine,
                                     const BeforeFiling& beforeFiling,
                                     const std::vector<types::TokenListPtr>* lexed) {
  LexedWords words;
  auto built = CreateProc(d, name, args, lines, errorLine, beforeFiling ? &words : nullptr, nullptr,
                          lexed, !beforeFiling);
  if (!built) return built;
  const LogoProcPtr& proc = *built;
  proc->Turtle = types::LowerCase(bale);
  if (beforeFiling) beforeFiling(proc, words);
  if (!proc->HasCheckSum()) proc->CalcCheckSum();
  {
    std::unique_lock lock(*d.Family->procMutex);
    StoreFileRecord(StoreTableOf(*d.Family->BaleProcs, types::LowerCase(bale)),
                    types::LowerCase(name), proc, false);
    IndexNoteWrite(d);  // bale tables are not indexed
  }
  if (errorLine) *errorLine = 0;
  return proc;
}

void CheckProcsTurtle(LogoDriver& d, const std::string& turtle) {
  std::unique_lock lock(*d.Family->procMutex);
  StoreTableOf(*d.Family->Procs, types::LowerCase(turtle));
  IndexNoteWrite(d);  // an empty table holds no words
}

void NoteStoreWriteKeepingWords(LogoDriver& d) { IndexNoteWrite(d); }

LogoProcPtr CreateBlockWithOutput(LogoDriver& d, const std::string& name,
                                  const types::TokenListPtr& list) {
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
  std::shared_lock lock(*d.Family->procMutex);
  return StoreFindIn(*d.Family->Procs, types::LowerCase(turtle), name);
}

LogoProcPtr GetProcAll(LogoDriver& d, const std::string& name) {
  if (auto p = GetProc(d, name)) return p;
  return d.GetProcTurtle("libby", name);
}

bool HasProc(LogoDriver& d, const std::string& name) {
  return d.GetProcTurtle(d.GetTurtle(), name) != nullptr;
}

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
  std::shared_lock lock(*d.Family->procMutex);
  return std::any_of(d.Family->Procs->begin(), d.Family->Procs->end(), [&](const auto& entry) {
    return entry.second && entry.second->contains(key);
  });
}

bool WorkspaceHasProcs(LogoDriver& d) {
  std::shared_lock lock(*d.Family->procMutex);
  return std::any_of(d.Family->Procs->begin(), d.Family->Procs->end(),
                     [](const auto& entry) { return entry.second && !entry.second->empty(); });
}

namespace {

// Files the record anew for the turtle, parsed from its text.
Status ReparseRecord(LogoDriver& d, const std::string& turtle, const LogoProcPtr& p) {
  if (!p) return {};
  // A tidied record is parsed from the text as typed, so that an error still names the line the
  // user wrote; it keeps its tidied text for listings and saves.
  BeforeFiling keepText;
  if (!p->TypedDef.empty()) {
    keepText = [&p](const LogoProcPtr& q, const LexedWords&) {
      q->TypedDef = p->TypedDef;
      q->RawDef = p->RawDef;
      q->TakeCheckSum(*p);
    };
  }
  auto stored =
      StoreProcForTurtle(d, turtle, p->Name, p->Arguments,
                         p->TypedDef.empty() ? p->RawDef : p->TypedDef, nullptr, keepText);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

}  // namespace

Status ReparseProc(LogoDriver& d, const std::string& name) {
  return ReparseRecord(d, d.GetTurtle(), GetProc(d, name));
}

Status ReparseProcs(LogoDriver& d, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (auto st = ReparseProc(d, name); !st) return st;
  }
  return {};
}

Status ReparseProcForTurtle(LogoDriver& d, const std::string& turtle, const std::string& name) {
  return ReparseRecord(d, turtle, d.GetProcTurtle(turtle, name));
}

Status ReparseProcsWithWord(LogoDriver& d, const std::string& turtle, const std::string& word) {
  const std::string needle = types::LowerCase(word);
  std::vector<std::string> names;
  {
    std::shared_lock lock(*d.Family->procMutex);
    const auto table = d.Family->Procs->find(types::LowerCase(turtle));
    if (table == d.Family->Procs->end() || !table->second) return {};
    for (const auto& [key, proc] : *table->second) {
      if (!proc) continue;
      const bool mentions =
          std::any_of(proc->Lines.begin(), proc->Lines.end(), [&](const auto& line) {
            return line &&
                   std::any_of(line->Statements.begin(), line->Statements.end(),
                               [&](const auto& st) {
                                 if (!st) return false;
                                 for (const auto& t : st->Content) {
                                   if (types::LowerCase(DumpObjectStruct(t, false)).find(needle) !=
                                       std::string::npos) {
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

std::vector<std::string> GetSortedProcs(LogoDriver& d) {
  return GetSortedProcsForTurtle(d, d.GetTurtle());
}

std::vector<std::string> GetSortedProcsForTurtle(LogoDriver& d, const std::string& turtle) {
  std::vector<std::string> names;
  {
    std::shared_lock lock(*d.Family->procMutex);
    const auto table = d.Family->Procs->find(types::LowerCase(turtle));
    if (table == d.Family->Procs->end() || !table->second) return {};
    for (const auto& [key, proc] : *table->second) names.push_back(proc ? proc->Name : key);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FindProcsWithUnresolvedSymbols(LogoDriver& d) {
  std::vector<std::string> names;
  std::shared_lock lock(*d.Family->procMutex);
  const auto table = d.Family->Procs->find(types::LowerCase(d.GetTurtle()));
  if (table == d.Family->Procs->end() || !table->second) return {};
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
    if ((word != "playsound" && word != "loopsound") || i + 1 >= items.size() || !items[i + 1])
      continue;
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
