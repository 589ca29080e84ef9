/*
 * Exercises the shared dialect object from NewDialect: starting values, numbering, namespaced
 * lookup and break detection. Each test builds its own object, so no table contents carry over.
 * The break test also relies on the global KeyBuffer and NoEscape, which it sets before its first
 * check and leaves empty and false.
 */
#include "core/dialect/dialect.h"

#include <gtest/gtest.h>

#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"

namespace gq::dialect {
namespace {

TEST(Dialect, NewObjectHasItsDefaults) {
  auto d = NewDialect();
  EXPECT_EQ(d->GetArrayDimDefault(), 10);
  EXPECT_EQ(d->GetArrayDimMax(), 65535);
  EXPECT_EQ(d->GetIPS(), 0);
  EXPECT_FALSE(d->Trace);
  EXPECT_EQ(d->Throttle, 0.0f);
  EXPECT_EQ(d->GetDefaultCost(), 0);
  EXPECT_EQ(d->GetShortName(), "");
  EXPECT_EQ(d->GetTitle(), "");
  EXPECT_FALSE(d->IsUpperOnly());
  EXPECT_TRUE(d->GetCommands().Content.empty());
  EXPECT_FALSE(d->GetCommands().ContainsKey("edit"));
  EXPECT_TRUE(d->Functions.Content.empty());
  EXPECT_TRUE(d->PlusFunctions.Content.empty());
  EXPECT_TRUE(d->ShadowPlusFunctions.Content.empty());
  // Sizes are unsigned, so the sum is 0 only if all three maps are empty.
  EXPECT_EQ(d->DynaCommands.Size() + d->DynaFunctions.Size() + d->UserCommands.Size(), 0u);
  EXPECT_TRUE(d->Logicals.empty());
  // GetCommands hands out the table itself.
  EXPECT_EQ(&d->GetCommands(), &d->Commands);
}

TEST(Dialect, GenerateNumericTokensNumbersSortedNamesPerTable) {
  auto d = NewDialect();
  d->GenerateNumericTokens();
  EXPECT_TRUE(d->TokenMapping.empty());
  EXPECT_TRUE(d->MappingToken.empty());

  // Added out of order, so insertion order would fail: bk has to get 0x10000 and fd 0x10001. Null
  // handlers are enough because just the names are numbered.
  d->Commands.Content["fd"] = nullptr;
  d->Commands.Content["bk"] = nullptr;
  d->Functions.Content["sin"] = nullptr;
  d->Logicals["or"] = 1;
  d->Logicals["and"] = 1;
  // The second pass shows the rebuild: codes must come out the same and not continue after those
  // of the first pass.
  for (int pass = 0; pass < 2; ++pass) {
    d->GenerateNumericTokens();
    const std::vector<std::pair<std::string, uint64_t>> want = {
        {"bk", 0x10000}, {"fd", 0x10001}, {"sin", 0x10400}, {"and", 0x10800}, {"or", 0x10801}};
    // The sizes have to be compared before the loop below, since operator[] inserts a missing key
    // and would change the count.
    EXPECT_EQ(d->TokenMapping.size(), want.size());
    EXPECT_EQ(d->MappingToken.size(), want.size());
    for (const auto& [name, code] : want) {
      EXPECT_EQ(d->TokenMapping[name], code) << name;
      EXPECT_EQ(d->MappingToken[code], name) << name;
    }
  }
}

TEST(Dialect, QualifiedNamesResolveInAnyCase) {
  auto d = NewDialect();
  d->AddPlusFunction("Geo", "Area", nullptr);
  EXPECT_TRUE(d->ShadowPlusFunctions.ContainsKey("Geo.Area"));
  for (const char* name : {"geo.area", "GEO.AREA", "Geo.Area"}) {
    auto got = d->PlusFunctions.GetFunctionByNameContext("", name);
    // The function was added as null, so a true result means that the name was found, not that
    // there is something to call.
    ASSERT_TRUE(got) << name;
    EXPECT_TRUE(d->PlusFunctions.Content.at("geo").ContainsKey("area")) << name;
  }
}

class SlotZero : public interfaces::StubInterpretable {
 public:
  int64_t GetMemIndex() override { return 0; }
};

TEST(Dialect, HasCBreakSeesEscapeAndSpecialBreakWithoutTakingKeys) {
  auto d = NewDialect();
  SlotZero ent;
  settings::KeyBuffer.Clear();
  settings::NoEscape = false;
  EXPECT_FALSE(d->HasCBreak(ent));
  settings::KeyBuffer.Push(27);
  EXPECT_TRUE(d->HasCBreak(ent));
  // The 27 pushed above is still in the buffer, so the changed answer comes from the setting
  // alone.
  settings::NoEscape = true;
  EXPECT_FALSE(d->HasCBreak(ent));
  // The escape is still ignored here, so only this second key can make the answer true, even with
  // NoEscape on.
  settings::KeyBuffer.Push(0xE073);
  EXPECT_TRUE(d->HasCBreak(ent));
  EXPECT_TRUE(d->HasCBreak(ent));  // still there: nothing was taken
  settings::NoEscape = false;
  settings::KeyBuffer.Clear();
}

}  // namespace
}  // namespace gq::dialect
