// The dictionary and record-database primitives, erasetable and erasekey.
//
// Every primitive but store and retrieve holds the family's gbl mutex for its whole run, file
// input and output included; store and retrieve hold it only to find the database, and then
// work under the database's own lock.

#include "core/dialect/logo/prims/stores/store_prims.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/stores/data_stores.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/world/zones.h"
#include "files/provider.h"
#include "files/userarea.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// Carries out Logo calls on named dictionaries and record databases against the stores that a
// driver family shares, and binds each handler to its primitive name. Most handlers pass a lambda
// to SpLocked, which checks the input count, locks and hands over the stores; the lambda finds its
// object by lower-cased name and gives back a token, an error, or a null token for no value.
// Handlers that touch files turn the given name into a checked virtual path with ResolveStorePath
// before they save or load.
constexpr std::string_view kSpDictExists = "dictionary exists";
constexpr std::string_view kSpDictMissing = "dictionary does not exist";
constexpr std::string_view kSpDictSourceMissing = "source dictionary does not exist";
constexpr std::string_view kSpDictNewExists = "new dictionary exists";
constexpr std::string_view kSpDbExists = "database exists";
constexpr std::string_view kSpDbMissing = "database does not exist";
constexpr std::string_view kSpDbSourceMissing = "source database does not exist";
constexpr std::string_view kSpDbNewExists = "new database exists";

R SpErr(std::string_view text) { return Fail(std::string(text)); }
// A success that holds a null token, so the caller sees no value at all. This differs from the
// empty word that lookup gives for a missing key.
R SpNothing() { return TokenPtr{}; }
TokenPtr SpBool(bool v) { return types::NewToken(TokenType::BOOLEAN, v ? "TRUE" : "FALSE"); }
// The List pointer is set at once, so callers can push without a test, and a dictionary with no
// entries comes out as an empty list.
TokenPtr SpNewList() {
  auto t = types::NewToken(TokenType::LIST, "");
  t->List = types::NewTokenList();
  return t;
}

// The lower-cased text of input i.
std::string SpNameAt(const TokenList& in, size_t i) {
  // Index i must lie below a count already checked, as SpLocked does for its bodies and store and
  // retrieve do for themselves. Because the result is the map key, "Phone" and "PHONE" name the
  // same store.
  return types::LowerCase(in.Content[i]->Content);
}

// Gives null for an unknown name and, unlike operator[], adds no entry to the map. The returned
// shared pointer is a copy, so the object outlives its removal from the map for as long as the
// caller holds it.
template <class Map>
typename Map::mapped_type SpFind(Map& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

// Runs the body with the family's stores under the family's lock, after checking the count.
template <class Body>
R SpLocked(LogoDriver& d, const TokenList& in, size_t count, Body body) {
  // Tested before the lock is taken and before a body indexes the inputs. Surplus inputs pass;
  // only too few are refused.
  if (in.Size() < static_cast<int64_t>(count)) return Fail("not enough arguments");
  auto stores = FamilyDataStores(d);
  // Held until body has returned, so a name test and the insertion that follows it are one step
  // for the handlers that come through here.
  std::lock_guard lock(*FamilyOf(d)->gbl);
  return body(*stores);
}

// The words of a word or of a list at every depth, in order.
std::vector<std::string> SpFlatNames(const TokenPtr& t) {
  std::vector<std::string> out;
  if (!t) return out;
  // A word yields itself as the only name, so "age and [age] ask for the same variable.
  if (!t->List && t->Type != TokenType::LIST) return {t->Content};
  struct Frame {
    const TokenList* list;
    size_t next;
  };
  // An explicit stack instead of recursion, so deeply nested lists do not use up the call stack.
  // For [name [age]] the outer frame gives name, then pushes a frame for the inner list, which
  // gives age; both are then popped.
  std::vector<Frame> frames;
  if (t->List) frames.push_back({t->List.get(), 0});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.list->Content.size()) {
      frames.pop_back();
      continue;
    }
    // The position moves on before a nested list is pushed, because push_back may reallocate
    // frames and leave f dangling. The item reference points into the token list, not into frames,
    // so it stays usable.
    const TokenPtr& item = f.list->Content[f.next++];
    if (!item) continue;
    if (item->List) {
      frames.push_back({item->List.get(), 0});
    } else if (item->Type != TokenType::LIST) {
      out.push_back(item->Content);
    }
  }
  return out;
}

// ---- dictionaries ----

R NewDictionaryHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                       const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    const std::string name = SpNameAt(in, 0);
    // A name in use is refused, so a second newdictionary cannot wipe the entries; of these
    // handlers only loaddictionary replaces an existing dictionary.
    if (s.Dictionaries.contains(name)) return SpErr(kSpDictExists);
    s.Dictionaries[name] = std::make_shared<Dictionary>(WeakOf(d));
    return SpNothing();
  });
}

R EnterHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  return SpLocked(d, in, 3, [&](DataStores& s) -> R {
    auto dict = SpFind(s.Dictionaries, SpNameAt(in, 0));
    if (!dict) return SpErr(kSpDictMissing);
    // The value goes in as a token, not as text, so a list stays a list.
    dict->SetValue(in.Content[1]->Content, in.Content[2], &d);
    return SpNothing();
  });
}

R LookupHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto dict = SpFind(s.Dictionaries, SpNameAt(in, 0));
    if (!dict) return SpErr(kSpDictMissing);
    // A null from GetValue means that the key is missing, which is answered with the empty word
    // and not with an error. A key that was entered with the empty word therefore looks the same
    // to the program; only a missing dictionary fails.
    if (auto value = dict->GetValue(d, in.Content[1]->Content)) return value;
    return types::NewToken(TokenType::IDENTIFIER, "");
  });
}

// dictionaryp, dictionary, erasedictionary and cleardictionary: one row, told apart by the
// calling name. The last two are filed as outputting and give no value.
R DictionaryFamilyHandler(LogoDriver& d, types::Turtle*, const std::string& called,
                          const TokenList&, const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    const std::string name = SpNameAt(in, 0);
    auto dict = SpFind(s.Dictionaries, name);
    // Must come before the test for a missing dictionary, since here a missing one is the answer
    // FALSE and not an error.
    if (called == "dictionaryp") return SpBool(dict != nullptr);
    if (!dict) return SpErr(kSpDictMissing);
    if (called == "erasedictionary") {
      // Takes the name out of the map, whereas cleardictionary keeps the name and empties the
      // object behind it.
      s.Dictionaries.erase(name);
      return SpNothing();
    }
    if (called == "cleardictionary") {
      dict->Clear();
      return SpNothing();
    }
    // Reached for every other calling name. Each entry becomes a two-item list, so a holding [x y]
    // and b holding 2 give [[a [x y]] [b 2]].
    auto out = SpNewList();
    for (auto& entry : dict->Entries(d)) {
      auto pair = SpNewList();
      pair->List->Push(types::NewToken(TokenType::IDENTIFIER, entry.Key));
      pair->List->Push(std::move(entry.Value));
      out->List->Push(std::move(pair));
    }
    return out;
  });
}

R CopyDictionaryHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                        const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto source = SpFind(s.Dictionaries, SpNameAt(in, 0));
    // The source is checked before the target, so a copy from a missing name reports that even if
    // the target exists. Copying a dictionary onto itself ends in the second check, with "new
    // dictionary exists".
    if (!source) return SpErr(kSpDictSourceMissing);
    const std::string target = SpNameAt(in, 1);
    if (s.Dictionaries.contains(target)) return SpErr(kSpDictNewExists);
    auto copy = std::make_shared<Dictionary>(WeakOf(d));
    // The copy is filled before it is filed under its name. Later entries in one of the two do not
    // show in the other.
    copy->CopyFrom(*source);
    s.Dictionaries[target] = std::move(copy);
    return SpNothing();
  });
}

R SaveDictionaryHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                        const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto dict = SpFind(s.Dictionaries, SpNameAt(in, 0));
    // Looked up before the path is resolved, so an unknown dictionary is reported first and no
    // file is touched.
    if (!dict) return SpErr(kSpDictSourceMissing);
    auto path = ResolveStorePath(d, in.Content[1]->Content, "dct");
    if (!path) return std::unexpected(path.error());
    // Save's result has another type than the handler's, so its error is wrapped again to pass the
    // message on unchanged.
    if (auto saved = dict->Save(*path); !saved) return std::unexpected(saved.error());
    return SpNothing();
  });
}

// The file is read into a new dictionary, which replaces the named one only when the whole file
// was read: a failed load leaves the store as it was.
R LoadDictionaryHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                        const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    // The file comes first and the dictionary name second, the reverse of savedictionary.
    auto path = ResolveStorePath(d, in.Content[0]->Content, "dct");
    if (!path) return std::unexpected(path.error());
    auto loaded = std::make_shared<Dictionary>(WeakOf(d));
    if (auto ok = loaded->Load(*path); !ok) return std::unexpected(ok.error());
    s.Dictionaries[SpNameAt(in, 1)] = std::move(loaded);
    return SpNothing();
  });
}

// ---- databases ----

R NewDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                     const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    const std::string name = SpNameAt(in, 0);
    if (s.Databases.contains(name)) return SpErr(kSpDbExists);
    // Built without a driver, unlike a Dictionary; Store, Retrieve and List are handed one on each
    // call.
    s.Databases[name] = std::make_shared<DatabaseCore>();
    return SpNothing();
  });
}

R DatabasepHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                   const TokenList& in) {
  return SpLocked(
      d, in, 1, [&](DataStores& s) -> R { return SpBool(s.Databases.contains(SpNameAt(in, 0))); });
}

R ClearDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                       const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    auto db = SpFind(s.Databases, SpNameAt(in, 0));
    if (!db) return SpErr(kSpDbMissing);
    // Empties the object but keeps its name, so databasep still says TRUE and new records can be
    // stored.
    db->Clear();
    return SpNothing();
  });
}

R EraseDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                       const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    // The number of erased entries doubles as the existence test: 0 means there was no such name.
    // A store or retrieve that has already found the database finishes on the detached object.
    if (s.Databases.erase(SpNameAt(in, 0)) == 0) return SpErr(kSpDbMissing);
    return SpNothing();
  });
}

R DatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                  const TokenList& in) {
  return SpLocked(d, in, 1, [&](DataStores& s) -> R {
    auto db = SpFind(s.Databases, SpNameAt(in, 0));
    if (!db) return SpErr(kSpDbMissing);
    // A single record lists as [p1 [age 30 name Ann]], without the extra list that dictionary puts
    // around each entry.
    return db->List(d);
  });
}

R CopyDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto source = SpFind(s.Databases, SpNameAt(in, 0));
    if (!source) return SpErr(kSpDbSourceMissing);
    const std::string target = SpNameAt(in, 1);
    // Also stops a copy onto itself, since the source name is then in the map.
    if (s.Databases.contains(target)) return SpErr(kSpDbNewExists);
    auto copy = std::make_shared<DatabaseCore>();
    copy->CopyFrom(*source);
    s.Databases[target] = std::move(copy);
    return SpNothing();
  });
}

// The database for store and retrieve, found under the family lock, which is then released.
std::shared_ptr<DatabaseCore> SpFindDatabase(LogoDriver& d, const std::string& name) {
  auto stores = FamilyDataStores(d);
  std::lock_guard lock(*FamilyOf(d)->gbl);
  // The lock ends with this return. The shared pointer keeps the database alive if erasedatabase
  // or loaddatabase drops it from the map before the caller is done.
  return SpFind(stores->Databases, name);
}

R StoreHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  if (in.Size() < 3) return Fail("not enough arguments");
  auto db = SpFindDatabase(d, SpNameAt(in, 0));
  if (!db) return SpErr(kSpDbMissing);
  // The record key is lower-cased like the database name, so P1 is found again as p1. The third
  // input may be a word or a nested list: [name [age]] stores both variables.
  if (auto ok = db->Store(d, SpNameAt(in, 1), SpFlatNames(in.Content[2]), true); !ok) {
    return std::unexpected(ok.error());
  }
  return SpNothing();
}

R RetrieveHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                  const TokenList& in) {
  if (in.Size() < 2) return Fail("not enough arguments");
  auto db = SpFindDatabase(d, SpNameAt(in, 0));
  if (!db) return SpErr(kSpDbMissing);
  // The values go back into the program's variables through the driver, so the primitive itself
  // has no output.
  if (auto ok = db->Retrieve(d, SpNameAt(in, 1)); !ok) return std::unexpected(ok.error());
  return SpNothing();
}

R SaveDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto db = SpFind(s.Databases, SpNameAt(in, 0));
    if (!db) return SpErr(kSpDbSourceMissing);
    auto path = ResolveStorePath(d, in.Content[1]->Content, "db");
    if (!path) return std::unexpected(path.error());
    if (auto saved = db->Save(*path); !saved) return std::unexpected(saved.error());
    return SpNothing();
  });
}

R LoadDatabaseHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) {
  return SpLocked(d, in, 2, [&](DataStores& s) -> R {
    auto path = ResolveStorePath(d, in.Content[0]->Content, "db");
    if (!path) return std::unexpected(path.error());
    auto loaded = std::make_shared<DatabaseCore>();
    // Reads into a database that is not yet filed, so a failed load leaves the one under the
    // target name untouched.
    if (auto ok = loaded->Load(*path); !ok) return std::unexpected(ok.error());
    // Overwrites a name in use, which copydatabase refuses to do.
    s.Databases[SpNameAt(in, 1)] = std::move(loaded);
    return SpNothing();
  });
}

// ---- tables and zone values ----

R EraseTableHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                    const TokenList& in) {
  if (in.Size() < 1) return Fail("not enough arguments");
  // Kept as the program spelled it, so the error text repeats that spelling.
  const std::string& name = in.Content[0]->Content;
  auto found = GetVar(d, name);
  // A number or list under that name is refused too: after make "n 5, erasetable "n fails with "no
  // such table n".
  if (!found.Value || found.Value->Type != TokenType::TABLE || !found.Table) {
    return Fail("no such table " + name);
  }
  // Removes the variable itself and not just its cells, so erasing the same table twice fails the
  // second time.
  found.Table->Erase(name);
  return SpNothing();
}

// The returned function shares ownership of zones, which thus lives as long as the binding does.
CommandContextFunc EraseKeyHandler(std::shared_ptr<ZoneValues> zones) {
  return [zones = std::move(zones)](LogoDriver& d, types::Turtle* turtle, const std::string&,
                                    const TokenList&, const TokenList& in) -> R {
    if (in.Size() < 1) return Fail("not enough arguments");
    (void)zones->TurtleEraseValue(d, turtle,
                                  in.Content[0]->Content);  // outside a zone: nothing to say
    return SpNothing();
  };
}

}  // namespace

Status ZoneValues::TurtleEraseValue(LogoDriver& d, types::Turtle* handed, const std::string& name) {
  auto t = CallTurtle(d, handed);
  // Without a turtle the error is returned and no zone is touched.
  if (!t) return std::unexpected(t.error());
  return types::TurtleEraseValue(**t, name);
}

Result<std::string> ResolveStorePath(LogoDriver& d, std::string_view rawName,
                                     std::string_view ext) {
  const auto denied = [] { return Fail(std::string(files::FPAccess)); };
  // Comes first, so that the checks below see one spelling: "/Settings/evil" is judged as
  // "/settings/evil".
  std::string name = types::LowerCase(rawName);
  if (name.empty() || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return denied();
  }
  if (!name.starts_with('/')) {
    const std::string folder =
        EntOf(d) ? files::TrimSlashes(EntOf(d)->GetWorkDir()) : std::string();
    // With work folder "notes", "Book" becomes "/notes/book"; with no entity or an empty folder it
    // becomes "/book".
    name = folder.empty() ? "/" + name : "/" + folder + "/" + name;
  }
  // Only the last element decides about the extension: "a.b/book" still gets one although its
  // folder has a dot. A trailing dot counts as none, so "book." becomes "book..dct".
  const std::string last = files::GetFilename(name);
  if (!ext.empty() && (last.find('.') == std::string::npos || last.ends_with('.'))) {
    name += ".";
    name += ext;
  }
  // The one path check of the file primitives, as for a write: the program's settings, the
  // embedded volumes and the host's root are no user folders, for a store not even to read.
  if (auto ok = CheckLogoPath(name, true); !ok) return std::unexpected(ok.error());
  std::string path;
  // The <= allows a last pass at the very end of the name. For "/a/" that pass finds an empty
  // element, skips it and sets start to 4, past the size of 3, which ends the loop.
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view element = std::string_view(name).substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;  // "//" reads as "/"
    path += '/';
    path += element;
  }
  // Happens when the name held nothing but slashes and ext was empty; with "dct", "/" has already
  // become "/.dct".
  if (path.empty()) return denied();
  return path;
}

void BindDataStorePrimitives(PrimitiveBindings& b, std::shared_ptr<ZoneValues> zones) {
  // A null zones would otherwise be called through by erasekey.
  if (!zones) zones = std::make_shared<ZoneValues>();
  // Only dictionaryp of its family is bound here, since its handler also answers for the other
  // three names. The last call moves zones away, so a binding added after it could not use them.
  b.Plain("newdictionary", NewDictionaryHandler)
      .Plain("enter", EnterHandler)
      .Plain("lookup", LookupHandler)
      .Plain("dictionaryp", DictionaryFamilyHandler)
      .Plain("copydictionary", CopyDictionaryHandler)
      .Plain("savedictionary", SaveDictionaryHandler)
      .Plain("loaddictionary", LoadDictionaryHandler)
      .Plain("newdatabase", NewDatabaseHandler)
      .Plain("databasep", DatabasepHandler)
      .Plain("cleardatabase", ClearDatabaseHandler)
      .Plain("erasedatabase", EraseDatabaseHandler)
      .Plain("database", DatabaseHandler)
      .Plain("copydatabase", CopyDatabaseHandler)
      .Plain("store", StoreHandler)
      .Plain("retrieve", RetrieveHandler)
      .Plain("savedatabase", SaveDatabaseHandler)
      .Plain("loaddatabase", LoadDatabaseHandler)
      .Plain("erasetable", EraseTableHandler)
      .Plain("erasekey", EraseKeyHandler(std::move(zones)));
}

}  // namespace gq::logo
