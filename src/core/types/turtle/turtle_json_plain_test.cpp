#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/types/turtle/turtle_builtin_models.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_json_io.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

// The model as the JSON tree reader reads it.
TurtleModel FullRead(const std::string& text, bool* ok = nullptr) {
  TurtleModel m;
  auto j = turtle_json::Parse(text);
  bool good = j.has_value();
  if (good)
    good = turtle_json::ReadFields(m, *j, turtle_json::ModelFields(), 0, "model").has_value();
  if (ok) *ok = good;
  return m;
}

void ExpectSameTrack(const TurtleTrack& a, const TurtleTrack& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->Type, b[i]->Type) << what << " #" << i;
    EXPECT_EQ(a[i]->FValue, b[i]->FValue) << what << " #" << i;
    EXPECT_EQ(a[i]->IValue, b[i]->IValue) << what << " #" << i;
    EXPECT_EQ(a[i]->VValue(), b[i]->VValue()) << what << " #" << i;
    // The same bits, the sign of a zero included.
    EXPECT_EQ(std::bit_cast<uint32_t>(a[i]->FValue), std::bit_cast<uint32_t>(b[i]->FValue));
    if (a[i]->VValue() && b[i]->VValue()) {
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::signbit((*a[i]->VValue())[k]), std::signbit((*b[i]->VValue())[k]))
            << what << " #" << i;
      }
    }
    EXPECT_TRUE(a[i]->PValue().empty() && b[i]->PValue().empty()) << what << " #" << i;
    EXPECT_EQ(a[i]->HasExtras(), b[i]->HasExtras()) << what << " #" << i;
    EXPECT_EQ(a[i]->Tag, b[i]->Tag) << what << " #" << i;
    EXPECT_EQ(a[i]->CmdCtx == nullptr, b[i]->CmdCtx == nullptr) << what << " #" << i;
  }
}

// Every built-in model of the plain form reads directly into what the tree reader makes; the
// others are left to it. The boot turtle's models are both plain.
TEST(TurtlePlainModel, BuiltinsReadAsTheTreeReaderReadsThem) {
  int plain = 0;
  for (const auto& [name, text] : BuiltinModelTexts()) {
    const auto direct = PlainModelCommands(text);
    if (std::string(name) == "verire" || std::string(name) == "turtle") {
      ASSERT_TRUE(direct) << name;
    }
    if (!direct) continue;
    ++plain;
    bool ok = false;
    const TurtleModel full = FullRead(text, &ok);
    ASSERT_TRUE(ok) << name;
    ExpectSameTrack(*direct, full.Commands, name);
  }
  EXPECT_GE(plain, 2);
}

// Numbers are read to the same float, integer and point values as the tree reader reads them.
TEST(TurtlePlainModel, NumbersMatchTheTreeReader) {
  const std::string text =
      R"( { "commands" : [ {"commandType":5,"floatVal":0.1},)"
      R"({"floatVal":-1.5e2,"commandType":9},{"commandType":13,"intVal":-2147483648},)"
      R"({"commandType":26,"vecVal":[0.30000000000000004,-0,-0.0],"intVal":2147483647},)"
      R"({"commandType":10,"floatVal":123456789012345},{"commandType":10,"floatVal":-0},)"
      R"({"commandType":10,"floatVal":1E-3}] } )";
  const auto direct = PlainModelCommands(text);
  ASSERT_TRUE(direct);
  ExpectSameTrack(*direct, FullRead(text).Commands, "numbers");
  EXPECT_TRUE(PlainModelCommands(R"({"commands":[]})"));
}

// Any other form is left to the tree reader, which then gives the answer or the error it always
// gave: ModelFromJSON reads each as the tree reader does.
TEST(TurtlePlainModel, OtherFormsAreLeftToTheTreeReader) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"another key", R"({"commands":[{"commandType":5,"tag":"a"}]})"},
      {"a key in other case", R"({"commands":[{"CommandType":5}]})"},
      {"a model key", R"({"name":"x","commands":[]})"},
      {"a repeated key", R"({"commands":[{"commandType":5,"commandType":9}]})"},
      {"no kind", R"({"commands":[{"floatVal":5}]})"},
      {"an empty command", R"({"commands":[{}]})"},
      {"an unknown kind", R"({"commands":[{"commandType":999}]})"},
      {"a kind needing points", R"({"commands":[{"commandType":38}]})"},
      {"a fractional integer", R"({"commands":[{"commandType":13,"intVal":1.5}]})"},
      {"an integer out of range", R"({"commands":[{"commandType":13,"intVal":2147483648}]})"},
      {"a leading zero", R"({"commands":[{"commandType":05}]})"},
      {"a bare point", R"({"commands":[{"commandType":5,"floatVal":.5}]})"},
      {"a short point", R"({"commands":[{"commandType":26,"vecVal":[1,2]}]})"},
      {"a null value", R"({"commands":[{"commandType":5,"floatVal":null}]})"},
      {"an escaped key", R"({"commands":[{"command\u0054ype":5}]})"},
      {"a long integer", R"({"commands":[{"commandType":5,"floatVal":12345678901234567}]})"},
      {"trailing text", R"({"commands":[{"commandType":5}]} x)"},
      {"a trailing comma", R"({"commands":[{"commandType":5},]})"},
      {"not closed", R"({"commands":[{"commandType":5})"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(PlainModelCommands(c.text)) << c.what;
    bool fullOk = false;
    const TurtleModel full = FullRead(c.text, &fullOk);
    TurtleModel via;
    const bool viaOk = ModelFromJSON(via, c.text).has_value();
    EXPECT_EQ(viaOk, fullOk) << c.what;
    ExpectSameTrack(via.Commands, full.Commands, c.what);
  }
}

}  // namespace
}  // namespace gq::types
