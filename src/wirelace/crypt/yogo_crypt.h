#pragma once
// A keyed byte scrambler: byte i is XORed with key[i mod key length] rotated left
// ((i + 1) mod shiftiness) times. It is its own inverse. It hides bytes from a casual look only;
// it is not encryption.

#include <string>
#include <string_view>

namespace gq::wirelace::crypt {

// An empty key or a shiftiness of 0 gives the input unchanged.
std::string YogoCrypt(std::string_view input, std::string_view key, int shiftiness);

}  // namespace gq::wirelace::crypt
