/*
 * Tests the WAV reader on files built in memory. Fmt and Chunk make single chunks, Riff wraps them
 * in the outer header, and New parses the result. The tests cover sample scaling for the three
 * encodings, the exact message of each header error, and data whose claimed or actual size does
 * not fit whole frames.
 */
#include "decoding/wav/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gq::decoding::wav {
namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds a fmt chunk. A size above 16 is filled up with zeros; a smaller one changes only the size
// field, so the caller has to cut the body to match.
std::string Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                uint32_t size = 16) {
  std::string c = "fmt ";
  Put32(c, size);
  Put16(c, format);
  Put16(c, channels);
  Put32(c, rate);
  Put32(c, rate * channels * bits / 8);
  Put16(c, static_cast<uint16_t>(channels * bits / 8));
  Put16(c, bits);
  for (uint32_t i = 16; i < size; ++i) c.push_back(0);
  return c;
}

// A negative claimed size writes the true one; another value lets the header disagree with the
// body. The pad byte after an odd body is not counted in the size.
std::string Chunk(const std::string& id, const std::string& body, int64_t claimed = -1) {
  std::string c = id;
  Put32(c, claimed < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimed));
  c += body;
  if (body.size() % 2) c.push_back(0);
  return c;
}

std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  // The RIFF size covers the four bytes of "WAVE" as well as the chunks.
  Put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

std::string Pcm16(std::initializer_list<int16_t> v) {
  std::string s;
  for (int16_t x : v) Put16(s, static_cast<uint16_t>(x));
  return s;
}

TEST(Wav, IntegerAndFloatSamplesInMinusOneToOne) {
  auto b16 = New(Riff(Fmt(1, 1, 44100, 16) + Chunk("data", Pcm16({0, -32768, 16384, 32767}))));
  ASSERT_TRUE(b16) << b16.error().Message;
  EXPECT_EQ((*b16)->Channels(), 1);
  EXPECT_EQ((*b16)->SampleRate(), 44100);
  auto s = (*b16)->Samples();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 4u);
  EXPECT_FLOAT_EQ((*s)[0], 0.0f);
  EXPECT_FLOAT_EQ((*s)[1], -1.0f);
  EXPECT_FLOAT_EQ((*s)[2], 0.5f);
  // 16-bit values are divided by 32768, so 32767 gives 0.99997 and not quite 1.
  EXPECT_NEAR((*s)[3], 1.0f, 1e-4);
  EXPECT_EQ(*(*b16)->SamplesMono(), *s);

  // 8-bit samples are unsigned with 0x80 as silence: 0xC0 gives (192 - 128) / 128 = 0.5. The
  // explicit length of 4 is needed because the data holds a zero byte.
  auto b8 = New(Riff(Fmt(1, 2, 8000, 8) + Chunk("data", std::string("\x80\x00\xff\xc0", 4))));
  ASSERT_TRUE(b8) << b8.error().Message;
  auto s8 = *(*b8)->Samples();
  ASSERT_EQ(s8.size(), 4u);
  EXPECT_FLOAT_EQ(s8[0], 0.0f);
  EXPECT_FLOAT_EQ(s8[1], -1.0f);
  EXPECT_NEAR(s8[2], 1.0f, 1e-2);
  EXPECT_FLOAT_EQ(s8[3], 0.5f);
  // Four bytes in two channels are 2 frames, and 2 / 8000 s is 250 microseconds.
  EXPECT_EQ((*b8)->Length(), std::chrono::microseconds(250));

  std::string floats;
  for (float f : {0.25f, -0.75f}) {
    uint32_t u;
    // Copies the bit pattern, so that Put32 can store it in little-endian order on any host.
    std::memcpy(&u, &f, 4);
    Put32(floats, u);
  }
  // The unknown LIST chunk has an odd body, so data is found only if the walk skips both the chunk
  // and its pad byte.
  auto bf = New(Riff(Fmt(3, 1, 22050, 32) + Chunk("LIST", "abc") + Chunk("data", floats)));
  ASSERT_TRUE(bf) << bf.error().Message;
  EXPECT_EQ(*(*bf)->Samples(), (std::vector<float>{0.25f, -0.75f}));
}

TEST(Wav, HeaderErrors) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The order of checks matters to the messages: format code first, then bits, then channels. For
  // the short fmt chunk, 22 bytes are its 8-byte header and a body of 14.
  const std::vector<Case> cases = {
      {"RIFX", "wav: missing RIFF"},
      {"RIFF\x04\0\0\0WAVX", "wav: missing WAVE"},
      {Riff(Chunk("data", Pcm16({1})) + Fmt(1, 1, 8000, 16)), "wav: unexpected fmt chunk"},
      {Riff(Fmt(1, 1, 8000, 16, 14).substr(0, 22) + Chunk("data", Pcm16({1}))),
       "wav: bad fmt size"},
      {Riff(Fmt(2, 1, 8000, 16) + Chunk("data", Pcm16({1}))), "wav: unknown audio format: 02"},
      {Riff(Fmt(0xFFFE, 1, 8000, 16) + Chunk("data", Pcm16({1}))),
       "wav: unknown audio format: fffe"},
      {Riff(Fmt(1, 1, 8000, 24) + Chunk("data", Pcm16({1}))), "wav: unknown bits per sample: 24"},
      {Riff(Fmt(3, 1, 8000, 16) + Chunk("data", Pcm16({1}))), "wav: unknown bits per sample: 16"},
      {Riff(Fmt(1, 0, 8000, 16) + Chunk("data", Pcm16({1}))), "wav: no channels"},
      {Riff(Fmt(1, 1, 8000, 16)), "wav: missing data chunk"},
  };
  for (const Case& c : cases) {
    auto b = New(c.bytes);
    ASSERT_FALSE(b) << c.error;
    // The whole text is compared, including the format code in at least two hex digits: 2 becomes
    // 02, 0xFFFE becomes fffe.
    EXPECT_EQ(b.error().Message, c.error);
  }
}

TEST(Wav, ClaimedSizesBeyondTheBytesAreNotTrusted) {
  // The data chunk claims 4 GB; only the four bytes present are read.
  auto b = New(Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Pcm16({100, 200}), 0xFFFFFFF0)));
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ((*b)->Samples()->size(), 2u);
  // A half frame at the end is dropped; a data chunk without frames gives no samples.
  auto odd = New(Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Pcm16({1, 2, 3}))));
  ASSERT_TRUE(odd);
  // Three 16-bit values are 6 bytes; a stereo frame takes 4, so one frame with two samples
  // remains.
  EXPECT_EQ(odd->get()->Samples()->size(), 2u);
  auto empty = New(Riff(Fmt(1, 1, 8000, 16) + Chunk("data", "")));
  // No frames is a success with an empty list, not an error.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->get()->Samples()->empty());
}

}  // namespace
}  // namespace gq::decoding::wav
