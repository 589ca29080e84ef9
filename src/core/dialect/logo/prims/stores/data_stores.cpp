/*
 * Keeps Logo values in two in-memory stores, a dictionary of single values and a database of named
 * records, and finds the pair of stores that a family of drivers shares. Values are held as text:
 * StoreText writes them and ReadBackValue turns them into tokens again on each read. Keys are
 * lowered on the way in and on lookup. Each store has its own lock; most readers copy the text out
 * and parse it after unlocking, while WithRecordDo holds the lock during its whole action. Saving
 * encodes under the lock and writes the file after it.
 */
#include "core/dialect/logo/prims/stores/data_stores.h"

#include <mutex>
#include <utility>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/stores/store_json.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/parcel/lexer.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "files/path_errors.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// Kinds that come back as the parsed token. A single token of another kind is turned into a plain
// word of the text by DsReadPlain.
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

// The provider works on a folder and a file name, so its error is given the full name here before
// it goes back to the user.
Result<std::string> DsReadFile(const std::string& name) {
  auto record = files::ReadBytesViaProvider(files::GetPath(name), files::GetFilename(name));
  if (!record) return std::unexpected(files::ShownWithPath(record.error(), name));
  return std::move(record->Content);
}

Status DsWriteFile(const std::string& name, const std::string& bytes) {
  if (auto st = files::WriteBytesViaProvider(files::GetPath(name), files::GetFilename(name), bytes);
      !st) {
    return std::unexpected(files::ShownWithPath(st.error(), name));
  }
  return {};
}

TokenPtr DsWord(const std::string& text) { return types::NewToken(TokenType::IDENTIFIER, text); }

}  // namespace

namespace {

// The plain reading: one list or number token, else one word of the whole text.
TokenPtr DsReadPlain(LogoDriver& reader, const std::string& text) {
  // The lexer and token building directly: the driver's Parse would also clear a pending halt.
  if (LexerOf(reader)) {
    // A lexer error, several tokens or none are no failure: the whole text then becomes one word.
    // So [1 2] comes back as a list, but the text 1 2 without brackets as a single word.
    auto matched = LexerOf(reader)->Tokenize(text);
    if (!matched.Err) {
      auto tokens = MatchesToTokenList(reader, matched.Matches, true);
      if (tokens && *tokens && (*tokens)->Size() == 1) {
        const TokenPtr& only = (*tokens)->Content.front();
        if (only && DsKeepsParsedForm(only->Type)) return only;
      }
    }
  }
  return DsWord(text);
}

// Tables count as a list kind here, so that DsSameValue never takes one for a word with the same
// text.
bool DsIsListKind(TokenType t) {
  return t == TokenType::LIST || t == TokenType::EXPRESSIONLIST || t == TokenType::COMMANDLIST ||
         t == TokenType::EVALLIST || t == TokenType::TABLE;
}

// Whether b is the value a was: the same list kinds holding the same items, and leaves of the
// same text (a word and a number of one text are one Logo value). Iterative: lists nest freely.
bool DsSameValue(const TokenPtr& a, const TokenPtr& b) {
  std::vector<std::pair<const types::Token*, const types::Token*>> todo{{a.get(), b.get()}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // Also covers two nulls; after this line a single null means the values differ.
    if (x == y) continue;
    if (!x || !y) return false;
    const bool xl = DsIsListKind(x->Type), yl = DsIsListKind(y->Type);
    if (xl != yl) return false;
    if (!xl) {
      if (x->Content != y->Content) return false;
      continue;
    }
    // Anything with table data is reported as different, even from an equal table. StoreText then
    // tries the exact form for it instead of the plain text.
    if (x->Type != y->Type || x->TableData() || y->TableData()) return false;
    // A list token without a list behind it counts as empty and equals one with no items.
    const size_t nx = x->List ? x->List->Content.size() : 0,
                 ny = y->List ? y->List->Content.size() : 0;
    if (nx != ny) return false;
    for (size_t i = 0; i < nx; ++i)
      todo.push_back({x->List->Content[i].get(), y->List->Content[i].get()});
  }
  return true;
}

// The exact form begins as every token's JSON text does.
bool DsLooksExact(const std::string& text) { return text.starts_with("{\""); }

}  // namespace

std::string StoreText(const TokenPtr& value, LogoDriver* reader) {
  if (!value) return {};
  std::string plain = DumpObjectStruct(value, false);
  if (!reader) return plain;
  // The plain text is kept whenever it reads back as the value itself, so ordinary values stay
  // readable Logo text; a value it would change (a word with a blank inside a list, a word that
  // looks like a list) is kept in the exact token form instead.
  if (DsSameValue(value, ReadBackValue(*reader, plain))) return plain;
  if (auto exact = EncodeTableToken(value)) return std::move(*exact);
  return plain;
}

TokenPtr ReadBackValue(LogoDriver& reader, const std::string& text) {
  if (DsLooksExact(text)) {
    // Text that only begins like the exact form and does not decode falls through to the plain
    // reading, so it still yields a value.
    if (auto exact = DecodeTableToken(text); exact && *exact) return std::move(*exact);
  }
  return DsReadPlain(reader, text);
}

// ---- Dictionary ----

bool Dictionary::Exists(std::string_view key) const {
  std::shared_lock lock(m_);
  return data_.contains(types::LowerCase(key));
}

TokenPtr Dictionary::GetValue(LogoDriver& reader, std::string_view key) const {
  std::string text;
  {
    // The text is copied so that the lexer runs without the lock. A missing key gives a null
    // pointer, unlike an empty stored text, which is still read back.
    std::shared_lock lock(m_);
    const auto it = data_.find(types::LowerCase(key));
    if (it == data_.end()) return nullptr;
    text = it->second;
  }
  return ReadBackValue(reader, text);
}

bool Dictionary::SetValue(std::string_view key, const TokenPtr& value, LogoDriver* reader) {
  std::shared_ptr<LogoDriver> owner;
  // Without a reader the store's own driver is used, and owner keeps it alive while the text is
  // made. If that driver has ended, StoreText gets null and keeps the plain text unchecked.
  if (!reader) owner = driver_.lock();
  std::string text = StoreText(value, reader ? reader : owner.get());
  std::unique_lock lock(m_);
  const auto [it, inserted] = data_.insert_or_assign(types::LowerCase(key), std::move(text));
  // True means the key was new; replacing an existing value returns false.
  return inserted;
}

std::vector<DictionaryKeyValue> Dictionary::Entries(LogoDriver& reader) const {
  std::vector<std::pair<std::string, std::string>> texts;
  {
    // One copy under one lock gives a consistent set of entries, even if another thread writes
    // while they are parsed.
    std::shared_lock lock(m_);
    texts.assign(data_.begin(), data_.end());
  }
  std::vector<DictionaryKeyValue> out;
  out.reserve(texts.size());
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

void Dictionary::CopyFrom(const Dictionary& other) {
  if (&other == this) return;
  TextMap snapshot;
  {
    // The two locks are taken one after the other and never held together, so two dictionaries
    // copying from each other at once cannot deadlock.
    std::shared_lock lock(other.m_);
    snapshot = other.data_;
  }
  std::unique_lock lock(m_);
  // This merges: entries of the other dictionary win, and keys found only here stay.
  // DatabaseCore::CopyFrom replaces everything instead.
  for (auto& [key, text] : snapshot) data_.insert_or_assign(key, std::move(text));
}

Status Dictionary::Save(const std::string& name) const {
  std::string bytes;
  {
    std::shared_lock lock(m_);
    bytes = EncodeTextObject(data_);
  }
  return DsWriteFile(name, bytes);
}

Status Dictionary::Load(const std::string& name) {
  auto bytes = DsReadFile(name);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded = DecodeTextObject(*bytes, true, kMaxStoreEntries);
  if (!decoded) return std::unexpected(decoded.error());
  // Reading and decoding are finished before the lock is taken, so a bad file leaves the old
  // entries in place, and a good one replaces them all.
  std::unique_lock lock(m_);
  data_ = std::move(*decoded);
  return {};
}

// ---- DatabaseCore ----

Status DatabaseCore::WithRecordDo(LogoDriver& driver, std::string_view rawKey,
                                  const RecordAction& action) {
  const std::string key = types::LowerCase(rawKey);
  // The exclusive lock is held while the action runs, which makes read, change and write one step.
  // The action must therefore not call back into this database, since the lock is not recursive.
  std::unique_lock lock(m_);
  const auto it = data_.find(key);
  const bool existed = it != data_.end();
  // The action works on a copy, or on an empty record for a new key. If it fails, the stored
  // record is unchanged and no new key appears.
  auto kept = action(driver, existed ? it->second : DatabaseRecord{}, existed);
  if (!kept) return std::unexpected(kept.error());
  data_.insert_or_assign(key, std::move(*kept));
  return {};
}

Status DatabaseCore::Store(LogoDriver& driver, std::string_view key,
                           const std::vector<std::string>& names, bool replace) {
  return WithRecordDo(
      driver, key,
      [&](LogoDriver& d, DatabaseRecord record, bool existed) -> Result<DatabaseRecord> {
        // Without replace, new names are added to the old record and equal names overwritten. One
        // missing container fails the whole call, and the names handled before it are not kept
        // either.
        if (existed && replace) record.clear();
        for (const auto& name : names) {
          auto found = GetVar(d, name);
          if (!found.Value) return Fail("no such container: " + name);
          record.insert_or_assign(name, StoreText(found.Value, &d));
        }
        return record;
      });
}

Status DatabaseCore::Retrieve(LogoDriver& driver, std::string_view key) {
  return WithRecordDo(
      driver, key,
      [&](LogoDriver& d, DatabaseRecord record, bool existed) -> Result<DatabaseRecord> {
        if (!existed) return Fail("database does not contain record key " + std::string(key));
        const auto proc = GetProcScope(d);
        // With no procedure scope, or one whose name starts with __imm, values are set through
        // SetVar. Inside a procedure they go to the table that already holds the name, else among
        // the procedure's own variables.
        const bool console = !proc || proc->ProcName().starts_with("__imm");
        for (const auto& [name, text] : record) {
          TokenPtr value = ReadBackValue(d, text);
          if (console) {
            SetVar(d, name, value, true);
            continue;
          }
          auto found = GetVar(d, name);
          if (found.Table) {
            (void)found.Table->Set(name, value);
          } else {
            (void)proc->VarsMade()->Set(name, value);
          }
        }
        // The record goes back unchanged, because WithRecordDo stores whatever the action returns.
        return record;
      });
}

TokenPtr DatabaseCore::List(LogoDriver& driver) const {
  std::map<std::string, DatabaseRecord> snapshot;
  {
    std::shared_lock lock(m_);
    snapshot = data_;
  }
  auto out = types::NewToken(TokenType::LIST, "");
  out->List = types::NewTokenList();
  // Keys and records alternate in one flat list, and names and values alternate inside each
  // record. A record bob with age 12 gives [bob [age 12]].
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

void DatabaseCore::CopyFrom(const DatabaseCore& source) {
  if (&source == this) return;
  std::map<std::string, DatabaseRecord> copy;
  // The source's shared lock ends with this call, before the exclusive lock here is taken, so the
  // two are never held together.
  source.ForEachRecord(
      [&](const std::string& key, const DatabaseRecord& record) { copy.emplace(key, record); });
  std::unique_lock lock(m_);
  data_ = std::move(copy);
}

void DatabaseCore::Clear() {
  std::unique_lock lock(m_);
  data_.clear();
}

// The visitor runs under the shared lock: it must not change this database, and references it is
// given should not be kept past the call.
void DatabaseCore::ForEachRecord(const RecordVisitor& visit) const {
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
  // As with the dictionary, the old records are replaced only once the whole file has decoded.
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
  static std::map<std::weak_ptr<std::mutex>, std::shared_ptr<DataStores>, std::owner_less<>>
      registry;
  // Without a family mutex there is nothing to key on, so each such call gets new, unshared
  // stores.
  if (!FamilyOf(driver)->gbl) return std::make_shared<DataStores>();
  // Held across both lookup and insert, so two drivers of one family asking at the same time get
  // the same stores.
  std::lock_guard lock(registryMutex);
  // Dropping an entry releases only the registry's share; a caller still holding the pointer keeps
  // its stores alive.
  std::erase_if(registry, [](const auto& entry) { return entry.first.expired(); });
  auto it = registry.find(FamilyOf(driver)->gbl);
  if (it == registry.end()) {
    it = registry
             .emplace(std::weak_ptr<std::mutex>(FamilyOf(driver)->gbl),
                      std::make_shared<DataStores>())
             .first;
  }
  return it->second;
}

}  // namespace gq::logo
