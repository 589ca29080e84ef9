/*
 * Runs Logo source lines through a driver that holds the store primitives, and compares what they
 * print, the error text and the files they write. The fixture joins the real bindings with small
 * test primitives such as print and make, and replaces the zones with a recorder. Run turns one
 * line into a string, Eval goes through Run to get at a value, and Table plays a list of lines in
 * order. Stores and variables last from line to line within a test, so most rows depend on those
 * before them.
 */
#include "core/dialect/logo/prims/stores/store_prims.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/prims/stores/data_stores.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

using testsupport::ExecOut;

// The store primitives from the registry, then the small test primitives (print, make, ...).
struct SpRegistry : PrimitiveRegistry {
  // Must be set before a driver registers its primitives; the fixture's constructor fills it
  // before it builds the driver.
  std::shared_ptr<PrimitiveRegistry> real;
  // Shared with the test primitives, which add their printed lines here for Run to read.
  ExecOut out = std::make_shared<std::vector<std::string>>();
  void RegisterFuncs(LogoDriver& d, CommandTable& table) override {
    real->RegisterFuncs(d, table);
    testsupport::RegisterExecPrims(d, out);
  }
};

// Records each name and then fails, so that a test can see both that erasekey passed the name on
// and that it dropped the error.
struct SpZones : ZoneValues {
  std::vector<std::string> erased;
  Status TurtleEraseValue(LogoDriver&, types::Turtle*, const std::string& name) override {
    erased.push_back(name);
    return Fail("turtle is in no zone");
  }
};

class StorePrims : public files::testsupport::UserAreaTest {
 protected:
  StorePrims() {
    // The member initializers have already made zones and registry by now, so both can be used
    // here. The driver comes last because it takes the finished registry.
    PrimitiveBindings b;
    BindDataStorePrimitives(b, zones);
    auto reg = NewPrimitiveRegistry(b);
    // Throws because the fatal googletest assertions cannot be used in a constructor.
    if (!reg) throw Abort(reg.error().Message);
    registry->real = *reg;
    DriverServices s;
    s.Registry = registry;
    s.Collector = std::make_shared<StatementCollector>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
  }
  LogoDriver& d() { return *t->d; }
  // What the line printed, "; "-joined, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    // Drops the output of the previous line, so the result speaks for this line alone.
    registry->out->clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    // Put after the printed text, so a line that prints 1 and then fails gives "1!" and the
    // message. An empty result means both no output and no error.
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  // The value of the expression in source form, with its kind.
  std::string Eval(const std::string& expr) {
    // Goes through a variable, since printing would lose the value's kind. If the line fails, its
    // "!" text is returned in place of a value.
    const std::string err = Run("make \"result_ " + expr);
    if (!err.empty()) return err;
    auto v = d().GetVar("result_").Value;
    return testsupport::Kind(v->Type) + " " + DumpObjectStruct(v, false);
  }
  void Table(const std::vector<std::pair<std::string, std::string>>& cases) {
    // Goes on after a mismatch and names the line. One wrong row can make later rows fail too, so
    // read the first failure first.
    for (const auto& [line, want] : cases) EXPECT_EQ(Run(line), want) << line;
  }

  std::shared_ptr<SpZones> zones = std::make_shared<SpZones>();
  std::shared_ptr<SpRegistry> registry = std::make_shared<SpRegistry>();
  // Declared last and so destroyed first, while the registry and zones still exist.
  std::unique_ptr<testsupport::TestDriver> t;
};

TEST_F(StorePrims, DictionaryLifecycle) {
  // Entered as Phone and Alice but found as PHONE and alice: neither the dictionary's name nor its
  // keys keep their case. The rows after erasedictionary show that the name is gone, not just the
  // entries.
  Table({
      {"newdict \"Phone", ""},
      {"enter \"phone \"Alice 1234", ""},
      {"print lookup \"PHONE \"alice", "1234"},
      {"print dictionaryp \"phone", "TRUE"},
      {"print dictionaryp \"other", "FALSE"},
      {"newdict \"phone", "!dictionary exists"},
      {"enter \"nodict \"a 1", "!dictionary does not exist"},
      {"print lookup \"nodict \"a", "!dictionary does not exist"},
      {"cleardictionary \"nodict", "!dictionary does not exist"},
      {"copydictionary \"nodict \"x", "!source dictionary does not exist"},
      {"copydictionary \"phone \"phone", "!new dictionary exists"},
      {"erasedictionary \"phone", ""},
      {"print dictionaryp \"phone", "FALSE"},
      {"print lookup \"phone \"alice", "!dictionary does not exist"},
      {"erasedictionary \"phone", "!dictionary does not exist"},
  });
  EXPECT_EQ(Eval("lookup \"phone \"alice"), "!dictionary does not exist");
}

TEST_F(StorePrims, LookupGivesWhatWasEntered) {
  ASSERT_EQ(Run("newdict \"d"), "");
  struct Case {
    const char* value;  // a Logo expression
    const char* want;
  };
  // The same key is used for each case, so every round after the first also replaces an earlier
  // value.
  for (const Case& c : std::vector<Case>{
           {"1234", "NUM 1234"},
           {"[1 2 [3]]", "LIST [1 2 [3]]"},
           {"\"word", "ID word"},
           {"\"", "ID "},  // the empty word
       }) {
    ASSERT_EQ(Run(std::string("enter \"d \"k ") + c.value), "") << c.value;
    EXPECT_EQ(Eval("lookup \"d \"k"), c.want) << c.value;
  }
  // The same answer as for the stored empty word above: lookup does not tell the two apart.
  EXPECT_EQ(Eval("lookup \"d \"missing"), "ID ");
  // A word that holds a blank comes back whole.
  d().SetVar("spaced", types::NewToken(types::TokenType::IDENTIFIER, "hello world"), true);
  ASSERT_EQ(Run("enter \"d \"k :spaced"), "");
  EXPECT_EQ(Eval("lookup \"d \"k"), "ID hello world");
}

TEST_F(StorePrims, DictionaryListsItsEntriesAndCopies) {
  Table({{"newdict \"d", ""}, {"enter \"d \"B 2", ""}, {"enter \"d \"a [x y]", ""}});
  // Entered as B and then a, listed as a and then b: keys come back lower-cased and in key order.
  EXPECT_EQ(Eval("dictionary \"d"), "LIST [[a [x y]] [b 2]]");
  EXPECT_EQ(Run("copydictionary \"d \"e"), "");
  // Changes the copy only; the next two checks show that the source still has its list.
  EXPECT_EQ(Run("enter \"e \"a 9"), "");
  EXPECT_EQ(Eval("lookup \"d \"a"), "LIST [x y]");
  EXPECT_EQ(Eval("lookup \"e \"a"), "NUM 9");
  EXPECT_EQ(Run("cleardictionary \"d"), "");
  // A cleared dictionary still exists and lists as empty, while an unknown name is an error.
  EXPECT_EQ(Eval("dictionary \"d"), "LIST []");
  EXPECT_EQ(Eval("dictionary \"none"), "!dictionary does not exist");
}

// erasedictionary and cleardictionary are filed as outputting but give no value; at the head of a
// statement that is simply nothing, also inside a procedure and a loop body.
TEST_F(StorePrims, ErasingFamilyOutputsNothing) {
  // Both calls sit in front of another statement on one line, so the row passes only if the line
  // runs on to print.
  Table({
      {"newdict \"a newdict \"b", ""},
      {"cleardictionary \"a erasedictionary \"b print dictionaryp \"b", "FALSE"},
      {"repeat 2 [cleardictionary \"a]", ""},
  });
}

TEST_F(StorePrims, SaveAndLoadDictionary) {
  d().SetVar("tag", types::NewToken(types::TokenType::IDENTIFIER, "<b>&"), true);
  Table({{"newdict \"phone", ""},
         {"enter \"phone \"Bob :tag", ""},
         {"enter \"phone \"alice 1234", ""}});
  ASSERT_EQ(Run("savedict \"phone \"Book"), "");
  // Pins the exact file text: lower-cased keys in order, the number 1234 written as a string, and
  // the file name lower-cased with its extension added.
  EXPECT_EQ(files::testsupport::Slurp(Guest("book.dct")),
            "{\"alice\":\"1234\",\"bob\":\"\\u003cb\\u003e\\u0026\"}");
  // The name already has an extension here, so none is added and the same file is found.
  Table({
      {"loaddict \"book.dct \"other", ""},
      {"print lookup \"other \"alice", "1234"},
      {"savedict \"nodict \"x", "!source dictionary does not exist"},
  });
  EXPECT_EQ(Eval("lookup \"other \"bob"), "ID <b>&");
}

// A load reads the whole file before it replaces the named dictionary: a missing or damaged file
// leaves the old one, and a load into a new name files nothing.
TEST_F(StorePrims, FailedLoadKeepsTheOldDictionary) {
  // Well-formed JSON, but the value is a number where saved files hold strings.
  Put("bad.dct", "{\"a\":1}");
  // Ends before the closing brace, so the fault shows only after an entry has been read.
  Put("broken.dct", "{\"a\":\"1\"");
  Table({{"newdict \"keep", ""}, {"enter \"keep \"x 5", ""}});
  for (const char* file : {"missing", "bad", "broken"}) {
    // Only asks that the load fails, whatever the message; what matters is the old value checked
    // next.
    EXPECT_NE(Run(std::string("loaddict \"") + file + " \"keep"), "") << file;
    EXPECT_EQ(Run("print lookup \"keep \"x"), "5") << file;
  }
  EXPECT_EQ(Run("loaddict \"missing.dct \"fresh"), "!File Not Found");
  EXPECT_EQ(Run("print dictionaryp \"fresh"), "FALSE");
}

TEST_F(StorePrims, DatabaseStoreAndRetrieve) {
  // The age changes to 31 after the store, so the 30 printed after retrieve must come from the
  // record. Storing [name nothere] fails as a whole: although name exists, no record p2 is left
  // behind.
  Table({
      {"newdb \"people", ""},
      {"newdb \"People", "!database exists"},
      {"make \"name \"Ann make \"age 30", ""},
      {"store \"people \"P1 [name [age]]", ""},
      {"make \"age 31", ""},
      {"retrieve \"people \"p1", ""},
      {"print :age", "30"},
      {"store \"people \"p2 [name nothere]", "!no such container: nothere"},
      {"retrieve \"people \"p2", "!database does not contain record key p2"},
      {"retrieve \"people \"p9", "!database does not contain record key p9"},
      {"store \"nodb \"p1 \"name", "!database does not exist"},
      {"retrieve \"nodb \"p1", "!database does not exist"},
      {"print databasep \"people", "TRUE"},
      {"print databasep \"nodb", "FALSE"},
  });
  // Stored as name and then age from a nested list, listed flat with age first.
  EXPECT_EQ(Eval("database \"people"), "LIST [p1 [age 30 name Ann]]");
  // A failed store keeps the earlier record of that key.
  EXPECT_EQ(Run("store \"people \"p1 [age nothere]"), "!no such container: nothere");
  EXPECT_EQ(Eval("database \"people"), "LIST [p1 [age 30 name Ann]]");
  // A second store replaces the record's variables.
  EXPECT_EQ(Run("store \"people \"p1 \"age"), "");
  // The new record holds age alone: a second store under a key does not merge with the first.
  EXPECT_EQ(Eval("database \"people"), "LIST [p1 [age 30]]");
}

TEST_F(StorePrims, RetrieveInsideAProcedureWritesWhereTheVariableLives) {
  ASSERT_EQ(Run("newdb \"db make \"x 1 make \"y 2 store \"db \"r [x y]"), "");
  // Changes both variables after the store, so that 1 and 2 can later come only from the record.
  ASSERT_EQ(Run("make \"x 10 make \"y 20"), "");
  // y is a local of the procedure: it takes the stored value there; x is global.
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = "fetch";
  proc->Turtle = d().GetTurtle();
  for (const char* text : {"local \"y", "retrieve \"db \"r", "print :x print :y"}) {
    auto line = std::make_shared<types::LogoLine>();
    line->Statements = d().SplitMulti(*d().Parse(text));
    proc->Lines.push_back(line);
    // The size is read before the push, so the three lines get the offsets 0, 1 and 2.
    proc->LineOffs.push_back(static_cast<int64_t>(proc->LineOffs.size()));
  }
  d().AddProc(proc);
  d().resolveCache.clear();
  EXPECT_EQ(Run("fetch"), "1; 2");
  // The global x was overwritten with 1, while the global y kept 20 because the procedure's local
  // y took the 2.
  EXPECT_EQ(Run("print :x print :y"), "1; 20");
}

TEST_F(StorePrims, DatabaseCopyClearEraseAndFiles) {
  // The last row changes name and stores it in staff only, which sets the copy apart from its
  // source.
  Table({
      {"newdb \"people make \"name \"Ann store \"people \"p1 \"name", ""},
      {"copydatabase \"people \"staff", ""},
      {"copydatabase \"people \"staff", "!new database exists"},
      {"copydatabase \"nodb \"x", "!source database does not exist"},
      {"make \"name \"Bo store \"staff \"p1 \"name", ""},
  });
  // Still Ann: a record written to the copy does not reach the original.
  EXPECT_EQ(Eval("database \"people"), "LIST [p1 [name Ann]]");
  EXPECT_EQ(Eval("database \"staff"), "LIST [p1 [name Bo]]");
  ASSERT_EQ(Run("savedb \"people \"Folk"), "");
  EXPECT_EQ(files::testsupport::Slurp(Guest("folk.db")), "{\"p1\":{\"name\":\"Ann\"}}");
  // Valid JSON, but the record is a string where an object of variables is expected.
  Put("bad.db", "{\"p1\":\"Ann\"}");
  // A failed load leaves the database it names as it was.
  EXPECT_EQ(Run("loaddb \"bad \"staff"), "!json: cannot read text for \"p1\": expected an object");
  EXPECT_EQ(Run("loaddb \"missing \"staff"), "!File Not Found");
  // Checked after both failed loads, the damaged file and the missing one, so neither may have
  // emptied staff.
  EXPECT_EQ(Eval("database \"staff"), "LIST [p1 [name Bo]]");
  Table({
      {"loaddb \"folk \"copy", ""},
      {"savedb \"nodb \"x", "!source database does not exist"},
      {"cleardatabase \"staff", ""},
      {"cleardatabase \"nodb", "!database does not exist"},
      {"erasedatabase \"copy", ""},
      {"erasedatabase \"copy", "!database does not exist"},
      {"print databasep \"copy", "FALSE"},
  });
  // Clearing leaves an existing, empty database, unlike the unknown name in the next check.
  EXPECT_EQ(Eval("database \"staff"), "LIST []");
  EXPECT_EQ(Eval("database \"nodb"), "!database does not exist");
}

// Values keep their shape through the stores and their files: a list holding a word with a blank
// keeps its item count, and a word that looks like a list stays a word.
TEST_F(StorePrims, StoredValuesKeepTheirShapeThroughFiles) {
  using types::NewToken;
  using types::TokenType;
  // Two items, the first with a blank inside. As text it reads [x y z], just like a list of three,
  // so the text alone cannot show a loss of shape.
  auto spaced = NewToken(TokenType::LIST, "");
  spaced->List = types::NewTokenList();
  spaced->List->Push(NewToken(TokenType::IDENTIFIER, "x y"));
  spaced->List->Push(NewToken(TokenType::IDENTIFIER, "z"));
  d().SetVar("l", spaced, true);
  d().SetVar("w", NewToken(TokenType::IDENTIFIER, "[a]"), true);
  // Adds the item count to the text for that reason; -1 stands for a value that has no list.
  const auto shape = [&](const std::string& var) {
    auto v = d().GetVar(var).Value;
    if (!v) return std::string("none");
    return testsupport::Kind(v->Type) + " " + std::to_string(v->List ? v->List->Size() : -1) + " " +
           DumpObjectStruct(v, false);
  };
  // e and c are read back from files while d and b stay in memory, so the loops below check both
  // ways. The two files share the name shapes but get different extensions.
  Table({{"newdict \"d enter \"d \"l :l enter \"d \"w :w", ""},
         {"savedict \"d \"shapes loaddict \"shapes \"e", ""},
         {"newdb \"b store \"b \"r [l w] savedb \"b \"shapes loaddb \"shapes \"c", ""}});
  for (const char* dict : {"d", "e"}) {
    ASSERT_EQ(
        Run(std::string("make \"l lookup \"") + dict + " \"l make \"w lookup \"" + dict + " \"w"),
        "");
    EXPECT_EQ(shape("l"), "LIST 2 [x y z]") << dict;
    EXPECT_EQ(shape("w"), "ID -1 [a]") << dict;
  }
  for (const char* db : {"b", "c"}) {
    // Overwrites both variables first, so that values left from the round before cannot pass for
    // retrieved ones.
    ASSERT_EQ(Run("make \"l 0 make \"w 0"), "");
    ASSERT_EQ(Run(std::string("retrieve \"") + db + " \"r"), "");
    EXPECT_EQ(shape("l"), "LIST 2 [x y z]") << db;
    EXPECT_EQ(shape("w"), "ID -1 [a]") << db;
  }
}

TEST_F(StorePrims, StoreFileNamesStayInTheUserArea) {
  struct Case {
    const char* name;
    const char* want;  // the virtual path, or "!" and the error
  };
  const std::string denied = "!Access is denied";
  // Some pairs show where the line runs: "settings" is a plain file once .dct is added, but a path
  // below "/settings" is refused; "/notes/settings/x" is allowed because the name is not at the
  // top. Doubled slashes collapse, while "." and ".." elements are refused and not resolved.
  for (const Case& c : std::vector<Case>{
           {"Book", "/book.dct"},
           {"book.dct", "/book.dct"},
           {"book.", "/book..dct"},
           {"notes/Book", "/notes/book.dct"},
           {"/notes//book.json", "/notes/book.json"},
           {"a.b/book", "/a.b/book.dct"},
           {"../book", "!Access is denied"},
           {"notes/../../book", "!Access is denied"},
           {"./book", "!Access is denied"},
           {"/fs/tmp/book", "!Access is denied"},
           {"fs/etc/passwd", "!Access is denied"},
           {"/settings/default/video.cfg", "!Access is denied"},
           {"/Settings/evil", "!Access is denied"},
           {"settings", "/settings.dct"},
           {"/boot/startup", "!Access is denied"},
           {"/examples/x", "!Access is denied"},
           {"/notes/settings/x", "/notes/settings/x.dct"},
           {"/ settings/evil", "!Access is denied"},
           {"/ /settings/evil", "!Access is denied"},
           {"my book", "/my book.dct"},
           {"a\\..\\b", "!Access is denied"},
           {"", "!Access is denied"},
           {"/", "/.dct"},
       }) {
    auto got = ResolveStorePath(d(), c.name, "dct");
    EXPECT_EQ(got ? *got : "!" + got.error().Message, c.want) << c.name;
  }
  // The same refusals through the primitives, for loading as well as saving. The dictionary and
  // database exist, so the path is what makes these lines fail.
  Table({
      {"newdict \"d", ""},
      {"savedict \"d \"../../escape", denied},
      {"savedict \"d \"/fs/tmp/escape", denied},
      {"loaddict \"/fs/etc/hostname \"d", denied},
      {"savedict \"d \"/settings/default/video.cfg", denied},
      {"savedict \"d \"/settings/evil", denied},
      {"loaddict \"/boot/startup.lgo \"d", denied},
      {"newdb \"b", ""},
      {"savedb \"b \"../escape", denied},
      {"loaddb \"../escape \"b", denied},
  });
}

TEST_F(StorePrims, EraseTableAndEraseKey) {
  auto table = TableCreate(2, 2, 1);
  ASSERT_TRUE(table.has_value());
  d().SetVar("grid", *table, true);
  // The second erasetable "grid fails because the first removed the variable. The error for
  // Nothing keeps its capital letter.
  Table({
      {"make \"n 5 erasetable \"n", "!no such table n"},
      {"erasetable \"Nothing", "!no such table Nothing"},
      {"erasetable \"grid", ""},
      {"erasetable \"grid", "!no such table grid"},
      {"erasekey \"k", ""},  // the zone's error is not passed on
  });
  // The name reached the zones exactly once, even though the line itself reported nothing.
  EXPECT_EQ(zones->erased, std::vector<std::string>{"k"});
}

TEST_F(StorePrims, InheritedDriversShareTheStores) {
  ASSERT_EQ(Run("newdict \"shared enter \"shared \"k 7"), "");
  auto child = NewLogoDriverInherit(t->d, false, false, nullptr);
  // Compares identity, not content: both drivers must use the same stores object.
  EXPECT_EQ(FamilyDataStores(*child), FamilyDataStores(d()));
  auto stores = FamilyDataStores(*child);
  ASSERT_TRUE(stores->Dictionaries.contains("shared"));
  EXPECT_EQ(DumpObjectStruct(stores->Dictionaries["shared"]->GetValue(*child, "k"), false), "7");
  // A driver made on its own and not inherited gets separate, empty stores, so nothing leaks
  // between families.
  testsupport::TestDriver other;
  EXPECT_NE(FamilyDataStores(*other.d), FamilyDataStores(d()));
  EXPECT_TRUE(FamilyDataStores(*other.d)->Dictionaries.empty());
}

}  // namespace
}  // namespace gq::logo
