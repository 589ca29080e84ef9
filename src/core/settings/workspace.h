#pragma once
// Tables of the Logo workspace kept in the store.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/settings/locked.h"

namespace gq::settings {

// Turtle name to lower-cased procedure name to an integer, filled by the pre-scan of a
// workspace text.
using PreScanTable = std::unordered_map<std::string, std::unordered_map<std::string, int64_t>>;
inline Locked<PreScanTable> PreScanProcs;

}  // namespace gq::settings
