#pragma once
// Ogg Vorbis sounds held in memory, decoded whole into float samples.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "decoding/ogg/internal/vorbis/vorbis.h"

namespace gq::decoding::ogg {

// The most floats one sound decodes to; a sound that would give more is refused, since a few bytes
// of a stream can claim minutes of sound. The default holds about 25 minutes of 44.1 kHz stereo.
int64_t MaxSampleFloats();
void SetMaxSampleFloats(int64_t floats);

// "3s", "1m5s", "1h0m2s".
std::string DurationText(std::chrono::seconds d);

class VorbisBlob {
 public:
  int64_t Channels() const { return v_->Channels; }
  int64_t SampleRate() const { return v_->SampleRate; }
  std::chrono::nanoseconds Length() const { return d_; }
  // Decodes the whole stream: every channel interleaved.
  Result<std::vector<float>> Samples();
  // The first channel only.
  Result<std::vector<float>> SamplesMono();
  Result<std::vector<float>> SamplesMonoWithV(float volume);

 private:
  friend Result<std::unique_ptr<VorbisBlob>> New(std::string bytes);
  Result<std::vector<float>> DecodeAll(bool monoOnly);

  std::string bytes_;
  std::unique_ptr<vorbis::Vorbis> v_;
  std::chrono::nanoseconds d_{0};
};

Result<std::unique_ptr<VorbisBlob>> New(std::string bytes);

}  // namespace gq::decoding::ogg
