#pragma once
// The offensive-word check run before a project is shared.

#include <string_view>

namespace gq::utils {

// True when the lower-cased phrase holds one of the built-in words as a plain substring (word
// boundaries are not considered). The phrase and a hit are logged as diagnostics.
bool ContainsBadWord(std::string_view phrase);

}  // namespace gq::utils
