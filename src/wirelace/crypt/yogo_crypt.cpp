#include "wirelace/crypt/yogo_crypt.h"

#include <cstdint>

namespace gq::wirelace::crypt {

std::string YogoCrypt(std::string_view input, std::string_view key, int shiftiness) {
  std::string out(input);
  if (key.empty() || shiftiness == 0) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto k = static_cast<uint8_t>(key[i % key.size()]);
    const long long period = shiftiness < 0 ? -static_cast<long long>(shiftiness) : shiftiness;
    const int turns = static_cast<int>(((static_cast<long long>(i) + 1) % period) % 8);
    k = static_cast<uint8_t>((k << turns) | (k >> ((8 - turns) % 8)));
    out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) ^ k);
  }
  return out;
}

}  // namespace gq::wirelace::crypt
