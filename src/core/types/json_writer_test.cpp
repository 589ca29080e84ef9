/*
 * Checks the number and text forms through the free functions JsonNumber and JsonQuote, and the
 * comma and failure handling through whole JsonWriter documents. Expected texts are compared
 * exactly, and nlohmann::json then parses many of them as an independent reader, so a wrong
 * expectation that is not valid JSON is caught too.
 */
#include "core/types/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace gq::types {
namespace {

TEST(JsonWriter, NumbersAreShortestAtTheirPrecision) {
  struct Case {
    double value;
    bool single;
    const char* text;
  };
  // The limits are tested from both sides: 1e-6 stays plain while 1e-7 takes an exponent, and 1e20
  // is written out while 1e21 is not.
  const Case cases[] = {
      {0.2, true, "0.2"},
      {0.2, false, "0.2"},
      // The single-precision 0.2 widened keeps its digits at double precision.
      {static_cast<double>(0.2f), false, "0.20000000298023224"},
      {1.0 / 3, true, "0.33333334"},
      {1.0 / 3, false, "0.3333333333333333"},
      {0, false, "0"},
      {-0.0, false, "-0"},
      {50, true, "50"},
      {-12.5, false, "-12.5"},
      {1e-6, false, "0.000001"},
      {1e-7, false, "1e-7"},
      {1.5e-7, true, "1.5e-7"},
      {1e20, false, "100000000000000000000"},
      {1e21, false, "1e+21"},
      {-2.5e300, false, "-2.5e+300"},
  };
  for (const auto& c : cases) {
    // The cast picks the float overload; without it a single-precision case would be formatted as
    // a double.
    auto text = c.single ? JsonNumber(static_cast<float>(c.value)) : JsonNumber(c.value);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.text) << c.value << (c.single ? " single" : " double");
    // What is written reads back to the same value at its precision.
    const double back = nlohmann::json::parse(*text).get<double>();
    // The parser yields a double, so a single-precision case is narrowed before comparing:
    // "0.33333334" equals 1/3 only as a float.
    if (c.single) {
      EXPECT_EQ(static_cast<float>(back), static_cast<float>(c.value));
    } else {
      EXPECT_EQ(back, c.value);
    }
  }
}

TEST(JsonWriter, NonFiniteNumbersFailTheDocument) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    EXPECT_FALSE(JsonNumber(v));
    EXPECT_FALSE(JsonNumber(static_cast<float>(v)));
    JsonWriter w;
    w.BeginArray();
    w.Int(1);
    // The bad value follows a good one, so the failure has to survive the EndArray after it.
    w.Double(v);
    w.EndArray();
    EXPECT_TRUE(w.Failed());
    auto doc = std::move(w).Finish();
    ASSERT_FALSE(doc);
    EXPECT_NE(doc.error().Message.find("unsupported value"), std::string::npos);
  }
  JsonWriter w;
  // The list form must report a bad element just as a direct Double call does.
  const std::vector<float> list = {1, std::numeric_limits<float>::quiet_NaN()};
  w.Floats(&list);
  EXPECT_FALSE(std::move(w).Finish());
}

TEST(JsonWriter, TextsAreEscapedHtmlSafe) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The control-character inputs pass an explicit length, since a literal alone would end at its
  // first zero byte. "a\xff" and "b" are separate literals because b is a hex digit and would be
  // read into the escape.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"l\nr\rt\t", R"("l\nr\rt\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      // Valid multi-byte text passes as it is.
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\xa2", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\xa2\""},
      // Each byte that starts no valid sequence is one replacement.
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // cut short
      {"\xc0\x80", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // a surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
    // Every result is valid JSON.
    EXPECT_NO_THROW((void)nlohmann::json::parse(c.out)) << c.out;
  }
}

TEST(JsonWriter, WritesCompactNestedDocuments) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.BeginArray();
  w.Int(-3);
  w.Uint(4294967295u);
  w.Bool(true);
  w.Null();
  // Empty containers between siblings show that closing one brings back the comma state of the
  // list around it.
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.Key("b");
  w.Floats(nullptr);
  w.Key("c");
  const double d[] = {0.5, 2};
  w.Doubles(d, 2);
  // Keys take the same escapes as strings, yet a reader gets the plain "<" back, as the lookup at
  // the end shows.
  w.Key("<");
  w.String("");
  w.EndObject();
  auto doc = std::move(w).Finish();
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc, R"({"a":[-3,4294967295,true,null,{},[]],"b":null,"c":[0.5,2],"\u003c":""})");
  const auto j = nlohmann::json::parse(*doc);
  EXPECT_EQ(j["<"], "");
}

}  // namespace
}  // namespace gq::types
