#pragma once
// gzip packing for the tracker's songs and other stored bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::utils {

// A gzip stream of the bytes at the default compression level.
std::string GZIPBytes(std::string_view bytes);

// The most a stream unpacks to unless the caller says otherwise.
inline constexpr std::size_t kMaxGunzipSize = std::size_t{256} << 20;  // 256 MiB

// The decompressed bytes of one gzip stream (or several concatenated ones). Input without a gzip
// header, a corrupt stream, a failed checksum, a stream that ends early and output beyond
// `max_output` bytes are errors; partial data is never returned.
gq::Result<std::string> UnGZIPBytes(std::string_view bytes,
                                    std::size_t max_output = kMaxGunzipSize);

}  // namespace gq::utils
