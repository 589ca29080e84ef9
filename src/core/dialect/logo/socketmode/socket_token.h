#pragma once
// The socket-mode token: the secret a peer sends as its first line before anything it sends
// runs. It comes from the setting settings::SocketModeToken when that is not empty; otherwise
// it is the token kept in the user area's settings folder ($HOME/gyroquill/settings/api.token,
// mode 0600; "/settings/api.token" to Logo), made from the system's random source the first time
// socket mode starts. There is never no token.

#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::logo {

inline constexpr std::string_view kTokenFileName = "api.token";
// Random bytes in a made token (written as twice as many hex digits).
inline constexpr size_t kTokenBytes = 32;

struct SocketToken {
  std::string Value;
  std::string Path;      // the file it is kept in; empty when it came from the setting
  std::string LogoPath;  // the same file as Logo names it; empty with Path
};

// The token file of the user area, on the host and as Logo names it.
std::string SocketTokenPath();
std::string SocketTokenLogoPath();

// The token to require: the setting when given, else the kept one, made and stored when the
// file is missing, unreadable as a token, or open to other users. A token that cannot be
// stored is still returned, with an empty Path; only a failed random source is an error.
Result<SocketToken> ResolveSocketToken(const std::string& setting);

// A fresh token from the system's random source.
Result<std::string> MakeSocketToken();

// Whether the candidate equals the token, in time that depends only on the token's length.
bool SameToken(std::string_view candidate, std::string_view token);

// Whether a line is an HTTP request line: a method word, a path and " HTTP/".
bool LooksLikeHTTP(std::string_view line);

}  // namespace gq::logo
