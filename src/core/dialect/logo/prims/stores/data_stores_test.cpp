/*
 * Exercises the stores from the inside out: the JSON codec alone, then single values through
 * StoreText and ReadBackValue, then dictionaries and databases in memory and on disk, and last the
 * registry of a driver family. Results are compared as text, mostly through DsForm or
 * DumpObjectStruct, so an expected value can be written as a short literal. Tests of values and
 * stores take a driver from their fixture, because reading a stored text back needs a lexer. The
 * file tests also write known bytes to the user area or read the saved bytes there, which pins the
 * file format itself and not just a round trip.
 */
#include "core/dialect/logo/prims/stores/data_stores.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/prims/stores/store_json.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/token_list.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

using testsupport::Kind;
using types::NewToken;
using types::TokenPtr;
using types::TokenType;

// The kind goes in front because source text alone cannot tell a word from a number: a word 3 and
// a number 3 print alike but give different forms here. A null token gives "none", so a missing
// value fails as a text mismatch.
std::string DsForm(const TokenPtr& t) {
  return t ? Kind(t->Type) + " " + DumpObjectStruct(t, false) : "none";
}

TokenPtr DsWord(const std::string& text) { return NewToken(TokenType::IDENTIFIER, text); }

// Puts the items in the list without parsing, so an item may be a word that source text could not
// express as one item, such as "x y" or the empty word.
TokenPtr DsList(std::vector<TokenPtr> items) {
  auto t = NewToken(TokenType::LIST, "");
  t->List = types::NewTokenList();
  for (auto& i : items) t->List->Push(std::move(i));
  return t;
}

TEST(StoreJson, WritesCompactSortedEscapedText) {
  struct Case {
    std::string text;
    std::string json;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", "\"plain\""},
           {"a\"b\\c", "\"a\\\"b\\\\c\""},
           {"<b>&", "\"\\u003cb\\u003e\\u0026\""},
           {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
           {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
           {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
           {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
           {"bad\xff\xc3", "\"bad\\ufffd\\ufffd\""},
           {"", "\"\""},
       }) {
    EXPECT_EQ(EncodeTextObject({{"k", c.text}}), "{\"k\":" + c.json + "}") << c.text;
  }
  // Order is by byte, not by alphabet: "B" is 0x42 and "a" is 0x61, so the capital comes first.
  EXPECT_EQ(EncodeTextObject({{"b", "2"}, {"B", "1"}, {"a", "[1 2]"}}),
            "{\"B\":\"1\",\"a\":\"[1 2]\",\"b\":\"2\"}");
  EXPECT_EQ(EncodeTextObject({}), "{}");
  // A record without variables must still be written, as {}, or it would vanish on the next load.
  EXPECT_EQ(EncodeTextObject2({{"r2", {}}, {"r1", {{"y", "2"}, {"X", "1"}}}}),
            "{\"r1\":{\"X\":\"1\",\"y\":\"2\"},\"r2\":{}}");
}

TEST(StoreJson, ReadsOnlyObjectsOfTexts) {
  struct Case {
    const char* bytes;
    bool ok;
  };
  // The last two failures come after a good entry was already read: text after the closing brace
  // and a missing brace both refuse the whole input.
  for (const Case& c : std::vector<Case>{
           {"{}", true},
           {"{\"a\":\"1\",\"B\":\"x y\"}", true},
           {"{\"a\":1}", false},
           {"{\"a\":null}", false},
           {"{\"a\":[\"1\"]}", false},
           {"{\"a\":{\"b\":\"1\"}}", false},
           {"[\"a\"]", false},
           {"\"a\"", false},
           {"", false},
           {"{\"a\":\"1\"} trailing", false},
           {"{\"a\":\"1\"", false},
       }) {
    EXPECT_EQ(DecodeTextObject(c.bytes, true, 100).has_value(), c.ok) << c.bytes;
  }
  auto keys = DecodeTextObject("{\"Ducks\":\"1\",\"esc\\u003c\":\"\\u00e9\"}", true, 100);
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(*keys, (TextMap{{"ducks", "1"}, {"esc<", "\xc3\xa9"}}));
  EXPECT_FALSE(DecodeTextObject("{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"}", true, 2).has_value());

  // Only the record key changes case: "R1" becomes "r1", while the variable name "Name" and its
  // value stay as written.
  auto two = DecodeTextObject2("{\"R1\":{\"Name\":\"Ann\"},\"r2\":{}}", true, 100);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (TextMap2{{"r1", {{"Name", "Ann"}}}, {"r2", {}}}));
  // These break the shape at different depths: a text where a record belongs, an object and then a
  // number where a text belongs, and an array at the top.
  for (const char* bad : {"{\"r\":\"x\"}", "{\"r\":{\"a\":{}}}", "{\"r\":{\"a\":2}}", "[]"}) {
    EXPECT_FALSE(DecodeTextObject2(bad, true, 100).has_value()) << bad;
  }
  // The cap runs over all records together: "r" and "s" hold one entry each, which makes two
  // against a limit of one.
  EXPECT_FALSE(DecodeTextObject2("{\"r\":{\"a\":\"1\"},\"s\":{\"b\":\"2\"}}", true, 1).has_value());
}

// A cap on entries holds however deep a file nests its objects: the reader never builds them.
TEST(StoreJson, DeepNestingIsRefusedWithoutBuildingIt) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(DecodeTextObject(deep, true, 100).has_value());
  // The array under "a" is refused at its first bracket, where a record's object was expected, so
  // the nesting depth behind it never matters.
  const std::string deepObj = "{\"a\":" + std::string(50000, '[') + std::string(50000, ']') + "}";
  EXPECT_FALSE(DecodeTextObject2(deepObj, true, 100).has_value());
}

// Each test gets a fresh fixture and so its own driver; variables or flags set in one test do not
// reach the next.
class StoreValues : public ::testing::Test {
 protected:
  testsupport::TestDriver t;
  LogoDriver& d() { return *t.d; }
};

TEST_F(StoreValues, ReadBackKeepsWhatWasStored) {
  struct Case {
    TokenPtr value;
    std::string want;
  };
  // Parsed here rather than built by hand, so the nested list and the parenthesised expression
  // have the token kinds the lexer gives them.
  auto numberList = d().Parse("[1 2 [3]] (1 + 2)");
  ASSERT_TRUE(numberList.has_value());
  // Words such as "[a", "a;b" and "3-4" must come back whole as one word, not cut at the bracket,
  // semicolon or minus. The number -2.50 must keep its final zero, which a conversion to a numeric
  // type would lose.
  for (const Case& c : std::vector<Case>{
           {NewToken(TokenType::NUMBER, "1234"), "NUM 1234"},
           {NewToken(TokenType::NUMBER, "-2.50"), "NUM -2.50"},
           {(*numberList)->Content[0], "LIST [1 2 [3]]"},
           {(*numberList)->Content[1], "EXPR (1 + 2)"},
           {DsWord("word"), "ID word"},
           {DsWord("hello world"), "ID hello world"},
           {DsWord(""), "ID "},
           {DsWord("[a"), "ID [a"},
           {DsWord("a]"), "ID a]"},
           {DsWord("a;b"), "ID a;b"},
           {DsWord("; note"), "ID ; note"},
           {DsWord(":x"), "ID :x"},
           {DsWord("print"), "ID print"},
           {DsWord("3-4"), "ID 3-4"},
           {DsList({}), "LIST []"},
       }) {
    EXPECT_EQ(DsForm(ReadBackValue(d(), StoreText(c.value, &d()))), c.want) << c.want;
  }
}

// Values whose source form would read back as another value keep their shape: the item count of
// a list holding a word with a blank, a word that looks like a list, a word that looks like the
// exact form. Ordinary values keep the plain text in the file.
TEST_F(StoreValues, ValuesReadBackAsTheSameValue) {
  struct Case {
    TokenPtr value;
    std::string want;  // kind and source form of what comes back
    bool plain;        // whether the stored text is the source form
  };
  // The first list has two items but prints as [x y z], which would read back as three; the list
  // holding the empty word prints as [], which would read back with none. Both therefore need the
  // exact form, while "hello world" does not, since a text of two words already reads back as one
  // word.
  for (const Case& c : std::vector<Case>{
           {DsList({DsWord("x y"), DsWord("z")}), "LIST [x y z]", false},
           {DsWord("[a]"), "ID [a]", false},
           {DsList({DsWord("[a]")}), "LIST [[a]]", false},
           {DsList({DsWord("")}), "LIST []", false},
           {DsList({DsList({DsWord("*ing"), DsWord("a b")})}), "LIST [[*ing a b]]", false},
           {DsWord("{\"type\":1}"), "ID {\"type\":1}", false},
           {DsList({DsWord("1"), DsList({DsWord("two")})}), "LIST [1 [two]]", true},
           {DsWord("hello world"), "ID hello world", true},
           {NewToken(TokenType::NUMBER, "3"), "NUM 3", true},
       }) {
    const std::string text = StoreText(c.value, &d());
    // Comparing with the source form shows which of the two forms StoreText chose.
    EXPECT_EQ(text == DumpObjectStruct(c.value, false), c.plain) << text;
    TokenPtr back = ReadBackValue(d(), text);
    EXPECT_EQ(DsForm(back), c.want) << text;
    ASSERT_TRUE(back);
    // The printed form hides item counts, as two and three items can both print as [x y z], so the
    // sizes are compared as well.
    if (c.value->List) {
      ASSERT_TRUE(back->List) << text;
      EXPECT_EQ(back->List->Size(), c.value->List->Size()) << text;
      // Reads the first item without a size check, so a list added to this table must not be
      // empty.
      if (auto& inner = c.value->List->Content[0]; inner->List) {
        EXPECT_EQ(back->List->Content[0]->List->Size(), inner->List->Size()) << text;
      }
    } else {
      EXPECT_EQ(back->Content, c.value->Content) << text;
    }
  }
}

TEST_F(StoreValues, ReadBackLeavesAPendingHaltAlone) {
  // Read-back parses with the driver of a running program. If that parse reset the flag, a halt
  // requested in the meantime would be lost.
  d().HaltImmediate = true;
  (void)ReadBackValue(d(), "[1 2]");
  EXPECT_TRUE(d().HaltImmediate.load());
}

TEST_F(StoreValues, DictionaryKeysValuesAndSnapshots) {
  // The driver is passed as owner, so the SetValue calls below, which name no reader, choose the
  // stored text with its lexer.
  Dictionary dict(t.d);
  EXPECT_TRUE(dict.SetValue("Ducks", DsWord("x")));
  // "DUCKS" and "Ducks" share the lower-case key "ducks", so this replaces the value, returns
  // false and leaves one entry.
  EXPECT_FALSE(dict.SetValue("DUCKS", NewToken(TokenType::NUMBER, "3")));
  EXPECT_TRUE(dict.Exists("ducks"));
  EXPECT_EQ(DsForm(dict.GetValue(d(), "dUcKs")), "NUM 3");
  EXPECT_EQ(dict.GetValue(d(), "geese"), nullptr);
  EXPECT_EQ(dict.NumEntries(), 1u);

  auto list = DsList({DsWord("a"), DsWord("b")});
  dict.SetValue("list", list);
  list->List->Push(DsWord("c"));  // changing the original later changes nothing stored
  auto first = dict.GetValue(d(), "list");
  EXPECT_EQ(DsForm(first), "LIST [a b]");
  first->List->Push(DsWord("z"));  // every read gives new tokens
  EXPECT_EQ(DsForm(dict.GetValue(d(), "list")), "LIST [a b]");

  const auto entries = dict.Entries(d());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Key, "ducks");
  EXPECT_EQ(entries[1].Key, "list");

  Dictionary other;
  other.SetValue("ducks", DsWord("replaced"));
  other.SetValue("new", DsWord("n"));
  // A merge, not a replacement: "ducks" takes the other's text, "list" stays and "new" is added,
  // which makes three entries.
  dict.CopyFrom(other);
  EXPECT_EQ(DsForm(dict.GetValue(d(), "ducks")), "ID replaced");
  EXPECT_EQ(DsForm(dict.GetValue(d(), "list")), "LIST [a b]");
  EXPECT_EQ(dict.NumEntries(), 3u);
  dict.Clear();
  EXPECT_EQ(dict.NumEntries(), 0u);
}

// The same file has two names here: the stores use the virtual path "/phone.dct", while Guest and
// Put take "phone.dct" to reach it from outside the store.
class StoreFiles : public files::testsupport::UserAreaTest {
 protected:
  testsupport::TestDriver t;
  LogoDriver& d() { return *t.d; }
};

TEST_F(StoreFiles, DictionarySavesAndLoadsItsExactText) {
  // With no owner and no reader there is no lexer to test read-back with, so each value is stored
  // in its source form.
  Dictionary dict;
  dict.SetValue("zeta", DsWord("hello world"));
  dict.SetValue("Alpha", DsList({DsWord("1"), DsList({DsWord("two")})}));
  dict.SetValue("empty", DsWord(""));
  ASSERT_TRUE(dict.Save("/phone.dct").has_value());
  const std::string bytes = files::testsupport::Slurp(Guest("phone.dct"));
  EXPECT_EQ(bytes, "{\"alpha\":\"[1 [two]]\",\"empty\":\"\",\"zeta\":\"hello world\"}");

  Dictionary loaded;
  // An entry that is not in the file, to show that Load replaces the contents instead of merging
  // into them.
  loaded.SetValue("old", DsWord("gone"));
  ASSERT_TRUE(loaded.Load("/phone.dct").has_value());
  EXPECT_FALSE(loaded.Exists("old"));
  EXPECT_EQ(DsForm(loaded.GetValue(d(), "zeta")), "ID hello world");
  EXPECT_EQ(DsForm(loaded.GetValue(d(), "empty")), "ID ");
  EXPECT_EQ(DsForm(loaded.GetValue(d(), "alpha")), "LIST [1 [two]]");
}

TEST_F(StoreFiles, FailedLoadsLeaveTheStoreAsItWas) {
  Put("number.dct", "{\"a\":1}");
  // The entry "a" is complete before the text breaks off, so a load that filled the live map
  // directly would already have changed it when the error came.
  Put("cut.dct", "{\"a\":\"1\"");
  Put("flat.db", "{\"r\":\"1\"}");
  Dictionary dict;
  dict.SetValue("keep", DsWord("me"));
  for (const char* name : {"/number.dct", "/cut.dct", "/missing.dct"}) {
    EXPECT_FALSE(dict.Load(name).has_value()) << name;
    EXPECT_EQ(DsForm(dict.GetValue(d(), "keep")), "ID me") << name;
  }
  DatabaseCore db;
  // Files one record without needing a program variable; the record the action returns is what
  // gets stored under "r".
  ASSERT_TRUE(
      db.WithRecordDo(d(), "r", [](LogoDriver&, DatabaseRecord, bool) -> Result<DatabaseRecord> {
          return DatabaseRecord{{"x", "1"}};
        }).has_value());
  for (const char* name : {"/flat.db", "/number.dct", "/missing.db"}) {
    EXPECT_FALSE(db.Load(name).has_value()) << name;
    EXPECT_EQ(db.NumRecords(), 1u) << name;
  }
}

TEST_F(StoreFiles, DatabaseStoresRetrievesAndSaves) {
  d().SetVar("Name", DsWord("Ann"), true);
  d().SetVar("age", NewToken(TokenType::NUMBER, "30"), true);
  DatabaseCore db;
  // The record key is stored as "p1", while "Name" keeps its capital and so sorts before "age".
  ASSERT_TRUE(db.Store(d(), "P1", {"Name", "age"}, true).has_value());
  EXPECT_EQ(DumpObjectStruct(db.List(d()), false), "[p1 [Name Ann age 30]]");

  // A failed store leaves the earlier record, and replace drops variables not named again.
  auto failed = db.Store(d(), "p1", {"age", "y"}, true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message, "no such container: y");
  EXPECT_EQ(DumpObjectStruct(db.List(d()), false), "[p1 [Name Ann age 30]]");
  ASSERT_TRUE(db.Store(d(), "p1", {"age"}, true).has_value());
  EXPECT_EQ(DumpObjectStruct(db.List(d()), false), "[p1 [age 30]]");
  // Without replace the new variable joins those already in the record, so "age" stays.
  ASSERT_TRUE(db.Store(d(), "p1", {"Name"}, false).has_value());
  EXPECT_EQ(DumpObjectStruct(db.List(d()), false), "[p1 [Name Ann age 30]]");

  // The variable must differ from the stored 30, or Retrieve could do nothing and still pass.
  d().SetVar("age", NewToken(TokenType::NUMBER, "31"), true);
  ASSERT_TRUE(db.Retrieve(d(), "p1").has_value());
  EXPECT_EQ(DsForm(d().GetVar("age").Value), "NUM 30");
  auto missing = db.Retrieve(d(), "p9");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "database does not contain record key p9");

  ASSERT_TRUE(db.Save("/people.db").has_value());
  // The number 30 is saved as a quoted text like any other value; it becomes a number again only
  // when it is read back.
  EXPECT_EQ(files::testsupport::Slurp(Guest("people.db")),
            "{\"p1\":{\"Name\":\"Ann\",\"age\":\"30\"}}");
  DatabaseCore loaded;
  ASSERT_TRUE(loaded.Load("/people.db").has_value());
  EXPECT_EQ(DumpObjectStruct(loaded.List(d()), false), "[p1 [Name Ann age 30]]");
}

TEST_F(StoreFiles, DatabaseCopiesShareNothing) {
  DatabaseCore source;
  d().SetVar("v", DsWord("one"), true);
  ASSERT_TRUE(source.Store(d(), "r", {"v"}, true).has_value());
  DatabaseCore copy;
  copy.CopyFrom(source);
  d().SetVar("v", DsWord("two"), true);
  // Writes to the same record key in the copy; if the two shared the record, the source would now
  // show "two".
  ASSERT_TRUE(copy.Store(d(), "r", {"v"}, true).has_value());
  EXPECT_EQ(DumpObjectStruct(source.List(d()), false), "[r [v one]]");
  EXPECT_EQ(DumpObjectStruct(copy.List(d()), false), "[r [v two]]");
  DatabaseCore empty;
  EXPECT_EQ(DumpObjectStruct(empty.List(d()), false), "[]");
}

TEST(StoreRegistry, AFamilyKeepsItsStoresAndANewFamilyStartsEmpty) {
  // Watches the stores without keeping them alive, so the end of the test can tell whether they
  // were dropped.
  std::weak_ptr<DataStores> gone;
  {
    testsupport::TestDriver t;
    auto stores = FamilyDataStores(*t.d);
    stores->Dictionaries["x"] = std::make_shared<Dictionary>();
    gone = stores;
    // A second lookup by a living driver must give the same object, or a dictionary registered by
    // one call would be invisible to the next.
    EXPECT_EQ(FamilyDataStores(*t.d), stores);
  }
  testsupport::TestDriver next;
  EXPECT_TRUE(FamilyDataStores(*next.d)->Dictionaries.empty());
  // Checked after the next family's lookup, so the test accepts stores dropped either when their
  // family ended or during that lookup.
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace gq::logo
