#include "wirelace/bundle.h"

#include "encoding/ffpak/ffpak.h"

namespace gq::wirelace {

Result<std::string> WirelaceBundle::MarshalBinaryUDP() const {
  if (ID.size() != 3) {
    return Fail("WirelaceBundle: ID field must be a 3 character string got: " + ID);
  }
  std::string out;
  out.reserve(4 + (Binary ? Payload.size() * 2 : Payload.size()) + 2);
  out += ID;
  out += Binary ? '#' : ' ';
  out += Binary ? ffpak::FFPack(Payload) : Payload;
  return out;
}

Result<std::string> WirelaceBundle::MarshalBinary() const {
  auto out = MarshalBinaryUDP();
  if (out) *out += "\r\n";
  return out;
}

Status WirelaceBundle::UnmarshalBinary(std::string_view line) {
  if (line.size() < 4) return Fail("WirelaceBundle: not enough data to unpack");
  ID = std::string(line.substr(0, 3));
  Binary = line[3] == '#';
  Payload = Binary ? ffpak::FFUnpack(line.substr(4)) : std::string(line.substr(4));
  return {};
}

}  // namespace gq::wirelace
