/*
 * Feeds bytes in memory to libvorbisfile through read, seek and tell callbacks, and turns its
 * results into this program's own errors. New and Length both go through Open, which checks the
 * first page by hand before the library sees the data. When the library refuses a stream,
 * HeadersCut scans the pages again to tell a cut stream from a broken one. After New, each Decode
 * call returns one interleaved run of frames until an "EOF" error ends the sound.
 */
#include "decoding/ogg/internal/vorbis/vorbis.h"

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gq::decoding::vorbis {

namespace {

// IsEndOfData compares error texts with these two, so end-of-data errors must carry them exactly,
// with no prefix.
const char* const kEOF = "EOF";
const char* const kUnexpectedEOF = "unexpected EOF";
constexpr int kFrameSamples = 4096;  // per channel, per Decode
constexpr long kScanChunk = 65536;
// The longest length the duration type holds, in seconds.
constexpr double kLongestSeconds = 9.0e9;

// These numbers appear in the error texts, so changing one changes what callers read.
enum Code : int {
  kOutOfMemory = 3,
  kUnsupported = 4,
  kBadHeaders = 20,
  kDamaged = 21,
  kNoCapturePattern = 30,
  kPageVersion = 31,
  kNotAFirstPage = 34,
};

// A read position over bytes owned elsewhere; the bytes must outlive it. pos stays within 0 ..
// data.size(), which the subtraction in ReadBytes relies on.
struct Source {
  std::string_view data;
  size_t pos = 0;
};

size_t ReadBytes(void* out, size_t size, size_t count, void* from) {
  auto* s = static_cast<Source*>(from);
  if (size == 0) return 0;
  // Whole items only, as with fread: with 10 bytes left and a size of 4, at most 2 items are
  // copied. A result of 0 tells the library that the data has ended.
  const size_t n = std::min(count, (s->data.size() - s->pos) / size);
  if (n > 0) std::memcpy(out, s->data.data() + s->pos, n * size);
  s->pos += n * size;
  return n;
}

int SeekBytes(void* from, ogg_int64_t offset, int whence) {
  auto* s = static_cast<Source*>(from);
  const auto size = static_cast<ogg_int64_t>(s->data.size());
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<ogg_int64_t>(s->pos);
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // The offset is checked before it is added, so the sum can neither overflow nor leave the data.
  // At position 40 of 100 bytes, SEEK_CUR takes -40 to 60; landing exactly on the end is allowed.
  if (offset < -base || offset > size - base) return -1;
  s->pos = static_cast<size_t>(base + offset);
  return 0;
}

long TellBytes(void* from) { return static_cast<long>(static_cast<Source*>(from)->pos); }

// There is no close callback, because the library does not own the bytes.
const ov_callbacks kCallbacks{ReadBytes, SeekBytes, nullptr, TellBytes};

// Whether the data ends before the three header packets of the stream its first page begins,
// with no damaged page on the way: a cut stream rather than a broken one.
bool HeadersCut(std::string_view data) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  // The stream state is set up only when the first page gives its serial number, so it must not be
  // cleared before that.
  bool haveStream = false;
  bool skipped = false;
  int packets = 0;
  size_t fed = 0;
  while (packets < 3) {
    ogg_page page;
    const int r = ogg_sync_pageout(&sync, &page);
    // Negative means bytes were skipped to find the next page, zero that more data is needed.
    if (r < 0) {
      skipped = true;
      continue;
    }
    if (r == 0) {
      // All bytes are handed over and no further page came out: the data ends here.
      if (fed == data.size()) break;
      const long n = static_cast<long>(std::min<size_t>(kScanChunk, data.size() - fed));
      char* buf = ogg_sync_buffer(&sync, n);
      if (!buf) break;
      std::memcpy(buf, data.data() + fed, static_cast<size_t>(n));
      ogg_sync_wrote(&sync, n);
      fed += static_cast<size_t>(n);
      continue;
    }
    if (!haveStream) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      haveStream = true;
    }
    // A page that this stream does not accept, such as one with another serial number, is passed
    // over without counting as damage.
    if (ogg_stream_pagein(&stream, &page) != 0) continue;
    ogg_packet packet;
    int q = 0;
    while (packets < 3 && (q = ogg_stream_packetout(&stream, &packet)) != 0) {
      // A gap between packets: a page was lost on the way.
      if (q < 0) {
        skipped = true;
      } else {
        ++packets;
      }
    }
  }
  if (haveStream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  // Three packets mean the headers were all there, so the library's refusal had another cause.
  return packets < 3 && !skipped;
}

// The reason a code stands for, in the words of an error text.
std::string_view ReasonOf(int code) {
  switch (code) {
    case kOutOfMemory:
      return "out of memory";
    case kUnsupported:
      return "a stream of a kind not supported";
    case kBadHeaders:
      return "bad stream headers";
    case kNoCapturePattern:
      return "no Ogg page at the start";
    case kPageVersion:
      return "an unknown Ogg page version";
    case kNotAFirstPage:
      return "not the first page of a Vorbis stream";
    default:
      return "damaged sound data";
  }
}

Error Failure(std::string_view what, int code) {
  return Error{fmt::format("vorbis: {}: {} ({})", what, ReasonOf(code), code)};
}

// Maps the library's codes to the numbers above. Codes not listed, such as a read error, count as
// damaged data.
int CodeOf(int ov) {
  switch (ov) {
    case OV_EFAULT:
      return kOutOfMemory;
    case OV_EIMPL:
      return kUnsupported;
    case OV_ENOTVORBIS:
      return kNotAFirstPage;
    case OV_EBADHEADER:
    case OV_EVERSION:
    case OV_ENOTAUDIO:
      return kBadHeaders;
    default:
      return kDamaged;
  }
}

// Opens the decoder on the bytes; `what` names the step in the error text.
Status Open(OggVorbis_File* vf, Source* src, std::string_view what) {
  const std::string_view d = src->data;
  if (d.empty()) return Fail(kEOF);
  const auto fail = [&](int code) { return std::unexpected(Failure(what, code)); };
  // The first page is checked here: the library would look past bytes that are no stream.
  const std::string_view magic = "OggS";
  // Data shorter than the magic is compared as far as it goes: "Og" passes here and is then
  // reported as "unexpected EOF", while "RI" is reported as having no Ogg page.
  const size_t m = std::min(d.size(), magic.size());
  if (d.substr(0, m) != magic.substr(0, m)) return fail(kNoCapturePattern);
  // The fixed part of an Ogg page header is 27 bytes, so bytes 4 and 5 can be read after this.
  if (d.size() < 27) return Fail(kUnexpectedEOF);
  if (d[4] != 0) return fail(kPageVersion);
  // Bit 0x02 of the header type marks the first page of a logical stream.
  if (!(static_cast<uint8_t>(d[5]) & 0x02)) return fail(kNotAFirstPage);
  const int r = ov_open_callbacks(src, vf, nullptr, 0, kCallbacks);
  if (r == 0) return {};
  // Asked only after the library has failed, so a good stream is not scanned twice.
  if (HeadersCut(d)) return Fail(kUnexpectedEOF);
  return fail(CodeOf(r));
}

}  // namespace

// src views data, and the library keeps a pointer to src. All three live in one heap object that
// stays in place, so these links hold for the decoder's whole life.
struct Vorbis::State {
  std::string data;
  Source src;
  OggVorbis_File vf{};
  bool open = false;
};

bool IsEndOfData(const Error& e) { return e.Message == kEOF || e.Message == kUnexpectedEOF; }

Vorbis::Vorbis() : s_(std::make_unique<State>()) {}

Vorbis::~Vorbis() { Close(); }

void Vorbis::Close() {
  // The flag keeps ov_clear from running twice, as the destructor calls Close again.
  if (s_ && s_->open) ov_clear(&s_->vf);
  if (s_) s_->open = false;
}

Result<std::unique_ptr<Vorbis>> New(std::string data) {
  std::unique_ptr<Vorbis> v(new Vorbis());
  Vorbis::State& s = *v->s_;
  s.data = std::move(data);
  // The view is taken after the move, from the string's final place.
  s.src.data = s.data;
  if (auto st = Open(&s.vf, &s.src, "cannot open the sound"); !st)
    return std::unexpected(st.error());
  // Set before the checks below, so that the destructor releases the decoder when they fail.
  s.open = true;
  const vorbis_info* info = ov_info(&s.vf, -1);
  if (!info || info->channels <= 0 || info->rate <= 0)
    return std::unexpected(Failure("cannot open the sound", kBadHeaders));
  v->Channels = info->channels;
  v->SampleRate = info->rate;
  return v;
}

Result<std::vector<float>> Vorbis::Decode() {
  // A closed decoder answers like one that has reached its end.
  if (!s_->open) return Fail(kEOF);
  while (true) {
    float** pcm = nullptr;
    int link = 0;
    // n counts frames per channel and can be less than asked for. The buffers behind pcm belong to
    // the library, so they are copied out before the next call.
    const long n = ov_read_float(&s_->vf, &pcm, kFrameSamples, &link);
    if (n == 0) return Fail(kEOF);
    // A gap in the data: decoding goes on after it.
    if (n == OV_HOLE) continue;
    if (n < 0) return std::unexpected(Failure("cannot decode the sound", kDamaged));
    const vorbis_info* info = ov_info(&s_->vf, link);
    // A later part of another shape ends the sound.
    if (!info || info->channels != Channels || info->rate != SampleRate) return Fail(kEOF);
    const auto ch = static_cast<size_t>(Channels);
    std::vector<float> out(ch * static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
      // In stereo, frame 3 goes to out[6] and out[7].
      for (size_t c = 0; c < ch; ++c) out[static_cast<size_t>(i) * ch + c] = pcm[c][i];
    }
    return out;
  }
}

Result<std::chrono::seconds> Length(std::string_view data) {
  // Opens a decoder of its own on the caller's bytes, without a copy, and releases it before
  // returning.
  Source src{data, 0};
  OggVorbis_File vf{};
  if (auto st = Open(&vf, &src, "cannot read the sound's length"); !st)
    return std::unexpected(st.error());
  const double secs = ov_time_total(&vf, -1);
  ov_clear(&vf);
  // The library reports failure as a negative number; the length is then given as 0 and not as an
  // error.
  if (!std::isfinite(secs) || secs < 0) return std::chrono::seconds(0);
  return std::chrono::seconds(static_cast<int64_t>(std::min(secs, kLongestSeconds)));
}

}  // namespace gq::decoding::vorbis
