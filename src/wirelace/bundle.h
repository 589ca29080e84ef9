#pragma once
// One transport message: a three-byte id, a flag byte ('#' binary, anything else text), the
// payload (escaped with FFPack when binary) and CR LF. Channel and UUID never leave the process.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/error.h"

namespace gq::wirelace {

struct WirelaceBundle {
  WirelaceBundle() = default;
  WirelaceBundle(std::string id, std::string payload, bool binary)
      : ID(std::move(id)), Payload(std::move(payload)), Binary(binary) {}

  std::string ID;
  std::string Payload;
  bool Binary = false;
  std::string Channel;
  int64_t UUID = 0;

  // The line form, CR LF included.
  Result<std::string> MarshalBinary() const;
  // The same bytes without CR LF.
  Result<std::string> MarshalBinaryUDP() const;
  // Fills ID, Binary and Payload from one line without its CR LF.
  Status UnmarshalBinary(std::string_view line);
  std::string String() const { return {}; }
};

}  // namespace gq::wirelace
