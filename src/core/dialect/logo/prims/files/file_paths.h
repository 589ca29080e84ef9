#pragma once
// The path rule of the Logo file primitives.

#include <string>

namespace gq::logo {

class LogoDriver;

// A name not beginning with "/" is taken inside the working folder; with a default extension, a
// last element without one gets it; every "//" becomes "/" in one pass. Letter case stays.
std::string resolvePath(LogoDriver& d, const std::string& name, const std::string& defaultExt);

}  // namespace gq::logo
