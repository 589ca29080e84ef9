#pragma once
// gzip packing for the tracker's songs and other stored bytes.

#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::utils {

// A gzip stream of the bytes at the default compression level.
std::string GZIPBytes(std::string_view bytes);

// The decompressed bytes of one gzip stream (or several concatenated ones). Input without a gzip
// header, a corrupt stream, a failed checksum and a stream that ends early are errors; partial
// data is never returned.
gq::Result<std::string> UnGZIPBytes(std::string_view bytes);

}  // namespace gq::utils
