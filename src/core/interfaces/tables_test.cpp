#include "core/interfaces/tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/functioner.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::interfaces {
namespace {

// The least that can be stored as a FunctionerPtr: every pure operation needs a body, but apart
// from the name they answer with fixed values and the setters keep nothing.
class NamedFunction : public Functioner {
 public:
  explicit NamedFunction(std::string name) : name_(std::move(name)) {}
  Status FunctionExecute(TokenListPtr) override { return {}; }
  std::vector<types::TokenType> FunctionParams() override { return {}; }
  DialecterPtr GetDialect() override { return {}; }
  int64_t GetMaxParams() override { return 0; }
  int64_t GetMinParams() override { return 0; }
  std::string GetName() override { return name_; }
  std::vector<types::Token> GetNamedDefaults() override { return {}; }
  StringList GetNamedParams() override { return {}; }
  bool GetRaw() override { return false; }
  TokenListPtr GetStack() override { return {}; }
  bool IsHidden() override { return false; }
  bool IsQuery() override { return true; }
  StringList Prototype() override { return {}; }
  void SetAllowMoreParams(bool) override {}
  void SetDialect(DialecterPtr) override {}
  void SetEntity(std::weak_ptr<Interpretable>) override {}
  void SetHidden(bool) override {}
  void SetNamedParamsValues(const types::TokenList&) override {}
  void SetQuery(bool) override {}
  std::string Syntax() override { return {}; }
  Result<bool> ValidateParams() override { return true; }

 private:
  std::string name_;
};

TEST(FunctionTables, GetOfAbsentKeyGivesEmptyValue) {
  FunctionList functions;
  EXPECT_FALSE(functions.ContainsKey("draw"));
  EXPECT_EQ(functions.Get("draw"), nullptr);

  NameSpaceFunctionList spaces;
  EXPECT_FALSE(spaces.ContainsKey("turtle"));
  EXPECT_TRUE(spaces.Get("turtle").Content.empty());
}

TEST(FunctionTables, GetFunctionByNameContextResolvesQualifiedNames) {
  auto draw = std::make_shared<NamedFunction>("draw");
  auto deep = std::make_shared<NamedFunction>("deep");
  NameSpaceFunctionList spaces;
  // "a" and "a.b" both hold a "draw", as different objects. Splitting "a.b.draw" at the first dot
  // would search "a" for "b.draw" and find nothing, so the case proves that the last dot is used.
  spaces.Content["a"].Content["draw"] = draw;
  spaces.Content["a.b"].Content["draw"] = deep;
  // The only key with a capital: "Geo.AREA" takes the exact match, while "geo.area" and "GEO.Area"
  // need the search that ignores case.
  spaces.Content["Geo"].Content["area"] = draw;

  struct Case {
    std::string qualified;
    FunctionerPtr want;
    std::string nameSpace;
  };
  const std::vector<Case> cases = {
      {"a.draw", draw, "a"},
      {"a.b.draw", deep, "a.b"},
      // Functions are stored lower-cased, so the name is folded before the lookup.
      {"a.Draw", draw, "a"},
      {"a.DRAW", draw, "a"},
      // The name space is matched without regard to case too, and reported as given.
      {"Geo.AREA", draw, "Geo"},
      {"geo.area", draw, "geo"},
      {"GEO.Area", draw, "GEO"},
      {"A.B.Draw", deep, "A.B"},
      {"geom.area", nullptr, "geom"},
      {"a.fill", nullptr, "a"},
      {"zz.draw", nullptr, "zz"},
      {".draw", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualified);
    auto got = spaces.GetFunctionByNameContext("ignored", c.qualified);
    // Even the cases that find nothing must succeed; the miss shows in Found and in the null
    // function.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Function, c.want);
    EXPECT_EQ(got->Found, c.want != nullptr);
    EXPECT_EQ(got->NameSpace, c.nameSpace);
  }
}

TEST(FunctionTables, GetFunctionByNameContextWithoutDotIsUndefined) {
  NameSpaceFunctionList spaces;
  // A "draw" under the empty name space makes sure that the missing dot alone causes the error:
  // ".draw" would find this function, "draw" must not.
  spaces.Content[""].Content["draw"] = std::make_shared<NamedFunction>("draw");
  auto got = spaces.GetFunctionByNameContext("", "draw");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message, "UNDEFINED FUNCTION");
}

}  // namespace
}  // namespace gq::interfaces
