#pragma once
// Byte escaping for line transports: the escaped form holds no byte below 0x20 (so no CR or LF)
// and uses 0xFF only as the lead of a pair. FFUnpack(FFPack(b)) == b for every byte string.

#include <string>
#include <string_view>

namespace gq::ffpak {

// Every byte below 0x20 and every 0xFF becomes 0xFF followed by the byte XOR 0x80; other bytes
// are copied. The result is at most twice as long as the input.
std::string FFPack(std::string_view in);

// Undoes FFPack: 0xFF followed by x gives x XOR 0x80; a 0xFF that is the last byte stays 0xFF.
// The result is never longer than the input.
std::string FFUnpack(std::string_view in);

}  // namespace gq::ffpak
