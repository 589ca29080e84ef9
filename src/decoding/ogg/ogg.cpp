/*
 * Decodes a whole Ogg Vorbis sound into one vector of floats, up to a cap shared by the process.
 * New opens the stream once to check it and to read its length, and keeps the bytes. Each request
 * for samples then opens a new decoder on those bytes and reads it to the end.
 */
#include "decoding/ogg/ogg.h"

#include <fmt/format.h>

#include <atomic>

#include "log/log.h"

namespace gq::decoding::ogg {

namespace {
std::atomic<int64_t> g_max_floats{int64_t{1} << 27};
}  // namespace

int64_t MaxSampleFloats() { return g_max_floats.load(); }
void SetMaxSampleFloats(int64_t floats) { g_max_floats.store(floats); }

// Units are split off from the largest down, and a zero below the first shown unit is kept: 3602 s
// is 1 h with 2 s left, so "1h0m2s".
std::string DurationText(std::chrono::seconds d) {
  int64_t s = d.count();
  const int64_t h = s / 3600;
  s %= 3600;
  const int64_t m = s / 60;
  s %= 60;
  if (h > 0) return fmt::format("{}h{}m{}s", h, m, s);
  if (m > 0) return fmt::format("{}m{}s", m, s);
  return fmt::format("{}s", s);
}

Result<std::unique_ptr<VorbisBlob>> New(std::string bytes) {
  auto len = vorbis::Length(bytes);
  auto v = vorbis::New(bytes);
  // The opening error goes first: a stream that fails both steps is reported as one that cannot be
  // opened.
  if (!v) return std::unexpected(v.error());
  if (!len) return std::unexpected(len.error());
  log::Verbosef("Length is %s\n", DurationText(*len).c_str());
  std::unique_ptr<VorbisBlob> b(new VorbisBlob());
  b->bytes_ = std::move(bytes);
  b->v_ = std::move(*v);
  b->d_ = *len;
  return b;
}

Result<std::vector<float>> VorbisBlob::DecodeAll(bool monoOnly) {
  // Each call decodes from the start of the stream.
  auto fresh = vorbis::New(bytes_);
  if (!fresh) return std::unexpected(fresh.error());
  // The old decoder is replaced only after the new one has opened, so the blob still has a decoder
  // after a failure.
  v_ = std::move(*fresh);
  std::vector<float> out;
  // At least 1, since ch is a divisor and a loop step below.
  const auto ch = static_cast<size_t>(std::max<int64_t>(v_->Channels, 1));
  while (true) {
    auto frame = v_->Decode();
    if (!frame) {
      if (vorbis::IsEndOfData(frame.error())) return out;
      return std::unexpected(frame.error());
    }
    // A stereo run of 8,192 floats adds 4,096 in mono.
    const size_t adds = monoOnly ? (frame->size() + ch - 1) / ch : frame->size();
    // Checked before the run is appended, so the result does not grow past the cap.
    if (static_cast<int64_t>(out.size() + adds) > MaxSampleFloats())
      return Fail("vorbis: sound too long");
    if (monoOnly) {
      // Channels are interleaved, so every ch-th float from 0 belongs to the first one.
      for (size_t i = 0; i < frame->size(); i += ch) out.push_back((*frame)[i]);
    } else {
      out.insert(out.end(), frame->begin(), frame->end());
    }
  }
}

Result<std::vector<float>> VorbisBlob::Samples() { return DecodeAll(false); }
Result<std::vector<float>> VorbisBlob::SamplesMono() { return DecodeAll(true); }

Result<std::vector<float>> VorbisBlob::SamplesMonoWithV(float volume) {
  auto s = SamplesMono();
  if (!s) return s;
  for (float& x : *s) x *= volume;
  return s;
}

}  // namespace gq::decoding::ogg
