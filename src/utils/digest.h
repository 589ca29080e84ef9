#pragma once
// Message digests as text.

#include <string>
#include <string_view>

namespace gq::utils {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view bytes);
// The same digest as its 16 raw bytes.
std::string MD5Raw(std::string_view bytes);

}  // namespace gq::utils
