#include "core/types/retro/variable.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/memory/memory_map.h"
#include "core/types/retro/var_manager_msbin.h"

namespace gq::types {
namespace {

std::shared_ptr<VarManagerMSBIN> LiveStore(std::shared_ptr<memory::LiveWordMemory> mem = nullptr) {
  if (!mem) mem = std::make_shared<memory::LiveWordMemory>();
  auto vm = NewVarManagerMSBIN(mem, 0, 0x69, 0x6B, 0x6F, 0x6D, 0x73, VUR_QUIET);
  vm->SetLoBound(0x800);
  vm->SetHiBound(0x9600);
  return vm;
}

Variable Handle(const std::string& name, VarDriver d, VariableType k,
                std::shared_ptr<VarManager> store) {
  Variable v;
  v.Name = name;
  v.Driver = d;
  v.Kind = k;
  v.Map = std::move(store);
  return v;
}

TEST(Variable, DeflectByDriverAndKind) {
  auto store = LiveStore();
  struct Case {
    VarDriver d;
    VariableType k;
    std::string text;
    std::string want;  // the stored value's type and text, or the error
  };
  for (const auto& c : std::vector<Case>{
           {VD_MICROSOFT, VT_INTEGER, "12x", "Integer2b 0"},
           {VD_MICROSOFT, VT_INTEGER, "70000", "Integer2b 4464"},
           {VD_WOZ, VT_INTEGER, "0x10", "Integer2b 16"},
           {VD_WOZ, VT_INTEGER, "010", "Integer2b 8"},
           {VD_MICROSOFT, VT_INTEGER, "-5", "Integer2b -5"},
           {VD_MICROSOFT, VT_INTEGER, "99999999999", "Integer2b 0"},  // past 32 bits
           {VD_MICROSOFT, VT_FLOAT, "2.5e1", "Float5b 25"},
           {VD_MICROSOFT, VT_FLOAT, "12abc", "Float5b 12"},
           {VD_MICROSOFT, VT_STRING, "hi", "StringPtr3b hi"},
           {VD_WOZ, VT_STRING, "hi", "string hi"},
           {VD_MICROSOFT, VT_BOOLEAN, "1", "TYPE ERR"},
           {VD_WOZ, VT_BOOLEAN, "1", "TYPE ERR"},
           {VD_WOZ, VT_FLOAT, "1", "TYPE ERR"},
           {VD_MICROSOFT, VT_EXPRESSION, "1", "TYPE ERR"},
       }) {
    const Variable v = Handle("v", c.d, c.k, store);
    auto r = v.DeflectValue(c.text);
    std::string got;
    if (!r) {
      got = r.error().Message;
    } else {
      auto text = v.ReflectValue(*r);
      got = ValueTypeName(*r) + " " + (text ? *text : text.error().Message);
    }
    EXPECT_EQ(got, c.want) << c.d << " " << c.k << " " << c.text;
  }
}

TEST(Variable, ReflectKnowsTheRecordsOnly) {
  const Variable v = Handle("v", VD_MICROSOFT, VT_FLOAT, LiveStore());
  EXPECT_EQ(*v.ReflectValue(std::string("x")), "x");
  EXPECT_EQ(*v.ReflectValue(Float5b::Of(-2.5)), "-2.5");
  EXPECT_EQ(v.ReflectValue(true).error().Message, "Unknown type: bool");
  EXPECT_EQ(v.ReflectValue(int64_t{3}).error().Message, "Unknown type: long");
  EXPECT_EQ(v.ReflectValue(FuncPtr5b{}).error().Message, "Unknown type: FuncPtr5b");
}

TEST(Variable, SettingCreatesWhatIsMissing) {
  auto store = LiveStore();
  const Variable x = Handle("x%", VD_MICROSOFT, VT_INTEGER, store);
  ASSERT_TRUE(x.SetContentScalar("41"));  // SetValue fails, Create makes it
  EXPECT_EQ(*x.GetContentScalar(), "41");
  ASSERT_TRUE(x.SetContentScalar("42"));  // now SetValue alone
  EXPECT_EQ(*x.GetContentScalar(), "42");
  EXPECT_EQ(store->GetVarNames(), std::vector<std::string>{"X%"});

  const Variable s = Handle("s$", VD_MICROSOFT, VT_STRING, store);
  ASSERT_TRUE(s.SetContentScalar("hello"));
  EXPECT_EQ(*s.GetContentScalar(), "hello");

  // The array is made with one dimension of 10 on the first write.
  const Variable a = Handle("a", VD_MICROSOFT, VT_FLOAT, store);
  ASSERT_TRUE(a.SetContentByIndex(0, 0, {3}, "1.5"));
  EXPECT_EQ(*a.GetContentByIndex(0, 0, {3}), "1.5");
  EXPECT_EQ(*a.GetContentByIndex(0, 0, {10}), "0");
  EXPECT_EQ(store->Dimensions("a"), Dims{10});
  const Variable t = Handle("t$", VD_MICROSOFT, VT_STRING, store);
  ASSERT_TRUE(t.SetContentByIndex(0, 0, {0}, "z"));
  EXPECT_EQ(*t.GetContentByIndex(0, 0, {0}), "z");
  // A write the new array cannot take reports its error.
  const Variable b = Handle("b%", VD_MICROSOFT, VT_INTEGER, store);
  EXPECT_EQ(b.SetContentByIndex(0, 0, {11}, "1").error().Message, "BAD SUBSCRIPT");
  EXPECT_EQ(store->Dimensions("b%"), Dims{10});
  EXPECT_EQ(a.SetContentByIndex(0, 0, {1, 1}, "1").error().Message, "BAD SUBSCRIPT");

  // Creating fails as well: the error of the write is the answer.
  auto full = NewVarManagerMSBIN(std::make_shared<memory::LiveWordMemory>(), 0, 0x69, 0x6B, 0x6F,
                                 0x6D, 0x73, VUR_QUIET);
  full->SetLoBound(0x800);
  full->SetHiBound(0x803);
  const Variable f = Handle("f", VD_MICROSOFT, VT_FLOAT, full);
  EXPECT_EQ(f.SetContentScalar("1").error().Message, "SYNTAX ERROR");
  EXPECT_EQ(f.SetContentByIndex(0, 0, {1}, "1").error().Message, "BAD SUBSCRIPT");
}

TEST(Variable, WithoutAStoreAndOnTheInertMemory) {
  const Variable none = Handle("x", VD_MICROSOFT, VT_FLOAT, nullptr);
  EXPECT_EQ(none.GetContentScalar().error().Message, "no variable store");
  EXPECT_EQ(none.GetContentByIndex(0, 0, {1}).error().Message, "no variable store");
  EXPECT_EQ(none.SetContentScalar("1").error().Message, "no variable store");
  EXPECT_EQ(none.SetContentByIndex(0, 0, {1}, "1").error().Message, "no variable store");
  EXPECT_EQ(Handle("x$", VD_MICROSOFT, VT_STRING, nullptr).DeflectValue("a").error().Message,
            "no variable store");
  EXPECT_TRUE(none.Dimensions().empty());

  auto map = memory::NewMemoryMap();
  auto inert =
      NewVarManagerMSBIN(memory::NewMapWordMemory(map), 0, 0x69, 0x6B, 0x6F, 0x6D, 0x73, VUR_QUIET);
  const Variable v = Handle("x", VD_MICROSOFT, VT_FLOAT, inert);
  EXPECT_EQ(*v.GetContentScalar(), "0");
  EXPECT_EQ(v.SetContentScalar("5").error().Message, "SYNTAX ERROR");
  StringPtr3b s;
  s.SetLength(2);
  EXPECT_EQ(*v.ReflectValue(s), std::string(2, '\0'));
}

}  // namespace
}  // namespace gq::types
