/*
 * Pins down how a PayloadValue stores, shares and prints what it is given, and how a bus request
 * prints its kind and payload. The text tests are tables of a value and its expected text, run by
 * one loop each. The records among the cases reach their text through PayloadText, so a change to
 * a field table can fail here too.
 */
#include "core/hardware/servicebus/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"

namespace gq::servicebus {
namespace {

TEST(PayloadValue, HoldsOneExactTypeOrNothing) {
  const PayloadValue none;
  EXPECT_FALSE(none.HasValue());
  EXPECT_EQ(none.Type(), typeid(void));
  EXPECT_EQ(none.Get<int>(), nullptr);
  EXPECT_FALSE(PayloadValue(nullptr).HasValue());

  const PayloadValue text("load");  // a character string is kept as std::string
  ASSERT_TRUE(text.Is<std::string>());
  EXPECT_EQ(*text.Get<std::string>(), "load");
  EXPECT_EQ(text.Get<const char*>(), nullptr);

  const PayloadValue number(std::int64_t{7});
  EXPECT_EQ(*number.Get<std::int64_t>(), 7);
  EXPECT_EQ(number.Get<int>(), nullptr);  // no conversion between types

  // Copying a PayloadValue copies only the shared pointer. SameValue compares those pointers, so a
  // second payload built from an equal 7 does not match.
  const PayloadValue copy = number;
  EXPECT_TRUE(copy.SameValue(number));
  EXPECT_FALSE(PayloadValue(std::int64_t{7}).SameValue(number));
}

TEST(PayloadValue, TextForms) {
  // Has no string conversion, no PayloadText and is neither a list nor a pointer, so it reaches
  // the last branch of TextOf.
  struct Opaque {};
  struct Case {
    PayloadValue value;
    const char* text;
  };
  // The numbers sit on both sides of the switch in notation: 0.0001 is still fixed and 0.000015 is
  // not. List items are not quoted, so "a" and "b c" print like three items. The DotMessage case
  // has two spaces in a row where its empty Key stands.
  const Case cases[] = {
      {PayloadValue(), "<nil>"},
      {PayloadValue("hello world"), "hello world"},
      {PayloadValue(true), "true"},
      {PayloadValue(false), "false"},
      {PayloadValue(-42), "-42"},
      {PayloadValue(std::uint16_t{65535}), "65535"},
      {PayloadValue(0.5), "0.5"},
      {PayloadValue(100.0), "100"},
      {PayloadValue(1e6), "1000000"},
      {PayloadValue(1e21), "1e+21"},
      {PayloadValue(123456789012345680000.0), "123456789012345680000"},
      {PayloadValue(0.0001), "0.0001"},
      {PayloadValue(0.000015), "1.5e-05"},
      {PayloadValue(-2.25), "-2.25"},
      {PayloadValue(0.0), "0"},
      {PayloadValue(0.1f), "0.1"},
      {PayloadValue(std::numeric_limits<double>::infinity()), "+Inf"},
      {PayloadValue(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {PayloadValue(std::vector<std::string>{"a", "b c"}), "[a b c]"},
      {PayloadValue(std::vector<std::string>{}), "[]"},
      {PayloadValue(std::vector<float>{1, 0.5f}), "[1 0.5]"},
      {PayloadValue(ActionRepeat), "2"},
      {PayloadValue(MouseButtonState{1, true}), "{1 true}"},
      {PayloadValue(std::make_shared<LogoProcDetails>(LogoProcDetails{"square", "t1"})),
       "&{square t1}"},
      {PayloadValue(std::shared_ptr<LogoProcDetails>()), "<nil>"},
      {PayloadValue(DotMessage{"t", "set", "", {1, 2, 3}, {}, 0}), "{t set  [1 2 3] [] 0}"},
      {PayloadValue(NotifyWorkspaceBlobList{{"a", "image/png", "blob:1"}}),
       "[{a image/png blob:1}]"},
      {PayloadValue(Opaque{}), "{...}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.Text(), c.text);
}

TEST(ServiceBusRequest, TextFormShowsTheKindInHex) {
  struct Case {
    ServiceBusRequestType kind;
    PayloadValue payload;
    const char* text;
  };
  // The kind is padded to two digits and uses lower-case letters, as 07 and c1 show.
  const Case cases[] = {
      {DiskIIEject, PayloadValue(), "Type: 00, Payload: <nil>"},
      {DiskIIFlush, PayloadValue(1), "Type: 07, Payload: 1"},
      {GQUICommand, PayloadValue("show-overlay"), "Type: 62, Payload: show-overlay"},
      {SetWebVolume, PayloadValue(0.75), "Type: c1, Payload: 0.75"},
  };
  for (const Case& c : cases) {
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((ServiceBusRequest{0, 0, c.kind, c.payload}.String()), c.text);
  }
}

}  // namespace
}  // namespace gq::servicebus
