/*
 * Replaces everything between the leading operation word and the first ": " by the virtual path.
 * The word must be all lowercase letters and be followed by one space and a '/', or the error
 * comes back unchanged.
 */
#include "files/path_errors.h"

#include <string>

namespace gq::files {

Error ShownWithPath(const Error& error, std::string_view virtualPath) {
  const std::string_view msg = error.Message;
  const size_t space = msg.find(' ');
  if (space == std::string_view::npos || space == 0 || space + 1 >= msg.size() ||
      msg[space + 1] != '/') {
    return error;
  }
  for (char c : msg.substr(0, space)) {
    if (c < 'a' || c > 'z') return error;
  }
  // Searching for the reason, not for the next space, drops both host paths of a rename message.
  const size_t reason = msg.find(": ", space + 1);
  if (reason == std::string_view::npos) return error;
  Error shown = error;
  shown.Message = std::string(msg.substr(0, space)) + " " + std::string(virtualPath) +
                  std::string(msg.substr(reason));
  return shown;
}

}  // namespace gq::files
