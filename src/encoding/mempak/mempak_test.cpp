/*
 * Checks the request and block formats against exact bytes, then by decoding or unzipping what was
 * encoded. Requests are also laid end to end to show that Used leads from one to the next, and the
 * limits are tried on both sides.
 */
#include "encoding/mempak/mempak.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/gzip.h"

namespace gq::mempak {
namespace {

TEST(Mempak, EncodesRequestsInTheFewestBytes) {
  struct Case {
    int64_t address;
    uint64_t value;
    bool read;
    Bytes want;
  };
  // The cases sit on width borders: address 0xFF takes one byte and 0x100 two. The read of a
  // five-byte value has 4 in its low header bits but sends a single 0.
  const std::vector<Case> cases = {
      {0x10, 0x1234, false, {0x01, 0x10, 0x34, 0x12}},
      {0x1234, 0, true, {0x28, 0x34, 0x12, 0x00}},
      {0xFF, 0xFF, false, {0x00, 0xFF, 0xFF}},
      {0x100, 0x100, false, {0x09, 0x00, 0x01, 0x00, 0x01}},
      {0x10, 0xFFFFFFFFFFull, true, {0x24, 0x10, 0x00}},
      {0xFFFFFFFF, 0, false, {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    auto got = Encode(0, c.address, c.value, c.read);
    ASSERT_TRUE(got) << c.address;
    EXPECT_EQ(*got, c.want) << c.address;
  }
  // The longest request: 1 header byte, 4 for the address and 8 for the value. Its header is 7 |
  // (3 << 3) = 0x1F.
  auto big = Encode(0, 0x1000000, 1ull << 63, false);
  ASSERT_TRUE(big);
  ASSERT_EQ(big->size(), 13u);
  EXPECT_EQ((*big)[0], 0x1F);
}

TEST(Mempak, DecodeRoundTripsAndStepsThroughRequests) {
  const std::vector<Request> sent = {
      {0, 0x10, 0x1234, false, 0},
      {0, 0x1234, 0, true, 0},
      {0, 0xFFFFFFFF, ~0ull, false, 0},
      {0, 0, 0, false, 0},
  };
  Bytes stream;
  for (const Request& r : sent) {
    // Slot 7 goes in, yet Decode gives 0, since the slot isn't part of the bytes. The read in the
    // list has value 0 because its value would be lost as well.
    auto bytes = Encode(7, static_cast<int64_t>(r.Address), r.Value, r.Read);
    ASSERT_TRUE(bytes);
    stream.insert(stream.end(), bytes->begin(), bytes->end());
  }
  size_t at = 0;
  for (const Request& r : sent) {
    auto got = Decode(std::span<const uint8_t>(stream).subspan(at));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Slot, 0);
    EXPECT_EQ(got->Address, r.Address);
    EXPECT_EQ(got->Value, r.Value);
    EXPECT_EQ(got->Read, r.Read);
    at += got->Used;
  }
  EXPECT_EQ(at, stream.size());
}

TEST(Mempak, DecodeRefusesShortInput) {
  // Besides the empty input, these lack the second value byte, the closing 0 of a read, and
  // everything after the header.
  const std::vector<Bytes> cases = {{}, {0x01, 0x10, 0x34}, {0x28, 0x34, 0x12}, {0x18}};
  for (const Bytes& c : cases) {
    auto got = Decode(c);
    ASSERT_FALSE(got) << c.size();
    EXPECT_EQ(got.error().Message, "Too little data for mempak value");
  }
}

TEST(Mempak, RefusesWhatTheFormatCannotHold) {
  EXPECT_FALSE(Encode(0, -1, 0, false));
  EXPECT_FALSE(Encode(0, 0x100000000ll, 0, false));
  const std::vector<uint64_t> words(3, 1);
  EXPECT_FALSE(EncodeBlock(0, -5, words));
  EXPECT_FALSE(EncodeBlock(0, 0x1000000, words));
  EXPECT_TRUE(EncodeBlock(0, 0xFFFFFF, words));
  const std::vector<uint64_t> too_many(65536, 0);
  EXPECT_FALSE(PackSliceUints(too_many));
  EXPECT_FALSE(EncodeBlock(0, 0, too_many));
  const std::vector<uint64_t> most(65535, 0);
  auto packed = PackSliceUints(most);
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)[0], 0xFF);
  EXPECT_EQ((*packed)[1], 0xFF);
}

// The caller gives the offset of the gzip stream: 2 skips the count, 5 skips a block's address and
// count.
std::string Unpack(const Bytes& bytes, size_t from) {
  auto planes = utils::UnGZIPBytes(
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from));
  EXPECT_TRUE(planes);
  return planes ? *planes : std::string();
}

TEST(Mempak, WordListsPackAsBytePlanes) {
  // The bytes are chosen so that plane k holds k + 1 and then 0x18 - k, which shows a swap of
  // planes or of words.
  const std::vector<uint64_t> words = {0x0807060504030201ull, 0x1112131415161718ull};
  auto packed = PackSliceUints(words);
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)[0], 2);
  EXPECT_EQ((*packed)[1], 0);
  const std::string planes = Unpack(*packed, 2);
  ASSERT_EQ(planes.size(), 16u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(static_cast<uint8_t>(planes[2 * k]), k + 1) << k;
    EXPECT_EQ(static_cast<uint8_t>(planes[2 * k + 1]), 0x18 - k) << k;
  }

  auto block = EncodeBlock(0, 0x123456, words);
  ASSERT_TRUE(block);
  EXPECT_EQ((*block)[0], 0x56);
  EXPECT_EQ((*block)[1], 0x34);
  EXPECT_EQ((*block)[2], 0x12);
  EXPECT_EQ(Unpack(*block, 5), planes);

  auto empty = PackSliceUints({});
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[0], 0);
  EXPECT_EQ((*empty)[1], 0);
  // An empty list still carries a gzip stream, one that expands to nothing.
  EXPECT_EQ(Unpack(*empty, 2), "");
}

}  // namespace
}  // namespace gq::mempak
