#include "utils/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "core/errors/error.h"

namespace gq::utils {
namespace {

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip wrapper

bool HasGzipMagic(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// zlib counts input in 32-bit units; larger inputs are handed over in pieces.
void FeedInput(z_stream& zs, std::string_view& rest) {
  size_t n = std::min<size_t>(rest.size(), 1u << 30);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
  zs.avail_in = static_cast<uInt>(n);
  rest.remove_prefix(n);
}

}  // namespace

std::string GZIPBytes(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw gq::Abort("gzip: cannot start the compressor");
  }
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && !bytes.empty()) {
      FeedInput(zs, bytes);
    }
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = deflate(&zs, bytes.empty() && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&zs);
      throw gq::Abort("gzip: compressor failed");
    }
  }
  deflateEnd(&zs);
  return out;
}

gq::Result<std::string> UnGZIPBytes(std::string_view bytes, std::size_t max_output) {
  if (!HasGzipMagic(bytes)) return gq::Fail("gzip: invalid header");

  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK)
    return gq::Fail("gzip: cannot start the decompressor");
  struct Ender {
    z_stream* zs;
    ~Ender() { inflateEnd(zs); }
  } ender{&zs};

  std::string out;
  char buf[65536];
  std::string_view rest = bytes;
  FeedInput(zs, rest);
  for (;;) {
    if (zs.avail_in == 0 && !rest.empty()) FeedInput(zs, rest);
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = sizeof buf - zs.avail_out;
    // A few bytes of input can claim gigabytes: the output is bounded, not the input.
    if (got > max_output - out.size())
      return gq::Fail("gzip: output larger than " + std::to_string(max_output) + " bytes");
    out.append(buf, got);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0 && rest.empty()) return out;
      // Another member may follow; anything else after the stream is corruption.
      size_t consumed = bytes.size() - rest.size() - zs.avail_in;
      if (!HasGzipMagic(bytes.substr(consumed))) return gq::Fail("gzip: invalid header");
      if (inflateReset(&zs) != Z_OK) return gq::Fail("gzip: cannot restart the decompressor");
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && rest.empty()) {
      return gq::Fail("gzip: unexpected end of data");
    }
    if (rc == Z_MEM_ERROR) return gq::Fail("gzip: out of memory");
    return gq::Fail(std::string("gzip: corrupt data: ") + (zs.msg ? zs.msg : "invalid stream"));
  }
}

}  // namespace gq::utils
