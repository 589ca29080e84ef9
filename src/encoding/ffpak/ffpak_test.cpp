/*
 * Checks the escaping in both directions with fixed pairs, with input the packer would not
 * produce, and with random strings that must survive the round trip and keep the promised byte
 * range and length.
 */
#include "encoding/ffpak/ffpak.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace gq::ffpak {
namespace {

// Builds a string from byte values. Appending one at a time keeps zero bytes, which a C string
// literal would end at.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(FFPak, EscapesControlBytesAndTheLead) {
  struct Case {
    std::string plain, packed;
  } cases[] = {
      {B({0x00, 0x0D, 0x0A, 0x1F, 0x20, 0x7F, 0xFE, 0xFF}),
       B({0xFF, 0x80, 0xFF, 0x8D, 0xFF, 0x8A, 0xFF, 0x9F, 0x20, 0x7F, 0xFE, 0xFF, 0x7F})},
      {"", ""},
      {"plain text", "plain text"},
      {B({0x0D, 0x0A}), B({0xFF, 0x8D, 0xFF, 0x8A})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FFPack(c.plain), c.packed);
    EXPECT_EQ(FFUnpack(c.packed), c.plain);
  }
}

TEST(FFPak, UnpackKeepsAFinalLoneLeadAndTakesAnyPairedByte) {
  EXPECT_EQ(FFUnpack(B({'a', 0xFF})), B({'a', 0xFF}));
  EXPECT_EQ(FFUnpack(B({0xFF})), B({0xFF}));
  EXPECT_EQ(FFUnpack(B({0xFF, 0x41})), B({0xC1}));
  // The first two bytes form a pair, 0xFF ^ 0x80 = 0x7F; the third has no partner left and stays.
  EXPECT_EQ(FFUnpack(B({0xFF, 0xFF, 0xFF})), B({0x7F, 0xFF}));
}

TEST(FFPak, EveryByteStringRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(FFUnpack(FFPack(all)), all);
  EXPECT_EQ(FFUnpack(FFPack(all + all)), all + all);

  // The fixed seed gives the same strings on each run, so a failure can be repeated. Length 0 is
  // in the range.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 64);
  for (int i = 0; i < 2000; ++i) {
    std::string s(static_cast<std::size_t>(len(gen)), '\0');
    for (char& c : s) c = static_cast<char>(byte(gen));
    const std::string packed = FFPack(s);
    ASSERT_EQ(FFUnpack(packed), s);
    for (const char c : packed) ASSERT_GE(static_cast<unsigned char>(c), 0x20);
    ASSERT_LE(packed.size(), 2 * s.size());
  }
}

}  // namespace
}  // namespace gq::ffpak
