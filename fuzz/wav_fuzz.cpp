// WAV files: the header, and every sample.
#include "decoding/decoding.h"
#include "decoding/wav/wav.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto w = gq::decoding::wav::New(gq::fuzz::Text(data, size));
  // Bytes refused as a WAV end the run here; the reads below need an opened file.
  if (!w) return 0;
  (void)(*w)->Length();
  (void)(*w)->Samples();
  (void)(*w)->SamplesMono();
  return 0;
}

namespace {
// Writes the low byte first, as RIFF wants: 36 in four bytes becomes 24 00 00 00 in hex.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string Wav(uint16_t format, uint16_t channels, uint16_t bits, uint32_t rate,
                const std::string& samples) {
  std::string s = "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file. The 36 is 4 for "WAVE", 24 for the
  // format chunk and 8 for the data chunk's header; with 8 bytes of samples the field holds 44.
  Put(s, static_cast<uint32_t>(36 + samples.size()), 4);
  s += "WAVEfmt ";
  Put(s, 16, 4);
  Put(s, format, 2);
  Put(s, channels, 2);
  Put(s, rate, 4);
  // Bytes per second, then bytes per frame: 8000 Hz, 2 channels and 16 bits give 32000 and 4.
  Put(s, rate * channels * bits / 8, 4);
  Put(s, static_cast<uint16_t>(channels * bits / 8), 2);
  Put(s, bits, 2);
  s += "data";
  Put(s, static_cast<uint32_t>(samples.size()), 4);
  return s + samples;
}
}  // namespace

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  // Two stereo frames of 16 bits. The length is passed because the samples contain zero bytes.
  PutSeed(dir, "pcm16.wav",
          Wav(1, 2, 16, 8000, std::string("\x00\x80\xff\x7f\x00\x00\x10\x20", 8)));
  PutSeed(dir, "pcm8.wav", Wav(1, 1, 8, 11025, "\x80\x00\xff\x40"));
  PutSeed(dir, "float.wav",
          Wav(3, 1, 32, 44100, std::string("\x00\x00\x80\x3f\x00\x00\x00\x00", 8)));
}
