#include "utils/gzip.h"

#include <zlib.h>

#include "core/errors/error.h"

namespace gq::utils {
namespace {

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip wrapper

bool HasGzipMagic(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

Bytef* In(std::string_view bytes) {
  return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
}

}  // namespace

std::string GZIPBytes(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw gq::Abort("gzip: cannot start the compressor");
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32, '\0');
  zs.next_in = In(bytes);
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t written = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw gq::Abort("gzip: compressor did not finish");
  out.resize(written);
  return out;
}

gq::Result<std::string> UnGZIPBytes(std::string_view bytes) {
  if (!HasGzipMagic(bytes)) return gq::Fail("gzip: invalid header");

  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK) return gq::Fail("gzip: cannot start the decompressor");
  struct Ender {
    z_stream* zs;
    ~Ender() { inflateEnd(zs); }
  } ender{&zs};

  std::string out;
  char buf[65536];
  zs.next_in = In(bytes);
  zs.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) return out;
      // Another member may follow; anything else after the stream is corruption.
      std::string_view rest(reinterpret_cast<const char*>(zs.next_in), zs.avail_in);
      if (!HasGzipMagic(rest)) return gq::Fail("gzip: invalid header");
      if (inflateReset(&zs) != Z_OK) return gq::Fail("gzip: cannot restart the decompressor");
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) return gq::Fail("gzip: unexpected end of data");
    if (rc == Z_MEM_ERROR) return gq::Fail("gzip: out of memory");
    return gq::Fail(std::string("gzip: corrupt data: ") + (zs.msg ? zs.msg : "invalid stream"));
  }
}

}  // namespace gq::utils
