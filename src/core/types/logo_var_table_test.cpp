#include "core/types/logo_var_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/types/testing/token_test_support.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

using Names = std::vector<std::string>;

using testsupport::Word;

TokenPtr PointerTo(const LogoVarTablePtr& target) {
  TokenPtr p = NewToken(TokenType::VARPOINTER, "");
  p->SetTableRef(target);
  return p;
}

// The token stored under name, which must be readable without error.
TokenPtr Read(const LogoVarTablePtr& table, std::string_view name) {
  Result<TokenPtr> got = table->Get(name);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message);
  return got.value_or(nullptr);
}

TEST(LogoVarTable, NamesAreNormalised) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {":Speed", "speed"},    {"\"SPEED", "speed"}, {"::\"\"Speed", "speed"},
      {"\":speed", ":speed"}, {"ÄRGER", "ärger"},   {":", ""},
      {"a:B", "a:b"},         {"\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseVarName(c.in), c.want) << c.in;

  auto t = NewLogoVarTable();
  TokenPtr v = Word("5");
  ASSERT_TRUE(t->Set(":Speed", v));
  EXPECT_EQ(Read(t, "\"speed"), v);
  EXPECT_EQ(Read(t, "SPEED"), v);
  EXPECT_EQ(Read(t, "\":speed"), nullptr);
  EXPECT_TRUE(t->Exists("speed"));
  EXPECT_FALSE(t->Exists("\":speed"));
}

// Reads and writes fold names without building strings where they can; every form of a name
// must still reach the one variable that NormaliseVarName names.
TEST(LogoVarTable, EveryFormOfANameReachesOneVariable) {
  const std::string longUpper(70, 'Q');  // longer than the inline fold buffer
  const std::string spellings[][3] = {
      {"count", ":COUNT", "\"Count"},
      {longUpper, ":" + std::string(70, 'q'), longUpper},
      {"ÄRGER", ":ärger", "\"Ärger"},
      {"x_1", "X_1", "::x_1"},
  };
  auto t = NewLogoVarTable();
  for (const auto& forms : spellings) {
    TokenPtr v = Word(forms[0]);
    ASSERT_TRUE(t->Set(forms[1], v));
    for (const std::string& form : forms) EXPECT_EQ(Read(t, form), v) << form;
    TokenPtr w = Word("again");
    ASSERT_TRUE(t->Set(forms[2], w));
    EXPECT_EQ(Read(t, forms[0]), w) << forms[0];
    EXPECT_TRUE(t->Exists(NormaliseVarName(forms[0])));
  }
  EXPECT_EQ(t->GetNames().size(), 4u);
}

// A key made once must name what NormaliseVarName names and hash as its stored form does, or a
// table that has outgrown its inline entries would miss it.
TEST(LogoVarTable, KeysFoldAndHashAsTheStoredName) {
  const std::string spellings[] = {
      "speed", ":Speed", "\"SPEED", "::\"\"MiXeD_9",      "\":speed",
      "ÄRGER", ":",      "",        std::string(70, 'Q'), ":" + std::string(65, 'q') + "Z",
  };
  for (const std::string& s : spellings) {
    const VarKey key(s);
    const std::string stored = NormaliseVarName(s);
    EXPECT_EQ(key.View(), stored) << s;
    EXPECT_EQ(key.Hash(), VarKey::HashOf(stored)) << s;
    const VarKey same(stored, VarKey::Stored{});
    EXPECT_EQ(same.View(), stored) << s;
    EXPECT_EQ(same.Hash(), key.Hash()) << s;
  }
  EXPECT_EQ(VarKey("\":x", VarKey::Stored{}).View(), "\":x") << "a stored form is taken as it is";
}

// A table holds its first few names inline and the rest in a map; growing past the inline ones,
// erasing and emptying must keep every name reachable in every spelling.
TEST(LogoVarTable, TablesOfEverySizeKeepEveryName) {
  for (int count : {1, 4, 5, 9, 40}) {
    auto t = NewLogoVarTable();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // Short names, names at and past the length held in an entry, upper-case spellings.
      std::string name = i % 3 == 0   ? "v" + std::to_string(i)
                         : i % 3 == 1 ? std::string(27 + i % 4, 'n') + std::to_string(i)
                                      : "Big" + std::to_string(i);
      ASSERT_TRUE(t->Set(":" + name, Word(std::to_string(i))));
      names.push_back(NormaliseVarName(name));
    }
    for (int i = 0; i < count; ++i) {
      TokenPtr v = Read(t, "\"" + names[static_cast<size_t>(i)]);
      ASSERT_NE(v, nullptr) << count << " " << names[static_cast<size_t>(i)];
      EXPECT_EQ(v->Content, std::to_string(i));
    }
    Names sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t->GetNames(), sorted) << count;

    // Erasing the first and a middle name leaves the others as they were.
    t->Erase(names.front());
    if (count > 2) t->Erase(names[static_cast<size_t>(count / 2)]);
    for (int i = 0; i < count; ++i) {
      const bool gone = i == 0 || (count > 2 && i == count / 2);
      EXPECT_EQ(t->Exists(names[static_cast<size_t>(i)]), !gone) << count << " " << i;
      if (!gone) EXPECT_EQ(Read(t, names[static_cast<size_t>(i)])->Content, std::to_string(i));
    }
    ASSERT_TRUE(t->Set(names.front(), Word("back")));
    EXPECT_EQ(Read(t, names.front())->Content, "back");

    auto copy = t->Copy();
    EXPECT_EQ(copy->GetNames(), t->GetNames()) << count;
    t->Empty();
    EXPECT_TRUE(t->GetNames().empty());
    EXPECT_EQ(Read(t, names.back()), nullptr);
    ASSERT_TRUE(t->Set("again", Word("1")));
    EXPECT_EQ(t->GetNames(), Names{"again"});
    EXPECT_EQ(Read(copy, "\"" + names.back())->Content,
              count == 1 ? "back" : std::to_string(count - 1));
  }
}

// Names of every length up to past the part held in an entry, each beside names that differ from
// it in one byte only (the first, the middle or the last), in a table of a few entries and in one
// past its inline size.
TEST(LogoVarTable, NamesThatDifferInOneByteStayApart) {
  for (size_t len = 1; len <= 20; ++len) {
    for (const size_t extra : {size_t{0}, size_t{6}}) {
      auto t = NewLogoVarTable();
      const std::string base(len, 'k');
      std::vector<std::string> names{base};
      for (size_t at : {size_t{0}, len / 2, len - 1}) {
        std::string near = base;
        near[at] = 'q';
        if (std::find(names.begin(), names.end(), near) == names.end()) names.push_back(near);
      }
      for (size_t i = 0; i < extra; ++i) names.push_back("w" + std::to_string(i));
      for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(t->Set(names[i], Word(std::to_string(i))));
      for (size_t i = 0; i < names.size(); ++i) {
        TokenPtr v = Read(t, names[i]);
        ASSERT_NE(v, nullptr) << names[i];
        EXPECT_EQ(v->Content, std::to_string(i)) << names[i];
      }
      Names sorted = names;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(t->GetNames(), sorted) << len;
      std::string longer = base + "k";
      EXPECT_FALSE(t->Exists(longer)) << longer;
      EXPECT_FALSE(t->Exists(base.substr(1))) << len;
    }
    // Inline entries tell names apart by every byte.
    for (size_t at = 0; at < len; ++at) {
      auto t = NewLogoVarTable();
      const std::string base(len, 'k');
      std::string near = base;
      near[at] = 'q';
      ASSERT_TRUE(t->Set(base, Word("base")));
      EXPECT_FALSE(t->Exists(near)) << near;
      ASSERT_TRUE(t->Set(near, Word("near")));
      EXPECT_EQ(Read(t, base)->Content, "base") << base;
      EXPECT_EQ(Read(t, near)->Content, "near") << near;
    }
  }
}

// Erasing each entry of a full inline table, short and long names mixed, keeps the names after it
// with their values, and a name stored again after the erase lands in the freed room.
TEST(LogoVarTable, ErasingAnyInlineEntryKeepsTheOthers) {
  const Names names = {"a", std::string(17, 'l'), "sixteen-letters!", std::string(30, 'm')};
  for (size_t gone = 0; gone < names.size(); ++gone) {
    auto t = NewLogoVarTable();
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_TRUE(t->Set(names[i], Word(std::to_string(i))));
    t->Erase(names[gone]);
    for (size_t i = 0; i < names.size(); ++i) {
      TokenPtr v = Read(t, names[i]);
      if (i == gone) {
        EXPECT_EQ(v, nullptr) << gone;
      } else {
        ASSERT_NE(v, nullptr) << gone << " " << i;
        EXPECT_EQ(v->Content, std::to_string(i)) << gone << " " << i;
      }
    }
    ASSERT_TRUE(t->Set(names[gone], Word("again")));
    ASSERT_TRUE(t->Set("fifth", Word("5")));  // past the inline room
    EXPECT_EQ(Read(t, names[gone])->Content, "again");
    EXPECT_EQ(Read(t, "fifth")->Content, "5");
    Names sorted = names;
    sorted.push_back("fifth");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t->GetNames(), sorted) << gone;
  }
}

TEST(LogoVarTable, ReplaceStoresOnlyOverAPlainValue) {
  auto target = NewLogoVarTable();
  ASSERT_TRUE(target->Set("p", Word("far")));
  struct Case {
    std::string what;
    TokenPtr held;  // absent: the name is missing
    LogoVarTable::Replaced want;
  };
  const Case cases[] = {
      {"a plain value", Word("old"), LogoVarTable::Replaced::kStored},
      {"a missing name", nullptr, LogoVarTable::Replaced::kAbsent},
      {"a redirection", PointerTo(target), LogoVarTable::Replaced::kOther},
      {"an absent value", TokenPtr{}, LogoVarTable::Replaced::kOther},
  };
  for (bool shared : {false, true}) {
    for (const Case& c : cases) {
      auto t = NewLogoVarTable();
      const bool present = c.want != LogoVarTable::Replaced::kAbsent;
      if (present) ASSERT_TRUE(t->Set("p", c.held));
      // A use from another thread switches the table to its lock for good.
      if (shared) std::thread([&] { (void)t->Exists("p"); }).join();
      TokenPtr value = Word("new");
      EXPECT_EQ(t->Replace(VarKey(":P"), value), c.want) << c.what << (shared ? " (shared)" : "");
      if (c.want == LogoVarTable::Replaced::kStored) {
        EXPECT_EQ(t->Entry("p"), value) << c.what;
      } else {
        EXPECT_EQ(t->Exists("p"), present) << c.what;
        if (present) EXPECT_EQ(t->Entry("p"), c.held) << c.what << ": left as it was";
      }
    }
  }
  EXPECT_EQ(Read(target, "p")->Content, "far") << "a redirection's target is not written";
}

TEST(LogoVarTable, SetStoresTheTokenByReference) {
  auto t = NewLogoVarTable();
  TokenPtr v = Word("1");
  ASSERT_TRUE(t->Set("x", v));
  v->Content = "2";
  EXPECT_EQ(Read(t, "x")->Content, "2");
  ASSERT_TRUE(t->Set("x", Word("3")));
  EXPECT_EQ(Read(t, "x")->Content, "3");
  EXPECT_EQ(Read(t, "missing"), nullptr);
}

// Set of a key made beforehand stores in place for the table's owner; it must still grow past the
// inline entries, keep long names and forward through a redirection instead of overwriting it.
TEST(LogoVarTable, KeySetStoresEveryWayTheNamedSetDoes) {
  auto target = NewLogoVarTable();
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->Set("p", PointerTo(target)));
  const std::string names[] = {"a", "bb", std::string(16, 'c'), std::string(17, 'd'), "e",
                               "f", "p"};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      const VarKey key(name, VarKey::Stored{});
      ASSERT_TRUE(t->Set(key, Word(name + std::to_string(round)))) << name;
    }
    for (const std::string& name : names) {
      EXPECT_EQ(Read(t, name)->Content, name + std::to_string(round)) << name << " round " << round;
    }
    EXPECT_EQ(t->Entry("p")->Type, TokenType::VARPOINTER) << "the redirection stays";
    EXPECT_EQ(Read(target, "p")->Content, "p" + std::to_string(round));
  }
  EXPECT_EQ(t->GetNames().size(), std::size(names));
}

TEST(LogoVarTable, VarPointerRedirectsReadsAndWrites) {
  auto a = NewLogoVarTable();
  auto b = NewLogoVarTable();
  ASSERT_TRUE(a->Set("x", PointerTo(b)));

  EXPECT_TRUE(a->Exists("x"));
  EXPECT_FALSE(b->Exists("x"));
  EXPECT_EQ(Read(a, "x"), nullptr) << "target has no x yet";

  TokenPtr v = Word("7");
  ASSERT_TRUE(a->Set(":X", v));
  EXPECT_EQ(Read(b, "x"), v);
  EXPECT_EQ(Read(a, "x"), v);
  EXPECT_EQ(Read(a, "x")->Type, TokenType::WORD) << "the pointer itself stays in a";

  a->Erase("x");
  EXPECT_FALSE(a->Exists("x"));
  EXPECT_EQ(Read(b, "x"), v) << "erase removes the pointer, not the target's variable";
}

TEST(LogoVarTable, RedirectionChainsFollowEveryHop) {
  auto a = NewLogoVarTable();
  auto b = NewLogoVarTable();
  auto c = NewLogoVarTable();
  ASSERT_TRUE(a->Set("n", PointerTo(b)));
  ASSERT_TRUE(b->Set("n", PointerTo(c)));
  ASSERT_TRUE(a->Set("n", Word("end")));
  EXPECT_EQ(Read(c, "n")->Content, "end");
  EXPECT_EQ(Read(a, "n")->Content, "end");
  EXPECT_EQ(Read(b, "n")->Content, "end");
}

TEST(LogoVarTable, VarPointerWithoutTargetIsAPlainValue) {
  auto t = NewLogoVarTable();
  TokenPtr dangling = PointerTo(nullptr);
  ASSERT_TRUE(t->Set("p", dangling));
  EXPECT_EQ(Read(t, "p"), dangling);
  TokenPtr v = Word("1");
  ASSERT_TRUE(t->Set("p", v));
  EXPECT_EQ(Read(t, "p"), v);
}

// Find answers Exists and Get in one look-up.
TEST(LogoVarTable, FindGivesPresenceAndValueTogether) {
  auto t = NewLogoVarTable();
  auto target = NewLogoVarTable();
  TokenPtr plain = Word("1"), far = Word("2"), dangling = PointerTo(nullptr);
  ASSERT_TRUE(t->Set("plain", plain));
  ASSERT_TRUE(t->Set("ptr", PointerTo(target)));
  ASSERT_TRUE(t->Set("empty", PointerTo(NewLogoVarTable())));
  ASSERT_TRUE(t->Set("dangling", dangling));
  ASSERT_TRUE(target->Set("ptr", far));
  struct Case {
    std::string name;
    bool present;
    TokenPtr value;
  };
  const std::vector<Case> cases = {
      {"plain", true, plain}, {":PLAIN", true, plain},  {"missing", false, nullptr},
      {"ptr", true, far},     {"empty", true, nullptr}, {"dangling", true, dangling},
  };
  for (const Case& c : cases) {
    TokenPtr value = Word("untouched");
    const bool present = t->Find(c.name, value);
    EXPECT_EQ(present, c.present) << c.name;
    EXPECT_EQ(present, t->Exists(c.name)) << c.name;
    if (c.present) {
      EXPECT_EQ(value, c.value) << c.name;
      EXPECT_EQ(value, Read(t, c.name)) << c.name;
    }
  }
}

// Chains that lead back to a table already on them must fail rather than lock a table twice.
TEST(LogoVarTable, RedirectionLoopsFailInsteadOfDeadlocking) {
  struct Case {
    const char* what;
    int tables;
    std::vector<std::pair<int, int>> pointers;  // table i's x points to table j
  };
  const Case cases[] = {
      {"self", 1, {{0, 0}}},
      {"two tables", 2, {{0, 1}, {1, 0}}},
      {"loop further down the chain", 3, {{0, 1}, {1, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LogoVarTablePtr> t;
    for (int i = 0; i < c.tables; ++i) t.push_back(NewLogoVarTable());
    // Pointers are stored last to first, so that each Set lands in its own table.
    for (auto it = c.pointers.rbegin(); it != c.pointers.rend(); ++it) {
      ASSERT_TRUE(t[it->first]->Set("x", PointerTo(t[it->second])));
    }

    Result<TokenPtr> got = t[0]->Get("x");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message, kVarPointerLoopError);
    Status set = t[0]->Set("x", Word("1"));
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().Message, kVarPointerLoopError);

    // Receiving into the loop fails for x, still stores the other variables.
    auto src = NewLogoVarTable();
    ASSERT_TRUE(src->Set("x", Word("1")));
    ASSERT_TRUE(src->Set("y", Word("2")));
    Status received = t[0]->ReceiveFrom(*src);
    ASSERT_FALSE(received.has_value());
    EXPECT_EQ(received.error().Message, kVarPointerLoopError);
    EXPECT_EQ(Read(t[0], "y")->Content, "2");

    for (auto& table : t) table->Erase("x");  // break the reference cycles
  }
}

TEST(LogoVarTable, ConcurrentWritesThroughOpposingChainsFinish) {
  // a.x points to b and b.y points to a: writers through a and through b cross each other's
  // tables in opposite orders.
  auto a = NewLogoVarTable();
  auto b = NewLogoVarTable();
  ASSERT_TRUE(a->Set("x", PointerTo(b)));
  ASSERT_TRUE(b->Set("y", PointerTo(a)));
  // And a loop between them under the name z.
  ASSERT_TRUE(b->Set("z", PointerTo(a)));
  ASSERT_TRUE(a->Set("z", PointerTo(b)));
  ASSERT_TRUE(b->Exists("z"));
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < 2; ++w) {
      const auto& from = w == 0 ? a : b;
      const char* name = w == 0 ? "x" : "y";
      workers.emplace_back([&from, name] {
        for (int i = 0; i < 2000; ++i) {
          EXPECT_TRUE(from->Set(name, Word(std::to_string(i))));
          EXPECT_TRUE(from->Get(name).has_value());
          EXPECT_FALSE(from->Set("z", Word("1")).has_value());
        }
      });
    }
  }
  EXPECT_EQ(Read(b, "x")->Content, "1999");
  EXPECT_EQ(Read(a, "y")->Content, "1999");
  a->Erase("z");
  b->Erase("z");
  b->Erase("y");
}

TEST(LogoVarTable, ReceiveFromItselfFails) {
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->Set("x", Word("1")));
  Status r = t->ReceiveFrom(*t);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message, kReceiveFromSelfError);
  EXPECT_EQ(Read(t, "x")->Content, "1");
}

TEST(LogoVarTable, NamespacesKeepSeparateVariables) {
  auto t = NewLogoVarTable();
  EXPECT_EQ(t->GetNamespace(), "default");
  ASSERT_TRUE(t->Set("x", Word("1")));
  t->SetNamespace("scratch");
  EXPECT_EQ(t->GetNamespace(), "scratch");
  EXPECT_EQ(Read(t, "x"), nullptr);
  ASSERT_TRUE(t->Set("x", Word("2")));
  t->SetNamespace("default");
  EXPECT_EQ(Read(t, "x")->Content, "1");
  t->SetNamespace("scratch");
  EXPECT_EQ(Read(t, "x")->Content, "2");
  t->SetNamespace("Scratch");
  EXPECT_EQ(Read(t, "x"), nullptr) << "namespace names are not normalised";
}

TEST(LogoVarTable, BurialMarks) {
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->Set("v", Word("1")));
  t->Bury(":V");
  EXPECT_TRUE(t->IsBuried("v"));
  t->Unbury("v");
  EXPECT_FALSE(t->IsBuried("v"));

  t->Bury("ghost");
  EXPECT_FALSE(t->IsBuried("ghost")) << "no variable, not buried";
  ASSERT_TRUE(t->Set("ghost", Word("1")));
  EXPECT_TRUE(t->IsBuried("ghost")) << "the mark was set without the variable";

  t->Bury("v");
  t->Erase("v");
  ASSERT_TRUE(t->Set("v", Word("1")));
  EXPECT_FALSE(t->IsBuried("v")) << "erase drops the mark";

  t->SetNamespace("other");
  ASSERT_TRUE(t->Set("ghost", Word("1")));
  EXPECT_FALSE(t->IsBuried("ghost")) << "marks belong to their namespace";
  EXPECT_EQ(t->GetNames(), (Names{"ghost"})) << "buried names are listed";
}

// A reused table must not carry anything of its last use: values, long names, other namespaces,
// burial marks or the selected namespace. Reused twice, so that a box kept from the first use is
// emptied as well.
TEST(LogoVarTable, ReuseGivesTheStateOfANewTable) {
  auto t = NewLogoVarTable();
  const std::string longName(40, 'q');
  for (int round = 0; round < 2; ++round) {
    TokenPtr held = Word("held");
    std::weak_ptr<Token> watch = held;
    ASSERT_TRUE(t->Set("a", std::move(held)));
    ASSERT_TRUE(t->Set(longName, Word("long")));
    t->Bury("a");
    t->SetNamespace("scratch");
    ASSERT_TRUE(t->Set("s", Word("1")));
    t->Bury("s");

    ASSERT_TRUE(t->Reuse()) << round;
    EXPECT_TRUE(watch.expired()) << "the old values are let go";
    EXPECT_EQ(t->GetNamespace(), "default");
    EXPECT_TRUE(t->GetNames().empty());
    EXPECT_EQ(t->GetIn("scratch", "s").value_or(nullptr), nullptr);
    ASSERT_TRUE(t->Set("a", Word("2")));
    EXPECT_FALSE(t->IsBuried("a")) << "marks go with the values";
    EXPECT_EQ(Read(t, "a")->Content, "2");
    EXPECT_EQ(Read(t, longName), nullptr);
    t->SetNamespace("scratch");
    EXPECT_TRUE(t->GetNames().empty()) << round;
    ASSERT_TRUE(t->Set("s", Word("3")));
    EXPECT_FALSE(t->IsBuried("s"));
    ASSERT_TRUE(t->Reuse());
  }

  // Once another thread has used it the table is shared and stays as it is.
  ASSERT_TRUE(t->Set("kept", Word("1")));
  std::thread([&] { (void)t->Get("kept"); }).join();
  EXPECT_FALSE(t->Reuse());
  EXPECT_EQ(Read(t, "kept")->Content, "1");
}

TEST(LogoVarTable, EmptyAndCopy) {
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->Set("keep", Word("k")));
  t->SetNamespace("work");
  ASSERT_TRUE(t->Set("a", Word("1")));
  ASSERT_TRUE(t->Set("b", Word("2")));
  t->Bury("a");
  t->Empty();
  EXPECT_EQ(t->GetNames(), Names{});
  ASSERT_TRUE(t->Set("a", Word("3")));
  EXPECT_FALSE(t->IsBuried("a")) << "empty drops the marks";
  t->Bury("a");

  auto c = t->Copy();
  EXPECT_EQ(c->GetNamespace(), "work");
  EXPECT_EQ(c->GetNames(), (Names{"a"}));
  EXPECT_FALSE(c->IsBuried("a"));
  TokenPtr copied = Read(c, "a");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, Read(t, "a"));
  EXPECT_EQ(copied->Content, "3");
  c->SetNamespace("default");
  EXPECT_EQ(Read(c, "keep")->Content, "k");

  ASSERT_TRUE(c->Set("a", Word("changed")));
  EXPECT_EQ(Read(t, "a")->Content, "3") << "the copy is independent";
}

TEST(LogoVarTable, CopyKeepsPointerTargetsShared) {
  auto target = NewLogoVarTable();
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->Set("x", PointerTo(target)));
  auto c = t->Copy();
  ASSERT_TRUE(c->Set("x", Word("via copy")));
  EXPECT_EQ(Read(target, "x")->Content, "via copy");
}

TEST(LogoVarTable, NamesAreSortedAndFiltered) {
  auto t = NewLogoVarTable();
  for (const char* n : {"b", "A", "c", "Zed"}) ASSERT_TRUE(t->Set(n, Word(n)));
  EXPECT_EQ(t->GetNames(), (Names{"a", "b", "c", "zed"}));
  auto upper = [](const std::string&, const TokenPtr& v) { return v->Content[0] < 'a'; };
  EXPECT_EQ(t->GetNamesFilter(upper), (Names{"a", "zed"}));
  EXPECT_EQ(t->GetNamesFilter(nullptr), t->GetNames());

  Names seen;
  t->ForRangeR([&](const std::string& name, const TokenPtr&) { seen.push_back(name); });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, t->GetNames());
  t->ForRangeR(nullptr);
}

TEST(LogoVarTable, ReceiveFromCopiesEveryNamespace) {
  auto target = NewLogoVarTable();
  auto dst = NewLogoVarTable();
  ASSERT_TRUE(dst->Set("mine", Word("stays")));
  ASSERT_TRUE(dst->Set("fwd", PointerTo(target)));

  auto src = NewLogoVarTable();
  ASSERT_TRUE(src->Set("shared", Word("1")));
  ASSERT_TRUE(src->Set("fwd", Word("forwarded")));
  src->Bury("shared");
  src->SetNamespace("x");
  ASSERT_TRUE(src->Set("inx", Word("2")));

  ASSERT_TRUE(dst->ReceiveFrom(*src));
  EXPECT_EQ(dst->GetNamespace(), "default");
  EXPECT_EQ(dst->GetNames(), (Names{"fwd", "mine", "shared"}));
  EXPECT_EQ(Read(target, "fwd")->Content, "forwarded") << "an existing pointer forwards the value";
  EXPECT_FALSE(dst->IsBuried("shared"));

  src->SetNamespace("default");
  EXPECT_NE(Read(dst, "shared"), Read(src, "shared")) << "values arrive as copies";

  dst->SetNamespace("x");
  EXPECT_EQ(Read(dst, "inx")->Content, "2");
}

TEST(LogoVarTable, ReceiveFromCreatesEmptyNamespaces) {
  auto src = NewLogoVarTable();
  src->SetNamespace("empty");
  auto dst = NewLogoVarTable();
  ASSERT_TRUE(ReceiveFrom(dst, src));
  ASSERT_TRUE(dst->Set("probe", Word("1")));
  dst->SetNamespace("empty");
  EXPECT_EQ(dst->GetNames(), Names{});
}

TEST(LogoVarTable, AbsentTableDoesNothing) {
  LogoVarTablePtr none;
  EXPECT_EQ(GetNamespace(none), "default");
  Result<TokenPtr> got = Get(none, "x");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, nullptr);
  EXPECT_TRUE(Set(none, "x", Word("1")));
  EXPECT_FALSE(Exists(none, "x"));
  EXPECT_FALSE(IsBuried(none, "x"));
  Bury(none, "x");
  Unbury(none, "x");
  Erase(none, "x");
  Empty(none);
  SetNamespace(none, "n");
  EXPECT_EQ(Copy(none), nullptr);
  EXPECT_EQ(GetNames(none), Names{});
  EXPECT_EQ(GetNamesFilter(none, nullptr), Names{});
  ForRangeR(none, [](const std::string&, const TokenPtr&) { ADD_FAILURE(); });
  auto t = NewLogoVarTable();
  EXPECT_TRUE(ReceiveFrom(t, none));
  EXPECT_TRUE(ReceiveFrom(none, t));
}

TEST(LogoVarTable, GetInAndSetInLeaveTheCurrentNamespace) {
  auto t = NewLogoVarTable();
  ASSERT_TRUE(t->SetIn("Work", "A", Word("1")));
  EXPECT_EQ(t->GetNamespace(), "default");
  EXPECT_FALSE(t->Exists("a"));
  EXPECT_EQ(t->GetIn("Work", ":a").value_or(nullptr)->Content, "1");
  EXPECT_EQ(t->GetIn("work", "a").value_or(Word("x")), nullptr) << "namespaces are named exactly";
  EXPECT_EQ(t->GetIn("Work", "b").value_or(Word("x")), nullptr);
  ASSERT_TRUE(t->Set("d", Word("0")));
  t->SetNamespace("Work");
  EXPECT_EQ(Read(t, "a")->Content, "1");
  EXPECT_EQ(t->GetIn("default", ":D").value_or(nullptr)->Content, "0") << "the default one by name";

  // A pointer in the named namespace is followed into its target's current namespace.
  auto target = NewLogoVarTable();
  ASSERT_TRUE(t->SetIn("Other", "p", PointerTo(target)));
  ASSERT_TRUE(t->SetIn("Other", "p", Word("2")));
  EXPECT_EQ(Read(target, "p")->Content, "2");
  EXPECT_EQ(t->GetIn("Other", "p").value_or(nullptr)->Content, "2");
  ASSERT_TRUE(t->SetIn("Other", "self", PointerTo(t)));
  EXPECT_FALSE(t->GetIn("Other", "self").has_value());
  t->SetNamespace("Other");
  t->Erase("self");
}

TEST(LogoVarTable, UpdateChangesTheVariableAtTheEndOfItsChain) {
  auto a = NewLogoVarTable();
  auto b = NewLogoVarTable();
  ASSERT_TRUE(a->Set("n", PointerTo(b)));
  ASSERT_TRUE(b->Set("n", Word("1")));
  TokenPtr seen;
  ASSERT_TRUE(a->Update(":N", [&](const TokenPtr& current) -> Result<TokenPtr> {
    seen = current;
    return Word(current->Content + "2");
  }));
  EXPECT_EQ(seen->Content, "1");
  EXPECT_EQ(Read(b, "n")->Content, "12");
  EXPECT_EQ(a->Entry("n")->Type, TokenType::VARPOINTER) << "the pointer itself stays in a";
  EXPECT_EQ(a->Entry("missing"), nullptr);

  // A missing name is offered as absent and created by what the change gives.
  ASSERT_TRUE(a->Update("m", [](const TokenPtr& current) -> Result<TokenPtr> {
    EXPECT_EQ(current, nullptr);
    return Word("new");
  }));
  EXPECT_EQ(Read(a, "m")->Content, "new");

  // Giving nothing, or an error, leaves the variable as it was.
  ASSERT_TRUE(a->Update("m", [](const TokenPtr&) -> Result<TokenPtr> { return TokenPtr{}; }));
  Status failed = a->Update("m", [](const TokenPtr&) -> Result<TokenPtr> { return Fail("no"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message, "no");
  EXPECT_EQ(Read(a, "m")->Content, "new");
  ASSERT_TRUE(a->Update("gone", [](const TokenPtr&) -> Result<TokenPtr> { return TokenPtr{}; }));
  EXPECT_FALSE(a->Exists("gone"));

  // A loop fails without running the change.
  ASSERT_TRUE(b->Set("z", PointerTo(b)));
  Status looped = b->Update("z", [](const TokenPtr&) -> Result<TokenPtr> {
    ADD_FAILURE();
    return TokenPtr{};
  });
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(looped.error().Message, kVarPointerLoopError);
  b->Erase("z");
}

TEST(LogoVarTable, ConcurrentUpdatesLoseNothing) {
  auto t = NewLogoVarTable();
  auto via = NewLogoVarTable();
  ASSERT_TRUE(via->Set("n", PointerTo(t)));
  ASSERT_TRUE(t->Set("n", NewToken(TokenType::NUMBER, "0")));
  constexpr int kThreads = 4, kEach = 2000;
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < kThreads; ++w) {
      const auto& table = w % 2 ? t : via;
      workers.emplace_back([&table] {
        for (int i = 0; i < kEach; ++i) {
          ASSERT_TRUE(table->Update("n", [](const TokenPtr& current) -> Result<TokenPtr> {
            return NewToken(TokenType::NUMBER, std::to_string(current->AsInteger() + 1));
          }));
        }
      });
    }
  }
  EXPECT_EQ(Read(t, "n")->AsInteger(), kThreads * kEach);
}

// The test thread owns the table and changes it without a lock; a thread that starts using the
// table while the owner is busy with it switches it to locked mode without losing a change.
TEST(LogoVarTable, AThreadJoiningTheOwnerLosesNothing) {
  constexpr int kRounds = 20, kEach = 500;
  auto bump = [](const LogoVarTablePtr& table) {
    return table->Update("n", [](const TokenPtr& current) -> Result<TokenPtr> {
      return NewToken(TokenType::INTEGER, std::to_string(current->AsInteger() + 1));
    });
  };
  for (int round = 0; round < kRounds; ++round) {
    auto t = NewLogoVarTable();
    ASSERT_TRUE(t->Set("n", NewToken(TokenType::INTEGER, "0")));
    std::atomic<bool> go{false};
    {
      std::jthread late([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) ASSERT_TRUE(bump(t));
      });
      for (int i = 0; i < kEach; ++i) {
        if (i == kEach / 10) go = true;
        ASSERT_TRUE(bump(t));
        ASSERT_TRUE(t->Get("n").has_value());
      }
    }
    ASSERT_EQ(Read(t, "n")->AsInteger(), 2 * kEach) << "round " << round;
  }
}

// The owner reads and replaces without the lock until another thread joins; from then on its
// reads and replaces take the lock, so the joining reader never copies a value being dropped.
TEST(LogoVarTable, OwnerReplacesStayWholeWhileAnotherThreadReads) {
  constexpr int kRounds = 10, kEach = 2000;
  const VarKey key("n");
  for (int round = 0; round < kRounds; ++round) {
    auto t = NewLogoVarTable();
    ASSERT_TRUE(t->Set("n", NewToken(TokenType::INTEGER, "0")));
    std::atomic<bool> go{false}, done{false};
    int64_t lastSeen = -1;
    bool ordered = true;
    {
      std::jthread late([&] {
        while (!go.load()) std::this_thread::yield();
        while (!done.load()) {
          TokenPtr seen;
          if (!t->Find(key, seen) || !seen) continue;
          const int64_t n = seen->AsInteger();
          ordered = ordered && n >= lastSeen;
          lastSeen = n;
        }
      });
      for (int i = 1; i <= kEach; ++i) {
        if (i == kEach / 10) go = true;
        ASSERT_EQ(t->Replace(key, NewToken(TokenType::INTEGER, std::to_string(i))),
                  LogoVarTable::Replaced::kStored);
        TokenPtr mine;
        ASSERT_TRUE(t->Find(key, mine));
        ASSERT_EQ(mine->AsInteger(), i);
      }
      done = true;
    }
    EXPECT_TRUE(ordered) << "round " << round << ": a read went back in time";
    EXPECT_EQ(Read(t, "n")->AsInteger(), kEach) << "round " << round;
  }
}

}  // namespace
}  // namespace gq::types
