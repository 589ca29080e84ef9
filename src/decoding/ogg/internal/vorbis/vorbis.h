#pragma once
// A push-data Ogg Vorbis decoder over bytes held in memory. Blocks start at 2,048 bytes and double
// while the decoder asks for more; at the end of the data the decoder is handed what remains, so
// the tail of a stream (and a stream shorter than one block) is decoded too.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

struct stb_vorbis;

namespace gq::decoding::vorbis {

// The end-of-data errors of Decode: "EOF" when no byte was left, "unexpected EOF" when a block
// could not be used.
bool IsEndOfData(const Error& e);

class Vorbis {
 public:
  ~Vorbis();
  Vorbis(const Vorbis&) = delete;
  Vorbis& operator=(const Vorbis&) = delete;

  // The next frame: channels x samples floats, interleaved.
  Result<std::vector<float>> Decode();
  void Close();

  int64_t Channels = 0;
  int64_t SampleRate = 0;

 private:
  friend Result<std::unique_ptr<Vorbis>> New(std::string data);
  Vorbis() = default;
  // Up to `want` bytes from the read-ahead and the source; fewer only at the end of the data.
  std::string Read(size_t want);
  void PutBack(std::string_view unused);
  Status CheckError();

  std::string data_;
  size_t pos_ = 0;
  std::string buf_;
  stb_vorbis* v_ = nullptr;
};

Result<std::unique_ptr<Vorbis>> New(std::string data);

// The length of a whole stream held in memory, cut to whole seconds.
Result<std::chrono::seconds> Length(std::string_view data);

}  // namespace gq::decoding::vorbis
