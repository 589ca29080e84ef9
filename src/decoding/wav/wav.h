#pragma once
// WAV files held in memory: 8- and 16-bit integer PCM and 32-bit float, read into floats in -1
// .. 1.
//
// The RIFF header is checked first ("fmt " before "data", a fmt chunk of at least 16 bytes, format
// codes 1 and 3, the supported bit counts, at least one channel); chunk sizes are claims, so only
// the bytes present are read.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::decoding::wav {

class WaveBlob {
 public:
  int64_t Channels() const { return channels_; }
  int64_t SampleRate() const { return rate_; }
  std::chrono::nanoseconds Length() const;
  // Every sample of every channel, frames interleaved.
  Result<std::vector<float>> Samples() const;
  // The same list as Samples.
  Result<std::vector<float>> SamplesMono() const { return Samples(); }

 private:
  friend Result<std::unique_ptr<WaveBlob>> New(std::string_view bytes);
  int64_t channels_ = 0;
  int64_t rate_ = 0;
  int64_t frames_ = 0;
  std::vector<float> samples_;
};

Result<std::unique_ptr<WaveBlob>> New(std::string_view bytes);

}  // namespace gq::decoding::wav
