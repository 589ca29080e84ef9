/*
 * Escapes control bytes and the lead byte into pairs and turns the pairs back, in one pass over
 * the input.
 */
#include "encoding/ffpak/ffpak.h"

namespace gq::ffpak {

namespace {
constexpr unsigned char kLead = 0xFF;
}  // namespace

std::string FFPack(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 8);
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == kLead) {
      out.push_back(static_cast<char>(kLead));
      // The XOR moves 0x00-0x1F to 0x80-0x9F and 0xFF to 0x7F, so the second byte of a pair is
      // neither a control byte nor a lead.
      out.push_back(static_cast<char>(b ^ 0x80));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FFUnpack(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == kLead && i + 1 < in.size()) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(in[++i]) ^ 0x80));
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace gq::ffpak
