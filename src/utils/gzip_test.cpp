#include "utils/gzip.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::utils {
namespace {

std::string Sample() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "pattern " + std::to_string(i % 97) + "\n";
  s.push_back('\0');
  s += "\xFF\xFE tail";
  return s;
}

TEST(GZIP, RoundTrips) {
  for (const std::string& data : {std::string(), std::string("a"), Sample()}) {
    std::string packed = GZIPBytes(data);
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
    auto unpacked = UnGZIPBytes(packed);
    ASSERT_TRUE(unpacked) << unpacked.error().Message;
    EXPECT_EQ(*unpacked, data);
  }
  EXPECT_LT(GZIPBytes(Sample()).size(), Sample().size() / 4);
}

TEST(GZIP, ConcatenatedMembersAreOneStream) {
  auto unpacked = UnGZIPBytes(GZIPBytes("first ") + GZIPBytes("second"));
  ASSERT_TRUE(unpacked) << unpacked.error().Message;
  EXPECT_EQ(*unpacked, "first second");
}

TEST(GZIP, BadInputIsAnErrorNeverPartialData) {
  const std::string packed = GZIPBytes(Sample());
  std::string corrupt = packed;
  corrupt[packed.size() / 2] ^= 0x55;
  std::string badChecksum = packed;
  badChecksum[packed.size() - 6] ^= 0x01;  // inside the CRC-32 of the trailer
  std::string badLength = packed;
  badLength[packed.size() - 1] ^= 0x01;
  const std::string cases[] = {
      "",
      "plain text without a header",
      "\x1F",
      packed.substr(0, 10),                 // header only
      packed.substr(0, packed.size() / 2),  // ends in the middle of the data
      packed.substr(0, packed.size() - 4),  // ends inside the trailer
      corrupt,
      badChecksum,
      badLength,
      packed + "junk",
  };
  int i = 0;
  for (const auto& input : cases) {
    auto unpacked = UnGZIPBytes(input);
    EXPECT_FALSE(unpacked) << "case " << i;
    if (!unpacked) {
      EXPECT_FALSE(unpacked.error().Message.empty());
    }
    ++i;
  }
  EXPECT_EQ(UnGZIPBytes("no header").error().Message, "gzip: invalid header");
  EXPECT_EQ(UnGZIPBytes(packed.substr(0, packed.size() / 2)).error().Message,
            "gzip: unexpected end of data");
}

}  // namespace
}  // namespace gq::utils

namespace gq::utils {
namespace {

// A small stream that unpacks to far more than it holds is cut off at the cap with an error.
TEST(GZIP, OutputIsCapped) {
  const std::string zeros(64u << 20, '\0');
  const std::string packed = GZIPBytes(zeros);
  ASSERT_LT(packed.size(), 100u << 10);
  const auto capped = UnGZIPBytes(packed, 1u << 20);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error().Message, "gzip: output larger than 1048576 bytes");
  // Exactly at the cap is still whole, concatenated members counted together.
  const std::string two = GZIPBytes("abc") + GZIPBytes("de");
  EXPECT_EQ(UnGZIPBytes(two, 5).value(), "abcde");
  EXPECT_FALSE(UnGZIPBytes(two, 4).has_value());
  EXPECT_EQ(UnGZIPBytes(packed).value().size(), zeros.size());
}

}  // namespace
}  // namespace gq::utils
