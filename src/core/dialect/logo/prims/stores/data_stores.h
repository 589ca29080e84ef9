#pragma once
// The named data stores of Logo programs: dictionaries (key to value) and record databases
// (record key to a saved set of variables), with their JSON files.
//
// Values are kept as Logo text (the source form of the value) and read back into new tokens on
// every read, so a stored value is a snapshot. Read-back keeps what was stored: a text that
// parses to exactly one list or number is that token; any other text (a word holding blanks,
// the empty word, a text that does not parse) comes back as one word of the whole text. A value
// whose source form would read back as another value is kept in the token's exact JSON form.
//
// Files are compact UTF-8 JSON with members in ascending byte order and "<", ">" and "&" written
// as \u003c, \u003e and \u0026. A load decodes into a new map and replaces the contents only when
// the whole file decoded; sizes in a file are claims, so a load takes at most kMaxStoreEntries
// entries.
//
// Locks: each store has its own reader/writer lock. A database's record action runs under its
// exclusive lock and must not call back into the same database. The registries of named stores
// are shared by a driver family and guarded by the family's gbl mutex, which callers take first.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::logo {

class LogoDriver;

// The most entries (dictionary keys, or database variables over all records) one load takes.
inline constexpr size_t kMaxStoreEntries = size_t{1} << 20;

// The value's text as a store keeps it: its source form when that reads back (with the reader's
// lexer) as the same value, else the token's exact JSON form, which read-back knows by its
// leading '{"'. Without a reader, the source form.
std::string StoreText(const types::TokenPtr& value, LogoDriver* reader);
// A stored text read back into a new token with the reading driver's lexer.
types::TokenPtr ReadBackValue(LogoDriver& reader, const std::string& text);

struct DictionaryKeyValue {
  std::string Key;  // lower case
  types::TokenPtr Value;
};

class Dictionary {
 public:
  // The owner is the driver that made the dictionary; reads parse with the reader's lexer (the
  // family shares one), so a dictionary never touches another thread's driver.
  explicit Dictionary(std::weak_ptr<LogoDriver> owner = {}) : driver_(std::move(owner)) {}

  bool Exists(std::string_view key) const;
  // The key's value read back; none when the key is missing.
  types::TokenPtr GetValue(LogoDriver& reader, std::string_view key) const;
  // True when the key was new, false when its value was replaced.
  // The text is chosen with the reader's lexer, or the owner's when no reader is given.
  bool SetValue(std::string_view key, const types::TokenPtr& value, LogoDriver* reader = nullptr);
  // One entry per key, in key order.
  std::vector<DictionaryKeyValue> Entries(LogoDriver& reader) const;
  size_t NumEntries() const;
  void Clear();
  // Every key of the other is set here to the other's text; keys only this one holds stay.
  void CopyFrom(const Dictionary& other);
  // The file at the virtual path; the VFS's error on failure.
  Status Save(const std::string& name) const;
  // Replaces the contents with the file's; on any error the dictionary is unchanged.
  Status Load(const std::string& name);

 private:
  std::weak_ptr<LogoDriver> driver_;
  std::map<std::string, std::string> data_;
  mutable std::shared_mutex m_;
};

// A record: variable name (as given to Store) to value text.
using DatabaseRecord = std::map<std::string, std::string>;

class DatabaseCore {
 public:
  // (driver, record, whether it existed) → the record to file, or an error (nothing filed).
  using RecordAction = std::function<Result<DatabaseRecord>(LogoDriver&, DatabaseRecord, bool)>;
  using RecordVisitor = std::function<void(const std::string& key, const DatabaseRecord& record)>;

  // Runs the action on the key's record (a new empty one when missing) under the exclusive lock.
  Status WithRecordDo(LogoDriver& driver, std::string_view key, const RecordAction& action);
  // The named variables' values into the record; "no such container: " + name for a variable
  // with no value, and then nothing changes. With replace the record holds only these names.
  Status Store(LogoDriver& driver, std::string_view key, const std::vector<std::string>& names,
               bool replace);
  // The record's variables written back into the running program.
  Status Retrieve(LogoDriver& driver, std::string_view key);
  // [key1 [name1 value1 ...] key2 [...] ...], records and variables in key order.
  types::TokenPtr List(LogoDriver& driver) const;
  // This database's records become copies of the source's.
  void CopyFrom(const DatabaseCore& source);
  void Clear();
  void ForEachRecord(const RecordVisitor& visit) const;
  size_t NumRecords() const;
  Status Save(const std::string& name) const;
  Status Load(const std::string& name);

 private:
  std::map<std::string, DatabaseRecord> data_;
  mutable std::shared_mutex m_;
};

// The registries of one driver family.
struct DataStores {
  std::unordered_map<std::string, std::shared_ptr<Dictionary>> Dictionaries;
  std::unordered_map<std::string, std::shared_ptr<DatabaseCore>> Databases;
};

// The stores of the driver's family (the drivers that share its gbl mutex), made empty for a new
// family and dropped when the family's last driver is gone. Callers hold *FamilyOf(driver)->gbl
// while they use the maps.
std::shared_ptr<DataStores> FamilyDataStores(const LogoDriver& driver);

}  // namespace gq::logo
