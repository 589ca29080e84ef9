#pragma once
// Line splitting and line reading.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::utils {

// The text split at every CR and every LF; empty pieces are dropped.
std::vector<std::string> SplitLines(std::string_view bytes);

// The lines read so far and how the reading ended: a file that cannot be opened gives no lines and
// the open error; a line over 64 KiB gives the lines before it and an error.
struct TextFileLines {
  std::vector<std::string> Lines;
  gq::Status Err;
};

// Reads a file line by line; each line comes without its LF and without one CR at its end.
TextFileLines ReadTextFile(const std::string& path);

// The longest line ReadTextFile accepts, in bytes.
inline constexpr size_t kMaxTextFileLine = 64 * 1024;

}  // namespace gq::utils
