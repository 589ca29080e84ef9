#pragma once
// An Ogg Vorbis decoder over bytes held in memory, on the reference decoder (libvorbisfile). The
// whole stream is decoded, its tail and streams shorter than one page included. Damaged streams
// are answered with errors; the error texts carry the numbers below, whatever the library said:
//   20 bad headers, 21 a damaged stream, 30 no capture pattern at the start, 31 an unknown page
//   version, 34 a first page that does not begin a stream, 3 out of memory, 4 unsupported.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::decoding::vorbis {

// The end-of-data errors: "EOF" when no byte was left, "unexpected EOF" when the data ended
// before the stream's headers did.
bool IsEndOfData(const Error& e);

class Vorbis {
 public:
  ~Vorbis();
  Vorbis(const Vorbis&) = delete;
  Vorbis& operator=(const Vorbis&) = delete;

  // The next frames: channels x samples floats, interleaved; "EOF" after the last. A chained
  // stream goes on into its next part while that keeps the channels and rate of the first.
  Result<std::vector<float>> Decode();
  // Releases the decoder; a second call does nothing.
  void Close();

  int64_t Channels = 0;
  int64_t SampleRate = 0;

 private:
  struct State;
  friend Result<std::unique_ptr<Vorbis>> New(std::string data);
  Vorbis();

  std::unique_ptr<State> s_;
};

Result<std::unique_ptr<Vorbis>> New(std::string data);

// The length of a whole stream held in memory, cut to whole seconds.
Result<std::chrono::seconds> Length(std::string_view data);

}  // namespace gq::decoding::vorbis
