#include "decoding/ogg/internal/vorbis/vorbis.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

#include <fmt/format.h>

#include <cmath>

namespace gq::decoding::vorbis {

namespace {
constexpr size_t kFirstBlock = 2048;
constexpr int kNeedMoreData = 1;  // VORBIS_need_more_data
const char* const kEOF = "EOF";
const char* const kUnexpectedEOF = "unexpected EOF";
}  // namespace

bool IsEndOfData(const Error& e) { return e.Message == kEOF || e.Message == kUnexpectedEOF; }

Vorbis::~Vorbis() { Close(); }

void Vorbis::Close() {
  if (v_) stb_vorbis_close(v_);
  v_ = nullptr;
}

std::string Vorbis::Read(size_t want) {
  std::string block;
  const size_t fromBuf = std::min(want, buf_.size());
  block.assign(buf_, 0, fromBuf);
  buf_.erase(0, fromBuf);
  const size_t fromSrc = std::min(want - block.size(), data_.size() - pos_);
  block.append(data_, pos_, fromSrc);
  pos_ += fromSrc;
  return block;
}

void Vorbis::PutBack(std::string_view unused) { buf_.insert(0, unused); }

bool AtEnd(const std::string& buf, size_t pos, size_t size) { return buf.empty() && pos >= size; }

Status Vorbis::CheckError() {
  if (!v_) return {};
  const int e = stb_vorbis_get_error(v_);
  if (e != 0) return Fail(fmt::format("vorbis error: {}", e));
  return {};
}

Result<std::unique_ptr<Vorbis>> New(std::string data) {
  std::unique_ptr<Vorbis> d(new Vorbis());
  d->data_ = std::move(data);
  size_t blockSize = kFirstBlock;
  while (true) {
    if (AtEnd(d->buf_, d->pos_, d->data_.size())) {
      return Fail(d->data_.empty() ? kEOF : kUnexpectedEOF);
    }
    std::string block = d->Read(blockSize);
    const bool whole = block.size() == blockSize;
    int used = 0, err = 0;
    stb_vorbis* v = stb_vorbis_open_pushdata(reinterpret_cast<const unsigned char*>(block.data()),
                                             static_cast<int>(block.size()), &used, &err, nullptr);
    if (v) {
      d->PutBack(std::string_view(block).substr(static_cast<size_t>(used)));
      d->v_ = v;
      const stb_vorbis_info info = stb_vorbis_get_info(v);
      d->Channels = info.channels;
      d->SampleRate = info.sample_rate;
      if (auto st = d->CheckError(); !st) return std::unexpected(st.error());
      return d;
    }
    d->PutBack(block);
    if (err == kNeedMoreData) {
      // The end of the data: the decoder already had everything there was.
      if (!whole) return Fail(kUnexpectedEOF);
      blockSize *= 2;
      continue;
    }
    return Fail(fmt::format("vorbis: stb_vorbis_open_pushdata: {}", err));
  }
}

Result<std::vector<float>> Vorbis::Decode() {
  if (!v_) return Fail(kEOF);
  size_t blockSize = kFirstBlock;
  while (true) {
    if (AtEnd(buf_, pos_, data_.size())) return Fail(kEOF);
    std::string block = Read(blockSize);
    const bool whole = block.size() == blockSize;
    int channels = 0, samples = 0;
    float** output = nullptr;
    const int used = stb_vorbis_decode_frame_pushdata(
        v_, reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()),
        &channels, &output, &samples);
    PutBack(std::string_view(block).substr(static_cast<size_t>(std::max(used, 0))));
    if (used <= 0) {
      if (!whole) {
        // Nothing more can be decoded from what remains.
        buf_.clear();
        pos_ = data_.size();
        return Fail(kUnexpectedEOF);
      }
      blockSize *= 2;
      continue;
    }
    std::vector<float> out;
    if (samples > 0 && channels > 0 && output) {
      out.resize(static_cast<size_t>(channels) * static_cast<size_t>(samples));
      for (int s = 0; s < samples; ++s) {
        for (int c = 0; c < channels; ++c) {
          out[static_cast<size_t>(s) * channels + c] = output[c][s];
        }
      }
    }
    if (auto st = CheckError(); !st) return std::unexpected(st.error());
    return out;
  }
}

Result<std::chrono::seconds> Length(std::string_view data) {
  int err = 0;
  stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(data.data()),
                                         static_cast<int>(data.size()), &err, nullptr);
  if (!v) return Fail(fmt::format("vorbis: stb_vorbis_open_memory: {}", err));
  const float secs = stb_vorbis_stream_length_in_seconds(v);
  stb_vorbis_close(v);
  if (!std::isfinite(secs) || secs < 0) return std::chrono::seconds(0);
  return std::chrono::seconds(static_cast<int64_t>(secs));
}

}  // namespace gq::decoding::vorbis
