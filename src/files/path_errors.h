#pragma once
// File errors as a Logo program may show them: the host folders behind the path space stay out of
// every message.

#include <string_view>

#include "core/errors/error.h"

namespace gq::files {

// The error with a host path in the host layer's form "<op> <host path>: <reason>" replaced by
// the virtual path the caller asked for; other errors unchanged.
Error ShownWithPath(const Error& error, std::string_view virtualPath);

}  // namespace gq::files
