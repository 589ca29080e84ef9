/*
 * Decodes a WAV file held in memory to interleaved floats. New walks the RIFF chunks until the
 * first data chunk, checks the format fields, and builds a fresh file in a string from the checked
 * values and the whole frames present. libsndfile reads that string through the V callbacks, which
 * share one Memory cursor. The resulting WaveBlob keeps the samples and a frame count taken from
 * what was really decoded, so Length and Samples agree.
 */
#include "decoding/wav/wav.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <cstring>
#include <string>

namespace gq::decoding::wav {

namespace {

// Little-endian read; the caller must make sure that at + 4 bytes exist. Each byte goes through
// unsigned char first, because a signed char such as 0x80 would otherwise spread its sign bit over
// the higher bytes.
uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Read cursor over a borrowed string. The string must outlive the SNDFILE that uses it, and pos
// stays within 0 .. size.
struct Memory {
  const std::string* data;
  sf_count_t pos = 0;
};

sf_count_t VLength(void* user) {
  return static_cast<sf_count_t>(static_cast<Memory*>(user)->data->size());
}

sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->data->size());
  sf_count_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : size + offset;
  // Clamping keeps pos inside the string, which VRead relies on when it computes the remaining
  // length.
  if (p < 0) p = 0;
  if (p > size) p = size;
  m->pos = p;
  return p;
}

sf_count_t VRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->data->size());
  // Near the end this gives a short count, and 0 at the end, which the library takes as end of
  // file.
  const sf_count_t n = std::min(count, size - m->pos);
  if (n <= 0) return 0;
  std::memcpy(ptr, m->data->data() + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

sf_count_t VWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VTell(void* user) { return static_cast<Memory*>(user)->pos; }

}  // namespace

std::chrono::nanoseconds WaveBlob::Length() const {
  if (rate_ <= 0) return std::chrono::nanoseconds(0);
  // Multiplying first keeps the fraction: 2 frames at 8000 Hz give 2,000,000,000 / 8000 = 250,000
  // ns. A data chunk is below 4 GiB, so the product stays under 4.3e18 and fits in 64 bits.
  return std::chrono::nanoseconds(frames_ * 1'000'000'000 / rate_);
}

Result<std::vector<float>> WaveBlob::Samples() const { return samples_; }

Result<std::unique_ptr<WaveBlob>> New(std::string_view b) {
  if (b.size() < 4 || b.substr(0, 4) != "RIFF") return Fail("wav: missing RIFF");
  if (b.size() < 12 || b.substr(8, 4) != "WAVE") return Fail("wav: missing WAVE");
  bool haveFmt = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  std::string_view data;
  bool haveData = false;
  size_t at = 12;
  // A tail shorter than a chunk header is ignored, and nothing after the first data chunk is
  // looked at.
  while (at + 8 <= b.size() && !haveData) {
    const std::string_view id = b.substr(at, 4);
    const uint64_t claimed = U32(b, at + 4);
    const size_t body = at + 8;
    const size_t avail = b.size() - body;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(claimed, avail));
    if (id == "fmt ") {
      // The fields below reach up to body + 15, so 16 bytes must be present after clamping.
      if (size < 16) return Fail("wav: bad fmt size");
      format = U16(b, body);
      channels = U16(b, body + 2);
      rate = U32(b, body + 4);
      blockAlign = U16(b, body + 12);
      bits = U16(b, body + 14);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) return Fail("wav: unexpected fmt chunk");
      data = b.substr(body, size);
      haveData = true;
    }
    // Chunks start at even offsets: a 3-byte body is followed by one pad byte. This can step one
    // past the end, which the loop condition catches.
    at = body + size + (size & 1);
  }
  if (!haveFmt) return Fail("wav: missing fmt chunk");
  if (!haveData) return Fail("wav: missing data chunk");
  if (format != 1 && format != 3)
    return Fail(fmt::format("wav: unknown audio format: {:02x}", format));
  const bool ok = (format == 1 && (bits == 8 || bits == 16)) || (format == 3 && bits == 32);
  if (!ok) return Fail(fmt::format("wav: unknown bits per sample: {}", bits));
  if (channels == 0) return Fail("wav: no channels");
  if (rate == 0) return Fail("wav: bad sample rate: 0");
  (void)blockAlign;

  auto blob = std::make_unique<WaveBlob>();
  blob->channels_ = channels;
  blob->rate_ = rate;
  // Cannot be zero, since channels and bits were checked above; the division below depends on
  // that.
  const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
  // Rounds down to whole frames: 6 bytes of 16-bit stereo make one frame of 4 bytes.
  const size_t frames = data.size() / frameBytes;
  blob->frames_ = static_cast<int64_t>(frames);
  if (frames == 0) return blob;

  // A clean header over the bytes present, so that the reader never trusts a claimed size.
  std::string clean = "RIFF";
  const auto dataBytes = static_cast<uint32_t>(frames * frameBytes);
  // 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk header (8).
  Put32(clean, 36 + dataBytes);
  clean += "WAVEfmt ";
  Put32(clean, 16);
  Put16(clean, format);
  Put16(clean, channels);
  Put32(clean, rate);
  Put32(clean, static_cast<uint32_t>(rate * frameBytes));
  Put16(clean, static_cast<uint16_t>(frameBytes));
  Put16(clean, bits);
  clean += "data";
  Put32(clean, dataBytes);
  clean.append(data.substr(0, dataBytes));

  // Both clean and mem are used through raw pointers until sf_close.
  Memory mem{&clean};
  SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
  // No handle exists after a failed open, so the error is asked for with a null one.
  if (!f) return Fail(fmt::format("wav: {}", sf_strerror(nullptr)));
  // sf_readf_float counts frames but writes frames * channels floats.
  blob->samples_.resize(frames * channels);
  const sf_count_t got = sf_readf_float(f, blob->samples_.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  // A short or failed read shrinks the list, and frames_ follows it.
  blob->samples_.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * channels);
  blob->frames_ = std::max<sf_count_t>(got, 0);
  return blob;
}

}  // namespace gq::decoding::wav
