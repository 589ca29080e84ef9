#pragma once
// A position in a line-numbered program.

#include <cstdint>

namespace gq::types {

// Statement and Token are 0-based indices into the line and the statement. A Line of -1 means
// no position; a default CodeRef is line 0, statement 0.
struct CodeRef {
  int64_t Line = 0;
  int64_t Statement = 0;
  int64_t Token = 0;
  int64_t SubIndex = 0;

  bool operator==(const CodeRef&) const = default;
};

}  // namespace gq::types
