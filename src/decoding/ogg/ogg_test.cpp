#include "decoding/ogg/ogg.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decoding/ogg/internal/vorbis/vorbis.h"

namespace gq::decoding::ogg {
namespace {

// An Ogg Vorbis stream of a 440 Hz sine (the right channel at half level), made by libsndfile.
std::string MakeOgg(double seconds, int channels, int rate = 44100) {
  const auto path =
      std::filesystem::path(::testing::TempDir()) /
      ("fixture_" + std::to_string(channels) + "_" + std::to_string(seconds) + ".ogg");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return {};
  const auto frames = static_cast<int64_t>(seconds * rate);
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    const float v = 0.5f * static_cast<float>(std::sin(2 * 3.141592653589793 * 440 * i / rate));
    for (int c = 0; c < channels; ++c)
      data[static_cast<size_t>(i * channels + c)] = c == 0 ? v : v / 2;
  }
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  return ss.str();
}

// The CRC of an Ogg page: polynomial 0x04C11DB7, no reflection, taken with the CRC field zeroed.
uint32_t PageCrc(const std::string& page) {
  uint32_t crc = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    const auto byte = static_cast<uint8_t>(i >= 22 && i < 26 ? 0 : page[i]);
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The stream with its comment count set to `count` and the page's CRC made good again, so that
// the decoder reads the claim instead of skipping a broken page.
std::string WithCommentCount(std::string ogg, uint32_t count) {
  const size_t packet = ogg.find("\x03vorbis");
  if (packet == std::string::npos) return {};
  const size_t page = ogg.rfind("OggS", packet);
  const auto at = [&](size_t i) { return static_cast<uint8_t>(ogg[i]); };
  const size_t segments = at(page + 26);
  size_t length = 27 + segments;
  for (size_t i = 0; i < segments; ++i) length += at(page + 27 + i);
  const size_t vendor = packet + 7;
  const uint32_t vendorLength =
      at(vendor) | at(vendor + 1) << 8 | at(vendor + 2) << 16 | uint32_t{at(vendor + 3)} << 24;
  const size_t field = vendor + 4 + vendorLength;
  for (int i = 0; i < 4; ++i) ogg[field + i] = static_cast<char>(count >> (8 * i));
  const uint32_t crc = PageCrc(ogg.substr(page, length));
  for (int i = 0; i < 4; ++i) ogg[page + 22 + i] = static_cast<char>(crc >> (8 * i));
  return ogg;
}

TEST(Ogg, DecodesMonoAndStereoWithTheirTails) {
  const std::string mono = MakeOgg(3.9, 1);
  ASSERT_FALSE(mono.empty());
  auto m = New(mono);
  ASSERT_TRUE(m) << m.error().Message;
  EXPECT_EQ((*m)->Channels(), 1);
  EXPECT_EQ((*m)->SampleRate(), 44100);
  EXPECT_EQ((*m)->Length(), std::chrono::seconds(3));  // cut to whole seconds
  auto s = (*m)->Samples();
  ASSERT_TRUE(s) << s.error().Message;
  // The whole stream, its last partial block included: 3.9 s of frames.
  EXPECT_NEAR(static_cast<double>(s->size()), 3.9 * 44100, 50);
  float peak = 0;
  for (float x : *s) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f, 0.05f);

  const std::string stereo = MakeOgg(1.5, 2);
  auto st = New(stereo);
  ASSERT_TRUE(st) << st.error().Message;
  EXPECT_EQ((*st)->Channels(), 2);
  auto all = (*st)->Samples();
  auto left = (*st)->SamplesMono();
  ASSERT_TRUE(all && left);
  EXPECT_EQ(all->size(), 2 * left->size());
  EXPECT_NEAR(static_cast<double>(left->size()), 1.5 * 44100, 50);
  for (size_t i = 0; i < left->size(); i += 997) EXPECT_EQ((*left)[i], (*all)[2 * i]);
  auto quiet = (*st)->SamplesMonoWithV(0.5f);
  ASSERT_TRUE(quiet);
  for (size_t i = 0; i < left->size(); i += 997) EXPECT_FLOAT_EQ((*quiet)[i], (*left)[i] * 0.5f);
}

TEST(Ogg, ShortStreamsOpen) {
  // Far shorter than one 2,048-byte block.
  const std::string tiny = MakeOgg(0.01, 1, 8000);
  ASSERT_FALSE(tiny.empty());
  ASSERT_LT(tiny.size(), 4096u);
  auto t = New(tiny);
  ASSERT_TRUE(t) << t.error().Message;
  auto s = (*t)->Samples();
  ASSERT_TRUE(s);
  EXPECT_NEAR(static_cast<double>(s->size()), 80, 10);
}

TEST(Ogg, DamagedStreamsAreAnsweredWithErrors) {
  const std::string good = MakeOgg(2, 2);
  ASSERT_FALSE(good.empty());
  // A comment count of 0xFFFFFFFF (and others past what the packet holds) cannot be met.
  for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000u}) {
    const std::string bad = WithCommentCount(good, count);
    ASSERT_EQ(bad.size(), good.size());
    auto b = New(bad);
    ASSERT_FALSE(b) << count;
    EXPECT_EQ(b.error().Message, "vorbis: cannot open the sound: bad stream headers (20)") << count;
  }
  // The same edit with the count it had leaves a stream that decodes as before.
  auto same = New(WithCommentCount(good, 1));
  ASSERT_TRUE(same) << same.error().Message;
  auto full = New(good);
  ASSERT_TRUE(full);
  const auto all = (*full)->Samples();
  ASSERT_TRUE(all);
  EXPECT_EQ(*(*same)->Samples(), *all);

  // Cut inside the headers: the end of the data; cut inside the sound: what stands before the cut.
  // The first page with a granule position holds sound; the pages before it, the headers.
  size_t audio = 0;
  while ((audio = good.find("OggS", audio + 1)) != std::string::npos &&
         good.substr(audio + 6, 8) == std::string(8, '\0')) {
  }
  ASSERT_NE(audio, std::string::npos);
  for (size_t cut :
       {size_t{30}, size_t{200}, audio, audio + 100, good.size() / 2, good.size() - 10}) {
    auto c = New(good.substr(0, cut));
    if (!c) {
      EXPECT_TRUE(vorbis::IsEndOfData(c.error())) << cut << ": " << c.error().Message;
      EXPECT_LT(cut, audio) << cut;
      continue;
    }
    auto s = (*c)->Samples();
    ASSERT_TRUE(s) << cut << ": " << s.error().Message;
    EXPECT_LT(s->size(), all->size()) << cut;
    for (size_t i = 0; i < s->size(); i += 4099)
      EXPECT_NEAR((*s)[i], (*all)[i], 1e-6) << cut << " at " << i;
  }
}

TEST(Ogg, DamagedPagesInTheSoundAreSkipped) {
  const std::string good = MakeOgg(10, 1);
  auto full = New(good);
  ASSERT_TRUE(full);
  const auto all = (*full)->Samples();
  ASSERT_TRUE(all);
  std::vector<size_t> pages;
  for (size_t at = good.find("OggS"); at != std::string::npos; at = good.find("OggS", at + 1))
    pages.push_back(at);
  ASSERT_GE(pages.size(), 6u);
  // A page whose CRC no longer holds is passed over; the sound goes on after it.
  std::string bad = good;
  const size_t page = pages[pages.size() / 2];
  bad[page + 40] = static_cast<char>(bad[page + 40] ^ 0x55);
  auto b = New(bad);
  ASSERT_TRUE(b) << b.error().Message;
  auto s = (*b)->Samples();
  ASSERT_TRUE(s) << s.error().Message;
  EXPECT_LT(s->size(), all->size());
  EXPECT_GT(s->size(), all->size() / 2);
}

TEST(Ogg, SoundsPastTheCapAreRefused) {
  const std::string ogg = MakeOgg(1, 2);
  auto o = New(ogg);
  ASSERT_TRUE(o);
  const int64_t before = MaxSampleFloats();
  struct Restore {
    int64_t v;
    ~Restore() { SetMaxSampleFloats(v); }
  } restore{before};
  SetMaxSampleFloats(44100);
  // Stereo: 88,200 floats; the first channel alone fits.
  auto all = (*o)->Samples();
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().Message, "vorbis: sound too long");
  auto mono = (*o)->SamplesMono();
  ASSERT_TRUE(mono) << mono.error().Message;
  EXPECT_EQ(mono->size(), 44100u);
}

TEST(Ogg, Errors) {
  // Each text says what failed and why, in the program's own words.
  struct Case {
    std::string bytes, opening, length;
  };
  const Case cases[] = {
      {std::string(64, '\0'), "vorbis: cannot open the sound: no Ogg page at the start (30)",
       "vorbis: cannot read the sound's length: no Ogg page at the start (30)"},
      {"OggS\x01" + std::string(59, '\0'),
       "vorbis: cannot open the sound: an unknown Ogg page version (31)",
       "vorbis: cannot read the sound's length: an unknown Ogg page version (31)"},
      {"OggS" + std::string(60, '\0'),
       "vorbis: cannot open the sound: not the first page of a Vorbis stream (34)",
       "vorbis: cannot read the sound's length: not the first page of a Vorbis stream (34)"},
  };
  for (const Case& c : cases) {
    auto opened = vorbis::New(c.bytes);
    ASSERT_FALSE(opened) << c.opening;
    EXPECT_EQ(opened.error().Message, c.opening);
    auto len = vorbis::Length(c.bytes);
    ASSERT_FALSE(len) << c.length;
    EXPECT_EQ(len.error().Message, c.length);
  }
  auto e = vorbis::New("");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message, "EOF");
  // A stream cut inside its headers cannot open.
  const std::string cut = MakeOgg(1, 1).substr(0, 100);
  auto c = vorbis::New(cut);
  ASSERT_FALSE(c);
  EXPECT_TRUE(vorbis::IsEndOfData(c.error())) << c.error().Message;
  EXPECT_EQ(DurationText(std::chrono::seconds(3)), "3s");
  EXPECT_EQ(DurationText(std::chrono::seconds(65)), "1m5s");
  EXPECT_EQ(DurationText(std::chrono::seconds(3602)), "1h0m2s");
}

}  // namespace
}  // namespace gq::decoding::ogg
