#include "utils/digest.h"

#include <openssl/evp.h>

#include "core/errors/error.h"

namespace gq::utils {

std::string MD5Raw(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    throw gq::Abort("md5: digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string MD5Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : MD5Raw(bytes)) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

}  // namespace gq::utils
