/*
 * Checks the Microsoft-style variable store by running it over a word memory of its own and
 * comparing both the values it returns and the raw words it leaves. Most tests build a Store,
 * create variables through the manager, then read the pointer words or record bytes directly, so a
 * layout error shows even where reading back through the manager would hide it. Addresses are
 * worked out from an empty store, in which both tables start at the low bound, STREND is one above
 * it and FRETOP equals the high bound. Failures are compared by message text, with an empty string
 * standing for success. Later steps in a test often rely on the exact words left by earlier ones,
 * so steps cannot be reordered freely.
 */
#include "core/types/retro/var_manager_msbin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/memory/memory_map.h"

namespace gq::types {
namespace {

// Each cell takes two words, so these addresses must lie at least 2 apart; 0x71 and 0x72 are left
// unused between FRETOP and MEMSIZ.
constexpr int64_t kVartab = 0x69, kArrtab = 0x6B, kStrend = 0x6D, kFretop = 0x6F, kMemsiz = 0x73;

// Values are wrapped because the manager matches the exact type held in the std::any: an Integer2b
// offered to a VT_FLOAT is refused, not converted.
Float5b F(double x) { return Float5b::Of(x); }
Integer2b I(int16_t v) {
  Integer2b i;
  i.SetValue(v);
  return i;
}

// Also checks the kind of the result, since any_cast throws when the value held is not a T. A
// failed result is recorded and replaced by T{}, so the test runs on to its later checks.
template <class T>
T As(const Result<std::any>& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message);
  return r ? std::any_cast<T>(*r) : T{};
}

// Comparing with "" instead of testing for success makes a failing check print the manager's own
// message.
std::string ErrorOf(const Status& s) { return s ? "" : s.error().Message; }
template <class T>
std::string ErrorOf(const Result<T>& s) {
  return s ? "" : s.error().Message;
}

// A fresh memory and a manager over it, with the bounds set. Tests keep the memory at hand to read
// or damage words without the manager's knowledge.
struct Store {
  explicit Store(VarUndefinedResponse undefined = VUR_QUIET, int64_t lo = 0x800,
                 int64_t hi = 0x9600) {
    // The constructor takes FRETOP before STREND, the reverse of their order in memory. All five
    // arguments are int64_t, so a swap would compile.
    vm = NewVarManagerMSBIN(mem, 0, kVartab, kArrtab, kFretop, kStrend, kMemsiz, undefined);
    vm->SetLoBound(lo);
    vm->SetHiBound(hi);
  }
  std::shared_ptr<memory::LiveWordMemory> mem = std::make_shared<memory::LiveWordMemory>();
  std::shared_ptr<VarManagerMSBIN> vm;
  int64_t Ptr(int64_t at) { return vm->GetVector(at); }
  // A descriptor holds only a length and a pointer; the characters are fetched from memory at the
  // time of the call, so this shows what the pointer leads to now.
  std::string Text(const StringPtr3b& s) { return s.FetchString(*mem, 0); }
};

TEST(VarManagerMSBIN, ShortNamesKindBitsAndRecordNames) {
  struct Case {
    std::string name;
    uint8_t b0, b1;
    VariableType kind;
  };
  // The kind sits in bit 7 of the two name bytes. For "ab$", B is 0x42 and gains 0x80 to give
  // 0xC2; for "x%", X becomes 0xD8 and the absent second letter 0x80. In "a%$" the "$" goes first
  // and marks a string, then the "%" goes and integer wins.
  for (const auto& c : std::vector<Case>{{"ab$", 0x41, 0xC2, VT_STRING},
                                         {"x%", 0xD8, 0x80, VT_INTEGER},
                                         {"speed", 0x53, 0x50, VT_FLOAT},
                                         {"A", 0x41, 0x00, VT_FLOAT},
                                         {"a%$", 0xC1, 0x80, VT_INTEGER}}) {
    auto s = getShortVarName(c.name);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->b0, c.b0) << c.name;
    EXPECT_EQ(s->b1, c.b1) << c.name;
    EXPECT_EQ(s->kind, c.kind) << c.name;
  }
  EXPECT_FALSE(getShortVarName(""));
  // The name is empty once its suffix is removed, so it counts as no name at all.
  EXPECT_FALSE(getShortVarName("$"));

  struct Bits {
    uint8_t b0, b1;
    VariableType kind;
    std::string name;
  };
  // The four combinations of the two bits: neither is a float, the second alone a string, both an
  // integer, the first alone an expression.
  for (const auto& c : std::vector<Bits>{{0x41, 0x42, VT_FLOAT, "AB"},
                                         {0x41, 0x80, VT_STRING, "A$"},
                                         {0xC1, 0xC2, VT_INTEGER, "AB%"},
                                         {0xC6, 0x4E, VT_EXPRESSION, "FN"}}) {
    MSBINRecord r;
    r.Name = {c.b0, c.b1};
    EXPECT_EQ(r.GetType(), c.kind);
    EXPECT_EQ(r.GetName(), c.name);
    MSBINRecord s;
    // Starting from clear bits proves that SetType sets both of them itself and leaves the letters
    // alone.
    s.Name = {static_cast<uint8_t>(c.b0 & 0x7F), static_cast<uint8_t>(c.b1 & 0x7F)};
    s.SetType(c.kind);
    EXPECT_EQ(s.Name, r.Name);
  }
  MSBINRecord r;
  r.SetName("hello%");
  EXPECT_EQ(r.Name, (std::array<uint8_t, 2>{0xC8, 0xC5}));
  r.SetInteger(I(-7));
  EXPECT_EQ(r.String(), "[msbin] HE% is INTEGER, value -7\n");
  // The record was an integer until now, so renaming it must also clear the old kind bits, or the
  // text below would not say REAL.
  r.SetName("q");
  r.SetFloat(F(2.5));
  EXPECT_EQ(r.String(), "[msbin] Q is REAL, value 2.5\n");
}

TEST(VarManagerMSBIN, CreateMovesTheArrayTableUp) {
  Store s;
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("z%", VT_INTEGER, {3}, I(9))), "");
  const int64_t arr = s.Ptr(kArrtab);
  EXPECT_EQ(arr, 0x800);
  // The header takes 5 words, the single dimension 2, and the highest index 3 means four elements
  // of 2 words. That is 15 words in all.
  EXPECT_EQ(s.Ptr(kStrend), 0x801 + 5 + 2 + 4 * 2);
  ASSERT_EQ(ErrorOf(s.vm->SetValueIndexed("z%", {2}, I(5))), "");
  (void)s.vm->GetValueIndexed("z%", {2});  // fills the array cache

  ASSERT_EQ(ErrorOf(s.vm->Create("a", VT_FLOAT, F(1.5))), "");
  // The new 7-word record goes in where the arrays began, pushing the array table from 0x800 to
  // 0x807. Any cached array address is stale from then on.
  EXPECT_EQ(s.Ptr(kArrtab), 0x807);
  EXPECT_EQ(s.Ptr(kStrend), 0x801 + 15 + 7);
  // The moved array is found at its new place, with its values.
  EXPECT_EQ(As<Integer2b>(s.vm->GetValueIndexed("z%", {2})).GetValue(), 5);
  EXPECT_EQ(As<Integer2b>(s.vm->GetValueIndexed("z%", {3})).GetValue(), 9);
  // Z is 0x5A; with the integer bit it is 0xDA, the first name byte of the moved record.
  EXPECT_EQ(s.mem->Read(0, 0x807), 0xDAu);
  EXPECT_EQ(As<Float5b>(s.vm->GetValue("a")).GetValue(), 1.5);
  ASSERT_EQ(ErrorOf(s.vm->Create("b%", VT_INTEGER, I(-3))), "");
  EXPECT_EQ(As<Integer2b>(s.vm->GetValue("b%")).GetValue(), -3);
  EXPECT_EQ(As<Float5b>(s.vm->GetValue("a")).GetValue(), 1.5);
  EXPECT_EQ(s.vm->GetVarNames(), (std::vector<std::string>{"A", "B%"}));
  EXPECT_EQ(s.vm->GetVarNamesIndexed(), (std::vector<std::string>{"Z%"}));
  // The pointers are stored low byte first.
  EXPECT_EQ(s.mem->Read(0, kArrtab), 0x0Eu);
  // Two simple records bring ARRTAB to 0x800 + 14 = 0x80E, hence 0x0E followed by 0x08.
  EXPECT_EQ(s.mem->Read(0, kArrtab + 1), 0x08u);
  // A simple variable reports one dimension of 1, while an unknown name reports none, which tells
  // the two apart.
  EXPECT_EQ(s.vm->Dimensions("a"), Dims{1});
  EXPECT_EQ(s.vm->Dimensions("z%"), Dims{3});
  EXPECT_EQ(s.vm->Dimensions("q"), Dims{});
  EXPECT_TRUE(s.vm->Contains("z%"));
  EXPECT_TRUE(s.vm->ContainsKey("a"));
  // The suffix is part of the identity: "z" is a float and does not match the integer array "z%".
  EXPECT_FALSE(s.vm->Contains("z"));
  EXPECT_TRUE(s.vm->Exists("A"));
  EXPECT_FALSE(s.vm->ExistsIndexed("a"));

  s.vm->Clear();
  EXPECT_TRUE(s.vm->GetVarNames().empty());
  EXPECT_TRUE(s.vm->GetVarNamesIndexed().empty());
  EXPECT_FALSE(s.vm->Exists("a"));  // the cache was emptied too
  EXPECT_EQ(s.Ptr(kFretop), 0x9600);
}

TEST(VarManagerMSBIN, ArraysAreRowMajorAndSubscriptsChecked) {
  Store s;
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("m", VT_FLOAT, {2, 3}, F(0))), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("n%", VT_INTEGER, {10}, I(0))), "");
  const int64_t m = 0x800;
  // Highest indices 2 and 3 give 3 × 4 = 12 elements of 5 words, so OffsetNext is 69 and the next
  // array starts at 0x845.
  EXPECT_EQ(s.mem->Read(0, m + 2) | s.mem->Read(0, m + 3) << 8, 5u + 4 + 12 * 5);
  const int64_t n = m + 5 + 4 + 60;
  EXPECT_EQ(s.mem->Read(0, n + 2), 29u);  // 5 + 2 + 11 × 2
  ASSERT_EQ(ErrorOf(s.vm->SetValueIndexed("m", {1, 2}, F(7))), "");
  // Flat number 6: the last index varies fastest.
  Float5b at6;
  // {1, 2} is 1 × 4 + 2 = 6. The data begins 9 words in, after the header and two dimensions, so
  // the element lies at 0x800 + 9 + 30 = 0x827.
  at6.ReadMemory(*s.mem, 0, m + 9 + 6 * 5);
  EXPECT_EQ(at6.GetValue(), 7);
  // Each subscript is checked against its own limit, not just the flat number: {0, 4} would come
  // to 4, which is a real element, {1, 0}. Too few and too many subscripts fail as well.
  for (const Dims& bad : {Dims{3, 0}, Dims{1}, Dims{0, 4}, Dims{-1, 0}, Dims{1, 2, 0}})
    EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("m", bad)), "BAD SUBSCRIPT") << bad.size();
  EXPECT_EQ(ErrorOf(s.vm->SetValueIndexed("m", {3, 0}, F(1))), "BAD SUBSCRIPT");
  EXPECT_EQ(ErrorOf(s.vm->SetValueIndexed("gone", {0}, F(1))), "BAD SUBSCRIPT");
  EXPECT_EQ(As<Float5b>(s.vm->GetValueIndexed("m", {2, 3})).GetValue(), 0);
  EXPECT_EQ(s.vm->Dimensions("m"), (Dims{2, 3}));
}

TEST(VarManagerMSBIN, UndefinedReadsQuietErrorOrCreate) {
  {
    // The quiet setting returns a zero of the kind the name implies and creates nothing, as the
    // empty name lists confirm.
    Store s(VUR_QUIET);
    EXPECT_EQ(As<Float5b>(s.vm->GetValue("x")), Float5b{});
    EXPECT_EQ(As<Integer2b>(s.vm->GetValue("x%")), Integer2b{});
    EXPECT_EQ(As<StringPtr3b>(s.vm->GetValue("x$")), StringPtr3b{});
    EXPECT_EQ(As<Float5b>(s.vm->GetValueIndexed("x", {4})), Float5b{});
    EXPECT_TRUE(s.vm->GetVarNames().empty());
    EXPECT_TRUE(s.vm->GetVarNamesIndexed().empty());
  }
  {
    Store s(VUR_ERROR);
    EXPECT_EQ(ErrorOf(s.vm->GetValue("x")), "no such container");
    EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("x", {1})), "no such container");
  }
  {
    Store s(VUR_CREATE);
    EXPECT_EQ(As<Float5b>(s.vm->GetValue("x")), Float5b{});
    EXPECT_EQ(As<StringPtr3b>(s.vm->GetValue("t$")).length, 0);
    EXPECT_EQ(s.vm->GetVarNames(), (std::vector<std::string>{"X", "T$"}));
    // An array created by a read gets the highest index 10, so {10} is its last element and {11}
    // fails, but only after the array has been made.
    EXPECT_EQ(As<Integer2b>(s.vm->GetValueIndexed("k%", {10})), Integer2b{});
    EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("j", {11})), "BAD SUBSCRIPT");
    EXPECT_EQ(s.vm->Dimensions("j"), Dims{10});  // created all the same
    EXPECT_EQ(s.vm->GetVarNamesIndexed(), (std::vector<std::string>{"K%", "J"}));
    // Only 2 words lie between STREND at 0x801 and the top at 0x803, too few for a 7-word record,
    // so the error from creating it reaches the reader.
    Store full(VUR_CREATE, 0x800, 0x803);
    EXPECT_EQ(ErrorOf(full.vm->GetValue("x")), "OUT OF MEMORY");
  }
}

TEST(VarManagerMSBIN, FailuresAndTheirMessagesChangeNoWord) {
  Store s;
  ASSERT_EQ(ErrorOf(s.vm->Create("a", VT_FLOAT, F(1))), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("r", VT_FLOAT, {2}, F(1))), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateString("s$", "hello")), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateStringIndexed("t$", {1}, "ab")), "");
  // The whole memory is copied, not only the tables, so a string placed or a table shifted before
  // a failure is noticed would show up.
  const std::vector<uint64_t> before = s.mem->Words();

  struct Case {
    std::string what;
    std::function<Status()> op;
    std::string want;
  };
  auto vm = s.vm;
  // The sizes probe separate limits. DimCount is one byte, so 256 dimensions are refused even
  // though they would hold one element. Index 20000 needs 100,012 words, more than the 16-bit
  // OffsetNext can hold, and is a bad subscript; index 9000 needs 45,012, which can be recorded
  // but exceeds the room, and is out of memory.
  const std::vector<Case> cases{
      {"exists", [&] { return vm->Create("a", VT_FLOAT, F(2)); }, "VAR EXISTS"},
      {"redim", [&] { return vm->CreateIndexed("r", VT_FLOAT, {4}, F(2)); }, "REDIM'D ARRAY"},
      {"mismatch", [&] { return vm->Create("b", VT_FLOAT, I(1)); }, "TYPE MISMATCH Integer2b"},
      {"mismatch text", [&] { return vm->Create("b", VT_FLOAT, std::string("x")); },
       "TYPE MISMATCH string"},
      {"unknown", [&] { return vm->Create("b", VT_BOOLEAN, F(1)); }, "UNKNOWN TYPE"},
      {"indexed mismatch", [&] { return vm->CreateIndexed("q", VT_INTEGER, {2}, F(1)); },
       "TYPE MISMATCH Float5b"},
      {"indexed unknown", [&] { return vm->CreateIndexed("q", VT_BOOLEAN, {2}, F(1)); },
       "UNKNOWN TYPE"},
      {"set mismatch", [&] { return vm->SetValue("a", I(3)); }, "TYPE MISMATCH Integer2b"},
      {"set missing", [&] { return vm->SetValue("zz", F(3)); }, "SYNTAX ERROR"},
      {"set empty name", [&] { return vm->SetValue("", F(3)); }, "SYNTAX ERROR"},
      {"set indexed mismatch", [&] { return vm->SetValueIndexed("r", {1}, I(3)); },
       "TYPE MISMATCH Integer2b"},
      {"dims over 255", [&] { return vm->CreateIndexed("q", VT_FLOAT, Dims(256, 0), F(1)); },
       "BAD SUBSCRIPT"},
      {"no dims", [&] { return vm->CreateIndexed("q", VT_FLOAT, {}, F(1)); }, "BAD SUBSCRIPT"},
      {"negative dim", [&] { return vm->CreateIndexed("q", VT_FLOAT, {-1}, F(1)); },
       "BAD SUBSCRIPT"},
      {"count overflow",
       [&] {
         // The element count would exceed 2^90, beyond int64_t, so it has to be caught before the
         // multiplication wraps to something that looks small.
         return vm->CreateIndexed("q", VT_FLOAT, {1 << 30, 1 << 30, 1 << 30}, F(1));
       },
       "BAD SUBSCRIPT"},
      {"record too big", [&] { return vm->CreateIndexed("q", VT_FLOAT, {20000}, F(1)); },
       "BAD SUBSCRIPT"},
      {"no room", [&] { return vm->CreateIndexed("q", VT_FLOAT, {9000}, F(1)); }, "OUT OF MEMORY"},
      {"string too long", [&] { return vm->CreateString("u$", std::string(256, 'x')); },
       "STRING TOO LONG"},
      {"string exists", [&] { return vm->CreateString("s$", "x"); }, "VAR EXISTS"},
      {"string array exists", [&] { return vm->CreateStringIndexed("t$", {1}, "x"); },
       "REDIM'D ARRAY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.op()), c.want) << c.what;
    EXPECT_EQ(s.mem->Words(), before) << c.what;
  }
  EXPECT_EQ(ErrorOf(s.vm->allocStringMemory(std::string(256, 'y'))), "STRING TOO LONG");
  EXPECT_EQ(ErrorOf(s.vm->allocStringMemory(std::string(255, 'y'))), "");

  // Out of room: nothing moves and no string is left behind.
  Store tight(VUR_QUIET, 0x800, 0x80C);  // 11 words free
  const auto t0 = tight.mem->Words();
  // Record and text would each fit alone in the 11 words. Their sum has to be checked before
  // either is written, or the text would be left behind without an owner.
  EXPECT_EQ(ErrorOf(tight.vm->CreateString("s$", "abcdefg")), "OUT OF MEMORY");  // 7 + 7 > 11
  EXPECT_EQ(tight.mem->Words(), t0);
  EXPECT_EQ(ErrorOf(tight.vm->CreateStringIndexed("s$", {0}, "abcdefg")), "OUT OF MEMORY");
  EXPECT_EQ(tight.mem->Words(), t0);
  EXPECT_EQ(ErrorOf(tight.vm->CreateIndexed("f", VT_FLOAT, {0}, F(0))), "OUT OF MEMORY");  // 12
  EXPECT_EQ(tight.mem->Words(), t0);
  EXPECT_EQ(ErrorOf(tight.vm->Create("f", VT_FLOAT, F(0))), "");
  EXPECT_EQ(tight.vm->GetFree(), 4);
}

TEST(VarManagerMSBIN, CorruptTablesEndTheWalks) {
  Store s;
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("a", VT_FLOAT, {1}, F(1))), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("b$", VT_STRING, {1}, StringPtr3b{})), "");
  // The first array takes 5 + 2 + 2 × 5 = 17 words, so the second starts at 0x811; 17 is also the
  // OffsetNext restored later.
  const int64_t b = 0x800 + 5 + 2 + 10;
  // A zero OffsetNext on the first record: it is the last one read.
  s.mem->Write(0, 0x802, 0);
  s.mem->Write(0, 0x803, 0);
  EXPECT_EQ(s.vm->GetVarNamesIndexed(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(s.vm->ExistsIndexed("b$"));
  EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("a", {0})), "BAD SUBSCRIPT");  // header does not fit
  EXPECT_EQ(s.vm->CleanStrings(), 0);
  s.mem->Write(0, 0x802, 17);
  EXPECT_TRUE(s.vm->ExistsIndexed("b$"));
  // A record that claims more elements than it holds, or runs past the table.
  s.mem->Write(0, b + 5, 200);  // highest index 200
  // The record is 13 words long, and element 150 would start 457 words in. A highest index read
  // from memory is therefore not enough; the elements must also fit within OffsetNext.
  EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("b$", {150})), "BAD SUBSCRIPT");
  EXPECT_EQ(ErrorOf(s.vm->SetValueIndexed("b$", {150}, StringPtr3b{})), "BAD SUBSCRIPT");
  s.mem->Write(0, b + 5, 1);
  s.mem->Write(0, b + 2, 0xFF);
  s.mem->Write(0, b + 3, 0xFF);
  EXPECT_EQ(ErrorOf(s.vm->GetValueIndexed("b$", {0})), "BAD SUBSCRIPT");
  // Listing needs only the name bytes, so a record that overruns the table still appears, as the
  // last one, although its elements cannot be reached.
  EXPECT_EQ(s.vm->GetVarNamesIndexed(), (std::vector<std::string>{"A", "B$"}));

  // Pointers out of order: nothing is found and nothing is written.
  Store t;
  // The pointers are read from memory for each operation, so a change made here takes effect at
  // once.
  t.vm->SetVector(kArrtab, 0x700);  // below the simple table's start
  const auto w = t.mem->Words();
  EXPECT_EQ(ErrorOf(t.vm->Create("a", VT_FLOAT, F(1))), "OUT OF MEMORY");
  EXPECT_EQ(ErrorOf(t.vm->allocStringMemory("x")), "OUT OF MEMORY");
  EXPECT_EQ(t.mem->Words(), w);
  EXPECT_TRUE(t.vm->GetVarNames().empty());
}

TEST(VarManagerMSBIN, StringsFillHolesAndCompactionMovesEveryDescriptor) {
  Store s(VUR_QUIET, 0x800, 0x900);
  ASSERT_EQ(ErrorOf(s.vm->CreateString("a$", "aaaa")), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateString("b$", "bbbbbb")), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateStringIndexed("c$", {2}, "cc")), "");  // three share "cc"
  ASSERT_EQ(ErrorOf(s.vm->CreateString("d$", "dddd")), "");
  EXPECT_EQ(As<StringPtr3b>(s.vm->GetValue("a$")).GetPointer(), 0x900 - 4);
  // Strings are placed downward from 0x900: "aaaa" at 0x8FC, "bbbbbb" at 0x8F6, "cc" at 0x8F4 and
  // "dddd" at 0x8F0.
  EXPECT_EQ(As<StringPtr3b>(s.vm->GetValue("b$")).GetPointer(), 0x900 - 10);
  EXPECT_EQ(s.Ptr(kFretop), 0x900 - 16);

  // A hole where b$ was: a short string goes into its top.
  ASSERT_EQ(ErrorOf(s.vm->SetValue("b$", StringPtr3b{})), "");
  auto e = s.vm->allocStringMemory("eee");
  ASSERT_TRUE(e);
  // The hole spans 0x8F6 up to 0x8FC, and three words taken from its top start at 0x8F9.
  EXPECT_EQ(e->GetPointer(), 0x900 - 4 - 3);
  EXPECT_EQ(s.Ptr(kFretop), 0x900 - 16);            // unchanged: the place lies above it
  EXPECT_EQ(*s.vm->FindStringChunk(3), 0x900 - 7);  // a string no variable holds is free room
  // Storing the descriptor in a variable is what claims the words. Until then another allocation
  // may hand out the same place, so callers must store it before allocating again.
  ASSERT_EQ(ErrorOf(s.vm->Create("e$", VT_STRING, *e)), "");
  EXPECT_EQ(*s.vm->FindStringChunk(3), 0x900 - 10);  // the 3 words left of the hole

  ASSERT_EQ(ErrorOf(s.vm->CreateString("f$", "")), "");
  // The text lands in the remaining 3 words at 0x8F6, and only element 1 stops sharing "cc".
  ASSERT_EQ(ErrorOf(s.vm->SetValueIndexed("c$", {1}, *s.vm->allocStringMemory("xyz"))), "");
  std::map<std::string, std::string> want{{"a$", "aaaa"}, {"c0", "cc"},   {"c1", "xyz"},
                                          {"c2", "cc"},   {"d$", "dddd"}, {"e$", "eee"}};
  // Reads through the descriptors, so the result should stay the same however compaction moves the
  // text.
  auto texts = [&] {
    std::map<std::string, std::string> out;
    out["a$"] = s.Text(As<StringPtr3b>(s.vm->GetValue("a$")));
    out["d$"] = s.Text(As<StringPtr3b>(s.vm->GetValue("d$")));
    out["e$"] = s.Text(As<StringPtr3b>(s.vm->GetValue("e$")));
    for (int64_t i = 0; i <= 2; i++)
      out["c" + std::to_string(i)] = s.Text(As<StringPtr3b>(s.vm->GetValueIndexed("c$", {i})));
    return out;
  };
  EXPECT_EQ(texts(), want);
  // Dropping e$ leaves a hole of 3 below a$; the strings under it move up.
  ASSERT_EQ(ErrorOf(s.vm->SetValue("e$", StringPtr3b{})), "");
  want["e$"] = "";
  // Everything below the hole moves up by 3. "dddd" goes from 0x8F0 to 0x8F3, and its old and new
  // places share a word, so a plain copy from the lowest word up would spoil its last character.
  EXPECT_EQ(s.vm->CleanStrings(), 0);
  EXPECT_EQ(texts(), want);
  // Packed against the top: 4 + 3 + 2 + 4 words, the shared "cc" once.
  EXPECT_EQ(s.Ptr(kFretop), 0x900 - 13);
  EXPECT_EQ(As<StringPtr3b>(s.vm->GetValueIndexed("c$", {1})).GetPointer(), 0x900 - 7);
  EXPECT_EQ(As<StringPtr3b>(s.vm->GetValue("a$")).GetPointer(), 0x900 - 4);
  // Both holders must be updated to the one moved copy; missing one would leave it pointing at old
  // words, and copying per holder would use more room than before.
  EXPECT_EQ(As<StringPtr3b>(s.vm->GetValueIndexed("c$", {0})).GetPointer(),
            As<StringPtr3b>(s.vm->GetValueIndexed("c$", {2})).GetPointer());
  const int64_t freeBefore = s.vm->GetFree();
  EXPECT_EQ(freeBefore, s.Ptr(kFretop) - s.Ptr(kStrend));

  // When no place is left the area is compacted first.
  Store c(VUR_QUIET, 0x800, 0x830);
  ASSERT_EQ(ErrorOf(c.vm->CreateString("a$", std::string(10, 'a'))), "");
  ASSERT_EQ(ErrorOf(c.vm->CreateString("b$", std::string(10, 'b'))), "");
  ASSERT_EQ(ErrorOf(c.vm->SetValue("a$", StringPtr3b{})), "");  // a hole of 10 at the top
  // After compaction b$ fills the top 10 words and 23 remain between STREND at 0x80F and FRETOP at
  // 0x826, enough for 20.
  auto big = c.vm->allocStringMemory(std::string(20, 'z'));     // 19 free below, 10 above
  ASSERT_TRUE(big) << big.error().Message;
  EXPECT_EQ(c.Text(As<StringPtr3b>(c.vm->GetValue("b$"))), std::string(10, 'b'));
  EXPECT_EQ(As<StringPtr3b>(c.vm->GetValue("b$")).GetPointer(), 0x830 - 10);
  EXPECT_EQ(c.Text(*big), std::string(20, 'z'));
  // With the text now held by a$, compaction can no longer reclaim it. Only 3 words are left, so
  // the next request fails.
  ASSERT_EQ(ErrorOf(c.vm->SetValue("a$", *big)), "");
  EXPECT_EQ(ErrorOf(c.vm->allocStringMemory(std::string(20, 'q'))), "OUT OF MEMORY");
}

TEST(VarManagerMSBIN, HandlesAndTheInertMemory) {
  Store s;
  ASSERT_EQ(ErrorOf(s.vm->Create("x%", VT_INTEGER, I(4))), "");
  ASSERT_EQ(ErrorOf(s.vm->CreateIndexed("y", VT_FLOAT, {3}, F(0))), "");
  auto x = s.vm->Get("x%");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Context, VDC_SCALAR);
  EXPECT_EQ(x->Kind, VT_INTEGER);
  EXPECT_EQ(x->Driver, VD_MICROSOFT);
  EXPECT_TRUE(x->AssumeLowIndex);
  // The handle refers back to this very manager, so its reads and dimensions come from the live
  // tables.
  EXPECT_EQ(x->Map, s.vm);
  EXPECT_EQ(*x->GetContentScalar(), "4");
  auto y = s.vm->Get("y");
  ASSERT_NE(y, nullptr);
  EXPECT_TRUE(y->IsArray());
  EXPECT_EQ(y->Dimensions(), Dims{3});
  EXPECT_EQ(s.vm->Get("none"), nullptr);
  EXPECT_EQ(s.vm->GetDriver(), VD_MICROSOFT);
  EXPECT_EQ(s.vm->GetIndex(), 0);
  EXPECT_EQ(s.vm->GetMM(), s.mem);

  auto map = memory::NewMemoryMap();
  // A manager over an empty memory map. The free room of 0 below shows that the bounds do not take
  // hold, so creation fails for want of room while quiet reads still give zeros.
  auto inert = NewVarManagerMSBIN(memory::NewMapWordMemory(map), 0, kVartab, kArrtab, kFretop,
                                  kStrend, kMemsiz, VUR_QUIET);
  inert->SetLoBound(0x800);
  inert->SetHiBound(0x9600);
  EXPECT_EQ(ErrorOf(inert->Create("a", VT_FLOAT, F(1))), "OUT OF MEMORY");
  EXPECT_EQ(As<Float5b>(inert->GetValue("a")), Float5b{});
  EXPECT_EQ(ErrorOf(inert->SetValue("a", F(1))), "SYNTAX ERROR");
  EXPECT_EQ(inert->GetFree(), 0);
  EXPECT_TRUE(inert->GetVarNames().empty());
  EXPECT_EQ(inert->Get("a"), nullptr);
}

}  // namespace
}  // namespace gq::types
