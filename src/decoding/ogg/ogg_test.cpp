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
  const auto path = std::filesystem::path(::testing::TempDir()) /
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
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = c == 0 ? v : v / 2;
  }
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  return ss.str();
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

TEST(Ogg, Errors) {
  const std::string zeros(64, '\0');
  auto z = vorbis::New(zeros);
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().Message, "vorbis: stb_vorbis_open_pushdata: 30");
  auto len = vorbis::Length(zeros);
  ASSERT_FALSE(len);
  EXPECT_EQ(len.error().Message, "vorbis: stb_vorbis_open_memory: 30");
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
