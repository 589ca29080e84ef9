#pragma once
// The global random generator behind random letter strings. It is seeded once at start-up and may
// be used from any thread.

#include <cstddef>
#include <string>

#include "core/errors/error.h"

namespace gq::utils {

// A secret of the given number of random bytes from the system's secure source, written as
// lower-case hexadecimal (two digits a byte): the keys of the local doors.
Result<std::string> RandomHexToken(size_t bytes);

// n letters drawn uniformly, one by one, from a-z followed by A-Z; empty for n below 1.
std::string RandStringRunes(int n);

// Seeds the global generator with the current time in nanoseconds since 1970.
void SeedRandom();

}  // namespace gq::utils
