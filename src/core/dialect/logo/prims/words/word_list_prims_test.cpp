#include "core/dialect/logo/prims/words/word_list_prims.h"
#include "core/dialect/logo/prims/words/word_list_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/prims/words/standardfunctionchar.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/settings/switches.h"
#include "core/types/token_list.h"
#include "kelbrin/assets/assets.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

// The whole language vocabulary, with a show that keeps the show form of what it shows, a
// kindof that names a value's token kind, and a make for the tests' variables.
struct WordsRegistry : PrimitiveRegistry {
  std::shared_ptr<PrimitiveRegistry> inner;
  std::shared_ptr<std::vector<std::string>> out = std::make_shared<std::vector<std::string>>();
  void RegisterFuncs(LogoDriver& d, CommandTable& t) override {
    inner->RegisterFuncs(d, t);
    auto shown = out;
    FilePrimitiveRow(d.CommandTable, Hnd("show", "", "A", kNoOutput),
                     [shown](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                             const TokenList& in) -> Result<TokenPtr> {
                       std::string line;
                       for (const auto& v : in.Content)
                         line += (line.empty() ? "" : " ") + DumpObjectStruct(v, false);
                       shown->push_back(line);
                       return TokenPtr{};
                     });
    FilePrimitiveRow(d.CommandTable, Hnd("kindof", "", "A", kOutputs),
                     [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                        const TokenList& in) -> Result<TokenPtr> {
                       const auto& v = in.Content.at(0);
                       return types::NewToken(TokenType::IDENTIFIER,
                                              testsupport::Kind(v->Type) + ":" + v->Content);
                     });
    FilePrimitiveRow(d.CommandTable, Hnd("make", "", "WA", kNoOutput),
                     [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                        const TokenList& in) -> Result<TokenPtr> {
                       dr.SetVar(in.Content[0]->Content, in.Content[1], false);
                       return TokenPtr{};
                     });
  }
};

std::shared_ptr<PrimitiveRegistry> WordsBoundRegistry() {
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

struct WordsDriver {
  std::shared_ptr<WordsRegistry> registry = [] {
    auto r = std::make_shared<WordsRegistry>();
    r->inner = WordsBoundRegistry();
    return r;
  }();
  testsupport::TestDriver t = [this] {
    DriverServices s;
    s.Registry = registry;
    s.Collector = std::make_shared<StatementCollector>();
    return testsupport::TestDriver(std::move(s));
  }();
  LogoDriver& d() { return *t.d; }

  // What "show <expr>" shows (the show form, lists in brackets), or "error: <message>".
  std::string Show(const std::string& expr) { return Run("show " + expr); }
  std::string Run(const std::string& line) {
    registry->out->clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    if (!r) return "error: " + r.error().Message;
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    return s;
  }
  void Define(const std::string& name, const std::vector<std::string>& lines) {
    auto proc = std::make_shared<types::LogoProc>();
    proc->Name = name;
    proc->Turtle = d().GetTurtle();
    d().Open.PendingProcName = name;
    int64_t offset = 0;
    for (const auto& text : lines) {
      auto line = std::make_shared<types::LogoLine>();
      line->Statements = d().SplitMulti(*d().Parse(text));
      for (const auto& st : line->Statements) proc->ContainsOutput |= StartsWithOutput(st);
      proc->Lines.push_back(line);
      proc->LineOffs.push_back(offset++);
    }
    proc->ContainsOutput |= proc->HasOutput();
    d().Open.PendingProcName.clear();
    d().AddProc(proc);
    d().resolveCache.clear();
    procs.push_back(proc);
  }
  // The stored text of a defined procedure: every token of every statement with its kind, its
  // source form, and the blanks kept after each token at any depth.
  std::string Text(size_t which) {
    std::string s;
    for (const auto& line : procs.at(which)->Lines) {
      for (const auto& st : line->Statements) {
        auto whole = types::NewToken(TokenType::LIST, "");
        whole->List = st;
        s += testsupport::Show(st) + " | " + DumpObjectStruct(whole, false) + " |";
        types::WalkFunc(st, [&](const TokenPtr& t) { s += "'" + t->WSSuffix() + "'"; });
        s += "\n";
      }
    }
    return s;
  }
  std::vector<types::LogoProcPtr> procs;
};

struct WordsCase {
  const char* expr;
  const char* shown;
};

void WordsExpectAll(WordsDriver& d, const std::vector<WordsCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(d.Show(c.expr), c.shown) << c.expr;
}

// Restores the process-wide case setting when a test ends, passed or not.
struct CaseInsensitiveScope {
  explicit CaseInsensitiveScope(bool on) : was(switches::CaseInsensitiveCompare.load()) {
    switches::CaseInsensitiveCompare = on;
  }
  ~CaseInsensitiveScope() { switches::CaseInsensitiveCompare = was; }
  bool was;
};

TEST(WordListAccess, TakesListsAndWordsApart) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"first [a b c]", "a"},
                        {"first \"", ""},
                        {"first []", ""},
                        {"third [a b]", ""},
                        {"second [a b]", "b"},
                        {"first 123", "1"},
                        {"butfirst \"a", ""},
                        {"bf [a]", "[]"},
                        {"butfirst [a b c]", "[b c]"},
                        {"bf []", "[]"},
                        {"butlast [a b c]", "[a b]"},
                        {"bl \"abc", "ab"},
                        {"butlast \"a", ""},
                        {"butlast []", "[]"},
                        {"last [a [b c]]", "[b c]"},
                        {"last \"abc", "c"},
                        {"last []", ""},
                        {"last \"", ""},
                        {"count [a [b c] d]", "3"},
                        {"count 3.14", "4"},
                        {"count \"", "0"},
                        {"emptyp []", "TRUE"},
                        {"emptyp \"", "TRUE"},
                        {"emptyp [[]]", "FALSE"},
                        {"emptyp \"a", "FALSE"},
                        {"item 0 [a b c]", "a"},
                        {"item 1 [a b c]", "a"},
                        {"item 5 [a b c]", "b"},
                        // Positions past the 64-bit range wrap by their exact value.
                        {"item 1e19 [a b]", "b"},
                        {"item -1e19 [a b c]", "c"},
                        {"item 12345678901234567890124 \"hello", "l"},
                        {"item 2 \"hello", "e"},
                        // Past 2^53 a position is read as its float, as below it.
                        {"item 9007199254740991 [a b c]", "a"},
                        {"item 9007199254740993 [a b c]", "b"},
                        {"item -9007199254740991 [a b c]", "c"},
                        {"item 2 * 3 [a b c d e f g]", "f"},
                        {"item 3 - 3 [a b c]", "a"},
                        {"item 1e3 [a b c]", "a"},
                        {"item 3 []", ""},
                        {"item 2.9 [a b c]", "b"},
                        {"it 2 [a [b] c]", "[b]"},
                        {"item -1 [a b c]", "c"},
                        {"item -3 [a b c]", "a"},
                        {"item -4 [a b c]", "c"},
                        {"item [1] [a b c]", "error: Argument 1 of item expects number"},
                    });
}

// The lexer reads ASCII words only, so the words beyond ASCII come in through variables.
void WordsSetWords(WordsDriver& d) {
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"hello", "h\u00e9llo"},
                                                        {"jp", "\u65e5\u672c\u8a9e"},
                                                        {"ea", "\u00e9a"},
                                                        {"ae", "a\u00e9"},
                                                        {"he", "h\u00e9"},
                                                        {"aeb", "a\u00e9b"},
                                                        {"e", "\u00e9"},
                                                        {"ecap", "\u00c9"},
                                                        {"caps", "\u00c0\u00c9\u00ce"},
                                                        {"eab", "\u00e9ab"},
                                                        {"three", "\u00e9a\u65e5"},
                                                        {"bad",
                                                         "\xc3"
                                                         "a"},
                                                        {"tail", "a\xc3"}}) {
    d.d().SetVar(name, types::NewToken(TokenType::IDENTIFIER, text), false);
  }
}

TEST(WordListAccess, WordPositionsCountCharacters) {
  WordsDriver d;
  WordsSetWords(d);
  WordsExpectAll(d, {
                        {"first :hello", "h"},
                        {"second :hello", "\u00e9"},
                        {"count :hello", "5"},
                        {"count :jp", "3"},
                        {"butfirst :ea", "a"},
                        {"butlast :ae", "a"},
                        {"last :he", "\u00e9"},
                        {"item 2 :hello", "\u00e9"},
                        {"item 3 :jp", "\u8a9e"},
                        {"item -1 :jp", "\u8a9e"},
                        {"member \"l :hello", "llo"},
                        {"member :e :aeb", "\u00e9b"},
                        {"memberp :e :hello", "TRUE"},
                        {"insert 3 :hello \"X", "h\u00e9Xllo"},
                        {"insert 2 :hello \"X", "hX\u00e9llo"},
                        {"rotate 2 :aeb", "\u00e9ba"},
                        {"exchange 1 3 :eab", "ba\u00e9"},
                        {"uppercase :hello", "H\u00c9LLO"},
                        {"lowercase :caps", "\u00e0\u00e9\u00ee"},
                        {"vowelp :e", "FALSE"},
                        {"consonantp :e", "FALSE"},
                        {"search \"h?llo (list :hello \"hello \"hllo)", "[h\u00e9llo hello]"},
                        {"word butfirst :jp first :jp", "\u672c\u8a9e\u65e5"},
                        // Plain bytes before, after and between longer characters.
                        {"first :ea", "\u00e9"},
                        {"second :ae", "\u00e9"},
                        {"third :aeb", "b"},
                        {"butfirst :eab", "ab"},
                        {"butlast :he", "h"},
                        {"butlast :aeb", "a\u00e9"},
                        {"last :ae", "\u00e9"},
                        {"last :aeb", "b"},
                        {"count :ae", "2"},
                        {"count :three", "3"},
                        // A lead byte without its continuation is a character of its own.
                        {"count :bad", "2"},
                        {"first :bad", "\xc3"},
                        {"butfirst :bad", "a"},
                        {"last :tail", "\xc3"},
                        {"butlast :tail", "a"},
                        {"count :tail", "2"},
                    });
  for (int i = 0; i < 30; ++i) {
    const std::string p = d.Show("pick :three");
    EXPECT_TRUE(p == "\u00e9" || p == "a" || p == "\u65e5") << p;
  }
  CaseInsensitiveScope on(true);
  EXPECT_EQ(d.Show("member :ecap :aeb"), "\u00e9b");
}

// A long word's length and ASCII flag are kept with it: walking it by position looks it through
// once, not once per call.
TEST(WordListAccess, ALongWordIsLookedThroughOncePerText) {
  WordsDriver d;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  d.d().SetVar("w", types::NewToken(TokenType::IDENTIFIER, text), false);
  d.d().SetVar("u", types::NewToken(TokenType::IDENTIFIER, text + "\u00e9"), false);
  const uint64_t before = types::WordShapeScans();
  EXPECT_EQ(d.Run("repeat 300 [make \"n count item 5 :w] show :n show count :w show item 2000 :w"),
            "1; 2000; x");
  EXPECT_EQ(d.Run("repeat 300 [make \"n item 2001 :u] show :n show count :u show item 2002 :u"),
            "\u00e9; 2001; a");
  EXPECT_LE(types::WordShapeScans() - before, 2u);
}

// item on a long word beyond ASCII finds the character through one index made for the word,
// not by a walk from the start at every call.
TEST(WordListAccess, ItemOnALongWordBeyondAsciiUsesOneIndex) {
  WordsDriver d;
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 1000 == 999 ? std::string(1, static_cast<char>('a' + i / 1000)) : "\xD1\x8F";
  d.d().SetVar("w", types::NewToken(TokenType::IDENTIFIER, text), false);
  const uint64_t before = types::TextIndexesMade();
  EXPECT_EQ(d.Run("make \"s \" repeat 3000 [if not equalp item repcount :w \"\xD1\x8F [make \"s "
                  "word :s item repcount :w]] "
                  "show :s show item 2000 :w show item -1 :w show item 3001 :w"),
            "abc; b; c; \xD1\x8F");
  EXPECT_EQ(types::TextIndexesMade() - before, 1u);
}

// A word built one character at a time grows in place behind the variable's old value instead of
// being copied at every append.
TEST(WordListAccess, AWordBuiltByAppendsGrowsInPlace) {
  WordsDriver d;
  const uint64_t before = types::TextBuffersMade();
  EXPECT_EQ(
      d.Run("make \"s \" repeat 3000 [make \"s word :s char 65] show count :s show item 3000 :s"),
      "3000; A");
  EXPECT_LT(types::TextBuffersMade() - before, 60u);
  // What it was built from is still kept whole as the text grows: count and item stay cheap.
  const uint64_t scans = types::WordShapeScans();
  EXPECT_EQ(d.Run("make \"s \" repeat 3000 [make \"s word :s \"b make \"n count :s] show :n"),
            "3000");
  EXPECT_LE(types::WordShapeScans() - scans, 1u);
}

// Appends never change a word that something else holds: another variable, a list item, or the
// word that two new words were built on.
TEST(WordListAccess, AppendingToASharedWordLeavesItsOtherHoldersAlone) {
  WordsDriver d;
  const std::string x(40, 'x');
  const std::string build = "make \"a \" repeat 40 [make \"a word :a \"x] ";
  struct Case {
    std::string line;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"make \"b word :a \"1 make \"c word :a \"2 show :b show :c show :a",
       x + "1; " + x + "2; " + x},
      {"make \"b :a make \"b word :b \"1 show :a show :b", x + "; " + x + "1"},
      {"make \"b :a make \"a word :a \"1 make \"b word :b \"2 show :a show :b",
       x + "1; " + x + "2"},
      {"make \"l list :a :a make \"b word first :l \"1 make \"c word last :l \"2 show :l show :b "
       "show :c",
       "[" + x + " " + x + "]; " + x + "1; " + x + "2"},
      {"make \"b word :a :a make \"c word :a \"y show :b show :c show :a",
       x + x + "; " + x + "y; " + x},
      {"make \"b word word :a \"1 \"2 make \"c word :b \"3 make \"d word :b \"4 show :c show :d "
       "show :b",
       x + "123; " + x + "124; " + x + "12"},
      {"make \"b (word :a \"1 \"2 \"3) make \"c word butlast :b \"9 show :b show :c",
       x + "123; " + x + "129"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.Run(build + c.line), c.shown) << c.line;
}

TEST(WordListAccess, MemberAndMemberp) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"member \"b [a b c]", "[b c]"},
                        {"member \"B [a b c]", "[b c]"},
                        {"member \"x [a b]", ""},
                        {"member \"ll \"hello", "llo"},
                        {"member \"L \"hello", ""},
                        {"member [b] [a [b] c]", "[[b] c]"},
                        {"member [B] [a [b] c]", ""},
                        {"memberp \"a \"banana", "TRUE"},
                        {"memberp \" \"abc", "TRUE"},
                        {"memberp \"z [a b]", "FALSE"},
                        {"memberp [b] [a [b] c]", "TRUE"},
                        {"memberp \"C [a b c]", "TRUE"},
                        {"member \"\u00e9 \"a\u00e9b", "\u00e9b"},
                        {"member \"b \"a\u00e9b", "b"},
                        {"memberp \"\u00e9b \"a\u00e9b", "TRUE"},
                        {"memberp \"ab \"a\u00e9b", "FALSE"},
                        // One character of a word, with the case kept.
                        {"memberp \"b \"a\u00e9b", "TRUE"},
                        {"memberp \"L \"hello", "FALSE"},
                        {"memberp \"o \"hello", "TRUE"},
                        {"memberp \"a \"", "FALSE"},
                        {"memberp 2 123", "TRUE"},
                        {"memberp \"\u00e9 \"a\u00e9b", "TRUE"},
                    });
  CaseInsensitiveScope on(true);
  WordsExpectAll(d, {
                        {"member \"L \"hello", "llo"},
                        {"member [B] [a [b] c]", "[[b] c]"},
                        {"memberp \"LL \"hello", "TRUE"},
                        {"memberp \"x \"hello", "FALSE"},
                        {"memberp \"L \"hello", "TRUE"},
                        {"memberp \"B \"a\u00e9b", "TRUE"},
                        {"member \"\u00c9B \"a\u00e9b", "\u00e9b"},
                        {"memberp \"A\u00c9 \"a\u00e9b", "TRUE"},
                    });
}

TEST(WordListAccess, BuildsListsAndWords) {
  WordsDriver d;
  WordsExpectAll(d,
                 {
                     {"fput 12 [a]", "[12 a]"},
                     {"fput \"a \"b", "[a]"},
                     {"lput [x] [a]", "[a [x]]"},
                     {"lput \"c [a b]", "[a b c]"},
                     {"fput [x y] []", "[[x y]]"},
                     {"(list 1 2 3)", "[1 2 3]"},
                     {"list 1 [2 3]", "[1 [2 3]]"},
                     {"list \"a \"b", "[a b]"},
                     {"sentence \"a [b [c d]]", "[a b [c d]]"},
                     {"se 0.33333333 \"x", "[0.333333 x]"},
                     {"se 0.0000001 \"x", "[0 x]"},
                     {"(se [a] [b] \"c)", "[a b c]"},
                     {"(list 1 2 3 4 5 6 7)", "[1 2 3 4 5 6 7]"},
                     {"(se [a b c] 1.50 [d e f] \"g)", "[a b c 1.5 d e f g]"},
                     // Puts on the lists the builders made, at either end and past their room.
                     {"lput \"x (list 1 2)", "[1 2 x]"},
                     {"fput \"x (list 1 2 3 4 5)", "[x 1 2 3 4 5]"},
                     {"lput 6 lput 5 lput 4 (list 1 2 3)", "[1 2 3 4 5 6]"},
                     {"lput \"x se [a b] [c d e f]", "[a b c d e f x]"},
                     {"fput \"x se [] \"a", "[x a]"},
                     {"count se [] []", "0"},
                     {"se [] []", "[]"},
                     {"(word \"ab [c d] 1)", "abcd1"},
                     {"word [a [b] c] \"x", "acx"},
                     {"word 2.50 \"x", "2.50x"},
                     // Computed numbers, more words than the few joined at once, an empty
                     // word, and words that together reach the length of a shared text.
                     {"word \"n 1 + 2", "n3"},
                     {"(word \"ab \" 3 * 4 \"c)", "ab12c"},
                     // Computed numbers in their plain notation, whole or not.
                     {"(word 0 - 5 \"x 2 ^ 62 1.5 * 2 1 / 4)", "-5x461168601842738790430.25"},
                     {"(word 2 ^ 63 \"y 0 * 7 1000 * 1000)", "9223372036854775808y01000000"},
                     {"(word \"a \"b \"c \"d \"e)", "abcde"},
                     {"word \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                     {"(longword \"a [b [c d]] 2.5)", "a b c d 2.5"},
                     {"(longword)", ""},
                     {"emptylist", "[]"},
                     {"empty", ""},
                     {"(list)", "error: Function LIST expects at least 1 parameter(s)."},
                     {"(sentence)", "error: Function SENTENCE expects at least 1 parameter(s)."},
                     {"(word)", "error: Function WORD expects at least 1 parameter(s)."},
                 });
  // The kinds of what the builders make.
  WordsExpectAll(d, {
                        {"kindof first fput \"12 [a]", "NUM:12"},
                        {"kindof first fput \"1x [a]", "ID:1x"},
                        {"kindof last lput \"-2.5 [a]", "NUM:-2.5"},
                        {"kindof word 1 2", "ID:12"},
                        {"kindof first 123", "ID:1"},
                        {"kindof first se 3.14159265 []", "NUM:3.141593"},
                        {"kindof first se \"true []", "ID:true"},
                        {"kindof insert 2 12 0", "ID:102"},
                        // Numbers that arithmetic gave go in typed NUMBER too, by value.
                        {"kindof first fput 3 + 4 [a]", "NUM:7"},
                        {"kindof first fput 2 * 50 [a]", "NUM:100"},
                        {"kindof last lput 0 - 7 [a]", "NUM:-7"},
                        {"kindof last lput 2.5 * 2 [a]", "NUM:5"},
                        {"kindof first fput 7 / 2 [a]", "NUM:3.5"},
                    });
}

// The word and list functions are called where their inputs lie, on a list of them and through
// the object protocol; every way gives the same output and leaves the inputs as they were.
TEST(WordListAccess, EveryWayOfCallingGivesTheSameAndKeepsTheInputs) {
  WordsDriver d;
  const auto word = [](const char* text) { return types::NewToken(TokenType::IDENTIFIER, text); };
  const auto list = [&](std::initializer_list<const char*> items) {
    types::TokenVector v;
    for (const char* item : items) v.push_back(word(item));
    return types::NewListToken(std::move(v));
  };
  const auto plain = [](WlWork work) {
    return WlInPlaceHandler(work).target<InPlaceCallHandler>()->function;
  };
  struct Case {
    LegacyFunctionPtr fn;
    std::vector<TokenPtr> in;
    const char* shown;
  };
  const Case cases[] = {
      {NewStandardFunctionFPUT(), {word("x"), list({"a", "b"})}, "[x a b]"},
      {NewStandardFunctionLPUT(), {list({"x"}), list({"a", "b"})}, "[a b [x]]"},
      {NewStandardFunctionBUTFIRST(), {list({"a", "b", "c"})}, "[b c]"},
      {NewStandardFunctionBUTLAST(), {word("abc")}, "ab"},
      {NewStandardFunctionFIRST(1), {list({"a", "b"})}, "b"},
      {NewStandardFunctionCOUNT(), {word("abcd")}, "4"},
      {NewStandardFunctionEMPTYP(), {list({})}, "TRUE"},
      {NewStandardFunctionWORD(), {word("ab"), word("cd"), word("e")}, "abcde"},
      {NewStandardFunctionSENTENCE(), {list({"a"}), word("b")}, "[a b]"},
      {NewStandardFunctionLIST(), {word("a"), list({"b"})}, "[a [b]]"},
      {NewStandardFunctionFPUT(),
       {word("x")},
       "error: Function FPUT expects at least 2 parameter(s)."},
      {plain(WlItem), {word("2"), list({"a", "b"})}, "b"},
      {plain(WlItem), {word("2")}, "error: not enough inputs to item"},
      {plain(WlMemberp), {word("b"), list({"a", "b"})}, "TRUE"},
      // A match that starts inside a character is no match; the next one may be.
      {plain(WlMemberp), {word("\xA9"), word("\xC3\xA9")}, "FALSE"},
      {NewStandardFunctionMEMBER(), {word("\xA9"), word("\xC3\xA9\xA9")}, "\xA9"},
      {plain(WlMemberp), {word(""), word("")}, "TRUE"},
      {NewStandardFunctionMEMBER(), {word(""), word("ab")}, "ab"},
      {std::make_shared<StandardFunctionCHAR>(), {types::NewToken(TokenType::NUMBER, "97")}, "a"},
      {std::make_shared<StandardFunctionCHAR>(),
       {types::NewToken(TokenType::NUMBER, "233"), word("x")},
       "\xC3\xA9"},
      {std::make_shared<StandardFunctionCHAR>(), {word("x")}, " "},
      {std::make_shared<StandardFunctionCHAR>(),
       {},
       "error: Function CHAR expects at least 1 parameter(s)."},
      {std::make_shared<StandardFunctionCOLCHAR>(),
       {types::NewToken(TokenType::NUMBER, "18")},
       "\xEE\x84\x92"},
      {std::make_shared<StandardFunctionASCII>(), {word("abc")}, "97"},
      {std::make_shared<StandardFunctionASCII>(), {word("\xE2\x82\xAC"), word("b")}, "8364"},
      {std::make_shared<StandardFunctionASCII>(), {list({"a"})}, "0"},
      {std::make_shared<StandardFunctionASCII>(), {word("")}, "0"},
      {std::make_shared<StandardFunctionASCII>(), {}, "error: I NEED AN OBJECT"},
  };
  const auto shown = [](const Result<TokenPtr>& out) {
    return out ? DumpObjectStruct(*out, false) : "error: " + out.error().Message;
  };
  for (const Case& c : cases) {
    std::vector<std::string> before;
    for (const TokenPtr& t : c.in) before.push_back(DumpObjectStruct(t, false));
    // More inputs than the function takes are allowed for the one call that asks for them.
    if (c.in.size() > static_cast<size_t>(c.fn->GetMaxParams())) c.fn->SetAllowMoreParams(true);
    std::vector<TokenPtr> slots = c.in;
    auto* inplace = dynamic_cast<InPlaceFunction*>(c.fn.get());
    ASSERT_NE(inplace, nullptr) << c.shown;
    EXPECT_EQ(shown(inplace->CallInPlace(slots.data(), slots.size(), "f")), c.shown);
    EXPECT_EQ(slots, c.in) << c.shown;
    if (c.in.size() > static_cast<size_t>(c.fn->GetMaxParams())) c.fn->SetAllowMoreParams(true);
    TokenList inputs;
    for (const TokenPtr& t : c.in) inputs.Push(t);
    auto* direct = dynamic_cast<DirectFunction*>(c.fn.get());
    ASSERT_NE(direct, nullptr) << c.shown;
    EXPECT_EQ(shown(direct->CallDirect(d.d(), nullptr, inputs, "f")), c.shown);
    if (c.in.size() > static_cast<size_t>(c.fn->GetMaxParams())) c.fn->SetAllowMoreParams(true);
    auto own = types::NewTokenList();
    for (const TokenPtr& t : c.in) own->Push(t);
    const Status done = c.fn->FunctionExecute(d.d(), nullptr, own, "f");
    EXPECT_EQ(done ? DumpObjectStruct(c.fn->GetStack()->Content.at(0), false)
                   : "error: " + done.error().Message,
              c.shown);
    for (size_t i = 0; i < c.in.size(); ++i) {
      EXPECT_EQ(DumpObjectStruct(c.in[i], false), before[i]) << c.shown;
    }
  }
  // The allowance lasts for one call: the next with too many inputs is refused.
  const auto fn = NewStandardFunctionWORD();
  fn->SetAllowMoreParams(true);
  std::vector<TokenPtr> three = {word("a"), word("b"), word("c")};
  auto* inplace = dynamic_cast<InPlaceFunction*>(fn.get());
  ASSERT_NE(inplace, nullptr);
  EXPECT_EQ(shown(inplace->CallInPlace(three.data(), three.size(), "word")), "abc");
  EXPECT_EQ(shown(inplace->CallInPlace(three.data(), three.size(), "word")),
            "error: Function WORD expects at most 2 parameter(s).");
  // An absent input is a broken call that no function works on.
  for (size_t hole = 0; hole < 2; ++hole) {
    std::vector<TokenPtr> holed = {word("a"), list({"b"})};
    holed[hole] = nullptr;
    const auto put = NewStandardFunctionFPUT();
    auto* putInPlace = dynamic_cast<InPlaceFunction*>(put.get());
    ASSERT_NE(putInPlace, nullptr);
    EXPECT_THROW((void)putInPlace->CallInPlace(holed.data(), holed.size(), "fput"), Abort);
    // The count is checked first: too few inputs is the count's error, a hole or not.
    EXPECT_EQ(shown(putInPlace->CallInPlace(holed.data(), 1, "fput")),
              "error: Function FPUT expects at least 2 parameter(s).");
  }
}

// Every word or number a sentence is given comes out as a token made from its text (a number's
// from its display form) with a blank behind it, however it was made and however often the same
// word was given before.
TEST(WordListAccess, SentenceItemsAreFreshTokensOfTheirDisplayForm) {
  const auto reference = [](const TokenPtr& t) {
    TokenPtr made =
        t->Type == TokenType::NUMBER
            ? types::NewToken(TokenType::NUMBER, utils::StrToFloatStrAppleLogo(t->Content.view()))
            : types::NewToken(TokenType::IDENTIFIER, t->Content.view());
    made->SetWSSuffix(" ");
    return made;
  };
  const auto record = [](const TokenPtr& t) {
    const auto exact = t->FloatVal.Text();
    return testsupport::Kind(t->Type) + "|" + std::string(t->Content.view()) + "|" + t->WSSuffix() +
           "|" + (exact ? *exact : "?") + "|" + std::to_string(t->AsFloat()) + "|" +
           std::to_string(t->AsInteger()) + "|" + (t->NumericCached ? "c" : "-") + "|" +
           (t->IsNumeric() ? "n" : "w") + "|" + DumpObjectStruct(t, true);
  };
  const auto number = [](const char* text) { return types::NewToken(TokenType::NUMBER, text); };
  const auto whole = [](int64_t v) { return types::NewWholeNumberToken(TokenType::NUMBER, v); };
  const std::vector<TokenPtr> inputs = {
      number("12"),
      number("007"),
      number("-0"),
      number("-012"),
      number("3.50"),
      number("0.3333333333"),
      number("1e3"),
      number("123456789012345678"),
      number("1234567890123456789"),
      whole(42),
      whole(-5),
      whole(0),
      whole(999999999999999999),
      whole(1000000000000000000),
      whole(-1000000000000000000),
      types::NewWholeNumberToken(TokenType::INTEGER, 7),
      types::NewNumberToken(TokenType::NUMBER, *decimal::Decimal::Parse("2.25")),
      types::NewToken(TokenType::IDENTIFIER, "abc"),
      types::NewToken(TokenType::WORD, "squared"),
      types::NewToken(TokenType::IDENTIFIER, ""),
      types::NewToken(TokenType::IDENTIFIER, std::string(40, 'x')),
      types::NewBoolToken(true),
  };
  const auto sentence = NewStandardFunctionSENTENCE();
  auto* inplace = dynamic_cast<InPlaceFunction*>(sentence.get());
  ASSERT_NE(inplace, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    for (const TokenPtr& in : inputs) {
      const std::string before = record(in);
      std::vector<TokenPtr> slots = {in};
      auto out = inplace->CallInPlace(slots.data(), slots.size(), "sentence");
      ASSERT_TRUE(out) << before;
      ASSERT_EQ((*out)->List->Content.size(), 1U) << before;
      EXPECT_EQ(record((*out)->List->Content[0]), record(reference(in))) << before;
      EXPECT_EQ(record(in), before);
    }
  }
  // Many more words than are kept, given over and over in changing pairs: each comes back as
  // itself.
  std::vector<TokenPtr> words;
  for (int i = 0; i < 300; ++i)
    words.push_back(types::NewToken(TokenType::IDENTIFIER, "w" + std::to_string(i * 7919 % 1000)));
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      std::vector<TokenPtr> slots = {words[i], words[(i * 31 + round) % words.size()]};
      auto out = inplace->CallInPlace(slots.data(), slots.size(), "sentence");
      ASSERT_TRUE(out);
      const auto& items = (*out)->List->Content;
      ASSERT_EQ(items.size(), 2U);
      EXPECT_EQ(record(items[0]), record(reference(slots[0])));
      EXPECT_EQ(record(items[1]), record(reference(slots[1])));
    }
  }
}

// A word that sentences share stays as it is when a list holding it is changed or a variable
// holding it is set again.
TEST(WordListAccess, WordsSharedBySentencesStayWhenTheirHoldersChange) {
  WordsDriver d;
  EXPECT_EQ(d.Run("make \"a (sentence \"x \"y 3) make \"b (sentence \"x \"y 3) "
                  "setitem 1 \"a \"z make \"c :b setitem 2 \"c 9 show :a show :b show :c "
                  "make \"b sentence :b \"q show :a show :b"),
            "[z y 3]; [x y 3]; [x 9 3]; [z y 3]; [x y 3 q]");
}

TEST(WordListTests, ClassifiesAndConverts) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"wordp 3", "TRUE"},
                        {"wordp \"", "TRUE"},
                        {"wordp \"TRUE", "TRUE"},
                        {"wordp []", "FALSE"},
                        {"listp []", "TRUE"},
                        {"listp \"a", "FALSE"},
                        {"vowelp \"apple", "TRUE"},
                        {"vowelp \"Yes", "TRUE"},
                        {"consonantp \"yes", "FALSE"},
                        {"consonantp \"7up", "FALSE"},
                        {"consonantp \"Zed", "TRUE"},
                        {"vowelp \"", "error: EXPECT STRING"},
                        {"consonantp []", "error: EXPECT STRING"},
                        {"uppercase [ab [cd]]", "[AB [cd]]"},
                        {"lowercase [AB 1E5]", "[ab 1e5]"},
                        {"kindof lowercase \"TRUE", "ID:true"},
                        {"kindof lowercase 1 = 1", "BOOLEAN:true"},
                        {"kindof uppercase 1e5", "NUM:1E5"},
                        {"parse \"a\\ b", "[a b]"},
                        {"count parse \"a\\ \\ b", "3"},
                        {"item 2 parse \"a\\ \\ b", ""},
                        {"count parse \"\\ a\\ ", "3"},
                        {"parse \"", "[]"},
                        {"count parse \"", "1"},
                        {"kindof first parse 12", "ID:12"},
                        {"parse [a b]", "[a b]"},
                        {"in [a b]", "[a b]"},
                        {"in \"x", "x"},
                    });
}

TEST(WordListTests, SearchMatchesWholeItemsByWildcard) {
  WordsDriver d;
  d.d().SetVar("paren", types::NewToken(TokenType::IDENTIFIER, "c(t"), false);
  WordsExpectAll(d, {
                        {"search \"c?t [cat cut coat CAT c.t]", "[cat cut c.t]"},
                        {"search \"c.t [cat cut coat CAT c.t]", "[c.t]"},
                        {"butsearch \"c?t [cat cut coat CAT c.t]", "[coat CAT]"},
                        {"search \"*a* [[x y] [b a] z]", "[[b a]]"},
                        {"search \"*a* [[x [y [a]]] [] z]", "[[x [y [a]]]]"},
                        {"butsearch \"*a* [cat dog]", "[dog]"},
                        {"butsearch \"*a* [[a] [a b] []]", "[[a b]]"},
                        {"search \"a|b [ab a b]", "[a b]"},
                        {"search \"a* \"abc", "error: EXPECT LIST"},
                        {"search :paren [cat]", "error: bad pattern"},
                    });
  {
    CaseInsensitiveScope on(true);
    EXPECT_EQ(d.Show("search \"c?t [cat cut coat CAT c.t]"), "[cat cut CAT c.t]");
  }
  // A pattern beyond the bound is refused before it is compiled.
  EXPECT_EQ(d.Show("search \"" + std::string(5000, 'a') + " [a]"), "error: pattern too long");
}

// The embedded english list, read as the boot volume holds it.
struct WordsBootFiles {
  WordsBootFiles() {
    SetBootFileReader([](const std::string& path) -> Result<std::string> {
      if (path != "/boot/dict/english.txt") return Fail("file not found: " + path);
      auto embedded = assets::Asset("bootsystem/boot/dict/english.txt");
      if (!embedded) return std::unexpected(embedded.error());
      return *embedded;
    });
  }
  ~WordsBootFiles() { SetBootFileReader(nullptr); }
};

TEST(WordListTests, EnglishLooksUpTheWordList) {
  WordsBootFiles boot;
  WordsDriver d;
  d.d().SetVar("paren", types::NewToken(TokenType::IDENTIFIER, "c(t"), false);
  WordsExpectAll(d, {
                        {"english [c?t]", "[cat cot cut]"},
                        {"english [C?T]", "[cat cot cut]"},
                        {"english (list \"zo* 4)", "[zone zoom zoos]"},
                        {"count english 2", "112"},
                        {"first english 2", "ad"},
                        {"count english (list \"*ing 5 6)", "331"},
                        {"first english (list \"*ing 5 6)", "aching"},
                        // A list literal keeps the words its blanks separate.
                        {"count english [*ing 5 6]", "331"},
                        {"[*ing 5 6]", "[*ing 5 6]"},
                        {"eng []", "error: Expect pattern"},
                        {"english (list :paren)", "error: bad pattern"},
                        {"english [qqq?]", "[]"},
                        {"english 0", "[]"},
                    });
  EXPECT_EQ(d.Show("english (list \"" + std::string(5000, 'a') + ")"), "error: pattern too long");
}

TEST(InsertAndRearrange, InsertRotateExchange) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"insert 1 \"abc \"X", "Xabc"},
                        {"insert 2 \"abc \"X", "aXbc"},
                        {"insert 4 \"abc \"X", "abcX"},
                        {"insert 10 \"abc \"X", "abcX"},
                        {"insert 0 \"abc \"X", "Xabc"},
                        {"insert -5 \"abc \"X", "Xabc"},
                        {"insert 2 [a b c] \"x", "[a x b c]"},
                        {"insert 4 [a b c] \"x", "[a b c x]"},
                        {"insert 9 [a b c] \"x", "[a b c x]"},
                        {"insert 1 [] \"x", "[x]"},
                        {"insert 2 [a b] [c d]", "[a [c d] b]"},
                        {"insert 2 \"abc [1 [2 3]]", "a1 2 3bc"},
                        {"insert 2.9 \"abc \"X", "aXbc"},
                        {"insert \"x \"abc \"X", "Xabc"},
                        {"rotate 2 [a b c]", "[b c a]"},
                        {"rotate 1 [a b c]", "[a b c]"},
                        {"rotate 3 \"abc", "cab"},
                        {"rotate 2.7 [a b c]", "[b c a]"},
                        {"rotate 0 [a b c]", "error: bad index"},
                        {"rotate 4 [a b c]", "error: bad index"},
                        {"rotate 1 []", "error: bad index"},
                        {"exchange 1 3 [a b c]", "[c b a]"},
                        {"exchange 2 2 [a b c]", "[a b c]"},
                        {"exchange 1 2 \"ab", "ba"},
                        {"exchange 1 4 [a b c]", "error: bad index"},
                        {"exchange 0 1 [a b c]", "error: bad index"},
                    });
}

TEST(CrossMap, EveryCombinationFirstListSlowest) {
  WordsDriver d;
  WordsExpectAll(
      d, {
             {"crossmap [word ?1 ?2] [a b] [x y]", "[ax ay bx by]"},
             {"crossmap [list ?1 ?2] [1 2] [3]", "[[1 3] [2 3]]"},
             {"crossmap [list ?rest1 ?2] [a] [b]", "[[a b]]"},
             {"crossmap [list ?1 [?2]] [a] [b]", "[[a [b]]]"},
             {"(crossmap [(word ?1 ?2 ?3)] [a b] [c] [d e])", "[acd ace bcd bce]"},
             {"crossmap [?3] [a] [b]", "error: invalid placeholder ?3"},
             {"crossmap [?0] [a] [b]", "error: invalid placeholder ?0"},
             {"crossmap [?3] [] [a]", "[]"},
             {"crossmap [word ?1 ?2] \"abc [a]", "error: Argument 2 of crossmap expects list"},
             {"crossmap [sum ?1 ?2] [1 2] [10 20]", "[11 21 12 22]"},
         });
  // The number of combinations is bounded before anything is evaluated.
  std::string big = "[";
  for (int i = 0; i < 1001; ++i) big += "a ";
  big += "]";
  EXPECT_EQ(d.Show("crossmap [?1] " + big + " " + big),
            "error: crossmap may form at most 1000000 combinations");
}

// Literal lists are stored in the procedure's text: running the procedure twice gives the same
// output both times and leaves the text as it was written.
// fput, lput, butfirst and butlast share the input's storage; whatever later puts or changes a
// list does must reach no other list made from the same storage.
// The function object leaves each result on a list of its own: a result list someone still holds
// is never emptied or refilled by the next call.
TEST(WordListAccess, HeldResultListsSurviveTheNextCall) {
  WordsDriver d;
  const auto fn = NewStandardFunctionWORD();
  const auto call = [&](const char* a, const char* b) {
    auto in = types::NewTokenList();
    in->Push(types::NewToken(TokenType::IDENTIFIER, a));
    in->Push(types::NewToken(TokenType::IDENTIFIER, b));
    EXPECT_TRUE(fn->FunctionExecute(d.d(), nullptr, in, "word"));
    return fn->GetStack();
  };
  const auto held = call("ab", "cd");
  const auto next = call("ef", "gh");
  ASSERT_EQ(types::Size(held), 1);
  EXPECT_EQ(held->Content[0]->Content, "abcd");
  ASSERT_EQ(types::Size(next), 1);
  EXPECT_EQ(next->Content[0]->Content, "efgh");
}

TEST(WordListAccess, ListsBuiltFromOneListStaySeparate) {
  WordsDriver d;
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"make \"a [1 2 3] make \"b fput 0 :a make \"c fput 9 :a show :b show :c show :a",
       "[0 1 2 3]; [9 1 2 3]; [1 2 3]"},
      {"make \"a [1 2 3] make \"b lput 4 :a make \"c lput 5 :a show :b show :c show :a",
       "[1 2 3 4]; [1 2 3 5]; [1 2 3]"},
      {"make \"a [1 2 3] make \"b butfirst :a make \"c fput 7 :b show :c show :b show :a",
       "[7 2 3]; [2 3]; [1 2 3]"},
      {"make \"a [1 2 3] make \"b butlast :a make \"c lput 7 :b show :c show :b show :a",
       "[1 2 7]; [1 2]; [1 2 3]"},
      {"make \"a [1 2 3] make \"b butfirst :a setitem 1 \"b 9 show :b show :a", "[9 3]; [1 2 3]"},
      {"make \"a [1 2 3] make \"b fput 0 :a setitem 2 \"a 9 show :a show :b", "[1 9 3]; [0 1 2 3]"},
      {"make \"a [1 2] make \"b fput 0 :a push 5 \"a queue 6 \"b show :a show :b",
       "[5 1 2]; [0 1 2 6]"},
      {"make \"a fput 1 fput 2 [] make \"b butfirst butfirst :a make \"c fput 3 :b show :c show :a",
       "[3]; [1 2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
}

// A list that only the call holds, as the value stack holds a result just made, becomes the
// result of butfirst, butlast, fput and lput itself; a list anything else can see, or one that
// carries more than its items, is left as it is and a new one made.
TEST(WordListAccess, AListOnlyTheCallHoldsBecomesTheResult) {
  const auto word = [](const char* text) { return types::NewToken(TokenType::IDENTIFIER, text); };
  const auto list = [&](std::initializer_list<const char*> items) {
    types::TokenVector v;
    for (const char* item : items) v.push_back(word(item));
    return types::NewListToken(std::move(v));
  };
  struct TestMemo : types::ListMemo {
    using types::ListMemo::ListMemo;
  };
  // How the list in slot `at` is made: held by the call alone, or with something more to it.
  enum class Made { kSole, kFlagged, kListShared, kWithMemo, kItemIsList };
  struct Case {
    LegacyFunctionPtr fn;
    size_t at;
    Made made;
    const char* shown;
  };
  const Case cases[] = {
      {NewStandardFunctionBUTFIRST(), 0, Made::kSole, "[b c]"},
      {NewStandardFunctionBUTLAST(), 0, Made::kSole, "[a b]"},
      {NewStandardFunctionFPUT(), 1, Made::kSole, "[x a b c]"},
      {NewStandardFunctionLPUT(), 1, Made::kSole, "[a b c x]"},
      {NewStandardFunctionBUTFIRST(), 0, Made::kFlagged, "[b c]"},
      {NewStandardFunctionBUTLAST(), 0, Made::kListShared, "[a b]"},
      {NewStandardFunctionFPUT(), 1, Made::kWithMemo, "[x a b c]"},
      {NewStandardFunctionLPUT(), 1, Made::kItemIsList, "[a b c [x]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<TokenPtr> slots;
    if (c.at == 1) slots.push_back(c.made == Made::kItemIsList ? list({"x"}) : word("x"));
    slots.push_back(list({"a", "b", "c"}));
    TokenPtr& target = slots[c.at];
    TokenPtr other;  // what else holds the list's record, if anything
    if (c.made == Made::kFlagged) target->Executable = true;
    if (c.made == Made::kListShared) {
      other = types::CopySharingList(target);
    }
    if (c.made == Made::kWithMemo) (void)target->List->AddMemo(std::make_unique<TestMemo>(7u));
    const types::Token* record = target.get();
    auto* inplace = dynamic_cast<InPlaceFunction*>(c.fn.get());
    ASSERT_NE(inplace, nullptr);
    auto out = inplace->CallInPlace(slots.data(), slots.size(), "f");
    ASSERT_TRUE(out);
    EXPECT_EQ(DumpObjectStruct(*out, false), c.shown);
    if (c.made == Made::kSole) {
      EXPECT_EQ(out->get(), record);
      EXPECT_EQ(target, nullptr);
    } else {
      EXPECT_NE(out->get(), record);
      ASSERT_EQ(target.get(), record);
      EXPECT_EQ(DumpObjectStruct(target, false), "[a b c]");
    }
    if (other) EXPECT_EQ(DumpObjectStruct(other, false), "[a b c]");
  }
  // A list of its own whose items another list shares: the other keeps its items, whichever end
  // the change is made at, and an empty list stays empty.
  struct Shared {
    LegacyFunctionPtr fn;
    const char* shown;
  };
  const Shared shared[] = {
      {NewStandardFunctionFPUT(), "[x a b]"},
      {NewStandardFunctionLPUT(), "[a b x]"},
      {NewStandardFunctionBUTFIRST(), "[b]"},
      {NewStandardFunctionBUTLAST(), "[a]"},
  };
  for (const Shared& c : shared) {
    SCOPED_TRACE(c.shown);
    const TokenPtr seen = list({"a", "b"});
    std::vector<TokenPtr> slots;
    const bool put = c.fn->GetMaxParams() == 2;
    if (put) slots.push_back(word("x"));
    slots.push_back(types::NewListToken(seen->List->Content));
    auto* inplace = dynamic_cast<InPlaceFunction*>(c.fn.get());
    ASSERT_NE(inplace, nullptr);
    auto out = inplace->CallInPlace(slots.data(), slots.size(), "f");
    ASSERT_TRUE(out);
    EXPECT_EQ(DumpObjectStruct(*out, false), c.shown);
    EXPECT_EQ(DumpObjectStruct(seen, false), "[a b]");
    std::vector<TokenPtr> empty = {list({})};
    if (!put) {
      auto none = inplace->CallInPlace(empty.data(), empty.size(), "f");
      ASSERT_TRUE(none);
      EXPECT_EQ(DumpObjectStruct(*none, false), "[]");
    }
  }
  WordsDriver d;
  struct Line {
    const char* line;
    const char* shown;
  };
  const Line lines[] = {
      {"make \"a [1 2 3] show fput 0 butfirst :a show lput 9 butlast :a show :a",
       "[0 2 3]; [1 2 9]; [1 2 3]"},
      {"show butfirst butfirst butfirst [a b]", "[]"},
      {"show fput 1 fput 2 lput 3 lput 4 []", "[1 2 4 3]"},
      {"make \"a [1 2 3] show butlast butfirst fput 0 lput 4 :a show :a", "[1 2 3]; [1 2 3]"},
  };
  for (const Line& c : lines) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
}

// A list literal's words are what its blanks and brackets separate, operators and all; run, such a
// word reads as the words it was typed as.
TEST(WordListAccess, ListLiteralsKeepTheWordsTheirBlanksSeparate) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"[a+b c-d]", "[a+b c-d]"},
                        {"[3-1 a/b a=b ing+ ** 100% *ing -d 2*-1 a-1 :x+1]",
                         "[3-1 a/b a=b ing+ ** 100% *ing -d 2*-1 a-1 :x+1]"},
                        {"count [a+b c-d]", "2"},
                        {"first [3+4]", "3+4"},
                        {"item 2 [x a<=b]", "a<=b"},
                        {"[a+b [c*d e] f]", "[a+b [c*d e] f]"},
                        // Parentheses inside a list still group and read as an expression.
                        {"[(a+b) c]", "[(a + b) c]"},
                        {"[a + b]", "[a + b]"},
                    });
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"run [show 3+4]", "7"},
      {"run [show 3*4-2]", "10"},
      {"show map [?*2] [1 2 3]", "[2 4 6]"},
      {"make \"n 0 repeat 3 [make \"n :n+2] show :n", "6"},
      {"make \"n 0 for [i 1 3] [make \"n :n+:i] show :n", "6"},
      {"if 3+4=7 [show \"yes]", "yes"},
      {"run fput \"show [3+4]", "7"},
      {"make \"n 0 repeat 2 [repeat 2 [make \"n :n+1]] show :n", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
  // A bound typed without blanks is read as the words it stands for, as before.
  const std::string bounds = d.Run("for [i 1e20 1e20+2] [show :i]");
  EXPECT_TRUE(bounds.starts_with("error: ")) << bounds;
  EXPECT_EQ(d.Run("for [i 1e20 1e20 + 2] [show :i]"), bounds);
  // In a procedure's body as well.
  d.Define("twice", {"repeat 2 [show 3+4]"});
  EXPECT_EQ(d.Run("twice"), "7; 7");
}

// A list put into another shares that list's items unless it may reach them: a list that is met
// along many paths counts once, and one reached a few hundred lists down still counts.
TEST(WordListAccess, APutSharesTheItemsOnlyWhenTheListCannotReachThem) {
  struct Case {
    const char* build;  // makes d, the list put behind a
    bool shares;
  };
  const Case cases[] = {
      {"make \"d [p]", true},
      {"make \"d [] repeat 60 [make \"d (list :d [1] :d)]", true},
      {"make \"d (list :a) repeat 60 [make \"d (list :d [1] :d)]", false},
      {"make \"d (list :a [q]) repeat 200 [make \"d (list :d)]", false},
      {"make \"d [] repeat 200 [make \"d (list :d)]", true},
      {"make \"d [] repeat 400 [make \"d (list :d)]", false},  // too deep to say: not shared
      {"make \"d :a", false},
      // Into a list longer than the put list is deep, the whole depth is looked through.
      {"repeat 600 [make \"a lput repcount :a] make \"d [] repeat 400 [make \"d (list :d)]", true},
      {"repeat 600 [make \"a lput repcount :a] make \"d (list :a) repeat 400 [make \"d (list :d)]",
       false},
  };
  for (const Case& c : cases) {
    WordsDriver d;
    ASSERT_TRUE(
        d.Run(std::string("make \"a lput \"y lput \"x [] ") + c.build + " make \"r lput :d :a")
            .empty())
        << c.build;
    EXPECT_EQ(d.Run("show equalp count :r 1 + count :a"), "TRUE") << c.build;
    const TokenPtr a = d.d().GetVar("a").Value;
    const TokenPtr r = d.d().GetVar("r").Value;
    ASSERT_TRUE(a && r && a->List && r->List);
    EXPECT_EQ(std::as_const(r->List->Content).SharesStorageWith(a->List->Content), c.shares)
        << c.build;
  }
}

// Lists that hold one list in many places: built, compared, copied and freed in time linear in
// their distinct structure and without native recursion.
TEST(SharedNests, BuildCompareCopyAndFree) {
  WordsDriver d;
  EXPECT_EQ(d.Run("make \"x [] repeat 100000 [make \"x (list :x :x)] show equalp :x :x show count "
                  ":x make \"x 0 "
                  "show :x"),
            "TRUE; 2; 0");
  // A list put into itself: the structure grows by a list a put, not twice over, and goes when
  // the variable lets it go (it holds no loop of holders).
  for (const char* put : {"fput", "lput"}) {
    SCOPED_TRACE(put);
    const std::string line =
        std::string("make \"y [a] repeat 12 [make \"y ") + put + " :y :y] show count :y";
    ASSERT_EQ(d.Run(line), "13");
    TokenPtr y = d.d().GetVar("y").Value;
    ASSERT_TRUE(y && y->List);
    std::unordered_set<const TokenList*> lists{y->List.get()};
    std::vector<std::weak_ptr<TokenList>> held{y->List};
    std::vector<const TokenList*> pending{y->List.get()};
    while (!pending.empty()) {
      const TokenList* at = pending.back();
      pending.pop_back();
      for (const TokenPtr& item : std::as_const(at->Content)) {
        if (item && item->List && lists.insert(item->List.get()).second) {
          pending.push_back(item->List.get());
          held.push_back(item->List);
        }
      }
    }
    EXPECT_EQ(lists.size(), 13u);
    y.reset();
    ASSERT_EQ(d.Run("make \"y 0"), "");
    for (const auto& list : held) EXPECT_TRUE(list.expired());
  }
  EXPECT_EQ(d.Run("make \"y [a] repeat 30 [make \"y fput :y :y] show count :y show last :y"),
            "31; a");
}

TEST(SharedNests, ALongComparisonEndsAtAHalt) {
  WordsDriver d;
  // Two equal nests of distinct lists, 2^40 paths each: compared path by path, they never end.
  ASSERT_EQ(
      d.Run("make \"a [] make \"b [] repeat 40 [make \"a (list :a :a) make \"b (list :b :b)]"), "");
  const TokenPtr a = d.d().GetVar("a").Value;
  const TokenPtr b = d.d().GetVar("b").Value;
  ASSERT_TRUE(a && b);
  d.d().HaltImmediate = true;
  const auto cmp = d.d().compare(a, b);
  d.d().HaltImmediate = false;
  EXPECT_TRUE(cmp.halted);
  EXPECT_FALSE(cmp.isSame);
}

TEST(SharedNests, AFailedAllocationIsAnError) {
  WordsDriver d;
  FilePrimitiveRow(d.d().CommandTable, Hnd("hugething", "", "", kOutputs),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> Result<TokenPtr> { throw std::bad_alloc(); });
  const auto r = d.d().RunCommandLines({"show hugething"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "out of memory");
  EXPECT_EQ(d.Run("show 1 + 1"), "2");
}

// item reads its input in place: a list that shares its storage keeps sharing it, and a long
// word is not taken apart into characters.
TEST(WordListAccess, ItemReadsInPlace) {
  WordsDriver d;
  ASSERT_EQ(d.Run("make \"a [1 2 3 4] make \"b butfirst :a show item 2 :b show item -1 :b"),
            "3; 4");
  const TokenPtr a = d.d().GetVar("a").Value;
  const TokenPtr b = d.d().GetVar("b").Value;
  ASSERT_TRUE(a && b && a->List && b->List);
  EXPECT_TRUE(std::as_const(a->List->Content).SharesStorageWith(b->List->Content));
  WordsExpectAll(d, {
                        {"item 3 \"abcdefghij", "c"},
                        {"item 13 \"abcdefghij", "c"},
                        {"item 0 \"abc", "a"},
                        {"item -1 \"abc", "c"},
                        {"item 2 \"a\xd0\x96xyz", "\xd0\x96"},
                        {"item 7 \"a\xd0\x96xyz", "\xd0\x96"},
                        {"item -4 \"a\xd0\x96xyz", "\xd0\x96"},
                        {"item 5 \"a\xd0\x96xyz", "z"},
                    });
}

TEST(StoredLiterals, ProcedureRunTwiceKeepsItsText) {
  WordsDriver d;
  d.Define("p", {"show fput \"x [a b]", "show lput \"y [a b]", "show rotate 2 [a b c]",
                 "show exchange 1 2 [a b]", "show uppercase [ab [cd] ef]",
                 "show sentence [a b] [c]", "show insert 1 [a] \"z",
                 "show crossmap [word ?1 ?2] [a] [b]", "show search \"a* [ab b]"});
  const std::string before = d.Text(0);
  const std::string first = d.Run("p");
  EXPECT_EQ(first, "[x a b]; [a b y]; [b c a]; [b a]; [AB [cd] EF]; [a b c]; [z a]; [ab]; [ab]");
  EXPECT_EQ(d.Run("p"), first);
  EXPECT_EQ(d.Text(0), before);
}

TEST(ListTexts, StringsOfWordsAndLists) {
  WordsDriver d;
  auto parse = [&](const std::string& text) { return (*d.d().Parse(text))->Content.at(0); };
  EXPECT_EQ(StringsFromToken(parse("[a [b c] [] d]")),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(StringsFromToken(types::NewToken(TokenType::IDENTIFIER, "xyz")),
            (std::vector<std::string>{"xyz"}));
  EXPECT_TRUE(StringsFromToken(parse("[]")).empty());
  EXPECT_EQ(LogoStringsFromToken(d.d(), parse("[a [b c] 2]")),
            (std::vector<std::string>{"a", "[b c]", "2"}));
  EXPECT_TRUE(searchListContains({"Alpha", "beta"}, "ALPHA"));
  EXPECT_FALSE(searchListContains({"Alpha", "beta"}, "gamma"));
  EXPECT_FALSE(searchListContains({}, ""));
}

// Nesting far deeper than the native stack could recurse costs nothing but the heap.
TEST(ListTexts, DeepNestingIsWalkedWithoutRecursion) {
  auto root = types::NewToken(TokenType::LIST, "");
  root->List = types::NewTokenList();
  types::TokenPtr at = root;
  for (int i = 0; i < 200000; ++i) {
    auto inner = types::NewToken(TokenType::LIST, "");
    inner->List = types::NewTokenList();
    at->List->Push(inner);
    at = inner;
  }
  at->List->Push(types::NewToken(TokenType::IDENTIFIER, "deep"));
  EXPECT_EQ(StringsFromToken(root), (std::vector<std::string>{"deep"}));
  WordsDriver d;
  d.d().SetVar("deep", root, false);
  EXPECT_EQ(d.Show("count search \"d* (list :deep)"), "1");
}

// A word resolved to a primitive keeps its spec, and so do its copies, after the table that
// resolved it has let the spec go; the address checker sees a spec read after it was freed.
TEST(ResolvedPrimitive, OutlivesTheTableThatResolvedIt) {
  auto spec = std::make_shared<CommandSpec>();
  spec->Name = "twice";
  const std::weak_ptr<CommandSpec> watch = spec;
  TokenPtr word = types::NewToken(TokenType::FUNCTION, "twice");
  word->ResolvedF = spec;
  spec.reset();
  EXPECT_FALSE(watch.expired());
  TokenPtr copy = types::Copy(word);
  word.reset();
  ASSERT_TRUE(copy->ResolvedF);
  EXPECT_EQ(copy->ResolvedF->Name, "twice");
  EXPECT_EQ(copy->ResolvedF.get(), watch.lock().get());
}

// One-character words and truth values are kept tokens that every use shares: a use that puts a
// blank or a kind on its item makes its own, so later answers stay the same.
TEST(WordListAccess, SharedCharactersAndTruthValuesStayAsTheyAre) {
  WordsDriver d;
  WordsExpectAll(d, {
                        {"se first \"abc last \"cba", "[a a]"},
                        {"list first \"abc \"b", "[a b]"},
                        {"word first \"abc item 2 \"xyz", "ay"},
                        {"word first \"abc item 2 \"xyz", "ay"},
                        {"fput last \"cba lput first \"abc []", "[a a]"},
                        {"se emptyp [] emptyp \"a", "[TRUE FALSE]"},
                        {"list emptyp [] emptyp \"a", "[TRUE FALSE]"},
                        {"(first 123) + 1", "2"},
                        {"fput first 123 []", "[1]"},
                        {"count fput first 123 []", "1"},
                        {"(first 123) + 1", "2"},
                        {"item 2 \"a.c", "."},
                        // Numbers worked out for the call give the text they print with.
                        {"word 1 + 1 \"x", "2x"},
                        {"(word 0.1 + 0.2 \"z 10 / 4)", "0.3z2.5"},
                        {"word 1e3 + 0 -1 * 0", "10000"},
                        {"word 2 ^ 70 \"d", "1180591620717411303424d"},
                        {"word 123456789012345678 * 10 1 - 1.5", "1234567890123456780-0.5"},
                        {"word sqrt 2 \"r", "1.41421356237r"},
                        {"se char 97 char 97", "[a a]"},
                        {"word char 97 ascii \"b", "a98"},
                        {"(ascii char 122) + 1", "123"},
                        {"word ascii \"a ascii \"", "970"},
                        {"kindof ascii \"a", "NUM:97"},
                        {"kindof char 97", "ID:a"},
                        {"numberp ascii \"a", "TRUE"},
                        {"(char 65 66)", "A"},
                    });
}

}  // namespace
}  // namespace gq::logo
