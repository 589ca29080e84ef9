// Ogg Vorbis streams: opening, the length, and decoding whole.
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "decoding/decoding.h"
#include "decoding/ogg/ogg.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Decoded sound grows far past the input; a smaller cap keeps a run's memory in bounds.
  static const bool capped = (gq::decoding::ogg::SetMaxSampleFloats(int64_t{1} << 22), true);
  (void)capped;
  auto o = gq::decoding::ogg::New(gq::fuzz::Text(data, size));
  if (!o) return 0;
  (void)(*o)->Samples();
  (void)(*o)->SamplesMonoWithV(0.5f);
  return 0;
}

namespace {
// A stream of a sine, made by libsndfile as the tests make theirs.
std::string Ogg(double seconds, int channels, int rate) {
  const auto path = std::filesystem::temp_directory_path() / "gq-fuzz-seed.ogg";
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  const auto frames = static_cast<int64_t>(seconds * rate);
  std::vector<float> d(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c)
      d[static_cast<size_t>(i * channels + c)] = 0.4f * std::sin(0.05f * i * (c + 1));
  }
  sf_writef_float(f, d.data(), frames);
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}
}  // namespace

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  PutSeed(dir, "mono.ogg", Ogg(0.05, 1, 8000));
  PutSeed(dir, "stereo.ogg", Ogg(0.2, 2, 22050));
}
