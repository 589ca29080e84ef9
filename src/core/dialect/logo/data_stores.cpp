/*
 * Keeps Logo values as text in lock-guarded maps, one flat and one made of records. A value is
 * dumped to text on the way in and lexed again by the calling driver on the way out, so drivers
 * never share a token through a store. Load decodes the whole file before it locks and swaps, so a
 * failed load leaves the old contents in place. FamilyDataStores ties one set of stores to each
 * driver family.
 */
#include "core/dialect/logo/data_stores.h"

#include <mutex>
#include <utility>

#include "core/dialect/logo/driver.h"
#include "core/dialect/logo/object_views.h"
#include "core/dialect/logo/store_json.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// Lists and numbers come back from text as the token the lexer built; the other kinds are returned
// as plain words.
bool DsKeepsParsedForm(TokenType t) {
  switch (t) {
    case TokenType::LIST:
    case TokenType::EXPRESSIONLIST:
    case TokenType::COMMANDLIST:
    case TokenType::EVALLIST:
    case TokenType::NUMBER:
    case TokenType::INTEGER:
      return true;
    default:
      return false;
  }
}

Result<std::string> DsReadFile(const std::string& name) {
  auto record = files::ReadBytesViaProvider(files::GetPath(name), files::GetFilename(name));
  if (!record) return std::unexpected(record.error());
  return std::move(record->Content);
}

Status DsWriteFile(const std::string& name, const std::string& bytes) {
  return files::WriteBytesViaProvider(files::GetPath(name), files::GetFilename(name), bytes);
}

// Wraps the text without lexing it, so text with blanks or brackets stays one word.
TokenPtr DsWord(const std::string& text) { return types::NewToken(TokenType::IDENTIFIER, text); }

}  // namespace

// A null value becomes empty text, so storing one still creates its entry.
std::string StoreText(const TokenPtr& value) {
  if (!value) return {};
  return DumpObjectStruct(value, false);
}

// Text counts as a value only if it yields exactly one token of a kind worth keeping. For example,
// 12 comes back as a number, while text that lexes to two tokens becomes a single word holding all
// of it.
TokenPtr ReadBackValue(LogoDriver& reader, const std::string& text) {
  // The lexer and token building directly: the driver's Parse would also clear a pending halt.
  if (reader.lexer) {
    auto matched = reader.lexer->Tokenize(text);
    if (!matched.Err) {
      auto tokens = reader.MatchesToTokenList(matched.Matches, true);
      if (tokens && *tokens && (*tokens)->Size() == 1) {
        const TokenPtr& only = (*tokens)->Content.front();
        if (only && DsKeepsParsedForm(only->Type)) return only;
      }
    }
  }
  // Every other outcome ends here: no lexer, a lexing or building error, no token, several tokens
  // or another kind. Reading back therefore has no failure to report, and the word carries the
  // stored text unchanged.
  return DsWord(text);
}

// ---- Dictionary ----

bool Dictionary::Exists(std::string_view key) const {
  // Keys are stored in lower case, so each lookup must fold its key the same way: Foo and FOO both
  // find foo.
  std::shared_lock lock(m_);
  return data_.contains(types::LowerCase(key));
}

// Returns null only for a missing key; an entry with empty text still gives a token.
TokenPtr Dictionary::GetValue(LogoDriver& reader, std::string_view key) const {
  std::string text;
  {
    // The lock covers just the copy of the text. Lexing happens after it is released, so a long
    // value does not hold up writers.
    std::shared_lock lock(m_);
    const auto it = data_.find(types::LowerCase(key));
    if (it == data_.end()) return nullptr;
    text = it->second;
  }
  return ReadBackValue(reader, text);
}

// True means that the key is new; overwriting an existing entry returns false. The text is built
// before the lock is taken.
bool Dictionary::SetValue(std::string_view key, const TokenPtr& value) {
  std::string text = StoreText(value);
  std::unique_lock lock(m_);
  const auto [it, inserted] = data_.insert_or_assign(types::LowerCase(key), std::move(text));
  return inserted;
}

std::vector<DictionaryKeyValue> Dictionary::Entries(LogoDriver& reader) const {
  std::vector<std::pair<std::string, std::string>> texts;
  {
    std::shared_lock lock(m_);
    texts.assign(data_.begin(), data_.end());
  }
  std::vector<DictionaryKeyValue> out;
  out.reserve(texts.size());
  // The texts are a private copy, so keys can be moved out of it without touching the store.
  for (auto& [key, text] : texts) out.push_back({std::move(key), ReadBackValue(reader, text)});
  return out;
}

size_t Dictionary::NumEntries() const {
  std::shared_lock lock(m_);
  return data_.size();
}

void Dictionary::Clear() {
  std::unique_lock lock(m_);
  data_.clear();
}

// Merges and does not replace: with a and b here and b and c in the other, the result has a, b and
// c, with b taken from the other.
void Dictionary::CopyFrom(const Dictionary& other) {
  if (&other == this) return;
  TextMap snapshot;
  {
    // The source lock is released before this object's lock is taken. Holding both could deadlock
    // two dictionaries that copy from each other at once.
    std::shared_lock lock(other.m_);
    snapshot = other.data_;
  }
  std::unique_lock lock(m_);
  for (auto& [key, text] : snapshot) data_.insert_or_assign(key, std::move(text));
}

Status Dictionary::Save(const std::string& name) const {
  std::string bytes;
  {
    std::shared_lock lock(m_);
    bytes = EncodeTextObject(data_);
  }
  // Written after the lock is released, so slow storage does not block users of the dictionary.
  return DsWriteFile(name, bytes);
}

Status Dictionary::Load(const std::string& name) {
  auto bytes = DsReadFile(name);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded = DecodeTextObject(*bytes, true, kMaxStoreEntries);
  if (!decoded) return std::unexpected(decoded.error());
  std::unique_lock lock(m_);
  // Replaces all entries, unlike CopyFrom, which keeps those the source lacks.
  data_ = std::move(*decoded);
  return {};
}

// ---- DatabaseCore ----

Status DatabaseCore::WithRecordDo(LogoDriver& driver, std::string_view rawKey, const RecordAction& action) {
  const std::string key = types::LowerCase(rawKey);
  // Held while the action runs, so reading, changing and writing back are one step for other
  // threads. The action must not call a locking method of this store, because the mutex is not
  // recursive.
  std::unique_lock lock(m_);
  const auto it = data_.find(key);
  const bool existed = it != data_.end();
  // The action works on a copy. If it fails, the stored record stays as it was, and no record is
  // created for a new key.
  auto kept = action(driver, existed ? it->second : DatabaseRecord{}, existed);
  if (!kept) return std::unexpected(kept.error());
  data_.insert_or_assign(key, std::move(*kept));
  return {};
}

// With a stored record of a and b and the names b and c, replace leaves b and c; without it the
// record has a, b and c, with b refreshed.
Status DatabaseCore::Store(LogoDriver& driver, std::string_view key, const std::vector<std::string>& names,
                           bool replace) {
  return WithRecordDo(driver, key,
                      [&](LogoDriver& d, DatabaseRecord record, bool existed) -> Result<DatabaseRecord> {
                        if (existed && replace) record.clear();
                        for (const auto& name : names) {
                          auto found = d.GetVar(name);
                          // One unknown name cancels the whole call: names already put in the copy
                          // are dropped with it.
                          if (!found.Value) return Fail("no such container: " + name);
                          record.insert_or_assign(name, StoreText(found.Value));
                        }
                        return record;
                      });
}

Status DatabaseCore::Retrieve(LogoDriver& driver, std::string_view key) {
  return WithRecordDo(driver, key,
                      [&](LogoDriver& d, DatabaseRecord record, bool existed) -> Result<DatabaseRecord> {
                        // Failing here also stops WithRecordDo from writing back an empty record
                        // under the missing key.
                        if (!existed) return Fail("database does not contain record key " + std::string(key));
                        const auto proc = d.GetProcScope();
                        // Without a procedure scope, or in one whose name starts with __imm, the
                        // values are set as globals.
                        const bool console = !proc || proc->ProcName().starts_with("__imm");
                        for (const auto& [name, text] : record) {
                          TokenPtr value = ReadBackValue(d, text);
                          if (console) {
                            d.SetVar(name, value, true);
                            continue;
                          }
                          // A variable that already exists is updated in the table where it was
                          // found. Otherwise it is made in the procedure's own table; proc cannot
                          // be null here, since that case counts as console.
                          auto found = d.GetVar(name);
                          if (found.Table) {
                            (void)found.Table->Set(name, value);
                          } else {
                            (void)proc->VarsMade()->Set(name, value);
                          }
                        }
                        return record;
                      });
}

// Builds a flat list that alternates key and record, each record again alternating name and value:
// key k with x set to 5 gives [k [x 5]]. Records come in key order because the map is sorted.
TokenPtr DatabaseCore::List(LogoDriver& driver) const {
  std::map<std::string, DatabaseRecord> snapshot;
  {
    std::shared_lock lock(m_);
    snapshot = data_;
  }
  auto out = types::NewToken(TokenType::LIST, "");
  out->List = types::NewTokenList();
  for (const auto& [key, record] : snapshot) {
    out->List->Push(DsWord(key));
    auto vars = types::NewToken(TokenType::LIST, "");
    vars->List = types::NewTokenList();
    for (const auto& [name, text] : record) {
      vars->List->Push(DsWord(name));
      vars->List->Push(ReadBackValue(driver, text));
    }
    out->List->Push(std::move(vars));
  }
  return out;
}

// Replaces all records, where Dictionary's version merges. The source is read under its own lock,
// released before this one is taken.
void DatabaseCore::CopyFrom(const DatabaseCore& source) {
  if (&source == this) return;
  std::map<std::string, DatabaseRecord> copy;
  source.ForEachRecord([&](const std::string& key, const DatabaseRecord& record) { copy.emplace(key, record); });
  std::unique_lock lock(m_);
  data_ = std::move(copy);
}

void DatabaseCore::Clear() {
  std::unique_lock lock(m_);
  data_.clear();
}

void DatabaseCore::ForEachRecord(const RecordVisitor& visit) const {
  // Held during every visit, so the visitor must not call a method that changes or locks this
  // store, and should keep copies, not references, for later use.
  std::shared_lock lock(m_);
  for (const auto& [key, record] : data_) visit(key, record);
}

size_t DatabaseCore::NumRecords() const {
  std::shared_lock lock(m_);
  return data_.size();
}

Status DatabaseCore::Save(const std::string& name) const {
  std::string bytes;
  {
    std::shared_lock lock(m_);
    bytes = EncodeTextObject2(data_);
  }
  return DsWriteFile(name, bytes);
}

Status DatabaseCore::Load(const std::string& name) {
  auto bytes = DsReadFile(name);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded = DecodeTextObject2(*bytes, true, kMaxStoreEntries);
  if (!decoded) return std::unexpected(decoded.error());
  std::unique_lock lock(m_);
  data_ = std::move(*decoded);
  return {};
}

// ---- family registry ----

std::shared_ptr<DataStores> FamilyDataStores(const LogoDriver& driver) {
  // Keyed by the family's gbl mutex, which every driver of the family shares and which lives as
  // long as the family. Entries of ended families are dropped before a lookup, so a new mutex
  // that happens to reuse an old one's control block never meets the old stores.
  static std::mutex registryMutex;
  // Ordering by owner compares control blocks, which stays valid after a mutex has expired, so the
  // map keeps its order while dead entries wait for removal.
  static std::map<std::weak_ptr<std::mutex>, std::shared_ptr<DataStores>, std::owner_less<>> registry;
  // Without a family mutex there is nothing to key on, so each call returns new, unshared stores.
  if (!driver.gbl) return std::make_shared<DataStores>();
  std::lock_guard lock(registryMutex);
  // Runs on each lookup, so the registry lets go of an ended family's stores at the next call from
  // any family.
  std::erase_if(registry, [](const auto& entry) { return entry.first.expired(); });
  auto it = registry.find(driver.gbl);
  if (it == registry.end()) {
    it = registry.emplace(std::weak_ptr<std::mutex>(driver.gbl), std::make_shared<DataStores>()).first;
  }
  return it->second;
}

}  // namespace gq::logo
