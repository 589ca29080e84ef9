#pragma once
// The service's settings file: {"base": "...", "salt": "..."}, read once at start. Only a regular
// file of the user's own, with no group or other permission bit and at most 64 KiB, is read;
// errors name the reason, never the file's contents.

#include <optional>
#include <string>

#include "core/errors/error.h"

namespace gq::webclient {

inline constexpr size_t kMaxServiceFileBytes = 64 * 1024;

struct ServiceFile {
  std::string Base;  // checked by CheckBase
  std::string Salt;
};

// The base address as the client uses it: "http://" or "https://", a host and an optional port,
// no path, query or user part; a trailing "/" is dropped. Plain http only to 127.0.0.0/8 and
// "localhost", since the password hash and the token travel in every request.
Result<std::string> CheckBase(const std::string& base);

// The file's settings; none when there is no file.
Result<std::optional<ServiceFile>> ReadServiceFile(const std::string& path);

}  // namespace gq::webclient
