#include "wirelace/bundle.h"

#include <gtest/gtest.h>

#include "wirelace/crypt/yogo_crypt.h"

namespace gq::wirelace {
namespace {

TEST(WirelaceBundle, MarshalsTextAndEscapedBinaryLines) {
  struct Case {
    WirelaceBundle b;
    std::string wire;
  };
  const Case cases[] = {
      {{"PIG", ".", false}, std::string("PIG .\r\n")},  // seven bytes
      {{"BYE", "", false}, "BYE \r\n"},
      {{"VUP", std::string("a\r\nb\xff", 5), true},
       "VUP#a\xff\x8d\xff\x8a"
       "b\xff\x7f\r\n"},
  };
  for (const Case& c : cases) {
    auto wire = c.b.MarshalBinary();
    ASSERT_TRUE(wire) << c.b.ID;
    EXPECT_EQ(*wire, c.wire);
    auto udp = c.b.MarshalBinaryUDP();
    EXPECT_EQ(*udp + "\r\n", c.wire);
    WirelaceBundle back;
    back.Channel = "kept";
    ASSERT_TRUE(back.UnmarshalBinary(std::string_view(c.wire).substr(0, c.wire.size() - 2)));
    EXPECT_EQ(back.ID, c.b.ID);
    EXPECT_EQ(back.Payload, c.b.Payload);
    EXPECT_EQ(back.Binary, c.b.Binary);
    EXPECT_EQ(back.Channel, "kept");
  }
  EXPECT_EQ(std::string("PIG .\r\n").size(), 7u);
}

TEST(WirelaceBundle, RefusesBadIdsAndShortLines) {
  for (const char* id : {"PI", "PIGS", ""}) {
    auto wire = WirelaceBundle{id, "x", false}.MarshalBinary();
    ASSERT_FALSE(wire);
    EXPECT_EQ(wire.error().Message,
              std::string("WirelaceBundle: ID field must be a 3 character string got: ") + id);
  }
  WirelaceBundle b;
  for (const char* line : {"", "PIG", "PI"}) {
    auto st = b.UnmarshalBinary(line);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "WirelaceBundle: not enough data to unpack");
  }
}

TEST(WirelaceBundle, OnlyHashMarksBinary) {
  struct Case {
    const char* line;
    bool binary;
    const char* payload;
  };
  for (const Case& c : {Case{"LOK#", true, ""}, Case{"LOK ", false, ""},
                        Case{"LOK*abc", false, "abc"}, Case{"LOK#\xff\x41", true, "\xc1"}}) {
    WirelaceBundle b;
    ASSERT_TRUE(b.UnmarshalBinary(c.line));
    EXPECT_EQ(b.ID, "LOK");
    EXPECT_EQ(b.Binary, c.binary) << c.line;
    EXPECT_EQ(b.Payload, c.payload) << c.line;
  }
}

TEST(YogoCrypt, IsItsOwnInverseAndRotatesByPosition) {
  const std::string key = "0123456789abcdef";
  const std::string text = "alice:secret-password";
  const std::string once = crypt::YogoCrypt(text, key, 3);
  EXPECT_NE(once, text);
  EXPECT_EQ(crypt::YogoCrypt(once, key, 3), text);

  // Rotation counts run 1, 2, 0: byte 2 is XORed with the key byte as it is.
  const std::string zeros(3, '\0');
  const std::string k("\x81\x81\x81", 3);
  const std::string out = crypt::YogoCrypt(zeros, k, 3);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x03);  // 1000'0001 rotated once
  EXPECT_EQ(static_cast<uint8_t>(out[1]), 0x06);  // twice
  EXPECT_EQ(static_cast<uint8_t>(out[2]), 0x81);  // not at all
}

}  // namespace
}  // namespace gq::wirelace
