#pragma once

#include <string>

namespace gq::types {

// Whether a turtle name is one of the system's own: "system" and what follows, in any case,
// with the dots around the name left out.
bool IsSystemName(const std::string& name);

}  // namespace gq::types
