#pragma once
// The path rule of the Logo file primitives.

#include <string>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

// A name not beginning with "/" is taken inside the working folder; with a default extension, a
// last element without one gets it; every "//" becomes "/" in one pass. Letter case stays.
std::string resolvePath(LogoDriver& d, const std::string& name, const std::string& defaultExt);

// resolvePath, then the one path check every file a program names passes (CheckLogoPath): the
// path to read, or to write with `write`, or "Access is denied".
Result<std::string> resolveCheckedPath(LogoDriver& d, const std::string& name,
                                       const std::string& defaultExt, bool write);

}  // namespace gq::logo
